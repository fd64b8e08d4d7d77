// Music streamed from a WAV or Ogg Vorbis source through a ring of 4 seconds
// in 16 chunks, refilled chunk by chunk on each timer tick. It plays once or
// loops back to a loop point, fades along a cosine curve on the dB scale,
// and starts a queued next track by itself when it stops.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/GMMTimer.h"
#include "framework/GMediaObject.h"
#include "framework/GString.h"

class GMediaObjectStream : public GMediaObject, public GMMTimer {
 public:
  static constexpr uint32_t kChunks = 16;
  static constexpr uint32_t kRingSeconds = 4;
  static constexpr uint32_t kTickMs = 60;
  // Silent chunks written after the end of the data before a one-shot stops.
  static constexpr int32_t kChunksAfterEnd = 16;
  // The fade's cosine runs over 90 steps of this angle (about one degree).
  static constexpr float kFadeStepAngle = 0.01745f;
  static constexpr int32_t kFadeSteps = 90;
  // A fade-out stops the stream once the volume is at or below this.
  static constexpr int32_t kFadeStopVolume = -9800;
  // Lowest volume of a rising fade: -10000 would stop the stream.
  static constexpr int32_t kFadeInFloor = -9999;
  // Ogg restarts one fill may make before the rest of it stays silent.
  static constexpr int32_t kMaxRestartsPerFill = 256;

  enum : int32_t { kModeNone = 0, kModeOnce = 1, kModeLoop = 2 };
  enum : int32_t { kFadeNone = 0, kFadeIn = 1, kFadeOut = 2 };

  GMediaObjectStream();
  ~GMediaObjectStream() override;

  void Release() override;
  int32_t GetFadeState() const override;
  void QueueNext(const char* path, int32_t volume, int32_t loop) override;
  void Tick() override;
  uint32_t UpdatePosition(int32_t copy) override;
  void OpenStream(const char* name) override;
  int32_t CreateBuffer(plat::SoundDevice* device) override;
  void Play(int32_t copy) override;
  void PlayLoop(int32_t copy, int32_t loopStart) override;
  void PlayLoopAt(int32_t copy, int32_t ms) override;
  // The fade-out: over `seconds` from the current volume, then a stop.
  void FadeOutAsStop(int32_t copy, int32_t seconds) override;
  void FadeOut(int32_t copy, int32_t seconds) { FadeOutAsStop(copy, seconds); }
  // A rise from -9999 to full volume over `seconds`.
  void FadeIn(int32_t copy, int32_t seconds) override;
  void Stop(int32_t copy) override;
  void SeekMs(int32_t ms) override;
  void Pause() override;
  void Resume(int32_t unused) override;
  void OnTimer() override;

  virtual void FadeStep();
  virtual int32_t RestoreLost();
  virtual int32_t FillAll();
  virtual int32_t FillChunk(uint8_t* destination, uint32_t length);
  virtual int32_t IsChunkDue();
  virtual void Refill();
  virtual int32_t SetLoopStartMs(int32_t ms);
  virtual int32_t SetLoopStartMsOgg(int32_t ms);
  virtual void Rewind();
  virtual void DecodeOgg(uint32_t wanted);
  virtual int32_t NextOggPage();
  virtual int32_t ReadOggData();
  virtual int32_t ResetOggDecoder();

  // For tests and displays.
  uint32_t GetRingSize() const { return ring_; }
  uint32_t GetChunkSize() const { return chunk_; }
  int32_t GetMode() const { return mode_; }
  int32_t GetAfterEndCount() const { return afterEnd_; }
  int32_t GetLoopStart() const { return loopStart_; }
  const GString& GetQueuedPath() const { return nextPath_; }

 private:
  // Fills the ring under the mode, plays it looping and starts the ticks.
  void StartPlaying(int32_t mode);
  // Decoding until the buffer holds `wanted` bytes or the data ends.
  void DecodeUntilFull(uint32_t wanted);
  // Moves pending decoder output into the decode buffer; true once full.
  bool DrainPcm(uint32_t wanted);
  // The data is used up: what was decoded stays, silence pads the rest.
  void EndOfData(uint32_t wanted);
  // Back to the first audio page (and the loop start) for the next lap.
  void RestartOgg();
  // Counts the chunks after the end; the last one stops and rewinds.
  void CountAfterEnd();
  // A fade from now in kFadeSteps steps over `seconds`, from startVolume
  // (the fade-out's start, the fade-in's target).
  void BeginFade(int32_t state, int32_t seconds, int32_t startVolume);
  void ClearFade();
  void ClearPlayState();
  // The clock for fades; never 0, which marks no fade.
  static uint32_t FadeNow();

  uint32_t writeCursor_ = 0;
  uint32_t chunk_ = 0;
  uint32_t ring_ = 0;
  int32_t loopStart_ = 0;
  uint32_t playMark_ = 0;
  int32_t mode_ = kModeNone;
  int32_t fadeState_ = kFadeNone;
  int32_t fadeVolume_ = 0;
  // Conversion output that did not fit the decode buffer, taken first next time.
  std::vector<uint8_t> carry_;
  uint32_t carryCount_ = 0;
  uint32_t carryHead_ = 0;
  std::vector<uint8_t> decode_;
  uint32_t decodeFill_ = 0;
  int32_t decodeFull_ = 0;
  int32_t endOfData_ = 0;
  int32_t afterEnd_ = 0;
  uint32_t chunksPlayed_ = 0;
  uint32_t tailPad_ = 0;
  uint32_t wrapOffset_ = 0;
  uint64_t decodedCount_ = 0;
  int32_t fadeSeconds_ = 0;
  uint32_t fadeLast_ = 0;
  uint32_t fadeElapsed_ = 0;
  uint32_t fadeStepMs_ = 0;
  int32_t fadeStartVolume_ = 0;
  GString nextPath_;
  int32_t nextVolume_ = 0;
  int32_t nextLoop_ = 0;
  plat::SoundDevice* device_ = nullptr;
  // Ogg: output bytes still to drop to land on the loop start after a
  // restart; bytes the decoder gave since its last restart; restarts made
  // in the current fill.
  uint64_t skip_ = 0;
  uint64_t outputSinceRestart_ = 0;
  int32_t restartsInFill_ = 0;
  std::vector<int16_t> batch_;
  std::vector<uint8_t> staging_;
};
