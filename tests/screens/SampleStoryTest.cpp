// The sample story as the build compiled it, run by the interpreter against a
// recording stand-in for the game: each chapter and each choice reaches its
// ending, each replayed scene returns to the scene list, and on the way the
// story meets every kind of instruction the sample is meant to show.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "graphics/MODefaultGraphicsHost.h"
#include "graphics/MOGraphicsHost.h"
#include "graphics/MOSysAnime.h"
#include "platform/FileSystem.h"
#include "scenario/MODebugMode.h"
#include "scenario/MOSceMain.h"
#include "scenario/MOSceSystem.h"
#include "support/PlayHarness.h"
#include "tests/scenario/SceRunSupport.h"

namespace {

using testing_support::SampleGameDir;

// The recording host with the game's real movie folder and files.
class SampleHost : public scerun::RecordingHost {
 public:
  const char* GetMovieDir() override {
    movieDir = SampleGameDir() + "/movie/";
    return movieDir.c_str();
  }
  bool CanOpenFile(const char* path) override { return plat::FileExists(path); }
  std::string movieDir;
};

struct Outcome {
  std::vector<std::string> lines;  // every call, in order
  std::string end;                 // the screen change that ended the run
};

class SampleStory : public ::testing::Test {
 protected:
  void SetUp() override {
    g_sceMain.ResetForTests();
    g_sceSystem.ResetForTests();
    g_sysAnime.ResetForTests();
    MOGraphicsHost::Register(nullptr);
    MODefaultGraphicsHost::Instance().Reset();
    MODefaultGraphicsHost::Instance().SetBasePath((SampleGameDir() + "/").c_str());
    ASSERT_TRUE(g_sceSystem.LoadDefine("morvelin_define", kDebugPlay));
    ASSERT_TRUE(g_sceMain.LoadScenario("morvelin_sce", kDebugPlay));
    MOSceHost::Register(&host);
    for (int32_t i = 0; i < g_sceSystem.GetCGCount(); ++i) host.cgNames.push_back(g_sceSystem.GetCGName(i));
    for (int32_t i = 0; i < g_sceSystem.GetMVCount(); ++i) host.mvNames.push_back(g_sceSystem.GetMVName(i));
    for (int32_t& s : host.record.choiceSwitch) s = 1;
  }
  void TearDown() override {
    MOSceHost::Register(nullptr);
    g_sceMain.ResetForTests();
    g_sceSystem.ResetForTests();
    g_sysAnime.ResetForTests();
    MODefaultGraphicsHost::Instance().Reset();
  }

  // Runs from the start, taking case `choice` at every choice, until the
  // story asks for another screen.
  Outcome Play(int chapter, int replayScene, int choice) {
    host.record.localFlags[40] = chapter;
    host.record.scenarioIndex = static_cast<uint32_t>(chapter);
    host.record.replayScene = replayScene;
    g_sceMain.Rewind();
    host.Take();
    Outcome out;
    for (int pass = 0; pass < 1000 && out.end.empty(); ++pass) {
      g_sceMain.Run(0, 0);
      for (const std::string& line : host.Take()) {
        out.lines.push_back(line);
        if (line.rfind("ChangeStage(", 0) == 0) out.end = line;
        if (line == "ShowChoices") g_sceMain.GotoChoice(choice);
      }
    }
    return out;
  }
  static bool Has(const Outcome& o, const std::string& prefix) {
    for (const std::string& l : o.lines)
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  }

  SampleHost host;
};

TEST_F(SampleStory, EveryChapterAndChoiceReachesItsEnding) {
  struct Case {
    int chapter, choice;
    int ending;  // local flag 10 picks the closing picture
  } cases[] = {{0, 1, 1}, {0, 2, 1}, {1, 1, 2}, {2, 1, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE("chapter " + std::to_string(c.chapter) + " choice " + std::to_string(c.choice));
    const Outcome o = Play(c.chapter, 0, c.choice);
    EXPECT_EQ(o.end, "ChangeStage(24,6,0)");
    EXPECT_EQ(host.record.localFlags[10], c.ending);
    EXPECT_FALSE(Has(o, "MessageBox("));
  }
}

TEST_F(SampleStory, EachReplayedSceneReturnsToTheSceneList) {
  for (int scene = 1; scene <= 3; ++scene) {
    SCOPED_TRACE(scene);
    const Outcome o = Play(0, scene, 1);
    EXPECT_EQ(o.end, "ChangeStage(4,6,0)");
    EXPECT_FALSE(Has(o, "PlayMovie(" + SampleGameDir() + "/movie/op.mpg")) << "a replay skips the opening";
  }
}

TEST_F(SampleStory, TheSpringChapterMeetsEveryKindOfInstruction) {
  Outcome o = Play(0, 0, 1);
  const Outcome other = Play(0, 0, 2);
  o.lines.insert(o.lines.end(), other.lines.begin(), other.lines.end());
  for (const char* call : {"PlayVoice(w001001a", "PlayVoice(w001002b", "PlayVoice(w001004c", "PlayVoice(w001005n",
                           "PlayBgm(", "FadeOutBgm(", "PlaySe(se001", "PlaySe(se002", "PlayAmbient(amb_wind",
                           "PlayAmbient(amb_rain", "StopAmbient(", "SetBackground(", "SetCharacter(", "StartAnime(Sparkle",
                           "StopAnime(5", "PlayMovie(", "ShowChoices", "SaveSlot(", "StopWeather", "SetWaitDeadline("}) {
    EXPECT_TRUE(Has(o, call)) << call;
  }
  // Speakers, ruby and line breaks reach the message window unchanged.
  bool ruby = false, speaker = false;
  for (const std::string& l : o.lines) {
    if (l.rfind("ShowMessage(", 0) != 0) continue;
    ruby |= l.find("@[") != std::string::npos;
    speaker |= l.find(",null,") == std::string::npos;
  }
  EXPECT_TRUE(ruby);
  EXPECT_TRUE(speaker);
  // Every family of transitions.
  std::set<int> types;
  for (const std::string& l : o.lines)
    if (l.rfind("RunTransition(", 0) == 0) types.insert(std::atoi(l.c_str() + 14));
  for (int t : {1, 2, 11, 21, 31, 35, 40, 70, 71}) EXPECT_TRUE(types.count(t)) << "transition " << t;
  // The gallery, replay and flow-chart unlocks.
  EXPECT_EQ(host.system.pictureSeen[0], 1);
  EXPECT_EQ(host.system.sceneUnlocked[1], 1);
  EXPECT_EQ(host.system.globalFlags[101], 1);
}

}  // namespace
