#include "scenario/MOSceSystem.h"

MOSceSystem g_sceSystem;

MOSceSystem::MOSceSystem() { ClearTables(); }
MOSceSystem::~MOSceSystem() = default;

void MOSceSystem::ClearTables() {}
void MOSceSystem::ResetForTests() {}
bool MOSceSystem::LoadDefine(const char*, MODebugMode) { return true; }
bool MOSceSystem::CompileDefine(const char*) { return false; }
bool MOSceSystem::ReadDefine() { return true; }
void MOSceSystem::ApplySaveComment(const char*) {}
bool MOSceSystem::ReadName(MODefineNameEntry*, int32_t*) { return false; }
const char* MOSceSystem::GetCGName(int32_t) const { return ""; }
int32_t MOSceSystem::GetCGCategory(int32_t) const { return 0; }
const char* MOSceSystem::GetMVName(int32_t) const { return ""; }
int32_t MOSceSystem::GetMVCategory(int32_t) const { return -1; }
