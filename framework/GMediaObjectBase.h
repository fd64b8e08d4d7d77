// The base of every sound object: a sound's format and samples, the readers
// of PCM WAV files and of Ogg Vorbis (plain, or behind a GEogHeader), and the
// Ogg decoder state the streams continue with. Sounds come from an entry of
// the sound pack or from a loose file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/GFile.h"
#include "framework/GFileBin.h"
#include "framework/GFileMem.h"
#include "framework/GFilePack.h"
#include "framework/GPackEntry.h"
#include "framework/GString.h"
#include "platform/OggVorbis.h"
#include "platform/SoundTypes.h"

class GMediaObjectBase {
 public:
  // Kinds of content.
  enum : int32_t { kKindNone = 0, kKindWav = 1, kKindOgg = 2 };
  // Samples per channel of one Ogg conversion batch, times the channels.
  static constexpr int32_t kOggBatchSamples = 4096;
  // Bytes of one read from an Ogg source.
  static constexpr uint32_t kOggBlockBytes = 4096;

  // Reads the entry of that name from the sound pack into the image; 0 when
  // the pack has no such entry, it is empty or the pack file does not read.
  virtual int32_t LoadFromPack(const char* name, GFileMem* image);
  // Receives blocks of compressed data right after they are read.
  virtual void DataHook(const void* bytes, uint32_t count);
  virtual void Reset();
  GMediaObjectBase();
  virtual ~GMediaObjectBase();
  GMediaObjectBase(const GMediaObjectBase&) = delete;
  GMediaObjectBase& operator=(const GMediaObjectBase&) = delete;
  virtual void Release();
  virtual void SetPack(GFilePack* pack, const GString* packPath);
  virtual uint32_t GetDataSize() const;
  // The samples as a WAV file image (header of 44 bytes and the PCM), or null
  // when the object holds no samples.
  virtual uint8_t* BuildWavImage();
  // Whole loads: 1 when the sound loaded, else 0.
  virtual int32_t LoadWav(const char* name);
  virtual int32_t LoadOgg(const char* name);
  // Streams only (0 none, 1 fading in, 2 fading out).
  virtual int32_t GetFadeState() const;
  virtual void QueueNext(const char* path, int32_t volume, int32_t loop);
  virtual void Tick();

  int32_t GetKind() const { return kind_; }
  const plat::PcmFormat& GetFormat() const { return format_; }
  const std::vector<uint8_t>& GetPcm() const { return pcm_; }
  bool IsStream() const { return isStream_ != 0; }

  // One Vorbis sample as 16 bits: f * 32767 in double precision, truncated
  // toward zero and clamped to -32768..32767.
  static int16_t ConvertSample(float f);

 protected:
  // Where a WAV file keeps its format and samples.
  struct WaveLayout {
    plat::PcmFormat format;
    uint32_t dataOffset = 0;  // from the start of the file
    uint32_t dataBytes = 0;   // as many as the file holds
  };
  // Reads up to n bytes at an offset of the source; returns the count read.
  using SourceReader = std::function<uint32_t(uint32_t offset, void* out, uint32_t n)>;
  // Finds a PCM "fmt " chunk of at least 16 bytes and the "data" chunk
  // behind it in a RIFF/WAVE source of `size` bytes. Chunks are walked by
  // their length and pad byte; when that finds no data, the walk falls back
  // to reading ids 4 bytes at a time (with `junkScan`, a "JUNK" id is
  // followed by a byte scan for "data"). False for any other file.
  static bool ParseWave(const SourceReader& read, uint32_t size, bool junkScan, WaveLayout* out);

  // The whole file, from the pack or as a loose file; false when empty.
  bool ReadWhole(const char* name, GFileMem* image);
  // Vorbis headers from the data the sync layer holds. The first page and
  // its identification header: 1, 0 when there is no page, -1 when the
  // packet is no Vorbis header.
  int32_t StartHeaders();
  // Pages and their packets as further headers until *headers reaches 2 or
  // the data runs out; false for a damaged header packet.
  bool TakeHeaders(int32_t* headers);
  // Converts up to one batch of Vorbis output into interleaved 16-bit PCM;
  // returns the samples per channel converted (`out` holds one batch).
  static int32_t ConvertBatch(float** pcm, int32_t samples, int32_t channels, int16_t* out);
  // Frees the decoder state (safe on zeroed or cleared state) and zeroes it.
  void ClearDecoder();
  // Milliseconds of `bytes` of the format; 0 for a format without a rate.
  uint32_t MsOf(uint64_t bytes) const;
  // The byte of silence in the format: 0x80 for unsigned 8-bit, else 0.
  uint8_t SilenceByte() const { return format_.bits == 8 ? 0x80 : 0x00; }

  int32_t copyCount_ = -1;
  int16_t nextCopy_ = 0;
  uint32_t durationMs_ = 0;
  uint32_t positionMs_ = 0;
  int32_t kind_ = kKindNone;
  uint16_t formatTag_ = 0;
  plat::PcmFormat format_;
  std::vector<uint8_t> pcm_;  // empty when the object holds no samples
  uint32_t pcmBytes_ = 0;
  GFileBin wavImage_;
  std::unique_ptr<GFile> streamFile_;
  uint32_t dataStart_ = 0;
  int32_t isStream_ = 0;
  GFilePack* pack_ = nullptr;
  const GString* packPath_ = nullptr;
  GPackEntry entry_;

  vorbis_comment vc_;
  vorbis_info vi_;
  ogg_stream_state os_;
  ogg_page og_;
  ogg_sync_state oy_;
  vorbis_dsp_state vd_;
  vorbis_block vb_;
  ogg_packet op_;
};
