/*
 * Runs a periodic platform timer and raises the system's timer resolution while it runs, so each
 * successful Start needs one Stop. The target window and the id counter are shared by all timers.
 */
#include "framework/GMMTimer.h"

std::atomic<plat::WindowHandle> GMMTimer::postWindow_{nullptr};
std::atomic<uint32_t> GMMTimer::nextId_{1};

GMMTimer::GMMTimer() : minPeriod_(plat::kTimerMinPeriodMs), maxPeriod_(plat::kTimerMaxPeriodMs) {}

GMMTimer::~GMMTimer() = default;

void GMMTimer::OnTimer() {}

void GMMTimer::Start(uint32_t periodMs, plat::WindowHandle window, uint32_t) {
  Stop();
  plat::BeginTimerPeriod(minPeriod_);
  postWindow_.store(window);
  if (!timer_.Start(periodMs, postWindow_.load())) {
    // timerId_ is still 0 here, so a later Stop would not end the period.
    plat::EndTimerPeriod(minPeriod_);
    return;
  }
  uint32_t id = nextId_.fetch_add(1);
  // 0 means stopped, so a wrapped counter skips it.
  if (id == 0) id = nextId_.fetch_add(1);
  timerId_ = id;
}

void GMMTimer::Stop() {
  if (timerId_ == 0) return;
  timer_.Stop();
  plat::EndTimerPeriod(minPeriod_);
  timerId_ = 0;
}

void GMMTimer::PostTickMessage() { plat::PostMessageTo(postWindow_.load(), GTimerTickMessage, 0, 0); }
