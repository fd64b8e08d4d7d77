/*
 * Plays a long sound through one looping ring buffer, replacing a chunk at a time behind the play
 * cursor. OpenStream finds the format, CreateBuffer sizes the ring, and Play or PlayLoop fills it
 * whole and starts the timer; they are needed in that order. Each tick moves a running fade on and
 * then refills at most one chunk. WAV data is read straight into the chunk, while Ogg output
 * collects in decode_, with the surplus kept in carry_. When the source ends, silent chunks follow
 * until the ring has played out, and Stop starts a queued track in the same object.
 */
#include "framework/GMediaObjectStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/GFileRW.h"
#include "platform/Clock.h"

namespace {

// Together with the sleep below, a lost buffer can hold up the caller for about one second.
constexpr int32_t kRestoreAttempts = 100;
constexpr uint32_t kRestoreSleepMs = 10;

}  // namespace

GMediaObjectStream::GMediaObjectStream() : nextPath_("") {}

GMediaObjectStream::~GMediaObjectStream() { GMediaObjectStream::Release(); }

uint32_t GMediaObjectStream::FadeNow() {
  // A fadeLast_ of 0 means that no fade runs, so a clock reading of 0 is moved to 1.
  uint32_t t = plat::TimeMs();
  return t ? t : 1;
}

void GMediaObjectStream::OnTimer() { Tick(); }

void GMediaObjectStream::Release() {
  // The timer stops first, so that ticks do not go on refilling a buffer that is being released.
  GMMTimer::Stop();
  if (plat::SoundBuffer* b = Buffer(0)) b->Stop();
  std::vector<uint8_t>().swap(decode_);
  GMediaObject::Release();
}

int32_t GMediaObjectStream::GetFadeState() const { return fadeState_; }

// Only stores the request; Stop starts it. A null or empty path cancels a queued track. Rewind
// also takes its volume from nextVolume_.
void GMediaObjectStream::QueueNext(const char* path, int32_t volume, int32_t loop) {
  nextPath_.Assign(path ? path : "");
  nextVolume_ = volume;
  nextLoop_ = loop;
}

// The fade goes first, so a volume that has just reached silence is noticed by Refill in the same
// tick.
void GMediaObjectStream::Tick() {
  FadeStep();
  Refill();
}

void GMediaObjectStream::OpenStream(const char* name) {
  isStream_ = 1;
  copyCount_ = 1;
  streamFile_ = std::make_unique<GFileRW>();
  if (!OpenWavStream(name) && !OpenOggStream(name)) {
    streamFile_.reset();
    return;
  }
  MakeTables(1);
  // When no PCM size is known for an Ogg source, the length comes from its last granule: 441000
  // samples at 44100 Hz give 10000 ms.
  if (kind_ == kKindOgg && pcmBytes_ == 0)
    durationMs_ = vi_.rate > 0 ? static_cast<uint32_t>(std::min<uint64_t>(oggSamples_ * 1000 / static_cast<uint64_t>(vi_.rate), 0xFFFFFFFFu)) : 0;
  else
    durationMs_ = MsOf(pcmBytes_);
}

int32_t GMediaObjectStream::CreateBuffer(plat::SoundDevice* device) {
  // Kept for Stop, which creates the buffer of a queued track without a caller to pass the device.
  device_ = device;
  if (!hasTable_ || !device) return 0;
  ring_ = kRingSeconds * format_.bytesPerSecond;
  chunk_ = ring_ / kChunks;
  // The silence that fills up the last chunk of the data: with chunks of 1000 bytes, 2300 bytes of
  // data leave 700. Data that ends on a chunk border gives a whole chunk.
  tailPad_ = chunk_ ? chunk_ - pcmBytes_ % chunk_ : 0;
  plat::SoundBufferDesc desc;
  desc.flags = plat::kSoundAccuratePosition | plat::kSoundGlobalFocus | plat::kSoundCtrlVolume |
               plat::kSoundCtrlPan | plat::kSoundInSoftware;
  desc.bytes = ring_;
  desc.format = format_;
  std::unique_ptr<plat::SoundBuffer> b;
  if (device->CreateBuffer(desc, &b) != plat::SoundResult::Ok) {
    // A ring size of 0 makes FillAll and UpdatePosition return early.
    ring_ = chunk_ = 0;
    return 0;
  }
  b->SetCurrentPosition(0);
  buffers_[0] = std::move(b);
  return 0;
}

// Playing.

void GMediaObjectStream::StartPlaying(int32_t mode) {
  plat::SoundBuffer* b = Buffer(0);
  // The mode first: the fill follows the rules of this play.
  mode_ = mode;
  uint32_t status = 0;
  // Read before RestoreLost, because restoring changes the status. Asking afterwards would fill
  // the ring a second time and skip a ring's length of sound.
  b->GetStatus(&status);
  // A lost buffer is filled as it is restored.
  RestoreLost();
  if (!(status & plat::kSoundStatusLost)) FillAll();
  // The buffer loops in both modes because it is a ring; whether the sound itself repeats is
  // decided by mode_ as the chunks are filled.
  b->Play(plat::kSoundPlayLooping);
  GMMTimer::Start(kTickMs, window_);
}

void GMediaObjectStream::Play(int32_t copy) {
  if (Buffer(0)) StartPlaying(kModeOnce);
}

void GMediaObjectStream::PlayLoop(int32_t copy, int32_t loopStart) {
  if (!Buffer(0)) return;
  fadeStartVolume_ = 0;
  // A loop start inside the data, on a whole frame.
  const uint32_t align = format_.blockAlign ? format_.blockAlign : 1;
  // With 4-byte frames, 10002 becomes 10000. A start that is negative or not inside the data
  // becomes 0.
  loopStart_ = loopStart > 0 && static_cast<uint32_t>(loopStart) < pcmBytes_
                   ? static_cast<int32_t>(static_cast<uint32_t>(loopStart) / align * align)
                   : 0;
  StartPlaying(kModeLoop);
}

void GMediaObjectStream::PlayLoopAt(int32_t copy, int32_t ms) {
  PlayLoop(copy, kind_ == kKindOgg ? SetLoopStartMsOgg(ms) : SetLoopStartMs(ms));
}

int32_t GMediaObjectStream::SetLoopStartMs(int32_t ms) {
  if (ms < 0) ms = 0;
  int64_t d = 0;
  switch (format_.rate) {
    case 11025: d = 40; break;
    case 22050: d = 20; break;
    case 44100: d = 10; break;
    default: return 0;
  }
  // 441 frames last 10, 20 or 40 ms at the three rates accepted, and d is that time. For 16-bit
  // stereo at 44100 Hz, 1500 ms give 2 * 441 * 2 * 1500 / 10 = 264600 bytes. PlayLoop rounds the
  // result down to a whole frame.
  const int64_t start = int64_t{format_.bits / 8} * 441 * format_.channels * ms / d;
  return start < int64_t{pcmBytes_} ? static_cast<int32_t>(start) : 0;
}

int32_t GMediaObjectStream::SetLoopStartMsOgg(int32_t ms) { return SetLoopStartMs(ms < 0 ? 0 : ms); }

void GMediaObjectStream::ClearFade() {
  fadeSeconds_ = 0;
  fadeLast_ = 0;
  fadeElapsed_ = 0;
  fadeStepMs_ = 0;
  fadeState_ = kFadeNone;
}

// Forgets the geometry of the ring as well, so nothing can be filled until CreateBuffer has run
// for the next track.
void GMediaObjectStream::ClearPlayState() {
  writeCursor_ = 0;
  chunk_ = 0;
  ring_ = 0;
  loopStart_ = 0;
  playMark_ = 0;
  mode_ = kModeNone;
  fadeState_ = kFadeNone;
  fadeVolume_ = 0;
  carryCount_ = 0;
  carryHead_ = 0;
  std::fill(carry_.begin(), carry_.end(), 0);
  decodeFill_ = 0;
  decodeFull_ = 0;
  endOfData_ = 0;
  tailPad_ = 0;
  wrapOffset_ = 0;
  chunksPlayed_ = 0;
  afterEnd_ = 0;
  skip_ = 0;
  outputSinceRestart_ = 0;
  std::vector<uint8_t>().swap(decode_);
}

void GMediaObjectStream::Stop(int32_t copy) {
  plat::SoundBuffer* b = Buffer(0);
  if (!b) return;
  GMMTimer::Stop();
  b->Stop();
  ClearFade();
  if (nextPath_.GetLength() == 0) return;

  // The queued track, in this object.
  ClearPlayState();
  const GString path(nextPath_);
  const int32_t volume = nextVolume_;
  const int32_t loop = nextLoop_;
  // Emptied before the new track starts, so that its own end does not start it again. The copies
  // above are needed for this reason.
  nextPath_.Assign("");
  Release();
  OpenStream(path.GetBuffer());
  CreateBuffer(device_);
  GMediaObject::SetVolume(0, volume);
  if (loop == 1)
    PlayLoop(0, 0);
  else
    Play(0);
  GMediaObject::SetVolume(0, volume);
}

// The timer keeps running. With the cursor at rest no further chunks fall due, but a fade goes on,
// as it follows the clock.
void GMediaObjectStream::Pause() {
  if (plat::SoundBuffer* b = Buffer(0)) b->Stop();
}

void GMediaObjectStream::Resume(int32_t) {
  if (plat::SoundBuffer* b = Buffer(0)) b->Play(plat::kSoundPlayLooping);
}

// Brings the source back to the loop start and the ring to its beginning, but neither fills nor
// plays; the next Play or PlayLoop does that.
void GMediaObjectStream::Rewind() {
  plat::SoundBuffer* b = Buffer(0);
  if (!b) return;
  b->Stop();
  chunksPlayed_ = 0;
  decodeFill_ = 0;
  carryCount_ = 0;
  carryHead_ = 0;
  b->SetCurrentPosition(0);
  // Must be cleared before RestartOgg, which sets it again when the headers cannot be read.
  endOfData_ = 0;
  writeCursor_ = 0;
  tailPad_ = chunk_ ? chunk_ - pcmBytes_ % chunk_ : 0;
  wrapOffset_ = 0;
  playMark_ = 0;
  GMediaObject::SetVolume(0, nextVolume_);
  if (kind_ == kKindOgg) {
    RestartOgg();
    decodeFull_ = 0;
  } else if (streamFile_) {
    streamFile_->Seek(static_cast<int32_t>(dataStart_ + static_cast<uint32_t>(loopStart_)));
  }
}

void GMediaObjectStream::SeekMs(int32_t ms) {
  plat::SoundBuffer* b = Buffer(0);
  if (!b || !streamFile_ || chunk_ == 0) return;
  // Seeks go by whole seconds: 2700 ms becomes 2 s, or 352800 bytes at 176400 bytes per second.
  const uint64_t target = uint64_t(ms > 0 ? ms / 1000 : 0) * format_.bytesPerSecond;
  if (kind_ == kKindOgg) {
    const uint64_t length = pcmBytes_ ? pcmBytes_ : oggSamples_ * format_.blockAlign;
    if (target >= length) return;
    // The decoder starts again and drops the output before the target.
    streamFile_->Seek(static_cast<int32_t>(oggStart_));
    if (ResetOggDecoder() != 1) {
      endOfData_ = 1;
      return;
    }
    streamFile_->Seek(static_cast<int32_t>(dataStart_));
    decodedCount_ = 0;
    outputSinceRestart_ = 0;
    carryCount_ = carryHead_ = 0;
    decodeFill_ = 0;
    // Counted in PCM bytes, which DrainPcm drops as they are decoded, so a seek further in costs
    // more decoding. What the ring already holds is still heard first.
    skip_ = target;
    return;
  }
  if (target >= pcmBytes_) return;
  // The ring is filled from a multiple of its size, and the cursor is set inside it. If it had 4
  // chunks of 1000 bytes, a target of 5300 would give 5 chunks, a base of 4000 and a cursor at
  // 1300.
  chunksPlayed_ = static_cast<uint32_t>(target / chunk_);
  const uint64_t base = uint64_t(chunksPlayed_ / kChunks) * ring_;
  b->SetCurrentPosition(static_cast<uint32_t>(target - base));
  playMark_ = static_cast<uint32_t>(target - base);
  streamFile_->Seek(static_cast<int32_t>(dataStart_ + base));
  FillAll();
}

// Fading.

void GMediaObjectStream::BeginFade(int32_t state, int32_t seconds, int32_t startVolume) {
  fadeState_ = state;
  fadeSeconds_ = seconds;
  // At least 1 ms, so FadeStep has a divisor even for a fade of 0 seconds. With 90 steps, 3
  // seconds give 33 ms each.
  fadeStepMs_ = std::max<uint32_t>(1, static_cast<uint32_t>(std::max(seconds, 0)) * 1000 / kFadeSteps);
  fadeLast_ = FadeNow();
  fadeElapsed_ = 0;
  fadeStartVolume_ = startVolume;
}

void GMediaObjectStream::FadeOutAsStop(int32_t copy, int32_t seconds) {
  // A second request during a fade-out is ignored, so it cannot start the fade afresh. A fade-in
  // is replaced, going down from the volume it has reached.
  if (IsPlaying(0) != 1 || fadeState_ == kFadeOut) return;
  BeginFade(kFadeOut, seconds, GetVolume(0));
}

void GMediaObjectStream::FadeIn(int32_t copy, int32_t seconds) {
  if (!Buffer(0)) return;
  BeginFade(kFadeIn, seconds, 0);
  // Starts at the floor, since Refill takes a volume at or below kVolumeSilent as the end of the
  // sound.
  GMediaObject::SetVolume(0, kFadeInFloor);
}

void GMediaObjectStream::FadeStep() {
  if (fadeLast_ == 0) return;
  const uint32_t now = FadeNow();
  // Unsigned subtraction stays correct when the clock wraps. Steps come from the total elapsed
  // time, so late ticks do not stretch the fade.
  fadeElapsed_ += now - fadeLast_;
  fadeLast_ = now;
  const uint32_t steps = fadeStepMs_ ? fadeElapsed_ / fadeStepMs_ : static_cast<uint32_t>(kFadeSteps);
  if (fadeState_ == kFadeIn) {
    // The mirror of the fade-out, ending at its target on step 90.
    if (steps >= static_cast<uint32_t>(kFadeSteps)) {
      GMediaObject::SetVolume(0, fadeStartVolume_);
      fadeVolume_ = fadeStartVolume_;
      ClearFade();
      return;
    }
    const float angle = static_cast<float>(kFadeSteps - static_cast<int32_t>(steps)) * kFadeStepAngle;
    // The angle shrinks towards 0, where the cosine is 1 and the result is the target volume
    // itself.
    int32_t v = static_cast<int32_t>((fadeStartVolume_ + 10000) * std::cos(angle) - 10000);
    v = std::max(v, kFadeInFloor);
    fadeVolume_ = v;
    GMediaObject::SetVolume(0, v);
    return;
  }
  const float angle = static_cast<float>(steps) * kFadeStepAngle;
  // At step 0 this is the start volume. The value falls towards -10000 as the cosine nears 0 and
  // goes below it once the cosine turns negative.
  const double v = (fadeStartVolume_ + 10000) * std::cos(angle) - 10000;
  fadeVolume_ = static_cast<int32_t>(std::max(v, -20000.0));
  GMediaObject::SetVolume(0, fadeVolume_);
  if (GetVolume(0) <= kFadeStopVolume && fadeState_ != kFadeNone) {
    ClearFade();
    Stop(0);
  }
}

// Refilling.

int32_t GMediaObjectStream::RestoreLost() {
  plat::SoundBuffer* b = Buffer(0);
  uint32_t status = 0;
  if (!b || b->GetStatus(&status) != plat::SoundResult::Ok) return 0;
  if (!(status & plat::kSoundStatusLost)) return 1;
  for (int32_t i = 0; i < kRestoreAttempts; ++i) {
    // Any other result ends the wait, success or not; the lock in FillAll then shows whether the
    // buffer can be used. A restored buffer has lost its contents, hence the whole fill.
    if (b->Restore() != plat::SoundResult::BufferLost) break;
    plat::SleepMs(kRestoreSleepMs);
  }
  return FillAll();
}

void GMediaObjectStream::DecodeUntilFull(uint32_t wanted) {
  restartsInFill_ = 0;
  // No decoder or no buffer before the first fill: the chunk stays silent.
  if (decode_.empty() || vi_.channels == 0) return;
  // Each DecodeOgg call does one small step, so it is repeated until the chunk is complete or the
  // source has ended.
  while (!decodeFull_) {
    if (endOfData_) {
      EndOfData(wanted);
      break;
    }
    DecodeOgg(wanted);
  }
}

int32_t GMediaObjectStream::FillAll() {
  plat::SoundBuffer* b = Buffer(0);
  if (!b || ring_ == 0) return 0;
  if (kind_ == kKindOgg) {
    // As large as the ring, because the first fill takes all of it at once; later refills use only
    // the front of it.
    if (decode_.size() != ring_) decode_.assign(ring_, 0);
    decodeFull_ = 0;
    DecodeUntilFull(ring_);
  }
  void* p = nullptr;
  uint32_t n = 0;
  if (b->Lock(0, 0, &p, &n, nullptr, nullptr, plat::kSoundLockEntireBuffer) != plat::SoundResult::Ok) return 0;
  FillChunk(static_cast<uint8_t*>(p), n);
  b->Unlock(p, n, nullptr, 0);
  writeCursor_ = 0;
  return 1;
}

int32_t GMediaObjectStream::IsChunkDue() {
  plat::SoundBuffer* b = Buffer(0);
  uint32_t play = 0;
  if (!b || b->GetCurrentPosition(&play, nullptr) != plat::SoundResult::Ok) return -1;
  if (ring_ == 0) return 0;
  // Handles a cursor that has passed the end of the ring: with 4000 bytes, a mark at 3000 and the
  // cursor at 200, the distance is 1200.
  const uint32_t distance = play >= playMark_ ? play - playMark_ : play + ring_ - playMark_;
  if (distance < chunk_) return 0;
  // The mark moves by one chunk and not to the cursor, so a late tick leaves the remainder to be
  // caught up by the next ones.
  playMark_ = (playMark_ + chunk_) % ring_;
  ++chunksPlayed_;
  return 1;
}

void GMediaObjectStream::Refill() {
  plat::SoundBuffer* b = Buffer(0);
  if (!b) return;
  int32_t volume = 0;
  // A failed query counts as full volume, so it cannot be mistaken for silence and end the stream.
  if (b->GetVolume(&volume) != plat::SoundResult::Ok) volume = 0;
  if (volume <= plat::kVolumeSilent) {
    GMMTimer::Stop();
    b->Stop();
    if (nextPath_.GetLength() > 0 || mode_ == kModeOnce)
      Stop(0);
    else
      Rewind();
    ClearFade();
    return;
  }
  UpdatePosition(0);
  if (IsChunkDue() != 1) return;
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  // Overwrites the chunk the cursor has just left: after a whole fill writeCursor_ is 0, and the
  // first chunk falls due once the cursor is one chunk on.
  if (b->Lock(writeCursor_, chunk_, &p1, &n1, &p2, &n2, 0) != plat::SoundResult::Ok) return;
  const uint32_t length = n1 + n2;
  if (kind_ == kKindOgg) DecodeUntilFull(length);
  if (n2 == 0) {
    FillChunk(static_cast<uint8_t*>(p1), n1);
  } else {
    // A chunk across the end of the ring.
    staging_.resize(length);
    FillChunk(staging_.data(), length);
    std::memcpy(p1, staging_.data(), n1);
    std::memcpy(p2, staging_.data() + n1, n2);
  }
  b->Unlock(p1, n1, p2, n2);
  writeCursor_ = (writeCursor_ + length) % ring_;
}

void GMediaObjectStream::CountAfterEnd() {
  // Lets the ring play out what it still holds before stopping. Counting from 0 with a limit of 2,
  // the fourth call would stop.
  if (afterEnd_ > kChunksAfterEnd) {
    GMMTimer::Stop();
    if (plat::SoundBuffer* b = Buffer(0)) b->Stop();
    afterEnd_ = 0;
    Rewind();
  }
  ++afterEnd_;
}

int32_t GMediaObjectStream::FillChunk(uint8_t* destination, uint32_t length) {
  // Silence first, so whatever the source does not supply is already quiet.
  std::memset(destination, SilenceByte(), length);
  if (kind_ == kKindOgg) {
    if (!decode_.empty()) std::memcpy(destination, decode_.data(), std::min<size_t>(length, decode_.size()));
    decodeFull_ = 0;
    if (endOfData_) {
      // What was left is out; every chunk from here on is silence.
      std::fill(decode_.begin(), decode_.end(), 0);
      decodeFull_ = 1;
      CountAfterEnd();
    }
    return 1;
  }
  if (!endOfData_ && streamFile_) {
    const uint64_t dataEnd = uint64_t{dataStart_} + pcmBytes_;
    uint32_t filled = 0;
    int32_t idle = 0;
    while (filled < length) {
      const uint32_t pos = SourcePosition();
      const uint32_t avail = pos < dataEnd ? static_cast<uint32_t>(dataEnd - pos) : 0;
      const uint32_t n = std::min(length - filled, avail);
      const uint32_t got = n ? ReadSource(destination + filled, n) : 0;
      filled += got;
      if (got == n && got < avail) break;  // the chunk is full inside the data
      // The end of the data (or of the file): loop back or stop reading.
      if (mode_ == kModeOnce || static_cast<uint32_t>(loopStart_) >= pcmBytes_ || (got == 0 && ++idle > 1)) {
        endOfData_ = 1;
        break;
      }
      if (got) idle = 0;
      streamFile_->Seek(static_cast<int32_t>(dataStart_ + static_cast<uint32_t>(loopStart_)));
    }
  }
  if (endOfData_) CountAfterEnd();
  return 1;
}

uint32_t GMediaObjectStream::UpdatePosition(int32_t copy) {
  plat::SoundBuffer* b = Buffer(0);
  uint32_t play = 0;
  if (!b || ring_ == 0 || b->GetCurrentPosition(&play, nullptr) != plat::SoundResult::Ok) return positionMs_;
  const uint64_t base = uint64_t(chunksPlayed_ / kChunks) * ring_;
  // ring_ is added before the subtraction to keep the result from going below zero: with a ring of
  // 4000, a wrapOffset_ of 3500 and the cursor at 200, the offset is 700.
  const uint32_t offset = static_cast<uint32_t>((uint64_t{ring_} - wrapOffset_ + play) % ring_);
  positionMs_ = MsOf(offset + base);
  if (positionMs_ > durationMs_) {
    if (mode_ == kModeOnce) {
      positionMs_ = durationMs_;
    } else {
      // A loop has passed the end of the data: count from the new lap.
      if (offset == pcmBytes_) {
        tailPad_ = 0;
        wrapOffset_ = 0;
      } else {
        tailPad_ = chunk_ - offset % chunk_;
        wrapOffset_ = (wrapOffset_ + offset) % ring_;
      }
      chunksPlayed_ = 0;
    }
  }
  return positionMs_;
}

// Ogg decoding.

int32_t GMediaObjectStream::NextOggPage() {
  if (kind_ != kKindOgg) return -1;
  int r = ogg_sync_pageout(&oy_, &og_);
  if (r > 0) ogg_stream_pagein(&os_, &og_);
  return r;
}

int32_t GMediaObjectStream::ReadOggData() {
  // The end of the source, not of the file, is the limit, so a stream inside the pack does not run
  // on into what follows its entry.
  if (!streamFile_ || SourcePosition() >= sourceEnd_) return 0;
  return FeedOgg() != 0 ? 1 : 0;
}

// Reads the headers at the file's current position, so the caller has to seek to oggStart_ first
// and to dataStart_ afterwards. On failure vi_ is zeroed, and the decoding methods take its
// channel count of 0 as having no decoder.
int32_t GMediaObjectStream::ResetOggDecoder() {
  if (kind_ != kKindOgg) return 0;
  ClearDecoder();
  if (ReadOggHeaders(nullptr) != 1) {
    ClearDecoder();
    return 0;
  }
  if (vorbis_synthesis_init(&vd_, &vi_) != 0) {
    ClearDecoder();
    return 0;
  }
  vorbis_block_init(&vd_, &vb_);
  return 1;
}

void GMediaObjectStream::RestartOgg() {
  decodedCount_ = 0;
  outputSinceRestart_ = 0;
  // The loop start is an offset in decoded PCM, not in the file, so the part before it has to be
  // decoded again and dropped.
  skip_ = static_cast<uint32_t>(loopStart_);
  if (!streamFile_ || streamFile_->Seek(static_cast<int32_t>(oggStart_)) != kFileOk || ResetOggDecoder() != 1) {
    // The headers no longer read: nothing more comes from this source.
    endOfData_ = 1;
    return;
  }
  streamFile_->Seek(static_cast<int32_t>(dataStart_));
}

void GMediaObjectStream::EndOfData(uint32_t wanted) {
  if (decodeFill_ < wanted) std::memset(decode_.data() + decodeFill_, 0, wanted - decodeFill_);
  decodeFill_ = 0;
  endOfData_ = 1;
  decodeFull_ = 1;
}

bool GMediaObjectStream::DrainPcm(uint32_t wanted) {
  if (vd_.vi == nullptr) return false;
  const int32_t channels = vi_.channels;
  if (batch_.size() < static_cast<size_t>(kOggBatchSamples)) batch_.assign(kOggBatchSamples, 0);
  if (carry_.size() < static_cast<size_t>(kOggBatchSamples) * 2) carry_.assign(kOggBatchSamples * 2, 0);
  float** pcm = nullptr;
  int n;
  while ((n = vorbis_synthesis_pcmout(&vd_, &pcm)) > 0) {
    const int32_t taken = ConvertBatch(pcm, n, channels, batch_.data());
    // The samples are now in batch_ and the decoder gives them up here, so any that do not fit
    // must go to carry_ or they are lost.
    vorbis_synthesis_read(&vd_, taken);
    const auto* src = reinterpret_cast<const uint8_t*>(batch_.data());
    uint32_t bytes = static_cast<uint32_t>(taken) * 2 * static_cast<uint32_t>(channels);
    if (skip_ > 0) {
      // A skip can span batches: of 10000 bytes, a batch of 8192 is dropped whole, and 1808 go
      // from the next.
      const uint32_t dropped = static_cast<uint32_t>(std::min<uint64_t>(skip_, bytes));
      skip_ -= dropped;
      src += dropped;
      bytes -= dropped;
    }
    // A lap counts as output only past the loop start.
    outputSinceRestart_ += bytes;
    if (bytes == 0) continue;
    const uint32_t room = wanted - decodeFill_;
    // With room for 5000 of 8192 bytes, 3192 go to carry_. It is empty at this point, because
    // DecodeOgg uses it up before any new output. An exact fit also completes the fill, with
    // nothing carried.
    if (bytes >= room) {
      std::memcpy(decode_.data() + decodeFill_, src, room);
      carryCount_ = bytes - room;
      carryHead_ = 0;
      std::memcpy(carry_.data(), src + room, carryCount_);
      decodeFull_ = 1;
      decodeFill_ = 0;
      decodedCount_ += room;
      return true;
    }
    std::memcpy(decode_.data() + decodeFill_, src, bytes);
    decodeFill_ += bytes;
    decodedCount_ += bytes;
  }
  return false;
}

// Takes bytes from the nearest place first: the carry, then samples waiting in the decoder, a
// queued packet, the next page and last a block of the file. This order keeps the sound in
// sequence. A return without decodeFull_ set asks the caller to call again.
void GMediaObjectStream::DecodeOgg(uint32_t wanted) {
  if (vi_.channels == 0 || decode_.empty() || decodeFull_) return;
  wanted = std::min<uint32_t>(wanted, static_cast<uint32_t>(decode_.size()));
  if (decodeFill_ >= wanted) {
    decodeFull_ = 1;
    decodeFill_ = 0;
    return;
  }
  // What did not fit last time comes first.
  if (carryCount_ > 0) {
    const uint32_t n = std::min(carryCount_, wanted - decodeFill_);
    std::memcpy(decode_.data() + decodeFill_, carry_.data() + carryHead_, n);
    carryHead_ += n;
    carryCount_ -= n;
    decodeFill_ += n;
    decodedCount_ += n;
    if (decodeFill_ >= wanted) {
      decodeFull_ = 1;
      decodeFill_ = 0;
      return;
    }
  }
  // Samples of the last packet still waiting in the decoder.
  if (DrainPcm(wanted)) return;

  int r = ogg_stream_packetout(&os_, &op_);
  if (r == 0) {
    if (NextOggPage() != 0) return;
    if (ReadOggData()) return;
    // Every block read and every page taken.
    if (mode_ == kModeOnce || outputSinceRestart_ == 0) {
      EndOfData(wanted);
      return;
    }
    if (++restartsInFill_ > kMaxRestartsPerFill) {
      // A loop far shorter than the ring: the rest of this fill is silent.
      std::memset(decode_.data() + decodeFill_, 0, wanted - decodeFill_);
      decodeFill_ = 0;
      decodeFull_ = 1;
      return;
    }
    // decodeFill_ is kept, so the new lap joins directly behind the last samples in the same
    // chunk.
    RestartOgg();
    return;
  }
  if (r < 0) return;
  if (vorbis_synthesis(&vb_, &op_) == 0) vorbis_synthesis_blockin(&vd_, &vb_);
  DrainPcm(wanted);
}
