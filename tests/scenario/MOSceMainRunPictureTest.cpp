// Picture, effect and animation instructions against the recording host.
#include <cstring>

#include "tests/scenario/SceRunSupport.h"

#include "scenario/MOSceOpcode.h"

namespace {

using namespace scerun;

using Picture = RunFixture;

// The same line is run at several effect speeds and play modes, each time as one step so that the
// log holds just that instruction's calls. EFNW is loaded behind it as a second step.
TEST_F(Picture, EffectSpeedAndSkippingShortenTransitionsPerType) {
  struct Case {
    const char* line;
    int speed;
    int playMode;
    int type, duration;
  };
  // Speed 2 or play mode 13 brings the duration down to 0. Type 1 then also turns into type 0,
  // while 40, 70 and 71 keep their type: at speed 2, EF 1 500 gives RunTransition(0,0) but EF 40
  // 300 gives RunTransition(40,0). Speed 1 with mode 16 leaves EF 11 500 as written.
  const Case cases[] = {
      {"EF 1 500", 0, 0, 1, 500},         {"EF 1 500", 2, 0, 0, 0},         {"EF 1 500", 0, 13, 0, 0},
      {"EF 11 500", 1, 16, 11, 500},      {"EF 40 300 1 2 3 4 5", 2, 0, 40, 0},
      {"EF 40 300 1 2 3 4 5", 0, 13, 40, 0}, {"EF 70 100 90000", 2, 0, 70, 0}, {"EF 71 10 2 5 6 1", 0, 13, 71, 0},
      {"EF 71 10 2 5 6 1", 0, 0, 71, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " speed " + std::to_string(c.speed) + " mode " + std::to_string(c.playMode));
    g_sceMain.ResetForTests();
    Load(std::string(c.line) + "\nEFNW 1 500\n");
    host.system.effectSpeed = static_cast<uint8_t>(c.speed);
    host.stage.mode = c.playMode;
    StepOnce();
    EXPECT_EQ(host.Take(), (Lines{"RunTransition(" + std::to_string(c.type) + "," + std::to_string(c.duration) + ")",
                                  "Request(8)"}));
    // EffectNowait runs the same way without the wait.
    StepOnce();
    const Lines nowait = host.Take();
    // A single entry means that no Request(8) followed the transition. The type and duration in
    // that entry are not compared here.
    ASSERT_EQ(nowait.size(), 1u);
  }
}

TEST_F(Picture, TransitionFieldsReachTheComposerAndTheRecord) {
  Load("EF 40 300 10 20 30 40 50\nEF 70 100 90000\nEF 71 10 3 5 6 1\nend\n");
  StepOnce();
  const MOTransition fill = host.lastTransition;
  EXPECT_EQ(fill.red, 10);
  EXPECT_EQ(fill.blue, 30);
  EXPECT_EQ(fill.alphaStart, 40);
  EXPECT_EQ(fill.alphaEnd, 50);
  // The record keeps the colour and the end alpha, 50, because that is the state the fill settles
  // in; the start alpha, 40, is not kept.
  EXPECT_EQ(std::vector<int>(host.record.fill, host.record.fill + 4), (std::vector<int>{10, 20, 30, 50}));
  StepOnce();
  // The angle operand is in thousandths, so 90000 arrives as 90.0.
  EXPECT_FLOAT_EQ(host.lastTransition.angle, 90.0f);
  EXPECT_EQ(host.lastTransition.shakeX, 0.0f);  // unset fields stay 0
  StepOnce();
  const MOTransition shake = host.lastTransition;
  EXPECT_EQ(shake.type, 71);
  EXPECT_EQ(shake.duration, 10);
  EXPECT_EQ(shake.shakeInterval, 3);
  EXPECT_FLOAT_EQ(shake.shakeX, 5.0f);
  EXPECT_FLOAT_EQ(shake.shakeY, 6.0f);
  EXPECT_EQ(shake.shakeUnseeded, 1);
  // EF 40 set red to 10 two steps earlier, so a 0 here shows that fields do not leak from one
  // transition into the next.
  EXPECT_EQ(shake.red, 0);
  // The shake is recorded byte for byte, so a field added to MOTransition is compared here without
  // a change to the test.
  EXPECT_EQ(std::memcmp(&host.record.shake, &shake, sizeof shake), 0);
}

TEST_F(Picture, ShakeStopZeroesTheRecordedShake) {
  Load("EFSHAKESTOP\nend\n");
  // The pattern makes every byte nonzero first; otherwise a record that was already zero would
  // pass without the instruction doing anything.
  std::memset(static_cast<void*>(&host.record.shake), 0xAB, sizeof host.record.shake);
  StepOnce();
  const MOTransition zero{};
  EXPECT_EQ(std::memcmp(&host.record.shake, &zero, sizeof zero), 0);
  EXPECT_EQ(host.Take(), (Lines{"RunTransition(71,0)"}));
  // The transition sent still has type 71, so the comparison begins at red and takes in the rest
  // of the struct. The 8 stands for the bytes in front of red and must change if a field is added
  // there, or memcmp would run past the end.
  EXPECT_EQ(std::memcmp(&host.lastTransition.red, &zero.red, sizeof zero - 8), 0);
}

TEST_F(Picture, BlurredBackgroundCopiesFollowTheAngle) {
  Load("CFB pic 90 100 10 300 400 500 0 0\nCMB 2 chara 1 2 3 4 5 6 7 8\nend\n");
  StepOnce();
  EXPECT_EQ(host.Take(), (Lines{"SetBackground(pic,0,blur)"}));
  const MOBlurParams& b = host.lastBlur;
  // An angle of 90 lies along x, so the three copies sit at dx 10, 20 and 30 with dy near 0. The
  // tolerance allows for rounding in the trigonometry.
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(b.offsets[k].dx, 10.0 * (k + 1), 1e-4);
    EXPECT_NEAR(b.offsets[k].dy, 0.0, 1e-4);
  }
  EXPECT_EQ(b.durations[0], 300);
  EXPECT_EQ(b.durations[2], 500);
  EXPECT_EQ(b.rotate, 0);
  // A blurred character is a plain character; its numbers are read over.
  StepOnce();
  EXPECT_EQ(host.Take(), (Lines{"SetCharacter(chara,2,0)"}));
  // Reaching the message proves that the name and the eight numbers of CMB were consumed; one
  // operand too few would make the next step read a number as an opcode.
  EXPECT_EQ(StepOnce(), kOpMessage);
}

TEST_F(Picture, ZoomsAndTheCamera) {
  // Scales are in thousandths, so 1500 becomes 1.5. A ZoomIn at 0 0 with scale 2000 is expected at
  // 512,384 instead, while the one with scale 1000 stays at 0,0.
  Load("ZoomIn 0 0 1000 100\nZoomIn 0 0 2000 100\nMoveA 5 6 1500 200\nMoveAE 7 8 1000 50\nZoom 2000 300\n"
       "SizeMid 1 10 20 500 40\nend\n");
  // Only Zoom asks for the effect wait; the in-game screen's wait then ends the pass.
  EXPECT_EQ(Pass(), (Lines{"ZoomSceneAt(0,0,1,100)", "ZoomSceneAt(512,384,2,100)", "ZoomSceneAt(5,6,1.5,200)",
                           "ZoomSceneAt(7,8,1,50)", "ZoomScene(2,300)", "Request(8)", "ZoomCharacter(1,10,20,0.5,40)",
                           "Request(14)", "ShowMessage(null,null,end,0)", "Request(1)"}));
  // The whole pass leaves no zoom in the record, so the script is rewound and stopped after the
  // second ZoomIn to look at the record while a zoom is held.
  EXPECT_EQ(host.record.cameraZoomActive, 0);
  EXPECT_EQ(host.record.cameraScale1000, 0);
  g_sceMain.Rewind();
  StepOnce();
  StepOnce();
  EXPECT_EQ(host.record.cameraZoomActive, 1);
  EXPECT_FLOAT_EQ(host.record.cameraFocusX, 512.0f);
  EXPECT_FLOAT_EQ(host.record.cameraFocusY, 384.0f);
  EXPECT_EQ(host.record.cameraScale1000, 2000);
  EXPECT_EQ(host.record.cameraZoomMs, 100);
  // While skipping, durations are 0 and Zoom still waits.
  g_sceMain.Rewind();
  // Drops the calls of the two single steps, which would otherwise head the list compared below.
  host.Take();
  host.stage.mode = 13;
  EXPECT_EQ(Pass(), (Lines{"ZoomSceneAt(0,0,1,0)", "ZoomSceneAt(512,384,2,0)", "ZoomSceneAt(5,6,1.5,0)",
                           "ZoomSceneAt(7,8,1,0)", "ZoomScene(2,0)", "Request(8)", "ZoomCharacter(1,10,20,0.5,0)",
                           "ShowMessage(null,null,end,0)", "Request(1)"}));
}

TEST_F(Picture, CutInsFillTheirLayerRecord) {
  Load("CI 3 10 20 1 2 100 200 0 0 pic\nCI 4 10 20 1 2 100 200 50 1 pic\nCO 3 7 8 0 0\nCO 4 7 8 16 1\n"
       "CI 45 10 20 1 2 3 4 5 0 pic\nCO 200 1 2 3 0\nCFM 2 1 2 0 3\nCFM 0 10 20 1 300\nend\n");
  StepOnce();
  MOLayer l = host.lastLayer;
  EXPECT_EQ(l.id, 3);
  EXPECT_EQ(l.width, 10u);
  EXPECT_EQ(l.height, 20u);
  EXPECT_EQ(l.x, 1.0f);
  EXPECT_EQ(l.targetY, 200.0f);
  EXPECT_EQ(l.duration, 8u);  // 0 moves in 8 ms
  // Bit 0x1 is set on every cut-in and cut-out checked here. Fading adds 0x10000002 to a cut-in,
  // giving 0x10000003, and 0x10000004 to a cut-out, giving 0x10000005.
  EXPECT_EQ(l.flags, 0x1u);
  EXPECT_EQ(l.alpha, 1.0f);
  EXPECT_EQ(l.color[3], 255.0f);
  StepOnce();
  l = host.lastLayer;
  EXPECT_EQ(l.duration, 50u);
  EXPECT_EQ(l.flags, 0x10000003u);
  // A fading cut-in starts transparent and ends opaque. The alpha fields run from 0 to 1 but the
  // colour entries from 0 to 255, so color[3] has to start at 0 as well.
  EXPECT_EQ(l.alpha, 0.0f);
  EXPECT_EQ(l.targetAlpha, 1.0f);
  EXPECT_EQ(l.color[0], 255.0f);
  EXPECT_EQ(l.color[3], 0.0f);
  StepOnce();
  l = host.lastLayer;
  EXPECT_EQ(l.flags, 0x1u);
  EXPECT_EQ(l.duration, 8u);
  EXPECT_EQ(l.targetX, 7.0f);
  StepOnce();
  EXPECT_EQ(host.lastLayer.flags, 0x10000005u);
  EXPECT_EQ(host.lastLayer.duration, 16u);
  // Cut-in numbers from 45 and background offsets other than 0 reach other
  // users' layers: read over.
  EXPECT_EQ(host.Take(), (Lines{"CutIn(3,pic)", "CutIn(4,pic)", "CutOut(3)", "CutOut(4)"}));
  // This pass resumes at CI 45. Its first call is MoveBackground, so CI 45, CO 200 and CFM 2 made
  // no call and their operands were still stepped over.
  EXPECT_EQ(Pass(), (Lines{"MoveBackground(0,10,20,1,300)", "Request(14)", "ShowMessage(null,null,end,0)",
                           "Request(1)"}));
}

TEST_F(Picture, CharactersByPosition) {
  Load("CMA 1 a\nCMR 1 b\nCMC 1\nCMM 3 10 20 1 300\nCMMBR 4 10 20 0 70\nCMA 5 x\nCMR 9 x\nCMC 200\nCMM 5 1 2 0 3\n"
       "CMS\nend\n");
  // Positions 5, 9 and 200 make no call, and the message still being reached shows that the
  // refused lines were read to their end. The last argument of MoveCharacter tells CMMBR, 1, from
  // CMM, 0.
  EXPECT_EQ(Pass(), (Lines{"SetCharacter(a,1,0)", "ReplaceCharacter(b,4,1)", "SetCharacter(null,1,0)",
                           "MoveCharacter(3,10,20,1,300,0)", "MoveCharacter(4,10,20,0,70,1)", "Request(8)", "Request(14)",
                           "ShowMessage(null,null,end,0)", "Request(1)"}));
}

TEST_F(Picture, AnimationsWeatherAndBlurFades) {
  const std::string longName = std::string(258, 'n') + "\x82\xa0" + "tail";  // the cut falls inside the character
  Load("AnimeStartBack walk 2 10 20 30 40\nAnimeStart run 3 1 2 3 4\nAnimeStart deep 50 1 2 3 4\n"
       "AnimeStart far 100 1 2 3 4\nAnimeStart " + longName + " 4 0 0 1 1\nAnimeStop 3\nAnimeStop 50\nAnimeStop 100\n"
       "EFENV 2\nEFENVSTOP\nEFENV 1\nEFENVSTOPNR\nEFB 10 20 30\nend\n");
  const Lines calls = Pass();
  // Animation 50 is started and stopped but 100 is refused both ways. The four weather lines leave
  // a single StopWeather. EFB fades layers 503 to 505 over 10, 20 and 30, then five pairs, from
  // 640/641 to 656/657, with just the first two times.
  const Lines expected = {
      "StartAnime(walk,10,20,30,40,2,1,1)", "StartAnime(run,1,2,3,4,3,0,1)", "StartAnime(deep,1,2,3,4,50,0,1)",
      "StartAnime(" + longName + ",0,0,1,1,4,0,1)", "StopAnime(3)", "StopAnime(50)", "StopWeather",
      "FadeOutLayer(503,10,0)", "FadeOutLayer(504,20,0)", "FadeOutLayer(505,30,0)", "FadeOutLayer(640,10,0)",
      "FadeOutLayer(641,20,0)", "FadeOutLayer(644,10,0)", "FadeOutLayer(645,20,0)", "FadeOutLayer(648,10,0)",
      "FadeOutLayer(649,20,0)", "FadeOutLayer(652,10,0)", "FadeOutLayer(653,20,0)", "FadeOutLayer(656,10,0)",
      "FadeOutLayer(657,20,0)", "Request(14)", "ShowMessage(null,null,end,0)", "Request(1)"};
  EXPECT_EQ(calls, expected);
  EXPECT_STREQ(host.record.anime[2], "walk");
  EXPECT_EQ(host.record.animeX[2], 10);
  EXPECT_EQ(host.record.animeHeight[2], 40);
  EXPECT_EQ(host.record.anime[3][0], '\0');
  // The record drops the split character whole and keeps 258 bytes, although StartAnime above was
  // given the full name.
  EXPECT_EQ(std::string(host.record.anime[4]), std::string(258, 'n'));
  EXPECT_EQ(host.record.animeLowBand, 0);  // the last start was in front
  EXPECT_EQ(host.record.weather, 0);
}

}  // namespace
