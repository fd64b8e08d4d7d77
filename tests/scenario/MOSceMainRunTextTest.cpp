// Text and choice instructions against the recording host.
#include "tests/scenario/SceRunSupport.h"

#include "scenario/MOSceOpcode.h"

namespace {

using namespace scerun;
using scetest::B;
using scetest::D;

using Text = RunFixture;

// Scenario text or hand-built opcodes run through the interpreter against a host that records each
// call, and the tests compare those calls in order, then the save record and the read marks. Load
// takes source text and LoadCode takes opcode bytes; StepOnce and Pass then advance the shared
// g_sceMain. Taking the host's calls empties the recording, so a comparison sees only what came
// since the last one. Most tests set skipUnread after loading, which keeps Request(14) out of the
// expected lists.
const std::string kTaro = "\x91\xBE\x98Y";         // 太郎
// The letters u and v are second bytes of Shift-JIS characters: 0x81 0x75 opens the quote and 0x81
// 0x76 closes it.
const std::string kLine = "\x81u" "abc" "\x81v";   // 「abc」
const std::string kChoice = "\x91\x49\x91\xf0";    // 選択

// A voice or name that the line lacks reaches ShowMessage as null. PlayVoice follows Request(1),
// and only for a line with a voice.
TEST_F(Text, MessageLinesShowWaitAndPlayTheirVoice) {
  struct Case {
    std::string source;
    Lines calls;
  };
  const Case cases[] = {
      {"w0010001" + kTaro + kLine,
       {"ShowMessage(w0010001," + kTaro + "," + kLine + ",0)", "Request(1)", "PlayVoice(w0010001,0)"}},
      {kTaro + kLine, {"ShowMessage(null," + kTaro + "," + kLine + ",0)", "Request(1)"}},
      {"w0010002" + kLine, {"ShowMessage(w0010002,null," + kLine + ",0)", "Request(1)", "PlayVoice(w0010002,0)"}},
      {"plain", {"ShowMessage(null,null,plain,0)", "Request(1)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    g_sceMain.ResetForTests();
    // Each case's line has serial 0, so the mark left by the case before must go or the readMarks
    // check would prove nothing.
    host.system = MOSystemData{};
    Load("FlagSet f1 1\n" + c.source + "\nnext\n");
    host.system.skipUnread = 1;
    uint8_t last = 0;
    // A step returns the opcode it ran. The FlagSet lies below 145 and lets the loop go on; the
    // message ends it.
    while (g_sceMain.GetCursor() < g_sceMain.GetCodeEnd() && (last = StepOnce()) < 145) {
    }
    EXPECT_GE(last, kOpMessageVoiceName);
    EXPECT_LE(last, kOpMessage);
    EXPECT_EQ(host.Take(), c.calls);
    // The resume offset is the message's own opcode, just after the FlagSet.
    EXPECT_EQ(host.record.resumeOffset, 8 + 9);
    EXPECT_EQ(host.system.readMarks[0] & 1, 1);
  }
}

// TST -1 changes the last argument of ShowMessage from 0 to -1 for the lines after it, and MP 4
// inside the block makes no PlayBgm call. No Request(1) appears, since the block does not wait for
// a click.
TEST_F(Text, TextBlockShowsEveryLineInOneStepWithoutWaiting) {
  Load("FlagSet f1 1\n{\n" + kTaro + "\x81u" "one" "\x81v\nTST -1\n" + kTaro + "\x81u" "two" "\x81v\nMP 4\n" + kTaro +
       "\x81u" "three" "\x81v\n}\nafter\n");
  host.system.skipUnread = 1;
  EXPECT_EQ(Pass(), (Lines{"ShowMessage(null," + kTaro + ",\x81u" "one" "\x81v,0)",
                           "ShowMessage(null," + kTaro + ",\x81u" "two" "\x81v,-1)",
                           "ShowMessage(null," + kTaro + ",\x81u" "three" "\x81v,-1)"}));
  // Offset 17 is the block's own opcode, so a game saved here shows the whole block again, not
  // just its last line.
  EXPECT_EQ(host.record.resumeOffset, 8 + 9);
  for (int serial = 0; serial < 3; ++serial) EXPECT_EQ(host.system.readMarks[serial] & 1, 1);
  // The next frame goes on after the block without a click.
  EXPECT_EQ(Pass(), (Lines{"ShowMessage(null,null,after,0)", "Request(1)"}));
}

TEST_F(Text, TextBlockStopsAtTheEndOfTheCode) {
  // No kOpTextEnd follows, so only the end of the code can stop the block.
  LoadCode(B({kOpTextSet, kOpMessageName}) + D(0) + D(0) + D(3) + B({kOpMusicPlay, 2}));
  EXPECT_EQ(StepOnce(), kOpTextSet);
  EXPECT_EQ(host.Take(), (Lines{"Request(14)", "ShowMessage(null,t,t,0)"}));
  EXPECT_EQ(g_sceMain.GetCursor(), g_sceMain.GetCodeEnd() - 1);
  EXPECT_EQ(StepOnce(), 145);
}

// Only 1 shows the window; 0 and 2 both hide it and clear the widgets.
TEST_F(Text, ShowWindowHidesTheWindowAndEveryWidget) {
  Load("SW 0\nSW 1\nSW 2\nend\n");
  host.system.skipUnread = 1;
  EXPECT_EQ(Pass(), (Lines{"ShowWindow(0)", "DisableAllHitRects", "RemoveAllWidgets", "ShowWindow(1)", "ShowWindow(0)",
                           "DisableAllHitRects", "RemoveAllWidgets", "ShowMessage(null,null,end,0)", "Request(1)"}));
}

TEST_F(Text, SelectOffersTheCasesWhoseSwitchIsOnAndTheChoiceLeadsToItsCase) {
  Load("FlagSet f1 1\nSelectSwitch 2 0\nSelect\ncase one\nA\nbreak\ncase two\nB\nbreak\ncase three\nC\nbreak\n"
       "endselect\n");
  host.system.skipUnread = 1;
  bool result = false;
  EXPECT_EQ(Pass(&result), (Lines{"CreateWindowButtons", "SetChoiceCounts(2,3)", "AddChoice(0,0,one)",
                                  "AddChoice(2,1,three)", "ShowChoices",
                                  "AddBacklogEntry(null," + kChoice + ",1. one@n2. three@n,0)", "Request(3)"}));
  EXPECT_TRUE(result);
  // SelectSwitch counts from 1, so case 2 is element 1. The Select leaves it at 0, which a second
  // showing from the resume offset relies on.
  EXPECT_EQ(host.record.choiceSwitch[1], 0);
  // A game saved now shows the same choice again.
  const int32_t select = host.record.resumeOffset;
  // 8 bytes before the code, 9 for the FlagSet and 3 for the SelectSwitch: the offset is that of
  // the Select.
  EXPECT_EQ(select, 8 + 9 + 3);
  // The second button is the third case.
  g_sceMain.GotoChoice(3);
  EXPECT_EQ(Pass(), (Lines{"ShowMessage(null,null,C,0)", "Request(1)"}));
  // Loaded from a save taken at the choice: the same choice, and case 1.
  g_sceMain.Seek(static_cast<uint32_t>(select));
  // This shows the choice again and leaves the cursor past the Select, where the case search
  // starts.
  Pass();
  g_sceMain.GotoChoice(1);
  EXPECT_EQ(Pass(), (Lines{"ShowMessage(null,null,A,0)", "Request(1)"}));
}

TEST_F(Text, SelectBoundsItsCasesSwitchesAndIds) {
  // Twelve cases: switches exist for the first ten; at most five are offered.
  std::string source = "SelectSwitch 1 0\nSelectSwitch 3 0\nSelectSwitch 11 0\nSelectSwitch 0 0\nSelect\n";
  for (int i = 1; i <= 12; ++i) source += "case c" + std::to_string(i) + "\nbreak\n";
  Load(source + "endselect\n");
  const Lines calls = Pass();
  ASSERT_GE(calls.size(), 9u);
  EXPECT_EQ(calls[1], "SetChoiceCounts(5,12)");
  EXPECT_EQ(calls[2], "AddChoice(1,0,c2)");
  // With cases 1 and 3 off, the five offered are c2, c4, c5, c6 and c7; c7 has id 6 and takes
  // button 4, both counted from 0.
  EXPECT_EQ(calls[6], "AddChoice(6,4,c7)");
  EXPECT_EQ(calls[7], "ShowChoices");
  for (int i = 0; i < 10; ++i) EXPECT_EQ(host.record.choiceSwitch[i], i == 0 || i == 2 ? 0 : 1) << i;

  // Choice ids outside 0 to 299 count as no id.
  g_sceMain.ResetForTests();
  // The record belongs to the host, so the interpreter's reset leaves elements 0 and 2 off from
  // the first part.
  for (int32_t& sw : host.record.choiceSwitch) sw = 1;
  LoadCode(B({kOpSelect, 3}) + D(299) + D(0) + D(300) + D(0) + D(0xFFFFFFFF) + D(0));
  EXPECT_EQ(Pass(), (Lines{"CreateWindowButtons", "SetChoiceCounts(3,3)", "AddChoice(299,0,t)", "AddChoice(-1,1,t)",
                           "AddChoice(-1,2,t)", "ShowChoices",
                           "AddBacklogEntry(null," + kChoice + ",1. t@n2. t@n3. t@n,0)", "Request(3)"}));
}

TEST_F(Text, SelectPrintShowsItsEntriesWithoutIds) {
  Load("SP yes no end\n");
  const Lines calls = Pass();
  EXPECT_EQ(calls, (Lines{"CreateWindowButtons", "SetChoiceCounts(2,2)", "AddChoice(-1,0,yes)", "AddChoice(-1,1,no)",
                          "ShowChoices", "AddBacklogEntry(null," + kChoice + ",1. yes@n2. no@n,0)", "Request(3)"}));
}

}  // namespace

namespace {

using namespace scerun;
using scetest::B;
using scetest::D;

// A bad index gives an empty string, unlike the null of an instruction that carries no name.
TEST_F(Text, IndicesOutsideTheTableAreEmpty) {
  LoadCode(B({kOpMessageVoiceName}) + D(0) + D(70000) + D(0xFFFFFFFF) + D(1));
  host.system.skipUnread = 1;
  EXPECT_EQ(Pass(), (Lines{"ShowMessage(t,,,0)", "Request(1)", "PlayVoice(t,0)"}));
}

}  // namespace
