// The backlog views: the list's scroll positions, page layout and voice
// buttons, a long mixed backlog scrolled end to end through the application
// host's line counting, open and close cycles, and the page view.
#include <gtest/gtest.h>

#include <map>

#include "MessageTestSupport.h"

namespace {

using namespace msgtest;

constexpr int32_t kBar = MOSysMessage::kBacklogScrollBar;

class Backlog : public MessageTest {
 protected:
  // Newest last: the entries as the interpreter adds them.
  void AddLines(int n, const char* voicePrefix = nullptr) {
    for (int i = 0; i < n; ++i) {
      const std::string voice = voicePrefix ? voicePrefix + std::to_string(i) : "";
      g_sysMessage.AddBacklogEntry(voicePrefix ? voice.c_str() : nullptr, nullptr, (kA + kKa).c_str(), 0);
    }
  }
  void Open() {
    g_sysMessage.CreateBacklogLayer();
    g_sysMessage.CreateBacklogButtons();
    g_sysMessage.DrawBacklogPage();
  }
  void ScrollTo(int32_t v) {
    g_userInterface.SetValue(kBar, v);
    g_sysMessage.DrawBacklogPage();
  }
  // Voice buttons on the page: entry -> y.
  std::map<int32_t, float> VoiceButtons() {
    std::map<int32_t, float> out;
    for (int32_t id = 0; id < 100; ++id)
      if (const int32_t e = g_userInterface.FindEntry(id); e != -1) out[id] = g_userInterface.GetEntry(e).y;
    return out;
  }
  // Glyph tops of one text slot's glyphs (not shadows).
  std::vector<float> Tops(int32_t slot) {
    std::vector<float> out;
    const std::vector<const MOLayer*> all = GroupLayers(slot);
    for (size_t i = 1; i < all.size(); i += 2) out.push_back(all[i]->y);
    return out;
  }
};

TEST_F(Backlog, TenOneLineEntriesGiveEightScrollPositions) {
  AddLines(10);
  Open();
  EXPECT_EQ(g_sysMessage.GetEntryCount(), 10);
  EXPECT_EQ(g_sysMessage.GetScrollPositions(), 8);
  const int32_t e = g_userInterface.FindEntry(kBar);
  ASSERT_NE(e, -1);
  EXPECT_EQ(g_userInterface.GetEntry(e).steps, 8);
  EXPECT_EQ(g_userInterface.GetValue(kBar), 0);
  for (int32_t id : {151, 152, 154}) EXPECT_NE(g_userInterface.FindEntry(id), -1) << id;
  EXPECT_TRUE(Live(2301).inUse);
  EXPECT_EQ(Live(2301).group, 111);

  // Newest at the bottom: seven entries of two lines fill the 13 lines.
  EXPECT_EQ(g_sysMessage.GetFirstEntry(), 0);
  EXPECT_EQ(g_sysMessage.GetEndEntry(), 7);
  for (int r = 0; r < 7; ++r) EXPECT_EQ(g_sysMessage.GetPageLineCount(r), 2) << r;
  for (int r = 0; r < 6; ++r) {
    SCOPED_TRACE(r);
    const std::vector<float> tops = Tops(70 + r);
    ASSERT_EQ(tops.size(), 2u);
    EXPECT_EQ(tops[0], 708 - 92 * (r + 1) - 30);
  }
  // The oldest shown entry is clipped at y 70: its line would start at 34.
  EXPECT_TRUE(Tops(76).empty());

  // Few entries: one position.
  g_sysMessage.CloseBacklog();
  g_sysMessage.ClearBacklog();
  AddLines(3);
  Open();
  EXPECT_EQ(g_sysMessage.GetScrollPositions(), 1);
}

TEST_F(Backlog, ScrollingHidesTheLinesBelowAndDropsAnEntryScrolledAway) {
  AddLines(10);
  Open();
  const std::vector<float> newest = Tops(70);
  // One line: the newest entry's spacer goes below the page, its text moves 46 lower.
  ScrollTo(1);
  EXPECT_EQ(g_sysMessage.GetFirstEntry(), 0);
  ASSERT_EQ(Tops(70).size(), newest.size());
  EXPECT_EQ(Tops(70)[0], newest[0] + 46);
  // Two lines: the newest entry is gone and the next takes its place.
  ScrollTo(2);
  EXPECT_TRUE(Tops(70).empty());
  EXPECT_EQ(Tops(71), newest);
  // The last position shows the oldest entry.
  ScrollTo(7);
  EXPECT_EQ(g_sysMessage.GetEndEntry(), 10);
}

TEST_F(Backlog, VoiceButtonsOnlyInsideThePage) {
  // One-line entries: entry k's button at 639 - 92k, the lowest at 639.
  AddLines(10, "v");
  Open();
  std::map<int32_t, float> buttons = VoiceButtons();
  ASSERT_EQ(buttons.size(), 7u);
  for (const auto& [entry, y] : buttons) {
    EXPECT_EQ(y, 639 - 92 * entry) << entry;
    const MOUIPart& p = g_userInterface.GetEntry(g_userInterface.FindEntry(entry));
    EXPECT_EQ(p.parameter, entry);
    EXPECT_STREQ(p.text, g_sysMessage.GetEntry(entry).voice);
    EXPECT_EQ(p.width, 26);
    EXPECT_EQ(p.x, 30);
  }
  // One line scrolled: the newest button would sit at 685, below 673.
  ScrollTo(1);
  buttons = VoiceButtons();
  EXPECT_EQ(buttons.count(0), 0u);
  EXPECT_EQ(buttons.at(1), 593);

  // Three-line entries (a name line, the text, the spacer): 593 - 138k;
  // entry 3 at 179 is shown, entry 4 at 41 is above the page.
  g_sysMessage.CloseBacklog();
  g_sysMessage.ClearBacklog();
  for (int i = 0; i < 6; ++i)
    g_sysMessage.AddBacklogEntry(("w" + std::to_string(i)).c_str(), (kWideSpace + kKan).c_str(), kA.c_str(), 0);
  Open();
  buttons = VoiceButtons();
  EXPECT_EQ(g_sysMessage.GetEndEntry(), 5);
  EXPECT_EQ(buttons.size(), 4u);
  EXPECT_EQ(buttons.at(3), 179);
  EXPECT_EQ(buttons.count(4), 0u);
}

TEST_F(Backlog, OpenCloseCyclesLeaveNothingBehind) {
  AddLines(30, "v");
  g_sysMessage.AddBacklogEntry(nullptr, nullptr, ("@[" + kKan + ":" + kKa + "]" + kJi).c_str(), 0);
  const int layers = InUseLayers(), textures = LiveTextures(2000);
  for (int i = 0; i < 20; ++i) {
    Open();
    ScrollTo(i % 5);
    EXPECT_FALSE(GroupLayers(70).empty() && GroupLayers(71).empty());
    g_sysMessage.CloseBacklog();
    g_userInterface.RemoveAll();
  }
  EXPECT_EQ(InUseLayers(), layers);
  EXPECT_EQ(LiveTextures(2000), textures);
  EXPECT_FALSE(Live(2301).inUse);
}

// A WAV file of n silent 16-bit mono samples at 22,050 Hz.
std::string Wav(uint32_t n) {
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  return "RIFF" + u32(36 + 2 * n) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(22050) + u32(44100) + u16(2) +
         u16(16) + "data" + u32(2 * n) + std::string(2 * n, '\0');
}

TEST_F(Backlog, AHundredMixedEntriesScrollEndToEnd) {
  // Entry kinds, oldest first: a plain line, a speaker's line, explicit and
  // wrapped lines, ruby, a recorded choice, and voices.
  const std::string wrapped = Repeat(kA, 60);  // 28 per 860-pixel line at 30
  struct Kind {
    const char* name;
    std::string text;
    int32_t lines;  // with the spacer
  };
  const std::vector<Kind> kinds = {
      {nullptr, kA, 2},
      {"\x8A\xBF", kKa + kN, 3},
      {nullptr, kA + "@n" + kKa + "@n" + kN, 4},
      {nullptr, wrapped, 4},
      {nullptr, "@[" + kKan + ":" + kKa + kN + "]" + kJi, 2},
  };
  std::vector<int32_t> expected(100);  // by entry index
  std::vector<std::string> voices(100);
  for (int i = 0; i < 100; ++i) {
    const int32_t index = 99 - i;
    if (i % 17 == 5) {
      g_sysMessage.AddBacklogEntry(nullptr, kChoiceKey.c_str(), (kA + "@n" + kKa).c_str(), 0);
      g_sysMessage.RecordChoice(0, kChoiceKey.c_str(), kKa.c_str());
      expected[index] = 2;
      continue;
    }
    const Kind& k = kinds[i % kinds.size()];
    if (i % 3 == 0) voices[index] = "v" + std::to_string(1000 + i);
    std::string name = k.name ? kWideSpace + k.name : "";
    g_sysMessage.AddBacklogEntry(voices[index].empty() ? nullptr : voices[index].c_str(),
                                 k.name ? name.c_str() : nullptr, k.text.c_str(), 0);
    expected[index] = k.lines;
  }
  int32_t total = 0;
  for (int32_t n : expected) total += n;
  Open();
  EXPECT_EQ(g_sysMessage.GetScrollPositions(), std::min(total - 12, 100));

  std::map<int32_t, int> seenButtons;
  int32_t lastFirst = 0;
  for (int32_t v = 0; v < g_sysMessage.GetScrollPositions(); ++v) {
    SCOPED_TRACE(v);
    ScrollTo(v);
    const int32_t first = g_sysMessage.GetFirstEntry(), end = g_sysMessage.GetEndEntry();
    EXPECT_GE(first, lastFirst);
    lastFirst = first;
    int32_t lines = 0;
    for (int32_t e = first; e < end; ++e) {
      EXPECT_EQ(g_sysMessage.GetPageLineCount(e - first), expected[e]) << e;
      lines += expected[e];
    }
    // The page is full: shown lines cover 13 beyond those hidden below.
    EXPECT_GE(lines, 13);
    // No glyph above the clip line or below the page.
    for (int32_t slot = 70; slot <= 94; ++slot)
      for (const MOLayer* l : GroupLayers(slot)) {
        EXPECT_GE(l->y, 70) << slot;
        EXPECT_LE(l->y + float(l->height), 709) << slot;
      }
    for (const auto& [entry, y] : VoiceButtons()) {
      EXPECT_FALSE(voices[entry].empty()) << entry;
      EXPECT_STREQ(g_userInterface.GetEntry(g_userInterface.FindEntry(entry)).text, voices[entry].c_str());
      EXPECT_GE(y, 70);
      EXPECT_LT(y, 673);
      ++seenButtons[entry];
    }
  }
  // The choice entry reads as recorded.
  EXPECT_STREQ(g_sysMessage.GetEntry(99 - 5).text, (kChoicePrefix + kKa).c_str());
  EXPECT_FALSE(seenButtons.empty());

  // Each voice button plays its own voice.
  g_sysMain.InitVoicePack();
  std::filesystem::create_directories(dir / "voice");
  std::map<int32_t, uint32_t> sizes;
  for (const auto& [entry, count] : seenButtons) {
    sizes[entry] = 2 * (100 + uint32_t(entry));
    dir.Write("voice/" + voices[entry] + ".wav", Wav(100 + uint32_t(entry)));
  }
  for (const auto& [entry, size] : sizes) {
    g_sysMessage.PlayBacklogVoice(entry);
    EXPECT_EQ(g_sysMain.GetSound().GetDataSize(kChannelVoice), size) << entry;
  }
  g_sysMain.GetSound().Shutdown();
}

TEST_F(Backlog, PageViewDrawsOneEntryWithItsVoice) {
  g_sysMessage.AddBacklogEntry(nullptr, kChoiceKey.c_str(), kA.c_str(), 0);
  g_sysMessage.RecordChoice(0, kChoiceKey.c_str(), kKa.c_str());
  g_sysMessage.AddBacklogEntry("v1", (kWideSpace + kKan).c_str(), kN.c_str(), 0);
  g_sysMessage.AddBacklogEntry(nullptr, "", "", 0);

  // Named: speaker line at x, the text 56 lower.
  ASSERT_TRUE(g_sysMessage.ShowBacklogEntry(1, 80, 590));
  std::vector<const MOLayer*> glyphs = GroupLayers(70);
  ASSERT_EQ(glyphs.size(), 6u);
  EXPECT_EQ(glyphs[1]->x, 80);
  EXPECT_EQ(glyphs[1]->y, 558);
  EXPECT_EQ(glyphs[5]->y, 558 + 56);
  EXPECT_EQ(ColorOf(*glyphs[5]), 0xFFCC8888u);

  // The recorded choice: one line lower, 28 to the right; slot 70 drawn afresh.
  ASSERT_TRUE(g_sysMessage.ShowBacklogEntry(2, 80, 590));
  glyphs = GroupLayers(70);
  ASSERT_EQ(glyphs.size(), 2u * 5u);  // " ", 選択：か
  EXPECT_EQ(glyphs[3]->x, 108 + OriginX("\x91\x49", 16, 32));
  EXPECT_EQ(glyphs[3]->y, 558 + 48);

  // Nothing to show: nothing drawn, slot 70 kept.
  EXPECT_FALSE(g_sysMessage.ShowBacklogEntry(0, 80, 590));
  EXPECT_FALSE(g_sysMessage.ShowBacklogEntry(100, 80, 590));
  EXPECT_FALSE(g_sysMessage.ShowBacklogEntry(-1, 80, 590));
  EXPECT_EQ(GroupLayers(70).size(), 10u);
}

}  // namespace
