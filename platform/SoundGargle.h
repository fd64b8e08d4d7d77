// Internal to the sound layer: the gargle effect, the sound's amplitude
// swept from silence to full and back at the rate (a triangle), or switched
// full and silent in halves of the period (a square). A new wave while it
// plays is mixed in over a block.
#pragma once

#include "platform/SoundEffectProcessor.h"
#include "platform/SoundSettingsFade.h"

namespace plat {
namespace sound_detail {

class SoundGargle final : public SoundEffectProcessor {
 public:
  explicit SoundGargle(unsigned channels) : SoundEffectProcessor(channels) {}
  void Configure(const SoundEffectParams& params) override;
  void Process(float* const* channels, uint32_t frames) override;
  void Reset() override;

 private:
  struct Settings {
    double step = 0;  // in cycles
    bool square = false;
  };
  static Settings Make(const GargleParams& p);

  double phase_ = 0;  // in cycles
  SoundSettingsFade<GargleParams, Settings> fade_;
};

}  // namespace sound_detail
}  // namespace plat
