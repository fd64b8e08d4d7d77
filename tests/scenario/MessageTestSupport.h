// Helpers of the message window and choice list tests: a fixture that runs
// them against the application's graphics host, a stand-in in-game screen
// whose mode and sub-state the test sets, the window and sheet pictures in a
// program directory, and snapshots of glyph layers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/MOInputControl.h"
#include "app/MOStage.h"
#include "app/MOSysConfig.h"
#include "app/MOSysMain.h"
#include "app/MOSysSave.h"
#include "app/MOUserInterface.h"
#include "game/MOAppGraphicsHost.h"
#include "game/MOGameHost.h"
#include "graphics/MOFontControl.h"
#include "graphics/MOSysAnime.h"
#include "graphics/TextTestSupport.h"
#include "platform/PictureFile.h"
#include "platform/SjisText.h"
#include "scenario/MOSysMessage.h"
#include "scenario/MOSysSelect.h"
#include "support/TempDir.h"

namespace msgtest {

using namespace texttest;

class FakePlayStage : public MOStage {
 public:
  void Reset() override {}
  int32_t GetMode() override { return mode; }
  int32_t GetSubState() override { return subState; }
  int32_t mode = 0;
  int32_t subState = 2;
};

// One glyph layer as drawn.
struct GlyphLayer {
  int id;
  float x, y;
  uint32_t width, height, sourceX, sourceY;
  float color[4];
  uint32_t flags;
  bool operator==(const GlyphLayer& o) const {
    return id == o.id && x == o.x && y == o.y && width == o.width && height == o.height && sourceX == o.sourceX &&
           sourceY == o.sourceY && color[0] == o.color[0] && color[1] == o.color[1] && color[2] == o.color[2] &&
           color[3] == o.color[3] && flags == o.flags;
  }
};

inline std::vector<GlyphLayer> Snapshot(int32_t group) {
  std::vector<GlyphLayer> out;
  for (const MOLayer* l : GroupLayers(group))
    out.push_back({l->id, l->x, l->y, l->width, l->height, l->sourceX, l->sourceY,
                   {l->color[0], l->color[1], l->color[2], l->color[3]}, l->flags});
  return out;
}

inline int InUseLayers() {
  int n = 0;
  for (int id = 0; id < kLayerCount; ++id) n += g_layerControl.GetLayer(id)->inUse;
  return n;
}

// Left bearing of a character at a font size, as the rasteriser stores it.
inline float OriginX(const std::string& ch, int width, int height) {
  std::vector<MOGlyphInfo> infos(1);
  g_textureControl.MeasureText(nullptr, ch.c_str(), nullptr, infos.data(), width, height, nullptr);
  return float(infos[0].originX);
}

inline uint32_t ColorOf(const MOLayer& l) {
  return uint32_t(l.color[3]) << 24 | uint32_t(l.color[0]) << 16 | uint32_t(l.color[1]) << 8 | uint32_t(l.color[2]);
}

// "選択", the name of a choice list in the backlog.
inline const std::string kChoiceKey = "\x91\x49\x91\xf0";
// "選択："
inline const std::string kChoicePrefix = "\x91\x49\x91\xf0\x81\x46";

class MessageTest : public GraphicsTest {
 protected:
  // The sheet pictures are written once for all tests of a suite.
  static void SetUpTestSuite() {
    UseTestFonts();
    sheets = new testing_support::TempDir;
    for (const char* sheet : {"spMessageWindow", "spMessageWindowButton", "spBackLog", "spBackLogButton", "spSelect"})
      WriteSheet(*sheets, sheet, 1024, 1024);
  }
  static void TearDownTestSuite() {
    delete sheets;
    sheets = nullptr;
  }

  void SetUp() override {
    GraphicsTest::SetUp();
    ResetAll();
    MOGraphicsHost::Register(&g_appGraphicsHost);
    MOAppHost::Register(&g_gameHost);
    g_sysMain.SetBasePath(dir.path().c_str());
    std::filesystem::create_directory_symlink(sheets->path(), dir / "cg");
    stage = new FakePlayStage;
    g_sysMain.SetStage(kStagePlay, stage);
    g_sysMain.SetStageNo(kStagePlay);
  }
  void TearDown() override {
    g_sysMain.SetStage(kStagePlay, nullptr);
    g_sysMain.SetStageNo(0);
    ResetAll();
    MOAppHost::Register(nullptr);
    GraphicsTest::TearDown();
  }

  static void ResetAll() {
    g_sysMessage.ClearBacklog();
    g_sysSelect.SetCounts(-1, -1);
    g_fontControl.ResetForTests();
    g_userInterface.Init();
    g_userInterface.SetScrollHook(nullptr);
    g_inputControl.DisableAllHitRects();
    g_sysAnime.CancelDeferred();
    g_sysConfig.SetDefaults();
    g_sysConfig.GetData()->textSpeed = 0;
    g_sysConfig.GetData()->windowOpacity = 200;
    g_sysSave.GetGameData()->replayScene = 0;
  }

  static void WriteSheet(const testing_support::TempDir& into, const std::string& name, uint32_t w, uint32_t h) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h, 0xFF808080u);
    const std::string path = into / (name + ".png");
    ASSERT_EQ(plat::gfx::WritePngFile(path.c_str(), px.data(), w, h, static_cast<int>(w * 4), true),
              plat::gfx::Result::Ok);
  }

  MOSystemData& System() { return *g_sysConfig.GetData(); }

  static inline testing_support::TempDir* sheets = nullptr;
  // The program directory; its "cg" folder links to the sheets.
  testing_support::TempDir dir;
  FakePlayStage* stage = nullptr;
};

}  // namespace msgtest
