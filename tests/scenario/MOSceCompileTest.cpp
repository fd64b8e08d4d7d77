// The scenario compiler: exact code bytes, tables, line map and compile log.
#include <cstdio>
#include <string>
#include <vector>

#include "SceTestSupport.h"
#include "platform/SjisText.h"
#include "scenario/MOSceCompileText.h"
#include "scenario/MOSceOpcode.h"

namespace scetest {
namespace {

using Compile = SceFixture;

TEST_F(Compile, ImageHasTablesEndOpcodeAndFinalZero) {
  ASSERT_TRUE(CompileSource("$ start\r\nhello\r\ng start\r\n"));
  const std::string image = DecodedImage();
  ASSERT_GT(image.size(), 9u);
  const uint32_t l = U32(image, 0);
  const uint32_t t = U32(image, 4);
  EXPECT_EQ(static_cast<uint8_t>(image[l - 1]), kOpEnd);
  EXPECT_EQ(image.back(), '\0');
  // Label table: "start", its offset (8, the Label instruction), then an empty name.
  EXPECT_EQ(image.substr(l, 6), std::string("start\0", 6));
  EXPECT_EQ(U32(image, l + 6), 8u);
  EXPECT_EQ(image[l + 10], '\0');
  EXPECT_EQ(t, l + 11);
  EXPECT_EQ(image.substr(t), std::string("hello\0\0", 7));
  // Label, message 203 with text 0 and serial 0, Goto patched to 8.
  EXPECT_EQ(Code(), B({kOpLabel}) + std::string("start\0", 6) + B({kOpMessage}) + D(0) + D(0) + B({kOpGoto}) + D(8));
  EXPECT_FALSE(dir_.Exists("compile.log"));
}

TEST_F(Compile, FlowOnExpandsIntoThreeInstructions) {
  ASSERT_TRUE(CompileSource("FlowOn 105\n"));
  const std::string expected = B({kOpFlagSet}) + Flag(0x40, 105) + Imm(1) + B({kOpFlagSet}) + Flag(0x3F, 90) +
                               Imm(105) + B({kOpAutoSave});
  EXPECT_EQ(expected.size(), 19u);
  EXPECT_EQ(Code(), expected);
}

TEST_F(Compile, IfElseEndifPatchesBothJumps) {
  ASSERT_TRUE(CompileSource("if f3 >= 10\r\nA\r\nElse\r\nB\r\nEndIf\r\nC\r\n"));
  const std::string code = Code();
  // if: negated test 40 (<), left f3, right 10, jump to else.
  const std::string head = B({kOpFlagCheckLt}) + Flag(0x3F, 3) + Imm(10);
  ASSERT_EQ(code.substr(0, head.size()), head);
  const uint32_t elseTarget = U32(code, head.size());
  const size_t msgA = head.size() + 4;       // 203, text, serial: 9 bytes
  const size_t gotoAt = msgA + 9;
  EXPECT_EQ(static_cast<uint8_t>(code[gotoAt]), kOpGoto);
  const uint32_t endifTarget = U32(code, gotoAt + 1);
  const size_t msgB = gotoAt + 5;
  EXPECT_EQ(elseTarget, 8 + msgB);             // just after the else's Goto
  EXPECT_EQ(endifTarget, 8 + msgB + 9);        // the line after endif
  EXPECT_EQ(static_cast<uint8_t>(code[msgB + 9]), kOpMessage);
}

TEST_F(Compile, IfWithFlagOnTheRightAndNestedBlocks) {
  ASSERT_TRUE(CompileSource("if 5 = g7\nif f1 != 2\nelse\nx\nendif\ny\nendif\n"));
  const std::string code = Code();
  // The outer if names local flag 5 on the left and g7 on the right: 58.
  EXPECT_EQ(code.substr(0, 7), B({kOpIfNe}) + Flag(0x3F, 5) + Flag(0x40, 7));
  // Its jump skips the inner block (the inner else is not the outer one's).
  const uint32_t outerTarget = U32(code, 7);
  EXPECT_EQ(outerTarget, 8 + code.size());
  EXPECT_EQ(static_cast<uint8_t>(code[11]), kOpFlagCheckEq);
}

TEST_F(Compile, SelectHeaderCasesAndBreak) {
  ASSERT_TRUE(CompileSource(
      "Select\ncase one\nA\nbreak\ncase two\ncase three\ncontinue\nendselect\n"
      "Select\ncase four\nendselect\n"));
  const std::string image = DecodedImage();
  const std::string code = Code();
  // Count 3, ids 0 to 2 with captions 0 to 2.
  EXPECT_EQ(code.substr(0, 26), B({kOpSelect, 3}) + D(0) + D(0) + D(1) + D(1) + D(2) + D(2));
  size_t at = 26;
  EXPECT_EQ(code.substr(at, 2), B({kOpCase, 1}));
  at += 2 + 9;  // case 1, message A
  EXPECT_EQ(static_cast<uint8_t>(code[at]), kOpGoto);
  const uint32_t endTarget = U32(code, at + 1);
  at += 5;
  EXPECT_EQ(code.substr(at, 4), B({kOpCase, 2, kOpCase, 3}));
  at += 4;
  EXPECT_EQ(static_cast<uint8_t>(code[at]), kOpGoto);
  EXPECT_EQ(U32(code, at + 1), 8u);  // continue: back to the Select
  at += 5;
  EXPECT_EQ(endTarget, 8 + at);
  // The second Select's choice id continues at 3.
  EXPECT_EQ(code.substr(at, 10), B({kOpSelect, 1}) + D(3) + D(4));
  const uint32_t t = U32(image, 4);
  EXPECT_EQ(image.substr(t, 10), std::string("one\0two\0th", 10));
}

TEST_F(Compile, SelectPrintEntriesReadAsASelect) {
  ASSERT_TRUE(CompileSource("SP yes no end\n"));
  EXPECT_EQ(Code(), B({kOpSelect, 2}) + D(0xFFFFFFFF) + D(0) + D(0xFFFFFFFF) + D(1));
}

TEST_F(Compile, MessageLines) {
  struct Case {
    const char* line;
    std::string code;  // texts numbered from 0 in order of first use
    std::vector<std::string> texts;
  };
  const std::string taro = "\x91\xBE\x98Y";                  // 太郎
  const std::string quote = "\x81u" "abc" "\x81v";           // 「abc」
  const std::string paren = "\x81i" "abc" "\x81j";           // （abc）
  const Case cases[] = {
      {"w0010001\x81u" "abc" "\x81v", B({kOpMessageVoice}) + D(0) + D(1) + D(0), {"w0010001", quote}},
      {"w0010001@!text", B({kOpMessageVoice}) + D(0) + D(1) + D(0), {"w0010001", "text"}},
      {"@!\x91\xBE\x98Y\x81u" "abc" "\x81v", B({kOpMessage}) + D(0) + D(0), {taro + quote}},
      {"\x91\xBE\x98Y\x81u" "abc" "\x81v", B({kOpMessageName}) + D(0) + D(1) + D(0), {taro, quote}},
      {"\x91\xBE\x98Y\x81i" "abc" "\x81j", B({kOpMessageName}) + D(0) + D(1) + D(0), {taro, paren}},
      {"w0010001\x91\xBE\x98Y\x81u" "abc" "\x81v", B({kOpMessageVoiceName}) + D(0) + D(1) + D(2) + D(0),
       {"w0010001", taro, quote}},
      {"plain", B({kOpMessage}) + D(0) + D(0), {"plain"}},
      // 0x81 0x81 is one character: its trail byte and the next "u" are no bracket.
      {"\x81\x81uabc", B({kOpMessage}) + D(0) + D(0), {"\x81\x81uabc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    g_sceMain.ResetForTests();
    ASSERT_TRUE(CompileSource(std::string(c.line) + "\r\n", kDebugCompilePlay));
    EXPECT_EQ(Code(), c.code);
    ASSERT_EQ(g_sceMain.GetTextCount(), static_cast<int32_t>(c.texts.size()));
    for (size_t i = 0; i < c.texts.size(); ++i) EXPECT_EQ(g_sceMain.GetText(static_cast<int32_t>(i)), c.texts[i]);
  }
}

TEST_F(Compile, TextsReuseNamesButNotMessages) {
  ASSERT_TRUE(CompileSource("same\nsame\nWordInit same\nWordInit other\nWordInit other\n", kDebugCompilePlay));
  // Two messages get two texts; WordInit reuses the first "same" and one "other".
  EXPECT_EQ(Code(), B({kOpMessage}) + D(0) + D(0) + B({kOpMessage}) + D(1) + D(1) + B({kOpWordInit}) + D(0) +
                        B({kOpWordInit}) + D(2) + B({kOpWordInit}) + D(2));
  EXPECT_EQ(g_sceMain.GetTextCount(), 3);
}

TEST_F(Compile, OperandForms) {
  struct Case {
    const char* source;
    std::string code;
  };
  const Case cases[] = {
      {"FlagSet g5 0x10", B({kOpFlagSet}) + Flag(0x40, 5) + Imm(0)},
      {"FlagSet g[5] -3", B({kOpFlagSet}) + Flag(0x40, 5) + Imm(-3)},
      {"FlagSet global[5] 7", B({kOpFlagSet}) + Flag(0x40, 5) + Imm(7)},
      {"FlagSet flag[799] G5", B({kOpFlagSet}) + Flag(0x3F, 799) + Imm(0)},
      {"FlagSet f12 c3", B({kOpFlagSet}) + Flag(0x3F, 12) + Flag(0x43, 3)},
      {"FlagAdd f1 v[4]", B({kOpFlagAdd}) + Flag(0x3F, 1) + Flag(0x44, 4)},
      // The long forms take digits only from inside the token.
      {"FlagSet gl5 1", B({kOpFlagSet}) + Flag(0x40, 0) + Imm(1)},
      {"FlagSet fl 1", B({kOpFlagSet}) + Flag(0x3F, 0) + Imm(1)},
      {"Wait 0x10", B({kOpWait}) + D(16)},
      {"FlagCheck G5 >= 1 L\n$ L", B({kOpFlagCheckGe}) + B({0x40}) + W(5) + Imm(1) + D(8 + 13)},
      {"FlagCheckGosub f7 != g2 L\n$ L", B({kOpFlagCheckGNe}) + B({0x3F}) + W(7) + Flag(0x40, 2) + D(8 + 11)},
      {"EF 40 500 1 2 3 4 5", B({kOpEffect, 40}) + D(500) + B({1, 2, 3, 4, 5})},
      {"EFNW 71 100 1 2 3 4", B({kOpEffectNowait, 71}) + D(100) + D(1) + D(2) + D(3) + D(4)},
      {"EF 10 100", B({kOpEffect, 10}) + D(100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    g_sceMain.ResetForTests();
    ASSERT_TRUE(CompileSource(std::string(c.source) + "\n"));
    std::string code = Code();
    // Drop a trailing label instruction.
    const size_t label = code.find(std::string("\x0A" "L\0", 3));
    if (label != std::string::npos) code.resize(label);
    EXPECT_EQ(code, c.code);
  }
}

TEST_F(Compile, AliasesAndLayouts) {
  struct Case {
    const char* source;
    uint8_t opcode;
    size_t size;  // the instruction's bytes
  };
  const Case cases[] = {
      {"animestart a 1 2 3 4 5", kOpAnimeStart, 1 + 4 + 20},
      {"Program 2 0", kOpProgram, 9},
      {"sleep 5", kOpWait, 5},
      {"ShowWindow 1", kOpShowWindow, 2},
      {"CSL", kOpCardSelectLoad, 1},
      {"F2FRand f1 3 g2", kOpF2FRand, 1 + 3 + 4 + 3},
      {"MVL 1 op.mpg", kOpMoviePlayLoop, 9},
      {"cgfullbokashi bg 1 2 3 4 5 6 7 8", kOpCgFullBokashi, 1 + 4 + 40},
      {"CMMBR 1 f1 2 0 300", kOpCgMidMoveBR, 1 + 1 + 3 + 5 + 1 + 4},
      {"CutIn 1 2 3 4 5 6 7 8 1 pic", kOpCutIn, 1 + 1 + 2 + 2 + 25 + 1 + 4},
      {"CO 1 2 3 4 0", kOpCutOut, 1 + 1 + 15 + 1},
      {"GSEPN f3", kOpGetSePlayNow, 4},
      {"EFENVSTOPNR", kOpEnvStopNoRemove, 1},
      {"Dark 1 2 3", kOpDark, 4},
      {"MSF 500", kOpMusicStopFade, 3},
      {"WPD se", kOpSoundEffectPlay, 5},
      {"WS", kOpSoundEffectStop, 1},
      {"SEPLS", kOpSoundEffectStop, 1},
      {"SoundEffectPlayLoopABCD 21 rain", kOpLoopPlay, 7},
      {"SEPLSADALL", kOpLoopStopAll, 1},
      {"VS 5", kOpVideoStart, 2},
      {"SelectSwitch 2 0", kOpSelectSwitch, 3},
      {"ClearT x", kOpClearText, 5},
      {"{", kOpTextSet, 1},
      {"TST 100", kOpTextStartTime, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    g_sceMain.ResetForTests();
    ASSERT_TRUE(CompileSource(std::string("CompileLevel 2\n") + c.source + "\n"));
    const std::string code = Code();
    ASSERT_FALSE(code.empty());
    EXPECT_EQ(static_cast<uint8_t>(code[0]), c.opcode);
    EXPECT_EQ(code.size(), c.size);
  }
}

TEST_F(Compile, LineMapHasOneEntryPerOpcodeKindAndCountByte) {
  ASSERT_TRUE(CompileSource("\n\nFlagSet f1 2\nSelect\ncase a\nendselect\n"));
  const std::string map = dir_.Read("modebug.bin");
  ASSERT_EQ(map.size() % 8, 0u);
  std::vector<std::pair<uint32_t, int32_t>> entries;
  for (size_t i = 0; i < map.size(); i += 8)
    entries.push_back({U32(map, i), static_cast<int32_t>(U32(map, i + 4))});
  // FlagSet (line 2, 0-based), its two kinds, Select, its count (written when
  // the look-ahead stood on endselect), case, end.
  const std::vector<std::pair<uint32_t, int32_t>> expected = {
      {9, 1}, {10, 1}, {13, 1}, {18, 2}, {19, 4}, {28, 3}, {30, 5}};
  EXPECT_EQ(entries, expected);
}

// The bytes emitted after the last token map to the line counter where they
// are emitted, past every line end the source has, minus 1; a report of an
// operand missing there stays at the last token's line.
TEST_F(Compile, BytesEmittedAtTheEndMapToTheLineCounterThere) {
  struct Case {
    std::string source;
    std::vector<int32_t> lines;  // of the line map's entries
    int reportedAt;              // the missing operand's line, 0 for none
  };
  const Case cases[] = {
      {"a\r\nb", {-1, 0, 0}, 0},
      {"a\r\nb\r\n", {-1, 0, 1}, 0},
      {"a\r\nb\r\n\r\n// the end\r\n\r\n", {-1, 0, 4}, 0},
      {"a\nb\n", {-1, 0, 1}, 0},
      // FlagSet and f1's kind at line 2, the value's kind where it was
      // found missing, past the last line end.
      {"a\r\nFlagSet f1\r\n\r\n", {-1, 0, 0, 2, 2}, 2},
      {"a\r\nFlagSet f1", {-1, 0, 0, 0, 0}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.source));
    g_sceMain.ResetForTests();
    std::remove((dir_ / "compile.log").c_str());
    ASSERT_TRUE(CompileSource("CompileLevel 2 " + c.source));
    const std::string map = dir_.Read("modebug.bin");
    std::vector<int32_t> lines;
    for (size_t i = 0; i + 8 <= map.size(); i += 8) lines.push_back(static_cast<int32_t>(U32(map, i + 4)));
    EXPECT_EQ(lines, c.lines);
    const std::string log = dir_.Exists("compile.log") ? Log() : "";
    const std::string missing = std::string(kTextWarning1) + "FlagSet" + kTextNotNumber2 + kTextNotOperand3;
    if (c.reportedAt == 0)
      EXPECT_EQ(log.find(missing), std::string::npos) << plat::Cp932ToUtf8(log);
    else
      EXPECT_NE(log.find(missing + "(Line:" + std::to_string(c.reportedAt) + ")\r\n"), std::string::npos)
          << plat::Cp932ToUtf8(log);
  }
}

TEST_F(Compile, CrLfLfAndCrSourcesCompileAlike) {
  const std::string lf = "$ a\nFlagSet f1 2\n\nif f1 = 2\nyes\nendif\nSelect\ncase x\nendselect\n";
  std::string crlf;
  std::string cr;
  for (char c : lf) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    cr += c == '\n' ? '\r' : c;
  }
  ASSERT_TRUE(CompileSource(lf));
  const std::string image = DecodedImage();
  const std::string map = dir_.Read("modebug.bin");
  for (const std::string* source : {&crlf, &cr}) {
    g_sceMain.ResetForTests();
    ASSERT_TRUE(CompileSource(*source));
    EXPECT_EQ(DecodedImage(), image);
    EXPECT_EQ(dir_.Read("modebug.bin"), map);
  }
}

TEST_F(Compile, LogHasBannersAndLineSuffixes) {
  EXPECT_FALSE(CompileSource("FlagSet f1 1\nFlagSet flag[800] 1\n"));
  const std::string expected = std::string("\r\n") + kTextLogOpen + "\r\n\r\n\r\n" + kTextFlagNumber1 + "800" +
                               kTextFlagNumber2 + "(Line:2)\r\n" + kTextFlagToken1 + "flag[800]" + kTextFlagToken2 +
                               "(Line:2)\r\n";
  EXPECT_EQ(Log(), expected);
  EXPECT_FALSE(dir_.Exists("morvelin_sce.dat"));
}

TEST_F(Compile, ClosingBannerAfterACompleteCompileWithReports) {
  dir_.Write("cg/bg01.png", dir_.Read(testing_support::FixturePath("png/rgb8.png")));
  ASSERT_TRUE(CompileSource("CF missing\nProgram 0 0\n"));
  const std::string expected = std::string("\r\n") + kTextLogOpen + "\r\n\r\n\r\n" + kTextPictureUnused1 + "missing" +
                               kTextMissing2 + "(Line:1)\r\n" + kTextPictureUnused1 + "bg01" + kTextUnused2 +
                               "\r\n\r\n\r\n" + kTextLogClose + "\r\n";
  EXPECT_EQ(Log(), expected);
}

TEST_F(Compile, MissingLabelIsLoggedAndFails) {
  testing::internal::CaptureStderr();
  EXPECT_FALSE(CompileSource("g nowhere\ngs elsewhere\n"));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(plat::Cp932ToUtf8(std::string(kTextJump1) + "elsewhere" + kTextJump2)), std::string::npos) << err;
  const std::string log = Log();
  const std::string nowhere = std::string(kTextJump1) + "nowhere" + kTextJump2 + "\r\n";
  EXPECT_NE(log.find(nowhere), std::string::npos);
  EXPECT_EQ(log.find(nowhere), log.rfind(nowhere)) << "logged once";
  EXPECT_NE(log.find(std::string(kTextJump1) + "elsewhere" + kTextJump2 + "\r\n"), std::string::npos);
  EXPECT_EQ(log.find(kTextLogClose), std::string::npos);
}

TEST_F(Compile, BrokenSourcesFailWithTheirLine) {
  struct Case {
    std::string source;
    std::string logged;  // expected in the log, with its line suffix
  };
  const std::string longToken(1000, 'a');
  const std::string longName = std::string(200, 'n') + "\x81u" "x";
  std::string deep;
  for (int i = 0; i < 20; ++i) deep += "if f1 = 1\n";
  for (int i = 0; i < 20; ++i) deep += "endif\n";
  std::string manyCases = "Select\n";
  for (int i = 0; i < 256; ++i) manyCases += "case c" + std::to_string(i) + "\n";
  manyCases += "endselect\n";
  const Case cases[] = {
      {"ok\n" + longToken + "\n", std::string(kTextTokenTooLong) + "(Line:2)"},
      {"\nwab\n", std::string(kTextVoiceTooShort) + "(Line:2)"},
      {longName + "\n", std::string(kTextNameTooLong) + "(Line:1)"},
      {deep, std::string(kTextIfTooDeep) + "(Line:20)"},
      {"x\nelse\n", std::string(kTextStrayElse) + "(Line:2)"},
      {"endif\n", std::string(kTextStrayEndif) + "(Line:1)"},
      {std::string("a\nb\0c\n", 6), std::string(kTextNulByte) + "(Line:2)"},
      {std::string("if f1 = 1\nSelect\n\0case x\nendselect\nendif\n", 41), std::string(kTextNulByte) + "(Line:3)"},
      {"FlagSet 5 1\n", std::string(kTextNotFlag1) + "5" + kTextNotFlag2 + "(Line:1)"},
      {"TimeGet c1\n", std::string(kTextNotFlag1) + "c1" + kTextNotFlag2 + "(Line:1)"},
      {"if f1 =< 2\nendif\n", std::string(kTextBadCompare1) + "=<" + kTextBadCompare2 + "(Line:1)"},
      {"FlagCheck f1 <> 2 L\n$ L\n", std::string(kTextBadCompare1) + "<>" + kTextBadCompare2 + "(Line:1)"},
      {"FlagCheck g[5] = 2 L\n$ L\n", std::string(kTextBadFlagNumber1) + "g[5]" + kTextBadFlagNumber2 + "(Line:1)"},
      {"FlagCheck flag12 = 2 L\n$ L\n", std::string(kTextBadFlagNumber1) + "flag12" + kTextBadFlagNumber2 + "(Line:1)"},
      {"\nFlagSet g65600 1\n", std::string(kTextFlagNumber1) + "65600" + kTextFlagNumber2 + "(Line:2)"},
      {"FlagCheck G800 = 1 L\n", std::string(kTextFlagNumber1) + "800" + kTextFlagNumber2 + "(Line:1)"},
      {"Select\ncase a\nSelect\ncase b\nendselect\nendselect\n", std::string(kTextNestedSelect) + "(Line:3)"},
      {manyCases, std::string(kTextTooManyCases) + "(Line:257)"},
      // A Select with nothing to choose would stop the story there.
      {"x\nSelect\nendselect\nProgram 0 0\n", std::string(kTextNoCases) + "(Line:2)"},
      {"Select // case a\n/* case b */\nendselect\n", std::string(kTextNoCases) + "(Line:1)"},
      {"x\nSP\nend\nProgram 0 0\n", std::string(kTextSelectPrintEmpty) + "(Line:2)"},
      {"\nif f1 = 1\nx\n", std::string(kTextNoEndif) + "(Line:2)"},
      {"Select\ncase a\n", std::string(kTextNoEndSelect) + "(Line:1)"},
      // Empty label names never reach the label table.
      {"x\n$ \"\"\ng L\n$ L\n", std::string(kTextEmptyLabel) + "(Line:2)"},
      {"x\n$", std::string(kTextEmptyLabel) + "(Line:2)"},
      {"x\nendselect\n", std::string(kTextStrayEndSelect) + "(Line:2)"},
      {"Select\ncase a\nendselect\nendselect\n", std::string(kTextStrayEndSelect) + "(Line:4)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    g_sceMain.ResetForTests();
    std::remove((dir_ / "compile.log").c_str());
    std::remove((dir_ / "morvelin_sce.dat").c_str());
    EXPECT_FALSE(CompileSource(c.source));
    EXPECT_NE(Log().find(c.logged + "\r\n"), std::string::npos) << Log();
    EXPECT_FALSE(dir_.Exists("morvelin_sce.dat"));
  }
}

// An if whose look-ahead stopped at its else: the endif missing after the
// else is reported at the if, as one missing after the if is, and its jump
// to the endif is not reported as a label never defined.
TEST_F(Compile, AnElseWithoutEndifIsReportedAtItsIf) {
  struct Case {
    std::string source;
    std::vector<int> ifLines;
  };
  const Case cases[] = {
      {"x\nif f1 = 1\na\nelse\nb\n", {2}},
      {"if f1 = 1\nif f2 = 2\nelse\nendif\nelse\nProgram 0 0\n", {1}},
      {"if f1 = 1\nelse\nif f2 = 2\nelse\n", {1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    g_sceMain.ResetForTests();
    std::remove((dir_ / "compile.log").c_str());
    EXPECT_FALSE(CompileSource(c.source));
    std::string lines;
    for (int line : c.ifLines) lines += std::string(kTextNoEndif) + "(Line:" + std::to_string(line) + ")\r\n";
    EXPECT_EQ(Log(), std::string("\r\n") + kTextLogOpen + "\r\n\r\n\r\n" + lines) << plat::Cp932ToUtf8(Log());
    EXPECT_FALSE(dir_.Exists("morvelin_sce.dat"));
  }
}

TEST_F(Compile, AnOperandMissingAtTheEndIsReportedAtItsLine) {
  struct Case {
    std::string source;  // the keyword on line 3, only line ends and comments after it
    std::string logged;
  };
  auto warning = [](const char* keyword, const char* tail) {
    return std::string(kTextWarning1) + keyword + kTextNotNumber2 + tail;
  };
  const Case cases[] = {
      {"a\r\nb\r\nSP\r\n", kTextSelectPrintEnd},
      {"a\r\nSP\r\n\"x\" \"y\"\r\n", kTextSelectPrintEnd},
      {"a\r\nb\r\n$\r\n", kTextEmptyLabel},
      {"a\r\nb\r\nWait\r\n", warning("Wait", kTextNotNumber3)},
      {"a\r\nb\r\nEF\r\n", warning("EF", kTextNotNumber3)},
      {"a\r\nb\r\nCompileLevel\r\n", warning("CompileLevel", kTextNotNumber3)},
      {"a\r\nb\r\nFlowOn\r\n\r\n// the end\r\n\r\n", warning("FlowOn", kTextNotNumber3)},
      {"a\r\nb\r\nFlagSet f1\r\n", warning("FlagSet", kTextNotOperand3)},
      {"a\r\nb\r\nif f1 ==\r\n", warning("if", kTextNotOperand3)},
      {"a\r\nb\r\nFlagCheck\r\n", std::string(kTextBadFlagNumber1) + kTextBadFlagNumber2},
      {"a\n\nCF\n", std::string(kTextPictureUnused1) + kTextMissing2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.source));
    g_sceMain.ResetForTests();
    std::remove((dir_ / "compile.log").c_str());
    CompileSource(c.source);
    const std::string log = Log();
    EXPECT_NE(log.find(c.logged + "(Line:3)\r\n"), std::string::npos) << plat::Cp932ToUtf8(log);
    EXPECT_EQ(log.find("(Line:4)"), std::string::npos) << plat::Cp932ToUtf8(log);
  }
}

TEST_F(Compile, WarningsForLinesABlockDropsAndForUnclosedCommentsAndQuotes) {
  struct Case {
    std::string source;
    std::vector<std::string> logged;  // the warnings, in order
  };
  const std::string dropped = kTextBlockLineDropped;
  const std::string end = kTextRunsIntoEnd;
  const Case cases[] = {
      // Inside a block only lines with a speaker and no voice are shown.
      {"{\n\x8F\x74\x81u" "a\x81v\nnarration\nw0010001\x81u" "b\x81v\nw0010002\x8F\x74\x81u" "c\x81v\n}\nafter\nReturn\n",
       {dropped + "(Line:3)", dropped + "(Line:4)", dropped + "(Line:5)"}},
      {"TextSet\n\x8F\x74\x81u" "a\x81v\nTextEnd\nnarration\nReturn\n", {}},
      {"a\n/* b */ \"c\"\nReturn\n", {}},
      // What the comment or the quote swallows runs into the end as well.
      {"a\n\nb /* open\nc\nReturn\n", {std::string(kTextUnclosedComment) + "(Line:3)", end + "(Line:3)"}},
      {"a\n\"open\nb\nReturn\n", {std::string(kTextUnclosedQuote) + "(Line:2)", end + "(Line:2)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    g_sceMain.ResetForTests();
    std::remove((dir_ / "compile.log").c_str());
    ASSERT_TRUE(CompileSource(c.source));
    std::string expected;
    for (const std::string& line : c.logged) expected += line + "\r\n";
    if (c.logged.empty())
      EXPECT_FALSE(dir_.Exists("compile.log"));
    else
      EXPECT_EQ(Log(), std::string("\r\n") + kTextLogOpen + "\r\n\r\n\r\n" + expected + "\r\n\r\n" + kTextLogClose + "\r\n");
  }
  // A look-ahead that meets the same comment again does not repeat it.
  g_sceMain.ResetForTests();
  std::remove((dir_ / "compile.log").c_str());
  EXPECT_FALSE(CompileSource("if f1 = 1\nx /*\nendif\n"));
  const std::string log = Log();
  const std::string warning = std::string(kTextUnclosedComment) + "(Line:2)\r\n";
  EXPECT_NE(log.find(warning), std::string::npos) << log;
  EXPECT_EQ(log.find(warning), log.rfind(warning));
  EXPECT_NE(log.find(std::string(kTextNoEndif) + "(Line:1)"), std::string::npos);
}

TEST_F(Compile, Utf16SourceEndsWithAnError) {
  const std::string utf16 = std::string("\xFF\xFE" "F\0l\0a\0g\0\r\0\n\0", 14);
  EXPECT_FALSE(CompileSource(utf16));
  EXPECT_NE(Log().find(std::string(kTextNulByte) + "(Line:1)"), std::string::npos);
}

TEST_F(Compile, TableLimitsEndTheCompile) {
  struct Case {
    std::string source;
    const char* report;
  };
  std::string labels;
  for (int i = 0; i < 6000; ++i) labels += "$ L" + std::to_string(i) + "\n";
  std::string jumps = "$ L\n";
  for (int i = 0; i < 6000; ++i) jumps += "g L\n";
  const Case cases[] = {
      {labels, kTextLabelLimit},
      {jumps, kTextJumpLimit},
      {"SP 1 2 3 4 5 6 7 8 end\n", kTextSelectPrintEnd},
      {"SP 1 2\n", kTextSelectPrintEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    g_sceMain.ResetForTests();
    std::remove((dir_ / "morvelin_sce.dat").c_str());
    std::remove((dir_ / "compile.log").c_str());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CompileSource(c.source));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(dir_.Exists("morvelin_sce.dat"));
    // The author sees the reason: in the compile log with its line, and on
    // standard error.
    EXPECT_NE(Log().find(std::string(c.report) + "(Line:"), std::string::npos);
    EXPECT_NE(err.find(plat::Cp932ToUtf8(c.report)), std::string::npos) << err;
  }
}

TEST_F(Compile, TextLimitEndsTheCompile) {
  std::string source;
  source.reserve(70000 * 4);
  for (int i = 0; i < 70000; ++i) source += "m\n";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(CompileSource(source));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(dir_.Exists("morvelin_sce.dat"));
  EXPECT_NE(Log().find(std::string(kTextTextLimit) + "(Line:70000)"), std::string::npos);
  EXPECT_NE(err.find(plat::Cp932ToUtf8(kTextTextLimit) + " (line 70000)"), std::string::npos) << err;
}

TEST_F(Compile, ChoiceIdsAndSerialsPastTheRuntimeLimitsAreWarnings) {
  std::string source = "Select\n";
  for (int i = 0; i < 255; ++i) source += "case a\n";
  source += "endselect\nSelect\n";
  for (int i = 0; i < 46; ++i) source += "case a\n";
  source += "endselect\n";
  ASSERT_TRUE(CompileSource(source));
  const std::string log = Log();
  // Choice id 300 is the 46th case of the second Select, on line 1 + 255 + 1 + 1 + 46.
  EXPECT_NE(log.find(std::string(kTextChoiceIdWarning) + "(Line:304)\r\n"), std::string::npos);
  EXPECT_EQ(log.find(kTextChoiceIdWarning), log.rfind(kTextChoiceIdWarning));
  EXPECT_NE(log.find(kTextLogClose), std::string::npos);

  g_sceMain.ResetForTests();
  std::string lines;
  lines.reserve(50001 * 2);
  for (int i = 0; i < 50001; ++i) lines += "m\n";
  ASSERT_TRUE(CompileSource(lines));
  EXPECT_NE(Log().find(std::string(kTextSerialWarning) + "(Line:50001)"), std::string::npos);
}

TEST_F(Compile, ImagePastThreeMillionBytesFails) {
  // Each line is a 203 instruction of 9 bytes and a text of 900 bytes.
  const std::string line(900, 'x');
  std::string source;
  for (int i = 0; i < 3400; ++i) source += line + std::to_string(i % 10) + "\n";
  EXPECT_FALSE(CompileSource(source));
  EXPECT_NE(Log().find(kTextImageFull), std::string::npos);
  EXPECT_FALSE(dir_.Exists("morvelin_sce.dat"));
}

TEST_F(Compile, LastTokenCompilesOnceWithBlanksAfterIt) {
  ASSERT_TRUE(CompileSource("Return   \r\n\r\n  \t"));
  EXPECT_EQ(Code(), B({kOpReturn}));
}

TEST_F(Compile, OutputsThatCannotBeWrittenFailTheCompile) {
  dir_.Write("morvelin_sce.dat/blocked", "");
  EXPECT_FALSE(CompileSource("line\n"));
  std::remove((dir_ / "morvelin_sce.dat/blocked").c_str());
  std::remove((dir_ / "morvelin_sce.dat").c_str());
  dir_.Write("modebug.bin/blocked", "");
  g_sceMain.ResetForTests();
  EXPECT_FALSE(CompileSource("line\n"));
}

// The log of a compile that succeeded with these warnings, or no log at all.
std::string LogOf(const std::vector<std::string>& warnings) {
  std::string lines;
  for (const std::string& w : warnings) lines += w + "\r\n";
  return std::string("\r\n") + kTextLogOpen + "\r\n\r\n\r\n" + lines + "\r\n\r\n" + kTextLogClose + "\r\n";
}

TEST_F(Compile, CodeThatCanRunIntoTheEndIsAWarning) {
  struct Case {
    std::string source;
    int line;  // of the warning, 0 for none
  };
  const Case cases[] = {
      {"$ start\n\x8F\x74\x81u" "a\x81v\nnarration\n\n// the end\n", 3},
      {"a\nProgram 0 0\n", 0},
      {"$ L\na\ng L\n", 0},
      {"$ Sub\na\nReturn\n", 0},
      {"a\nProgram 0 0\nnever shown\n", 0},
      // The code after a place a jump reaches runs on.
      {"a\nProgram 0 0\n$ L\nb\n", 4},
      {"if f1 = 1\nProgram 0 0\nendif\n", 3},
      {"if f1 = 1\nProgram 0 0\nelse\nProgram 1 0\nendif\n", 0},
      {"if f1 = 1\nProgram 0 0\nelse\nb\nendif\n", 5},
      {"if f1 = 1\na\nelse\nProgram 0 0\nendif\n", 5},
      {"Select\ncase a\nProgram 0 0\ncase b\nReturn\nendselect\n", 0},
      {"Select\ncase a\nbreak\ncase b\nProgram 0 0\nendselect\n", 6},
      {"Select\ncase a\nProgram 0 0\ncase b\nc\nendselect\n", 6},
      {"Program 0 0\nSD 1\nx\n", 3},
      // Program taken as the operand of the line before it.
      {"FlagSet f1\nProgram 2 0\n", 2},
      // At the line where the last instruction's token begins: a quote left
      // open runs to the end, a closed one over two lines.
      {"a\nb\n\"c\n", 3},
      {"a\n\"b\nc\n", 2},
      {"a\n\"b\nc\"\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    g_sceMain.ResetForTests();
    std::remove((dir_ / "compile.log").c_str());
    ASSERT_TRUE(CompileSource("CompileLevel 2\n" + c.source));
    const std::string log = dir_.Exists("compile.log") ? Log() : "";
    const std::string warning = std::string(kTextRunsIntoEnd) + "(Line:" + std::to_string(c.line + 1) + ")\r\n";
    if (c.line == 0)
      EXPECT_EQ(log.find(kTextRunsIntoEnd), std::string::npos) << log;
    else
      EXPECT_NE(log.find(warning), std::string::npos) << log;
  }
  // Without any code: at the last token's line, not past the source's end.
  g_sceMain.ResetForTests();
  std::remove((dir_ / "compile.log").c_str());
  ASSERT_TRUE(CompileSource("CompileLevel 2\n// nothing but a comment\n"));
  EXPECT_EQ(Log(), LogOf({std::string(kTextRunsIntoEnd) + "(Line:1)"}));
  // The code is as it was: a story without Program compiles to its messages.
  g_sceMain.ResetForTests();
  ASSERT_TRUE(CompileSource("one\ntwo\n"));
  EXPECT_EQ(Code(), B({kOpMessage}) + D(0) + D(0) + B({kOpMessage}) + D(1) + D(1));
  EXPECT_EQ(Log(), LogOf({std::string(kTextRunsIntoEnd) + "(Line:2)"}));
}

TEST_F(Compile, SourcesThatAreNoShiftJisAreWarnings) {
  const std::string warning = kTextWarning1;
  const std::string name = "morvelin_sce.txt";
  // 春香「こんにちは」 in UTF-8, on line 2.
  const std::string utf8 = "$ start\r\n\xE6\x98\xA5\xE9\xA6\x99\xE3\x80\x8C\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB"
                           "\xE3\x81\xA1\xE3\x81\xAF\xE3\x80\x8D\r\nProgram 0 0\r\n";
  ASSERT_TRUE(CompileSource(utf8));
  EXPECT_EQ(Log(), LogOf({warning + name + kTextUtf8Source2 + "(Line:2)"}));
  // Compiled as before, the bytes as they stand: no speaker is found.
  EXPECT_EQ(static_cast<uint8_t>(Code()[7]), kOpMessage);

  // A byte-order mark is skipped: the first keyword counts.
  g_sceMain.ResetForTests();
  ASSERT_TRUE(CompileSource("\xEF\xBB\xBF" "CompileLevel 2\nCF nothing\nProgram 0 0\n"));
  EXPECT_EQ(Log(), LogOf({warning + name + kTextByteOrderMark2 + "(Line:1)"}));
  EXPECT_EQ(static_cast<uint8_t>(Code()[0]), kOpCgFull);
  g_sceMain.ResetForTests();
  ASSERT_TRUE(CompileSource("\xEF\xBB\xBF" "$ a\n\xE3\x81\x82\ng a\n"));
  EXPECT_EQ(Log(), LogOf({warning + name + kTextByteOrderMark2 + "(Line:1)",
                          warning + name + kTextUtf8Source2 + "(Line:2)"}));

  // Lines that are no Shift-JIS: an unassigned pair, a lead byte at the end
  // of a line, a byte that is no character; the others are Shift-JIS.
  g_sceMain.ResetForTests();
  ASSERT_TRUE(CompileSource("\x8F\x74\x81u" "a\x81v\r\nbad\x85\x40\r\n\xB1\xB2\r\nlead\x82\r\n\xA0\r\n"
                            "\x82\xA0\x83\x41\r\nProgram 0 0\r\n"));
  EXPECT_EQ(Log(), LogOf({warning + name + kTextNotSjisLine2 + "(Line:2)", warning + name + kTextNotSjisLine2 +
                          "(Line:4)", warning + name + kTextNotSjisLine2 + "(Line:5)"}));
}

TEST_F(Compile, TwoByteUtf8AloneIsReadAsShiftJis) {
  const std::string warning = std::string(kTextWarning1) + "morvelin_sce.txt";
  const std::string utf8 = warning + kTextUtf8Source2;
  const std::string bad = warning + kTextNotSjisLine2;
  struct Case {
    std::string source;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      // ﾃｽ, and café (ﾃｩ): half-width kana pairs that are also UTF-8.
      {"\xC3\xBD\r\n", {}},
      {"caf\xC3\xA9\r\n", {}},
      // With Shift-JIS text, and with NEC and IBM extension characters.
      {"\x8F\x74\x81u\xC3\xBD\x81v\r\n", {}},
      {"\x87\x40\xED\x40\xFA\x40\xC3\xBD\r\n", {}},
      {"\xC3\xBD\r\n\x85\x40\r\n", {bad + "(Line:2)"}},
      // UTF-8 that is no CP932: a no-break space, Ü with a lead byte at the line's end.
      {"\xC2\xA0\r\n", {utf8 + "(Line:1)"}},
      {"a\r\n\xC3\x9C\r\n", {utf8 + "(Line:2)"}},
      // Three bytes or four: あ after café, an emoji.
      {"caf\xC3\xA9\r\n\xE3\x81\x82\r\n", {utf8 + "(Line:1)"}},
      {"\xF0\x9F\x98\x80\r\n", {utf8 + "(Line:1)"}},
      // After a byte-order mark.
      {"\xEF\xBB\xBF\xC3\xBD\r\n", {warning + kTextByteOrderMark2 + "(Line:1)", utf8 + "(Line:1)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    g_sceMain.ResetForTests();
    std::remove((dir_ / "compile.log").c_str());
    ASSERT_TRUE(CompileSource(c.source + "Program 0 0\r\n"));
    if (c.warnings.empty())
      EXPECT_FALSE(dir_.Exists("compile.log")) << plat::Cp932ToUtf8(Log());
    else
      EXPECT_EQ(Log(), LogOf(c.warnings));
  }
}

TEST_F(Compile, TheDefinitionsSourceIsCheckedIntoTheSameLog) {
  const std::string warning = kTextWarning1;
  // FCGNS 画像 in UTF-8 on line 2, and a byte-order mark.
  dir_.Write("morvelin_define.txt", "\xEF\xBB\xBF" "FCGNS ev01\r\nFCGNS \xE7\x94\xBB\xE5\x83\x8F\r\n");
  ASSERT_TRUE(g_sceSystem.LoadDefine("morvelin_define", kDebugCompileOnly));
  ASSERT_TRUE(CompileSource("a\nProgram 0 0\n"));
  EXPECT_EQ(Log(), LogOf({warning + "morvelin_define.txt" + kTextByteOrderMark2 + "(Line:1)",
                          warning + "morvelin_define.txt" + kTextUtf8Source2 + "(Line:2)"}));
  // The mark is no part of the first name.
  EXPECT_STREQ(g_sceSystem.GetCGName(0), "ev01");

  // Compiling the definitions alone closes the log.
  g_sceMain.ResetForTests();
  g_sceSystem.ResetForTests();
  g_compileOutputs.Discard();
  dir_.Write("compile.log", "an old log");
  dir_.Write("morvelin_define.txt", "FCGNS ev\x85\x40\r\n");
  EXPECT_FALSE(g_sceSystem.LoadDefine("morvelin_define", kDebugCompileDefine));
  EXPECT_EQ(g_sceSystem.GetCompileResult(), 1);
  EXPECT_EQ(Log(), LogOf({warning + "morvelin_define.txt" + kTextNotSjisLine2 + "(Line:1)"}));
}

TEST_F(Compile, NumberOperandsThatAreNoNumbersAreWarnings) {
  // A message line taken as the duration of EF: compiled as before, and told.
  const std::string line = "\x8F\x74\x81u" "a\x81v";
  ASSERT_TRUE(CompileSource("EF 1\n" + line + "\nProgram 0 0\n"));
  EXPECT_EQ(Code(), B({kOpEffect, 1}) + D(0) + B({kOpProgram}) + D(0) + D(0));
  EXPECT_EQ(Log(), LogOf({std::string(kTextWarning1) + "EF" + kTextNotNumber2 + line + kTextNotNumber3 + "(Line:2)"}));
  // Program taken as the value of FlagSet; its operands become messages.
  g_sceMain.ResetForTests();
  ASSERT_TRUE(CompileSource("FlagSet f1\nProgram 2 0\n"));
  EXPECT_EQ(Code(), B({kOpFlagSet}) + Flag(0x3F, 1) + Imm(0) + B({kOpMessage}) + D(0) + D(0) + B({kOpMessage}) +
                        D(1) + D(1));
  EXPECT_EQ(Log(), LogOf({std::string(kTextWarning1) + "FlagSet" + kTextNotNumber2 + "Program" + kTextNotOperand3 +
                              "(Line:2)",
                          std::string(kTextRunsIntoEnd) + "(Line:2)"}));

  // Every number form of the layouts, and numbers, flags and variables as operands.
  const char* const numbers[] = {
      "Wait 0x1f", "Wait -5", "Wait 0b1*0", "SW oxxo", "CompileLevel 2", "FlagSet f1 -3", "FlagSet f1 +3",
      "FlagSet f[2] g[3]", "FlagSet flag[2] global[3]", "FlagAdd f1 c4", "FlagAdd f1 v[4]", "if 5 = g2\nendif",
      "FlagCheck f1 = 2 L\n$ L", "FlowOn 105", "EF 40 500 1 2 3 4 5",
  };
  for (const char* source : numbers) {
    SCOPED_TRACE(source);
    g_sceMain.ResetForTests();
    std::remove((dir_ / "compile.log").c_str());
    ASSERT_TRUE(CompileSource(std::string(source) + "\nReturn\n"));
    EXPECT_FALSE(dir_.Exists("compile.log")) << Log();
  }
  struct Case {
    const char* source;
    const char* keyword;
    const char* token;
    const char* tail;
  };
  const Case cases[] = {
      {"Wait 12a", "Wait", "12a", kTextNotNumber3},
      {"Wait +5", "Wait", "+5", kTextNotNumber3},
      {"sleep 0x", "sleep", "0x", kTextNotNumber3},
      {"CompileLevel two", "CompileLevel", "two", kTextNotNumber3},
      {"EF fade 100", "EF", "fade", kTextNotNumber3},
      {"FlowOn g5", "FlowOn", "g5", kTextNotNumber3},
      {"FlagSet f1 0x10", "FlagSet", "0x10", kTextNotOperand3},
      {"FlagSet fx 1", "FlagSet", "fx", kTextNotOperand3},
      {"FlagSet f1 flag[2", "FlagSet", "flag[2", kTextNotOperand3},
      {"FlagAdd f1 value", "FlagAdd", "value", kTextNotOperand3},
      {"if f1 = one\nendif", "if", "one", kTextNotOperand3},
      {"FlagCheck f1 = two L\n$ L", "FlagCheck", "two", kTextNotOperand3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    g_sceMain.ResetForTests();
    std::remove((dir_ / "compile.log").c_str());
    ASSERT_TRUE(CompileSource(std::string(c.source) + "\nReturn\n"));
    EXPECT_EQ(Log(), LogOf({std::string(kTextWarning1) + c.keyword + kTextNotNumber2 + c.token + c.tail + "(Line:1)"}));
  }
  // No operand at the end of the source.
  g_sceMain.ResetForTests();
  std::remove((dir_ / "compile.log").c_str());
  ASSERT_TRUE(CompileSource("Return\nMP"));
  EXPECT_EQ(Log(), LogOf({std::string(kTextWarning1) + "MP" + kTextNotNumber2 + kTextNotNumber3 + "(Line:2)"}));
}

// A display that closes the window at its first update.
class ClosingProgress : public plat::CompileProgress {
 public:
  void Show(const char* line) override {
    lines.push_back(line);
    g_sysMain.SetStageNo(kStageQuit);
  }
  std::vector<std::string> lines;
};

TEST_F(Compile, ClosingTheWindowStopsTheCompileAndKeepsTheOldOutputs) {
  ASSERT_TRUE(CompileSource("old\n"));
  const std::string oldImage = dir_.Read("morvelin_sce.dat");
  const std::string oldMap = dir_.Read("modebug.bin");
  g_sceMain.ResetForTests();
  ClosingProgress progress;
  plat::SetCompileProgress(&progress);
  std::string source;
  for (int i = 0; i < 2000; ++i) source += "line\n";
  EXPECT_FALSE(CompileSource(source));
  plat::SetCompileProgress(nullptr);
  EXPECT_EQ(g_sceMain.GetCompileResult(), 0);
  ASSERT_EQ(progress.lines.size(), 1u);
  EXPECT_EQ(progress.lines[0], std::string(kTextProgress) + "1");
  EXPECT_EQ(dir_.Read("morvelin_sce.dat"), oldImage);
  EXPECT_EQ(dir_.Read("modebug.bin"), oldMap);
}

}  // namespace
}  // namespace scetest
