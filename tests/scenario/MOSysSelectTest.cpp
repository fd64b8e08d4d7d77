// The choice list: rows, caption placement and colours, bounds on cases,
// ids and captions, the seen marks, and captions drawn afresh.
#include <gtest/gtest.h>

#include <cstring>

#include "MessageTestSupport.h"

namespace {

using namespace msgtest;

class ChoiceList : public MessageTest {
 protected:
  // Shows n cases with the given ids and captions.
  void Offer(const std::vector<std::pair<int32_t, std::string>>& cases) {
    g_sysSelect.SetCounts(int32_t(cases.size()), int32_t(cases.size()));
    for (size_t k = 0; k < cases.size(); ++k)
      g_sysSelect.AddChoice(cases[k].first, int32_t(k), cases[k].second.c_str());
    g_sysSelect.ShowChoices();
  }
  // The caption glyph layers (text, not shadow) by button.
  std::vector<const MOLayer*> CaptionGlyphs() {
    std::vector<const MOLayer*> out;
    const std::vector<const MOLayer*> all = GroupLayers(112);
    for (size_t i = 1; i < all.size(); i += 2) out.push_back(all[i]);
    return out;
  }
};

TEST_F(ChoiceList, ShownCountStartsInactiveAndOnlyReleaseTouchesTheInputControl) {
  g_inputControl.SetHitRect(12, 0, 0, 10, 10);
  g_inputControl.SetHitRect(17, 0, 0, 10, 10);
  {
    MOSysSelect fresh;
    EXPECT_EQ(fresh.GetShownCount(), -1);
    EXPECT_EQ(fresh.GetTotalCount(), -1);
  }
  // The destructor leaves the input control alone (it may be gone at exit).
  EXPECT_EQ(g_inputControl.GetHitRect(12).enabled, 1);
  g_sysSelect.Release();
  EXPECT_EQ(g_inputControl.GetHitRect(12).enabled, 0);
  EXPECT_EQ(g_inputControl.GetHitRect(17).enabled, 0);
}

TEST_F(ChoiceList, RowsByShownCount) {
  const std::vector<std::vector<int32_t>> rows = {
      {256}, {170, 300}, {115, 245, 375}, {48, 178, 308, 438}, {18, 128, 238, 348, 458}};
  for (size_t n = 1; n <= rows.size(); ++n) {
    SCOPED_TRACE(n);
    std::vector<std::pair<int32_t, std::string>> cases;
    for (size_t k = 0; k < n; ++k) cases.push_back({-1, kA});
    Offer(cases);
    const std::vector<const MOLayer*> glyphs = CaptionGlyphs();
    ASSERT_EQ(glyphs.size(), n);
    for (size_t k = 0; k < n; ++k) {
      EXPECT_EQ(g_sysSelect.GetChoice(int32_t(k)).y, rows[n - 1][k]);
      EXPECT_EQ(g_sysSelect.GetChoice(int32_t(k)).reserved, 53);
      const int32_t e = g_userInterface.FindEntry(12 + int32_t(k));
      ASSERT_NE(e, -1);
      EXPECT_EQ(g_userInterface.GetEntry(e).x, 2);
      EXPECT_EQ(g_userInterface.GetEntry(e).y, float(rows[n - 1][k]));
      EXPECT_EQ(g_userInterface.GetEntry(e).width, 1022);
      EXPECT_EQ(g_userInterface.GetEntry(e).height, 90);
      // The glyph tops sit 28 pixels below the button's top.
      EXPECT_EQ(glyphs[k]->y, float(rows[n - 1][k] + 28));
    }
    EXPECT_EQ(g_userInterface.FindEntry(12 + int32_t(n)), -1);
    g_userInterface.RemoveAll();
  }
}

TEST_F(ChoiceList, CaptionsAreCentredPerByte) {
  const std::string wide = Repeat(kA, 10);  // 20 bytes
  Offer({{-1, wide}, {-1, "ab"}});
  const std::vector<const MOLayer*> glyphs = CaptionGlyphs();
  ASSERT_EQ(glyphs.size(), 12u);
  EXPECT_EQ(glyphs[0]->x, 352 + OriginX(kA, 16, 32));
  EXPECT_EQ(glyphs[10]->x, 496 + OriginX("a", 16, 32));
}

TEST_F(ChoiceList, CaptionColoursBySeenMark) {
  g_sysConfig.SetChoiceMark(7, 1);
  g_sysConfig.SetChoiceMark(8, -1);
  Offer({{7, kA}, {8, kKa}, {-1, kN}, {300, kKan}, {-5, kJi}});
  const std::vector<const MOLayer*> glyphs = CaptionGlyphs();
  ASSERT_EQ(glyphs.size(), 5u);
  EXPECT_EQ(ColorOf(*glyphs[0]), 0xFFFF1371u);  // taken before
  EXPECT_EQ(ColorOf(*glyphs[1]), 0xFFFFFFFFu);  // never taken
  // Without an id, or with one outside the marks: drawn as taken.
  for (int k = 2; k < 5; ++k) EXPECT_EQ(ColorOf(*glyphs[k]), 0xFFFF1371u) << k;
  EXPECT_EQ(g_sysSelect.GetChoice(3).choiceId, -1);
  EXPECT_EQ(g_sysSelect.GetChoice(4).choiceId, -1);
}

TEST_F(ChoiceList, CasesBeyondFiveAndOutOfRangeRecordsAreRefused) {
  g_sysSelect.SetCounts(7, 7);
  EXPECT_EQ(g_sysSelect.GetShownCount(), 5);
  EXPECT_EQ(g_sysSelect.GetTotalCount(), 7);
  for (int32_t k = -1; k < 7; ++k) g_sysSelect.AddChoice(k + 1, k, ("c" + std::to_string(k)).c_str());
  EXPECT_STREQ(g_sysSelect.GetChoice(5).caption, "");
  EXPECT_STREQ(g_sysSelect.GetChoice(4).caption, "c4");
  g_sysSelect.AddChoice(1, 0, nullptr);
  EXPECT_STREQ(g_sysSelect.GetChoice(0).caption, "c0");
  g_sysSelect.ShowChoices();
  EXPECT_NE(g_userInterface.FindEntry(16), -1);
  EXPECT_EQ(g_userInterface.FindEntry(17), -1);
  // The caption reads back only for shown cases.
  EXPECT_STREQ(g_sysSelect.GetChoiceText(4), "c4");
  for (int32_t k : {-1, 5, 6, 100}) EXPECT_STREQ(g_sysSelect.GetChoiceText(k), "") << k;
  g_sysSelect.SetCounts(-1, -1);
  EXPECT_STREQ(g_sysSelect.GetChoiceText(0), "");
  EXPECT_STREQ(g_sysSelect.GetChoice(0).caption, "c0");  // kept after a reset
}

TEST_F(ChoiceList, LongCaptionsAreCutOnACharacterBoundary) {
  for (const std::string& caption : {Repeat(kA, 200), "a" + Repeat(kA, 200)}) {
    g_sysSelect.SetCounts(1, 1);
    g_sysSelect.AddChoice(1, 0, caption.c_str());
    const std::string stored = g_sysSelect.GetChoice(0).caption;
    EXPECT_LE(stored.size(), 299u);
    EXPECT_GE(stored.size(), 298u);
    EXPECT_EQ(stored, caption.substr(0, stored.size()));
    EXPECT_EQ(stored.size() % 2, caption.size() % 2);  // no half character at the end
  }
}

TEST_F(ChoiceList, MarkChoiceSeenWritesOnlyItsOwnMark) {
  System().keepVoice = 0;
  Offer({{5, kA}, {-1, kKa}, {299, kN}});
  g_sysSelect.MarkChoiceSeen(0);
  EXPECT_EQ(g_sysConfig.GetChoiceMark(5), 1);
  // The id-less case and cases outside the shown ones write nothing.
  MOSystemData before = System();
  for (int32_t k : {1, -1, 3, 5, -12}) g_sysSelect.MarkChoiceSeen(k);
  EXPECT_EQ(std::memcmp(&before, &System(), sizeof before), 0);
  EXPECT_EQ(System().keepVoice, 0u);
  g_sysSelect.MarkChoiceSeen(2);
  EXPECT_EQ(g_sysConfig.GetChoiceMark(299), 1);
}

TEST_F(ChoiceList, CaptionsAreDrawnAfreshOnEveryShowing) {
  g_sysMessage.CreateWindowLayer();
  Offer({{-1, kA + kKa}, {-1, kN}});
  const std::vector<GlyphLayer> first = Snapshot(112);
  ASSERT_EQ(first.size(), 6u);
  g_sysMessage.ShowWindow(true);  // the bar joins the choices
  EXPECT_EQ(Snapshot(112), first);
  const int layers = InUseLayers(), textures = LiveTextures(1000);
  // Hiding and showing the window, and the interpreter showing them again.
  g_sysMessage.ShowWindow(false);
  g_sysMessage.ShowWindow(true);
  g_sysSelect.ShowChoices();
  for (int i = 0; i < 20; ++i) g_sysMessage.CreateWindowButtons();
  EXPECT_EQ(Snapshot(112), first);
  EXPECT_EQ(InUseLayers(), layers);
  EXPECT_EQ(LiveTextures(1000), textures);
  int buttons = 0;
  for (int32_t e = 0; e < g_userInterface.GetCount(); ++e) {
    const MOUIPart& p = g_userInterface.GetEntry(e);
    buttons += p.inUse && !p.subPart && (p.hitId == 12 || p.hitId == 13);
  }
  EXPECT_EQ(buttons, 2);
}

}  // namespace
