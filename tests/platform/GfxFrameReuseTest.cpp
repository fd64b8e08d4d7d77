// Frames that draw what the last one drew, or part of it: the device draws
// and presents only the rows that changed, and every pixel, on the back
// buffer and on the target, is what drawing every band gives.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "GfxTestSupport.h"
#include "platform/GfxWindow.h"
#include "platform/GfxWindowPresenter.h"

namespace {

using namespace gfxtest;

constexpr uint32_t kW = 200, kH = 160;

// One layer of a scene, with the stencil role of the layer table's bands.
struct Layer {
  float x, y, w, h;
  uint32_t color;
  int texture;  // -1: none
  float u0, v0, u1, v1;
  // kOnce: drawn where no mask is, and a mask itself after.
  enum Role { kPlain, kMask, kMasked, kOnce, kTurned } role;
};

struct Scene {
  bool base = true;          // the opaque full-screen layer under everything
  uint32_t baseColor = 0x203040;
  bool clearStencil = true;
  bool clearTarget = false;  // a colour clear before the scene
  uint32_t clearColor = 0;
  std::vector<Layer> layers;
  std::vector<int> bound;    // which texture each slot draws
};

// A device and its target (headless, unless another is given).
struct Screen {
  HeadlessTarget target;
  std::unique_ptr<Device> device;
  explicit Screen(bool reuse, PresentTarget* other = nullptr) : device(MakeDevice(kW, kH, other ? other : &target)) {
    device->SetFrameReuse(reuse);
    device->SetDrawBudgetUs(reuse ? Device::kDefaultDrawBudgetUs : 0);
  }
  void Draw(const Scene& s, const std::vector<Texture*>& textures) {
    Device& d = *device;
    d.Clear(s.clearStencil ? kClearZBuffer | kClearStencil : kClearZBuffer, 0, 1.0f, 0);
    if (s.clearTarget) d.Clear(kClearTarget, s.clearColor, 1.0f, 0);
    d.BeginScene();
    d.SetRenderState(RenderState::StencilEnable, 0u);
    if (s.base) gfxtest::Draw(d, LayerQuad(0, 0, kW, kH, 0xFF000000u | s.baseColor), nullptr);
    for (const Layer& l : s.layers) {
      const bool stencil = l.role == Layer::kMask || l.role == Layer::kMasked || l.role == Layer::kOnce;
      d.SetRenderState(RenderState::StencilEnable, stencil ? 1u : 0u);
      if (l.role == Layer::kMask) {
        d.SetRenderState(RenderState::StencilFunc, Compare::Always);
        d.SetRenderState(RenderState::StencilRef, 1u);
        d.SetRenderState(RenderState::StencilPass, StencilOp::Replace);
      } else if (l.role == Layer::kMasked) {
        d.SetRenderState(RenderState::StencilFunc, Compare::Equal);
        d.SetRenderState(RenderState::StencilRef, 0u);
        d.SetRenderState(RenderState::StencilPass, StencilOp::Keep);
      } else if (l.role == Layer::kOnce) {
        d.SetRenderState(RenderState::StencilFunc, Compare::NotEqual);
        d.SetRenderState(RenderState::StencilRef, 1u);
        d.SetRenderState(RenderState::StencilPass, StencilOp::Replace);
      }
      Quad q = LayerQuad(l.x, l.y, l.w, l.h, l.color, l.u0, l.v0, l.u1, l.v1);
      if (l.role == Layer::kTurned)
        for (Vertex& v : q.v) std::swap(v.x, v.y), v.x = v.x * 0.8f + 20, v.y = v.y * 0.9f + 7;
      d.SetTexture(0, l.texture < 0 ? nullptr : textures[s.bound[l.texture]]);
      d.DrawTriangleFan(2, q.v);
    }
    d.SetTexture(0, nullptr);
    d.EndScene();
    ASSERT_EQ(d.Present(), Result::Ok);
  }
};

std::vector<uint32_t> Texels(std::mt19937& rng, uint32_t w, uint32_t h) {
  std::vector<uint32_t> t(static_cast<size_t>(w) * h);
  // Runs of clear, opaque and partly clear texels, as glyphs and figures have.
  for (size_t i = 0; i < t.size();) {
    const uint32_t kind = rng() % 3, run = 1 + rng() % 20;
    for (uint32_t k = 0; k < run && i < t.size(); ++k, ++i) {
      const uint32_t a = kind == 0 ? 0 : kind == 1 ? 255 : rng() % 256;
      t[i] = a << 24 | (rng() & 0xFFFFFF);
    }
  }
  return t;
}

Layer RandomLayer(std::mt19937& rng, int textures) {
  auto f = [&](int lo, int hi) { return float(lo + int(rng() % uint32_t(hi - lo + 1))); };
  Layer l{f(-20, kW), f(-20, kH), f(1, 120), f(1, 90), 0, -1, 0, 0, 1, 1, Layer::kPlain};
  const uint32_t alphas[] = {255, 255, 128, 0, 200};
  l.color = alphas[rng() % 5] << 24 | (rng() % 2 ? 0xFFFFFF : rng() & 0xFFFFFF);
  if (rng() % 4) {
    l.texture = int(rng() % textures);
    l.u0 = f(0, 8) / 32;
    l.v0 = f(0, 8) / 32;
    l.u1 = l.u0 + f(1, 48) / 32;
    l.v1 = l.v0 + f(1, 48) / 32;
  }
  const uint32_t role = rng() % 11;
  l.role = role < 6   ? Layer::kPlain
           : role < 7 ? Layer::kMask
           : role < 8 ? Layer::kMasked
           : role < 9 ? Layer::kOnce
                      : Layer::kTurned;
  return l;
}

TEST(GfxFrameReuse, EveryFrameOfRandomScenesIsWhatDrawingAllOfItGives) {
  std::mt19937 rng(20240611);
  // Textures that the scenes bind by slot; some are rewritten in place.
  std::vector<Texture*> textures;
  for (int i = 0; i < 6; ++i)
    textures.push_back(MakeTexture(32, 32, Texels(rng, 32, 32), i == 5 ? Format::X8R8G8B8 : Format::A8R8G8B8));
  for (int scene = 0; scene < 12; ++scene) {
    Screen reused(true), full(false);
    Scene s;
    s.bound = {0, 1, 2, 3};
    for (int i = 0; i < 12; ++i) s.layers.push_back(RandomLayer(rng, 4));
    for (int frame = 0; frame < 40; ++frame) {
      std::string what = "nothing";
      switch (rng() % 11) {
        case 0: break;  // the same frame again
        case 1: {
          Layer& l = s.layers[rng() % s.layers.size()];
          l.x += float(int(rng() % 9) - 4);
          what = "a layer moved";
          break;
        }
        case 2:
          s.layers[rng() % s.layers.size()].color ^= 0x00402010;
          what = "a colour";
          break;
        case 3: {
          // One small glyph: another cell of its sheet.
          Layer g{float(rng() % kW), float(rng() % kH), 8, 8, 0xFFFFFFFF, int(rng() % 4), 0, 0, 0.25f, 0.25f,
                  Layer::kPlain};
          g.u0 = float(rng() % 4) / 4;
          g.u1 = g.u0 + 0.25f;
          if (s.layers.back().w == 8) s.layers.back() = g;
          else s.layers.push_back(g);
          what = "a glyph";
          break;
        }
        case 4: {
          // New pixels in a texture that keeps its name.
          Texture* t = textures[s.bound[rng() % s.bound.size()]];
          LockedRect r;
          ASSERT_EQ(t->Lock(&r), Result::Ok);
          auto* px = static_cast<uint32_t*>(r.bits);
          for (int k = 0; k < 40; ++k) px[rng() % (32 * 32)] = rng();
          t->Unlock();
          what = "a texture's pixels";
          break;
        }
        case 5:
          s.bound[rng() % s.bound.size()] = int(rng() % textures.size());
          what = "a texture bound";
          break;
        case 6: {
          // A mask more or less, or the stencil kept from the frame before.
          Layer& l = s.layers[rng() % s.layers.size()];
          if (rng() % 2) l.role = l.role == Layer::kMask ? Layer::kPlain : Layer::kMask;
          else s.clearStencil = !s.clearStencil;
          what = "the stencil";
          break;
        }
        case 7:
          s.clearTarget = !s.clearTarget;
          s.clearColor = rng() & 0xFFFFFF;
          s.baseColor = rng() & 0xFFFFFF;
          what = "the clear colour";
          break;
        case 8:
          if (s.layers.size() > 2) s.layers.erase(s.layers.begin() + rng() % s.layers.size());
          s.layers.insert(s.layers.begin() + rng() % s.layers.size(), RandomLayer(rng, 4));
          what = "layers removed and added";
          break;
        case 9:
          // Without the base, translucent layers blend over the last frame.
          s.base = !s.base;
          what = "the base";
          break;
        case 10: {
          // Replaced from another thread, as a movie frame is.
          std::vector<uint32_t> frameTexels = Texels(rng, 32, 32);
          Texture* t = textures[s.bound[rng() % s.bound.size()]];
          std::thread movie([&] { EXPECT_EQ(t->WritePixels(frameTexels.data(), 32 * 4), Result::Ok); });
          movie.join();
          what = "a picture replaced";
          break;
        }
      }
      reused.Draw(s, textures);
      full.Draw(s, textures);
      ASSERT_TRUE(BackBuffer(*reused.device) == BackBuffer(*full.device))
          << "scene " << scene << " frame " << frame << ": " << what;
      ASSERT_TRUE(reused.target.Pixels() == full.target.Pixels())
          << "scene " << scene << " frame " << frame << ": " << what;
    }
  }
  for (Texture* t : textures) t->Release();
}

TEST(GfxFrameReuse, PresentsOnlyTheRowsThatChanged) {
  TexRef sheet(MakeTexture(64, 64, std::vector<uint32_t>(64 * 64, 0xFFFFFFFFu)));
  TexRef picture(MakeTexture(kW, kH, std::vector<uint32_t>(kW * kH, 0xFF336699u)));
  Screen screen(true);
  Scene s;
  s.bound = {0, 1};
  std::vector<Texture*> textures = {picture.get(), sheet.get()};
  s.layers.push_back({0, 0, kW, kH, 0xFFFFFFFF, 0, 0, 0, 1, 1, Layer::kPlain});
  s.layers.push_back({40, 100, 16, 16, 0xFFFFFFFF, 1, 0, 0, 0.25f, 0.25f, Layer::kPlain});
  s.layers.push_back({60, 100, 16, 16, 0x80FFFFFF, 1, 0, 0, 0.25f, 0.25f, Layer::kPlain});
  screen.Draw(s, textures);
  ASSERT_EQ(screen.target.LastChanged().size(), 1u);
  EXPECT_EQ(screen.target.LastChanged()[0].top, 0u);
  EXPECT_EQ(screen.target.LastChanged()[0].bottom, kH);

  // The same frame again: nothing changed, nothing to send.
  screen.Draw(s, textures);
  EXPECT_TRUE(screen.target.LastChanged().empty());
  EXPECT_EQ(screen.target.PresentCount(), 2);

  // One glyph fades: the two bands of 16 rows it reaches into alone.
  s.layers[2].color = 0xC0FFFFFF;
  screen.Draw(s, textures);
  ASSERT_EQ(screen.target.LastChanged().size(), 1u);
  EXPECT_EQ(screen.target.LastChanged()[0].top, 96u);
  EXPECT_EQ(screen.target.LastChanged()[0].bottom, 128u);

  // The picture under everything gets new pixels without a new name: all of it.
  LockedRect r;
  ASSERT_EQ(picture->Lock(&r), Result::Ok);
  static_cast<uint32_t*>(r.bits)[5 * kW + 5] = 0xFF000000u;
  picture->Unlock();
  screen.Draw(s, textures);
  ASSERT_EQ(screen.target.LastChanged().size(), 1u);
  EXPECT_EQ(screen.target.LastChanged()[0].bottom - screen.target.LastChanged()[0].top, kH);
  EXPECT_EQ(screen.target.Pixel(5, 5), 0xFF000000u);

  // A draw that leaves a band open (no opaque cover) is drawn every time:
  // the translucent glyph alone blends over what the band held.
  s.layers.erase(s.layers.begin());
  s.base = false;
  screen.Draw(s, textures);
  const uint32_t once = screen.target.Pixel(61, 101);
  screen.Draw(s, textures);
  EXPECT_NE(screen.target.Pixel(61, 101), once);
  EXPECT_FALSE(screen.target.LastChanged().empty());
}


TEST(GfxFrameReuse, AStencilKeptFromTheFrameBeforeIsDrawnAgain) {
  // Without a stencil clear, a layer drawn where no mask is and masking
  // itself shows once: the same frame again draws the base alone there.
  Screen reused(true), full(false);
  Scene s;
  s.clearStencil = false;
  s.layers.push_back({10, 10, 50, 50, 0xFFFF0000, -1, 0, 0, 1, 1, Layer::kOnce});
  for (int frame = 0; frame < 3; ++frame) {
    reused.Draw(s, {});
    full.Draw(s, {});
    EXPECT_EQ(reused.target.Pixel(20, 20), full.target.Pixel(20, 20)) << frame;
  }
  EXPECT_EQ(full.target.Pixel(20, 20), 0xFF203040u);
}

TEST(GfxFrameReuse, AWindowShowsEveryFrameWholeAtItsSizeAndScaled) {
  // SDL's dummy video driver gives windows a surface with nothing behind it.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  std::string error;
  auto window = GfxWindow::Create("test", kW, kH, &error);
  if (!window) GTEST_SKIP() << "no window: " << error;
  std::mt19937 rng(7);
  std::vector<Texture*> textures;
  for (int i = 0; i < 4; ++i) textures.push_back(MakeTexture(32, 32, Texels(rng, 32, 32)));
  Screen screen(true, window.get());
  Scene s;
  s.bound = {0, 1, 2, 3};
  for (int i = 0; i < 10; ++i) s.layers.push_back(RandomLayer(rng, 4));
  for (bool windowed : {true, false, true}) {
    PresentParams p = screen.device->GetPresentParams();
    p.windowed = windowed;
    ASSERT_EQ(screen.device->Reset(p), Result::Ok);
    SetGameStates(*screen.device);
    for (int frame = 0; frame < 12; ++frame) {
      // One layer moves a little, or a glyph changes, or nothing.
      if (frame % 3 == 1) s.layers[rng() % s.layers.size()].x += 3;
      if (frame % 3 == 2) s.layers[rng() % s.layers.size()].color ^= 0x00304050;
      screen.Draw(s, textures);
      std::vector<uint32_t> shown;
      int ww = 0, wh = 0;
      ASSERT_TRUE(window->ReadShown(&shown, &ww, &wh));
      // The picture at the largest size that fits, centred, nearest pixels;
      // black around it.
      const std::vector<uint32_t> picture = BackBuffer(*screen.device);
      const Placement place = Letterbox(ww, wh, kW, kH);
      if (windowed) {
        ASSERT_EQ(place.width, int(kW));
      } else {
        ASSERT_GT(place.width, int(kW));
      }
      const int wrong = WrongScaledPixels(shown, ww, wh, picture, kW, kH);
      ASSERT_EQ(wrong, 0) << (windowed ? "windowed" : "full screen") << " frame " << frame << " in " << ww << "x"
                          << wh;
    }
  }
  for (Texture* t : textures) t->Release();
}

}  // namespace
