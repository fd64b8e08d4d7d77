// A screen not built yet.
#include "app/MOStagePlaceholder.h"

MOStagePlaceholder::MOStagePlaceholder(int32_t id) : id_(id) {}
void MOStagePlaceholder::Reset() { state_ = 0; }
// Only counts the call; false asks for no further pass this frame.
bool MOStagePlaceholder::Update() { ++updates_; return false; }
void MOStagePlaceholder::OnInput(int32_t code) {}
