// Plays the program headless: a driven clock that every present moves on by
// one frame, the headless window, scripted input (each press held across one
// frame, since a button-up clears the held code), and the presented frames
// read back by pixel or saved as PNG files to look at.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/Window.h"

namespace testing_support {

// The sample game the build generated, and the text it was generated from.
std::string SampleGameDir();
std::string SampleSourceDir();

class PlayHarness {
 public:
  // One frame of the program; false ends the run.
  using Frame = std::function<bool()>;

  // The clock is driven from clockStart; each present to the harness's own
  // window moves it by frameMs. Without ownWindow the program makes its
  // window (and sets its own frame time), handed over with UseWindow. When
  // the environment names a folder in MORVELIN_PLAY_FRAMES, every presented
  // frame is saved there as frame00000.png, frame00001.png, ...
  explicit PlayHarness(uint32_t frameMs = 16, uint32_t clockStart = 100000, bool ownWindow = true);
  ~PlayHarness();
  PlayHarness(const PlayHarness&) = delete;
  PlayHarness& operator=(const PlayHarness&) = delete;

  // The headless window: the device's present target and the input source.
  plat::Window& window() { return *used_; }
  void UseWindow(plat::Window* window) { used_ = window; }

  // Scripted input, given by the frame before which it arrives. A press is
  // the down before that frame and the up before the next one.
  void PressKey(int frame, int vk);
  void Click(int frame, int x, int y, int button = 1);
  void MoveMouse(int frame, int x, int y);
  void Wheel(int frame, int delta);
  void At(int frame, std::function<void()> action);

  // Runs frames until frame number `end` or until the frame function says
  // stop; returns the number of the next frame.
  int RunUntil(int end, const Frame& frame);
  int FrameNumber() const { return frame_; }

  // The picture presented last (0 outside it) and how many were presented.
  uint32_t Pixel(uint32_t x, uint32_t y) const;
  int Presents() const;
  bool SaveFrame(const std::string& path) const;

 private:
  std::unique_ptr<plat::Window> window_;
  plat::Window* used_ = nullptr;
  std::multimap<int, std::function<void()>> script_;
  int frame_ = 0;
  std::string framesDir_;
  int savedPresents_ = 0;
};

}  // namespace testing_support
