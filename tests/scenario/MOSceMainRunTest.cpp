// The interpreter core: passes, the busy test, the case search, read marks,
// the end of the code and a loop without a wait; one table over every opcode.
#include "tests/scenario/SceRunSupport.h"

#include "scenario/MOSceOpcode.h"

namespace {

using namespace scerun;
using scetest::B;
using scetest::D;
using scetest::Flag;
using scetest::Imm;
using scetest::W;

using Interpreter = RunFixture;

std::string Imms(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += Imm(i + 1);
  return s;
}
std::string Dws(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += D(static_cast<uint32_t>(i + 1));
  return s;
}

// Every opcode, with its operands: run mode and the case search leave the
// cursor at the same offset (jumps here aim just past themselves), and the
// search calls nothing but the read mark's request.
TEST_F(Interpreter, EveryOpcodeConsumesTheSameBytesInRunAndSearchMode) {
  const std::string lf = Flag(0x3F, 1);
  const auto jump = [](const std::string& prefix) { return prefix + D(static_cast<uint32_t>(8 + prefix.size() + 4)); };
  const std::vector<std::string> cases = {
      B({kOpVideoStart, 5}), B({kOpVideoEnd}), B({kOpLabel}) + std::string("name", 5),
      jump(B({kOpGoto})), jump(B({kOpGosub})), B({kOpReturn}), B({kOpSkipStop}), B({kOpAutoStop}),
      B({kOpSaveStatus}) + D(0), B({kOpAutoSave}),
      B({kOpFlagAdd}) + lf + Imm(3), B({kOpFlagSub}) + lf + Imm(3), B({kOpFlagMul}) + lf + Imm(3),
      B({kOpFlagDiv}) + lf + Imm(3), B({kOpFlagExc}) + lf + Imm(3), B({kOpFlagSet}) + Flag(0x40, 2) + Imm(3),
      B({kOpFlagSet}) + lf + B({0x43}) + W(5), B({kOpFlagSet}) + lf + B({0x44}) + W(5),
      B({kOpFlagSet}) + lf + B({0x99}), B({kOpFlagSet}) + Imm(4) + Imm(3),
      B({kOpFlagCg}) + D(0), B({kOpFlagAnime}) + D(0), B({kOpFlagGetMovie}) + lf,
      B({kOpFlagRand}) + lf + D(1) + D(6), B({kOpF2FRand}) + lf + D(1) + Imm(2),
      B({kOpCgFull}) + D(0), B({kOpCgFullRep}) + D(0), B({kOpCgFullMove, 0}) + Imm(1) + Imm(2) + B({0}) + Imm(100),
      B({kOpCgFullBokashi}) + D(0) + Imms(8), B({kOpCgMidAuto, 1}) + D(0), B({kOpCgMidReplace, 1}) + D(0),
      B({kOpCgMidClear, 1}), B({kOpCgMidShow}), B({kOpCgMidMove, 1}) + Imm(1) + Imm(2) + B({0}) + Imm(100),
      B({kOpCgMidMoveBR, 1}) + Imm(1) + Imm(2) + B({0}) + D(100), B({kOpCgMidBokashi, 1}) + D(0) + Imms(8),
      B({kOpCutIn, 3}) + W(10) + W(20) + Imms(5) + B({1}) + D(0), B({kOpCutOut, 3}) + Imms(3) + B({1}),
      B({kOpEffectNowait, 1}) + D(100), B({kOpEffect, 1}) + D(100), B({kOpEffect, 40}) + D(100) + B({1, 2, 3, 4, 5}),
      B({kOpEffect, 70}) + D(100) + D(90000), B({kOpEffectNowait, 71}) + D(100) + Dws(4),
      B({kOpEffectBokashi}) + Dws(3), B({kOpEffectShakeStop}), B({kOpEnv}) + D(1), B({kOpEnvStop}),
      B({kOpEnvStopNoRemove}), B({kOpColorFill, 1, 2, 3}), B({kOpDark, 1, 2, 3}), B({kOpLight, 1, 2, 3}),
      B({kOpZoom}) + D(2000) + D(100), B({kOpSizeMid}) + Dws(5), B({kOpMoveAll}) + Dws(4), B({kOpZoomIn}) + Dws(4),
      B({kOpMoveAllEnd}) + Dws(4), B({kOpMusicPlay, 3}), B({kOpMusicStop}), B({kOpMusicStopFade}) + W(500),
      B({kOpSoundEffectPlay}) + D(0), B({kOpSoundEffectStop}), B({kOpLoopPlay}) + W(2) + D(0),
      B({kOpLoopStop}) + W(2), B({kOpLoopStopAll}), B({kOpMoviePlay}) + D(0) + D(0),
      B({kOpMoviePlayLoop}) + D(1) + D(0), B({kOpMovieStop}), B({kOpWait}) + D(10), B({kOpWordInit}) + D(0),
      B({kOpAnimeStart}) + D(0) + Dws(5), B({kOpAnimeStartBack}) + D(0) + Dws(5), B({kOpAnimeStop}) + D(1),
      B({kOpClearText}) + D(0), B({kOpShowWindow, 0}), B({kOpAnimeStage}), B({kOpAnimeStageEnd}),
      B({kOpTimeGet}) + lf, B({kOpGetSePlayNow}) + lf, B({kOpSkipGet}) + lf, B({kOpCtrlGet}) + lf,
      B({kOpMemoryGet}) + lf, B({kOpSelectSwitch, 1, 1}), B({kOpSelect, 2}) + D(0) + D(0) + D(1) + D(0),
      B({kOpCase, 7}), B({kOpKeyWait}), B({kOpKeyWaitMovie}), B({kOpCardSelectLoad}),
      B({kOpMessageVoiceName}) + D(0) + D(0) + D(0) + D(5), B({kOpMessageName}) + D(0) + D(0) + D(6),
      B({kOpMessageVoice}) + D(0) + D(0) + D(7), B({kOpMessage}) + D(0) + D(8),
      B({kOpTextSet, kOpMessageName}) + D(0) + D(0) + D(9) + B({kOpTextStartTime}) + D(1) + B({kOpMusicPlay, 1}) +
          B({kOpTextSet, kOpCase, 1, kOpTextEnd}),
      B({kOpTextEnd}), B({kOpTextStartTime}) + D(0), B({kOpProgram}) + D(0) + D(0), B({kOpProgram}) + D(2) + D(0),
      B({7}), B({255}),
  };
  for (const std::string& code : cases) {
    for (const int lfKind : {0x3F, 0x40}) {
      const uint8_t op = static_cast<uint8_t>(code[0]);
      SCOPED_TRACE("opcode " + std::to_string(op) + " flag kind " + std::to_string(lfKind));
      std::string c = code;
      if (lfKind == 0x40) {
        const size_t at = c.find(lf);
        if (at == std::string::npos) continue;
        c[at] = 0x40;
      }
      host.record = MOSaveSlot{};
      LoadCode(c);
      g_sceMain.Step(0, 0);
      const uint32_t runEnd = g_sceMain.GetCursor();
      host.Take();
      host.record = MOSaveSlot{};
      host.system = MOSystemData{};
      host.systemSaves = 0;
      g_sceMain.Rewind();
      g_sceMain.Step(1, 0);
      EXPECT_EQ(g_sceMain.GetCursor(), runEnd);
      EXPECT_EQ(runEnd, 8 + c.size());
      const Lines calls = host.Take();
      const bool marks = (op >= kOpMessageVoiceName && op <= kOpMessage) || op == kOpTextSet;
      EXPECT_EQ(calls, marks ? Lines{"Request(14)"} : Lines{});
      EXPECT_EQ(host.systemSaves, 0);
    }
  }
}

TEST_F(Interpreter, TenFlagInstructionsAndAMessageRunInOnePass) {
  Load("FlagSet f1 7\nFlagAdd f1 3\nFlagSub f1 1\nFlagMul f1 4\nFlagDiv f1 6\nFlagExc f1 4\n"
       "FlagSet f2 -9\nFlagDiv f2 2\nFlagExc f2 3\nFlagSet f3 f1\nhello\nbye\n");
  bool result = false;
  const Lines calls = Pass(&result);
  EXPECT_TRUE(result);
  EXPECT_EQ(calls, (Lines{"Request(14)", "ShowMessage(null,null,hello,0)", "Request(1)"}));
  EXPECT_EQ(host.record.localFlags[1], 2);   // ((7 + 3 - 1) * 4 / 6) % 4
  EXPECT_EQ(host.record.localFlags[2], -1);  // -9 / 2 = -4, -4 % 3 = -1
  EXPECT_EQ(host.record.localFlags[3], 2);
  // A game saved here resumes at the message's own opcode.
  EXPECT_EQ(static_cast<uint32_t>(host.record.resumeOffset), g_sceMain.GetCursor() - 9);
  EXPECT_EQ(Pass(), (Lines{"Request(14)", "ShowMessage(null,null,bye,0)", "Request(1)"}));
}

TEST_F(Interpreter, EffectWaitModesStopAPassWithNothingRead) {
  Load("FlagSet f1 1\nhello\n");
  for (const int mode : {8, 9, 11}) {
    host.stage.mode = mode;
    EXPECT_EQ(StepOnce(), 145);
    EXPECT_EQ(g_sceMain.GetCursor(), 8u);
    EXPECT_TRUE(Pass().empty());
  }
  for (const int mode : {0, 10, 13, 16, 17}) {
    g_sceMain.Rewind();
    host.stage.mode = mode;
    EXPECT_EQ(StepOnce(), kOpFlagSet) << mode;
  }
  // The busy test can be skipped.
  g_sceMain.Rewind();
  host.stage.mode = 8;
  EXPECT_EQ(g_sceMain.Step(0, 1), kOpFlagSet);
}

TEST_F(Interpreter, AfterAnEffectWaitRequestTheNextStepIsBusy) {
  for (const char* line : {"Effect 1 500", "CgMidShow", "Zoom 2000 300"}) {
    SCOPED_TRACE(line);
    g_sceMain.ResetForTests();
    Load(std::string(line) + "\nFlagSet f1 1\n");
    host.stage.mode = 0;
    StepOnce();
    const Lines calls = host.Take();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "Request(8)");
    host.stage.mode = 8;  // the in-game screen enters the effect wait
    const uint32_t at = g_sceMain.GetCursor();
    EXPECT_EQ(StepOnce(), 145);
    EXPECT_EQ(g_sceMain.GetCursor(), at);
  }
}

TEST_F(Interpreter, StepClearsTheCardSelectResumeOffset) {
  Load("FlagSet f1 1\n");
  host.record.cardResumeOffset = 77;
  StepOnce();
  EXPECT_EQ(host.record.cardResumeOffset, 0);
}

TEST_F(Interpreter, ReadMarksAskToLeaveSkipOnlyForUnreadLinesUnlessSkippingUnreadToo) {
  Load("one\ntwo\n");
  EXPECT_EQ(Pass(), (Lines{"Request(14)", "ShowMessage(null,null,one,0)", "Request(1)"}));
  EXPECT_EQ(host.system.readMarks[0] & 1, 1);
  // Read already: no request.
  g_sceMain.Rewind();
  EXPECT_EQ(Pass(), (Lines{"ShowMessage(null,null,one,0)", "Request(1)"}));
  // Skipping unread text too: the mark is set without a request.
  host.system.skipUnread = 1;
  EXPECT_EQ(Pass(), (Lines{"ShowMessage(null,null,two,0)", "Request(1)"}));
  EXPECT_EQ(host.system.readMarks[1] & 1, 1);
  // Serials outside the marks change nothing.
  host.system.skipUnread = 0;
  g_sceMain.MarkTextRead(-1);
  g_sceMain.MarkTextRead(50000);
  EXPECT_TRUE(host.Take().empty());
}

TEST_F(Interpreter, CaseSearchPassesOverInstructionsAndMarksTheirLinesRead) {
  Load("Select\n"
       "case a\nFlagSet g1 5\ngs sub\nCF pic\nMP 3\nline1\nline2\nbreak\n"
       "case b\nchosen\nbreak\n"
       "case c\nthird\nbreak\n"
       "endselect\nafter\nProgram 0 0\n$ sub\nReturn\n");
  Pass();
  const uint32_t body = g_sceMain.GetCursor();
  host.stage.mode = 13;
  g_sceMain.GotoChoice(2);
  // Only the two lines of case 1 were marked read (each asked to leave skip).
  EXPECT_EQ(host.Take(), (Lines{"Request(14)", "Request(14)"}));
  EXPECT_EQ(host.system.globalFlags[1], 0);
  EXPECT_EQ(host.record.gosubDepth, 0);
  EXPECT_EQ(host.system.readMarks[0] & 1, 1);
  EXPECT_EQ(host.system.readMarks[1] & 1, 1);
  EXPECT_EQ(host.system.readMarks[2] & 1, 0);
  EXPECT_GT(g_sceMain.GetCursor(), body);
  host.stage.mode = 0;
  EXPECT_EQ(Pass(), (Lines{"Request(14)", "ShowMessage(null,null,chosen,0)", "Request(1)"}));
  EXPECT_EQ(Pass(), (Lines{"Request(14)", "ShowMessage(null,null,after,0)", "Request(1)"}));
  // With skip-unread set the search asks nothing.
  g_sceMain.Rewind();
  Pass();
  host.system.skipUnread = 1;
  g_sceMain.GotoChoice(3);
  EXPECT_TRUE(host.Take().empty());
  EXPECT_EQ(Pass(), (Lines{"ShowMessage(null,null,third,0)", "Request(1)"}));
}

TEST_F(Interpreter, RunningOffTheCodeEndsTheStoryAsProgramDoesForTheTitle) {
  const Lines title = {"ChangeStage(1,6,0)", "StopAnime(90)", "Request(14)", "SubState(5)"};
  Load("FlagSet f1 1\n");
  bool result = false;
  EXPECT_EQ(Pass(&result), title);
  EXPECT_TRUE(result);
  EXPECT_EQ(host.record.localFlags[1], 1);
  const uint32_t end = g_sceMain.GetCursor();
  EXPECT_EQ(end, g_sceMain.GetCodeEnd() - 1);  // on the end opcode, which stays
  // A case search that finds no case only stops there.
  g_sceMain.Rewind();
  g_sceMain.GotoChoice(4);
  EXPECT_EQ(g_sceMain.GetCursor(), end);
  EXPECT_TRUE(host.Take().empty());
  // A cursor outside the code (a damaged jump) is the end too, and stays.
  for (const uint32_t at : {0u, 5u, g_sceMain.GetCodeEnd(), g_sceMain.GetCodeEnd() + 3}) {
    g_sceMain.Seek(at);
    const uint32_t before = g_sceMain.GetCursor();
    EXPECT_EQ(StepOnce(), 145);
    EXPECT_EQ(g_sceMain.GetCursor(), before);
    EXPECT_EQ(host.Take(), title) << at;
  }
}

// A loop without a wait: each pass runs one slice and the next frame goes on;
// the hundredth pass in a row that meets no stop ends the story with a box
// that names the line (from the compiler's line map), then the title.
TEST_F(Interpreter, ALoopWithoutAWaitEndsWithABoxNamingItsLine) {
  Load("FlagAdd f1 1\nProgram 1 0\n");  // lines 2 and 3: a restart without a wait
  const auto passes = [this](int n) {
    Lines all;
    for (int i = 0; i < n; ++i) {
      const Lines lines = Pass();
      all.insert(all.end(), lines.begin(), lines.end());
    }
    return all;
  };
  EXPECT_TRUE(passes(1).empty());
  EXPECT_EQ(host.record.localFlags[1], MOSceMain::kPassSlice / 2);
  EXPECT_TRUE(g_sceMain.IsRunningOn());
  // A pass that stops (here at the busy test) starts the count again.
  host.stage.mode = 8;
  EXPECT_TRUE(Pass().empty());
  EXPECT_FALSE(g_sceMain.IsRunningOn());
  host.stage.mode = 0;
  EXPECT_TRUE(passes(MOSceMain::kRunawaySlices - 1).empty());
  // "シナリオの2行目のあたりで、待ちのない繰り返しが終わりません。\nタイトルに戻ります。": an
  // even number of steps leaves the cursor on the FlagAdd.
  EXPECT_EQ(Pass(), (Lines{"MessageBox(\x83\x56\x83\x69\x83\x8a\x83\x49\x82\xcc" "2"
                           "\x8d\x73\x96\xda\x82\xcc\x82\xa0\x82\xbd\x82\xe8\x82\xc5\x81\x41\x91\xd2\x82\xbf"
                           "\x82\xcc\x82\xc8\x82\xa2\x8c\x4a\x82\xe8\x95\xd4\x82\xb5\x82\xaa\x8f\x49\x82\xed"
                           "\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42\n\x83\x5e\x83\x43\x83\x67\x83\x8b\x82\xc9"
                           "\x96\xdf\x82\xe8\x82\xdc\x82\xb7\x81\x42)",
                           "ChangeStage(1,6,0)", "StopAnime(90)", "Request(14)", "SubState(5)"}));
  EXPECT_FALSE(g_sceMain.IsRunningOn());
}

// A loop that reads the clock or the controls in its passes waits on them:
// it runs on (and stays leavable) until it leaves. One that reads neither,
// also one that read the clock only before it, ends with the box on the
// hundredth pass in a row without a stop and without a read.
TEST_F(Interpreter, ALoopThatReadsTheClockOrTheControlsWaitsOnThem) {
  const std::string after = "\x82\xa0\x82\xc6\n";  // "あと"
  struct Case {
    const char* name;
    std::string source;
    int ctrlFrom;   // the pass from which Ctrl is held; 0 never
    bool box;       // the loop ends with the box, else the line after it shows
    int endPass;    // the pass that shows the box or the line
  };
  const Case cases[] = {
      // The clock moves 16 ms a pass from 100000: 4000 ms later is pass 251.
      {"clock", "timeGetTime f1\nFlagAdd f1 4000\n$ Busy\ntimeGetTime f2\nif f2 < f1\ng Busy\nendif\n" + after, 0,
       false, 251},
      {"ctrl", "$ Poll\nCtrlGet f1\nif f1 == 0\ng Poll\nendif\n" + after, 300, false, 300},
      {"clock before the loop", "timeGetTime f1\n$ L\nFlagAdd f2 1\ng L\n" + after, 0, true,
       MOSceMain::kRunawaySlices + 1},
      {"skip flag", "$ L\nSkipGet f1\nif f1 == 0\ng L\nendif\n" + after, 0, true, MOSceMain::kRunawaySlices},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_sceMain.ResetForTests();
    g_sceMain.SetPassSliceForTests(1000);  // the count of passes is what matters
    Load(c.source);
    host.now = 100000;
    int end = 0;
    bool box = false;
    for (int pass = 1; pass <= 400 && end == 0; ++pass) {
      host.ctrl = c.ctrlFrom > 0 && pass >= c.ctrlFrom;
      for (const std::string& line : Pass()) {
        if (line.rfind("MessageBox(", 0) == 0 || line.rfind("ShowMessage(", 0) == 0) {
          end = pass;
          box = line.rfind("MessageBox(", 0) == 0;
          break;
        }
      }
      if (end == 0) {
        ASSERT_TRUE(g_sceMain.IsRunningOn()) << pass;
      }
      host.now += 16;
    }
    EXPECT_EQ(end, c.endPass);
    EXPECT_EQ(box, c.box);
    EXPECT_FALSE(g_sceMain.IsRunningOn());
  }
}

TEST_F(Interpreter, RestartRewindsWithinThePass) {
  Load("FlagAdd f1 1\nFlagCheck f1 >= 2 done\ngs restart\n$ done\nlast\n$ restart\nProgram 1 0\n");
  EXPECT_EQ(Pass(), (Lines{"ApplySaveComment(restart)", "ApplySaveComment(done)", "Request(14)", "ShowMessage(null,null,last,0)", "Request(1)"}));
  EXPECT_EQ(host.record.localFlags[1], 2);
  EXPECT_EQ(host.record.gosubDepth, 1);  // the call made before the restart stays
}

TEST_F(Interpreter, ScenarioWindowShowsTheLinesAroundTheRunningInstruction) {
  g_sysMain.SetBasePath(dir_.path().c_str());
  std::string source;
  for (int i = 0; i < 30; ++i) source += "FlagSet f1 " + std::to_string(i) + "\n";
  dir_.Write("morvelin_sce.txt", "CompileLevel 2\n" + source);
  g_sceMain.LoadScenario("morvelin_sce", kDebugCompilePlay);
  ASSERT_TRUE(g_sceMain.LoadScenario("morvelin_sce", kDebugScenarioWindow));
  ASSERT_GT(g_sceMain.GetLineMapCount(), 0);
  host.Take();
  const auto windowLines = [this] {
    Lines lines;
    for (const std::string& l : host.Take()) {
      if (l.rfind("SetScenarioLine", 0) == 0) lines.push_back(l);
    }
    return lines;
  };
  // Without the window open, nothing is shown.
  StepOnce();
  EXPECT_TRUE(windowLines().empty());
  int dialog = 0;
  g_sceMain.SetDebugDialog(&dialog);
  for (int i = 1; i < 14; ++i) StepOnce();
  windowLines();
  StepOnce();
  const Lines calls = windowLines();
  ASSERT_EQ(calls.size(), 26u);
  // The instruction's own line (source line 16) in row 12, control 1223.
  EXPECT_EQ(calls[12], "SetScenarioLine(1223,16 FlagSet f1 14)");
  EXPECT_EQ(calls[0], "SetScenarioLine(1211,4 FlagSet f1 2)");
  // The first instructions leave the rows above the source's start untouched.
  g_sceMain.Rewind();
  StepOnce();
  const Lines top = windowLines();
  ASSERT_FALSE(top.empty());
  ASSERT_EQ(top.size(), 15u);
  EXPECT_EQ(top[0], "SetScenarioLine(1222,1 CompileLevel 2)");
  EXPECT_EQ(top[1], "SetScenarioLine(1223,2 FlagSet f1 0)");
  g_sceMain.SetDebugDialog(nullptr);
}

TEST_F(Interpreter, LineMapSearchStaysInsideAFullMapWithoutAnEndEntry) {
  LoadCode(B({kOpMusicPlay, 1}) + B({kOpMusicStop}));
  // A map whose every entry misses the code and none of which ends it.
  std::string map;
  for (int i = 0; i < MOSceMain::kMaxLineMap + 5; ++i) map += D(0x10000 + i) + D(3);
  dir_.Write("modebug.bin", map);
  ASSERT_TRUE(g_sceMain.LoadScenario("morvelin_sce", kDebugScenarioWindow));
  EXPECT_EQ(g_sceMain.GetLineMapCount(), MOSceMain::kMaxLineMap);
  host.Take();
  int dialog = 0;
  g_sceMain.SetDebugDialog(&dialog);
  EXPECT_EQ(StepOnce(), kOpMusicPlay);
  EXPECT_EQ(StepOnce(), kOpMusicStop);
  EXPECT_EQ(host.Take(), (Lines{"PlayBgm(1,1,1)", "SetStatusLine(0,1)", "StopBgm(1)", "SetStatusLine(0,)"}));
  g_sceMain.SetDebugDialog(nullptr);
}

}  // namespace
