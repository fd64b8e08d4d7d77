// The save screen (stage 7): saves the current game into slot 0 to 99.
#pragma once

#include "screens/MOStageSLBase.h"

class MOStageSave : public MOStageSLBase {
 public:
  MOStageSave();

  bool Update() override;
  void BuildScreen() override;
  void OnInput(int32_t code) override;
  void Close() override;
  void Decide() override;
  bool WriteSlot(int32_t n) override;

 protected:
  int32_t TitleFromCode() const override;
  void SwitchScreen() override;

 private:
};
