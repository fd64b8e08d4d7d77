// Listening by hand: a chime in three copies and a looping track that fades
// out, through SDL's audio device. Run with
//   test_framework --gtest_also_run_disabled_tests --gtest_filter='*Audible*'
// (SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=out.raw writes the output to a file).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "SoundTestUtil.h"
#include "framework/GDSound.h"
#include "framework/GMMTimer.h"
#include "platform/Headless.h"

namespace {

using namespace sound_test;

// Lasts 0.6 s, shorter than the 700 ms between strikes, so the copies do not overlap. The decay
// exp(-5t) brings the peak from 12000 down to about 600 at the end.
std::vector<int16_t> Chime(unsigned rate) {
  std::vector<int16_t> s(rate * 6 / 10);
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    s[i] = static_cast<int16_t>(12000 * std::exp(-5 * t) * std::sin(2 * 3.14159265 * 880 * t));
  }
  return s;
}

// Answers the music timer's ticks for `ms` of real time.
void Pump(GDSound& sound, GSoundHandle music, int ms) {
  // The steady clock keeps the wait right if the system time is changed. Other messages taken from
  // the queue meanwhile are dropped.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    plat::Message m;
    while (plat::MessageQueue::Main().Peek(&m, true))
      if (m.id == GTimerTickMessage) sound.Tick(music);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(SoundAudible, DISABLED_ChimeAndStreamedTrackThroughSdl) {
  plat::SetHeadless(0);
  plat::SetDefaultSoundDeviceOptions({plat::SoundOutputKind::Sdl, nullptr});
  testing_support::TempDir dir;
  dir.Write("chime.wav", Wav(1, 22050, Chime(22050)));
  // The track is 3 s long and more than 5 s are pumped before the fade, so the loop point is
  // heard.
  const std::vector<int16_t> track = Music(44100 * 3, 2, 44100, 1);
  dir.Write("01.eog", Kvb(EncodeOgg(track, 2, 44100, 0.4f), static_cast<uint32_t>(track.size() * 2)));
  {
    // The scope destroys the sound object before the device options are reset.
    GDSound sound;
    ASSERT_EQ(sound.Init(nullptr, nullptr, 0, 100, 2, 2, 44100, 16), plat::SoundResult::Ok);
    EXPECT_EQ(sound.Device()->Output(), plat::SoundOutputKind::Sdl);
    const int32_t chime = sound.LoadSound((dir / "chime.wav").c_str(), 3);
    const GSoundHandle music = sound.CreateBuffer(sound.LoadStream((dir / "01.eog").c_str()));
    sound.SetVolume(music, -1200);
    sound.PlayLoop(music, 0);
    for (int i = 0; i < 3; ++i) {
      const GSoundHandle c = sound.CreateBuffer(chime);
      // Pans of -3000, 0 and 3000 put the three strikes on one side, in the centre and on the
      // other side.
      sound.SetPan(c, (i - 1) * 3000);
      sound.Play(c);
      Pump(sound, music, 700);
    }
    Pump(sound, music, 3000);
    sound.FadeOut(music, 2);
    // The track must have stopped by itself once the fade is over.
    Pump(sound, music, 2500);
    EXPECT_EQ(sound.IsPlaying(music), 0);
  }
  plat::SetDefaultSoundDeviceOptions({});
  plat::SetHeadless(-1);
  // Drops ticks still queued, so that a later test does not receive them.
  plat::MessageQueue::Main().Clear();
}

}  // namespace
