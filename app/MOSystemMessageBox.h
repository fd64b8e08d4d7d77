// The one yes/no confirmation box: a dimming sheet, a frame, a question
// picture and the buttons yes (256) and no (257), over a locked screen.
#pragma once

#include <cstdint>

class MOSystemMessageBox {
 public:
  static constexpr int32_t kGroup = 113;
  static constexpr int32_t kLayerBase = 5205;
  static constexpr int32_t kLayerFrame = 5206;
  static constexpr int32_t kLayerQuestion = 5207;
  static constexpr int32_t kYes = 256;
  static constexpr int32_t kNo = 257;

  MOSystemMessageBox() = default;
  virtual ~MOSystemMessageBox() = default;

  // Shows question `id` (a MOMessageBoxId) when confirmations are on; false
  // when nothing is shown.
  bool Open(int32_t id);
  // Adds the yes and no buttons while a box is open.
  void CreateButtons();
  void Close();

  // The shown question, -1 when closed.
  int32_t GetOpenId() const { return openId_; }

 private:
  int32_t openId_ = -1;
};

extern MOSystemMessageBox g_systemMessageBox;
