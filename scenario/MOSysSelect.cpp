#include "scenario/MOSysSelect.h"

MOSysSelect g_sysSelect;

MOSysSelect::MOSysSelect() {}
MOSysSelect::~MOSysSelect() {}

void MOSysSelect::SetCounts(int32_t shown, int32_t total) {
  shownCount_ = shown;
  totalCount_ = total;
}

void MOSysSelect::AddChoice(int32_t choiceId, int32_t k, const char* caption) {}
void MOSysSelect::ShowChoices() {}
const char* MOSysSelect::GetChoiceText(int32_t k) const { return ""; }
void MOSysSelect::MarkChoiceSeen(int32_t k) {}
void MOSysSelect::Release() {}
int32_t MOSysSelect::RowY(int32_t shown, int32_t k) { return -1; }
