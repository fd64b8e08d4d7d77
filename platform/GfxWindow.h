// A minimal window that shows the device's back buffer (SDL2 underneath).
// The application's own window and message loop can replace it later.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/GfxPresent.h"

namespace plat::gfx {

class GfxWindow : public PresentTarget {
 public:
  // Opens the video subsystem and a window of the given client size. Null on
  // failure, with the reason in *error.
  static std::unique_ptr<GfxWindow> Create(const char* title, uint32_t width, uint32_t height,
                                           std::string* error = nullptr);
  ~GfxWindow() override;
  GfxWindow(const GfxWindow&) = delete;
  GfxWindow& operator=(const GfxWindow&) = delete;

  // Sends the rows that changed (see WindowPresenter).
  using PresentTarget::Show;
  bool Show(const uint32_t* pixels, uint32_t width, uint32_t height, bool vsync,
            std::span<const RowRange> changed) override;
  // Resizes the window to the back buffer; full screen unless windowed.
  void Configure(uint32_t width, uint32_t height, bool windowed) override;

  // The underlying window object, for the application's event handling.
  void* NativeWindow() const;
  // Tests: what the window shows, as X8R8G8B8 rows of its size.
  bool ReadShown(std::vector<uint32_t>* pixels, int* width, int* height) const;

 private:
  struct State;
  explicit GfxWindow(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The desktop's display mode; false when there is no display.
bool DesktopDisplayMode(DisplayMode* out);

}  // namespace plat::gfx
