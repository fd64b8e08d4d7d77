// Internal to the sound layer: the echo effect. Each side repeats after its
// own delay, each repeat fed back at the feedback's share; with pan delay the
// repeats cross to the other side and take its delay (a mono sound uses the
// left delay alone). New settings while it plays are mixed in over a block.
#pragma once

#include <vector>

#include "platform/SoundDelayLine.h"
#include "platform/SoundEffectProcessor.h"
#include "platform/SoundSettingsFade.h"

namespace plat {
namespace sound_detail {

class SoundEcho final : public SoundEffectProcessor {
 public:
  explicit SoundEcho(unsigned channels);
  void Configure(const SoundEffectParams& params) override;
  void Process(float* const* channels, uint32_t frames) override;
  void Reset() override;

 private:
  struct Settings {
    uint32_t delay[2] = {1, 1};
    float wet = 0, dry = 1, feedback = 0;
    bool cross = false;
  };
  Settings Make(const EchoParams& p) const;
  void Run(float* const* channels, uint32_t frames);
  void Fade(float* const* channels, uint32_t frames);

  std::vector<SoundDelayLine> lines_;
  SoundSettingsFade<EchoParams, Settings> fade_;
};

}  // namespace sound_detail
}  // namespace plat
