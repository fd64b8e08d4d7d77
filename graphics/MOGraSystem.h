// The one graphics device of the program and the clock that drives every
// animation: creation with its fallbacks, the fixed rendering configuration,
// the frame brackets that recover a lost device, and the frame ticks (whole
// 8 ms steps measured at each present, the remainder carried over).
#pragma once

#include <cstdint>
#include <memory>

#include "graphics/MOGraCamera.h"
#include "platform/GfxDevice.h"

class MOGraSystem {
 public:
  // Exit code of the process when no device can be made.
  static constexpr int kExitNoDevice = 1;

  MOGraSystem();
  virtual ~MOGraSystem();
  MOGraSystem(const MOGraSystem&) = delete;
  MOGraSystem& operator=(const MOGraSystem&) = delete;

  // Makes and configures the device that presents on `window` (not owned;
  // null presents nowhere). The flag is not used; the game passes (window, 0,
  // 1024, 768). Returns 0. When no device can be made, the reason goes to
  // standard error and the process ends with kExitNoDevice.
  int Create(plat::gfx::PresentTarget* window, int flag, int width, int height);
  // The fixed rendering configuration; after creation and every reset.
  void SetDefaultStates();

  // Frame brackets. BeginFrame recovers a lost device that can be reset and
  // then clears depth and stencil and begins the scene (nothing while the
  // device stays lost). EndFrame ends the scene, presents, notices a lost
  // device and measures the frame ticks.
  void BeginFrame();
  void EndFrame();

  // Resets the device with the stored present parameters, then the fixed
  // configuration. The result is the device's.
  plat::gfx::Result ResetDevice();
  // Releases the device, then the adapter; again does nothing.
  void Release();

  plat::gfx::Device* GetDevice() const { return device_.get(); }
  float GetFrameTicks() const { return frameTicks_; }
  void SetFrameTicks(float ticks) { frameTicks_ = ticks; }
  // 1 while the device is lost and has not been reset.
  uint8_t IsDeviceLost() const { return deviceLost_; }
  // Edited by the display-mode code before a reset.
  plat::gfx::PresentParams* GetPresentParams() { return &presentParams_; }
  void SetScreenSize(int width, int height);
  int GetScreenWidth() const { return screenWidth_; }
  int GetScreenHeight() const { return screenHeight_; }

  void SetProjection(float fieldOfViewDegrees, float aspect, float nearPlane, float farPlane);
  void SetCamera(const plat::gfx::Vec3& eyeFromTarget, const plat::gfx::Vec3& target);
  const MOGraCamera& GetCamera() const { return camera_; }

  // The error reporter of start-up and the compiler's table limits: it shows
  // and keeps nothing.
  static void ReportError(void* window, const char* text, const char* caption, unsigned style);

  // Tests: back to the constructed state (device released, clock not started).
  void ResetForTests();

 private:
  [[noreturn]] void FailCreate(const char* text, const char* caption);

  std::unique_ptr<plat::gfx::Adapter> d3d_;
  std::unique_ptr<plat::gfx::Device> device_;
  uint8_t deviceLost_ = 0;
  float frameTicks_ = 0;
  uint32_t lastTickTime_ = 0;
  bool tickStarted_ = false;  // the first present sets the last tick time
  plat::gfx::PresentParams presentParams_;
  int screenWidth_ = 0;
  int screenHeight_ = 0;
  MOGraCamera camera_;
};

extern MOGraSystem g_graSystem;
