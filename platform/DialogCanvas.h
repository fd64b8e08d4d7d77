// The picture a platform-drawn window (a debug window, a message box) paints
// its controls on: 32-bit ARGB pixels in memory, fills, 3D frames, shapes
// and Shift-JIS text in a font, shown in an SDL window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Font.h"

struct SDL_Window;

namespace plat {

inline constexpr uint32_t kDialogFace = 0xFFF0F0F0, kDialogInk = 0xFF000000, kDialogWhite = 0xFFFFFFFF,
                          kDialogEdge = 0xFF808080, kDialogShadow = 0xFF404040, kDialogSelect = 0xFF3060C0;

class DialogCanvas {
 public:
  DialogCanvas(int width, int height, uint32_t background);

  int width() const { return w_; }
  int height() const { return h_; }
  // 0 outside the picture.
  uint32_t Pixel(int x, int y) const;

  // All drawing is clipped to the picture.
  void Fill(int x, int y, int width, int height, uint32_t color);
  void Frame(int x, int y, int width, int height, uint32_t topLeft, uint32_t bottomRight);
  // Mixes color in at level / kGlyphMaxLevel.
  void Blend(int x, int y, uint32_t color, int level);
  // A shape of the square at (x, y) of `size` pixels: inside(u, v) with u and
  // v from 0 to 1 across it; edges anti-aliased by 4x4 samples a pixel.
  template <typename Inside>
  void Shape(int x, int y, int size, uint32_t color, Inside inside) {
    for (int j = 0; j < size; ++j)
      for (int i = 0; i < size; ++i) {
        int hits = 0;
        for (int s = 0; s < 16; ++s)
          hits += inside((i + (s % 4 + 0.5f) / 4) / size, (j + (s / 4 + 0.5f) / 4) / size) ? 1 : 0;
        Blend(x + i, y + j, color, hits * kGlyphMaxLevel / 16);
      }
  }

  // Text from (x, y), the top of its line, until a character would pass
  // clipRight; nothing without a font. Glyphs are kept for the process: the
  // text calls belong to the main thread.
  void Text(const Font* font, const std::string& textSjis, int x, int y, int clipRight, uint32_t color);
  static int TextWidth(const Font* font, const std::string& textSjis);
  // A push button with its label centred; pressed draws it sunk, focused
  // adds the dark outline and the focus rectangle.
  void Button(const Font* font, int x, int y, int width, int height, const std::string& labelSjis,
              bool pressed = false, bool focused = false);

  // Copies the picture into the window's surface and shows it.
  void ShowIn(SDL_Window* window) const;

 private:
  std::vector<uint32_t> px_;
  int w_ = 0, h_ = 0;
};

}  // namespace plat
