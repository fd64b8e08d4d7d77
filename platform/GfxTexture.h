// Textures: 32-bit pictures with a tight pitch (width x 4 bytes), reference
// counted. The user-interface thread locks and draws them; another thread (the
// movie) may replace the whole picture with WritePixels at any time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/GfxTypes.h"

namespace plat::gfx {

// The pixels of one texture as a draw saw them. Immutable once shared.
struct TexturePixels {
  uint32_t width = 0;
  uint32_t height = 0;
  bool opaque = false;  // X8R8G8B8: alpha reads as 255
  std::vector<uint32_t> data;
  // Names these contents: pixels that may differ never share a version.
  uint64_t version = 0;

  // Each row as runs of clear, opaque and partly clear texels, made once by
  // the first draw that can use them (the rasteriser's business).
  mutable std::once_flag runsOnce;
  mutable std::atomic<bool> runsMade{false};
  mutable std::vector<uint32_t> runs;      // kind << 30 | length
  mutable std::vector<uint32_t> rowRuns;   // first run of each row, then the end
  mutable bool allOpaque = false;          // every texel has alpha 255

  TexturePixels() = default;
  // Copies the pixels only.
  TexturePixels(const TexturePixels& other)
      : width(other.width), height(other.height), opaque(other.opaque), data(other.data), version(other.version) {}
  TexturePixels& operator=(const TexturePixels&) = delete;
};

// Largest texture side accepted.
constexpr uint32_t kMaxTextureSize = 8192;

class Texture {
 public:
  // A new texture of 1 reference, every pixel 0. Formats A8R8G8B8 and X8R8G8B8.
  static Result Create(uint32_t width, uint32_t height, Format format, Texture** out);
  // A new texture of 1 reference that takes over width x height pixels.
  static Result Adopt(uint32_t width, uint32_t height, Format format, std::vector<uint32_t>&& pixels,
                      Texture** out);

  uint32_t AddRef();
  // Deletes the texture when the last reference goes; returns the count left.
  uint32_t Release();

  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  Format GetFormat() const { return format_; }
  int Pitch() const { return static_cast<int>(width_ * 4); }

  // Locks the whole picture (pitch = width x 4). Draws recorded before the
  // lock keep seeing the picture as it was. One lock at a time.
  Result Lock(LockedRect* out, uint32_t flags = 0);
  Result Unlock();

  // Replaces the whole picture from rows `srcPitch` bytes apart, from any
  // thread; waits while the texture is locked. Draws recorded before keep the
  // old picture.
  Result WritePixels(const void* src, int srcPitch);

  // The current picture, for recording a draw.
  std::shared_ptr<const TexturePixels> Snapshot() const;
  // The version of the current picture, from any thread without waiting: a
  // draw recorded with the same version would see the same pixels.
  uint64_t Version() const { return version_.load(std::memory_order_acquire); }

 private:
  Texture(uint32_t width, uint32_t height, Format format, std::shared_ptr<TexturePixels> pixels);
  ~Texture() = default;
  // Under mutex_: the current picture's contents may have changed.
  void Renew();

  const uint32_t width_;
  const uint32_t height_;
  const Format format_;
  std::atomic<uint32_t> refs_{1};

  mutable std::mutex mutex_;
  std::condition_variable unlocked_;
  std::shared_ptr<TexturePixels> current_;
  std::shared_ptr<TexturePixels> spare_;  // the picture before; a writer's buffer once nobody else holds it
  std::mutex writer_;                     // one WritePixels at a time
  bool locked_ = false;
  bool lockedForWriting_ = false;
  std::atomic<uint64_t> version_{0};  // current_->version
};

}  // namespace plat::gfx
