/*
 * Keeps presented pictures in memory for headless runs, and chooses between that and a window.
 * Show copies the rows reported as changed into the stored picture. Rows left out keep their
 * earlier pixels, and Pixel and SavePng read the result.
 */
#include "platform/GfxPresent.h"

#include <algorithm>

#include "platform/GfxWindow.h"
#include "platform/Headless.h"
#include "platform/PictureFile.h"

namespace plat::gfx {

bool HeadlessTarget::Show(const uint32_t* pixels, uint32_t width, uint32_t height, bool,
                          std::span<const RowRange> changed) {
  if (!pixels) return false;
  // Recorded as the caller gave it, even when the whole picture is copied below.
  changed_.assign(changed.begin(), changed.end());
  ++presents_;
  // Declared outside the if block because the span set there points at it and the loop still reads
  // it.
  const RowRange all{0, height};
  if (width != width_ || height != height_ || pixels_.empty()) {
    width_ = width;
    height_ = height;
    pixels_.resize(static_cast<size_t>(width) * height);
    changed = std::span<const RowRange>(&all, 1);
  }
  for (const RowRange& rows : changed) {
    // The bottom row is exclusive and clamped: at width 4 and height 20, rows 16 to 32 copy pixels
    // 64 to 79.
    const size_t begin = static_cast<size_t>(rows.top) * width, end = static_cast<size_t>(std::min(rows.bottom, height)) * width;
    for (size_t i = begin; i < end; ++i) pixels_[i] = pixels[i] | 0xFF000000u;
  }
  return true;
}

void HeadlessTarget::Configure(uint32_t, uint32_t, bool windowed) { windowed_ = windowed; }

uint32_t HeadlessTarget::Pixel(uint32_t x, uint32_t y) const {
  if (x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<size_t>(y) * width_ + x];
}

Result HeadlessTarget::SavePng(const char* gamePath) const {
  if (pixels_.empty()) return Result::InvalidCall;
  return WritePngFile(gamePath, pixels_.data(), width_, height_, static_cast<int>(width_ * 4), false);
}

std::unique_ptr<PresentTarget> CreatePresentTarget(const char* title, uint32_t width, uint32_t height,
                                                   bool headless, std::string* error) {
  if (headless) return std::make_unique<HeadlessTarget>();
  return GfxWindow::Create(title, width, height, error);
}

std::unique_ptr<PresentTarget> CreatePresentTarget(const char* title, uint32_t width, uint32_t height,
                                                   std::string* error) {
  return CreatePresentTarget(title, width, height, plat::IsHeadless(), error);
}

}  // namespace plat::gfx
