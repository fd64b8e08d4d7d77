// The in-game screen: the request filter, leaving play, skip, auto, the
// movie wait, choices, the backlog views and the two confirmations.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/MOSysSave.h"
#include "graphics/MOLayerId.h"
#include "graphics/MOSysDrawEffect.h"
#include "graphics/MOTextureControl.h"
#include "platform/FileSystem.h"
#include "platform/MessageQueue.h"
#include "platform/Window.h"
#include "tests/screens/PlayTestSupport.h"

namespace playtest {
namespace {

// What request r does in mode m, written out per row of modes.
int32_t ExpectedMode(int32_t m, int32_t r) {
  if (m == 13 || m == 9) {
    const std::map<int32_t, int32_t> row = {{14, 1}, {3, 4}, {5, 6}, {7, 7}, {8, 9}};
    auto it = row.find(r);
    return it == row.end() ? m : it->second;
  }
  if (m == 16 || m == 11) {
    const std::map<int32_t, int32_t> row = {{15, 1}, {3, 3}, {5, 5}, {7, 7}, {8, 11}, {17, 17}};
    auto it = row.find(r);
    return it == row.end() ? m : it->second;
  }
  if (r == 14 || r == 15) return m;
  if (m == 17 && r == 12) return 18;
  return r;
}

TEST_F(PlayTest, RequestFilterOverEveryModeAndRequest) {
  const int32_t modes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 18};
  const int32_t requests[] = {0, 1, 2, 3, 5, 7, 8, 12, 14, 15, 17};
  for (int32_t m : modes) {
    for (int32_t r : requests) {
      SetMode(m);
      play->SetState(r);
      EXPECT_EQ(play->GetMode(), ExpectedMode(m, r)) << "mode " << m << " request " << r;
    }
  }
}

TEST_F(PlayTest, LeavingPlayEndsSkipAndAutoOnly) {
  struct Case {
    int32_t mode;
    int32_t after;
  };
  for (int32_t sub : {int32_t(kSubStart), int32_t(kSubResumeMenu)}) {
    for (const Case& c : {Case{9, 0}, Case{10, 0}, Case{11, 0}, Case{13, 0}, Case{16, 0}, Case{1, 1}, Case{5, 5},
                          Case{6, 6}, Case{12, 12}, Case{17, 17}}) {
      SetMode(c.mode);
      play->SetSubState(sub);
      EXPECT_EQ(play->GetMode(), c.after) << "mode " << c.mode << " sub-state " << sub;
      EXPECT_EQ(play->GetSubState(), sub);
    }
  }
  // The resume after a load stores the sub-state as it is.
  SetMode(13);
  play->SetSubState(kSubResumeLoad);
  EXPECT_EQ(play->GetMode(), 13);
}

TEST_F(PlayTest, AutoStopInNormalPlayLeavesTheGamePlayable) {
  Load("one\ntwo\n");
  Frame();
  ASSERT_TRUE(Contains("one"));
  ASSERT_EQ(play->GetMode(), 1);
  Press(kInputDown);
  EXPECT_EQ(play->GetMode(), 0);
  // The script's auto stop and skip stop before the next message.
  play->SetState(15);
  play->SetState(14);
  EXPECT_EQ(play->GetMode(), 0);
  Frame();
  EXPECT_TRUE(Contains("two"));
  EXPECT_EQ(play->GetMode(), 1);
  Press(kInputDown);
  EXPECT_EQ(play->GetMode(), 0);
}

TEST_F(PlayTest, StartUpAndResumesBySubState) {
  Load("one\ntwo\n");
  EXPECT_FALSE(play->Update());
  EXPECT_EQ(play->GetSubState(), kSubRunning);
  EXPECT_TRUE(g_sysMessage.IsWindowVisible());
  EXPECT_EQ(play->GetMode(), 1);
  EXPECT_TRUE(HasWidget(0));

  // After a menu: one frame without mode work.
  Frame();
  Press(kInputDown);
  play->SetSubState(kSubResumeMenu);
  EXPECT_FALSE(play->Update());
  EXPECT_EQ(play->GetSubState(), kSubRunning);
  EXPECT_EQ(play->GetMode(), 0);

  // After a load: another pass asked for, waiting for the click or the choice.
  play->SetSubState(kSubResumeLoad);
  EXPECT_TRUE(play->Update());
  EXPECT_EQ(play->GetMode(), 1);
  g_sysSelect.SetCounts(2, 2);
  play->SetSubState(kSubResumeLoad);
  EXPECT_TRUE(play->Update());
  EXPECT_EQ(play->GetMode(), 5);
  g_sysSelect.SetCounts(-1, -1);
}

TEST_F(PlayTest, SkipShowsOneMessageAFrameAndAKeyGivesOneMoreStep) {
  Load("m1\nm2\nm3\nm4\nm5\nm6\n");
  Frame();
  ASSERT_TRUE(Contains("m1"));
  Press('P');
  ASSERT_EQ(play->GetMode(), 13);
  for (const char* expected : {"m2", "m3", "m4"}) {
    Frame();
    EXPECT_EQ(play->GetMode(), 13);
    EXPECT_TRUE(g_sysMessage.GetCurrentMessage().find(expected) != std::string::npos) << expected;
  }
  // A click: the next message comes at once, then skipping ends there.
  play->OnInput(kInputLeft);
  EXPECT_TRUE(Contains("m5"));
  EXPECT_EQ(play->GetMode(), 1);
  g_inputControl.ClearKey();
  Frame();
  EXPECT_TRUE(Contains("m5"));
  Press(kInputDown);
  Frame();
  EXPECT_TRUE(Contains("m6"));
}

TEST_F(PlayTest, SkipWaitsForEffectsAndAKeyDuringTheWaitStopsAfterIt) {
  Load("m1\nm2\nm3\n");
  Frame();
  Press('P');
  play->SetState(8);
  EXPECT_EQ(play->GetMode(), 9);
  Frame();  // effects are idle: skipping goes on
  EXPECT_EQ(play->GetMode(), 13);
  play->SetState(8);
  play->OnInput(kInputEnter);
  g_inputControl.ClearKey();
  EXPECT_EQ(play->GetMode(), 10);
  Frame();  // one more step, then the skip ends at the new message
  EXPECT_EQ(play->GetMode(), 1);
  EXPECT_TRUE(Contains("m2"));
}

TEST_F(PlayTest, SkipAndAutoNeedTheWindow) {
  Load("m1\nm2\n");
  Frame();
  Press(kInputSpace);
  ASSERT_FALSE(g_sysMessage.IsWindowVisible());
  Press('P');
  EXPECT_EQ(play->GetMode(), 1);
  Press('A');
  EXPECT_EQ(play->GetMode(), 1);
  Press(kInputDown);  // no advance while hidden
  EXPECT_EQ(play->GetMode(), 1);
  Press(kInputRight);
  EXPECT_TRUE(g_sysMessage.IsWindowVisible());
  EXPECT_TRUE(HasWidget(0));
  Press('A');
  EXPECT_EQ(play->GetMode(), 16);
}

TEST_F(PlayTest, AutoAdvancesAtTheDeadlineAndInputEndsIt) {
  Load("m1\nm2\nm3\nm4\n");
  System().autoWait = 5;  // 200 ms
  Frame();
  Press('A');
  ASSERT_EQ(play->GetMode(), 16);
  Frame(16);
  EXPECT_TRUE(Contains("m1"));
  Frame(100);
  EXPECT_TRUE(Contains("m1"));
  Frame(100);
  EXPECT_TRUE(Contains("m2"));
  EXPECT_EQ(play->GetMode(), 16);
  // The deadline is armed again for the next message.
  Frame(16);
  EXPECT_TRUE(play->IsAutoTimerArmed());
  EXPECT_TRUE(Contains("m2"));

  // Wait 0: the next frame after the text goes on.
  System().autoWait = 0;
  Frame(300);  // the old deadline has passed: m3, re-armed at once
  EXPECT_TRUE(Contains("m3"));
  Frame(1);
  EXPECT_TRUE(Contains("m4"));

  play->OnInput(kInputLeft);
  Frame();
  EXPECT_EQ(play->GetMode(), 1);
}

TEST_F(PlayTest, TheAutoDelayCountsFromTheEndOfTheTextAnimation) {
  Load("m1\nlong_message_two\nm3\n");
  System().autoWait = 5;  // 200 ms
  System().textSpeed = 100;
  Frame();
  for (int i = 0; i < 200 && g_layerControl.IsGroupBusy(0); ++i) Frame();
  Press('A');
  for (int i = 0; i < 30 && !Contains("long_message_two"); ++i) Frame();
  ASSERT_TRUE(Contains("long_message_two"));
  ASSERT_TRUE(g_layerControl.IsGroupAnimating(0));
  int frames = 0;
  while (g_layerControl.IsGroupAnimating(0) && frames < 500) {
    EXPECT_FALSE(play->IsAutoTimerArmed());
    Frame();
    ++frames;
  }
  ASSERT_GT(frames, 1);
  Frame();
  ASSERT_TRUE(play->IsAutoTimerArmed());
  EXPECT_EQ(play->GetAutoDeadline(), plat::TimeMs() + 200);
  Frame(150);
  EXPECT_TRUE(Contains("long_message_two"));
  Frame(60);
  EXPECT_TRUE(Contains("m3"));
}

TEST_F(PlayTest, TheAutoDeadlineHoldsAcrossTheClockWrap) {
  Load("m1\nm2\n");
  System().autoWait = 5;
  plat::SetClock(0xFFFFFF00u);
  Frame();
  Press('A');
  Frame(16);
  EXPECT_TRUE(Contains("m1"));
  Frame(150);  // the deadline lies past the wrap
  EXPECT_TRUE(Contains("m1"));
  Frame(100);
  EXPECT_TRUE(Contains("m2"));
}

TEST_F(PlayTest, TheMovieWaitEndsByTheEndOrByInputAndDrainsOnlyInput) {
  Load("m1\n");
  Frame();
  plat::MessageQueue& queue = plat::MessageQueue::Main();

  // The movie ended (no player left): the wait ends, the path is forgotten.
  SetMode(7);
  std::snprintf(Record().movie, sizeof Record().movie, "%s", "mM01.mpg");
  queue.Clear();
  queue.Post({plat::kMsgKeyDown, 'S', 0});
  queue.Post({plat::kMsgClose, 0, 0});
  queue.Post({plat::kMsgLButtonDown, 1, 0});
  queue.Post({plat::kMsgApp + 1, 0, 0});
  queue.Post({plat::kMsgKeyUp, 'S', 0});
  play->Update();
  EXPECT_EQ(play->GetMode(), 0);
  EXPECT_EQ(Record().movie[0], '\0');
  std::vector<uint32_t> left;
  plat::Message m;
  while (queue.Peek(&m, true)) left.push_back(m.id);
  EXPECT_EQ(left, (std::vector<uint32_t>{plat::kMsgClose, plat::kMsgApp + 1, plat::kMsgKeyUp}));

  // Input ends the wait and asks for the movie to stop.
  SetMode(7);
  std::snprintf(Record().movie, sizeof Record().movie, "%s", "loop.mpg");
  play->OnInput(kInputLeft);
  EXPECT_EQ(play->GetMode(), 0);
  EXPECT_EQ(Record().movie[0], '\0');
  EXPECT_TRUE(g_sysMain.IsStopMovieRequested());
  EXPECT_EQ(g_inputControl.GetKey(), 0);
  g_sysMain.StopMovie();
  queue.Clear();
}

class PlayChoice : public PlayTest {
 protected:
  void LoadChoice() {
    Load("before\nSelect\ncase \"A\"\nchoseA\nbreak\ncase \"B\"\nchoseB\nbreak\ncase \"C\"\nchoseC\nbreak\n"
         "endselect\nafter\n");
  }
  // Frames until the choices are on screen.
  void ReachChoice() {
    for (int i = 0; i < 5 && play->GetMode() != 5 && play->GetMode() != 6; ++i) {
      Frame();
      if (play->GetMode() == 1) Press(kInputDown);
    }
    ASSERT_TRUE(play->GetMode() == 5 || play->GetMode() == 6) << play->GetMode();
  }
};

TEST_F(PlayChoice, KeysWrapAndEnterDecides) {
  LoadChoice();
  ReachChoice();
  ASSERT_EQ(g_sysSelect.GetShownCount(), 3);
  struct Step {
    int32_t key;
    int32_t selection;
  };
  for (const Step& s : {Step{kInputDown, 12}, Step{kInputUp, 14}, Step{kInputDown, 12}, Step{kInputDown, 13},
                        Step{kInputDown, 14}, Step{kInputDown, 12}, Step{kInputUp, 14}, Step{kInputUp, 13}}) {
    Press(s.key);
    EXPECT_EQ(play->GetSelection(), s.selection);
    EXPECT_EQ(play->GetFocus(), s.selection);
  }
  Press(kInputEnter);
  EXPECT_EQ(play->GetMode(), 0);
  EXPECT_EQ(g_sysSelect.GetShownCount(), -1);
  EXPECT_EQ(play->GetFocus(), -1);
  EXPECT_TRUE(HasWidget(0));
  Frame();
  EXPECT_TRUE(Contains("choseB"));
  // The backlog keeps the chosen text.
  EXPECT_EQ(std::string(g_sysMessage.GetEntry(1).text), msgtest::kChoicePrefix + "B");
}

TEST_F(PlayChoice, HiddenCasesCountOnlyTheOffered) {
  Record().choiceSwitch[0] = 0;
  LoadChoice();
  ReachChoice();
  ASSERT_EQ(g_sysSelect.GetShownCount(), 2);
  Press(kInputDown);  // 12: the first shown case, "B"
  Press(kInputEnter);
  Frame();
  EXPECT_TRUE(Contains("choseB"));
}

// Cases past the ten switches are offered, and their buttons lead to them.
TEST_F(PlayChoice, ButtonsPastTheTenthCaseLeadToTheirOwnCase) {
  std::string source = "Select\n";
  char line[64];
  for (int i = 1; i <= 11; ++i) {
    std::snprintf(line, sizeof line, "case \"c%02d\"\ntook%02d\nbreak\n", i, i);
    source += line;
  }
  Load(source + "endselect\nafter\n");
  struct Case {
    std::vector<int> offered;  // 1-based, as the buttons show them
  };
  for (const Case& c : {Case{{11}}, Case{{1, 2, 3, 4, 11}}}) {
    for (size_t k = 0; k < c.offered.size(); ++k) {
      for (int i = 0; i < 10; ++i)
        Record().choiceSwitch[i] = std::find(c.offered.begin(), c.offered.end(), i + 1) != c.offered.end();
      play->Reset();
      g_sceMain.Rewind();
      ReachChoice();
      ASSERT_EQ(g_sysSelect.GetShownCount(), static_cast<int32_t>(c.offered.size()));
      play->SetFocus(MOSysSelect::kFirstButtonId + static_cast<int32_t>(k));
      Press(kInputEnter);
      Frame();
      std::snprintf(line, sizeof line, "took%02d", c.offered[k]);
      EXPECT_TRUE(Contains(line)) << "button " << k << " shows " << Message();
    }
  }
}

TEST_F(PlayChoice, InvalidFocusAndBarIdsOnAChoiceScreen) {
  LoadChoice();
  ReachChoice();
  for (int32_t focus : {-1, 0, 2, 4, 11, 15, 16, 17, 99}) {
    play->SetFocus(focus);
    Press(kInputEnter);
    EXPECT_EQ(play->GetMode(), 5) << focus;
    EXPECT_EQ(play->GetSubState(), kSubRunning) << focus;
    EXPECT_EQ(g_sysSelect.GetShownCount(), 3) << focus;
  }
  // Right button and Space do not hide the window over choices.
  Press(kInputRight);
  Press(kInputSpace);
  EXPECT_TRUE(g_sysMessage.IsWindowVisible());
  // The settings button still works.
  ASSERT_TRUE(HasWidget(8));
  play->SetFocus(8);
  Press(kInputEnter);
  EXPECT_EQ(play->GetSubState(), kSubLeaving);
  EXPECT_EQ(g_sysMain.GetSwitchTarget(), kStageConfig);
}

TEST_F(PlayChoice, SkipReachingAChoiceResumesOnlyWhenAsked) {
  for (uint8_t after : {0, 1}) {
    SCOPED_TRACE(after);
    System().skipAfterChoice = after;
    g_sysMessage.ClearBacklog();
    play->Reset();
    LoadChoice();
    Frame();
    Press('P');
    ASSERT_EQ(play->GetMode(), 13);
    for (int i = 0; i < 4 && play->GetMode() != 6; ++i) Frame();
    ASSERT_EQ(play->GetMode(), 6);
    Press(kInputDown);
    Press(kInputEnter);
    EXPECT_EQ(play->GetMode(), after ? 13 : 0);
  }
}

// The picture of the newest auto-save is taken again when the choice after
// it comes up, only when that auto-save was written: after one that failed
// (a full disk), the slot before it keeps its picture byte for byte, and the
// failed slot gets none; a later auto-save into the slot replaces it. A
// second choice, and a replay, retake nothing.
TEST_F(PlayChoice, AChoiceRetakesThePictureOnlyOfTheAutoSaveJustWritten) {
  MakeDevice();
  Load("AutoSave\nbefore\nSelect\ncase \"A\"\nchoseA\nbreak\ncase \"B\"\nchoseB\nbreak\nendselect\n"
       "Select\ncase \"C\"\nchoseC\nbreak\ncase \"D\"\nchoseD\nbreak\nendselect\nafter\n");
  namespace fs = std::filesystem;
  auto file = [this](int32_t slot) { return dir / ("cg/pSaveThumb" + std::to_string(slot) + ".png"); };
  auto picture = [&](int32_t slot) { return dir.Read("cg/pSaveThumb" + std::to_string(slot) + ".png"); };
  // To the message between the auto-save and the first choice, then to each choice.
  auto toMessage = [this] {
    play->Reset();
    g_sceMain.Rewind();
    for (int i = 0; i < 5 && play->GetMode() != 1; ++i) Frame();
    ASSERT_EQ(play->GetMode(), 1);
  };
  auto toChoice = [this] {
    for (int i = 0; i < 8 && play->GetMode() != 5; ++i) {
      if (play->GetMode() == 1) Press(kInputDown);  // on from a message
      Frame();
    }
    ASSERT_EQ(play->GetMode(), 5);
  };
  auto choose = [this] {
    Press(kInputDown);
    Press(kInputEnter);
  };
  // Slot 102 holds an earlier auto-save with its picture.
  g_sysSave.GetSlots()[102].used = 1;
  dir.Write("cg/pSaveThumb102.png", "the picture of an earlier auto-save");
  const std::string earlier = picture(102);
  System().autoSaveRing = 3;
  System().lastAutoSaveSlot = 102;

  plat::FailRenameOntoForTests((dir / MOSysSave::kFileName).c_str());
  testing::internal::CaptureStderr();
  toMessage();
  ASSERT_EQ(boxes.size(), 1u) << "the failed auto-save";
  toChoice();
  choose();
  toChoice();  // the second
  testing::internal::GetCapturedStderr();
  plat::FailRenameOntoForTests(nullptr);
  EXPECT_TRUE(picture(102) == earlier) << "slot 102's picture changed";
  EXPECT_FALSE(fs::exists(file(103)));
  EXPECT_FALSE(g_sysSave.IsSlotUsed(103));
  EXPECT_EQ(System().autoSaveRing, 3u);
  EXPECT_EQ(System().lastAutoSaveSlot, 102);

  // Written: the choice after it takes slot 103's picture again, the next
  // choice does not.
  toMessage();
  ASSERT_TRUE(g_sysSave.IsSlotUsed(103));
  ASSERT_TRUE(fs::exists(file(103)));
  fs::remove(file(103));
  toChoice();
  EXPECT_TRUE(fs::exists(file(103))) << "retaken at the choice";
  fs::remove(file(103));
  choose();
  toChoice();
  EXPECT_FALSE(fs::exists(file(103))) << "retaken at the second choice";
  EXPECT_TRUE(picture(102) == earlier) << "slot 102's picture changed";

  // The ring round again: the auto-save into slot 102 replaces its picture.
  System().autoSaveRing = 2;
  toMessage();
  EXPECT_FALSE(picture(102) == earlier) << "slot 102's picture stayed";
  EXPECT_TRUE(fs::exists(file(102)));

  // A scene replay writes no auto-save and retakes nothing.
  fs::remove(file(102));
  System().autoSaveRing = 3;
  Record().replayScene = 1;
  toMessage();
  toChoice();
  EXPECT_FALSE(fs::exists(file(102)));
  EXPECT_FALSE(fs::exists(file(103)));
  Record().replayScene = 0;
  EXPECT_EQ(boxes.size(), 1u);
  for (int32_t slot : {102, 103}) {
    g_sysSave.ClearSlot(slot);
    fs::remove(file(slot));
  }
  g_sysMain.ReleaseThumbnail();
}

TEST_F(PlayChoice, ASelectWithNoOfferedCaseIsReportedInDebugModes) {
  for (int32_t& sw : Record().choiceSwitch) sw = 0;
  LoadChoice();
  ASSERT_TRUE(g_sceMain.LoadScenario("morvelin_sce", kDebugFlagWindow));
  ASSERT_EQ(g_sceMain.GetDebugFlag(), 1);
  testing::internal::CaptureStderr();
  for (int i = 0; i < 5 && play->GetMode() != 5; ++i) {
    Frame();
    if (play->GetMode() == 1) Press(kInputDown);
  }
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_EQ(play->GetMode(), 5);
  EXPECT_EQ(g_sysSelect.GetShownCount(), 0);
  EXPECT_NE(log.find("offers no case"), std::string::npos) << log;
  // Nothing to decide: the keys change nothing.
  Press(kInputDown);
  Press(kInputEnter);
  EXPECT_EQ(play->GetMode(), 5);
}

TEST_F(PlayTest, PageBacklogStaysInRangeAndClosingRestoresTheBar) {
  Load("m1\nm2\nm3\n");
  System().backlogStyle = 1;
  g_sysMessage.ClearBacklog();
  Frame();
  g_sysMessage.ClearBacklog();  // nothing recorded
  Press(kInputUp);
  ASSERT_EQ(play->GetSubState(), kSubBacklogPage);
  EXPECT_EQ(play->GetPageCount(), 0);
  for (int32_t key : {kInputUp, kInputWheelUp, kInputDown, kInputWheelDown}) {
    Press(key);
    EXPECT_EQ(play->GetPageEntry(), 0);
  }
  Press(kInputEsc);
  EXPECT_EQ(play->GetSubState(), kSubResumeMenu);
  EXPECT_TRUE(HasWidget(0));
  Frame();
  EXPECT_EQ(play->GetSubState(), kSubRunning);

  // Two entries (m2, m3): the index goes back to at most 1 and forward to 0.
  Press(kInputDown);
  Frame();
  Press(kInputDown);
  Frame();
  Press(kInputUp);
  ASSERT_EQ(play->GetPageCount(), 2);
  for (int i = 0; i < 5; ++i) Press(kInputUp);
  EXPECT_EQ(play->GetPageEntry(), 1);
  for (int i = 0; i < 5; ++i) Press(kInputDown);
  EXPECT_EQ(play->GetPageEntry(), 0);
  Press(kInputRight);
  Frame();
  // The bar works: skip starts.
  Press('P');
  EXPECT_EQ(play->GetMode(), 13);
}

TEST_F(PlayTest, ListBacklogTakesItsOwnKeysFromTheFirstFrame) {
  Load("m1\nm2\n");
  Frame();
  const int layersBefore = msgtest::InUseLayers();
  Press(kInputUp);
  ASSERT_EQ(play->GetSubState(), kSubBacklogList);
  // Not the menus: the list is open.
  for (int32_t key : {'S', 'L', 'C', 'V', 'Q'}) {
    Press(key);
    EXPECT_EQ(play->GetSubState(), kSubBacklogList);
  }
  // A display-mode change on the first frame rebuilds the list's buttons.
  play->OnDisplayModeChanged();
  EXPECT_TRUE(HasWidget(MOSysMessage::kBacklogClose));
  Frame();
  EXPECT_EQ(play->GetSubState(), kSubBacklogListLoop);
  Press(kInputEsc);
  EXPECT_EQ(play->GetSubState(), kSubResumeMenu);
  Frame();
  EXPECT_EQ(play->GetSubState(), kSubRunning);
  EXPECT_EQ(msgtest::InUseLayers(), layersBefore);
  Press('P');
  EXPECT_EQ(play->GetMode(), 13);
}

TEST_F(PlayTest, EscAndQWithConfirmationsOnAndOff) {
  Load("m1\n");
  struct Case {
    int32_t key;
    uint8_t confirmations;
    int32_t subState;  // after the key (-1: the switch already ran)
    int32_t box;       // shown question, -1 none
    int32_t stage;     // the switch target, -1 none
  };
  for (const Case& c : {Case{kInputEsc, 1, kSubExitBox, 2, -1}, Case{'Q', 1, kSubTitleBox, 0, -1},
                        Case{kInputEsc, 0, -1, -1, kStageQuit}, Case{'Q', 0, kSubLeaving, -1, kStageTitle}}) {
    SCOPED_TRACE(c.key);
    SCOPED_TRACE(int(c.confirmations));
    play->Reset();
    g_sceMain.Rewind();
    g_sysMain.SetStageNo(kStagePlay);
    System().confirmations = c.confirmations;
    Frame();
    Press(c.key);
    if (c.subState >= 0) {
      EXPECT_EQ(play->GetSubState(), c.subState);
    }
    EXPECT_EQ(g_systemMessageBox.GetOpenId(), c.box);
    if (c.stage == kStageQuit) {
      EXPECT_EQ(g_sysMain.GetStageNo(), kStageQuit);
    }
    if (c.stage == kStageTitle) {
      EXPECT_EQ(g_sysMain.GetSwitchTarget(), kStageTitle);
    }
    if (c.box >= 0) {
      // A click beside the box does nothing; Esc answers no.
      play->SetFocus(-1);
      Press(kInputLeft);
      EXPECT_EQ(play->GetSubState(), c.subState);
      EXPECT_EQ(play->GetMode(), 1);
      Press(kInputEsc);
      EXPECT_EQ(g_systemMessageBox.GetOpenId(), -1);
      EXPECT_EQ(play->GetSubState(), kSubRebuild);
      Frame();
      EXPECT_EQ(play->GetSubState(), kSubRunning);
      EXPECT_TRUE(HasWidget(0));
    }
    g_sysMain.SetStageNo(kStagePlay);
    g_layerControl.FreeLayer(5299);
  }
}

// In the run mode (and the animation stage) input does nothing, unless the
// story runs on without reaching a wait: then Esc and the bar's title button
// ask their questions, and nothing else acts.
TEST_F(PlayTest, RunModeTakesEscAndTheTitleButtonOnlyWhileTheStoryRunsOn) {
  Load("m1\nm2\n");
  Frame();
  Press(kInputDown);
  ASSERT_EQ(play->GetMode(), 0);
  ASSERT_FALSE(g_sceMain.IsRunningOn());
  play->SetFocus(10);
  for (int32_t key : {int32_t(kInputEsc), int32_t(kInputLeft), int32_t(kInputRight), int32_t('Q')}) {
    Press(key);
    EXPECT_EQ(play->GetSubState(), kSubRunning) << key;
    EXPECT_EQ(g_systemMessageBox.GetOpenId(), -1) << key;
  }
  Frame();
  EXPECT_TRUE(Contains("m2"));

  g_sceMain.ResetForTests();
  Load("AnimeStage\n$ L\ng L\n");
  play->Reset();
  Frame();
  ASSERT_EQ(play->GetMode(), 17);
  ASSERT_TRUE(g_sceMain.IsRunningOn());
  play->SetFocus(-1);
  for (int32_t key : {int32_t(kInputLeft), int32_t(kInputRight), int32_t('Q'), int32_t('S')}) {
    Press(key);
    EXPECT_EQ(play->GetSubState(), kSubRunning) << key;
    EXPECT_TRUE(g_sysMessage.IsWindowVisible()) << key;
  }
  play->SetFocus(10);
  Press(kInputLeft);
  EXPECT_EQ(play->GetSubState(), kSubTitleBox);
  EXPECT_EQ(g_systemMessageBox.GetOpenId(), 0);
  Press(kInputEsc);  // no
  Frame();
  ASSERT_EQ(play->GetSubState(), kSubRunning);
  EXPECT_TRUE(g_sceMain.IsRunningOn());
  Press(kInputEsc);
  EXPECT_EQ(play->GetSubState(), kSubExitBox);
  EXPECT_EQ(g_systemMessageBox.GetOpenId(), 2);
}

TEST_F(PlayTest, EscAndQOnAHiddenWindowOnlyShowIt) {
  Load("m1\n");
  for (int32_t key : {int32_t(kInputEsc), int32_t('Q')}) {
    Frame();
    Press(kInputSpace);
    ASSERT_FALSE(g_sysMessage.IsWindowVisible());
    Press(key);
    EXPECT_TRUE(g_sysMessage.IsWindowVisible()) << key;
    EXPECT_EQ(play->GetSubState(), kSubRunning) << key;
    EXPECT_EQ(g_systemMessageBox.GetOpenId(), -1) << key;
  }
}

TEST_F(PlayTest, ConfirmationKeysAndADisplayModeChangeWhileTheBoxIsOpen) {
  Load("m1\n");
  Frame();
  Press(kInputEsc);
  ASSERT_EQ(play->GetSubState(), kSubExitBox);
  Press(kInputLeftArrow);
  EXPECT_EQ(play->GetFocus(), MOSystemMessageBox::kYes);
  Press(kInputRightArrow);
  EXPECT_EQ(play->GetFocus(), MOSystemMessageBox::kNo);
  Press(kInputRightArrow);
  EXPECT_EQ(play->GetFocus(), MOSystemMessageBox::kYes);
  g_sysMain.SetWindowed(false);
  EXPECT_EQ(play->GetSubState(), kSubExitBox);
  EXPECT_EQ(g_systemMessageBox.GetOpenId(), 2);
  ASSERT_TRUE(HasWidget(MOSystemMessageBox::kNo));
  play->SetFocus(MOSystemMessageBox::kNo);
  Press(kInputEnter);
  EXPECT_EQ(g_systemMessageBox.GetOpenId(), -1);
  EXPECT_EQ(play->GetSubState(), kSubRebuild);
  Frame();
  Press('P');
  EXPECT_EQ(play->GetMode(), 13);
}

}  // namespace
}  // namespace playtest

namespace playtest {
namespace {

class PlaySaveLoad : public PlayTest {
 protected:
  void TearDown() override {
    for (int32_t n = 0; n < MOSysSave::kSlotCount; ++n) g_sysSave.ClearSlot(n);
    PlayTest::TearDown();
  }
  // Through the stage manager: to the load screen, back with slot n
  // loaded, then the resume frame.
  void LoadAndResume(int32_t n) {
    g_sysMain.ChangeStage(kStageLoad, kStagePlay, true);
    ASSERT_EQ(play->GetSubState(), kSubResumeMenu);
    g_sysMain.SetPendingLoadSlot(n);
    g_sysMain.ChangeStage(kStagePlay, kStageLoad, true);
    ASSERT_EQ(g_sysMain.GetStageNo(), kStagePlay);
    ASSERT_EQ(play->GetSubState(), kSubResumeLoad);
    Frame();
  }
  static int CountGroup(int32_t group) { return static_cast<int>(msgtest::Snapshot(group).size()); }
};

TEST_F(PlaySaveLoad, AMessageSavedAndLoadedShowsOnceAndOneClickAdvances) {
  Load("m1\nm2\nm3\n");
  Frame();
  Press(kInputDown);
  Frame();
  ASSERT_TRUE(Contains("m2"));
  ASSERT_TRUE(g_sysSave.SaveSlot(3));
  const int glyphs = CountGroup(0);
  Press(kInputDown);
  Frame();
  ASSERT_TRUE(Contains("m3"));

  LoadAndResume(3);
  EXPECT_EQ(play->GetMode(), 1);
  EXPECT_TRUE(Contains("m2"));
  EXPECT_EQ(g_sysMessage.GetBacklogCount(), 1);
  EXPECT_EQ(CountGroup(0), glyphs);
  EXPECT_TRUE(HasWidget(0));
  Press(kInputDown);
  Frame();
  EXPECT_TRUE(Contains("m3"));
  EXPECT_EQ(play->GetMode(), 1);
}

TEST_F(PlaySaveLoad, AChoiceSavedAndLoadedShowsOneCaptionSetAndLeadsToTheCase) {
  Load("before\nSelect\ncase \"A\"\nchoseA\nbreak\ncase \"B\"\nchoseB\nbreak\nendselect\nafter\n");
  for (int i = 0; i < 5 && play->GetMode() != 5; ++i) {
    Frame();
    if (play->GetMode() == 1) Press(kInputDown);
  }
  ASSERT_EQ(play->GetMode(), 5);
  const int captions = CountGroup(112);
  ASSERT_GT(captions, 0);
  ASSERT_TRUE(g_sysSave.SaveSlot(4));
  Press(kInputDown);
  Press(kInputEnter);
  Frame();
  ASSERT_TRUE(Contains("choseA"));

  LoadAndResume(4);
  EXPECT_EQ(play->GetMode(), 5);
  EXPECT_EQ(g_sysSelect.GetShownCount(), 2);
  EXPECT_EQ(CountGroup(112), captions);
  Press(kInputDown);
  Press(kInputDown);
  Press(kInputEnter);
  Frame();
  EXPECT_TRUE(Contains("choseB"));
}

TEST_F(PlayTest, AfterEachMenuAndBacklogViewTheBarWorksAndNothingIsLeftOver) {
  std::string source;
  for (int i = 10; i < 40; ++i) source += "m" + std::to_string(i) + "\n";  // all as long
  Load(source);
  Frame();
  Frame();
  const int layers = msgtest::InUseLayers();
  const int textures = g_textureControl.GetTextureCount();
  struct Case {
    int32_t key;
    int32_t stage;     // the menu the key opens, -1 for a backlog view
    uint32_t backlog;  // backlog style for Up
  };
  for (const Case& c : {Case{'S', kStageSave, 0}, Case{'L', kStageLoad, 0}, Case{'C', kStageConfig, 0},
                        Case{'V', kStageSound, 0}, Case{kInputUp, -1, 0}, Case{kInputUp, -1, 1}}) {
    SCOPED_TRACE(c.key);
    System().backlogStyle = c.backlog;
    Press(c.key);
    if (c.stage >= 0) {
      ASSERT_EQ(play->GetSubState(), kSubLeaving);
      ASSERT_EQ(g_sysMain.GetSwitchTarget(), c.stage);
      g_sysMain.ChangeStage(c.stage, kStagePlay, true);
      g_sysMain.ChangeStage(kStagePlay, c.stage, true);
      EXPECT_EQ(play->GetSubState(), kSubResumeMenu);
    } else {
      Frame();
      Press(kInputEsc);
    }
    Frame();
    EXPECT_EQ(play->GetSubState(), kSubRunning);
    EXPECT_EQ(msgtest::InUseLayers(), layers);
    EXPECT_EQ(g_textureControl.GetTextureCount(), textures);
    // The skip button: focus on it and click.
    ASSERT_TRUE(HasWidget(0));
    play->SetFocus(0);
    Press(kInputLeft);
    EXPECT_EQ(play->GetMode(), 13);
    Frame();
    Press(kInputEnter);  // one more step, then skipping ends
    EXPECT_EQ(play->GetMode(), 1);
    Frame();
    Frame();
  }
}

}  // namespace
}  // namespace playtest

namespace playtest {
namespace {

// A populated record saved, the slots and the record forgotten as in a new
// run, the save file read back and the slot restored through the real scene
// composer, layers and texture cache.
TEST_F(PlayTest, APopulatedRecordSavedAndRestoredFromTheFile) {
  WriteSheet(*sheets, "bg01", 1024, 768);
  WriteSheet(*sheets, "chA", 200, 400);
  WriteSheet(*sheets, "chB", 240, 400);
  Load("m1\nm2\n");
  Frame();
  MOSaveSlot& r = Record();
  r.resumeOffset = 8;
  std::snprintf(r.background, sizeof r.background, "%s", "bg01");
  r.backgroundX = -10;
  r.backgroundY = 20;
  std::snprintf(r.character[1], sizeof r.character[1], "%s", "chA");
  r.characterX[1] = 300;
  r.characterY[1] = 40;
  std::snprintf(r.character[3], sizeof r.character[3], "%s", "chB");
  r.characterX[3] = 700;
  r.characterY[3] = 10;
  r.musicTrack = 2;
  std::snprintf(r.ambient[0], sizeof r.ambient[0], "%s", "amb_wind");
  std::snprintf(r.ambient[5], sizeof r.ambient[5], "%s", "amb_rain");
  r.fill[3] = 0;
  ASSERT_TRUE(g_sysSave.SaveSlot(5));

  for (int32_t n = 0; n < MOSysSave::kSlotCount; ++n) g_sysSave.ClearSlot(n);
  g_sysSave.ResetCurrent();
  ASSERT_TRUE(g_sysSave.Load());
  ASSERT_TRUE(g_sysSave.IsSlotUsed(5));

  struct Counts {
    int layers;
    int textures;
  };
  // As the load screen does it: play left for it, then back with the slot.
  auto restore = [&] {
    g_sysMain.SetStageNo(kStagePlay);
    g_sysMain.ChangeStage(kStageLoad, kStagePlay, true);
    g_sysMain.SetPendingLoadSlot(5);
    g_sysMain.ChangeStage(kStagePlay, kStageLoad, true);
    EXPECT_EQ(play->GetSubState(), kSubResumeLoad);
    for (int i = 0; i < 10; ++i) Frame();
    return Counts{msgtest::InUseLayers(), g_textureControl.GetTextureCount()};
  };
  const Counts first = restore();

  const MOLayer& bg = *g_layerControl.GetLayer(kLayerBackground);
  EXPECT_TRUE(bg.inUse);
  EXPECT_TRUE(bg.visible);
  EXPECT_TRUE(bg.texture);
  EXPECT_EQ(bg.width, 1024u);
  EXPECT_EQ(bg.x, -10.0f);
  EXPECT_EQ(bg.y, 20.0f);
  struct Character {
    int32_t position;
    const char* name;
    float centre, top, width;
  };
  for (const Character& c : {Character{1, "chA", 300, 40, 200}, Character{3, "chB", 700, 10, 240}}) {
    const MOLayer& l =
        *g_layerControl.GetLayer(MOSysDrawEffect::CharacterLayerId(MOSysDrawEffect::SlotOfPosition(c.position)));
    EXPECT_TRUE(l.inUse) << c.name;
    EXPECT_TRUE(l.texture) << c.name;
    EXPECT_EQ(static_cast<float>(l.width), c.width) << c.name;
    EXPECT_EQ(l.x + c.width / 2, c.centre) << c.name;
    EXPECT_EQ(l.y, c.top) << c.name;
  }
  // The record is the slot, and the scenario waits at its first message.
  EXPECT_STREQ(Record().ambient[5], "amb_rain");
  EXPECT_EQ(Record().resumeOffset, 8);
  EXPECT_TRUE(Contains("m1"));
  EXPECT_EQ(play->GetMode(), 1);

  // Restoring again gives back what the first restore took: nothing grows.
  const Counts second = restore();
  EXPECT_EQ(second.layers, first.layers);
  EXPECT_EQ(second.textures, first.textures);
}

}  // namespace
}  // namespace playtest
