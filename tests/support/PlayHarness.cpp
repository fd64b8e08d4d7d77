/*
 * Runs a program frame by frame on a driven clock and a headless window while feeding it scripted
 * input. Actions wait in a multimap keyed by frame number; RunUntil performs those due, calls the
 * frame function and then saves the newest picture if a folder was named. Pictures are read
 * through used_, which is the harness's own window or one handed over later, and reads give 0 or
 * false while it is null.
 */
#include "support/PlayHarness.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/Clock.h"
#include "platform/Headless.h"

namespace testing_support {

std::string SampleGameDir() { return MORVELIN_SAMPLE_DIR; }
std::string SampleSourceDir() { return std::string(MORVELIN_SOURCE_DIR) + "/sample"; }

PlayHarness::PlayHarness(uint32_t frameMs, uint32_t clockStart, bool ownWindow) {
  plat::SetHeadless(1);
  plat::DriveClock(clockStart);
  plat::MessageQueue::Main().Clear();
  if (ownWindow) {
    window_ = plat::Window::Create("morvelin play", 1024, 768, true);
    if (window_) window_->SetFrameTimeMs(frameMs);
    used_ = window_.get();
  }
  if (const char* dir = std::getenv("MORVELIN_PLAY_FRAMES")) framesDir_ = dir;
}

PlayHarness::~PlayHarness() {
  // The window goes before the queue is cleared, so that nothing its closing may post is left for
  // the next test.
  window_.reset();
  plat::MessageQueue::Main().Clear();
  plat::ReleaseClock();
  plat::SetHeadless(-1);
}

// Actions of one frame run in the order they were added. One given for a frame already run is
// never performed.
void PlayHarness::At(int frame, std::function<void()> action) { script_.emplace(frame, std::move(action)); }

void PlayHarness::PressKey(int frame, int vk) {
  At(frame, [vk] { plat::headless::InjectKeyDown(vk); });
  At(frame + 1, [vk] { plat::headless::InjectKeyUp(vk); });
}

void PlayHarness::Click(int frame, int x, int y, int button) {
  At(frame, [x, y, button] {
    plat::headless::InjectMouseMove(x, y, 0);
    plat::headless::InjectButtonDown(button, x, y);
  });
  At(frame + 1, [x, y, button] { plat::headless::InjectButtonUp(button, x, y); });
}

void PlayHarness::MoveMouse(int frame, int x, int y) {
  At(frame, [x, y] { plat::headless::InjectMouseMove(x, y, 0); });
}

void PlayHarness::Wheel(int frame, int delta) {
  At(frame, [delta] { plat::headless::InjectWheel(delta); });
}

int PlayHarness::RunUntil(int end, const Frame& frame) {
  while (frame_ < end) {
    auto range = script_.equal_range(frame_);
    // An action may add another for the same frame: it lands before range.second, so this loop
    // still reaches it and the erase takes it out.
    for (auto it = range.first; it != range.second; ++it) it->second();
    script_.erase(range.first, range.second);
    const bool more = frame();
    ++frame_;
    // A file is written only when the present count has grown, so frames that present nothing
    // leave gaps in the numbering. The stop check comes later, so the last frame is saved too.
    if (!framesDir_.empty() && used_ && Presents() > savedPresents_) {
      savedPresents_ = Presents();
      char name[32];
      std::snprintf(name, sizeof name, "/frame%05d.png", frame_ - 1);
      SaveFrame(framesDir_ + name);
    }
    if (!more) break;
  }
  return frame_;
}

uint32_t PlayHarness::Pixel(uint32_t x, uint32_t y) const { return used_ ? used_->Picture().Pixel(x, y) : 0; }

int PlayHarness::Presents() const { return used_ ? used_->Picture().PresentCount() : 0; }

bool PlayHarness::SaveFrame(const std::string& path) const {
  return used_ && used_->Picture().SavePng(path.c_str()) == plat::gfx::Result::Ok;
}

}  // namespace testing_support
