// Ogg Vorbis for the sound tests and benchmarks: the encoder the sample
// generator uses too, and libvorbisfile reading an encoded file held in memory.
#pragma once

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "tools/VorbisEncoder.h"

namespace testing_support {

using oggvorbis::EncodeVorbis;
using oggvorbis::VorbisSource;

// libvorbisfile over the bytes of an encoded file, which must outlive it.
class MemoryVorbisFile {
 public:
  explicit MemoryVorbisFile(const std::string& bytes) : bytes_(&bytes) {
    ov_callbacks cb{};
    cb.read_func = &MemoryVorbisFile::Read;
    open_ = ov_open_callbacks(this, &vf_, nullptr, 0, cb) == 0;
  }
  ~MemoryVorbisFile() {
    if (open_) ov_clear(&vf_);
  }
  MemoryVorbisFile(const MemoryVorbisFile&) = delete;
  MemoryVorbisFile& operator=(const MemoryVorbisFile&) = delete;

  bool IsOpen() const { return open_; }
  OggVorbis_File* get() { return &vf_; }

 private:
  static size_t Read(void* out, size_t size, size_t n, void* self) {
    auto* f = static_cast<MemoryVorbisFile*>(self);
    const size_t want = std::min(size * n, f->bytes_->size() - f->pos_);
    std::memcpy(out, f->bytes_->data() + f->pos_, want);
    f->pos_ += want;
    return want / size;
  }

  const std::string* bytes_;
  size_t pos_ = 0;
  OggVorbis_File vf_{};
  bool open_ = false;
};

}  // namespace testing_support
