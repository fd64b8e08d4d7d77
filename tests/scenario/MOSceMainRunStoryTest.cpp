// End to end: a story source compiled to its image, loaded as a game run
// loads it and played pass by pass the way the in-game screen drives it.
#include <fstream>
#include <sstream>

#include "tests/scenario/SceRunSupport.h"

#include "scenario/MOSceOpcode.h"

namespace {

using namespace scerun;

using Story = RunFixture;

std::string ReadFixture(const char* name) {
  std::ifstream in(std::string(MORVELIN_FIXTURES_DIR) + "/scenario/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST_F(Story, PlaysFromTheImageToTheTitle) {
  const std::string taro = "\x91\xBE\x98Y";
  dir_.Write("morvelin_sce.txt", ReadFixture("story.txt"));
  g_sceMain.LoadScenario("morvelin_sce", kDebugCompileOnly);
  ASSERT_EQ(g_sceMain.GetCompileResult(), 1) << Log();
  ASSERT_TRUE(g_sceMain.LoadScenario("morvelin_sce", kDebugPlay));
  host.Take();
  host.system.skipUnread = 1;
  host.stage.followRequests = true;
  const uint8_t* code = g_sceMain.GetCode().GetBuffer();

  // The opcode a restore would meet at each wait's resume offsets.
  std::vector<std::string> resumes;
  bool title = false;
  for (int pass = 0; pass < 50 && !title; ++pass) {
    uint8_t result = 0;
    do {
      result = g_sceMain.Step(0, 0);
    } while (result < kOpPassEnd && result != kOpWait);
    host.Add("End(" + std::to_string(result) + ")");
    if (host.record.cardResumeOffset != 0) {
      resumes.push_back("card " + std::to_string(code[host.record.cardResumeOffset]));
    }
    const int32_t at = host.record.resumeOffset;
    resumes.push_back(at == 0 ? "none" : std::to_string(code[at]));
    for (const std::string& l : host.log) title = title || l == "ChangeStage(1,6,0)";
    // The in-game screen: a click, any input, a choice, or the end of the effects.
    if (host.stage.mode == 3) {
      host.Add("GotoChoice(2)");
      host.stage.mode = 0;
      g_sceMain.GotoChoice(2);
    }
    host.stage.mode = 0;
  }
  ASSERT_TRUE(title);
  const Lines expected = {
      "ApplySaveComment(start)", "PlayBgm(3,1,1)", "SetStatusLine(0,3)", "SetBackground(bg01,0,null)", "SetCharacter(chara01,2,0)",
      "RunTransition(1,500)", "Request(8)", "End(145)",
      "ShowMessage(w0010001," + taro + ",\x81u\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd\x81v,0)", "Request(1)",
      "PlayVoice(w0010001,0)", "End(200)", "ApplySaveComment(sub)",
      "ShowMessage(null," + taro + ",\x81u\x88\xea\x81v,0)", "ShowMessage(null," + taro + ",\x81u\x93\xf1\x81v,0)",
      "End(204)", "Request(2)", "End(193)",
      "CreateWindowButtons", "SetChoiceCounts(2,2)", "AddChoice(0,0,yes)", "AddChoice(1,1,no)", "ShowChoices",
      "AddBacklogEntry(null,\x91\x49\x91\xf0,1. yes@n2. no@n,0)", "Request(3)", "End(190)", "GotoChoice(2)",
      "CaptureThumbnail", "SaveSystemNow(ring 1, last 0)", "SaveSlot(100)", "SaveThumbnail(100)", "SaveSystem",
      "ApplySaveComment(chosen)",
      "ChangeStage(23,6,0)", "SubState(5)", "End(195)",
      "ShowMessage(null,null,theend,0)", "Request(1)", "End(203)",
      "ChangeStage(1,6,0)", "StopAnime(90)", "Request(14)", "SubState(5)", "End(210)"};
  EXPECT_EQ(host.log, expected);
  EXPECT_EQ(host.record.localFlags[1], 21);  // the call, then the second case
  EXPECT_EQ(host.record.gosubDepth, 0);
  EXPECT_STREQ(host.record.caption, "chapter1");
  // A restore meets: nothing yet after the effect, then the message, the
  // block, the key wait, the choice, the card select's own instruction and
  // the FlagCheck that follows the AutoSave, the last message, and the same
  // at the title.
  EXPECT_EQ(resumes, (std::vector<std::string>{"none", "200", "204", "193", "190", "card 195", "38", "203", "203"}));
}

}  // namespace
