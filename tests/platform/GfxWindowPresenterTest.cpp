// The scaled present of a window larger than the picture: every picture
// size that reaches the window, one after another, shows at the largest
// size that fits by nearest pixels.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <random>

#include "GfxTestSupport.h"
#include "platform/GfxWindow.h"

namespace {

using namespace gfxtest;

// A picture in which every pixel differs from its neighbours.
std::vector<uint32_t> Noise(uint32_t width, uint32_t height, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> p(size_t(width) * height);
  for (uint32_t& c : p) c = 0xFF000000u | (rng() & 0xFFFFFFu);
  return p;
}

// The full screen and the wide full screen's back buffers, switched back and
// forth on desktops where both letterbox to the same width (4:3 and
// narrower) or to different ones.
TEST(GfxWindowPresenter, EachPictureSizeAfterAnotherShowsScaledByNearestPixels) {
  // SDL's dummy video driver gives windows a surface with nothing behind it.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  struct Size {
    uint32_t width, height;
  };
  const Size windows[] = {{1600, 1200}, {1400, 1050}, {2048, 1536}, {1200, 1600}, {1920, 1080}};
  // The full screen first and the wide one first: the window's first
  // picture, and each after a switch.
  const Size full{1024, 768}, wide{1280, 768};
  const Size orders[2][3] = {{full, wide, full}, {wide, full, wide}};
  for (const Size& w : windows)
    for (const auto& order : orders) {
      std::string error;
      auto window = GfxWindow::Create("test", w.width, w.height, &error);
      if (!window) GTEST_SKIP() << "no window: " << error;
      for (size_t i = 0; i < std::size(order); ++i) {
        const Size& p = order[i];
        const std::vector<uint32_t> picture = Noise(p.width, p.height, uint32_t(i));
        ASSERT_TRUE(window->Show(picture.data(), p.width, p.height, false));
        std::vector<uint32_t> shown;
        int ww = 0, wh = 0;
        ASSERT_TRUE(window->ReadShown(&shown, &ww, &wh));
        ASSERT_EQ(ww, int(w.width));
        ASSERT_EQ(wh, int(w.height));
        EXPECT_EQ(WrongScaledPixels(shown, ww, wh, picture, p.width, p.height), 0)
            << p.width << "x" << p.height << " (picture " << i << " of the order from " << order[0].width << ") in "
            << ww << "x" << wh;
      }
    }
}

}  // namespace
