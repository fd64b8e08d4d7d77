#include "app/MOSystemMessageBox.h"

MOSystemMessageBox g_systemMessageBox;

bool MOSystemMessageBox::Open(int32_t id) { return false; }

void MOSystemMessageBox::CreateButtons() {}

void MOSystemMessageBox::Close() { openId_ = -1; }
