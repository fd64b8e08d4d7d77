// The load screen (stage 10): picks a used slot (0 to 99, and the auto-saves
// 100 to 109 on the eleventh page) for the stage manager to restore.
#pragma once

#include "screens/MOStageSLBase.h"

class MOStageLoad : public MOStageSLBase {
 public:
  MOStageLoad();

  bool Update() override;
  void BuildScreen() override;
  void OnInput(int32_t code) override;
  void Close() override;
  void Decide() override;

  // Slot n is in the save file as it is on disk now.
  static bool SlotOnDisk(int32_t n);
  // Tells the player that a slot cannot be loaded.
  static void ReportNotLoadable();

 protected:
  int32_t TitleFromCode() const override;
  void SwitchScreen() override;

 private:
  void Load(int32_t n);
};
