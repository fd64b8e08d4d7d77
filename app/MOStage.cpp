// The abstract screen's defaults.
#include "app/MOStage.h"

MOStage::MOStage() {}
MOStage::~MOStage() {}
bool MOStage::Update() { return false; }
void MOStage::Refresh() { BuildScreen(); }

int32_t MOStageFromCodeRewrite(int32_t from) {
  switch (from) {
    case 8: case 11: case 13: case 14: case 16: case 17: return 6;
    case 9: case 12: return 23;
    case 15: case 18: return 1;
    default: return from;
  }
}
