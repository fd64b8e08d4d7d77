#include "scenario/MOSysMessage.h"

MOSysMessage g_sysMessage;

MOSysMessage::MOSysMessage() {}
MOSysMessage::~MOSysMessage() {}

void MOSysMessage::Init() {}
void MOSysMessage::ShowMessage(const char* voice, const char* name, const char* text, int32_t unused) {}
void MOSysMessage::AddBacklogEntry(const char* voice, const char* name, const char* text, int32_t unused) {}
void MOSysMessage::RecordChoice(int32_t unused, const char* key, const char* chosen) {}
void MOSysMessage::ClearBacklog() {}
int32_t MOSysMessage::GetBacklogCount() const { return 0; }
void MOSysMessage::Redraw() {}
void MOSysMessage::CreateWindowLayer() {}
void MOSysMessage::ShowWindow(bool show) {}
bool MOSysMessage::IsWindowVisible() { return false; }
void MOSysMessage::CreateWindowButtons() {}
void MOSysMessage::CreateBacklogLayer() {}
void MOSysMessage::CreateBacklogButtons() {}
void MOSysMessage::DrawBacklogPage() {}
void MOSysMessage::CloseBacklog() {}
void MOSysMessage::PlayBacklogVoice(int32_t entry) {}
bool MOSysMessage::ShowBacklogEntry(int32_t entry, float x, float y) { return false; }
void MOSysMessage::DrawChoiceCaption(int32_t seen, const char* text, float x, float y) {}
const GString* MOSysMessage::GetFontNames() { return nullptr; }
int32_t MOSysMessage::GetFontCount() { return 0; }
void MOSysMessage::SetAllocatorForTests(void* (*allocate)(size_t)) {}
