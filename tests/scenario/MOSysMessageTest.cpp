// The message window: its layer and bar, the message's glyph layers by
// speaker and mode, the redraw after menus, the backlog ring, long texts and
// a failed allocation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "MessageTestSupport.h"

namespace {

using namespace msgtest;

// Checks the message window through g_sysMessage: its background layer and button bar, the glyph
// layers drawn for a message, and the backlog that ShowMessage fills along the way. A message's
// text goes to slot 0 and its ruby to slot 1, and Redraw has to rebuild both from what ShowMessage
// stored. The tests release these slots between messages so that the layers counted belong to one
// drawing. Mode, text speed and window opacity are set in shared state before the call that reads
// them.
class MessageWindow : public MessageTest {};

TEST_F(MessageWindow, WindowLayerShowHideAndBar) {
  g_sysMessage.CreateWindowLayer();
  const MOLayer& l = Live(2310);
  EXPECT_TRUE(l.inUse);
  EXPECT_TRUE(l.visible);
  EXPECT_EQ(l.group, 104);
  EXPECT_EQ(l.flags, 0u);
  EXPECT_EQ(l.x, 0);
  EXPECT_EQ(l.y, 547);
  EXPECT_EQ(l.width, 1024u);
  EXPECT_EQ(l.height, 211u);
  EXPECT_EQ(l.sourceX, 0u);
  EXPECT_EQ(l.sourceY, 2u);
  EXPECT_EQ(l.sourceWidth, 1024u);
  EXPECT_EQ(l.sourceHeight, 211u);
  // Starts transparent with full alpha as the target, so the window fades in.
  EXPECT_EQ(l.alpha, 0);
  EXPECT_EQ(l.targetAlpha, 1.0f);
  // The top byte is the window opacity, here 0xC8 = 200; setting windowOpacity to 100 further down
  // turns it into 0x64.
  EXPECT_EQ(ColorOf(l), 0xC8FFFFFFu);
  EXPECT_NE(g_textureControl.GetTexture(l.texture), nullptr);
  EXPECT_TRUE(boxes.empty());

  // Made again, the old picture reference goes back.
  const int textures = LiveTextures(1000);
  g_sysMessage.CreateWindowLayer();
  g_layerControl.FreeGroup(104);
  // The window has been created twice by now, yet freeing its group must bring the count down by
  // one. A reference kept by the second creation would hold the texture alive.
  EXPECT_EQ(LiveTextures(1000), textures - 1);
  // Puts back the layer that FreeGroup removed, which the show and hide checks below need.
  g_sysMessage.CreateWindowLayer();

  g_sysMessage.ShowWindow(false);
  EXPECT_FALSE(g_sysMessage.IsWindowVisible());
  // Hiding the window takes its bar away too.
  EXPECT_EQ(g_userInterface.FindEntry(0), -1);
  System().windowOpacity = 100;
  g_sysMessage.ShowWindow(true);
  EXPECT_TRUE(g_sysMessage.IsWindowVisible());
  EXPECT_EQ(ColorOf(Live(2310)), 0x64FFFFFFu);
  // The bar: ten buttons at y 559.
  const int32_t ids[] = {6, 7, 8, 9, 0, 1, 2, 3, 10, 4};
  // Buttons are 67 apart and 64 wide, leaving 3 pixels between them. The tenth starts at 372 + 9 *
  // 67 = 975 and is only 32 wide, so it ends at 1007, inside the 1024 of the window.
  float x = 372;
  for (int32_t id : ids) {
    SCOPED_TRACE(id);
    const int32_t e = g_userInterface.FindEntry(id);
    ASSERT_NE(e, -1);
    EXPECT_EQ(g_userInterface.GetEntry(e).x, x);
    EXPECT_EQ(g_userInterface.GetEntry(e).y, 559);
    EXPECT_EQ(g_userInterface.GetEntry(e).width, id == 4 ? 32 : 64);
    x += 67;
  }
}

TEST_F(MessageWindow, BarDuringReplayAndWhileThePageViewIsOpen) {
  g_sysSave.GetGameData()->replayScene = 3;
  g_sysMessage.CreateWindowButtons();
  // A nonzero replayScene drops buttons 6 and 7 while the others checked here stay.
  EXPECT_EQ(g_userInterface.FindEntry(6), -1);
  EXPECT_EQ(g_userInterface.FindEntry(7), -1);
  EXPECT_NE(g_userInterface.FindEntry(8), -1);
  EXPECT_NE(g_userInterface.FindEntry(4), -1);

  // The page view keeps the widgets it has.
  g_userInterface.RemoveAll();
  // A widget that is not part of the bar: with subState 16 the call has to leave it in place and
  // add no button of its own.
  g_userInterface.AddButton(99, 0, 0, 10, 10, 0, 0, "spBackLogButton", -1, -1, -1, nullptr, 0, 1.0, 0);
  stage->subState = 16;
  g_sysMessage.CreateWindowButtons();
  EXPECT_NE(g_userInterface.FindEntry(99), -1);
  EXPECT_EQ(g_userInterface.FindEntry(8), -1);
}

TEST_F(MessageWindow, SpeakerLineAndTextPositions) {
  struct Case {
    const char* label;
    const char* name;
    float x;
    float textTop;  // glyph top of the message text
  };
  // With a speaker the text begins 56 below the top line at x 80. Without one it begins 48 below
  // and 28 further right, and an empty name must give the same result as a null one.
  const Case cases[] = {
      {"speaker", "\x8A\xBF", 80, 558 + 56},
      {"no speaker", nullptr, 108, 558 + 48},
      {"empty speaker", "", 108, 558 + 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    g_sysMessage.ShowMessage(nullptr, c.name, kKa.c_str(), 0);
    const std::vector<const MOLayer*> layers = GroupLayers(0);
    ASSERT_FALSE(layers.empty());
    // The wide space opens the origin line at x; the text is the last glyph.
    const MOLayer& space = Live(3501);
    EXPECT_EQ(space.x, c.x);
    EXPECT_EQ(space.y, 558);
    // Each glyph's shadow comes before it in the group, so the last layer is the final glyph
    // itself.
    const MOLayer& glyph = *layers.back();
    EXPECT_EQ(glyph.x, c.x + OriginX(kKa, 16, 32));
    EXPECT_EQ(glyph.y, c.textTop);
    EXPECT_EQ(ColorOf(glyph), 0xFFFFFFFFu);
    EXPECT_EQ(glyph.group, 0);
    // An empty name is stored as null in the backlog, which is why the entry's name is compared
    // with nullptr in that case.
    const bool named = c.name && *c.name;
    EXPECT_EQ(g_sysMessage.CurrentMessageHasName(), named);
    const MOBacklogEntry& e = g_sysMessage.GetEntry(0);
    if (named)
      EXPECT_STREQ(e.name, (kWideSpace + c.name).c_str());
    else
      EXPECT_EQ(e.name, nullptr);
    EXPECT_STREQ(e.text, kKa.c_str());
    EXPECT_EQ(e.voice, nullptr);
    g_fontControl.ReleaseTextSlot(0);
  }
  // Left from the last case, the empty speaker: a wide space keeps the first line in place and
  // "@n" moves the text to the second.
  EXPECT_EQ(g_sysMessage.GetCurrentMessage(), kWideSpace + "@n" + kKa);
}

TEST_F(MessageWindow, GlyphFlagsAndCursorByModeAndTextSpeed) {
  struct Case {
    int32_t mode;
    uint32_t speed;
    bool fades;
    bool cursor;
  };
  const Case cases[] = {
      {0, 0, true, true},     // running: fades in, cursor
      {13, 0, false, false},  // skipping: at once, no cursor
      {16, 0, true, false},   // auto-advance: fades in, no cursor
      {0, 1, false, true},    // text speed 1: at once, cursor
      {-1, 0, true, true},    // a menu screen answers -1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " speed " << c.speed);
    stage->mode = c.mode;
    System().textSpeed = c.speed;
    // Clears a cursor still pending from the case before, which would otherwise pass for this
    // one's.
    g_sysAnime.CancelDeferred();
    g_sysMessage.ShowMessage("v0000001", "\x8A\xBF", (kKa + kN).c_str(), 0);
    const std::vector<const MOLayer*> layers = GroupLayers(0);
    ASSERT_EQ(layers.size(), 2u * 4u);  // 　漢かん with shadows
    // Nonzero flags mark a layer that fades in; glyphs shown at once have none.
    for (const MOLayer* l : layers) EXPECT_EQ(l->flags != 0, c.fades) << l->id;
    EXPECT_EQ(g_sysAnime.IsDeferredPending(), c.cursor);
    g_fontControl.ReleaseTextSlot(0);
  }
}

TEST_F(MessageWindow, RedrawAfterAMenuGivesTheSameGlyphLayers) {
  struct Case {
    const char* label;
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"speaker", "\x8A\xBF\x8E\x9A", kKa + kN + "@n" + kA},
      {"no speaker", nullptr, kKa + kN},
      {"no speaker, @m in the text", nullptr, kKa + "@m" + kN},
      {"ruby", nullptr, "@[" + kKan + ":" + kKa + "]" + kN},
  };
  System().textSpeed = 1;  // both drawings appear at once
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    g_sysMessage.ShowMessage(nullptr, c.name, c.text.c_str(), 0);
    // Slot 1 is empty except in the ruby case, so for the others the second comparison checks that
    // Redraw adds no ruby.
    const std::vector<GlyphLayer> text = Snapshot(0), ruby = Snapshot(1);
    ASSERT_FALSE(text.empty());
    // The menu screen frees the message layers; coming back redraws.
    g_fontControl.ReleaseTextSlot(0);
    g_fontControl.ReleaseTextSlot(1);
    g_sysMessage.Redraw();
    EXPECT_EQ(Snapshot(0), text);
    EXPECT_EQ(Snapshot(1), ruby);
    // The indent must survive as well, which means Redraw has to know whether the message had a
    // speaker.
    EXPECT_EQ(Live(3501).x, c.name ? 80 : 108);
    // Redraw also frees what is still there before drawing.
    g_sysMessage.Redraw();
    // The slots were not released this time; if Redraw only added, the snapshot would hold every
    // glyph twice.
    EXPECT_EQ(Snapshot(0), text);
    g_fontControl.ReleaseTextSlot(0);
    g_fontControl.ReleaseTextSlot(1);
  }
  // The bar came back with the redraw.
  EXPECT_NE(g_userInterface.FindEntry(3), -1);
}

TEST_F(MessageWindow, RedrawWithChoicesShownOnlyRebuildsTheBar) {
  System().textSpeed = 1;
  g_sysMessage.ShowMessage(nullptr, nullptr, kKa.c_str(), 0);
  // With the slot emptied first, a group 0 that is still empty after Redraw proves the message was
  // not drawn behind the choices.
  g_fontControl.ReleaseTextSlot(0);
  g_sysSelect.SetCounts(2, 2);
  g_sysSelect.AddChoice(-1, 0, kA.c_str());
  g_sysSelect.AddChoice(-1, 1, kN.c_str());
  g_sysMessage.Redraw();
  EXPECT_TRUE(GroupLayers(0).empty());
  EXPECT_EQ(GroupLayers(112).size(), 4u);
  EXPECT_NE(g_userInterface.FindEntry(12), -1);
  EXPECT_NE(g_userInterface.FindEntry(13), -1);

  // Rebuilding the bar again and again adds nothing.
  const int layers = InUseLayers(), textures = LiveTextures(1000);
  for (int i = 0; i < 20; ++i) g_sysMessage.CreateWindowButtons();
  EXPECT_EQ(InUseLayers(), layers);
  EXPECT_EQ(LiveTextures(1000), textures);
  EXPECT_EQ(GroupLayers(112).size(), 4u);
}

TEST_F(MessageWindow, TheHundredAndFirstMessageDropsTheOldest) {
  System().textSpeed = 1;
  for (int i = 0; i < 101; ++i) {
    const std::string voice = "v" + std::to_string(i);
    const std::string text = "t" + std::to_string(i);
    g_sysMessage.ShowMessage(voice.c_str(), "n", text.c_str(), 0);
    g_fontControl.ReleaseTextSlot(0);
  }
  EXPECT_EQ(g_sysMessage.GetBacklogCount(), 100);
  // Index 0 is the newest entry. Of t0 to t100 the ring keeps 100, so t0 is gone and index 99
  // holds t1.
  EXPECT_STREQ(g_sysMessage.GetEntry(0).text, "t100");
  EXPECT_STREQ(g_sysMessage.GetEntry(0).voice, "v100");
  EXPECT_STREQ(g_sysMessage.GetEntry(99).text, "t1");
  EXPECT_STREQ(g_sysMessage.GetEntry(99).name, (kWideSpace + "n").c_str());
  g_sysMessage.ClearBacklog();
  EXPECT_EQ(g_sysMessage.GetBacklogCount(), 0);
  EXPECT_EQ(g_sysMessage.GetEntry(0).text, nullptr);
}

TEST_F(MessageWindow, BacklogCountStopsAtTheFirstEmptyEntry) {
  g_sysMessage.AddBacklogEntry(nullptr, "", "", 0);
  g_sysMessage.AddBacklogEntry("v", nullptr, nullptr, 0);
  g_sysMessage.AddBacklogEntry(nullptr, nullptr, "t", 0);
  // Counting runs from the newest entry. "t" counts, the entry with only a voice counts as well,
  // and the one with two empty strings and no voice ends the count at 2.
  EXPECT_EQ(g_sysMessage.GetBacklogCount(), 2);
}

TEST_F(MessageWindow, LongTextsAreCutOnACharacterBoundary) {
  System().textSpeed = 1;
  // Odd and even offsets of the cut, with and without a speaker.
  const std::string wide = Repeat(kA, 600);
  const struct {
    const char* name;
    std::string text;
  } cases[] = {{"\x8A\xBF", wide}, {"\x8A\xBF", "a" + wide}, {nullptr, wide}, {nullptr, "a" + wide}};
  for (const auto& c : cases) {
    g_sysMessage.ShowMessage(nullptr, c.name, c.text.c_str(), 0);
    const std::string& shown = g_sysMessage.GetCurrentMessage();
    EXPECT_LE(shown.size(), 999u);
    // Dropping half a character costs at most one byte. Without a speaker the prefix is 4 bytes,
    // so whole characters fill 4 + 2 * 497 = 998; the extra "a" makes it 999.
    EXPECT_GE(shown.size(), 998u);
    // Read as characters, the string ends on a whole one.
    bool whole = true;
    // Steps over the second byte of each two-byte character. If the string ends on a lead byte,
    // ++i reaches the size and whole turns false.
    for (size_t i = 0; i < shown.size(); ++i)
      if (plat::IsSjisLead(static_cast<unsigned char>(shown[i]))) whole = ++i < shown.size();
    // A cut through a character would leave a lone lead byte at the end.
    EXPECT_TRUE(whole);
    // The backlog keeps the whole text.
    EXPECT_EQ(std::strlen(g_sysMessage.GetEntry(0).text), c.text.size());
    EXPECT_FALSE(GroupLayers(0).empty());
    g_fontControl.ReleaseTextSlot(0);
  }
}

TEST_F(MessageWindow, RecordChoiceRewritesTheNewestMatchingEntry) {
  g_sysMessage.AddBacklogEntry(nullptr, kChoiceKey.c_str(), "old", 0);
  g_sysMessage.ShowMessage(nullptr, "x", "between", 0);
  g_sysMessage.AddBacklogEntry(nullptr, kChoiceKey.c_str(), "list", 0);
  g_sysMessage.RecordChoice(0, kChoiceKey.c_str(), kA.c_str());
  // Recording empties the name that held the key, so the entry no longer matches, and the next
  // RecordChoice with the same key reaches the older one at index 2.
  EXPECT_STREQ(g_sysMessage.GetEntry(0).name, "");
  EXPECT_STREQ(g_sysMessage.GetEntry(0).text, (kChoicePrefix + kA).c_str());
  EXPECT_STREQ(g_sysMessage.GetEntry(2).text, "old");
  // A long chosen text is kept whole; no match changes nothing.
  const std::string longText = Repeat(kKa, 400);
  g_sysMessage.RecordChoice(0, kChoiceKey.c_str(), longText.c_str());
  EXPECT_STREQ(g_sysMessage.GetEntry(2).text, (kChoicePrefix + longText).c_str());
  g_sysMessage.RecordChoice(0, "none", "x");
  g_sysMessage.RecordChoice(0, nullptr, "x");
  // Neither an unknown key nor a null one may touch the entry lying between the two choices.
  EXPECT_STREQ(g_sysMessage.GetEntry(1).text, "between");
}

void* FailingAllocate(size_t) { return nullptr; }

TEST_F(MessageWindow, FailedAllocationShowsTheBoxAndExitsWithAnError) {
  // The threadsafe style starts the test program anew for the child instead of only forking, so
  // the child runs this test from its beginning.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs in the child process only, so the failing allocator never affects the other
  // tests. The temporary directories are removed by hand because exiting skips the fixture's
  // cleanup. The box text is matched against the child's error output, and it is UTF-8, unlike the
  // Shift-JIS message texts.
  EXPECT_EXIT(
      {
        testing_support::RemoveTempDirsOfThisProcess();
        plat::SetMessageBoxSink(nullptr);
        MOSysMessage::SetAllocatorForTests(FailingAllocate);
        g_sysMessage.AddBacklogEntry(nullptr, nullptr, "x", 0);
      },
      testing::ExitedWithCode(1), "\xE3\x83\xA1\xE3\x83\xA2\xE3\x83\xAA\xE7\xA2\xBA\xE4\xBF\x9D");  // メモリ確保
}

}  // namespace
