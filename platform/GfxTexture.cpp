/*
 * Creates 32-bit textures and replaces their pixels while draws may still be holding the old ones.
 * A texture points at a shared block of pixels; Snapshot hands that block out, and Lock for
 * writing or WritePixels moves the texture to another block when the present one is in use. The
 * block pointers and the lock flags change under mutex_, while writer_ is taken before it and lets
 * one WritePixels run at a time. Each possible change of contents takes a new version number,
 * which Version reads without the mutex.
 */
#include "platform/GfxTexture.h"

#include <cstring>
#include <new>

namespace plat::gfx {

namespace {
// Shared by all textures, so pixels of two textures never carry the same number either. Starting
// at 1 keeps 0 for a block that no texture has taken yet.
std::atomic<uint64_t> g_nextVersion{1};
uint64_t NextVersion() { return g_nextVersion.fetch_add(1, std::memory_order_relaxed); }

std::shared_ptr<TexturePixels> NewPixels(uint32_t w, uint32_t h, bool opaque) {
  try {
    auto p = std::make_shared<TexturePixels>();
    p->width = w;
    p->height = h;
    p->opaque = opaque;
    p->data.assign(static_cast<size_t>(w) * h, 0u);
    return p;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
}  // namespace

Result Texture::Create(uint32_t width, uint32_t height, Format format, Texture** out) {
  if (!out) return Result::InvalidCall;
  *out = nullptr;
  if (width == 0 || height == 0 || width > kMaxTextureSize || height > kMaxTextureSize) return Result::InvalidCall;
  if (format != Format::A8R8G8B8 && format != Format::X8R8G8B8) return Result::InvalidCall;
  auto pixels = NewPixels(width, height, format == Format::X8R8G8B8);
  if (!pixels) return Result::OutOfMemory;
  *out = new (std::nothrow) Texture(width, height, format, std::move(pixels));
  return *out ? Result::Ok : Result::OutOfMemory;
}

Result Texture::Adopt(uint32_t width, uint32_t height, Format format, std::vector<uint32_t>&& pixels,
                      Texture** out) {
  if (!out) return Result::InvalidCall;
  *out = nullptr;
  if (width == 0 || height == 0 || width > kMaxTextureSize || height > kMaxTextureSize) return Result::InvalidCall;
  if (format != Format::A8R8G8B8 && format != Format::X8R8G8B8) return Result::InvalidCall;
  // Rows are found by width alone, so the count must match exactly: 640 x 480 needs 307200
  // elements. Failures up to the making of the record leave the caller's vector as it was.
  if (pixels.size() != static_cast<size_t>(width) * height) return Result::InvalidCall;
  std::shared_ptr<TexturePixels> p;
  try {
    p = std::make_shared<TexturePixels>();
  } catch (const std::bad_alloc&) {
    return Result::OutOfMemory;
  }
  p->width = width;
  p->height = height;
  p->opaque = format == Format::X8R8G8B8;
  p->data = std::move(pixels);
  *out = new (std::nothrow) Texture(width, height, format, std::move(p));
  return *out ? Result::Ok : Result::OutOfMemory;
}

Texture::Texture(uint32_t width, uint32_t height, Format format, std::shared_ptr<TexturePixels> pixels)
    : width_(width), height_(height), format_(format), current_(std::move(pixels)) {
  Renew();
}

void Texture::Renew() {
  // The block and version_ get the same number, so a snapshot and Version agree. The constructor
  // may call this without mutex_, as no other thread knows the texture yet.
  current_->version = NextVersion();
  version_.store(current_->version, std::memory_order_release);
}

uint32_t Texture::AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t Texture::Release() {
  // fetch_sub returns the count before the subtraction: 1 means this was the last reference.
  // acq_rel makes what other threads did before their Release visible ahead of the delete.
  uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

Result Texture::Lock(LockedRect* out, uint32_t flags) {
  if (!out) return Result::InvalidCall;
  std::lock_guard<std::mutex> lock(mutex_);
  if (locked_) return Result::InvalidCall;
  // Recorded draws hold the current picture, or its rows have been measured
  // for drawing: give the lock a copy of its own.
  if (!(flags & kLockReadOnly) && (current_.use_count() > 1 || current_->runsMade.load())) {
    std::shared_ptr<TexturePixels> copy;
    try {
      // The copy starts without run tables, so the rows get measured again after the lock has
      // changed them.
      copy = std::make_shared<TexturePixels>(*current_);
    } catch (const std::bad_alloc&) {
      return Result::OutOfMemory;
    }
    current_ = std::move(copy);
  }
  locked_ = true;
  lockedForWriting_ = !(flags & kLockReadOnly);
  // Renewed here and again in Unlock, so a picture drawn in the middle of the lock matches neither
  // the one before nor the finished one.
  if (lockedForWriting_) Renew();
  out->pitch = Pitch();
  out->bits = current_->data.data();
  return Result::Ok;
}

Result Texture::Unlock() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!locked_) return Result::InvalidCall;
    locked_ = false;
    // Draws recorded while it was locked saw the pixels half written.
    if (lockedForWriting_) Renew();
  }
  // Wakes a WritePixels that waits for the lock to end; mutex_ is already free, so it can go on at
  // once.
  unlocked_.notify_all();
  return Result::Ok;
}

Result Texture::WritePixels(const void* src, int srcPitch) {
  if (!src || srcPitch < static_cast<int>(width_ * 4)) return Result::InvalidCall;
  std::lock_guard<std::mutex> writing(writer_);
  std::shared_ptr<TexturePixels> target;
  {
    // The picture before last is reused once the draws that held it are done.
    std::lock_guard<std::mutex> lock(mutex_);
    // Snapshot copies current_ alone, so a count of 1 here cannot rise again. Otherwise the draws
    // that hold the block keep it alive and free it when they finish.
    if (spare_ && spare_.use_count() == 1) target = std::move(spare_);
    spare_.reset();
  }
  if (target && target->runsMade.load()) {
    // Rows measured for drawing describe the old pixels: a fresh record takes
    // the memory over.
    auto fresh = std::shared_ptr<TexturePixels>(new (std::nothrow) TexturePixels());
    if (fresh) {
      fresh->width = target->width;
      fresh->height = target->height;
      fresh->opaque = target->opaque;
      fresh->data = std::move(target->data);
    }
    // Null if the record could not be allocated; the next step then tries for a whole new block.
    target = std::move(fresh);
  }
  if (!target) {
    target = NewPixels(width_, height_, format_ == Format::X8R8G8B8);
    if (!target) return Result::OutOfMemory;
  }
  const auto* from = static_cast<const uint8_t*>(src);
  // The long copy runs without mutex_, so Lock and Snapshot are held up for the swap alone. Source
  // rows step in bytes, target rows in texels.
  for (uint32_t y = 0; y < height_; ++y)
    std::memcpy(target->data.data() + static_cast<size_t>(y) * width_, from + static_cast<size_t>(y) * srcPitch,
                width_ * 4);
  std::unique_lock<std::mutex> lock(mutex_);
  // The wait gives mutex_ up, which lets Unlock in, but keeps writer_, so further writers queue
  // behind. The thread that holds the lock must call Unlock before it calls this.
  unlocked_.wait(lock, [this] { return !locked_; });
  std::swap(current_, target);
  Renew();
  // Draws recorded before may still hold the old picture.
  spare_ = std::move(target);
  return Result::Ok;
}

std::shared_ptr<const TexturePixels> Texture::Snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_;
}

}  // namespace plat::gfx
