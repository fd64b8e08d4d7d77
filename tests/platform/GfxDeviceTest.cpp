// The device's lifecycle, back buffer, presenting, textures and the frame signal.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "GfxTestSupport.h"
#include "platform/Clock.h"
#include "platform/GfxFrameSignal.h"
#include "platform/GfxWindow.h"
#include "platform/PictureFile.h"
#include "support/TempDir.h"

namespace {

using namespace gfxtest;
using testing_support::TempDir;

// The depth-stencil check refuses the hardware type and passes the reference type, and creation
// follows it: both hardware attempts fail with different vertex-processing flags, and the
// reference device is then made from the same params.
TEST(GfxDevice, CreationAnswersAsTheReferenceDevice) {
  Adapter adapter;
  DisplayMode mode;
  ASSERT_EQ(adapter.GetDisplayMode(&mode), Result::Ok);
  EXPECT_GE(mode.width, 1024u);
  EXPECT_GE(mode.height, 768u);
  // The checks the start-up makes, in its order.
  EXPECT_EQ(adapter.CheckDeviceFormat(DeviceType::Hardware, Format::X8R8G8B8, Usage::DepthStencil,
                                      ResourceType::Surface, Format::D24S8),
            Result::Ok);
  EXPECT_EQ(adapter.CheckDepthStencilMatch(DeviceType::Hardware, Format::X8R8G8B8, Format::X8R8G8B8, Format::D24S8),
            Result::NotAvailable);
  EXPECT_EQ(adapter.CheckDepthStencilMatch(DeviceType::Reference, Format::X8R8G8B8, Format::X8R8G8B8, Format::D24S8),
            Result::Ok);
  HeadlessTarget screen;
  PresentParams params = GameParams(1280, 768, &screen);
  std::unique_ptr<Device> d;
  EXPECT_EQ(adapter.CreateDevice(DeviceType::Hardware, kCreateHardwareVertexProcessing | kCreateMultithreaded, params, &d),
            Result::NotAvailable);
  EXPECT_EQ(adapter.CreateDevice(DeviceType::Hardware, kCreateSoftwareVertexProcessing | kCreateMultithreaded, params, &d),
            Result::NotAvailable);
  // A refused creation leaves the pointer null. The next creation is an ASSERT because the lines
  // after it dereference d.
  EXPECT_EQ(d, nullptr);
  ASSERT_EQ(adapter.CreateDevice(DeviceType::Reference, kCreateSoftwareVertexProcessing | kCreateMultithreaded, params, &d),
            Result::Ok);
  EXPECT_EQ(d->BackBufferWidth(), 1280u);
  EXPECT_EQ(d->BackBufferHeight(), 768u);
  EXPECT_EQ(d->TestCooperativeLevel(), Result::Ok);
  // Refused parameters.
  PresentParams bad = params;
  bad.backBufferFormat = Format::A8R8G8B8;
  std::unique_ptr<Device> other;
  EXPECT_EQ(adapter.CreateDevice(DeviceType::Reference, kCreateSoftwareVertexProcessing, bad, &other),
            Result::InvalidCall);
  // Copying params again puts the good format back, so the zero width is the only thing wrong in
  // this attempt.
  bad = params;
  bad.backBufferWidth = 0;
  EXPECT_EQ(adapter.CreateDevice(DeviceType::Reference, kCreateSoftwareVertexProcessing, bad, &other),
            Result::InvalidCall);
}

// Draws one white frame, then resets through four modes that change the width alone, the window
// mode alone, or both. White is drawn only before the loop, so the first pass is the one where a
// black corner pixel proves that the old picture is gone.
TEST(GfxDevice, ResetResizesTheBackBufferAndRestoresDefaults) {
  HeadlessTarget screen;
  auto d = MakeDevice(1280, 768, &screen);
  d->BeginScene();
  Base(*d, 0xFFFFFF);
  d->EndScene();
  struct Case {
    uint32_t width;
    bool windowed;
  } modes[] = {{1024, true}, {1024, false}, {1280, false}, {1024, true}};
  for (const Case& m : modes) {
    // Starting from the current parameters changes only the width and window mode, so the height
    // has to come out as 768 in every pass.
    PresentParams p = d->GetPresentParams();
    p.backBufferWidth = m.width;
    p.windowed = m.windowed;
    ASSERT_EQ(d->Reset(p), Result::Ok);
    EXPECT_EQ(d->BackBufferWidth(), m.width);
    EXPECT_EQ(d->BackBufferHeight(), 768u);
    EXPECT_EQ(screen.Windowed(), m.windowed);
    EXPECT_EQ(PixelAt(*d, m.width - 1, 767), 0xFF000000u);  // a new, black back buffer
    EXPECT_EQ(d->GetRenderState(RenderState::AlphaBlendEnable), 0u);
    EXPECT_EQ(d->GetRenderState(RenderState::CullMode), uint32_t(Cull::CounterClockwise));
    EXPECT_EQ(d->GetSamplerState(0, SamplerState::MagFilter), Filter::Point);
    // Reset has put the states back to their defaults, so a caller has to set its own again before
    // it draws.
    SetGameStates(*d);
  }
  // Reset in the middle of a scene ends it; the next frame begins normally.
  ASSERT_EQ(d->BeginScene(), Result::Ok);
  // If the scene were still open after this, the BeginScene below would answer InvalidCall, as a
  // second BeginScene does inside a scene.
  ASSERT_EQ(d->Reset(d->GetPresentParams()), Result::Ok);
  EXPECT_EQ(d->BeginScene(), Result::Ok);
  EXPECT_EQ(d->EndScene(), Result::Ok);
}

// Walks the device through Ok, DeviceLost, DeviceNotReset and back to Ok. Reset succeeds only from
// DeviceNotReset here: while the device is lost, even good parameters are answered with
// DeviceLost.
TEST(GfxDevice, LostDeviceCycle) {
  HeadlessTarget screen;
  auto d = MakeDevice(1024, 768, &screen);
  d->BeginScene();
  Base(*d, 0x00FF00);
  d->EndScene();
  ASSERT_EQ(d->Present(), Result::Ok);
  EXPECT_EQ(screen.PresentCount(), 1);

  d->InjectDeviceLost();
  EXPECT_EQ(d->TestCooperativeLevel(), Result::DeviceLost);
  EXPECT_EQ(d->Reset(d->GetPresentParams()), Result::DeviceLost);
  // While lost, frames go through without drawing or presenting.
  EXPECT_EQ(d->Clear(kClearStencil | kClearZBuffer, 0, 1.0f, 0), Result::Ok);
  EXPECT_EQ(d->BeginScene(), Result::Ok);
  Base(*d, 0xFF0000);
  EXPECT_EQ(d->EndScene(), Result::Ok);
  EXPECT_EQ(d->Present(), Result::DeviceLost);
  EXPECT_EQ(screen.PresentCount(), 1);
  // The red base drawn while the device was lost left no trace. The back buffer can still be read
  // and holds the green of the last good frame.
  EXPECT_EQ(PixelAt(*d, 10, 10), 0xFF00FF00u);

  d->InjectDeviceResettable();
  // Another thread (the movie presenter) may ask too.
  Result fromThread = Result::Ok;
  // The join comes before fromThread is read, so a plain variable is enough to carry the answer
  // between the threads.
  std::thread([&] { fromThread = d->TestCooperativeLevel(); }).join();
  EXPECT_EQ(fromThread, Result::DeviceNotReset);
  EXPECT_EQ(d->Present(), Result::DeviceLost);
  // A refused reset leaves the device waiting for a good one.
  PresentParams bad = d->GetPresentParams();
  bad.backBufferCount = 3;
  EXPECT_EQ(d->Reset(bad), Result::InvalidCall);
  EXPECT_EQ(d->TestCooperativeLevel(), Result::DeviceNotReset);
  // The parameters are asked for again after the refused reset. Had the device kept the count of
  // 3, this call would be refused as well.
  ASSERT_EQ(d->Reset(d->GetPresentParams()), Result::Ok);
  EXPECT_EQ(d->TestCooperativeLevel(), Result::Ok);
  SetGameStates(*d);
  d->BeginScene();
  Base(*d, 0x0000FF);
  d->EndScene();
  EXPECT_EQ(d->Present(), Result::Ok);
  EXPECT_EQ(screen.Pixel(5, 5), 0xFF0000FFu);
}

// Drawing and EndScene need an open scene, and a second BeginScene is refused without closing the
// first. The accepted draw and EndScene after that refusal show that the scene is still usable.
TEST(GfxDevice, ScenesToleratesRepeatedCallsAndDrawsOnlyInside) {
  auto d = MakeDevice(64, 64);
  Quad q = LayerQuad(0, 0, 8, 8, 0xFFFF0000);
  EXPECT_EQ(d->DrawTriangleFan(2, q.v), Result::InvalidCall);
  EXPECT_EQ(d->EndScene(), Result::InvalidCall);
  EXPECT_EQ(d->BeginScene(), Result::Ok);
  EXPECT_EQ(d->BeginScene(), Result::InvalidCall);  // still begun
  EXPECT_EQ(d->DrawTriangleFan(2, q.v), Result::Ok);
  EXPECT_EQ(d->EndScene(), Result::Ok);
  EXPECT_EQ(d->EndScene(), Result::InvalidCall);
  EXPECT_EQ(PixelAt(*d, 3, 3), 0xFFFF0000u);
  // Blends other than the two the device draws are refused at the draw.
  d->BeginScene();
  // The blend factors are judged as a pair when something is drawn, not when they are set. One as
  // the source is refused with the destination factor in force here, and accepted once the
  // destination is Zero.
  d->SetRenderState(RenderState::SrcBlend, Blend::One);
  EXPECT_EQ(d->DrawTriangleFan(2, q.v), Result::InvalidCall);
  d->SetRenderState(RenderState::DestBlend, Blend::Zero);
  EXPECT_EQ(d->DrawTriangleFan(2, q.v), Result::Ok);
  d->EndScene();
  // Unlike a blend pair, a bad comparison value is refused at once by the setter.
  EXPECT_EQ(d->SetRenderState(RenderState::AlphaFunc, 9u), Result::InvalidCall);
  EXPECT_EQ(d->SetTexture(1, nullptr), Result::InvalidCall);
}

TEST(GfxDevice, BackBufferKeepsItsPictureAcrossPresents) {
  HeadlessTarget screen;
  auto d = MakeDevice(1280, 768, &screen);
  // Only stencil and depth are cleared. Adding the colour target to these flags would wipe the
  // picture that the second frame relies on.
  d->Clear(kClearStencil | kClearZBuffer, 0, 1.0f, 0);
  d->BeginScene();
  Base(*d, 0x000000);
  // The 1024-pixel canvas is centred in 1280 columns: (1280 - 1024) / 2 = 128. It covers x from
  // 128 to 1151, with black on both sides.
  Draw(*d, LayerQuad(128, 0, 1024, 768, 0xFF204060), nullptr);
  d->EndScene();
  ASSERT_EQ(d->Present(), Result::Ok);
  EXPECT_EQ(screen.Width(), 1280u);
  EXPECT_EQ(screen.Pixel(127, 10), 0xFF000000u);
  EXPECT_EQ(screen.Pixel(128, 10), 0xFF204060u);
  // A later frame that draws nothing more still shows the same picture, and a
  // capture between frames reads it: the canvas from x = 128, rows width x 4 apart.
  d->Clear(kClearStencil | kClearZBuffer, 0, 1.0f, 0);
  d->BeginScene();
  d->EndScene();
  ASSERT_EQ(d->Present(), Result::Ok);
  EXPECT_EQ(screen.Pixel(128, 700), 0xFF204060u);
  LockedRect r;
  ASSERT_EQ(d->LockBackBuffer(&r, kLockReadOnly), Result::Ok);
  EXPECT_EQ(r.pitch, 1280 * 4);
  // A pitch of 5120 bytes gives rows of 1280 pixels, which is more than 1024, so the offset is
  // 128. Row 5 of the canvas then starts at index 128 + 5 * 1280 = 6528, and index 6527 is still
  // in the black margin.
  int rowLength = r.pitch / 4, offset = rowLength > 1024 ? 128 : 0;
  const auto* px = static_cast<const uint32_t*>(r.bits);
  EXPECT_EQ(px[offset + 0 + 5 * rowLength], 0xFF204060u);
  EXPECT_EQ(px[offset - 1 + 5 * rowLength], 0xFF000000u);
  EXPECT_EQ(d->LockBackBuffer(&r), Result::InvalidCall);  // one lock at a time
  EXPECT_EQ(d->UnlockBackBuffer(), Result::Ok);
  // Without the lockable flag the back buffer cannot be locked.
  PresentParams p = d->GetPresentParams();
  p.lockableBackBuffer = false;
  ASSERT_EQ(d->Reset(p), Result::Ok);
  EXPECT_EQ(d->LockBackBuffer(&r), Result::InvalidCall);
}

TEST(GfxDevice, HeadlessPresentReadsBackAndSaves) {
  TempDir dir;
  HeadlessTarget screen;
  auto d = MakeDevice(1024, 768, &screen);
  std::vector<uint32_t> texels(64 * 64);
  // The multiplier is odd, so the low 24 bits differ for all 4096 texels and a shifted or swapped
  // texel shows up. Larger products spill into the top byte, which is already 0xFF and stays so.
  for (uint32_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000u | (i * 40503u);
  TexRef tex(MakeTexture(64, 64, texels));
  d->BeginScene();
  Base(*d, 0x000000);
  Draw(*d, LayerQuad(300, 200, 64, 64, 0xFFFFFFFF), tex.get());
  d->EndScene();
  ASSERT_EQ(d->Present(), Result::Ok);
  // The quad is as large as the texture, so texels map one to one: screen pixel (305, 207) is
  // column 5 of row 7, index 7 * 64 + 5 = 453.
  EXPECT_EQ(screen.Pixel(300 + 5, 200 + 7), texels[7 * 64 + 5]);
  EXPECT_TRUE(screen.Pixels() == BackBuffer(*d));
  ASSERT_EQ(screen.SavePng((dir / "screen.png").c_str()), Result::Ok);
  ASSERT_EQ(d->SaveBackBufferToPng((dir / "back.png").c_str()), Result::Ok);
  for (const char* name : {"screen.png", "back.png"}) {
    Picture p;
    ASSERT_EQ(ReadPictureFile((dir / name).c_str(), &p), Result::Ok);
    ASSERT_EQ(p.width, 1024u);
    EXPECT_TRUE(p.pixels == screen.Pixels()) << name;
  }
}

TEST(GfxDevice, StatesAndTransformsAreStored) {
  auto d = MakeDevice(64, 64);
  EXPECT_EQ(d->SetRenderState(RenderState::Ambient, 0xFFFFFFFFu), Result::Ok);
  EXPECT_EQ(d->GetRenderState(RenderState::Ambient), 0xFFFFFFFFu);
  EXPECT_EQ(d->GetTextureStageState(0, TextureStageState::AlphaOp), TextureOp::Modulate);
  Matrix proj = PerspectiveFovLH(60.0f * 3.1415927f / 180.0f, 1024.0f / 768.0f, 0.1f, 1500.0f);
  // Half of the 60 degree field is 30 degrees, so the vertical scale is 1 / tan(30°), about 1.732.
  // The horizontal scale is that times 768 / 1024, about 1.299.
  EXPECT_NEAR(proj.m[1][1], 1.0f / std::tan(3.1415927f / 6.0f), 1e-5);
  EXPECT_NEAR(proj.m[0][0], proj.m[1][1] * 768.0f / 1024.0f, 1e-5);
  EXPECT_EQ(proj.m[2][3], 1.0f);
  Matrix view = LookAtLH({-2, 0, 0}, {0, 0, 0}, {0, 1, 0});
  // The eye looks along +x: x maps to depth.
  EXPECT_NEAR(view.m[0][2], 1.0f, 1e-6);
  // The eye is at x = -2, so the origin lies 2 units in front of it.
  EXPECT_NEAR(view.m[3][2], 2.0f, 1e-6);
  ASSERT_EQ(d->SetTransform(TransformKind::Projection, proj), Result::Ok);
  Matrix back;
  ASSERT_EQ(d->GetTransform(TransformKind::Projection, &back), Result::Ok);
  EXPECT_EQ(std::memcmp(&back, &proj, sizeof proj), 0);
}

TEST(GfxTexture, BlankTexturesLockWithATightPitchAndCountReferences) {
  auto d = MakeDevice(64, 64);
  for (Format f : {Format::A8R8G8B8, Format::X8R8G8B8}) {
    Texture* raw = nullptr;
    ASSERT_EQ(d->CreateTexture(511, 3, f, &raw), Result::Ok);
    TexRef tex(raw);
    EXPECT_EQ(tex->GetFormat(), f);
    LockedRect r;
    ASSERT_EQ(tex->Lock(&r, kLockNoSysLock), Result::Ok);
    EXPECT_EQ(r.pitch, 511 * 4);
    const auto* p = static_cast<const uint32_t*>(r.bits);
    int nonZero = 0;
    // One running index over 511 * 3 pixels is valid only because the pitch, checked above, has no
    // padding between rows.
    for (int i = 0; i < 511 * 3; ++i) nonZero += p[i] != 0;
    EXPECT_EQ(nonZero, 0);
    EXPECT_EQ(tex->Lock(&r), Result::InvalidCall);
    EXPECT_EQ(tex->Unlock(), Result::Ok);
    EXPECT_EQ(tex->Unlock(), Result::InvalidCall);
  }
  Texture* raw = nullptr;
  EXPECT_EQ(d->CreateTexture(0, 4, Format::A8R8G8B8, &raw), Result::InvalidCall);
  EXPECT_EQ(d->CreateTexture(kMaxTextureSize + 1, 4, Format::A8R8G8B8, &raw), Result::InvalidCall);
  EXPECT_EQ(d->CreateTexture(4, 4, Format::D24S8, &raw), Result::InvalidCall);
  // The device holds a reference while the texture is bound.
  ASSERT_EQ(d->CreateTexture(4, 4, Format::A8R8G8B8, &raw), Result::Ok);
  EXPECT_EQ(raw->AddRef(), 2u);
  EXPECT_EQ(raw->Release(), 1u);
  // Binding raises the count from 1 to 2. The Release below brings it to 1, and unbinding drops
  // the last reference, so raw must not be used after that.
  d->SetTexture(0, raw);
  EXPECT_EQ(raw->Release(), 1u);  // the cache's reference goes; the device's stays
  EXPECT_EQ(d->GetTexture(0), raw);
  d->SetTexture(0, nullptr);  // frees it
}

// One thread rewrites a texture while this one draws and presents it 50 times. Each presented quad
// must be a single colour, which holds only if WritePixels never lands halfway through a draw.
TEST(GfxTexture, MovieThreadReplacesPicturesWhileFramesAreDrawn) {
  HeadlessTarget screen;
  auto d = MakeDevice(256, 64, &screen);
  Texture* raw = nullptr;
  ASSERT_EQ(d->CreateTexture(64, 32, Format::X8R8G8B8, &raw), Result::Ok);
  TexRef movie(raw);
  FrameSignal ready;
  std::atomic<bool> stop{false};
  std::thread producer([&] {
    std::vector<uint32_t> frame(64 * 32);
    for (uint32_t n = 1; !stop.load(); ++n) {
      // Every pixel of a frame has the same value, so a torn frame shows.
      std::fill(frame.begin(), frame.end(), n * 0x010203u);
      // The pixels are written before the signal is raised, so a woken waiter finds the new
      // picture in place.
      movie->WritePixels(frame.data(), 64 * 4);
      ready.Raise();
      std::this_thread::yield();
    }
  });
  int seen = 0;
  for (int i = 0; i < 50; ++i) {
    // A wait that times out is no failure: the loop draws whatever the texture holds, and seen
    // counts only the signals that came.
    if (ready.WaitAndLower(100)) ++seen;
    d->BeginScene();
    Draw(*d, LayerQuad(10, 10, 64, 32, 0xFFFFFFFF), movie.get());
    d->EndScene();
    d->Present();
    uint32_t first = screen.Pixel(10, 10);
    int torn = 0;
    for (uint32_t y = 10; y < 42; ++y)
      for (uint32_t x = 10; x < 74; ++x) torn += screen.Pixel(x, y) != first;
    ASSERT_EQ(torn, 0) << "frame " << i;
    if (i % 10 == 0) {
      LockedRect r;  // the user-interface thread may lock it too
      ASSERT_EQ(movie->Lock(&r), Result::Ok);
      movie->Unlock();
    }
  }
  // The producer loops until it sees stop, so the flag has to be set before the join or the join
  // would never return.
  stop = true;
  producer.join();
  EXPECT_GT(seen, 0);
}

TEST(GfxFrameSignal, WaitsAtMostTheTimeLimit) {
  FrameSignal s;
  s.Raise();
  EXPECT_TRUE(s.WaitAndLower(100));
  EXPECT_FALSE(s.IsRaised());
  // A driven clock: the wait does not block and the clock moves by the limit.
  plat::DriveClock(5000);
  // Nobody raises the signal, so the full limit passes on the driven clock: 5000 + 100 = 5100.
  // With the signal already raised, the next wait returns at once and the time stays at 5100.
  EXPECT_FALSE(s.WaitAndLower(100));
  EXPECT_EQ(plat::TimeMs(), 5100u);
  s.Raise();
  EXPECT_TRUE(s.WaitAndLower(100));
  EXPECT_EQ(plat::TimeMs(), 5100u);
  plat::ReleaseClock();
  // Real time: a signal from another thread ends the wait early.
  std::thread t([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    s.Raise();
  });
  // The clock has to be released before this: a driven wait does not block, so it would give up
  // before the thread raises the signal.
  EXPECT_TRUE(s.WaitAndLower(10000));
  t.join();
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(s.WaitAndLower(20));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(19));
}

}  // namespace

namespace {

TEST(GfxWindow, PresentsThroughAWindowWithoutADisplay) {
  // SDL's dummy video driver gives a window with nothing behind it.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  std::string error;
  auto window = plat::gfx::GfxWindow::Create("test", 320, 200, &error);
  if (!window) GTEST_SKIP() << "no window: " << error;
  EXPECT_NE(window->NativeWindow(), nullptr);
  // The device is given a plain pointer to the window. Being declared later, it is destroyed
  // first, while the window still exists.
  auto d = gfxtest::MakeDevice(320, 200, window.get());
  d->BeginScene();
  gfxtest::Base(*d, 0x336699);
  d->EndScene();
  EXPECT_EQ(d->Present(), plat::gfx::Result::Ok);
  // A reset to another size re-makes the streaming texture.
  plat::gfx::PresentParams p = d->GetPresentParams();
  // Only the width changes, so the back buffer becomes 256 x 200 and the next Present has to cope
  // with a picture of another size.
  p.backBufferWidth = 256;
  p.interval = plat::gfx::PresentInterval::Immediate;
  ASSERT_EQ(d->Reset(p), plat::gfx::Result::Ok);
  EXPECT_EQ(d->Present(), plat::gfx::Result::Ok);
}

}  // namespace
