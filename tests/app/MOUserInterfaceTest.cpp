/*
 * Checks the interface parts (buttons, toggles, radio groups, sliders and scrollbars) through what
 * they leave behind in the layers, hit rectangles and textures. A test adds parts, calls Update
 * with the hovered id or -1, and sends clicks through OnClick; sliders and scrollbars also read
 * the mouse position from the test window. GetState reports 0 for idle, 1 for hovered, 2 for
 * switched on and -1 for an unknown id. The interface is one global shared by the tests, so hooks
 * and references must not outlive the parts or locals they point to.
 */
#include <gtest/gtest.h>

#include "app/MOUserInterface.h"
#include "tests/app/AppTestSupport.h"

namespace {

using apptest::AppTest;

class UserInterfaceTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    WriteSheet("tall", 128, 256);  // taller than 3 cells of 40: cells below
    WriteSheet("wide", 256, 64);   // cells side by side
    WriteSheet("bar", 200, 800);   // scrollbar sheet with the end caps at 761 and 766
  }
  MOUserInterface& ui = g_userInterface;

  // Fixes y, the 50 by 40 size and the sheet origin (4, 6), from which the source positions
  // expected below are counted. For toggle, -1 is a plain button, -2 one that never shows hover,
  // and 0 or 1 a toggle that starts off or on.
  void Button(int32_t id, float x, const char* sheet, int32_t toggle, int32_t group = -1, uint8_t topBand = 0,
              double scale = 1.0, int32_t layerOffset = 0) {
    ui.AddButton(id, x, 100, 50, 40, 4, 6, sheet, toggle, group, -1, nullptr, topBand, scale, layerOffset);
  }
  // The sheet position the part's layer shows.
  std::pair<uint32_t, uint32_t> Source(int32_t id) {
    const MOLayer& l = Layer(ui.GetEntry(ui.FindEntry(id)).layer);
    return {l.sourceX, l.sourceY};
  }
};

TEST_F(UserInterfaceTest, ButtonLooksComeFromTheSheetLayout) {
  Button(1, 10, "tall", -1);
  Button(2, 200, "wide", -1);
  using P = std::pair<uint32_t, uint32_t>;
  ui.Update(-1);
  EXPECT_EQ(Source(1), P(4, 6));
  EXPECT_EQ(Source(2), P(4, 6));
  ui.Update(1);
  ui.Update(2);  // hover moves to 2, 1 goes back
  EXPECT_EQ(Source(1), P(4, 6));
  // Cells are 2 pixels apart: the hover cell is 50 + 2 to the right on the wide sheet and 40 + 2
  // down on the tall one.
  EXPECT_EQ(Source(2), P(4 + 52, 6));
  ui.Update(1);
  EXPECT_EQ(Source(1), P(4, 6 + 42));
  EXPECT_EQ(ui.GetState(1), 1);
  EXPECT_EQ(ui.GetState(2), 0);
  EXPECT_EQ(ui.GetState(99), -1);

  const MOLayer& l = Layer(ui.GetEntry(ui.FindEntry(1)).layer);
  EXPECT_EQ(l.group, 107);
  EXPECT_EQ(l.sourceWidth, 50u);
  EXPECT_EQ(l.color[3], 255.0f);
  EXPECT_TRUE(l.visible && l.inUse);
}

TEST_F(UserInterfaceTest, ToggleRadioAndNoHover) {
  Button(1, 0, "tall", 0, 3);  // radio group 3
  Button(2, 60, "tall", 1, 3);
  Button(3, 120, "tall", 0);   // lone toggle
  Button(4, 180, "tall", -2);  // never hovered
  ui.Update(-1);
  EXPECT_EQ(ui.GetState(2), 2);

  // Clicking the on member changes nothing; an off member takes over.
  EXPECT_TRUE(ui.OnClick(2));
  ui.Update(-1);
  EXPECT_EQ(ui.GetState(1), 0);
  EXPECT_EQ(ui.GetState(2), 2);
  EXPECT_TRUE(ui.OnClick(1));
  ui.Update(-1);
  EXPECT_EQ(ui.GetState(1), 2);
  EXPECT_EQ(ui.GetState(2), 0);
  // The on look is the third cell, two steps of 42 below the first.
  EXPECT_EQ(Source(1), std::make_pair(4u, 6u + 84u));

  // A lone toggle flips; hovered it shows the hover look even when on.
  for (int i = 0; i < 3; ++i) {
    // Clicks alternate the toggle, so it is on after passes 0 and 2 and off after pass 1, while
    // the hovered state reads 1 each time.
    EXPECT_TRUE(ui.OnClick(3));
    ui.Update(3);
    EXPECT_EQ(ui.GetState(3), 1);
    ui.Update(-1);
    EXPECT_EQ(ui.GetState(3), i % 2 == 0 ? 2 : 0);
  }

  ui.Update(4);
  EXPECT_EQ(ui.GetState(4), 0);
  EXPECT_EQ(Source(4), std::make_pair(4u, 6u));
  EXPECT_TRUE(ui.OnClick(4));
  EXPECT_FALSE(ui.OnClick(77));
}

TEST_F(UserInterfaceTest, LayersHitRectsAndScale) {
  Button(5, 10, "tall", -1, -1, 0, 1.5, 7);
  const MOUIPart& p = ui.GetEntry(ui.FindEntry(5));
  // The offset 7 is added to the normal band's base 2315. The scale applies to the part and its
  // hit rectangle (50 * 1.5 = 75, 40 * 1.5 = 60), while the sheet cell keeps its own size.
  EXPECT_EQ(p.layer, 2315 + 7 + 0);
  EXPECT_EQ(p.width, 75);
  EXPECT_EQ(p.height, 60);
  const MOHitRect& r = g_inputControl.GetHitRect(5);
  EXPECT_EQ(r.x, 10);
  EXPECT_EQ(r.width, 75);
  EXPECT_EQ(Layer(p.layer).sourceWidth, 50u);  // unscaled cell

  SetDisplayModeState(2, true);
  Button(6, 10, "tall", -1);
  // Display mode 2 moves the hit rectangle 128 to the right, 10 + 128 = 138, but leaves the layer
  // at the part's own x.
  EXPECT_EQ(g_inputControl.GetHitRect(6).x, 138);
  EXPECT_EQ(Layer(ui.GetEntry(ui.FindEntry(6)).layer).x, 10.0f);
}

TEST_F(UserInterfaceTest, TopBandLayersStepOverTheMovieLayerAndCurtain) {
  // Layers follow the entry index from 5215, so entry 82 gets 5297. Entry 83 would land on 5298;
  // it skips that layer and 5299 and gets 5300, and later entries stay shifted by two.
  for (int i = 0; i < 86; ++i) Button(i, 0, "tall", -1, -1, 1);
  EXPECT_EQ(ui.GetEntry(0).layer, 5215);
  EXPECT_EQ(ui.GetEntry(82).layer, 5297);
  EXPECT_EQ(ui.GetEntry(83).layer, 5300);
  EXPECT_EQ(ui.GetEntry(84).layer, 5301);
  EXPECT_FALSE(Layer(5298).inUse);
  EXPECT_FALSE(Layer(5299).inUse);
}

TEST_F(UserInterfaceTest, LockedPartsIgnoreHoverAndClicks) {
  Button(1, 0, "tall", 0);
  ui.Update(-1);
  ui.LockAll();
  EXPECT_FALSE(ui.IsEnabled(1));
  ui.Update(1);
  EXPECT_EQ(ui.GetState(1), 0);
  EXPECT_EQ(Source(1), std::make_pair(4u, 6u));
  EXPECT_FALSE(ui.OnClick(1));
  // Built again, it is free.
  ui.RemoveAll();
  Button(1, 0, "tall", 0);
  EXPECT_TRUE(ui.IsEnabled(1));
  EXPECT_TRUE(ui.OnClick(1));
}

TEST_F(UserInterfaceTest, RemovalFreesLayersTexturesAndEntries) {
  Button(1, 0, "tall", -1);
  Button(2, 60, "tall", -1);
  ui.AddSlider(3, 100, 300, 200, 10, 0, 0, 1, "wide", 11, 20, 0, 30);
  ui.AddScrollBar(4, 900, 100, 40, 400, 0, 0, 10, "bar", 380, 10);
  // Each button takes one entry, the slider two and the scrollbar four. Both buttons use the same
  // sheet, which therefore has two references until one is removed.
  EXPECT_EQ(ui.GetCount(), 2 + 2 + 4);
  EXPECT_EQ(g_textureControl.GetRefCount(ui.GetEntry(0).texture), 2);

  const int32_t layer1 = ui.GetEntry(0).layer;
  ui.Remove(1);
  EXPECT_FALSE(Layer(layer1).inUse);
  EXPECT_EQ(g_inputControl.GetHitRect(1).enabled, 0);
  EXPECT_EQ(ui.GetState(1), -1);
  EXPECT_EQ(g_textureControl.GetRefCount(ui.GetEntry(1).texture), 1);
  Button(9, 0, "tall", -1);
  EXPECT_EQ(ui.FindEntry(9), 0);  // the freed entry is reused first

  // A copy, not a reference: RemoveAll clears the entries, and the layer numbers are needed
  // afterwards.
  const MOUIPart track = ui.GetEntry(ui.FindEntry(4));
  ui.RemoveAll();
  EXPECT_EQ(ui.GetCount(), 0);
  EXPECT_EQ(g_textureControl.GetTextureCount(), 0);
  for (int32_t linked : track.linkedLayers) EXPECT_FALSE(Layer(linked).inUse);
  EXPECT_FALSE(Layer(track.layer).inUse);
}

TEST_F(UserInterfaceTest, SliderEndsAndValueRoundTrip) {
  // An odd and an even knob width, because half the knob is (knob - 1) / 2 rounded down: 5 for 11
  // and 9 for 20. The hit rectangle starts that far left of the track so the knob can be grabbed
  // at value 0; for 11 it runs from 95 with a width of 210.
  for (int32_t knob : {11, 20}) {
    for (int32_t mode : {0, 2}) {
      SCOPED_TRACE(testing::Message() << "knob " << knob << " mode " << mode);
      Reset();
      MODefaultGraphicsHost::Instance().SetBasePath((dir.path() + "/").c_str());
      SetDisplayModeState(mode, true);
      const int32_t shift = mode == 2 ? 128 : 0;
      ui.AddSlider(3, 100, 300, 200, 10, 0, 0, 7, "wide", knob, 20, 0, 30);
      const MOHitRect& r = g_inputControl.GetHitRect(3);
      EXPECT_EQ(r.x, 100 + shift - (knob - 1) / 2);
      EXPECT_EQ(r.width, 200 + knob - 1);

      for (int32_t v = 0; v <= 200; ++v) {
        ui.SetValue(3, v);
        ASSERT_EQ(ui.GetValue(3), v);
      }
      // Clicks past either end stop at the ends; in between the value is the offset.
      struct Case {
        int32_t cursorX, value;
      } cases[] = {{0, 0}, {100, 0}, {101, 1}, {250, 150}, {300, 200}, {1000, 200}};
      for (const Case& c : cases) {
        // The cursor is shifted together with the hit rectangle, so the same offset from the track
        // gives the same value in both modes.
        window.MoveTo(c.cursorX + shift, 305);
        EXPECT_TRUE(ui.OnClick(3));
        EXPECT_EQ(ui.GetValue(3), c.value) << c.cursorX;
      }
      // The knob is drawn centred on the value.
      const MOUIPart& k = ui.GetEntry(ui.GetEntry(ui.FindEntry(3)).linkedEntry);
      // The last click left the value at 200, so the centre is at 100 + 200 = 300 and a knob of 11
      // is drawn from 295.
      EXPECT_EQ(Layer(k.layer).x, 300.0f - (knob - 1) / 2);
    }
  }
}

TEST_F(UserInterfaceTest, SliderKnobFollowsADragAndHover) {
  ui.AddSlider(3, 100, 300, 200, 10, 0, 0, 1, "wide", 11, 20, 40, 30);
  const MOUIPart& k = ui.GetEntry(ui.GetEntry(ui.FindEntry(3)).linkedEntry);
  ui.SetValue(3, 0);
  window.MoveTo(180, 305);
  // With key 277 held, Update on the hovered slider takes its value from the cursor: 180 - 100 =
  // 80.
  g_inputControl.SetKey(277);
  ui.Update(3);
  EXPECT_EQ(ui.GetValue(3), 80);
  EXPECT_EQ(Layer(k.layer).sourceY, 30u + 22u);  // knob hover cell
  g_inputControl.SetKey(1);
  window.MoveTo(250, 305);
  ui.Update(3);
  EXPECT_EQ(ui.GetValue(3), 80);  // a plain click code does not drag
  ui.Update(-1);
  EXPECT_EQ(Layer(k.layer).sourceY, 30u);
}

TEST_F(UserInterfaceTest, ScrollBarPositionsForEveryStepCount) {
  // 380 divides evenly by many step counts and 401, a prime, by none from 2 to 100, so rounding
  // between value and position is tried both ways.
  for (int32_t length : {380, 401}) {
    for (int32_t steps = 1; steps <= 100; ++steps) {
      SCOPED_TRACE(testing::Message() << "length " << length << " steps " << steps);
      ui.RemoveAll();
      ui.AddScrollBar(4, 900, 100, 40, 420, 0, 0, steps, "bar", length, 10);
      for (int32_t v = 0; v < steps; ++v) {
        ui.SetValue(4, v);
        ASSERT_EQ(ui.GetValue(4), v);
      }
      window.MoveTo(910, 110);  // top of the run
      ui.OnClick(4);
      // Values grow upwards: the top of the run is steps - 1 and the bottom is 0, and ScrollUp and
      // ScrollDown stop there.
      EXPECT_EQ(ui.GetValue(4), steps - 1);
      ui.ScrollUp(4);
      EXPECT_EQ(ui.GetValue(4), steps - 1);
      window.MoveTo(910, 110 + length + 50);  // below the run
      ui.OnClick(4);
      EXPECT_EQ(ui.GetValue(4), 0);
      ui.ScrollDown(4);
      EXPECT_EQ(ui.GetValue(4), 0);
      // With two steps the second ScrollUp would stay at 1 and the ScrollDown would then give 0,
      // not 1.
      if (steps > 2) {
        ui.ScrollUp(4);
        EXPECT_EQ(ui.GetValue(4), 1);
        ui.ScrollUp(4);
        ui.ScrollDown(4);
        EXPECT_EQ(ui.GetValue(4), 1);
      }
    }
  }
}

TEST_F(UserInterfaceTest, ScrollBarThumbCapsHoverAndDragHook) {
  ui.AddScrollBar(4, 900, 100, 40, 420, 0, 0, 10, "bar", 380, 10);
  const MOUIPart& track = ui.GetEntry(ui.FindEntry(4));
  // The last argument insets the run by 10 from the bar's y of 100, while the hit rectangle still
  // starts at 100.
  EXPECT_EQ(track.y, 110.0f);
  EXPECT_EQ(g_inputControl.GetHitRect(4).y, 100);
  const MOUIPart& thumb = ui.GetEntry(track.linkedEntry);
  // One step is 380 / 10 = 38 high; the thumb is drawn 2 less.
  EXPECT_EQ(Layer(thumb.layer).height, 36u);
  EXPECT_EQ(Layer(thumb.layer).sourceHeight, 38u);

  ui.SetValue(4, 9);
  const float top = Layer(thumb.layer).y;
  // Value 9 is the top step, so the thumb sits one pixel into the run at 111, with its caps 3
  // above its top and directly below its 36 rows.
  EXPECT_EQ(top, 111.0f);
  EXPECT_EQ(Layer(track.linkedLayers[1]).y, top - 3);
  EXPECT_EQ(Layer(track.linkedLayers[2]).y, top + 36);
  EXPECT_EQ(Layer(track.linkedLayers[1]).sourceY, 761u);
  EXPECT_EQ(Layer(track.linkedLayers[2]).sourceY, 766u);

  ui.Update(4);
  EXPECT_EQ(Layer(thumb.layer).sourceX, 84u);
  ui.Update(-1);
  EXPECT_EQ(Layer(thumb.layer).sourceX, 42u);

  int redraws = 0;
  ui.SetScrollHook([&] { ++redraws; });
  g_inputControl.SetKey(277);
  // The last row of the run, 489, falls in the lowest step, so the drag takes the value from 9 to
  // 0 and calls the hook once.
  window.MoveTo(910, 110 + 380 - 1);
  ui.Update(4);
  EXPECT_EQ(ui.GetValue(4), 0);
  EXPECT_EQ(redraws, 1);
  ui.Update(-1);
  EXPECT_EQ(redraws, 1);
  // The hook refers to a local counter and the interface is global, so it must be cleared before
  // the test returns.
  ui.SetScrollHook(nullptr);
}

// Bad sizes from a screen's table never divide by zero.
TEST_F(UserInterfaceTest, DegenerateScrollBarsStayQuiet) {
  // No steps, no length, a negative count, and more steps than pixels, where 50 / 200 rounds down
  // to 0. Only the click's result is checked; the other calls just have to return.
  struct Case {
    int32_t steps, length;
  } cases[] = {{0, 380}, {10, 0}, {-3, 5}, {200, 50}};
  for (const Case& c : cases) {
    ui.RemoveAll();
    ui.AddScrollBar(4, 900, 100, 40, 420, 0, 0, c.steps, "bar", c.length, 10);
    window.MoveTo(910, 300);
    EXPECT_TRUE(ui.OnClick(4));
    ui.ScrollUp(4);
    ui.ScrollDown(4);
    ui.SetValue(4, 1);
    ui.GetValue(4);
  }
}

}  // namespace
