// One buffer's mix through effects the tests make, driven block by block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "platform/SoundMixer.h"

namespace {

using plat::sound_detail::BufferState;
using plat::sound_detail::MixerCore;
using plat::sound_detail::SoundEffectProcessor;

// Halves the sound; in its third block one sample comes out infinite, and
// from then on, until it is reset, every sample is NaN.
class LosingEffect final : public SoundEffectProcessor {
 public:
  explicit LosingEffect(unsigned channels, int* resets) : SoundEffectProcessor(channels), resets_(resets) {}
  void Configure(const plat::SoundEffectParams&) override {}
  void Process(float* const* ch, uint32_t frames) override {
    for (unsigned c = 0; c < channels_; ++c)
      for (uint32_t j = 0; j < frames; ++j)
        ch[c][j] = lost_ ? std::numeric_limits<float>::quiet_NaN() : ch[c][j] / 2;
    if (++blocks_ == 3) {
      ch[0][101] = std::numeric_limits<float>::infinity();
      lost_ = true;
    }
  }
  void Reset() override {
    lost_ = false;
    ++*resets_;
  }

 private:
  int* resets_;
  int blocks_ = 0;
  bool lost_ = false;
};

// Takes the sound to 1000 times itself from its second block, as far as a
// setting takes it, and to 30000 times in its fourth, as no setting does;
// a reset starts it again from its first.
class RunawayEffect final : public SoundEffectProcessor {
 public:
  explicit RunawayEffect(unsigned channels, int* resets) : SoundEffectProcessor(channels), resets_(resets) {}
  void Configure(const plat::SoundEffectParams&) override {}
  void Process(float* const* ch, uint32_t frames) override {
    const float gain = ++blocks_ == 1 ? 1.f : blocks_ == 4 ? 30000.f : 1000.f;
    for (unsigned c = 0; c < channels_; ++c)
      for (uint32_t j = 0; j < frames; ++j) ch[c][j] *= gain;
  }
  void Reset() override {
    blocks_ = 0;
    ++*resets_;
  }

 private:
  int* resets_;
  int blocks_ = 0;
};

// A looping mono buffer of 4 blocks of samples at about -6 dBFS.
void Fill(BufferState& b, std::vector<int16_t>& samples) {
  b.format = plat::PcmFormat::Make(1, plat::kMixRate, 16);
  b.frames = 4 * MixerCore::kBlockFrames;
  samples.resize(b.frames);
  for (uint32_t i = 0; i < b.frames; ++i) samples[i] = static_cast<int16_t>(2 * ((i * 7919) % 16000) - 16000);
  b.data.resize(samples.size() * 2);
  std::memcpy(b.data.data(), samples.data(), b.data.size());
  b.looping = true;
  b.playing = true;
}

TEST(SoundMixBuffer, AnEffectThatRunsAwayStartsAgainAndPassesTheBlockAsItCame) {
  // Its output 1000 times its input is heard (clipped in the sum); 30000
  // times is taken as run away: that block is the sound itself, and the
  // effect starts again.
  constexpr uint32_t kBlock = MixerCore::kBlockFrames;
  BufferState b;
  std::vector<int16_t> samples;
  Fill(b, samples);
  int resets = 0;
  b.effects.push_back(std::make_unique<plat::SoundEffect>(plat::SoundEffectKind::Echo));
  b.processors.push_back(std::make_unique<RunawayEffect>(1, &resets));
  for (int block = 1; block <= 6; ++block) {
    SCOPED_TRACE(block);
    std::vector<int32_t> acc(2 * kBlock, 0);
    MixBuffer(b, acc.data(), kBlock);
    const int64_t gain = block == 1 || block == 4 || block == 5 ? 1 : 1000;
    for (uint32_t j = 0; j < kBlock; ++j) {
      const int64_t s = samples[((block - 1) * kBlock + j) % b.frames];
      ASSERT_EQ(acc[2 * j], std::clamp<int64_t>(s * gain, -131072, 131072)) << j;
    }
  }
  EXPECT_EQ(resets, 1);
}

TEST(SoundMixBuffer, AnEffectThatLosesItsNumbersStartsAgainAndPassesTheBlockAsItCame) {
  // A looping mono sound of even samples through the effect: its halves, the
  // sound itself in the lost block, then its halves again; the buffer plays on.
  constexpr uint32_t kBlock = MixerCore::kBlockFrames;
  BufferState b;
  b.format = plat::PcmFormat::Make(1, plat::kMixRate, 16);
  b.frames = 4 * kBlock;
  std::vector<int16_t> samples(b.frames);
  for (uint32_t i = 0; i < b.frames; ++i) samples[i] = static_cast<int16_t>(2 * ((i * 7919) % 16000) - 16000);
  b.data.resize(samples.size() * 2);
  std::memcpy(b.data.data(), samples.data(), b.data.size());
  b.looping = true;
  b.playing = true;
  int resets = 0;
  b.effects.push_back(std::make_unique<plat::SoundEffect>(plat::SoundEffectKind::Echo));
  b.processors.push_back(std::make_unique<LosingEffect>(1, &resets));
  for (int block = 1; block <= 6; ++block) {
    SCOPED_TRACE(block);
    std::vector<int32_t> acc(2 * kBlock, 0);
    MixBuffer(b, acc.data(), kBlock);
    for (uint32_t j = 0; j < kBlock; ++j) {
      const int32_t s = samples[((block - 1) * kBlock + j) % b.frames];
      ASSERT_EQ(acc[2 * j], block == 3 ? s : s / 2) << j;
      ASSERT_EQ(acc[2 * j + 1], acc[2 * j]) << j;
    }
    EXPECT_TRUE(b.playing.load());
  }
  EXPECT_EQ(resets, 1);
}

}  // namespace
