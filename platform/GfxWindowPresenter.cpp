/*
 * Puts 32-bit pictures into an SDL window in one of two ways: rows copied into the window's
 * surface, or a texture drawn by an accelerated renderer. Configure picks the way by making or
 * dropping the renderer, and Show follows whichever is there. The flag whole_ links the calls: it
 * is set when the window's contents can no longer be relied on, makes the next Show send every
 * row, and is cleared by a Show that succeeds. Both ways place the picture with Letterbox.
 */
#include "platform/GfxWindowPresenter.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace plat::gfx {

namespace {

// Looked at before the cached answer, so a test can switch it on or off even after the display has
// been asked.
std::atomic<bool> g_anyOpenGl{false};

// GL_RENDERER names of the drivers that draw in software.
bool SoftwareRenderer(const char* name) {
  // A driver that gives no name counts as software, which leads to the surface.
  if (!name) return true;
  for (const char* soft : {"llvmpipe", "softpipe", "Software", "software", "SWR", "swrast", "lavapipe"})
    if (std::strstr(name, soft)) return true;
  return false;
}

bool AskGraphicsProcessor() {
  // A hidden window of its own, so that the game window is not re-made for
  // OpenGL only to be asked.
  SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!probe) return false;
  // Stays false when the context or the function cannot be had, so each failure ends on the
  // surface path.
  bool gpu = false;
  if (SDL_GLContext context = SDL_GL_CreateContext(probe)) {
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned kGlRenderer = 0x1F01;
    // Looked up through SDL, so nothing here links to OpenGL itself. The call needs a current
    // context, which SDL_GL_CreateContext has just made.
    if (auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString")))
      gpu = !SoftwareRenderer(reinterpret_cast<const char*>(getString(kGlRenderer)));
    SDL_GL_DeleteContext(context);
  }
  SDL_DestroyWindow(probe);
  return gpu;
}

}  // namespace

Placement Letterbox(int windowWidth, int windowHeight, uint32_t width, uint32_t height) {
  Placement p{0, 0, windowWidth, windowHeight};
  if (windowWidth <= 0 || windowHeight <= 0 || width == 0 || height == 0) return p;
  // Compares the two aspects without dividing, in 64 bits so the products cannot overflow. A 640 x
  // 480 picture in 1920 x 1080: 921600 > 691200, so the height is filled, the width is 1080 x 640
  // / 480 = 1440 and x is 240.
  if (static_cast<int64_t>(windowWidth) * height > static_cast<int64_t>(windowHeight) * width) {
    p.width = static_cast<int>(static_cast<int64_t>(windowHeight) * width / height);
    p.x = (windowWidth - p.width) / 2;
  } else {
    // The same picture in 1280 x 1024 fills the width: the height is 1280 x 480 / 640 = 960 and y
    // is 32.
    p.height = static_cast<int>(static_cast<int64_t>(windowWidth) * height / width);
    p.y = (windowHeight - p.height) / 2;
  }
  return p;
}

WindowPresenter::WindowPresenter(SDL_Window* window) : window_(window) {
  // On X11 window surfaces in shared memory with the server, not textures
  // of a renderer (read when the first surface is made). Other drivers
  // (Wayland) have surfaces only through a renderer.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && std::strcmp(driver, "x11") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

WindowPresenter::~WindowPresenter() { DropRenderer(); }

bool WindowPresenter::HaveGraphicsProcessor() {
  if (g_anyOpenGl.load()) return true;
  // The probe runs once, on the first call that gets here; later calls reuse its answer.
  static const bool gpu = AskGraphicsProcessor();
  return gpu;
}

void WindowPresenter::TakeAnyOpenGlForTests(bool any) { g_anyOpenGl.store(any); }

void WindowPresenter::Configure(bool fullScreen) {
  // Made now, before the window is placed: SDL makes the window anew for
  // OpenGL, at its old place. Without one the surface is what is left.
  if (!fullScreen || !HaveGraphicsProcessor()) DropRenderer();
  else if (!renderer_)
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  whole_ = true;
}

void WindowPresenter::DropRenderer() {
  // Texture before renderer: destroying a renderer frees its textures too, and the pointer would
  // then be stale.
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  texture_ = nullptr;
  renderer_ = nullptr;
  texWidth_ = texHeight_ = 0;
  // Matches neither 0 nor 1, so the next renderer has its vsync set at its first picture.
  vsync_ = -1;
}

bool WindowPresenter::Show(const uint32_t* pixels, uint32_t width, uint32_t height, bool vsync,
                           std::span<const RowRange> changed) {
  if (width != shownWidth_ || height != shownHeight_) whole_ = true;
  shownWidth_ = width;
  shownHeight_ = height;
  // The span points at this local, which has to last until the send returns.
  const RowRange all{0, height};
  if (whole_) changed = std::span<const RowRange>(&all, 1);
  const bool ok = renderer_ ? ShowWithRenderer(pixels, width, height, vsync, changed)
                                : ShowOnSurface(pixels, width, height, changed);
  // A failed send may have drawn part of the picture, so the next one starts over. This also
  // clears the flag that ShowOnSurface may have set on the way.
  whole_ = !ok;
  return ok;
}

bool WindowPresenter::ShowWithRenderer(const uint32_t* pixels, uint32_t width, uint32_t height, bool vsync,
                                       std::span<const RowRange> changed) {
  const RowRange all{0, height};
  if (!texture_ || texWidth_ != width || texHeight_ != height) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 static_cast<int>(width), static_cast<int>(height));
    if (!texture_) return false;
    texWidth_ = width;
    texHeight_ = height;
    // A new texture has no defined contents, so the caller's list of changes is not enough.
    changed = std::span<const RowRange>(&all, 1);
  }
  if (vsync_ != (vsync ? 1 : 0)) {
    SDL_RenderSetVSync(renderer_, vsync ? 1 : 0);
    vsync_ = vsync ? 1 : 0;
  }
  // Nothing new: the picture on the display stays.
  if (changed.empty()) return true;
  for (const RowRange& rows : changed) {
    const SDL_Rect r{0, static_cast<int>(rows.top), static_cast<int>(width), static_cast<int>(rows.bottom - rows.top)};
    // Rows 10 .. 19 of a 640 wide picture start at element 6400, with 2560 bytes from row to row.
    if (SDL_UpdateTexture(texture_, &r, pixels + static_cast<size_t>(rows.top) * width, static_cast<int>(width * 4)) != 0)
      return false;
  }
  PresentTexture();
  return true;
}

void WindowPresenter::PresentTexture() {
  int ww = 0, wh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  const Placement p = Letterbox(ww, wh, texWidth_, texHeight_);
  const SDL_Rect dest{p.x, p.y, p.width, p.height};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  // The renderer's back buffer is not kept from one present to the next, so bars and picture are
  // drawn in full each time.
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
  SDL_RenderPresent(renderer_);
}

void WindowPresenter::Repaint() {
  if (renderer_) {
    if (texture_) PresentTexture();
  } else if (shownSurface_ && SDL_GetWindowSurface(window_) == shownSurface_) {
    // Reached when the surface is still the one last drawn into; another one would hold no picture
    // to show again.
    SDL_UpdateWindowSurface(window_);
  }
}

bool WindowPresenter::ShowOnSurface(const uint32_t* pixels, uint32_t width, uint32_t height,
                                    std::span<const RowRange> changed) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return false;
  const RowRange all{0, height};
  if (surface != shownSurface_ || surface->w != surfaceWidth_ || surface->h != surfaceHeight_) {
    // A new surface (the first, or after a resize) holds nothing yet.
    shownSurface_ = surface;
    surfaceWidth_ = surface->w;
    surfaceHeight_ = surface->h;
    changed = std::span<const RowRange>(&all, 1);
    // Besides all rows, this gets the bars painted and the full surface sent.
    whole_ = true;
  }
  if (changed.empty()) return true;
  const Placement p = Letterbox(surface->w, surface->h, width, height);
  // A window 1 pixel wide gives a 640 x 480 picture the height 1 x 480 / 640 = 0. The divisions by
  // p.width and p.height further down rely on this exit.
  if (p.width <= 0 || p.height <= 0) return true;
  const bool scaled = p.width != static_cast<int>(width) || p.height != static_cast<int>(height);
  const uint32_t format = surface->format->format;
  // Both keep red, green and blue in the same places as the picture and differ in the top byte
  // alone, so rows can be copied as they are.
  const bool sameFormat = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  auto* base = static_cast<uint8_t*>(surface->pixels);
  const int bytes = surface->format->BytesPerPixel;
  rects_.clear();
  if (whole_) {
    // The bars around the picture.
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    // Covers everything, which is why the loop adds its own rectangles only when whole_ is not
    // set.
    rects_.push_back(SDL_Rect{0, 0, surface->w, surface->h});
  }
  // One row of the picture, or of its scaled form, into the surface.
  auto put = [&](const uint32_t* src, int x, int y, int count) {
    uint8_t* dst = base + static_cast<size_t>(y) * surface->pitch + static_cast<size_t>(x) * bytes;
    if (sameFormat) std::memcpy(dst, src, static_cast<size_t>(count) * 4);
    else SDL_ConvertPixels(count, 1, SDL_PIXELFORMAT_RGB888, src, count * 4, format, dst, surface->pitch);
  };
  // The map depends on both widths: 1024 and 1280 letterbox to one width on
  // displays of 4:3 and narrower.
  if (scaled && (columns_.size() != static_cast<size_t>(p.width) || columnsFor_ != width)) {
    columnsFor_ = width;
    columns_.resize(static_cast<size_t>(p.width));
    // For 640 columns shown on 1440, window column 1439 takes 1439 x 640 / 1440 = 639. Since x
    // stays below p.width, the result stays below the picture's width.
    for (int x = 0; x < p.width; ++x) columns_[x] = static_cast<int32_t>(static_cast<int64_t>(x) * width / p.width);
    row_.resize(static_cast<size_t>(p.width));
  }
  for (const RowRange& rows : changed) {
    // Rows past the picture are cut off, and a range left empty is skipped.
    const uint32_t bottom = std::min(rows.bottom, height);
    if (rows.top >= bottom) continue;
    if (!scaled) {
      for (uint32_t y = rows.top; y < bottom; ++y)
        put(pixels + static_cast<size_t>(y) * width, p.x, p.y + static_cast<int>(y), static_cast<int>(width));
      if (!whole_) rects_.push_back(SDL_Rect{p.x, p.y + static_cast<int>(rows.top), static_cast<int>(width),
                                             static_cast<int>(bottom - rows.top)});
      continue;
    }
    // Nearest picture row of window row r: r x height / p.height; the window
    // rows that show picture rows top .. bottom - 1.
    const int first = static_cast<int>((static_cast<int64_t>(rows.top) * p.height + height - 1) / height);
    // Both ends round up. With 480 rows shown on 1080, picture row 1 gives first = 1559 / 480 = 3
    // and end = 2639 / 480 = 5: window rows 3 and 4. Neighbouring ranges therefore meet without a
    // gap or an overlap.
    const int end = std::min<int>(p.height, static_cast<int>((static_cast<int64_t>(bottom) * p.height + height - 1) / height));
    for (int r = first; r < end; ++r) {
      const uint32_t* src = pixels + static_cast<size_t>(static_cast<int64_t>(r) * height / p.height) * width;
      for (int x = 0; x < p.width; ++x) row_[x] = src[columns_[x]];
      put(row_.data(), p.x, p.y + r, p.width);
    }
    // In a smaller window a picture row may show nowhere: with 480 rows on 240, row 1 gives first
    // = end = 1.
    if (!whole_ && end > first) rects_.push_back(SDL_Rect{p.x, p.y + first, p.width, end - first});
  }
  // Unlocked before the window update, which reads the surface.
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  // No window row was touched, which counts as success.
  if (rects_.empty()) return true;
  return SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size())) == 0;
}

bool WindowPresenter::ReadSurface(std::vector<uint32_t>* pixels, int* width, int* height) const {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return false;
  *width = surface->w;
  *height = surface->h;
  // Sized for the surface, bars included, not for the picture. The size is written only once there
  // is a surface, and all three pointers must be valid.
  pixels->assign(static_cast<size_t>(surface->w) * surface->h, 0);
  return SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                           SDL_PIXELFORMAT_RGB888, pixels->data(), surface->w * 4) == 0;
}

}  // namespace plat::gfx
