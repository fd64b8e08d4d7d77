// The game's answers to the application core: the screen table, the message
// window of the scenario engine and restoring a save.
#pragma once

#include "app/MOAppHost.h"

class MOGameHost : public MOAppHost {
 public:
  MOStage* CreateStage(int32_t id) override;
  void ShowMessageWindow(bool show) override;
  void RedrawMessageWindow() override;
  bool LoadSlot(int32_t n) override;
};

extern MOGameHost g_gameHost;
