// The process-wide pseudo-random sequence behind every random draw of the game:
// state = state * 214013 + 2531011, each draw yielding bits 16 to 30 (0..32767).
#pragma once

#include <cstdint>

namespace plat {

constexpr int kRandomMax = 32767;

void SeedRandom(uint32_t seed);
int Random();
// The current state, for tests that check the sequence.
uint32_t RandomState();

}  // namespace plat
