#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "app/MOSysMain.h"
#include "graphics/MOSystemData.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MODefaultGraphicsHost.h"
#include "graphics/MOGraSystem.h"
#include "graphics/MOGraphicsHost.h"
#include "graphics/MOTextureControl.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/GfxPresent.h"
#include "platform/MessageBox.h"
#include "platform/PictureFile.h"
#include "platform/SjisText.h"
#include "support/TempDir.h"
#include "tools/ToolScene.h"

namespace {

using plat::gfx::Picture;

class SaveThumbnailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::DriveClock(100000);
    plat::SetMessageBoxSink([this](const std::string& text, const std::string&, unsigned) {
      boxes.push_back(text);
      return plat::kAnswerOk;
    });
    ResetGraphics();
    dir.Write("cg/.keep", "");
    ASSERT_NE(getcwd(oldCwd, sizeof oldCwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    MODefaultGraphicsHost::Instance().SetBasePath((dir.path() + "/").c_str());
    m.SetBasePath((dir.path() + "/").c_str());
  }
  void TearDown() override {
    m.ReleaseThumbnail();
    ResetGraphics();
    ASSERT_EQ(chdir(oldCwd), 0);
    plat::SetMessageBoxSink(nullptr);
    plat::ReleaseClock();
  }
  static void ResetGraphics() {
    g_layerControl.ResetForTests();
    g_textureControl.ResetForTests();
    g_graSystem.ResetForTests();
    MOGraphicsHost::Register(nullptr);
    MODefaultGraphicsHost::Instance().Reset();
  }

  // The device with a back buffer of the display mode's width; a scene of
  // distinct pixels, with red side panels in the wide mode, drawn and presented.
  void DrawScene(uint8_t mode, uint32_t seed, uint32_t backBufferWidth = 0, uint32_t backBufferHeight = 768) {
    if (!g_graSystem.GetDevice()) g_graSystem.Create(&screen, 0, 1024, 768);
    MODefaultGraphicsHost::Instance().GetSystemData()->displayMode = mode;
    plat::gfx::PresentParams* p = g_graSystem.GetPresentParams();
    p->backBufferWidth = backBufferWidth ? backBufferWidth : (mode == 2 ? 1280 : 1024);
    p->backBufferHeight = backBufferHeight;
    ASSERT_EQ(g_graSystem.ResetDevice(), plat::gfx::Result::Ok);
    g_layerControl.FreeAllLayers();
    std::vector<uint32_t> px(1024 * 768);
    for (size_t i = 0; i < px.size(); ++i) {
      seed = seed * 1664525u + 1013904223u;
      px[i] = 0xFF000000u | (seed >> 8);
    }
    MOLayer bg = tools::Layer(501, 0, 0, 0, 1024, 768, tools::MakeTexture(1024, 768, px));
    g_layerControl.SetLayer(&bg);
    if (mode == 2) {
      for (int side = 0; side < 2; ++side) {
        MOLayer panel = tools::Layer(5200 + side, 105, side ? 1024.0f : -128.0f, 0, 128, 768, {});
        panel.color[0] = 255, panel.color[1] = 0, panel.color[2] = 0, panel.color[3] = 255;
        g_layerControl.SetLayer(&panel);
      }
    }
    g_graSystem.BeginFrame();
    g_layerControl.UpdateAndDraw();
    g_graSystem.EndFrame();
  }

  Picture ReadCg(const std::string& file) {
    Picture pic;
    EXPECT_EQ(plat::gfx::ReadPictureFile((dir / ("cg/" + file)).c_str(), &pic), plat::gfx::Result::Ok) << file;
    return pic;
  }
  // The thumbnail's canvas rows equal the presented frame from x = offset.
  void ExpectFrame(const Picture& pic, uint32_t offset) {
    ASSERT_EQ(pic.width, 1024u);
    ASSERT_EQ(pic.height, 1024u);
    int mismatches = 0;
    for (uint32_t y = 0; y < 768; ++y)
      for (uint32_t x = 0; x < 1024; ++x)
        if (pic.pixels[y * 1024 + x] != screen.Pixel(x + offset, y) && ++mismatches < 4)
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << pic.pixels[y * 1024 + x] << " vs "
                        << screen.Pixel(x + offset, y);
    EXPECT_EQ(mismatches, 0);
  }

  MOSysMain& m = g_sysMain;
  plat::gfx::HeadlessTarget screen;
  testing_support::TempDir dir;
  std::vector<std::string> boxes;
  char oldCwd[4096] = {};
};

TEST_F(SaveThumbnailTest, SavedThumbnailIsThePresentedFrameInModes0And2) {
  for (uint8_t mode : {0, 2}) {
    SCOPED_TRACE(testing::Message() << "mode " << int{mode});
    DrawScene(mode, 7 + mode);
    m.CaptureThumbnail();
    ASSERT_TRUE(m.GetThumbnailTexture());
    // The scene goes on changing after the capture.
    DrawScene(mode, 99);
    m.SaveThumbnail(7 + mode);
    DrawScene(mode, 7 + mode);  // the captured frame again, for comparison
    const Picture pic = ReadCg(mode == 0 ? "pSaveThumb007.png" : "pSaveThumb009.png");
    ExpectFrame(pic, mode == 2 ? 128 : 0);
    if (mode == 2) {
      for (uint32_t y = 0; y < 768; y += 97)
        for (uint32_t x : {0u, 1023u}) EXPECT_NE(pic.pixels[y * 1024 + x], 0xFFFF0000u);
      EXPECT_EQ(screen.Pixel(0, 0), 0xFFFF0000u);  // the panels were there
    }
    // Rows below the canvas are not written.
    EXPECT_EQ(pic.pixels[800 * 1024 + 5], 0u);
    m.ReleaseThumbnail();
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(SaveThumbnailTest, PngKeepsTheChannelOrderAndSlotNamesHaveThreeDigits) {
  DrawScene(0, 1);
  plat::gfx::Texture* t = nullptr;
  m.CaptureThumbnail();
  t = g_textureControl.GetTexture(m.GetThumbnailTexture());
  ASSERT_NE(t, nullptr);
  plat::gfx::LockedRect r;
  ASSERT_EQ(t->Lock(&r), plat::gfx::Result::Ok);
  static_cast<uint32_t*>(r.bits)[0] = 0xFF112233u;  // R 11, G 22, B 33
  t->Unlock();
  for (int32_t slot : {0, 7, 105, 199}) m.SaveThumbnail(slot);
  EXPECT_EQ(ReadCg("pSaveThumb007.png").pixels[0], 0xFF112233u);
  for (const char* f : {"pSaveThumb000.png", "pSaveThumb105.png", "pSaveThumb199.png"})
    EXPECT_TRUE(plat::FileExists((dir / (std::string("cg/") + f)).c_str())) << f;
}

TEST_F(SaveThumbnailTest, ParkedPictureOutlivesADisplayModeChangeAndACaptureReplacesIt) {
  DrawScene(0, 3);
  m.CaptureThumbnail();
  m.StashThumbnail();  // before the mode change
  EXPECT_FALSE(m.GetThumbnailTexture());
  EXPECT_TRUE(dir.Exists("cg/pSaveThumbChange.png"));
  DrawScene(2, 50);  // the device reset and a new picture
  DrawScene(0, 3);   // (the first frame again, for comparison)
  const int32_t textures = g_textureControl.GetTextureCount();
  m.SaveThumbnail(1);
  ExpectFrame(ReadCg("pSaveThumb001.png"), 0);
  EXPECT_EQ(g_textureControl.GetTextureCount(), textures);  // the parked picture went back

  // A new capture in game: the stale parked file must not win.
  DrawScene(0, 11);
  m.CaptureThumbnail();
  EXPECT_FALSE(dir.Exists("cg/pSaveThumbChange.png"));
  m.SaveThumbnail(2);
  ExpectFrame(ReadCg("pSaveThumb002.png"), 0);

  // Nothing held and nothing parked: nothing written.
  m.ReleaseThumbnail();
  m.StashThumbnail();
  EXPECT_FALSE(dir.Exists("cg/pSaveThumbChange.png"));
  m.SaveThumbnail(3);
  EXPECT_FALSE(dir.Exists("cg/pSaveThumb003.png"));
}

// The captures the screen switches make: entering save from the game, not
// again inside the save and load family; the title throws the picture away.
TEST_F(SaveThumbnailTest, SwitchesCaptureOnceAndTheTitleDropsThePicture) {
  DrawScene(0, 21);
  m.ChangeStage(7, 6, true);  // in-game to save
  ASSERT_TRUE(m.GetThumbnailTexture());
  DrawScene(0, 22);
  m.ChangeStage(10, 7, true);  // save to load
  DrawScene(0, 23);
  m.ChangeStage(7, 10, true);  // load to save
  m.SaveThumbnail(12);
  DrawScene(0, 21);
  ExpectFrame(ReadCg("pSaveThumb012.png"), 0);

  m.StashThumbnail();  // a display-mode change on the save screen
  EXPECT_TRUE(dir.Exists("cg/pSaveThumbChange.png"));
  m.ChangeStage(1, 7, true);  // to the title
  EXPECT_FALSE(m.GetThumbnailTexture());
  EXPECT_FALSE(dir.Exists("cg/pSaveThumbChange.png"));
  m.SetStageNo(0);
}

TEST_F(SaveThumbnailTest, SmallBackBufferIsReadWithinItsRows) {
  DrawScene(0, 5, 800, 600);
  m.CaptureThumbnail();
  m.SaveThumbnail(4);
  const Picture pic = ReadCg("pSaveThumb004.png");
  ASSERT_EQ(pic.width, 1024u);
  EXPECT_EQ(pic.pixels[10 * 1024 + 10], screen.Pixel(10, 10));
  EXPECT_EQ(pic.pixels[10 * 1024 + 900], 0u);  // beyond the back buffer: untouched
  EXPECT_EQ(pic.pixels[700 * 1024 + 10], 0u);
}

// A slot written while its picture cannot be: the older picture (another
// moment) is removed, so the slot shows none, and the player is told once
// in the run; with no picture held the older one goes without a word.
TEST_F(SaveThumbnailTest, APictureThatCannotBeWrittenLeavesTheSlotWithoutOne) {
  DrawScene(0, 31);
  m.CaptureThumbnail();
  for (int32_t slot : {5, 6}) {
    dir.Write("cg/pSaveThumb00" + std::to_string(slot) + ".png", "an older moment");
    plat::FailRenameOntoForTests((dir / ("cg/pSaveThumb00" + std::to_string(slot) + ".png")).c_str());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(m.SaveThumbnail(slot));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("could not write the save picture"), std::string::npos) << err;
    EXPECT_FALSE(dir.Exists("cg/pSaveThumb00" + std::to_string(slot) + ".png")) << slot;
  }
  plat::FailRenameOntoForTests(nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(plat::Cp932ToUtf8(boxes[0]),
            "セーブの画像「cg/pSaveThumb005.png」を書き込めませんでした。\n"
            "今回はこのあと失敗してもお知らせしません。");
  // Once it can be written, the slot has its picture again.
  EXPECT_TRUE(m.SaveThumbnail(5));
  ExpectFrame(ReadCg("pSaveThumb005.png"), 0);

  m.ReleaseThumbnail();
  dir.Write("cg/pSaveThumb007.png", "an older moment");
  EXPECT_FALSE(m.SaveThumbnail(7));
  EXPECT_FALSE(dir.Exists("cg/pSaveThumb007.png"));
  EXPECT_EQ(boxes.size(), 1u);
}

// The retake at a choice replaces only the picture of the slot saved last,
// once, and not after a newer capture (an auto-save that failed captures
// first) or a screen switch.
TEST_F(SaveThumbnailTest, ARetakeReplacesOnlyThePictureJustSavedAndOnce) {
  auto picture = [this](int32_t slot) { return dir.Read("cg/pSaveThumb" + std::to_string(slot) + ".png"); };
  DrawScene(0, 41);
  m.CaptureThumbnail();
  ASSERT_TRUE(m.SaveThumbnail(102));
  const std::string saved = picture(102);
  DrawScene(0, 42);
  EXPECT_FALSE(m.RetakeThumbnail(101));  // another slot
  EXPECT_TRUE(picture(102) == saved);
  EXPECT_TRUE(m.RetakeThumbnail(102));
  ExpectFrame(ReadCg("pSaveThumb102.png"), 0);
  const std::string retaken = picture(102);
  DrawScene(0, 43);
  EXPECT_FALSE(m.RetakeThumbnail(102));  // once
  EXPECT_TRUE(picture(102) == retaken);

  struct Case {
    const char* what;
    std::function<void()> between;
  };
  for (const Case& c : {Case{"a newer capture", [this] { m.CaptureThumbnail(); }},
                        Case{"the title", [this] { m.ChangeStage(1, 6, true); }}}) {
    SCOPED_TRACE(c.what);
    DrawScene(0, 44);
    m.CaptureThumbnail();
    ASSERT_TRUE(m.SaveThumbnail(103));
    const std::string before = picture(103);
    DrawScene(0, 45);
    c.between();
    EXPECT_FALSE(m.RetakeThumbnail(103));
    EXPECT_TRUE(picture(103) == before);
  }
  m.SetStageNo(0);
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
