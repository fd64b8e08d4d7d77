#include "platform/SoundMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace plat {
namespace sound_detail {

int32_t GainOf(int32_t attenuation) {
  if (attenuation <= kVolumeSilent) return 0;
  if (attenuation >= 0) return kUnityGain;
  return static_cast<int32_t>(std::lround(kUnityGain * std::pow(10.0, attenuation / 2000.0)));
}

void BufferState::UpdateGains() {
  // The pan attenuates one side on top of the volume, and so does the place.
  gainLeft = GainOf(volume - (pan > 0 ? pan : 0) + placement.left);
  gainRight = GainOf(volume + (pan < 0 ? pan : 0) + placement.right);
}

uint64_t StepOf(uint32_t frequency) { return (uint64_t(frequency) << 32) / kMixRate; }

uint64_t PitchedStep(uint32_t frequency, double pitch) {
  const uint64_t step = StepOf(frequency);
  if (pitch == 1) return step;
  const double shifted = std::clamp(double(step) * pitch, double(StepOf(kMinSoundRate)), double(StepOf(kMaxSoundRate)));
  return static_cast<uint64_t>(std::llround(shifted));
}

void BufferState::UpdateStep() {
  step = PitchedStep(frequency, placement.pitch);
  kernel = ResampleKernel::ForStep(step);
}

void BufferState::Place(const SoundListenerParams& listener) {
  placement = SoundPlacement::Of(params3D, listener);
  UpdateGains();
  UpdateStep();
}

void BufferState::ResetEffects() {
  for (auto& p : processors) p->Reset();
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

// Lock order: stateMutex, then listMutex_, then a buffer's mutex. The filters
// of new rates are built while the mixer needs none of them.
void MixerCore::PlaceAll(bool commit) {
  std::lock_guard<std::mutex> state(stateMutex);
  if (commit) {
    if (hasListenerPending) listener = pendingListener;
    hasListenerPending = false;
  }
  std::vector<std::shared_ptr<const ResampleKernel>> kernels;
  std::vector<uint64_t> steps;
  {
    std::lock_guard<std::mutex> list(listMutex_);
    for (BufferState* b : buffers_) {
      std::lock_guard<std::mutex> lock(b->mutex);
      if (!b->Placed()) continue;
      const Sound3DParams& p = commit && b->has3DPending ? b->pending3D : b->params3D;
      steps.push_back(PitchedStep(b->frequency, SoundPlacement::Of(p, listener).pitch));
    }
  }
  for (uint64_t step : steps) kernels.push_back(ResampleKernel::ForStep(step));
  std::lock_guard<std::mutex> list(listMutex_);
  for (BufferState* b : buffers_) {
    std::lock_guard<std::mutex> lock(b->mutex);
    if (commit && b->has3DPending) b->params3D = b->pending3D;
    if (commit) b->has3DPending = false;
    if (b->Placed()) b->Place(listener);
  }
}

void MixerCore::PlaceNow(BufferState& b, const Sound3DParams& params) {
  std::lock_guard<std::mutex> state(stateMutex);
  std::shared_ptr<const ResampleKernel> kernel;
  if (b.Placed()) {
    uint32_t frequency;
    {
      std::lock_guard<std::mutex> lock(b.mutex);
      frequency = b.frequency;
    }
    kernel = ResampleKernel::ForStep(PitchedStep(frequency, SoundPlacement::Of(params, listener).pitch));
  }
  std::lock_guard<std::mutex> lock(b.mutex);
  b.params3D = params;
  b.has3DPending = false;
  if (b.Placed()) b.Place(listener);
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

// Where the resampled outputs go: into the mix at the buffer's gains...
struct GainSink {
  int32_t* acc;
  int32_t gainLeft, gainRight;
  void Put(uint32_t i, int32_t l, int32_t r) const {
    acc[2 * i] += Scale(l, gainLeft);
    acc[2 * i + 1] += Scale(r, gainRight);
  }
  void PutWide(uint32_t i, int32_t l, int32_t r) const {
    acc[2 * i] += ScaleWide(l, gainLeft);
    acc[2 * i + 1] += ScaleWide(r, gainRight);
  }
};

// ...or, for the effects, as they are, full scale being 1.
struct RawSink {
  float* left;
  float* right;
  void Put(uint32_t i, int32_t l, int32_t r) const {
    left[i] = static_cast<float>(l) * (1.f / 32768);
    right[i] = static_cast<float>(r) * (1.f / 32768);
  }
  void PutWide(uint32_t i, int32_t l, int32_t r) const { Put(i, l, r); }
};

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

// Puts `k` filtered outputs from the cursor to outputs `out` on and moves it
// on; a one-shot buffer's cursor may end at or past its end.
template <int Bits, int Channels, uint32_t Taps, class Sink>
void MixFiltered(BufferState& b, const Sink& sink, uint32_t out, uint32_t k) {
  const ResampleKernel& kernel = *b.kernel;
  const uint64_t step = b.step;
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
    sink.PutWide(out + j, yl, yr);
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

// Puts the next `n` outputs into the sink and moves the cursor on; returns
// how many there were before a one-shot buffer ended.
template <int Bits, int Channels, class Sink>
uint32_t MixFormat(BufferState& b, const Sink& sink, uint32_t n) {
  const uint8_t* data = b.data.data();
  const uint32_t frames = b.frames;
  const uint64_t step = b.step;
  uint32_t i = 0;
  while (i < n) {
    if (b.pos >= frames) {
      if (!b.looping) {
        b.pos = frames;
        b.frac = 0;
        b.playing.store(false, std::memory_order_relaxed);
        return i;
      }
      b.pos %= frames;
    }
    if (step == kUnitStep && b.frac == 0) {
      // The output rate: the frames themselves.
      uint32_t k = std::min(n - i, frames - b.pos);
      for (uint32_t j = 0; j < k; ++j) {
        int32_t l, r;
        ReadFrame<Bits, Channels>(data, b.pos + j, &l, &r);
        sink.Put(i + j, l, r);
      }
      b.pos += k;
      // A looping buffer's cursor stays inside it.
      if (b.looping && b.pos == frames) b.pos = 0;
      b.historyCount = 0;
      i += k;
      continue;
    }
    if (!b.kernel) {
      Advance(b, n - i);
      return i;
    }
    // As many outputs as the run's frames hold, and for a one-shot buffer
    // those whose cursor lies inside it.
    const uint32_t taps = b.kernel->Taps();
    uint64_t room = (uint64_t(kRunFrames - taps + 1) << 32) - b.frac;
    uint64_t fit = (room + step - 1) / step;
    if (!b.looping) fit = std::min(fit, ((uint64_t(frames - b.pos) << 32) - b.frac + step - 1) / step);
    uint32_t k = static_cast<uint32_t>(std::min<uint64_t>(n - i, fit));
    if (taps == ResampleKernel::kBaseTaps)
      MixFiltered<Bits, Channels, ResampleKernel::kBaseTaps>(b, sink, i, k);
    else
      MixFiltered<Bits, Channels, 0>(b, sink, i, k);
    i += k;
  }
  return n;
}

template <class Sink>
uint32_t MixAnyFormat(BufferState& b, const Sink& sink, uint32_t n) {
  if (b.format.bits == 16)
    return b.format.channels == 2 ? MixFormat<16, 2>(b, sink, n) : MixFormat<16, 1>(b, sink, n);
  return b.format.channels == 2 ? MixFormat<8, 2>(b, sink, n) : MixFormat<8, 1>(b, sink, n);
}

// Floating-point arithmetic with tiny values taken as 0: the effects' decaying
// states would otherwise slow to a crawl.
class FlushTinyValues {
 public:
#if defined(__SSE__)
  FlushTinyValues() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040); }
  ~FlushTinyValues() { _mm_setcsr(saved_); }

 private:
  unsigned saved_;
#else
  FlushTinyValues() {}
#endif
};

// A sample of the effects' output at a gain in 16.16, kept where sums of many
// buffers cannot overflow.
inline int32_t ToMix(float v, float gain) {
  return static_cast<int32_t>(std::lrint(std::clamp(v * gain, -131072.f, 131072.f)));
}

// Whether every sample of the block is a number (none infinite): x * 0 is 0
// for a number and NaN for the rest, and so is their sum.
bool AllFinite(const float* x, uint32_t n) {
  uint32_t j = 0;
  float sum = 0;
#if defined(__SSE__)
  const __m128 zero = _mm_setzero_ps();
  __m128 sums = zero;
  for (; j + 4 <= n; j += 4) sums = _mm_add_ps(sums, _mm_mul_ps(_mm_loadu_ps(x + j), zero));
  float lanes[4];
  _mm_storeu_ps(lanes, sums);
  sum = lanes[0] + lanes[1] + lanes[2] + lanes[3];
#endif
  for (; j < n; ++j) sum += x[j] * 0.f;
  return sum == 0;
}

// The largest magnitude in a block of numbers.
float PeakOf(const float* x, uint32_t n) {
  uint32_t j = 0;
  float peak = 0;
#if defined(__SSE__)
  const __m128 sign = _mm_set1_ps(-0.f);
  __m128 peaks = _mm_setzero_ps();
  for (; j + 4 <= n; j += 4) peaks = _mm_max_ps(peaks, _mm_andnot_ps(sign, _mm_loadu_ps(x + j)));
  float lanes[4];
  _mm_storeu_ps(lanes, peaks);
  peak = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
#endif
  for (; j < n; ++j) peak = std::max(peak, std::fabs(x[j]));
  return peak;
}

// Copies a block of samples. Blocks this short copy faster in this loop than
// through the library's copy.
void CopyBlock(const float* from, uint32_t n, float* to) {
  uint32_t j = 0;
#if defined(__SSE__)
  for (; j + 4 <= n; j += 4) _mm_storeu_ps(to + j, _mm_loadu_ps(from + j));
#endif
  for (; j < n; ++j) to[j] = from[j];
}

// Resamples, runs the effects on the outputs and mixes them at the gains. An
// effect whose output is no longer all numbers, or has run away, starts
// again and passes the block as it came.
void MixThroughEffects(BufferState& b, int32_t* acc, uint32_t n) {
  float left[MixerCore::kBlockFrames], right[MixerCore::kBlockFrames];
  const uint32_t got = MixAnyFormat(b, RawSink{left, right}, n);
  if (got == 0) return;
  FlushTinyValues flush;
  float* channels[2] = {left, right};
  const unsigned count = b.format.channels;
  float dry[2][MixerCore::kBlockFrames];
  SoundEffectParams params;
  for (size_t e = 0; e < b.processors.size(); ++e) {
    if (b.effects[e]->TakeChangedParams(&params)) b.processors[e]->Configure(params);
    float in = 0, out = 0;
    for (unsigned c = 0; c < count; ++c) {
      CopyBlock(channels[c], got, dry[c]);
      in = std::max(in, PeakOf(dry[c], got));
    }
    b.processors[e]->Process(channels, got);
    bool finite = true;
    for (unsigned c = 0; c < count; ++c) {
      finite = finite && AllFinite(channels[c], got);
      out = std::max(out, PeakOf(channels[c], got));
    }
    if (!b.processors[e]->RanAway(in, out, got) && finite) continue;
    b.processors[e]->Reset();
    for (unsigned c = 0; c < count; ++c) CopyBlock(dry[c], got, channels[c]);
  }
  const float* r = b.format.channels == 2 ? right : left;
  const float gl = b.gainLeft * (32768.f / kUnityGain), gr = b.gainRight * (32768.f / kUnityGain);
  for (uint32_t j = 0; j < got; ++j) {
    acc[2 * j] += ToMix(left[j], gl);
    acc[2 * j + 1] += ToMix(r[j], gr);
  }
}

}  // namespace

void MixBuffer(BufferState& b, int32_t* acc, uint32_t frames) {
  if (b.frames == 0) return;
  if (!b.processors.empty()) {
    for (uint32_t done = 0; done < frames && b.playing.load(std::memory_order_relaxed);) {
      const uint32_t n = std::min<uint32_t>(frames - done, MixerCore::kBlockFrames);
      MixThroughEffects(b, acc + size_t(done) * 2, n);
      done += n;
    }
    return;
  }
  if (b.gainLeft == 0 && b.gainRight == 0) {
    Advance(b, frames);
    return;
  }
  MixAnyFormat(b, GainSink{acc, b.gainLeft, b.gainRight}, frames);
}

}  // namespace sound_detail
}  // namespace plat
