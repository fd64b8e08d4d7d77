#include "platform/SoundMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat {
namespace sound_detail {

int32_t GainOf(int32_t attenuation) {
  if (attenuation <= kVolumeSilent) return 0;
  if (attenuation >= 0) return kUnityGain;
  return static_cast<int32_t>(std::lround(kUnityGain * std::pow(10.0, attenuation / 2000.0)));
}

void BufferState::UpdateGains() {
  // The pan attenuates one side on top of the volume.
  gainLeft = GainOf(volume - (pan > 0 ? pan : 0));
  gainRight = GainOf(volume + (pan < 0 ? pan : 0));
}

uint64_t StepOf(uint32_t frequency) { return (uint64_t(frequency) << 32) / kMixRate; }

void BufferState::UpdateStep() {
  step = StepOf(frequency);
  kernel = ResampleKernel::ForStep(step);
}

MixerCore::MixerCore() : cooperation{}, listenerHandle(std::make_unique<SoundListener>(this)) {}

MixerCore::~MixerCore() = default;

void MixerCore::Register(BufferState* b) {
  std::lock_guard<std::mutex> lock(listMutex_);
  buffers_.push_back(b);
}

void MixerCore::Unregister(BufferState* b) {
  std::lock_guard<std::mutex> lock(listMutex_);
  buffers_.erase(std::remove(buffers_.begin(), buffers_.end(), b), buffers_.end());
}

void MixerCore::Mix(int16_t* out, size_t frames) {
  int32_t acc[kBlockFrames * 2];
  while (frames > 0) {
    size_t n = std::min(frames, kBlockFrames);
    std::memset(acc, 0, n * 2 * sizeof(int32_t));
    {
      std::lock_guard<std::mutex> list(listMutex_);
      for (BufferState* b : buffers_) {
        if (!b->playing.load(std::memory_order_relaxed)) continue;
        std::lock_guard<std::mutex> lock(b->mutex);
        if (b->playing.load(std::memory_order_relaxed)) MixBuffer(*b, acc, static_cast<uint32_t>(n));
      }
    }
    for (size_t i = 0; i < n * 2; ++i) out[i] = static_cast<int16_t>(std::clamp(acc[i], -32768, 32767));
    out += n * 2;
    frames -= n;
  }
}

void MixerCore::CommitDeferred() {
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    if (hasListenerPending) listener = pendingListener;
    hasListenerPending = false;
  }
  std::lock_guard<std::mutex> list(listMutex_);
  for (BufferState* b : buffers_) {
    std::lock_guard<std::mutex> lock(b->mutex);
    if (b->has3DPending) b->params3D = b->pending3D;
    b->has3DPending = false;
  }
}

namespace {

// One frame as 16-bit left and right (mono feeds both).
template <int Bits, int Channels>
inline void ReadFrame(const uint8_t* data, uint32_t frame, int32_t* l, int32_t* r) {
  if constexpr (Bits == 16) {
    const uint8_t* p = data + size_t(frame) * 2 * Channels;
    int16_t s[Channels];
    std::memcpy(s, p, sizeof s);
    *l = s[0];
    *r = s[Channels - 1];
  } else {
    const uint8_t* p = data + size_t(frame) * Channels;
    *l = (int32_t(p[0]) - 128) * 256;
    *r = (int32_t(p[Channels - 1]) - 128) * 256;
  }
}

inline int32_t Scale(int32_t s, int32_t gain) { return (s * gain + (1 << 15)) >> 16; }

// The same for a filtered sample, which may overshoot 16 bits.
inline int32_t ScaleWide(int32_t s, int32_t gain) {
  return static_cast<int32_t>((int64_t(s) * gain + (1 << 15)) >> 16);
}

// Moves the position by `outputs` steps without mixing (a silent buffer).
void Advance(BufferState& b, uint32_t outputs) {
  b.historyCount = 0;
  // Frames stay below 2^28 and steps below 2^35, so this fits 64 bits.
  uint64_t p = (uint64_t(b.pos) << 32) + b.frac + b.step * outputs;
  uint64_t end = uint64_t(b.frames) << 32;
  if (p >= end) {
    if (!b.looping) {
      b.pos = b.frames;
      b.frac = 0;
      b.playing.store(false, std::memory_order_relaxed);
      return;
    }
    p %= end;
  }
  b.pos = static_cast<uint32_t>(p >> 32);
  b.frac = static_cast<uint32_t>(p);
}

// Source frames one run of filtered outputs reads, per channel.
constexpr uint32_t kRunFrames = 1024;

// Frames [from, from + count) of the buffer as 16-bit channels.
template <int Bits, int Channels>
void Convert(const uint8_t* data, uint32_t from, uint32_t count, int16_t* l, int16_t* r) {
  for (uint32_t i = 0; i < count; ++i) {
    int32_t a, c;
    ReadFrame<Bits, Channels>(data, from + i, &a, &c);
    l[i] = static_cast<int16_t>(a);
    if constexpr (Channels == 2) r[i] = static_cast<int16_t>(c);
  }
}

// Frames [first, first + count) as 16-bit channels: around the seam of a
// looping buffer they wrap, around a one-shot buffer they are silence.
template <int Bits, int Channels>
void Gather(const BufferState& b, int64_t first, uint32_t count, int16_t* l, int16_t* r) {
  const uint8_t* data = b.data.data();
  const int64_t frames = b.frames;
  uint32_t done = 0;
  while (done < count) {
    int64_t at = first + done;
    uint32_t k;
    if (b.looping) {
      at = (at % frames + frames) % frames;
    } else if (at < 0 || at >= frames) {
      k = at < 0 ? static_cast<uint32_t>(std::min<int64_t>(count - done, -at)) : count - done;
      std::fill_n(l + done, k, int16_t(0));
      if constexpr (Channels == 2) std::fill_n(r + done, k, int16_t(0));
      done += k;
      continue;
    }
    k = static_cast<uint32_t>(std::min<int64_t>(count - done, frames - at));
    Convert<Bits, Channels>(data, static_cast<uint32_t>(at), k, l + done, r + (Channels == 2 ? done : 0));
    done += k;
  }
}

// Sum of `taps` products (Taps as a constant when it is not 0).
template <uint32_t Taps>
inline int32_t Dot(const int16_t* x, const int16_t* c, uint32_t taps) {
  int32_t s = 0;
  if constexpr (Taps != 0) {
    for (uint32_t j = 0; j < Taps; ++j) s += int32_t(x[j]) * c[j];
  } else {
    for (uint32_t j = 0; j < taps; ++j) s += int32_t(x[j]) * c[j];
  }
  return s;
}

// The filter at `frac` over the frames from `x`: between the two nearest
// phases, on the fraction's next 16 bits.
template <uint32_t Taps>
inline int32_t Filter(const int16_t* x, const ResampleKernel& kernel, uint32_t frac) {
  constexpr int kPhaseShift = 32 - ResampleKernel::kPhaseBits;
  const uint32_t phase = frac >> kPhaseShift;
  const int64_t weight = (frac >> (kPhaseShift - 16)) & 0xFFFF;
  const uint32_t taps = kernel.Taps();
  int32_t s0 = Dot<Taps>(x, kernel.Phase(phase), taps);
  int32_t s1 = Dot<Taps>(x, kernel.Phase(phase + 1), taps);
  constexpr int kShift = 16 + ResampleKernel::kTapBits;
  int64_t v = int64_t(s0) * 65536 + (int64_t(s1) - s0) * weight;
  return static_cast<int32_t>((v + (int64_t(1) << (kShift - 1))) >> kShift);
}

// Mixes `k` filtered outputs from the cursor and moves it on; a one-shot
// buffer's cursor may end at or past its end.
template <int Bits, int Channels, uint32_t Taps>
void MixFiltered(BufferState& b, int32_t* a, uint32_t k) {
  const ResampleKernel& kernel = *b.kernel;
  const uint64_t step = b.step;
  const int32_t gl = b.gainLeft, gr = b.gainRight;
  // The run's frames, from the first tap of the first output to the last
  // tap of the last.
  const uint32_t span = static_cast<uint32_t>((b.frac + uint64_t(k - 1) * step) >> 32) + kernel.Taps();
  const uint32_t before = kernel.Before();
  int16_t l[kRunFrames], r[Channels == 2 ? kRunFrames : 1];
  Gather<Bits, Channels>(b, int64_t(b.pos) - before, span, l, r);
  if (b.historyCount == before && b.historyPos == b.pos) {
    std::copy_n(b.historyLeft, before, l);
    if constexpr (Channels == 2) std::copy_n(b.historyRight, before, r);
  }
  uint64_t t = b.frac;  // from the first frame of the run, 32.32
  for (uint32_t j = 0; j < k; ++j) {
    const uint32_t at = static_cast<uint32_t>(t >> 32), frac = static_cast<uint32_t>(t);
    int32_t yl = Filter<Taps>(l + at, kernel, frac);
    int32_t yr = Channels == 2 ? Filter<Taps>(r + at, kernel, frac) : yl;
    a[2 * j] += ScaleWide(yl, gl);
    a[2 * j + 1] += ScaleWide(yr, gr);
    t += step;
  }
  const uint32_t ahead = static_cast<uint32_t>(t >> 32);
  uint64_t pos = b.pos + ahead;
  if (b.looping) pos %= b.frames;
  b.pos = static_cast<uint32_t>(pos);
  b.frac = static_cast<uint32_t>(t);
  if (before <= BufferState::kHistoryFrames) {
    std::copy_n(l + ahead, before, b.historyLeft);
    if constexpr (Channels == 2) std::copy_n(r + ahead, before, b.historyRight);
    b.historyCount = before;
    b.historyPos = b.pos;
  }
}

template <int Bits, int Channels>
void MixFormat(BufferState& b, int32_t* acc, uint32_t n) {
  const uint8_t* data = b.data.data();
  const uint32_t frames = b.frames;
  const int32_t gl = b.gainLeft, gr = b.gainRight;
  const uint64_t step = b.step;
  uint32_t i = 0;
  while (i < n) {
    if (b.pos >= frames) {
      if (!b.looping) {
        b.pos = frames;
        b.frac = 0;
        b.playing.store(false, std::memory_order_relaxed);
        return;
      }
      b.pos %= frames;
    }
    int32_t* a = acc + size_t(i) * 2;
    if (step == kUnitStep && b.frac == 0) {
      // The output rate: the frames themselves.
      uint32_t k = std::min(n - i, frames - b.pos);
      for (uint32_t j = 0; j < k; ++j) {
        int32_t l, r;
        ReadFrame<Bits, Channels>(data, b.pos + j, &l, &r);
        a[2 * j] += Scale(l, gl);
        a[2 * j + 1] += Scale(r, gr);
      }
      b.pos += k;
      b.historyCount = 0;
      i += k;
      continue;
    }
    if (!b.kernel) {
      Advance(b, n - i);
      return;
    }
    // As many outputs as the run's frames hold, and for a one-shot buffer
    // those whose cursor lies inside it.
    const uint32_t taps = b.kernel->Taps();
    uint64_t room = (uint64_t(kRunFrames - taps + 1) << 32) - b.frac;
    uint64_t fit = (room + step - 1) / step;
    if (!b.looping) fit = std::min(fit, ((uint64_t(frames - b.pos) << 32) - b.frac + step - 1) / step);
    uint32_t k = static_cast<uint32_t>(std::min<uint64_t>(n - i, fit));
    if (taps == ResampleKernel::kBaseTaps)
      MixFiltered<Bits, Channels, ResampleKernel::kBaseTaps>(b, a, k);
    else
      MixFiltered<Bits, Channels, 0>(b, a, k);
    i += k;
  }
}

}  // namespace

void MixBuffer(BufferState& b, int32_t* acc, uint32_t frames) {
  if (b.frames == 0) return;
  if (b.gainLeft == 0 && b.gainRight == 0) {
    Advance(b, frames);
    return;
  }
  if (b.format.bits == 16) {
    if (b.format.channels == 2)
      MixFormat<16, 2>(b, acc, frames);
    else
      MixFormat<16, 1>(b, acc, frames);
  } else {
    if (b.format.channels == 2)
      MixFormat<8, 2>(b, acc, frames);
    else
      MixFormat<8, 1>(b, acc, frames);
  }
}

}  // namespace sound_detail
}  // namespace plat
