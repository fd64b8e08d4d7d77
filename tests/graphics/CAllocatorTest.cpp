// The presenter on its own, driven the way the renderer drives it: surfaces,
// the frame copy into the movie texture, the movie layer, and the two
// threads.
#include <atomic>
#include <cstring>
#include <thread>

#include "tests/graphics/MoviePlayerTestSupport.h"

namespace movietest {
namespace {

using plat::MovieAllocationInfo;
using plat::MovieSurface;
using SurfacePtr = std::shared_ptr<MovieSurface>;

class CAllocatorTest : public MoviePlayerTest {
 protected:
  void SetUp() override {
    MoviePlayerTest::SetUp();
    std::shared_ptr<plat::MovieVideoRenderer> renderer;
    ASSERT_EQ(plat::MovieVideoRenderer::Create(&renderer), MovieResult::Ok);
    ASSERT_EQ(renderer->GetNotify(&notify), MovieResult::Ok);
  }

  std::shared_ptr<CAllocator> Make(plat::WindowHandle window) {
    MovieResult status = MovieResult::Failed;
    auto a = std::make_shared<CAllocator>(&status, window, g_graSystem.GetDevice());
    EXPECT_EQ(status, window ? MovieResult::Ok : MovieResult::InvalidParam);
    return a;
  }

  // The renderer's request for a 128 x 96 video.
  static MovieResult Init(CAllocator& a, uint32_t* count) {
    MovieAllocationInfo info;
    info.width = 128;
    info.height = 96;
    return a.InitSurfaces(CAllocator::kAllocatorId, &info, count);
  }

  // A surface of `w` x `h` whose pixel (x, y) is 0xFF000000 | y << 12 | x.
  static SurfacePtr Pattern(uint32_t w, uint32_t h) {
    auto s = std::make_shared<MovieSurface>(w, h, plat::MoviePixelFormat::X8R8G8B8, plat::kMovieSurfaceOffscreen);
    auto* px = reinterpret_cast<uint32_t*>(s->Pixels());
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) px[y * w + x] = 0xFF000000u | y << 12 | x;
    return s;
  }

  static MovieResult Present(CAllocator& a, MovieSurface* s) {
    plat::MovieFrameInfo info;
    info.surface = s;
    info.width = 128;
    info.height = 96;
    return a.PresentFrame(CAllocator::kAllocatorId, &info);
  }

  static std::shared_ptr<const plat::gfx::TexturePixels> TexturePixels(const CAllocator& a) {
    plat::gfx::Texture* t = g_textureControl.GetTexture(a.GetTexture());
    return t ? t->Snapshot() : nullptr;
  }

  std::shared_ptr<plat::MovieSurfaceNotify> notify;
};

TEST_F(CAllocatorTest, SurfacesAreMadeThroughTheNotifyInterfaceAndNotHandedOutOnceReleased) {
  auto a = Make(Window());
  uint32_t count = 2;
  EXPECT_EQ(Init(*a, nullptr), MovieResult::InvalidParam);
  EXPECT_EQ(Init(*a, &count), MovieResult::Failed);  // no notify interface yet
  EXPECT_FALSE(a->GetTexture());
  EXPECT_EQ(gfxtest::Live(kLayerMovie).inUse, 0);

  ASSERT_EQ(a->SetNotify(notify), MovieResult::Ok);
  ASSERT_EQ(Init(*a, &count), MovieResult::Ok);
  EXPECT_EQ(count, 2u);
  SurfacePtr s0, s1, s2;
  EXPECT_EQ(a->GetSurface(CAllocator::kAllocatorId, 0, &s0), MovieResult::Ok);
  EXPECT_EQ(a->GetSurface(CAllocator::kAllocatorId, 1, &s1), MovieResult::Ok);
  ASSERT_TRUE(s0 && s1);
  EXPECT_NE(s0, s1);
  EXPECT_EQ(s0->Width(), 128u);
  EXPECT_EQ(s0->Height(), 96u);
  EXPECT_EQ(a->GetSurface(CAllocator::kAllocatorId, 2, &s2), MovieResult::Failed);
  EXPECT_EQ(a->GetSurface(CAllocator::kAllocatorId, 0, nullptr), MovieResult::InvalidParam);
  EXPECT_EQ(a->BeginPresenting(CAllocator::kAllocatorId), MovieResult::Ok);
  EXPECT_EQ(a->EndPresenting(CAllocator::kAllocatorId), MovieResult::Ok);

  // Connecting again replaces the surfaces and the texture.
  const MOTextureHandle first = a->GetTexture();
  count = 3;
  ASSERT_EQ(Init(*a, &count), MovieResult::Ok);
  EXPECT_EQ(g_textureControl.GetTexture(first), nullptr);
  EXPECT_EQ(gfxtest::Live(kLayerMovie).texture, a->GetTexture());
  EXPECT_EQ(a->GetSurface(CAllocator::kAllocatorId, 2, &s2), MovieResult::Ok);

  // Released: no surface is handed out, and frames are not copied.
  ASSERT_EQ(a->TerminateSurfaces(CAllocator::kAllocatorId), MovieResult::Ok);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(a->GetSurface(CAllocator::kAllocatorId, i, &s0), MovieResult::Failed);
  auto before = TexturePixels(*a);
  EXPECT_EQ(Present(*a, Pattern(128, 96).get()), MovieResult::Ok);
  EXPECT_EQ(TexturePixels(*a), before);
  EXPECT_FALSE(g_layerControl.IsMovieFrameReady());
}

TEST_F(CAllocatorTest, AFrameIsCopiedIntoTheMovieTextureAndSignalled) {
  auto a = Make(Window());
  a->SetNotify(notify);
  uint32_t count = 2;
  ASSERT_EQ(Init(*a, &count), MovieResult::Ok);

  // A surface wider and taller than the video: its top-left 128 x 96 is the
  // picture, its rows 160 pixels apart.
  SurfacePtr big = Pattern(160, 100);
  ASSERT_EQ(Present(*a, big.get()), MovieResult::Ok);
  EXPECT_TRUE(g_layerControl.IsMovieFrameReady());
  auto pixels = TexturePixels(*a);
  ASSERT_TRUE(pixels);
  ASSERT_EQ(pixels->width, 128u);
  for (uint32_t y : {0u, 1u, 50u, 95u})
    for (uint32_t x : {0u, 1u, 64u, 127u}) EXPECT_EQ(pixels->data[y * 128 + x], 0xFF000000u | y << 12 | x);

  // Refused: no frame, no surface, or a surface smaller than the video.
  g_layerControl.ResetForTests();
  plat::MovieFrameInfo empty;
  EXPECT_EQ(a->PresentFrame(CAllocator::kAllocatorId, nullptr), MovieResult::InvalidParam);
  EXPECT_EQ(a->PresentFrame(CAllocator::kAllocatorId, &empty), MovieResult::InvalidParam);
  EXPECT_EQ(Present(*a, Pattern(127, 96).get()), MovieResult::InvalidParam);
  EXPECT_EQ(Present(*a, Pattern(128, 95).get()), MovieResult::InvalidParam);
  EXPECT_EQ(TexturePixels(*a), pixels);
  EXPECT_FALSE(g_layerControl.IsMovieFrameReady());
}

TEST_F(CAllocatorTest, TheMovieLayerGoesWithTheTextureItShows) {
  // Destruction frees the presenter's layer and gives the texture back.
  auto a = Make(Window());
  a->SetNotify(notify);
  uint32_t count = 2;
  ASSERT_EQ(Init(*a, &count), MovieResult::Ok);
  MOTextureHandle texture = a->GetTexture();
  ASSERT_TRUE(g_textureControl.GetTexture(texture));
  EXPECT_EQ(gfxtest::Live(kLayerMovie).inUse, 1);
  a.reset();
  EXPECT_EQ(gfxtest::Live(kLayerMovie).inUse, 0);
  EXPECT_FALSE(gfxtest::Live(kLayerMovie).texture);
  EXPECT_EQ(g_textureControl.GetTexture(texture), nullptr);

  // Layer 502 taken over by another picture stays as it is.
  a = Make(Window());
  a->SetNotify(notify);
  ASSERT_EQ(Init(*a, &count), MovieResult::Ok);
  texture = a->GetTexture();
  const MOTextureHandle other = gfxtest::SolidTexture(8, 8, 0xFF112233);
  gfxtest::Submit(gfxtest::MakeLayer(kLayerMovie, 0, 0, 8, 8, other, kGroupAnimation));
  a->ReleaseLayer();
  EXPECT_EQ(gfxtest::Live(kLayerMovie).inUse, 1);
  EXPECT_EQ(gfxtest::Live(kLayerMovie).texture, other);
  EXPECT_EQ(g_textureControl.GetTexture(texture), nullptr);
  a->ReleaseLayer();  // again: nothing
  EXPECT_EQ(gfxtest::Live(kLayerMovie).inUse, 1);
}

TEST_F(CAllocatorTest, TheDecodingThreadAndTheInterfaceThreadMeetUnderTheLock) {
  auto a = Make(Window());
  a->SetNotify(notify);
  uint32_t count = 2;
  ASSERT_EQ(Init(*a, &count), MovieResult::Ok);
  std::atomic<bool> done{false};
  std::atomic<int> presented{0};
  // The renderer's side: take a surface, write it, present it.
  std::thread decoder([&] {
    uint32_t index = 0;
    while (!done.load()) {
      SurfacePtr s;
      if (a->GetSurface(CAllocator::kAllocatorId, index, &s) == MovieResult::Ok) {
        std::memset(s->Pixels(), index ? 0xFF : 0x80, size_t(s->Pitch()) * s->Height());
        plat::MovieFrameInfo info;
        info.surface = s.get();
        info.width = s->Width();
        info.height = s->Height();
        if (a->PresentFrame(CAllocator::kAllocatorId, &info) == MovieResult::Ok) presented.fetch_add(1);
      }
      index ^= 1;
    }
  });
  // The interface thread's side: the renderer disconnects and connects again.
  for (int round = 0; round < 200; ++round) {
    a->TerminateSurfaces(CAllocator::kAllocatorId);
    count = 1 + round % 3;
    ASSERT_EQ(Init(*a, &count), MovieResult::Ok);
  }
  ASSERT_TRUE(WaitUntil([&] { return presented.load() > 0; }));
  done.store(true);
  decoder.join();
  a->TerminateSurfaces(CAllocator::kAllocatorId);
  a->ReleaseLayer();
}

}  // namespace
}  // namespace movietest
