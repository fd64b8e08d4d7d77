// The definitions file: its compiler, the record stream and the tables.
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "SceTestSupport.h"
#include "app/MOSysSave.h"
#include "graphics/MOSysAnime.h"

namespace scetest {
namespace {

// Definitions reach the tables by two routes. CompileDefine sends source text through the compiler
// and commits the compiled file; LoadRecords skips the compiler, scrambles hand-made records into
// that file and loads them in mode 0, which allows streams the compiler would not write. The tests
// then read the tables of g_sceSystem, or decode the file to compare its records. Animations go to
// g_sysAnime instead, so it is reset before and after each test.
class Define : public SceFixture {
 protected:
  void SetUp() override {
    SceFixture::SetUp();
    g_sysAnime.ResetForTests();
  }
  void TearDown() override {
    g_sysAnime.ResetForTests();
    SceFixture::TearDown();
  }
  // Compiles the source in mode 3 (compile, then load), and writes the
  // compiled file as the scenario's compile does when it succeeds.
  bool CompileDefine(const std::string& source) {
    dir_.Write("morvelin_define.txt", source);
    // The commit runs only when the load succeeded, and true means that both did.
    return g_sceSystem.LoadDefine("morvelin_define", kDebugCompilePlay) && g_compileOutputs.Commit();
  }
  // Writes decoded records as the compiled file and loads them in mode 0.
  void LoadRecords(const std::string& records) {
    GFileMem plain;
    // An empty stream leaves the buffer unallocated, and encoding it must still succeed.
    if (!records.empty()) {
      plain.Alloc(static_cast<uint32_t>(records.size()));
      std::memcpy(plain.GetBuffer(), records.data(), records.size());
    }
    GFileMem scrambled;
    GSecretFile secret;
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(secret.EncodeMem(&plain, &scrambled), kFileOk);
    ASSERT_EQ(scrambled.SaveToFile((dir_ / "morvelin_define.dat").c_str(), 0), kFileOk);
    // Without the reset, entries from an earlier compile could pass for loaded ones.
    g_sceSystem.ResetForTests();
    ASSERT_TRUE(g_sceSystem.LoadDefine("morvelin_define", kDebugPlay));
  }
};

// Strings in a record end with a zero byte, so the length takes in the terminator.
std::string Str(const char* s) { return std::string(s, std::strlen(s) + 1); }

TEST_F(Define, NamesGetRecordsIndicesAndCategories) {
  ASSERT_TRUE(CompileDefine("FCGNS xM01 FlagCGNameSet ev02 FMVNS op01 fcgns xm03 FMVNS aH04\r\n"));
  // A record is a type (2 for a picture, 3 for a movie), an index and a name. Each type counts its
  // own indices, so op01 gets 0 although two pictures come before it.
  EXPECT_EQ(DecodedImage("morvelin_define.dat"),
            D(2) + D(0) + Str("xM01") + D(2) + D(1) + Str("ev02") + D(3) + D(0) + Str("op01") + D(2) + D(2) +
                Str("xm03") + D(3) + D(1) + Str("aH04"));
  ASSERT_EQ(g_sceSystem.GetCGCount(), 3);
  EXPECT_STREQ(g_sceSystem.GetCGName(1), "ev02");
  // The number after a capital M gives a picture's category: xM01 gives 1, and a name without one
  // gives 0. For movies the letter is H, so aH04 gives 4, and the answer without one is -1.
  EXPECT_EQ(g_sceSystem.GetCGCategory(0), 1);
  EXPECT_EQ(g_sceSystem.GetCGCategory(1), 0);
  EXPECT_EQ(g_sceSystem.GetCGCategory(2), 0);  // lower-case m
  ASSERT_EQ(g_sceSystem.GetMVCount(), 2);
  EXPECT_EQ(g_sceSystem.GetMVCategory(0), -1);
  EXPECT_EQ(g_sceSystem.GetMVCategory(1), 4);
}

TEST_F(Define, AnimationsStripFramesAndLimits) {
  ASSERT_TRUE(CompileDefine(
      "SA strip 1 sheet.png 10 20 64 32 100 0 50 -1 3 64\n"
      "SetAnime grid 0 grid.png 0 0 16 16 0 0 30 2 2 5 7\n"
      "SA odd 9 odd.png 1 2 3 4 5 6 7 8 3\n"
      "SA huge 0 huge.png 0 0 1 1 0 0 1 1 500 1 2 3\n"));
  EXPECT_EQ(g_sysAnime.GetDefinitionCount(), 3);
  // The records: three of type 5 (the one of 500 frames refused).
  const std::string records = DecodedImage("morvelin_define.dat");
  // An animation record is its 4-byte type followed by the bytes of MOAnimeDef as they lie in
  // memory, so a change to that struct changes the file format too.
  const size_t record = 4 + sizeof(MOAnimeDef);
  ASSERT_EQ(records.size(), 3 * record);
  MOAnimeDef defs[3];
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(U32(records, i * record), 5u);
    // The record is copied out because its place in the string need not be aligned for the struct.
    std::memcpy(&defs[i], records.data() + i * record + 4, sizeof(MOAnimeDef));
  }
  const MOAnimeDef& strip = defs[0];
  EXPECT_STREQ(strip.name, "strip");
  EXPECT_STREQ(strip.picture, "sheet.png");
  EXPECT_EQ(strip.layout, 1);
  EXPECT_EQ(strip.sheetX, 10);
  EXPECT_EQ(strip.cellHeight, 32);
  EXPECT_EQ(strip.pause, 100u);
  EXPECT_EQ(strip.frameInterval, 50);
  EXPECT_EQ(strip.loopLimit, -1);
  ASSERT_EQ(strip.frameCount, 3);
  // Layout 1 takes a count and a step: 3 frames of step 64 give 0, 64 and 128, then -1 ends the
  // list.
  EXPECT_EQ(std::vector<int32_t>(strip.frames, strip.frames + 5), (std::vector<int32_t>{0, 64, 128, -1, 0}));
  // Layout 0 lists its frames one by one after the count, here 5 and 7.
  EXPECT_EQ(std::vector<int32_t>(defs[1].frames, defs[1].frames + 3), (std::vector<int32_t>{5, 7, -1}));
  EXPECT_STREQ(defs[2].name, "odd");
  // Layout 9 is neither form, yet the definition is kept.
  EXPECT_EQ(defs[2].frames[0], 0);
}

TEST_F(Define, TextsFlowAndUnknownKeywords) {
  ASSERT_TRUE(CompileDefine(
      "// comment\nMemoryText 5 2 \"a scene, with commas\"\nSaveComment Key1 first\nSaveComment KEY1 second\n"
      "FlowXYSet 1 7 100 200\nFlowText 7 caption\nFlowTxt 3 skipped\n"));
  const MOMemoryTextEntry* scenes = g_sceSystem.GetMemoryTexts();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(scenes[i].defined, 0);
  EXPECT_EQ(scenes[5].defined, 1);
  EXPECT_EQ(scenes[5].category, 2);
  EXPECT_STREQ(scenes[5].text, "a scene, with commas");
  EXPECT_EQ(g_sceSystem.GetMemoryTextCount(), 1);
  ASSERT_EQ(g_sceSystem.GetFlowPointCount(), 1);
  EXPECT_EQ(g_sceSystem.GetFlowPoints()[0].nodeId, 7);
  EXPECT_EQ(g_sceSystem.GetFlowPoints()[0].y, 200);
  EXPECT_EQ(g_sceSystem.GetFlowPoints()[0].present, 1);
  EXPECT_EQ(g_sceSystem.GetFlowTextCount(), 1);
  // A flow text is stored under its node number. FlowTxt is not a keyword, so entry 3 stays empty
  // and the compile still succeeds.
  EXPECT_STREQ(g_sceSystem.GetFlowTexts()[7], "caption");
  EXPECT_STREQ(g_sceSystem.GetFlowTexts()[3], "");
  // Key1 and KEY1 both match, since case is ignored; the one defined first wins.
  g_sceSystem.ApplySaveComment("key1");
  EXPECT_STREQ(g_sysSave.GetGameData()->caption, "first");
  std::strcpy(g_sysSave.GetGameData()->caption, "kept");
  g_sceSystem.ApplySaveComment("other");
  EXPECT_STREQ(g_sysSave.GetGameData()->caption, "kept");
}

// The 801st name is dropped without failing the compile, and asking for its index gives an empty
// string.
TEST_F(Define, TablesStopAtTheirSizes) {
  std::string source;
  for (int i = 0; i < 801; ++i) source += "FCGNS cg" + std::to_string(i) + "\n";
  ASSERT_TRUE(CompileDefine(source));
  EXPECT_EQ(g_sceSystem.GetCGCount(), 800);
  EXPECT_STREQ(g_sceSystem.GetCGName(799), "cg799");
  EXPECT_STREQ(g_sceSystem.GetCGName(800), "");
}

TEST_F(Define, OutOfRangeAndTruncatedRecordsAreSkipped) {
  const std::string longText(1500, 'k');
  // A refused record must still be read to its end, or the next would start in the wrong place.
  // Picture 5000, scene 900 and node 2000 are out of range, type 42 is unknown, and the last text
  // has no terminator; the records between them still load.
  LoadRecords(D(2) + D(5000) + Str("far") + D(2) + D(3) + Str("near") + D(7) + D(900) + D(1) + Str("scene") +
              D(9) + D(2000) + Str("node") + D(42) + D(6) + Str(longText.c_str()) + Str("c") + D(7) + D(1) + D(3) +
              Str(longText.c_str()) + D(9) + D(4) + std::string("unterminated"));
  // The count is of entries defined, not the highest index: one picture, at index 3.
  EXPECT_EQ(g_sceSystem.GetCGCount(), 1);
  EXPECT_STREQ(g_sceSystem.GetCGName(3), "near");
  EXPECT_EQ(g_sceSystem.GetMemoryTextCount(), 1);
  // Long texts are cut to fit: 1500 letters leave 399 in a scene's text and 999 in a comment's
  // key.
  EXPECT_EQ(std::strlen(g_sceSystem.GetMemoryTexts()[1].text), 399u);
  ASSERT_EQ(g_sceSystem.GetSaveCommentCount(), 1);
  EXPECT_EQ(std::strlen(g_sceSystem.GetSaveComments()[0].key), 999u);
  EXPECT_EQ(g_sceSystem.GetFlowTextCount(), 0);
}

TEST_F(Define, ModesAndTheCompiledFile) {
  // An empty source gives an empty record stream: the bare 20-byte container.
  // The run's new log replaces an old one, though this compile logs nothing.
  dir_.Write("morvelin_define.txt", "  // nothing\n");
  dir_.Write("compile.log", "old");
  // False here means that there is nothing to play, not that the compile failed; GetCompileResult
  // tells the two apart, with 1 for success, 0 for failure and -1 when nothing was compiled.
  EXPECT_FALSE(g_sceSystem.LoadDefine("morvelin_define", kDebugCompileDefine));
  EXPECT_EQ(g_sceSystem.GetCompileResult(), 1);
  EXPECT_EQ(dir_.Read("morvelin_define.dat").size(), 20u);
  EXPECT_FALSE(dir_.Exists("compile.log"));

  dir_.Write("morvelin_define.txt", "FCGNS a\n");
  EXPECT_FALSE(g_sceSystem.LoadDefine("morvelin_define", kDebugCompileDefine));
  // The 20-byte container, 4 bytes of type, 4 of index and 2 for the name with its terminator.
  EXPECT_EQ(dir_.Read("morvelin_define.dat").size(), 20u + 4 + 4 + 2);
  // Mode 0 reads the compiled file and leaves the source alone.
  dir_.Write("morvelin_define.txt", "FCGNS b FCGNS c\n");
  g_sceSystem.ResetForTests();
  EXPECT_TRUE(g_sceSystem.LoadDefine("morvelin_define", kDebugPlay));
  EXPECT_EQ(g_sceSystem.GetCompileResult(), -1);
  // One picture comes from the compiled file; reading the source would give two.
  EXPECT_EQ(g_sceSystem.GetCGCount(), 1);
  // Without a source, mode 4 loads; without a compiled file the tables stay empty.
  std::remove((dir_ / "morvelin_define.txt").c_str());
  std::remove((dir_ / "morvelin_define.dat").c_str());
  g_sceSystem.ResetForTests();
  EXPECT_TRUE(g_sceSystem.LoadDefine("morvelin_define", kDebugCompileDefine));
  EXPECT_EQ(g_sceSystem.GetCGCount(), 0);
  EXPECT_FALSE(g_sceSystem.LoadDefine(nullptr, kDebugPlay));
  // A compiled file that cannot be written fails the compile.
  dir_.Write("morvelin_define.txt", "FCGNS a\n");
  // Writing a file below that name makes morvelin_define.dat a directory, so it cannot be opened
  // for writing.
  dir_.Write("morvelin_define.dat/blocked", "");
  EXPECT_FALSE(g_sceSystem.LoadDefine("morvelin_define", kDebugCompileDefine));
  EXPECT_EQ(g_sceSystem.GetCompileResult(), 0);
  // Mode 3 loads what it compiled; the file is written with the scenario's.
  EXPECT_TRUE(g_sceSystem.LoadDefine("morvelin_define", kDebugCompilePlay));
  EXPECT_EQ(g_sceSystem.GetCGCount(), 1);
  // The directory is still in the way, so the load from memory succeeds and only the commit fails.
  EXPECT_FALSE(g_compileOutputs.Commit());
}

TEST_F(Define, RandomBytesNeverCrash) {
  // A fixed seed gives the same bytes on each run, so a crash can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    // At least one byte, since the insert positions below are taken modulo the size.
    std::string bytes(1 + random() % 3000, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    // Sprinkle keywords so the compiler's paths are taken.
    static const char* const kWords[] = {" SA ", " FCGNS ", " MemoryText ", " FlowText ", " SaveComment ", " FlowXYSet "};
    for (int k = 0; k < 8; ++k) bytes.insert(random() % bytes.size(), kWords[random() % 6]);
    g_sysAnime.ResetForTests();
    g_sceSystem.ResetForTests();
    // The result is ignored, because random text may compile or not.
    CompileDefine(bytes);
    // And the same bytes as a decoded record stream.
    std::string records = bytes;
    // Values 2 to 9 take in the record types used above, so the loader gets past the type check.
    for (int k = 0; k < 6; ++k) records.insert(random() % records.size(), D(2 + random() % 8));
    LoadRecords(records);
  }
}

}  // namespace
}  // namespace scetest
