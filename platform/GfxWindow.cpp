/*
 * Opens an SDL window and passes the device's pictures to a WindowPresenter, which does the
 * drawing. Configure tells the presenter the mode first and then sizes the window, and Show tells
 * it when a picture was skipped. The window, its presenter and one count on SDL's video subsystem
 * live and end together in the private state.
 */
#include "platform/GfxWindow.h"

#include <SDL.h>

#include "platform/GfxWindowPresenter.h"

namespace plat::gfx {

struct GfxWindow::State {
  SDL_Window* window = nullptr;
  std::unique_ptr<WindowPresenter> presenter;
  ~State() {
    // The renderer belongs to the window, so it has to go first. Left to the member's own
    // destructor, it would go after the window.
    presenter.reset();
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

std::unique_ptr<GfxWindow> GfxWindow::Create(const char* title, uint32_t width, uint32_t height,
                                             std::string* error) {
  auto fail = [&](const char* what) {
    // Read while the failed call's message is still current: the state's cleanup runs after this,
    // on return.
    if (error) *error = std::string(what) + ": " + SDL_GetError();
    return nullptr;
  };
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("video");
  // From here the state gives the video subsystem back on every way out, including a failed
  // window.
  auto state = std::make_unique<State>();
  state->window = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   static_cast<int>(width), static_cast<int>(height), SDL_WINDOW_SHOWN);
  if (!state->window) return fail("window");
  state->presenter = std::make_unique<WindowPresenter>(state->window);
  return std::unique_ptr<GfxWindow>(new GfxWindow(std::move(state)));
}

GfxWindow::GfxWindow(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here because unique_ptr needs the complete State to delete it.
GfxWindow::~GfxWindow() = default;

void* GfxWindow::NativeWindow() const { return state_->window; }

bool GfxWindow::ReadShown(std::vector<uint32_t>* pixels, int* width, int* height) const {
  return state_->presenter->ReadSurface(pixels, width, height);
}

bool GfxWindow::Show(const uint32_t* pixels, uint32_t width, uint32_t height, bool vsync,
                     std::span<const RowRange> changed) {
  if (SDL_GetWindowFlags(state_->window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) {
    // The changed rows of this picture are dropped, so the next visible Show must send everything.
    // Skipping counts as success.
    state_->presenter->Invalidate();
    return true;
  }
  return state_->presenter->Show(pixels, width, height, vsync, changed);
}

void GfxWindow::Configure(uint32_t width, uint32_t height, bool windowed) {
  SDL_Window* w = state_->window;
  state_->presenter->Configure(!windowed);
  if (windowed) {
    // Full screen is left first, so that the size and position apply to an ordinary window.
    SDL_SetWindowFullscreen(w, 0);
    SDL_SetWindowSize(w, static_cast<int>(width), static_cast<int>(height));
    SDL_SetWindowPosition(w, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  } else {
    SDL_DisplayMode mode{};
    mode.w = static_cast<int>(width);
    mode.h = static_cast<int>(height);
    mode.format = SDL_PIXELFORMAT_RGB888;
    SDL_DisplayMode closest{};
    // The mode is chosen before full screen is entered, which then switches the display to it. If
    // no mode is large enough, the window keeps the mode it had.
    if (SDL_GetClosestDisplayMode(SDL_GetWindowDisplayIndex(w), &mode, &closest)) SDL_SetWindowDisplayMode(w, &closest);
    SDL_SetWindowSize(w, static_cast<int>(width), static_cast<int>(height));
    SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN);
  }
}

bool DesktopDisplayMode(DisplayMode* out) {
  if (!out || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  SDL_DisplayMode mode{};
  bool ok = SDL_GetDesktopDisplayMode(0, &mode) == 0;
  // Given back before the result is looked at, so both outcomes leave SDL's count as it was. On
  // failure *out stays untouched.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (!ok) return false;
  out->width = static_cast<uint32_t>(mode.w);
  out->height = static_cast<uint32_t>(mode.h);
  out->refreshRate = static_cast<uint32_t>(mode.refresh_rate);
  out->format = Format::X8R8G8B8;
  return true;
}

}  // namespace plat::gfx
