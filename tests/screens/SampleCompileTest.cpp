// The sample game as the program compiled it in the build (mode 2): the
// story's labels and texts, the definitions' tables, a log with no errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "graphics/MODefaultGraphicsHost.h"
#include "graphics/MOGraphicsHost.h"
#include "graphics/MOSysAnime.h"
#include "platform/SjisText.h"
#include "scenario/MODebugMode.h"
#include "scenario/MOSceMain.h"
#include "scenario/MOSceSystem.h"
#include "support/PlayHarness.h"

namespace {

using testing_support::SampleGameDir;

// Binary mode keeps carriage returns and double-byte text untouched. A file that can't be opened
// gives an empty string, which then fails the caller's comparison.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Reads the game the build already compiled. The scenario, definition and animation globals are
// reset before and after each test, so no table loaded by one test is counted in another.
class SampleCompile : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp skips the test body, so a failed compile is reported here and not
    // as missing labels or tables.
    ASSERT_EQ(ReadFile(SampleGameDir() + "/compile.result"), "0\n") << "see compile.log in the game folder";
    g_sceMain.ResetForTests();
    g_sceSystem.ResetForTests();
    g_sysAnime.ResetForTests();
    // No host is registered; the default one gets the game folder as its base path, so bare names
    // such as "morvelin_sce" are found there.
    MOGraphicsHost::Register(nullptr);
    MODefaultGraphicsHost::Instance().Reset();
    MODefaultGraphicsHost::Instance().SetBasePath((SampleGameDir() + "/").c_str());
  }
  void TearDown() override {
    g_sceMain.ResetForTests();
    g_sceSystem.ResetForTests();
    g_sysAnime.ResetForTests();
    MODefaultGraphicsHost::Instance().Reset();
  }
};

TEST_F(SampleCompile, TheCompileLogHoldsOnlyNotesOfFilesTheStoryLeavesToTheScreens) {
  std::istringstream log(plat::Cp932ToUtf8(ReadFile(SampleGameDir() + "/compile.log")));
  std::string line;
  int notes = 0;
  while (std::getline(log, line)) {
    // getline splits at the line feed and leaves the carriage return of a CRLF ending, which would
    // make a blank line look filled.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // rfind from position 0 can match only at the start, so this skips blank lines and those that
    // begin with asterisks.
    if (line.empty() || line.rfind("*** ", 0) == 0) continue;
    // "picture file X is not used in the script": the screens load those.
    EXPECT_NE(line.find("\xe3\x81\xaf\xe3\x80\x81\xe3\x82\xb9\xe3\x82\xaf\xe3\x83\xaa\xe3\x83\x97\xe3\x83\x88"
                        "\xe5\x86\x85\xe3\x81\xa7\xe4\xbd\xbf\xe7\x94\xa8\xe3\x81\x95\xe3\x82\x8c\xe3\x81\xa6"),
              std::string::npos)
        << line;
    ++notes;
  }
  // Without this, an empty log would pass, as the loop would have checked nothing.
  EXPECT_GT(notes, 0);
}

TEST_F(SampleCompile, TheLogListsTheVoicePackEntriesTheStoryNeverNames) {
  const std::string log = ReadFile(SampleGameDir() + "/compile.log");
  // "音ファイル「" name "」は、スクリプト内で使用されていません。"
  auto listed = [&](const std::string& entry) {
    // Compares raw CP932 bytes with no conversion. The literals are split because a hex escape
    // takes in every hex digit after it: "\x83" followed directly by C would be read as one longer
    // escape. The quotes around the entry make the whole name match, not a part of it.
    return log.find("\x89\xB9\x83t\x83@\x83" "C\x83\x8B\x81u" + entry +
                    "\x81v\x82\xCD\x81" "A\x83X\x83N\x83\x8A\x83v\x83g\x93\xE0\x82\xC5\x8Eg\x97p\x82\xB3\x82\xEA\x82\xC4"
                    "\x82\xA2\x82\xDC\x82\xB9\x82\xF1\x81" "B\r\n") != std::string::npos;
  };
  // The screens' voices and test sounds are in the pack; the story plays none of them.
  for (const char* entry : {"w000909a.eog", "w000891c.eog", "se011.eog", "bcp30.eog", "lp103.eog", "w000007c.eog"})
    EXPECT_TRUE(listed(entry)) << entry;
  // Entries the story does name must be absent, so a log that listed the whole pack would fail.
  for (const char* entry : {"w001001a.eog", "w001004c.eog", "se001.eog", "amb_rain.eog", "amb_wind.eog"})
    EXPECT_FALSE(listed(entry)) << entry;
}

TEST_F(SampleCompile, TheStoryLoadsWithItsLabelsAndTexts) {
  ASSERT_TRUE(g_sceMain.LoadScenario("morvelin_sce", kDebugPlay));
  std::vector<std::string> labels;
  for (int32_t i = 0; i < g_sceMain.GetLabelCount(); ++i) labels.push_back(g_sceMain.GetLabelName(i));
  // Looks only for presence: further labels or another order in the story do not break the test.
  for (const char* name : {"Start", "Scene1", "Choice1", "Scene2", "Scene3", "Summer", "Autumn"})
    EXPECT_NE(std::find(labels.begin(), labels.end(), name), labels.end()) << name;
  // Each flag is gathered over all texts, so one match anywhere is enough. The ruby mark may stand
  // inside a longer text, while the voice and speaker names must be a whole text.
  bool ruby = false, voice = false, speaker = false;
  for (int32_t i = 0; i < g_sceMain.GetTextCount(); ++i) {
    const std::string t = g_sceMain.GetText(i);
    ruby |= t.find("@[") != std::string::npos;
    voice |= t == "w001001a";
    speaker |= plat::Cp932ToUtf8(t) == "\xe6\x98\xa5\xe9\xa6\x99";  // 春香
  }
  EXPECT_TRUE(ruby);
  EXPECT_TRUE(voice);
  EXPECT_TRUE(speaker);
}

TEST_F(SampleCompile, TheDefinitionsFillTheGalleryReplayFlowAndAnimationTables) {
  ASSERT_TRUE(g_sceSystem.LoadDefine("morvelin_define", kDebugPlay));
  EXPECT_EQ(g_sceSystem.GetCGCount(), 17);
  int perCategory[5] = {};
  for (int32_t i = 0; i < g_sceSystem.GetCGCount(); ++i) {
    const int c = g_sceSystem.GetCGCategory(i);
    // Fatal on purpose: the category indexes the five counters on the next line.
    ASSERT_TRUE(c >= 0 && c <= 4);
    ++perCategory[c];
  }
  // Categories 1 to 3 need at least one picture each; 0 and 4 may be empty.
  EXPECT_GT(perCategory[1], 0);
  EXPECT_GT(perCategory[2], 0);
  EXPECT_GT(perCategory[3], 0);
  ASSERT_EQ(g_sceSystem.GetMVCount(), 3);
  EXPECT_STREQ(g_sceSystem.GetMVName(0), "mM01.mpg");
  EXPECT_EQ(g_sceSystem.GetMemoryTextCount(), 3);
  // Entries are read from index 1, not 0: with three texts, entry 3 is the last and holds category
  // 3.
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(g_sceSystem.GetMemoryTexts()[n].category, n);
  EXPECT_EQ(g_sceSystem.GetFlowPointCount(), 4);
  // A first character other than zero means the text at index 101 is not empty.
  EXPECT_NE(g_sceSystem.GetFlowTexts()[101][0], 0);
  // SkipAnime, AutoAnime, CursorAnime, FlowAnime, FlowAnimeSel and the story's Sparkle.
  EXPECT_EQ(g_sysAnime.GetDefinitionCount(), 6);
}

}  // namespace
