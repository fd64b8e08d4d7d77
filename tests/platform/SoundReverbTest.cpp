// The room reverb on its own, fed samples no buffer holds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/SoundEffectProcessor.h"

namespace {

using plat::sound_detail::SoundEffectProcessor;

TEST(SoundReverb, ARoomThatLosesItsNumbersKeepsTheDrySoundAndStartsAgain) {
  // A sample that is not a number reaches the room in the middle of its
  // sound: only that sample is lost; the room adds nothing while its state
  // holds such a value, then fills again.
  constexpr uint32_t kBlock = 256;
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(bad);
    auto room = SoundEffectProcessor::Make(plat::SoundEffectKind::Reverb, 2);
    ASSERT_NE(room, nullptr);
    room->Configure(plat::ReverbParams{});
    uint32_t seed = 1;
    std::vector<float> left(kBlock), right(kBlock);
    float* channels[2] = {left.data(), right.data()};
    size_t added = 0;  // frames of the last second the room changed
    for (int block = 0; block < 3 * 172; ++block) {
      for (uint32_t j = 0; j < kBlock; ++j) {
        seed = seed * 1664525u + 1013904223u;
        left[j] = right[j] = 0.25f * (static_cast<float>(seed >> 8) / (1 << 23) - 1);
      }
      const bool poisoned = block == 172;
      if (poisoned) left[100] = bad;
      const std::vector<float> dry = left;
      room->Process(channels, kBlock);
      for (uint32_t j = 0; j < kBlock; ++j) {
        if (poisoned && j == 100) continue;
        // The dry sound with what the room adds, if anything.
        ASSERT_LT(std::fabs(left[j] - dry[j]), 1) << block << " " << j;
        ASSERT_LT(std::fabs(right[j] - dry[j]), 1) << block << " " << j;
        if (block >= 2 * 172 && left[j] != dry[j]) ++added;
      }
    }
    EXPECT_GT(added, 170u * kBlock);
  }
}

}  // namespace
