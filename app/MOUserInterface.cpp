#include "app/MOUserInterface.h"

MOUserInterface g_userInterface;

MOUserInterface::MOUserInterface() { Init(); }

void MOUserInterface::Init() {
  for (MOUIPart& p : entries_) p = MOUIPart{};
  count_ = 0;
}

int32_t MOUserInterface::AllocEntry() { return -1; }
void MOUserInterface::AddButton(int32_t, float, float, int32_t, int32_t, float, float, const char*, int32_t, int32_t,
                                int32_t, const char*, uint8_t, double, int32_t) {}
void MOUserInterface::AddSlider(int32_t, float, float, int32_t, int32_t, float, float, int32_t, const char*, int32_t,
                                int32_t, float, float) {}
void MOUserInterface::AddScrollBar(int32_t, float, float, int32_t, int32_t, float, float, int32_t, const char*,
                                   int32_t, float) {}
void MOUserInterface::Update(int32_t) {}
bool MOUserInterface::OnClick(int32_t) { return false; }
int32_t MOUserInterface::GetState(int32_t) { return -1; }
bool MOUserInterface::IsEnabled(int32_t) { return false; }
int32_t MOUserInterface::GetValue(int32_t) { return 0; }
void MOUserInterface::SetValue(int32_t, int32_t) {}
void MOUserInterface::ScrollUp(int32_t) {}
void MOUserInterface::ScrollDown(int32_t) {}
void MOUserInterface::LockAll() {}
void MOUserInterface::Remove(int32_t) {}
void MOUserInterface::RemoveAll() { count_ = 0; }
int32_t MOUserInterface::FindEntry(int32_t) const { return -1; }
MOUIPart* MOUserInterface::Find(int32_t) { return nullptr; }
void MOUserInterface::ClearEntry(MOUIPart&) {}
void MOUserInterface::UpdateLook(MOUIPart&, int32_t) {}
void MOUserInterface::UpdateThumbLook(MOUIPart&, int32_t) {}
void MOUserInterface::Resubmit(int32_t, float, float) {}
void MOUserInterface::ResubmitAt(int32_t, float, float) {}
