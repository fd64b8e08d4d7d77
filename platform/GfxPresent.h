// Where a device shows its back buffer: a window, or memory (headless runs).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/GfxTypes.h"

namespace plat::gfx {

class PresentTarget {
 public:
  virtual ~PresentTarget() = default;
  // Shows a picture of X8R8G8B8 pixels in rows of `width`. `changed` lists
  // in order the rows that may differ from the picture shown before; none:
  // the same picture again, and the target only keeps its pace. With vsync
  // the call waits for the display's retrace where the target has one.
  virtual bool Show(const uint32_t* pixels, uint32_t width, uint32_t height, bool vsync,
                    std::span<const RowRange> changed) = 0;
  // The whole picture changed.
  bool Show(const uint32_t* pixels, uint32_t width, uint32_t height, bool vsync) {
    const RowRange all{0, height};
    return Show(pixels, width, height, vsync, std::span<const RowRange>(&all, 1));
  }
  // The device was created or reset with this back-buffer size and mode.
  virtual void Configure(uint32_t width, uint32_t height, bool windowed) {}
};

// Keeps the last presented picture in memory.
class HeadlessTarget : public PresentTarget {
 public:
  using PresentTarget::Show;
  bool Show(const uint32_t* pixels, uint32_t width, uint32_t height, bool vsync,
            std::span<const RowRange> changed) override;
  void Configure(uint32_t width, uint32_t height, bool windowed) override;

  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  bool Windowed() const { return windowed_; }
  // Pixel of the last picture (0 outside it); the top byte is 0xFF.
  uint32_t Pixel(uint32_t x, uint32_t y) const;
  const std::vector<uint32_t>& Pixels() const { return pixels_; }
  int PresentCount() const { return presents_; }
  // The rows the last present was told had changed.
  const std::vector<RowRange>& LastChanged() const { return changed_; }
  // Writes the last picture as an RGB PNG (game path).
  Result SavePng(const char* gamePath) const;

 private:
  uint32_t width_ = 0, height_ = 0;
  bool windowed_ = true;
  std::vector<uint32_t> pixels_;
  std::vector<RowRange> changed_;
  int presents_ = 0;
};

// A window of the back-buffer size when a display is there, else memory.
std::unique_ptr<PresentTarget> CreatePresentTarget(const char* title, uint32_t width, uint32_t height,
                                                   bool headless, std::string* error);
// The same, headless by plat::IsHeadless().
std::unique_ptr<PresentTarget> CreatePresentTarget(const char* title, uint32_t width, uint32_t height,
                                                   std::string* error = nullptr);

}  // namespace plat::gfx
