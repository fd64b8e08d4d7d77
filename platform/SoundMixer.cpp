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

void BufferState::UpdateStep() { step = (uint64_t(frequency) << 32) / kMixRate; }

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

// Linear interpolation at a 32-bit fraction, on its top 15 bits (the product
// stays within 32 bits).
inline int32_t Lerp(int32_t a, int32_t b, uint32_t frac) {
  return a + (((b - a) * int32_t(frac >> 17)) >> 15);
}

// Moves the position by `outputs` steps without mixing (a silent buffer).
void Advance(BufferState& b, uint32_t outputs) {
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
      i += k;
      continue;
    }
    if (b.pos + 1 < frames) {
      // Outputs whose frame and next frame both lie inside the buffer.
      uint64_t room = (uint64_t(frames - 1 - b.pos) << 32) - b.frac;
      uint64_t fit = (room + step - 1) / step;
      uint32_t k = static_cast<uint32_t>(std::min<uint64_t>(n - i, fit));
      uint32_t pos = b.pos, frac = b.frac;
      for (uint32_t j = 0; j < k; ++j) {
        int32_t l0, r0, l1, r1;
        ReadFrame<Bits, Channels>(data, pos, &l0, &r0);
        ReadFrame<Bits, Channels>(data, pos + 1, &l1, &r1);
        a[2 * j] += Scale(Lerp(l0, l1, frac), gl);
        a[2 * j + 1] += Scale(Lerp(r0, r1, frac), gr);
        uint64_t f = uint64_t(frac) + step;
        pos += static_cast<uint32_t>(f >> 32);
        frac = static_cast<uint32_t>(f);
      }
      b.pos = pos;
      b.frac = frac;
      i += k;
      continue;
    }
    // The last frame: it leads into the first when looping, else it is held.
    int32_t l0, r0, l1, r1;
    ReadFrame<Bits, Channels>(data, b.pos, &l0, &r0);
    if (b.looping)
      ReadFrame<Bits, Channels>(data, 0, &l1, &r1);
    else
      l1 = l0, r1 = r0;
    a[0] += Scale(Lerp(l0, l1, b.frac), gl);
    a[1] += Scale(Lerp(r0, r1, b.frac), gr);
    uint64_t f = uint64_t(b.frac) + step;
    b.pos += static_cast<uint32_t>(f >> 32);
    b.frac = static_cast<uint32_t>(f);
    ++i;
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
