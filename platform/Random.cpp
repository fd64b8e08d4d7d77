/*
 * Steps a 32-bit linear congruential generator; from seed 1 the first draw is 41.
 */
#include "platform/Random.h"

namespace plat {

namespace {
uint32_t g_state = 1;
}

void SeedRandom(uint32_t seed) { g_state = seed; }

int Random() {
  g_state = g_state * 214013u + 2531011u;
  return static_cast<int>((g_state >> 16) & 0x7FFF);
}

uint32_t RandomState() { return g_state; }

}  // namespace plat
