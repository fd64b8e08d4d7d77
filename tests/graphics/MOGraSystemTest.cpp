// The device owner: creation and configuration, the frame brackets with a lost
// device, and the frame clock.
#include <gtest/gtest.h>

#include <cstdlib>

#include "GraphicsTestSupport.h"

namespace {

using namespace gfxtest;

using GraSystem = GraphicsTest;

TEST_F(GraSystem, CreatesTheWideBackBufferAndKeepsItsConfigurationAcrossResets) {
  Device& d = MakeDevice();
  EXPECT_EQ(d.BackBufferWidth(), 1280u);
  EXPECT_EQ(d.BackBufferHeight(), 768u);
  EXPECT_TRUE(g_graSystem.GetPresentParams()->windowed);
  EXPECT_EQ(g_graSystem.GetScreenWidth(), 1024);
  EXPECT_EQ(g_graSystem.GetCamera().aspect, 1024.0f / 768.0f);
  // The display-mode code: full screen, 1024 wide.
  g_graSystem.GetPresentParams()->backBufferWidth = 1024;
  g_graSystem.GetPresentParams()->windowed = false;
  ASSERT_EQ(g_graSystem.ResetDevice(), Result::Ok);
  EXPECT_EQ(d.BackBufferWidth(), 1024u);
  EXPECT_FALSE(screen.Windowed());
  // A reset returns every state to its default; the fixed configuration is back.
  EXPECT_EQ(d.GetRenderState(RenderState::AlphaTestEnable), 1u);
  EXPECT_EQ(d.GetRenderState(RenderState::AlphaFunc), uint32_t(Compare::Greater));
  EXPECT_EQ(d.GetRenderState(RenderState::AlphaBlendEnable), 1u);
  EXPECT_EQ(d.GetRenderState(RenderState::CullMode), uint32_t(Cull::None));
  EXPECT_EQ(d.GetTextureStageState(0, TextureStageState::AlphaOp), TextureOp::Modulate);
  EXPECT_EQ(d.GetSamplerState(0, SamplerState::MagFilter), Filter::Linear);
  g_graSystem.Release();
  g_graSystem.Release();
  EXPECT_EQ(g_graSystem.GetDevice(), nullptr);
}

TEST(GraSystemDeathTest, NoDeviceEndsTheProcessWithTheReasonOnStandardError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // A box would end the process with another code.
        plat::SetMessageBoxSink([](const std::string&, const std::string&, unsigned) -> int { std::_Exit(5); });
        HeadlessTarget screen;
        // No back buffer of height 0 exists: each of the three tries fails.
        g_graSystem.Create(&screen, 0, 1024, 0);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(MOGraSystem::kExitNoDevice), "\\(ERR:I004\\)CreateDevice FAILED!");
}

// Whole 8 ms ticks per present; the remainder carries; the clock wraps.
TEST_F(GraSystem, FrameTicksCountWholeStepsAndCarryTheRest) {
  struct Step {
    uint32_t advance;
    float ticks;
  } steps[] = {
      {0, 0},   // the first present starts the clock
      {20, 2},  // carries 4 ms
      {12, 2},  // 4 + 12 = 16
      {7, 0},   // stands still, 7 ms carried
      {1, 1},
      {16, 2},
      {8, 1},
      {0, 0},
      {100, 12},
  };
  // The second start puts the counted time at 0 after the sixth step (the
  // clock wraps there): no tick may be lost on the step after it.
  for (uint32_t start : {1000u, 0xFFFFFFC8u}) {
    SCOPED_TRACE(start);
    g_graSystem.ResetForTests();
    plat::SetClock(start);
    MakeDevice();
    for (const Step& s : steps) {
      plat::AdvanceClock(s.advance);
      g_graSystem.BeginFrame();
      g_graSystem.EndFrame();
      EXPECT_EQ(g_graSystem.GetFrameTicks(), s.ticks) << "after +" << s.advance;
    }
  }
}

TEST_F(GraSystem, ALostDeviceIsNotDrawnUntilAResetSucceedsInEitherBracket) {
  RecordingHost host;
  MOGraphicsHost::Register(&host);
  Device& d = MakeDevice();
  Frame();
  ASSERT_EQ(g_graSystem.IsDeviceLost(), 0);

  // Lost at present time: the flag goes up.
  d.InjectDeviceLost();
  Frame();
  EXPECT_EQ(g_graSystem.IsDeviceLost(), 1);
  // Still lost: no clear, no scene.
  g_graSystem.BeginFrame();
  EXPECT_EQ(d.BeginScene(), Result::Ok) << "BeginFrame began a scene on a lost device";
  d.EndScene();
  g_graSystem.EndFrame();
  EXPECT_EQ(g_graSystem.IsDeviceLost(), 1);

  // Resettable: the frame begin resets, clears the flag and sleeps 100 ms.
  d.InjectDeviceResettable();
  const uint32_t before = plat::TimeMs();
  g_graSystem.BeginFrame();
  EXPECT_EQ(g_graSystem.IsDeviceLost(), 0);
  EXPECT_EQ(plat::TimeMs() - before, 100u);
  EXPECT_EQ(d.BeginScene(), Result::InvalidCall) << "the scene is begun";
  g_graSystem.EndFrame();
  EXPECT_EQ(host.stops, 0);

  // Lost and resettable before the present: the frame end resets, with the
  // movie stopped around it.
  g_graSystem.BeginFrame();
  d.InjectDeviceLost();
  d.InjectDeviceResettable();
  g_graSystem.EndFrame();
  EXPECT_EQ(g_graSystem.IsDeviceLost(), 0);
  EXPECT_EQ(host.stops, 1);
  EXPECT_EQ(host.restarts, 1);
  EXPECT_EQ(d.TestCooperativeLevel(), Result::Ok);
}

TEST_F(GraSystem, AFailedResetKeepsTheFlagAndAResetMadeElsewhereClearsIt) {
  Device& d = MakeDevice();
  d.InjectDeviceLost();
  Frame();
  ASSERT_EQ(g_graSystem.IsDeviceLost(), 1);
  // Parameters the device refuses: the reset fails and the flag stays.
  d.InjectDeviceResettable();
  g_graSystem.GetPresentParams()->backBufferWidth = 0;
  Frame();
  EXPECT_EQ(g_graSystem.IsDeviceLost(), 1);
  g_graSystem.GetPresentParams()->backBufferWidth = 1280;
  Frame();
  EXPECT_EQ(g_graSystem.IsDeviceLost(), 0);

  // Failing at the frame end as well.
  g_graSystem.GetPresentParams()->backBufferWidth = 0;
  g_graSystem.BeginFrame();
  d.InjectDeviceLost();
  d.InjectDeviceResettable();
  g_graSystem.EndFrame();
  EXPECT_EQ(g_graSystem.IsDeviceLost(), 1);
  g_graSystem.GetPresentParams()->backBufferWidth = 1280;

  // The display-mode code resets the device between frames: the next frame
  // begin finds it working and must not stay lost.
  EXPECT_EQ(g_graSystem.ResetDevice(), Result::Ok);
  Frame();
  EXPECT_EQ(g_graSystem.IsDeviceLost(), 0);
  EXPECT_EQ(screen.PresentCount() > 0, true);
}

}  // namespace
