// Start-up modes, the load of the compiled image, the debug-mode line map and
// source lines, the reports of files never named, and random inputs.
#include <cstdio>
#include <random>
#include <string>

#include "SceTestSupport.h"
#include "platform/FileSystem.h"
#include "platform/InstallDisc.h"
#include "platform/SjisText.h"
#include "platform/SoundDevice.h"
#include "tests/framework/SoundTestUtil.h"
#include "scenario/MOSceCompileText.h"
#include "scenario/MOSceOpcode.h"

namespace scetest {
namespace {

using Load = SceFixture;

// Scrambles a decoded image into the compiled file.
void WriteImage(const testing_support::TempDir& dir, const std::string& image) {
  GFileMem plain;
  plain.Alloc(static_cast<uint32_t>(image.size()));
  std::memcpy(plain.GetBuffer(), image.data(), image.size());
  GFileMem scrambled;
  GSecretFile secret;
  // ASSERT in a helper returns from the helper alone; the calling test goes on after a failure
  // here and would then load whatever file was there before.
  ASSERT_EQ(secret.EncodeMem(&plain, &scrambled), kFileOk);
  ASSERT_EQ(scrambled.SaveToFile((dir / "morvelin_sce.dat").c_str(), 0), kFileOk);
}

TEST_F(Load, CompileThenPlayKeepsTextIndices) {
  // The "@!" line takes a text index of its own with an empty text, so "third" is text 2 and not
  // 1. An index that shifted between compile and play would show in the three checks below.
  EXPECT_TRUE(CompileSource("$ top\nfirst\n@!\nthird\ng top\n", kDebugCompileOnly));
  EXPECT_EQ(g_sceMain.GetCompileResult(), 1);
  // Mode 0 plays the image even with a different source beside it.
  dir_.Write("morvelin_sce.txt", "other\n");
  // Forgets the compile just made, so the texts and labels checked below can come from nowhere but
  // the load that follows.
  g_sceMain.ResetForTests();
  ASSERT_TRUE(g_sceMain.LoadScenario("morvelin_sce", kDebugPlay));
  // -1 means that this load compiled nothing; a compile leaves 1 when it succeeds and 0 when it
  // fails.
  EXPECT_EQ(g_sceMain.GetCompileResult(), -1);
  ASSERT_EQ(g_sceMain.GetTextCount(), 3);
  EXPECT_STREQ(g_sceMain.GetText(0), "first");
  EXPECT_STREQ(g_sceMain.GetText(1), "");
  EXPECT_STREQ(g_sceMain.GetText(2), "third");
  ASSERT_EQ(g_sceMain.GetLabelCount(), 1);
  EXPECT_STREQ(g_sceMain.GetLabelName(0), "top");
  // The image opens with two 32-bit words, so its code starts at byte 8. The label stands before
  // the first instruction and gets that same offset, which is also where the cursor starts.
  EXPECT_EQ(g_sceMain.GetLabelOffset(0), 8u);
  EXPECT_EQ(g_sceMain.GetCursor(), 8u);
  // The first word of the image is the offset at which the code ends.
  EXPECT_EQ(g_sceMain.GetCodeEnd(), U32(DecodedImage(), 0));
  EXPECT_EQ(g_sceMain.GetDebugFlag(), 0);
}

TEST_F(Load, CompileModes) {
  // Mode 2 ends the program whatever the compile did; the result tells.
  EXPECT_FALSE(CompileSource("g missing\n", kDebugCompileOnly));
  EXPECT_EQ(g_sceMain.GetCompileResult(), 0);
  // Mode 3: a failing compile ends the program, a good one plays.
  g_sceMain.ResetForTests();
  EXPECT_FALSE(g_sceMain.LoadScenario("morvelin_sce", kDebugCompilePlay));
  g_sceMain.ResetForTests();
  EXPECT_TRUE(CompileSource("line\n", kDebugCompilePlay));
  EXPECT_STREQ(g_sceMain.GetText(0), "line");
  // Without a source, mode 3 loads the image and mode 2 ends.
  std::remove((dir_ / "morvelin_sce.txt").c_str());
  g_sceMain.ResetForTests();
  // The image loaded here is the one that the good compile of "line" left behind. The next check
  // shows that mode 2 refuses to go on even though that image is usable.
  EXPECT_TRUE(g_sceMain.LoadScenario("morvelin_sce", kDebugCompilePlay));
  EXPECT_EQ(g_sceMain.GetCompileResult(), -1);
  EXPECT_FALSE(g_sceMain.LoadScenario("morvelin_sce", kDebugCompileOnly));
  EXPECT_FALSE(g_sceMain.LoadScenario(nullptr, kDebugPlay));
  // Each run starts a new log.
  dir_.Write("compile.log", "old");
  // The result does not matter here. The load has to delete the old log, and as it has nothing to
  // report, no new one may appear.
  g_sceMain.LoadScenario("morvelin_sce", kDebugPlay);
  EXPECT_FALSE(dir_.Exists("compile.log"));
}

TEST_F(Load, ACompileModeWritesItsThreeFilesAllOrNone) {
  // A start-up's two loads, as the entry point makes them; the compile mode's result.
  auto run = [&](const std::string& define, const std::string& scenario, MODebugMode mode) {
    // Both singletons are reset so that each run begins like a fresh program, with nothing kept
    // from the run before.
    g_sceSystem.ResetForTests();
    g_sceMain.ResetForTests();
    // An empty string leaves the file on disk as it is instead of writing an empty one. The runs
    // after the scenario source is removed rely on this to keep it absent.
    if (!define.empty()) dir_.Write("morvelin_define.txt", define);
    if (!scenario.empty()) dir_.Write("morvelin_sce.txt", scenario);
    // The definitions load first, and a failure there ends the run before the scenario is touched.
    if (!g_sceSystem.LoadDefine("morvelin_define", mode)) return false;
    // Mode 2 makes LoadScenario return false even after a good compile, so a compile result of 1
    // counts as success too.
    return g_sceMain.LoadScenario("morvelin_sce", mode) || g_sceMain.GetCompileResult() == 1;
  };
  const char* const kFiles[] = {"morvelin_define.dat", "morvelin_sce.dat", "modebug.bin"};
  ASSERT_TRUE(run("FCGNS old\n", "old\n", kDebugCompileOnly));
  // The bytes of the first good compile are the baseline that unchanged() compares with after each
  // failing run.
  std::vector<std::string> old;
  for (const char* f : kFiles) old.push_back(dir_.Read(f));
  auto unchanged = [&] {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(dir_.Read(kFiles[i]), old[i]) << kFiles[i];
  };

  // The line map cannot be written: the two compiled files written before it are put back.
  plat::FailRenameOntoForTests((dir_ / "modebug.bin").c_str());
  testing::internal::CaptureStderr();
  EXPECT_FALSE(run("FCGNS new\n", "new\nmore\n", kDebugCompileOnly));
  const std::string err = testing::internal::GetCapturedStderr();
  // Switches the forced failure off; otherwise the later runs could not replace modebug.bin
  // either, and the last compile would fail.
  plat::FailRenameOntoForTests(nullptr);
  unchanged();
  // The log holds the message in CP932 with a CRLF, while stderr gets the same message converted
  // to UTF-8.
  EXPECT_NE(Log().find(std::string(kTextWriteFailed) + "\r\n"), std::string::npos);
  EXPECT_NE(err.find(plat::Cp932ToUtf8(kTextWriteFailed)), std::string::npos) << err;
  // A scenario that fails to compile keeps the old definitions too, in both modes.
  EXPECT_FALSE(run("FCGNS new\n", "g nowhere\n", kDebugCompileOnly));
  unchanged();
  EXPECT_FALSE(run("FCGNS new\n", "g nowhere\n", kDebugCompilePlay));
  unchanged();
  // Without a scenario source mode 2 fails and writes nothing; mode 3 writes
  // the definitions alone and plays the old story.
  std::remove((dir_ / "morvelin_sce.txt").c_str());
  EXPECT_FALSE(run("FCGNS new\n", "", kDebugCompileOnly));
  unchanged();
  EXPECT_TRUE(run("FCGNS new\n", "", kDebugCompilePlay));
  EXPECT_NE(dir_.Read("morvelin_define.dat"), old[0]);
  EXPECT_EQ(dir_.Read("morvelin_sce.dat"), old[1]);
  EXPECT_STREQ(g_sceSystem.GetCGName(0), "new");
  EXPECT_STREQ(g_sceMain.GetText(0), "old");
  // A good compile writes all three.
  EXPECT_TRUE(run("FCGNS third\n", "third\nfourth\n", kDebugCompileOnly));
  // Starts at 1 because the definitions file already differs from old[0] since the mode 3 run
  // above, so comparing it would prove nothing about this compile.
  for (int i = 1; i < 3; ++i) EXPECT_NE(dir_.Read(kFiles[i]), old[i]) << kFiles[i];
}

TEST_F(Load, MalformedImagesCountAsMissing) {
  ASSERT_TRUE(CompileSource("$ a\ntext\n", kDebugCompilePlay));
  const std::string good = DecodedImage();
  // The word at 0 is L, the end of the code, and the word at 4 is T, which lies beyond it. Each
  // case below breaks one rule about these two, the byte before L, the last byte or the length.
  const uint32_t l = U32(good, 0);
  const uint32_t t = U32(good, 4);
  // Overwrites bytes in place, so the image keeps its length and differs from the good one in
  // nothing but the named spot.
  auto with = [&](size_t at, const std::string& bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  const std::string cases[] = {
      with(0, D(8)),                                        // L at the code start
      with(0, D(t + 1)),                                    // L past T
      with(4, D(static_cast<uint32_t>(good.size()))),       // T at the end
      with(l - 1, B({kOpGoto})),                            // no end opcode before L
      good.substr(0, good.size() - 1) + "x",                // no final 0
      good.substr(0, 8),                                    // header only
  };
  for (const std::string& image : cases) {
    WriteImage(dir_, image);
    g_sceMain.ResetForTests();
    EXPECT_FALSE(g_sceMain.LoadScenario("morvelin_sce", kDebugPlay));
    // A refused image must leave no texts behind. The reset before each load makes sure that a
    // count of 0 is not spoiled by an earlier case.
    EXPECT_EQ(g_sceMain.GetTextCount(), 0);
  }
  // This file and the next are written directly, without WriteImage, so the loader meets bytes
  // that EncodeMem did not produce.
  dir_.Write("morvelin_sce.dat", std::string(19, '\0'));
  EXPECT_FALSE(g_sceMain.LoadScenario("morvelin_sce", kDebugPlay));
  dir_.Write("morvelin_sce.dat", std::string(40, '\x01'));
  EXPECT_FALSE(g_sceMain.LoadScenario("morvelin_sce", kDebugPlay));
  // The unedited image takes the same way through WriteImage and loads, so the cases above failed
  // because of their edits. There is no reset in between: a refused load must not block the next
  // one.
  WriteImage(dir_, good);
  EXPECT_TRUE(g_sceMain.LoadScenario("morvelin_sce", kDebugPlay));
}

TEST_F(Load, DebugModesKeepTheLineMapAndOneSourceLinePerLine) {
  // Five lines with mixed endings: CRLF and LF, two empty lines and a last line without a line
  // end. Each must give one row, with its ending stripped.
  const std::string source = "first\r\n\r\nFlagSet f1 2\n\nlast";
  ASSERT_TRUE(CompileSource(source, kDebugCompilePlay));
  const std::string map = dir_.Read("modebug.bin");
  for (MODebugMode mode : {kDebugFlagWindow, kDebugScenarioWindow, kDebugBothWindows}) {
    g_sceMain.ResetForTests();
    ASSERT_TRUE(g_sceMain.LoadScenario("morvelin_sce", mode));
    EXPECT_EQ(g_sceMain.GetDebugFlag(), 1);
    // An entry of the map takes 8 bytes in modebug.bin, so the file's size must be the entry count
    // times 8.
    ASSERT_EQ(g_sceMain.GetLineMapCount() * 8u, map.size());
    EXPECT_EQ(g_sceMain.GetLineMap()[0].offset, 9u);
    // The first line is 0 when counted from 0, and it is stored minus 1, hence -1. Code that uses
    // the stored number as an index has to add 1 first.
    EXPECT_EQ(g_sceMain.GetLineMap()[0].line, -1);
    ASSERT_EQ(g_sceMain.GetSourceLineCount(), 5);
    EXPECT_STREQ(g_sceMain.GetSourceLine(0), "1 first");
    EXPECT_STREQ(g_sceMain.GetSourceLine(1), "2 ");
    EXPECT_STREQ(g_sceMain.GetSourceLine(2), "3 FlagSet f1 2");
    EXPECT_STREQ(g_sceMain.GetSourceLine(4), "5 last");
    // With five rows the last index is 4; an index equal to the count gives null and not an empty
    // string.
    EXPECT_EQ(g_sceMain.GetSourceLine(5), nullptr);
  }
  // The FlagSet's entry names its line (0-based 2, stored minus 1): the
  // scenario window's rule puts stored line + 1 on the row of the instruction.
  EXPECT_EQ(g_sceMain.GetLineMap()[1].line + 1, 2);
  EXPECT_STREQ(g_sceMain.GetSourceLine(g_sceMain.GetLineMap()[1].line + 1), "3 FlagSet f1 2");
}

TEST_F(Load, SourceLineTableLimit) {
  std::string source;
  for (int i = 0; i < 60000; ++i) source += "m\n";
  // Compiled once, to get an image and its line map. The loop then changes the source text alone,
  // since the window mode plays the image and reads the source just for its rows.
  ASSERT_TRUE(CompileSource(source, kDebugCompilePlay));
  // The first round has exactly 60000 lines and the second 60002. Both show the box, so it comes
  // as soon as the table is full and not just when a line is lost.
  for (const std::string& extra : {std::string(), std::string("m\nm\n")}) {
    dir_.Write("morvelin_sce.txt", source + extra);
    // The fixture collects boxes across loads, so without this the second round would count two.
    boxes.clear();
    g_sceMain.ResetForTests();
    ASSERT_TRUE(g_sceMain.LoadScenario("morvelin_sce", kDebugScenarioWindow));
    EXPECT_EQ(g_sceMain.GetSourceLineCount(), 60000);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kTextSourceLinesLimit);
    EXPECT_EQ(boxes[0].caption, "SYSTEM");
  }
}

// Gives each test two pictures and two sounds on disk, with mixed letter case in the picture
// names, so that a compile can be checked for the names it reports as missing and the files it
// reports as unused.
class Reports : public SceFixture {
 protected:
  void SetUp() override {
    SceFixture::SetUp();
    const std::string png = dir_.Read(testing_support::FixturePath("png/rgb8.png"));
    dir_.Write("cg/bg01.png", png);
    dir_.Write("cg/BG02.png", png);
    dir_.Write("voice/w0010001.wav", "x");
    dir_.Write("voice/se01.wav", "x");
  }
  std::string Line(const char* a, const std::string& name, const char* b, int line = -1) const {
    return std::string(a) + name + b + (line < 0 ? "" : "(Line:" + std::to_string(line) + ")") + "\r\n";
  }
};

TEST_F(Reports, LevelsDecideTheTestsAndReports) {
  // Level 2: no test and no report.
  ASSERT_TRUE(CompileSource("CompileLevel 2\nCF nothing\nProgram 0 0\n"));
  EXPECT_FALSE(dir_.Exists("compile.log"));
  // Level 3 (the default): pictures only; names match without regard to case.
  g_sceMain.ResetForTests();
  ASSERT_TRUE(CompileSource("CF BG01\nCF nothing\nCF bg01\nSEP gone\nw0010001\n"));
  std::string log = Log();
  EXPECT_NE(log.find(Line(kTextPictureUnused1, "nothing", kTextMissing2, 2)), std::string::npos);
  // The report of an unused picture gives the name with the letter case it has on disk, without
  // its extension. Sounds, in the level 4 part below, keep theirs.
  EXPECT_NE(log.find(Line(kTextPictureUnused1, "BG02", kTextUnused2)), std::string::npos);
  EXPECT_EQ(log.find(Line(kTextPictureUnused1, "bg01", kTextUnused2)), std::string::npos);
  EXPECT_EQ(log.find(kTextSoundUnused1), std::string::npos);
  // Level 4: sounds too; a voice line records its voice as used.
  g_sceMain.ResetForTests();
  // "CF bg02" and the file BG02.png differ in case and still match. The voice line has its text
  // right behind the name, and the eight characters in front are enough to mark w0010001.wav as
  // used.
  ASSERT_TRUE(CompileSource("CompileLevel 4\nSEP gone\nw0010001text\nCF bg01\nCF bg02\n"));
  log = Log();
  EXPECT_NE(log.find(Line(kTextSoundUnused1, "gone", kTextMissing2, 2)), std::string::npos);
  EXPECT_NE(log.find(Line(kTextSoundUnused1, "se01.wav", kTextUnused2)), std::string::npos);
  EXPECT_EQ(log.find(Line(kTextSoundUnused1, "w0010001.wav", kTextUnused2)), std::string::npos);
}

TEST_F(Reports, EachCheckingOperandChecksAndMarksItsFileWhateverNamedItBefore) {
  struct Case {
    std::string source;
    int missingLine;  // the line "nosuchpic" is reported missing on, or 0
    bool bg01Unused;
  };
  const Case cases[] = {
      {"FlagCg nosuchpic\nCF nosuchpic\nCF nosuchpic\nCF bg01\n", 2, false},
      {"CF nosuchpic\nFlagCg nosuchpic\nCF bg01\n", 1, false},
      {"FlagCg bg01\nCF bg01\n", 0, false},
      {"CF bg01\nFlagCg bg01\n", 0, false},
      {"MV 0 bg01\nnosuchpic\nCFB nosuchpic 0 0 0 0 0 0 0 0\n", 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    g_sceMain.ResetForTests();
    std::remove((dir_ / "compile.log").c_str());
    ASSERT_TRUE(CompileSource(c.source));
    const std::string log = Log();
    const std::string missing = std::string(kTextPictureUnused1) + "nosuchpic" + kTextMissing2;
    // Reported once, at the first checking operand.
    const size_t at = log.find(missing + "(Line:" + std::to_string(c.missingLine) + ")\r\n");
    EXPECT_EQ(at != std::string::npos, c.missingLine != 0) << log;
    // The first and the last find agree when the report is there once, and also when it is absent
    // and both give npos, which covers the rows with missingLine 0.
    EXPECT_EQ(log.find(missing), log.rfind(missing));
    EXPECT_EQ(log.find(Line(kTextPictureUnused1, "bg01", kTextUnused2)) != std::string::npos, c.bg01Unused) << log;
  }
  // Sounds alike: a voice name first met as a message's text.
  g_sceMain.ResetForTests();
  ASSERT_TRUE(CompileSource("CompileLevel 4\nSS se01\nSEP se01\nFlagAnime nosound\nSEP nosound\n"));
  const std::string log = Log();
  EXPECT_EQ(log.find(Line(kTextSoundUnused1, "se01.wav", kTextUnused2)), std::string::npos) << log;
  EXPECT_NE(log.find(Line(kTextSoundUnused1, "nosound", kTextMissing2, 5)), std::string::npos) << log;
}

TEST_F(Reports, MissingFoldersShowABox) {
  MODefaultGraphicsHost::Instance().SetTitle("TITLE");
  // std::remove takes away a folder only when it is empty, so the files go first.
  std::remove((dir_ / "cg/bg01.png").c_str());
  std::remove((dir_ / "cg/BG02.png").c_str());
  std::remove((dir_ / "cg").c_str());
  std::remove((dir_ / "voice/w0010001.wav").c_str());
  std::remove((dir_ / "voice/se01.wav").c_str());
  std::remove((dir_ / "voice").c_str());
  // Level 4 is needed for the second box, because level 3 looks at pictures alone.
  ASSERT_TRUE(CompileSource("CompileLevel 4\nx\n"));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, kTextNoCgFolder);
  EXPECT_EQ(boxes[0].caption, "TITLE");
  EXPECT_EQ(boxes[1].text, kTextNoVoiceFolder);
}

TEST_F(Reports, FileNamesComeInShiftJisAndFoldersAreSkipped) {
  dir_.Write("cg/\xE7\x94\xBB\xE5\x83\x8F.png", "x");  // 画像 in UTF-8 on the file system
  dir_.Write("cg/\xF0\x9F\x98\x80.png", "x");            // an emoji: no CP932 form
  // The folder's own name ends in .png, so a listing that went by the extension alone would take
  // it for a picture.
  dir_.Write("cg/sub.png/inner.png", "x");                   // a folder
  ASSERT_TRUE(CompileSource("CF bg01\nCF BG02\n"));
  const std::string log = Log();
  // The four bytes are the CP932 form of the UTF-8 name written above.
  EXPECT_NE(log.find(Line(kTextPictureUnused1, "\x89\xE6\x91\x9C", kTextUnused2)), std::string::npos);
  // The log cannot hold the emoji, so the check starts at the extension and leaves open what is
  // written in its place.
  EXPECT_NE(log.find(std::string(".png") + kTextBadFileName2 + "\r\n"), std::string::npos);
  EXPECT_EQ(log.find("sub"), std::string::npos);
  EXPECT_EQ(log.find("inner"), std::string::npos);
}

TEST_F(Reports, FolderNamesMatchWithoutRegardToCase) {
  std::rename((dir_ / "cg").c_str(), (dir_ / "CG").c_str());
  ASSERT_TRUE(CompileSource("CF bg01\n"));
  // No box means that the folder was found under its new name; the log check below shows that its
  // files were listed as well.
  EXPECT_TRUE(boxes.empty());
  EXPECT_NE(Log().find(Line(kTextPictureUnused1, "BG02", kTextUnused2)), std::string::npos);
}

// The sound tests decode the files through sound routing, on the capture
// output (no sound card).
class SoundReports : public SceFixture {
 protected:
  void SetUp() override {
    SceFixture::SetUp();
    // These settings are global to the process, which is why TearDown has to put each of them
    // back.
    plat::SetDefaultSoundDeviceOptions({plat::SoundOutputKind::Capture, std::make_shared<plat::SoundCapture>()});
    plat::SetInstallDiscForTests("");
    g_sysMain.SetBasePath((dir_.path() + "/").c_str());
    const std::string wav = sound_test::Wav(1, 22050, std::vector<int16_t>(2205, 1000));
    dir_.Write("cg/bg.png", dir_.Read(testing_support::FixturePath("png/rgb8.png")));
    dir_.Write("voice/se01.wav", wav);
    dir_.Write("voice/se02.wav", wav);
  }
  void TearDown() override {
    // The sound is shut down before the default options change and before the base class takes
    // down the fixture it reads its files from.
    g_sysMain.GetSound().Shutdown();
    plat::ClearInstallDiscForTests();
    plat::SetDefaultSoundDeviceOptions({});
    SceFixture::TearDown();
  }
  // Builds a voice pack with names but no sound data: a count, one 12-byte record for each name,
  // then the names, each ended by a zero byte. The names "w0010001.eog" and "EXTRA.eog" take 13 +
  // 10 bytes, so the offset is 4 + 24 + 23 = 51, the end of the file. The records share that
  // offset because there is no data to tell them apart.
  static std::string Pack(const std::vector<std::string>& names) {
    std::string table, data;
    for (const std::string& n : names) table += n + std::string(1, '\0');
    std::string records;
    const uint32_t offset = static_cast<uint32_t>(4 + 12 * names.size() + table.size());
    for (size_t i = 0; i < names.size(); ++i) records += D(0) + D(offset) + D(0);
    return D(static_cast<uint32_t>(names.size())) + records + table + data;
  }
  static std::string Line(const std::string& name, const char* tail, int line = -1) {
    return std::string(kTextSoundUnused1) + name + tail + (line < 0 ? "" : "(Line:" + std::to_string(line) + ")") +
           "\r\n";
  }
};

TEST_F(SoundReports, FolderBranch) {
  // There is no pack file in the folder yet, so the game falls back to the loose files, and the
  // reports must list those.
  g_sysMain.InitVoicePack();
  ASSERT_FALSE(g_sysMain.IsVoicePackPresent());
  ASSERT_TRUE(CompileSource("CompileLevel 4\nCF bg\nSEP se01\nSEPLAD 2 gone\n"));
  const std::string log = Log();
  EXPECT_EQ(log.find(Line("se01", kTextMissing2)), std::string::npos);
  EXPECT_NE(log.find(Line("gone", kTextMissing2, 4)), std::string::npos);
  EXPECT_NE(log.find(Line("se02.wav", kTextUnused2)), std::string::npos);
  EXPECT_EQ(log.find(Line("se01.wav", kTextUnused2)), std::string::npos);
}

TEST_F(SoundReports, PackBranchListsTheEntriesOfTheGamesVoicePack) {
  dir_.Write("voice/morvelin_wave.pck", Pack({"w0010001.eog", "EXTRA.eog"}));
  // A second pack lies beside the game's own. Its entry must not turn up in the log, which shows
  // that the pack is picked by its name and not by its extension.
  dir_.Write("voice/k5_wave.pck", Pack({"OTHER.eog"}));
  g_sysMain.InitVoicePack();
  ASSERT_TRUE(g_sysMain.IsVoicePackPresent());
  // Both spellings name the entry w0010001.eog, so neither may lead to an unused report.
  ASSERT_TRUE(CompileSource("CompileLevel 4\nCF bg\nW0010001text\nw0010001text\n"));
  const std::string log = Log();
  EXPECT_NE(log.find(Line("EXTRA.eog", kTextUnused2)), std::string::npos);
  EXPECT_EQ(log.find(Line("w0010001.eog", kTextUnused2)), std::string::npos);
  EXPECT_EQ(log.find("OTHER"), std::string::npos);
  // With a pack present the loose files are not listed, although se02.wav is in the folder and
  // nothing names it.
  EXPECT_EQ(log.find("se02.wav"), std::string::npos);
}

TEST_F(Load, RandomInputsEndInErrorsNotCrashes) {
  // The fixed seed gives the same number sequence on each run, so a crash can be repeated.
  std::mt19937 random(11);
  static const char* const kWords[] = {" if ", " else ", " endif ", " Select ", " case ", " endselect ",
                                       " SP ",  " end ",  " FlagCheck ", " $ ", " g ", " w", "\x81u",
                                       " FlagSet ", " EF ", " CF ", " FlowOn ", "\"", "/*", "//", "\r\n"};
  for (int round = 0; round < 60; ++round) {
    // At least one byte, so that the remainder by bytes.size() below never divides by zero.
    std::string bytes(1 + random() % 2000, '\0');
    // Three characters in four are printable, from the space (32) to the tilde (126); the fourth
    // can be any byte, including zero and halves of double-byte characters.
    for (char& c : bytes) c = static_cast<char>(random() % 4 ? ' ' + random() % 95 : random());
    // Scatters 20 pieces of real syntax through the noise, so that the parser gets past its first
    // test and meets blocks, quotes and comments left open. The 21 is the number of entries in
    // kWords and has to follow the table.
    for (int k = 0; k < 20; ++k) bytes.insert(random() % bytes.size(), kWords[random() % 21]);
    g_sceMain.ResetForTests();
    // The results of the compile and the loads are ignored on purpose: random bytes may even
    // compile, and the test asks no more than that each call returns.
    CompileSource(bytes, kDebugCompilePlay);
    // The same bytes as a decoded image, and as a compiled file.
    WriteImage(dir_, bytes);
    g_sceMain.ResetForTests();
    g_sceMain.LoadScenario("morvelin_sce", kDebugBothWindows);
    // The same bytes unscrambled, so that decoding itself gets random input. This load runs
    // without a reset, on top of whatever the one before left.
    dir_.Write("morvelin_sce.dat", bytes);
    g_sceMain.LoadScenario("morvelin_sce", kDebugPlay);
  }
}

}  // namespace
}  // namespace scetest
