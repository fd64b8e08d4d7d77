// How a window shows the device's pictures (SDL2 underneath). Normally the
// picture goes into the window's own surface, which the X server shares
// memory with: only the rows that changed are copied and sent, scaled when
// the window is larger than the picture (full screen), letterboxed. Scaled
// full screen on a graphics processor goes through SDL's OpenGL renderer
// instead; on X11 an OpenGL that only draws in software is never used.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/GfxTypes.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Rect;

namespace plat::gfx {

// Where a picture of width x height lands in a window of the given size:
// as large as fits at its own aspect, centred.
struct Placement {
  int x = 0, y = 0, width = 0, height = 0;
};
Placement Letterbox(int windowWidth, int windowHeight, uint32_t width, uint32_t height);

class WindowPresenter {
 public:
  explicit WindowPresenter(SDL_Window* window);
  ~WindowPresenter();
  WindowPresenter(const WindowPresenter&) = delete;
  WindowPresenter& operator=(const WindowPresenter&) = delete;

  // Windowed pictures go to the surface; full-screen ones through the
  // renderer when the display has a graphics processor.
  void Configure(bool fullScreen);
  // What the window showed is gone (exposed, resized, not shown): the next
  // Show sends the whole picture.
  void Invalidate() { whole_ = true; }
  // Sends the rows that changed (see PresentTarget::Show); with vsync the
  // renderer waits for the retrace.
  bool Show(const uint32_t* pixels, uint32_t width, uint32_t height, bool vsync, std::span<const RowRange> changed);
  // Shows the last picture sent again, nothing copied (the window was
  // uncovered).
  void Repaint();
  bool UsesRenderer() const { return renderer_ != nullptr; }
  // Tests: what the window's surface holds, as X8R8G8B8 rows.
  bool ReadSurface(std::vector<uint32_t>* pixels, int* width, int* height) const;

  // Whether an OpenGL context on this display draws on a graphics processor
  // (asked once); tests may take any OpenGL for one.
  static bool HaveGraphicsProcessor();
  static void TakeAnyOpenGlForTests(bool any);

 private:
  bool ShowOnSurface(const uint32_t* pixels, uint32_t width, uint32_t height, std::span<const RowRange> changed);
  bool ShowWithRenderer(const uint32_t* pixels, uint32_t width, uint32_t height, bool vsync,
                        std::span<const RowRange> changed);
  void DropRenderer();
  // The renderer's picture, letterboxed on black.
  void PresentTexture();

  SDL_Window* window_;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  uint32_t texWidth_ = 0, texHeight_ = 0;
  int vsync_ = -1;
  bool whole_ = true;
  uint32_t shownWidth_ = 0, shownHeight_ = 0;
  const void* shownSurface_ = nullptr;
  int surfaceWidth_ = 0, surfaceHeight_ = 0;
  std::vector<int32_t> columns_;   // scaled: the picture's column for each window column
  uint32_t columnsFor_ = 0;        // the picture width columns_ was made for
  std::vector<uint32_t> row_;      // a row in the surface's format
  std::vector<SDL_Rect> rects_;    // the parts of the window sent
};

}  // namespace plat::gfx
