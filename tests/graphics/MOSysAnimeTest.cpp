// Sprite-sheet animations on a driven clock: timelines for the loop limits,
// catching up after a long frame, grid and strip cells, the deferred start,
// replacing a running animation, bad definitions and shared sheets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "graphics/MOLayerId.h"

namespace {

using namespace scenetest;

MOSysAnime& Anime() { return g_sysAnime; }

MOAnimeDef Def(const char* name, const char* picture, int32_t layout, std::vector<int32_t> frames, uint32_t pause,
               int32_t interval, int32_t loop, int32_t cell = 64) {
  MOAnimeDef d;
  std::strcpy(d.name, name);
  std::strcpy(d.picture, picture);
  d.layout = layout;
  d.cellWidth = d.cellHeight = cell;
  d.pause = pause;
  d.frameInterval = interval;
  d.loopLimit = loop;
  d.frameCount = static_cast<int32_t>(frames.size());
  for (size_t i = 0; i < frames.size(); ++i) d.frames[i] = frames[i];
  d.frames[frames.size()] = -1;
  return d;
}

class Animations : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    WritePicture("strip", 512, 64, kRed);
    WritePicture("grid", 512, 256, kGreen);
  }
  void Add(const MOAnimeDef& d) { ASSERT_TRUE(Anime().AddDefinition(&d)); }
  // Frame of a horizontal strip of 64-texel cells, or -1 when stopped.
  int Shown(int slot) {
    if (!Anime().IsActive(slot)) return -1;
    return int(Live(Anime().GetLayerId(slot)).sourceX / 64);
  }
};

TEST_F(Animations, LoopLimitsShapeTheTimeline) {
  struct Case {
    int32_t loop;
    std::vector<std::pair<uint32_t, int>> changes;  // ms after the start, frame shown (-1 stopped)
    bool activeAtEnd;
  };
  // Pause 1000, interval 100, 4 frames: frame 0 for 1000 ms, then 1 to 3 for
  // 100 ms each; a step comes on the first frame past its time.
  const Case cases[] = {
      {-1, {{1010, 1}, {1110, 2}, {1210, 3}, {1310, 0}, {2310, 1}, {2410, 2}, {2510, 3}, {2610, 0}}, true},
      {0, {{1010, -1}}, false},
      {1, {{1010, 1}, {1110, 2}, {1210, 3}}, true},
      {2, {{1010, 1}, {1110, 2}, {1210, 3}, {1310, 0}, {2310, 1}, {2410, 2}, {2510, 3}, {2610, -1}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loop);
    Anime().Stop(5);
    Anime().ResetForTests();
    Add(Def("blink", "strip", kAnimeStripX, {0, 64, 128, 192}, 1000, 100, c.loop));
    const uint32_t start = plat::TimeMs();
    Anime().Start("blink", 100, 200, 64, 64, 5, 0, 1.0);
    ASSERT_TRUE(Anime().IsActive(5));
    const int id = Anime().GetLayerId(5);
    EXPECT_EQ(id, 2205);
    EXPECT_EQ(Live(id).group, kGroupAnimation);
    EXPECT_EQ(Live(id).flags, 0x10000082u);
    EXPECT_EQ(Shown(5), 0);
    std::vector<std::pair<uint32_t, int>> changes;
    int shown = 0;
    for (int frame = 0; frame < 300; ++frame) {
      Tick(10);
      const int now = Shown(5);
      if (now != shown) changes.emplace_back(plat::TimeMs() - start, now);
      shown = now;
    }
    EXPECT_EQ(changes, c.changes);
    EXPECT_EQ(Anime().IsActive(5), c.activeAtEnd);
    EXPECT_EQ(Live(id).inUse, c.activeAtEnd ? 1 : 0);
    if (c.loop == 1) {
      EXPECT_EQ(Live(id).sourceX, 192u);  // holds the last frame
    }
    if (!c.activeAtEnd) {
      EXPECT_FALSE(g_textureControl.GetTexture(Live(id).texture));  // the sheet went back
    }
  }
}

TEST_F(Animations, ALateFrameCatchesUpOneStepPerFrame) {
  Add(Def("blink", "strip", kAnimeStripX, {0, 64, 128, 192}, 1000, 100, -1));
  Anime().Start("blink", 0, 0, 64, 64, 0, 0, 1.0);
  ASSERT_TRUE(Anime().IsActive(0));
  Tick(1500);
  EXPECT_EQ(Anime().GetFrameIndex(0), 1);
  std::vector<int> seen;
  for (int i = 0; i < 5; ++i) {
    Tick(0);
    seen.push_back(Anime().GetFrameIndex(0));
  }
  // Steps due at 1100, 1200 and 1300; the next pause ends at 2300.
  EXPECT_EQ(seen, (std::vector<int>{2, 3, 0, 0, 0}));
  Tick(800);  // 2300: not yet past
  EXPECT_EQ(Anime().GetFrameIndex(0), 0);
  Tick(1);
  EXPECT_EQ(Anime().GetFrameIndex(0), 1);
}

TEST_F(Animations, CellsComeFromTheGridOrTheStrips) {
  // 512 texels wide, cells of 62 with a 2-texel gap: 8 to a row; cell 9 is
  // at (64 + sheet x, 64 + sheet y).
  MOAnimeDef grid = Def("grid", "grid", kAnimeGrid, {9, 10}, 10, 10, -1, 62);
  grid.sheetX = 3, grid.sheetY = 5;
  Add(grid);
  MOAnimeDef down = Def("down", "grid", kAnimeStripY, {0, 40, 80}, 10, 10, -1, 32);
  down.sheetX = 100, down.sheetY = 7;
  Add(down);
  MOAnimeDef odd = Def("odd", "grid", 7, {0, 1}, 10, 10, -1, 32);
  odd.sheetX = 50;
  Add(odd);

  Anime().Start("grid", 10, 20, 62, 62, 1, 0, 2.0);
  const MOLayer& g = Live(2201);
  EXPECT_EQ(g.width, 124u);  // the size times the scale
  EXPECT_EQ(g.sourceX, 64u + 3);  // the first frame, cell 9
  EXPECT_EQ(g.sourceY, 64u + 5);
  EXPECT_EQ(g.sourceWidth, 62u);
  Tick(20);  // frame 1: cell 10
  EXPECT_EQ(g.sourceX, 128u + 3);
  EXPECT_EQ(g.sourceY, 64u + 5);
  // Texture coordinates with the sheet's size plus one on the far edges.
  EXPECT_FLOAT_EQ(g.vertices[0].u, 131.0f / 512);
  EXPECT_FLOAT_EQ(g.vertices[2].u, 62.0f / 513 + 131.0f / 512);
  EXPECT_FLOAT_EQ(g.vertices[2].v, 62.0f / 257 + 69.0f / 256);
  EXPECT_EQ(g.vertices[0].x, 9.5f);  // the position is not touched

  Anime().Start("down", 0, 0, 32, 32, 95, 1, 1.0);  // the low band: 503 + 95
  const MOLayer& d = Live(598);
  EXPECT_EQ(d.sourceX, 100u);  // the first layer takes grid cell 0
  EXPECT_EQ(d.sourceY, 7u);
  Tick(20);
  EXPECT_EQ(d.sourceX, 100u);
  EXPECT_EQ(d.sourceY, 47u);

  Anime().Start("odd", 0, 0, 32, 32, 92, 0, 1.0);  // 3092
  const uint32_t before = Live(3092).sourceX;
  Tick(20);
  EXPECT_EQ(Live(3092).sourceX, before);  // an unknown layout leaves the cell
}

TEST_F(Animations, ADeferredStartWaitsForTheMessageText) {
  Add(Def("cursor", "strip", kAnimeStripX, {0, 64}, 100, 100, -1));
  MOLayer glyph = MakeLayer(3500, 0, 0, 10, 10, {}, kGroupMessageText);
  glyph.alpha = 0;
  glyph.targetAlpha = 1;
  glyph.flags = kLayerFading | kLayerFadeIn;
  glyph.duration = 96;  // 12 ticks
  Submit(glyph);
  Anime().RequestDeferred("other", 0, 0, 1, 1, 91, 0);
  Anime().RequestDeferred("cursor", 900, 700, 32, 32, 91, 0);  // replaces the first
  EXPECT_TRUE(Anime().IsDeferredPending());
  int frames = 0;
  while (g_layerControl.IsGroupBusy(kGroupMessageText)) {
    Tick();
    EXPECT_FALSE(Anime().IsActive(91));
    ++frames;
  }
  EXPECT_EQ(frames, 6);
  Tick();
  EXPECT_TRUE(Anime().IsActive(91));
  EXPECT_EQ(Live(3091).x, 900);
  EXPECT_FALSE(Anime().IsDeferredPending());

  // Cancelled, nothing starts; a name too long for the request is refused.
  Anime().Stop(91);
  Anime().RequestDeferred("cursor", 0, 0, 32, 32, 91, 0);
  Anime().CancelDeferred();
  Tick();
  EXPECT_FALSE(Anime().IsActive(91));
  Anime().RequestDeferred(std::string(160, 'c').c_str(), 0, 0, 32, 32, 91, 0);
  EXPECT_FALSE(Anime().IsDeferredPending());
}

TEST_F(Animations, StartingReplacesTheRunningAnimationButAnUnknownNameDoesNot) {
  WritePicture("other", 128, 64, kBlue);
  Add(Def("a", "strip", kAnimeStripX, {0, 64}, 100, 100, -1));
  Add(Def("B", "other", kAnimeStripX, {0, 64}, 100, 100, -1));
  Add(Def("b", "strip", kAnimeStripX, {0}, 100, 100, -1));  // the first "b" wins
  Anime().Start("a", 0, 0, 64, 64, 3, 0, 1.0);
  const MOTextureHandle a = Anime().GetTexture(3);
  Anime().Start("b", 0, 0, 64, 64, 3, 0, 1.0);
  EXPECT_EQ(g_textureControl.GetRefCount(a), 0);
  EXPECT_EQ(Live(2203).width, 64u);
  EXPECT_EQ(g_textureControl.GetTexture(Live(2203).texture)->Width(), 128u);
  Anime().Start("nosuch", 0, 0, 64, 64, 3, 0, 1.0);
  EXPECT_TRUE(Anime().IsActive(3));
  EXPECT_EQ(Live(2203).inUse, 1);
}

TEST_F(Animations, BadDefinitionsAreHeldToWhatIsSafe) {
  MOAnimeDef many = Def("many", "strip", kAnimeStripX, {}, 0, 0, -1);
  many.frameCount = 600;
  for (int i = 0; i < MOAnimeDef::kFrameSlots; ++i) many.frames[i] = (i % 8) * 64;  // no -1 anywhere
  Add(many);
  MOAnimeDef unended = Def("unended", "strip", kAnimeStripX, {0, 64, 128}, 0, 0, -1);
  unended.frames[3] = 192;
  Add(unended);
  MOAnimeDef negative = Def("negative", "strip", kAnimeStripX, {0}, 0, 0, -1);
  negative.frameCount = -4;
  Add(negative);
  Add(Def("none", "strip", kAnimeStripX, {}, 0, 0, -1));
  Add(Def("thin", "grid", kAnimeGrid, {0, 3}, 10, 10, -1, 0));
  Add(Def("wide", "grid", kAnimeGrid, {0, 1}, 10, 10, -1, 1000));
  Add(Def("below", "grid", kAnimeGrid, {-7, -1}, 10, 10, -1));
  Add(Def("nosheet", "missing", kAnimeGrid, {0}, 10, 10, -1));

  // 499 frames at most, and the index never leaves them.
  Anime().Start("many", 0, 0, 64, 64, 0, 0, 1.0);
  int highest = 0;
  for (int i = 0; i < 1100; ++i) {
    Tick(1);
    highest = std::max(highest, Anime().GetFrameIndex(0));
  }
  EXPECT_EQ(highest, 498);
  // The cycle ends after the frame count even without a -1.
  Anime().Start("unended", 0, 0, 64, 64, 1, 0, 1.0);
  std::vector<int> seen;
  for (int i = 0; i < 4; ++i) Tick(1), seen.push_back(Anime().GetFrameIndex(1));
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1}));
  // No frames: nothing starts.
  for (const char* name : {"negative", "none"}) {
    Anime().Start(name, 0, 0, 64, 64, 2, 0, 1.0);
    EXPECT_FALSE(Anime().IsActive(2)) << name;
    EXPECT_EQ(Live(2202).inUse, 0) << name;
  }
  // Cells of width 0 or wider than the sheet: held to 1 and to the sheet.
  Anime().Start("thin", 0, 0, 8, 8, 3, 0, 1.0);
  EXPECT_EQ(Live(2203).sourceWidth, 1u);
  Tick(20);
  EXPECT_EQ(Live(2203).sourceX, 9u);  // 512 cells of 1 to a row: cell 3 at 3 x (1 + 2)
  Anime().Start("wide", 0, 0, 8, 8, 4, 0, 1.0);
  EXPECT_EQ(Live(2204).sourceWidth, 512u);
  Tick(20);
  EXPECT_EQ(Live(2204).sourceX, 0u);  // one 512 x 256 cell to a row: cell 1 below cell 0
  EXPECT_EQ(Live(2204).sourceY, 258u);
  // Negative cells stay on the sheet.
  Anime().Start("below", 0, 0, 8, 8, 5, 0, 1.0);
  EXPECT_EQ(Live(2205).sourceX, 0u);
  EXPECT_EQ(Live(2205).sourceY, 0u);
  // Without its sheet nothing starts and no white quad is left.
  Anime().Start("nosheet", 0, 0, 8, 8, 6, 0, 1.0);
  EXPECT_FALSE(Anime().IsActive(6));
  EXPECT_EQ(Live(2206).inUse, 0);
  EXPECT_EQ(boxes.size(), 1u);
  // Slots out of range are ignored.
  for (int slot : {-1, 100, 1 << 30}) {
    Anime().Start("unended", 0, 0, 8, 8, slot, 0, 1.0);
    Anime().Stop(slot);
    EXPECT_FALSE(Anime().IsActive(slot));
  }
  // A name filling its field without an end is cut at the field.
  MOAnimeDef longName = Def("x", "strip", kAnimeStripX, {0}, 10, 10, -1);
  std::memset(longName.name, 'n', sizeof longName.name);
  Add(longName);
  Anime().Start(std::string(511, 'n').c_str(), 0, 0, 8, 8, 7, 0, 1.0);
  EXPECT_TRUE(Anime().IsActive(7));
}

TEST_F(Animations, TheTableHoldsItsDefinitionsAndNoMore) {
  MOAnimeDef d = Def("d", "strip", kAnimeStripX, {0}, 10, 10, -1);
  for (int i = 0; i < MOSysAnime::kDefinitionCount; ++i) ASSERT_TRUE(Anime().AddDefinition(&d));
  EXPECT_FALSE(Anime().AddDefinition(&d));
  EXPECT_EQ(Anime().GetDefinitionCount(), 1071);
}

TEST_F(Animations, SheetsAreGivenBackOnceAndOnlyTheSlotsOwnLayerIsTouched) {
  Add(Def("a", "strip", kAnimeStripX, {0, 64}, 10, 10, -1));
  const MOTextureHandle mine = g_textureControl.Load(nullptr, "strip", 0, 1);  // another holder
  Anime().Start("a", 0, 0, 64, 64, 0, 1, 1.0);
  Anime().Start("a", 0, 0, 64, 64, 1, 0, 1.0);
  EXPECT_EQ(g_textureControl.GetRefCount(mine), 3);
  // A save restore frees the group with its textures, then stops every slot.
  g_layerControl.FreeGroup(kGroupAnimation);
  Tick(20);  // nothing steps on the freed layers
  EXPECT_EQ(Live(503).inUse, 0);
  for (int slot = 0; slot < MOSysAnime::kSlotCount; ++slot) Anime().Stop(slot);
  EXPECT_EQ(g_textureControl.GetRefCount(mine), 1);

  // A low-band layer taken by another user is left to it, in cell and life.
  Anime().Start("a", 0, 0, 64, 64, 0, 1, 1.0);
  MOLayer blur = MakeLayer(503, 0, 0, 1024, 768, SolidTexture(4, 4, kBlue), kGroupBlur);
  Submit(blur);
  const float u = Live(503).vertices[2].u;
  Tick(20);
  EXPECT_EQ(Live(503).vertices[2].u, u);
  EXPECT_EQ(Live(503).sourceWidth, 1024u);
  Anime().Stop(0);
  EXPECT_EQ(Live(503).inUse, 1);
  EXPECT_EQ(g_textureControl.GetRefCount(mine), 1);

  // A blur copy of the composer takes the id, and clearing the scene leaves
  // the layer without a picture: the sheet still goes back.
  WritePicture("bg", 1024, 768, kBlack);
  Anime().Start("a", 0, 0, 64, 64, 0, 1, 1.0);
  EXPECT_EQ(g_textureControl.GetRefCount(mine), 2);
  MOBlurParams blurred;
  g_sysDrawEffect.SetBackground("bg", false, &blurred);
  g_sysDrawEffect.Clear();
  Anime().Stop(0);
  EXPECT_EQ(g_textureControl.GetRefCount(mine), 1);
}

TEST_F(Animations, TimingSurvivesTheClockWrapping) {
  plat::SetClock(0xFFFFFF00u);
  Add(Def("blink", "strip", kAnimeStripX, {0, 64, 128}, 300, 100, -1));
  Anime().Start("blink", 0, 0, 64, 64, 0, 0, 1.0);
  std::vector<uint32_t> steps;
  int last = 0;
  for (int i = 0; i < 80; ++i) {
    Tick(10);
    if (Anime().GetFrameIndex(0) != last) steps.push_back(plat::TimeMs() - 0xFFFFFF00u);
    last = Anime().GetFrameIndex(0);
  }
  EXPECT_EQ(steps, (std::vector<uint32_t>{310, 410, 510}));
}

}  // namespace
