// Stand-ins for the interpreter's operations until its own files replace this one.
#include "scenario/MOSceMain.h"

uint8_t MOSceMain::Step(int32_t, int32_t) { return 145; }
void MOSceMain::MarkTextRead(int32_t) {}
bool MOSceMain::ShowFullCG(const char*) { return true; }
bool MOSceMain::ShowCharacter(int32_t, const char*) { return true; }
bool MOSceMain::ReplaceCharacter(int32_t, const char*) { return true; }
bool MOSceMain::Run(int32_t, int32_t) { return true; }
bool MOSceMain::GotoChoice(int32_t) { return true; }
int32_t MOSceMain::ReadOperand() { return 0; }
int32_t* MOSceMain::GetFlagPtr(uint8_t) { return nullptr; }
void MOSceMain::NotifyFlagChanged(uint8_t, uint16_t) {}
