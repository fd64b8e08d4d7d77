/*
 * Turns a named sound into PCM bytes plus a format, and keeps the Vorbis decoder state that
 * streaming code shares. LoadWav and LoadOgg both start from ReadWhole, then parse or decode the
 * image in memory, and set format_, pcm_, pcmBytes_ and kind_ only once that has worked. ParseWave
 * sees its source only through a read callback, so it does not depend on where the bytes lie. The
 * decoder members have to be zeroed or cleared before a new decode begins; ClearDecoder does this
 * before and after each one.
 */
#include "framework/GMediaObjectBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/GEogHeader.h"
#include "framework/GFileRW.h"
#include "platform/SoundBuffer.h"

namespace {

// Built byte by byte, so neither the alignment of p nor the byte order of the machine matters: 10
// B1 02 00 gives 0x0002B110, which is 176400.
uint32_t U32At(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t U16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

bool IsId(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// Reads a PCM format block of `length` bytes at `offset`: false when it is
// shorter than 16 bytes, does not fit the source, or is not PCM.
bool ReadFormat(const std::function<uint32_t(uint32_t, void*, uint32_t)>& read, uint32_t size, uint32_t offset,
                uint32_t length, plat::PcmFormat* out) {
  uint8_t f[16];
  // offset is compared with size before the subtraction, so size - offset cannot wrap below zero.
  if (length < 16 || offset > size || size - offset < 16 || read(offset, f, 16) != 16) return false;
  if (U16At(f) != 1) return false;
  out->channels = U16At(f + 2);
  out->rate = U32At(f + 4);
  out->bytesPerSecond = U32At(f + 8);
  out->blockAlign = U16At(f + 12);
  out->bits = U16At(f + 14);
  return true;
}

// A data length cut to whole frames, so a clamped length never ends mid-frame.
uint32_t WholeFrames(uint64_t bytes, const plat::PcmFormat& f) {
  // A format with a frame size of 0 counts as 1 byte per frame, which avoids a division by zero.
  // With 4-byte frames, 1003 bytes become 1000.
  const uint64_t align = f.blockAlign ? f.blockAlign : 1;
  return static_cast<uint32_t>(bytes / align * align);
}

}  // namespace

GMediaObjectBase::GMediaObjectBase() {
  // The zeroing has to come before Reset, because Reset calls ClearDecoder, which hands these
  // structures to the library's clear functions.
  std::memset(&vc_, 0, sizeof vc_);
  std::memset(&vi_, 0, sizeof vi_);
  std::memset(&os_, 0, sizeof os_);
  std::memset(&og_, 0, sizeof og_);
  std::memset(&oy_, 0, sizeof oy_);
  std::memset(&vd_, 0, sizeof vd_);
  std::memset(&vb_, 0, sizeof vb_);
  std::memset(&op_, 0, sizeof op_);
  GMediaObjectBase::Reset();
}

GMediaObjectBase::~GMediaObjectBase() { GMediaObjectBase::Release(); }

void GMediaObjectBase::Reset() {
  copyCount_ = -1;
  nextCopy_ = 0;
  durationMs_ = 0;
  positionMs_ = 0;
  kind_ = kKindNone;
  pcm_.clear();
  streamFile_.reset();
  pack_ = nullptr;
  packPath_ = nullptr;
  dataStart_ = 0;
  isStream_ = 0;
  entry_ = GPackEntry{};
  ClearDecoder();
}

void GMediaObjectBase::ClearDecoder() {
  // Each clear accepts zeroed state and leaves it zeroed; the order keeps
  // the block before the DSP state and both before the info they refer to.
  ogg_stream_clear(&os_);
  ogg_sync_clear(&oy_);
  vorbis_block_clear(&vb_);
  vorbis_dsp_clear(&vd_);
  vorbis_comment_clear(&vc_);
  vorbis_info_clear(&vi_);
  // The page and the packet only point into memory held by the sync and stream layers cleared
  // above, so they are zeroed and not freed.
  std::memset(&og_, 0, sizeof og_);
  std::memset(&op_, 0, sizeof op_);
}

void GMediaObjectBase::Release() {
  ClearDecoder();
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  std::vector<uint8_t>().swap(pcm_);
  if (streamFile_) {
    streamFile_->Close();
    streamFile_.reset();
  }
  wavImage_.Free();
}

void GMediaObjectBase::SetPack(GFilePack* pack, const GString* packPath) {
  pack_ = pack;
  packPath_ = packPath;
}

// Kept apart from pcm_: a stream has a data length without holding samples, and Release empties
// pcm_ without changing this count.
uint32_t GMediaObjectBase::GetDataSize() const { return pcmBytes_; }

int32_t GMediaObjectBase::GetFadeState() const { return 0; }
void GMediaObjectBase::QueueNext(const char*, int32_t, int32_t) {}
void GMediaObjectBase::Tick() {}
void GMediaObjectBase::DataHook(const void*, uint32_t) {}

uint32_t GMediaObjectBase::MsOf(uint64_t bytes) const {
  if (format_.bytesPerSecond == 0) return 0;
  double ms = static_cast<double>(bytes) / format_.bytesPerSecond * 1000.0;
  // Clamped before the cast, since converting a double outside the range of uint32_t is undefined.
  // At 176400 bytes per second, 44100 bytes give 250 ms.
  return ms >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(ms);
}

int32_t GMediaObjectBase::LoadFromPack(const char* name, GFileMem* image) {
  if (!pack_ || !packPath_ || !name || !image) return 0;
  GPackEntry e;
  if (pack_->GetInfoByName(name, &e) != kFileOk || e.size == 0) return 0;
  entry_ = e;
  GFileRW file;
  if (file.OpenShared(packPath_->GetBuffer()) != kFileOk) return 0;
  // The pack's header was checked against its file when it was read.
  if (uint64_t{e.offset} + e.size > file.GetSize()) return 0;
  image->Alloc(e.size);
  // The entry counts as read only if the file position ends exactly behind it. On any failure the
  // image is freed, so ReadWhole can go on to the loose file with it.
  if (file.Seek(static_cast<int32_t>(e.offset)) != kFileOk || file.Read(image->GetBuffer(), e.size) != kFileOk ||
      static_cast<uint32_t>(file.GetPosition()) != e.offset + e.size) {
    image->Free();
    return 0;
  }
  file.Close();
  return 1;
}

bool GMediaObjectBase::ReadWhole(const char* name, GFileMem* image) {
  if (!name) return false;
  // The pack comes first: a loose file of the same name is tried only when the pack did not
  // deliver the entry.
  if (!LoadFromPack(name, image) && image->LoadFromFile(name, 0) != kFileOk) return false;
  return image->GetBuffer() && image->GetSize() > 0;
}

bool GMediaObjectBase::ParseWave(const SourceReader& read, uint32_t size, bool junkScan, WaveLayout* out) {
  uint8_t head[12];
  if (size < 12 || read(0, head, 12) != 12 || !IsId(head, "RIFF") || !IsId(head + 8, "WAVE")) return false;

  // Chunk by chunk, by length and pad byte.
  bool haveFormat = false;
  // 64 bits wide, so that adding a chunk length near 4 GB moves past the end and ends the walk
  // instead of wrapping back to an earlier chunk.
  uint64_t pos = 12;
  while (pos + 8 <= size) {
    uint8_t h[8];
    if (read(static_cast<uint32_t>(pos), h, 8) != 8) break;
    const uint32_t length = U32At(h + 4);
    const uint64_t body = pos + 8;
    if (IsId(h, "fmt ")) {
      // A format block that cannot be used ends the whole parse; the fallback scan is not tried
      // after it.
      if (!ReadFormat(read, size, static_cast<uint32_t>(body), length, &out->format)) return false;
      haveFormat = true;
    } else if (IsId(h, "data")) {
      if (!haveFormat) break;
      out->dataOffset = static_cast<uint32_t>(body);
      // A length that claims more than the source holds is cut to what is there: with 1003 bytes
      // left and 4-byte frames, a claimed 4000 becomes 1000.
      out->dataBytes = WholeFrames(std::min<uint64_t>(length, size - body), out->format);
      return true;
    }
    // Chunks start on even offsets, so an odd length is followed by one pad byte: a body of 7
    // bytes moves the walk on by 8.
    pos = body + length + (length & 1);
  }

  // The lengths lead nowhere: ids 4 bytes at a time from the first chunk.
  haveFormat = false;
  uint8_t id[4];
  pos = 12;
  if (size - pos < 4 || read(12, id, 4) != 4) return false;
  pos += 4;
  // At the top of each round, id holds the four bytes that end at pos. Each branch that goes on
  // must restore this.
  while (pos < size) {
    if (IsId(id, "fmt ") || IsId(id, "data")) {
      uint8_t l[4];
      if (size - pos < 4 || read(static_cast<uint32_t>(pos), l, 4) != 4) return false;
      const uint32_t length = U32At(l);
      pos += 4;
      if (IsId(id, "data")) {
        if (!haveFormat) return false;
        out->dataOffset = static_cast<uint32_t>(pos);
        out->dataBytes = WholeFrames(std::min<uint64_t>(length, size - pos), out->format);
        return true;
      }
      if (!ReadFormat(read, size, static_cast<uint32_t>(pos), length, &out->format)) return false;
      haveFormat = true;
      pos += length;
    } else if (junkScan && IsId(id, "JUNK")) {
      // The first "data" in the bytes that follow.
      static constexpr char kData[] = {'d', 'a', 't', 'a'};
      uint8_t window[4096 + 3];
      bool found = false;
      while (pos + 8 <= size && !found) {
        uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(sizeof window, size - pos));
        if (read(static_cast<uint32_t>(pos), window, n) != n) return false;
        uint8_t* hit = std::search(window, window + n, kData, kData + 4);
        if (hit != window + n) {
          pos += static_cast<uint64_t>(hit - window);
          found = true;
        } else {
          // The last 3 bytes are read again in the next window, so a "data" split across two
          // windows is still found. The loop condition leaves at least 8 bytes in the window, so
          // pos moves on by at least 5.
          pos += n - 3;
        }
      }
      if (!found) return false;
      // The hit is handed back as if it had just been read as an id, so the branch above checks
      // and clamps its length like that of any other "data".
      std::memcpy(id, "data", 4);
      pos += 4;
      continue;
    }
    if (size - pos < 4 || read(static_cast<uint32_t>(pos), id, 4) != 4) return false;
    pos += 4;
  }
  return false;
}

int32_t GMediaObjectBase::LoadWav(const char* name) {
  GFileMem image;
  if (!ReadWhole(name, &image)) return 0;
  const uint8_t* bytes = image.GetBuffer();
  const uint32_t size = image.GetSize();
  // Gives a short count at the end of the image instead of reading beyond it; ParseWave compares
  // the counts to notice a cut file.
  SourceReader read = [&](uint32_t offset, void* outBytes, uint32_t n) -> uint32_t {
    if (offset >= size) return 0;
    n = std::min(n, size - offset);
    std::memcpy(outBytes, bytes + offset, n);
    return n;
  };
  WaveLayout w;
  if (!ParseWave(read, size, true, &w)) return 0;
  formatTag_ = 1;
  format_ = w.format;
  // ParseWave has clamped the range to the image. The bytes are copied because the image goes away
  // on return.
  pcm_.assign(bytes + w.dataOffset, bytes + w.dataOffset + w.dataBytes);
  pcmBytes_ = w.dataBytes;
  kind_ = kKindWav;
  return 1;
}

int16_t GMediaObjectBase::ConvertSample(float f) {
  double v = static_cast<double>(f) * 32767.0;
  // The negated comparison is also true for NaN, which becomes 0 and does not reach the integer
  // cast. An input of 0.5 gives 16383.5 and is cut to 16383.
  if (!(v > -32768.0)) return v != v ? 0 : -32768;
  if (v >= 32767.0) return 32767;
  return static_cast<int16_t>(static_cast<int32_t>(v));
}

int32_t GMediaObjectBase::ConvertBatch(float** pcm, int32_t samples, int32_t channels, int16_t* out) {
  // The batch holds 4096 values for all channels together, so stereo takes at most 2048 per
  // channel. Callers loop for the rest, and channels must be at least 1.
  const int32_t n = std::min(samples, kOggBatchSamples / channels);
  for (int32_t c = 0; c < channels; ++c) {
    const float* src = pcm[c];
    int16_t* dst = out + c;
    for (int32_t i = 0; i < n; ++i, dst += channels) *dst = ConvertSample(src[i]);
  }
  return n;
}

int32_t GMediaObjectBase::StartHeaders() {
  if (ogg_sync_pageout(&oy_, &og_) != 1) return 0;
  // The serial number of the first page selects the logical stream that os_ follows, so a page
  // must be at hand before this call. Info and comment have to be initialised before the header
  // packet is parsed into them.
  ogg_stream_init(&os_, ogg_page_serialno(&og_));
  vorbis_info_init(&vi_);
  vorbis_comment_init(&vc_);
  if (ogg_stream_pagein(&os_, &og_) < 0 || ogg_stream_packetout(&os_, &op_) != 1 ||
      vorbis_synthesis_headerin(&vi_, &vc_, &op_) < 0)
    return -1;
  return 1;
}

bool GMediaObjectBase::TakeHeaders(int32_t* headers) {
  // Can be resumed: the count lives with the caller, and half-read pages and packets stay in oy_
  // and os_ until another block has been fed. A negative page result only means skipped bytes,
  // whereas a gap between header packets is fatal.
  while (*headers < 2) {
    const int r = ogg_sync_pageout(&oy_, &og_);
    if (r == 0) break;
    if (r < 0) continue;
    ogg_stream_pagein(&os_, &og_);
    while (*headers < 2) {
      const int p = ogg_stream_packetout(&os_, &op_);
      if (p == 0) break;
      if (p < 0 || vorbis_synthesis_headerin(&vi_, &vc_, &op_) < 0) return false;
      ++*headers;
    }
  }
  return true;
}

int32_t GMediaObjectBase::LoadOgg(const char* name) {
  GFileMem image;
  if (!ReadWhole(name, &image)) return 0;
  const uint8_t* bytes = image.GetBuffer();
  const uint32_t size = image.GetSize();
  if (size < 4) return 0;
  const bool kvb = GEogHeader::HasTag(bytes);
  if (!kvb && !GEogHeader::IsPlainOgg(bytes)) return 0;
  if (kvb && size < GEogHeader::kSize) return 0;
  // The header's count is only a limit, never above the largest buffer the
  // device takes: the samples grow as they decode.
  const uint64_t limit =
      std::min<uint64_t>(kvb ? GEogHeader::ReadPcmBytes(bytes) : plat::kMaxSoundBufferBytes, plat::kMaxSoundBufferBytes);
  uint32_t pos = kvb ? GEogHeader::kSize : 0;

  ClearDecoder();
  ogg_sync_init(&oy_);
  auto feed = [&](bool hook) -> uint32_t {
    const uint32_t n = std::min(kOggBlockBytes, size - pos);
    if (n == 0) return 0;
    char* block = ogg_sync_buffer(&oy_, kOggBlockBytes);
    if (!block) return 0;
    std::memcpy(block, bytes + pos, n);
    if (hook) DataHook(block, n);
    ogg_sync_wrote(&oy_, static_cast<long>(n));
    pos += n;
    return n;
  };
  // Leaves the decoder zeroed. Format, samples and kind are written only after the decoding loop,
  // so a failed load does not change them.
  auto fail = [&]() {
    ClearDecoder();
    return 0;
  };

  // The first page has to lie within this first block, since StartHeaders is asked only once.
  feed(kvb);
  if (StartHeaders() != 1) return fail();
  int32_t headers = 0;
  while (headers < 2) {
    if (!TakeHeaders(&headers)) return fail();
    // One more block is read even when the last header has just been taken; running out of data at
    // that point is no failure.
    if (feed(kvb) == 0 && headers < 2) return fail();
  }

  // Only what the device can play: one or two channels.
  const int32_t channels = vi_.channels;
  if (channels < 1 || channels > 2 || vi_.rate < 1) return fail();
  if (vorbis_synthesis_init(&vd_, &vi_) != 0) return fail();
  vorbis_block_init(&vd_, &vb_);

  std::vector<uint8_t> samples;
  std::vector<int16_t> batch(static_cast<size_t>(kOggBatchSamples));
  bool end = false;
  while (!end) {
    int r = ogg_sync_pageout(&oy_, &og_);
    if (r == 0) {
      if (feed(false) == 0) break;
      continue;
    }
    if (r < 0) continue;
    ogg_stream_pagein(&os_, &og_);
    for (;;) {
      int p = ogg_stream_packetout(&os_, &op_);
      if (p == 0) break;
      // A gap in the packets is passed over and decoding goes on with the next one.
      if (p < 0) continue;
      if (vorbis_synthesis(&vb_, &op_) == 0) vorbis_synthesis_blockin(&vd_, &vb_);
      float** pcm = nullptr;
      int n;
      while ((n = vorbis_synthesis_pcmout(&vd_, &pcm)) > 0) {
        const int32_t taken = ConvertBatch(pcm, n, channels, batch.data());
        const size_t bytesOut = static_cast<size_t>(taken) * 2 * static_cast<size_t>(channels);
        // What still fits under the limit: with a limit of 10000 and 8192 bytes held, the next
        // batch adds at most 1808.
        const size_t room = samples.size() < limit ? static_cast<size_t>(limit - samples.size()) : 0;
        const auto* b = reinterpret_cast<const uint8_t*>(batch.data());
        samples.insert(samples.end(), b, b + std::min(bytesOut, room));
        // Tells the decoder how much was taken; without this, pcmout would offer the same samples
        // again.
        vorbis_synthesis_read(&vd_, taken);
      }
      if (samples.size() >= limit) break;
    }
    // Nothing past the limit is kept, so decoding stops there.
    if (ogg_page_eos(&og_) || samples.size() >= limit) end = true;
  }

  formatTag_ = 1;
  // Must come before ClearDecoder, which zeroes the rate in vi_.
  format_ = plat::PcmFormat::Make(static_cast<unsigned>(channels), static_cast<unsigned>(vi_.rate), 16);
  ClearDecoder();
  pcm_ = std::move(samples);
  pcmBytes_ = static_cast<uint32_t>(pcm_.size());
  kind_ = kKindOgg;
  return 1;
}

uint8_t* GMediaObjectBase::BuildWavImage() {
  if (pcm_.empty()) return nullptr;
  // The returned pointer belongs to wavImage_, so the next call or Release ends its life.
  wavImage_.Free();
  wavImage_.Alloc(pcmBytes_ + 46);
  wavImage_.WriteBytes("RIFF", 4);
  // The RIFF length leaves out its own 8 bytes of id and length: 44 + 1000 - 8 = 1036 for 1000
  // bytes of samples.
  wavImage_.WriteU32(pcmBytes_ + 36);
  wavImage_.WriteBytes("WAVE", 4);
  wavImage_.WriteBytes("fmt ", 4);
  wavImage_.WriteU32(16);
  wavImage_.WriteU16(formatTag_);
  wavImage_.WriteU16(format_.channels);
  wavImage_.WriteU32(format_.rate);
  wavImage_.WriteU32(format_.bytesPerSecond);
  wavImage_.WriteU16(format_.blockAlign);
  wavImage_.WriteU16(format_.bits);
  wavImage_.WriteBytes("data", 4);
  wavImage_.WriteU32(pcmBytes_);
  wavImage_.WriteBytes(pcm_.data(), pcmBytes_);
  return wavImage_.GetBuffer();
}
