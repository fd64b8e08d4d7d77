// Flow, flag and game-state instructions against the recording host.
#include <algorithm>
#include <climits>
#include <set>

#include "tests/scenario/SceRunSupport.h"

#include "scenario/MOSceCompileText.h"
#include "scenario/MOSceOpcode.h"

namespace {

using namespace scerun;
using scetest::B;
using scetest::D;
using scetest::Flag;
using scetest::Imm;

using Flow = RunFixture;

// The text of the message a pass ended on, "" when none.
std::string Shown(const Lines& calls) {
  for (const std::string& l : calls) {
    if (l.rfind("ShowMessage(null,null,", 0) == 0) return l.substr(22, l.size() - 22 - 3);
  }
  return "";
}

TEST_F(Flow, ComparisonsAreSignedAndJumpOrCallOnlyWhenTheyHold) {
  struct Case {
    int32_t value;
    const char* test;
    int32_t operand;
    bool holds;
  };
  const Case cases[] = {
      {10, ">=", 10, true}, {9, ">=", 10, false}, {-5, "<", -2, true},   {-2, "<", -5, false},
      {-1, ">", -2, true},  {-3, "<=", -3, true}, {-3, "!=", -3, false}, {-7, "=", -7, true},
      {0, "==", 1, false},  {-1, ">", 0, false},  {INT_MIN, "<", INT_MAX, true},
  };
  for (const Case& c : cases) {
    for (const char* flag : {"f3", "g3"}) {
      for (const char* keyword : {"FlagCheck", "FlagCheckG"}) {
        const std::string line = std::string(keyword) + " " + flag + " " + c.test + " " + std::to_string(c.operand);
        SCOPED_TRACE(line + " with " + std::to_string(c.value));
        g_sceMain.ResetForTests();
        host.record = MOSaveSlot{};
        Load(line + " yes\nno\n$ yes\nyes\n");
        (flag[0] == 'g' ? host.system.globalFlags : host.record.localFlags)[3] = c.value;
        EXPECT_EQ(Shown(Pass()), c.holds ? "yes" : "no");
        // FlagCheckG calls: the return offset is just after its label operand.
        const bool call = keyword[9] == 'G' && c.holds;
        EXPECT_EQ(host.record.gosubDepth, call ? 1 : 0);
        if (call) {
          EXPECT_EQ(host.record.gosubReturn[0], 8 + 1 + 3 + 5 + 4);
        }
      }
    }
  }
}

TEST_F(Flow, GosubAndReturnNestUpToTenCalls) {
  // Return with no call pending goes on with the next instruction.
  Load("Return\nfirst\ngs a\nback\nProgram 0 0\n$ a\ngs b\nReturn\n$ b\ninner\nReturn\n");
  EXPECT_EQ(Shown(Pass()), "first");
  EXPECT_EQ(Shown(Pass()), "inner");
  EXPECT_EQ(host.record.gosubDepth, 2);
  EXPECT_EQ(Shown(Pass()), "back");
  EXPECT_EQ(host.record.gosubDepth, 0);

  // The eleventh call shows the limit box and goes on after its label.
  g_sceMain.ResetForTests();
  host.record = MOSaveSlot{};
  Load("$ top\nFlagAdd f1 1\nFlagCheck f1 > 11 out\ngs top\nafter\n$ out\nout\n");
  const Lines calls = Pass();
  const std::string box =
      "MessageBox(GOSUB\x82\xc5\x94\xf2\x82\xd7\x82\xe9\x8c\xc0\x8a\x45\x82\xf0\x92\xb4\x82\xa6\x82\xdc\x82\xb5\x82\xbd)";
  EXPECT_EQ(std::count(calls.begin(), calls.end(), box), 1);
  EXPECT_EQ(Shown(calls), "after");
  EXPECT_EQ(host.record.gosubDepth, 10);
  EXPECT_EQ(host.record.localFlags[1], 11);
}

TEST_F(Flow, DepthAboveTenFromASaveCountsAsTen) {
  Load("gs a\nend\nReturn\nProgram 0 0\n$ a\nsub\n");
  host.record.gosubDepth = 200;
  host.record.gosubReturn[9] = 8;
  const Lines calls = Pass();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].rfind("MessageBox(", 0), 0u);
  EXPECT_EQ(Shown(calls), "end");  // no jump without a frame
  EXPECT_EQ(host.record.gosubDepth, 10);
  // The Return pops the tenth frame (back to the start), and the call there
  // pushes one again.
  EXPECT_EQ(Shown(Pass()), "sub");
  EXPECT_EQ(host.record.gosubDepth, 10);
  EXPECT_EQ(host.record.gosubReturn[9], 8 + 5);
}

TEST_F(Flow, ArithmeticWrapsAndImpossibleDivisionsLeaveTheFlag) {
  struct Case {
    const char* op;
    int32_t start;
    int32_t operand;
    int32_t result;
  };
  const Case cases[] = {
      {"FlagAdd", INT_MAX, 1, INT_MIN},   {"FlagSub", INT_MIN, 1, INT_MAX},  {"FlagMul", 65536, 65536, 0},
      {"FlagMul", -3, 7, -21},            {"FlagDiv", -7, 2, -3},            {"FlagExc", -7, 2, -1},
      {"FlagExc", 7, -2, 1},              {"FlagDiv", 5, 0, 5},              {"FlagExc", 5, 0, 5},
      {"FlagDiv", INT_MIN, -1, INT_MIN},  {"FlagExc", INT_MIN, -1, INT_MIN}, {"FlagSet", 4, -4, -4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + std::to_string(c.start) + " " + std::to_string(c.operand));
    g_sceMain.ResetForTests();
    Load(std::string(c.op) + " f2 " + std::to_string(c.operand) + "\nend\n");
    host.record.localFlags[2] = c.start;
    Pass();
    EXPECT_EQ(host.record.localFlags[2], c.result);
  }
}

TEST_F(Flow, FlagRandDrawsFromTheProcessSequence) {
  struct Case {
    int32_t low, high;
    int32_t min, max;
  };
  for (const Case& c : {Case{5, 5, 5, 6}, Case{1, 6, 1, 6}, Case{3, -4, 3, 4}, Case{-3, -1, -3, -1}}) {
    SCOPED_TRACE(std::to_string(c.low) + " " + std::to_string(c.high));
    g_sceMain.ResetForTests();
    Load("$ top\nFlagRand f1 " + std::to_string(c.low) + " " + std::to_string(c.high) + "\nKeyWait\ng top\n");
    plat::SeedRandom(1234);
    uint32_t state = 1234;
    std::set<int32_t> seen;
    for (int i = 0; i < 200; ++i) {
      Pass();
      state = state * 214013u + 2531011u;
      const int32_t draw = static_cast<int32_t>((state >> 16) & 0x7FFF);
      int64_t span = static_cast<int64_t>(c.high) - c.low;
      if (span <= 0) span = 1;
      ASSERT_EQ(host.record.localFlags[1], c.low + draw % (span + 1));
      seen.insert(host.record.localFlags[1]);
    }
    EXPECT_EQ(*seen.begin(), c.min);
    EXPECT_EQ(*seen.rbegin(), c.max);
    EXPECT_EQ(seen.size(), static_cast<size_t>(c.max - c.min + 1));
  }
}

TEST_F(Flow, GlobalWritesSaveTheSystemFileOnceEachAndLocalsNever) {
  Load("FlagSet g5 1\nFlagAdd g5 2\nFlagRand g6 1 3\nFlagGetMovie g7\n"
       "FlagSet f5 1\nFlagAdd f5 1\nTimeGet g8\nSkipGet g9\nCtrlGet g10\nMemoryGet g11\nend\n");
  host.system.movies = 1;
  Pass();
  EXPECT_EQ(host.systemSaves, 4);
  EXPECT_EQ(host.system.globalFlags[5], 3);
  EXPECT_EQ(host.system.globalFlags[7], 1);
  EXPECT_EQ(host.record.localFlags[5], 2);
}

TEST_F(Flow, QueriesStoreTheirValuesAndNotifyTheFlagWindowInDebugModes) {
  const std::string source = "TimeGet f1\nSkipGet f2\nCtrlGet g3\nMemoryGet f4\nFlagSet g5 1\nend\n";
  Load(source);
  host.now = 0xFFFFFFF0u;
  host.ctrl = true;
  host.stage.mode = 13;
  host.record.replayScene = 4;
  const Lines calls = Pass();
  EXPECT_EQ(host.record.localFlags[1], -16);
  EXPECT_EQ(host.record.localFlags[2], 1);
  EXPECT_EQ(host.system.globalFlags[3], 1);
  EXPECT_EQ(host.record.localFlags[4], 4);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "SaveSystem"), 1);
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& l) { return l.rfind("Flag", 0) == 0; }),
            0);
  // Loaded for a debug mode, every flag write reaches the flag window.
  g_sceMain.ResetForTests();
  Load(source);
  ASSERT_TRUE(g_sceMain.LoadScenario("morvelin_sce", kDebugFlagWindow));
  host.Take();
  host.ctrl = false;
  host.stage.mode = 0;
  const Lines debug = Pass();
  const Lines expected = {"FlagChanged(63,1)", "FlagChanged(63,2)", "FlagChanged(64,3)", "FlagChanged(63,4)",
                          "FlagChanged(64,5)", "SaveSystem",        "ShowMessage(null,null,end,0)",
                          "Request(1)"};
  EXPECT_EQ(debug, expected);
  EXPECT_EQ(host.record.localFlags[2], 0);
}

TEST_F(Flow, FlagNumbersOutsideTheFlagsReadAsZeroAndAreNeverWritten) {
  host.record.localFlags[1] = 9;
  LoadCode(B({kOpFlagSet}) + Flag(0x3F, 1) + Flag(0x40, 900) +  // f1 = g900: 0
           B({kOpFlagSet}) + Flag(0x40, 800) + Imm(5) +           // g800 stays
           B({kOpFlagSet}) + Imm(7) + Imm(5) +                    // no flag at all
           B({kOpFlagAdd}) + Flag(0x3F, 2) + B({0x99}) +          // unknown kind: 0
           B({kOpFlagCheckEq}) + Flag(0x3F, 65535) + Imm(0) + D(8) + B({kOpMessage}) + D(0) + D(0));
  host.record.localFlags[1] = 9;
  host.record.localFlags[2] = 3;
  host.system.globalFlags[800] = 11;
  const Lines calls = Pass();
  EXPECT_EQ(host.record.localFlags[1], 0);
  EXPECT_EQ(host.system.globalFlags[800], 11);
  EXPECT_EQ(host.record.localFlags[2], 3);
  EXPECT_EQ(host.systemSaves, 0);
  EXPECT_EQ(Shown(calls), "t");  // a refused flag takes no jump
}

TEST_F(Flow, RefusedFlagsInALoopAreLoggedOnceEachAndUpToABound) {
  // A damaged image: 1,200 writes to distinct refused flags, and one of them
  // again, in a loop without a wait.
  std::string code;
  for (int n = 800; n < 2000; ++n) code += B({kOpFlagSet}) + Flag(0x3F, static_cast<uint16_t>(n)) + Imm(1);
  code += B({kOpFlagSet}) + Flag(0x40, 800) + Imm(1) + B({kOpGoto}) + D(8);
  LoadCode(code);
  for (int pass = 0; pass < 5; ++pass) Pass();
  const std::string log = Log();
  const std::string stop = std::string(kTextRunReportsStopped) + "\r\n";
  auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(kTextFlagNumber1), static_cast<size_t>(MOSceMain::kMaxRunReports));
  EXPECT_EQ(count(std::string(kTextFlagNumber1) + "800" + kTextFlagNumber2), 1u);
  EXPECT_EQ(count(std::string(kTextFlagNumber1) + "1799" + kTextFlagNumber2), 1u);
  EXPECT_EQ(count(std::string(kTextFlagNumber1) + "1800" + kTextFlagNumber2), 0u);
  EXPECT_EQ(count(stop), 1u);
  EXPECT_EQ(log.substr(log.size() - stop.size()), stop);
  // Met in play, where no source line is read.
  EXPECT_EQ(count("(Line:"), 0u);
  EXPECT_LT(log.size(), 200000u);
}

TEST_F(Flow, UnlocksMarkOnceAndSaveOnlyWhenNew) {
  host.cgNames = {"ev01", "ev02"};
  host.mvNames = {"op", "ed"};
  Load("FlagCg EV02\nFlagCg ev02\nFlagCg missing\nFlagAnime ED\nFlagAnime ed\nVS 7\nVS 7\nVS 250\n"
       "CF Ev01\nCF ev01\nCF nothing\nend\n");
  const Lines calls = Pass();
  EXPECT_EQ(host.system.pictureSeen[1], 1);
  EXPECT_EQ(host.system.pictureSeen[0], 1);
  EXPECT_EQ(host.system.movieSeen[1], 1);
  EXPECT_EQ(host.system.sceneUnlocked[7], 1);
  EXPECT_EQ(host.systemSaves, 4);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetBackground(Ev01,0,null)"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetBackground(nothing,0,null)"), 1);
}

TEST_F(Flow, NamesPastTheSeenMarksAreNeverMarked) {
  for (int i = 0; i <= 800; ++i) host.cgNames.push_back("cg" + std::to_string(i));
  for (int i = 0; i <= 200; ++i) host.mvNames.push_back("mv" + std::to_string(i));
  Load("FlagCg cg800\nCF cg800\nFlagAnime mv200\nFlagCg cg799\nFlagAnime mv199\nKeyWait\n");
  Pass();
  EXPECT_EQ(host.systemSaves, 2);
  EXPECT_EQ(host.system.pictureSeen[799], 1);
  EXPECT_EQ(host.system.movieSeen[199], 1);
  // The ints just past both tables are untouched.
  EXPECT_EQ(host.system.sceneUnlocked[0], 0);
  EXPECT_EQ(host.system.readMarks[0], 0);
}

TEST_F(Flow, WaitSetsTheDeadlineAndWaitsUnlessCtrlIsHeld) {
  Load("Wait 1000\nWait 0x10\nend\n");
  bool result = true;
  EXPECT_EQ(Pass(&result), (Lines{"SetWaitDeadline(1000)", "Request(12)"}));
  EXPECT_FALSE(result);
  host.ctrl = true;
  EXPECT_EQ(Pass(&result), (Lines{"SetWaitDeadline(16)"}));
  EXPECT_FALSE(result);
}

TEST_F(Flow, AnimationStageKeepsAndRestoresTheMode) {
  for (const int mode : {0, 13, 16}) {
    g_sceMain.ResetForTests();
    Load("AnimeStage\nFlagSet f1 1\nAnimeStageEnd\nend\n");
    host.stage.mode = mode;
    EXPECT_EQ(StepOnce(), kOpAnimeStage);
    host.stage.mode = 17;
    StepOnce();
    EXPECT_EQ(StepOnce(), kOpAnimeStageEnd);
    EXPECT_EQ(host.Take(), (Lines{"Request(17)", "Request(" + std::to_string(mode) + ")"}));
  }
}

TEST_F(Flow, AutoSaveUsesTheTenSlotsInTurn) {
  Load("$ top\nAS\nKeyWait\ng top\n");
  host.system.autoSaveRing = 9;
  Pass();
  EXPECT_EQ(host.system.autoSaveRing, 0u);
  EXPECT_EQ(host.system.lastAutoSaveSlot, 109);
  // The resume offset is just after the AutoSave: the KeyWait.
  EXPECT_EQ(static_cast<uint32_t>(host.record.resumeOffset), g_sceMain.GetCursor() - 1);
  // The system file has the ring past the slot before the slot is written,
  // and the slot as the last auto-save after.
  EXPECT_EQ(Pass(), (Lines{"ApplySaveComment(top)", "CaptureThumbnail", "SaveSystemNow(ring 1, last 109)",
                           "SaveSlot(100)", "SaveThumbnail(100)", "SaveSystem", "Request(2)"}));
  EXPECT_EQ(host.system.autoSaveRing, 1u);
  // A counter from a damaged file is taken mod 10.
  host.system.autoSaveRing = 23;
  Pass();
  EXPECT_EQ(host.system.lastAutoSaveSlot, 103);
  EXPECT_EQ(host.system.autoSaveRing, 4u);
  // A scene replay saves nothing: no slot, no picture, no ring step.
  host.record.replayScene = 2;
  host.record.resumeOffset = 0;
  EXPECT_EQ(Pass(), (Lines{"ApplySaveComment(top)", "Request(2)"}));
  EXPECT_EQ(host.system.lastAutoSaveSlot, 103);
  EXPECT_EQ(host.system.autoSaveRing, 4u);
}

// A slot that did not reach the disk moves nothing on: no picture, the ring
// (back in the system file too) and the last auto-save as they were. The
// player is told at the first such auto-save of the run only.
TEST_F(Flow, AFailedAutoSaveMovesNothingOnAndIsToldOnce) {
  Load("$ top\nAS\nKeyWait\ng top\n");
  host.system.autoSaveRing = 4;
  host.system.lastAutoSaveSlot = 103;
  host.saveFails = true;
  const Lines failed = {"ApplySaveComment(top)", "CaptureThumbnail", "SaveSystemNow(ring 5, last 103)",
                        "SaveSlot(104)", "SaveSystem"};
  const Lines first = Pass();
  ASSERT_EQ(first.size(), 7u);
  EXPECT_EQ(Lines(first.begin(), first.begin() + 5), failed);
  EXPECT_EQ(first[5].rfind("MessageBox(", 0), 0u) << first[5];
  EXPECT_NE(first[5].find("\x81\x75morvelin_save.dat\x81\x76"), std::string::npos) << first[5];
  EXPECT_EQ(first[6], "Request(2)");
  Lines again = failed;
  again.push_back("Request(2)");
  EXPECT_EQ(Pass(), again);
  EXPECT_EQ(host.system.autoSaveRing, 4u);
  EXPECT_EQ(host.system.lastAutoSaveSlot, 103);
  // The next one that reaches the disk takes the slot the failed ones meant.
  host.saveFails = false;
  EXPECT_EQ(Pass(), (Lines{"ApplySaveComment(top)", "CaptureThumbnail", "SaveSystemNow(ring 5, last 103)",
                           "SaveSlot(104)", "SaveThumbnail(104)", "SaveSystem", "Request(2)"}));
  EXPECT_EQ(host.system.autoSaveRing, 5u);
  EXPECT_EQ(host.system.lastAutoSaveSlot, 104);
}

TEST_F(Flow, LeavingTheInGameScreen) {
  struct Case {
    const char* line;
    Lines calls;
  };
  const Case cases[] = {
      {"Program 0 0", {"ChangeStage(1,6,0)", "StopAnime(90)", "Request(14)", "SubState(5)"}},
      {"Program 2 0", {"ChangeStage(24,6,0)", "StopAnime(90)", "Request(14)", "SubState(5)"}},
      {"Program 5 0\nKeyWait", {}},
      {"CSL", {"ChangeStage(23,6,0)", "SubState(5)"}},
      {"VE\nKeyWait", {"Request(2)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    g_sceMain.ResetForTests();
    Load(std::string("KeyWait\n") + c.line + "\nend\n");
    Pass();
    EXPECT_EQ(host.record.resumeOffset, 8);
    EXPECT_EQ(Pass(), c.calls);
  }
  // The card-select stage keeps its own offset until the next step.
  EXPECT_EQ(host.record.cardResumeOffset, 0);
  g_sceMain.ResetForTests();
  Load("FlagSet f1 1\nCSL\nend\n");
  Pass();
  EXPECT_EQ(host.record.cardResumeOffset, 8 + 9);
  // The end of a scene replay goes back to the scene list and ends the pass.
  g_sceMain.ResetForTests();
  Load("VE\nend\n");
  host.record.replayScene = 2;
  EXPECT_EQ(StepOnce(), 145);
  EXPECT_EQ(host.Take(), (Lines{"ChangeStage(4,6,0)", "SubState(5)"}));
}

TEST_F(Flow, SaveStatusAndLabelsFillTheCaption) {
  Load("SS short\n$ chapter2\nend\n");
  EXPECT_EQ(Pass(), (Lines{"ApplySaveComment(chapter2)", "Request(14)", "ShowMessage(null,null,end,0)", "Request(1)"}));
  EXPECT_STREQ(host.record.caption, "short");
  // The longest text an image holds fits the caption whole.
  g_sceMain.ResetForTests();
  const std::string longest(999, 'a');
  Load("SS " + longest + "\nend\n");
  Pass();
  EXPECT_EQ(std::string(host.record.caption), longest);
}

}  // namespace
