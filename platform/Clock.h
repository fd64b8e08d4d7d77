// The millisecond clock: 32 bits that wrap, as the game's timing expects.
// Tests can drive it by hand; sleeps then advance the driven clock instantly.
#pragma once

#include <cstdint>

namespace plat {

// Milliseconds since an arbitrary start, wrapping at 2^32.
uint32_t TimeMs();

// Sleeps for ms milliseconds of real time, or advances a driven clock by ms.
void SleepMs(uint32_t ms);

// Switches to a driven clock that reads `startMs` until moved.
void DriveClock(uint32_t startMs);
// Moves a driven clock forward by ms (wrapping); nothing on the real clock.
void AdvanceClock(uint32_t ms);
// Sets a driven clock to ms; nothing on the real clock.
void SetClock(uint32_t ms);
// Back to real time.
void ReleaseClock();
bool IsClockDriven();

}  // namespace plat
