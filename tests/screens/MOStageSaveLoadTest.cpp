#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/MODisplayMode.h"
#include "graphics/MOTextureControl.h"
#include "screens/MOStageLoad.h"
#include "screens/MOStageSave.h"
#include "platform/FileSystem.h"
#include "platform/SjisText.h"
#include "support/ReadOnlyFolder.h"
#include "tests/screens/MenuTestSupport.h"

namespace {

using menutest::MenuTest;

class SaveLoadTest : public MenuTest {
 protected:
  MOStageSave* OpenSave(int32_t previous = kStagePlay) {
    auto* s = Install<MOStageSave>(kStageSave, previous);
    Run(s);
    EXPECT_EQ(s->GetState(), MOStageSLBase::kIdle);
    return s;
  }
  MOStageLoad* OpenLoad(int32_t previous = kStagePlay) {
    auto* s = Install<MOStageLoad>(kStageLoad, previous);
    Run(s);
    EXPECT_EQ(s->GetState(), MOStageSLBase::kIdle);
    return s;
  }
  // Saves into slot `n` of the current page through the screen.
  void SaveRow(MOStageSave* s, int32_t row) {
    Click(s, 24 + row);
    if (s->GetState() == MOStageSLBase::kOverwriteBox) Yes(s);
    Run(s, 2);
  }
  void Yes(MOStage* s) {
    Key(s, 39);
    ASSERT_EQ(g_inputControl.HitTest(nullptr) >= -1, true);
    Key(s, 13);
  }
  // Slot n as the file holds it now.
  static bool OnDisk(int32_t n) { return MOStageLoad::SlotOnDisk(n); }
  static uint32_t SourceX(int id) { return Layer(id).sourceX; }
};

TEST_F(SaveLoadTest, SavingAnEmptySlotWritesThenShowsTheBannerUntilTheNextRedraw) {
  auto* save = OpenSave();
  Record().localFlags[3] = 77;
  Click(save, 24 + 2);
  EXPECT_EQ(save->GetState(), MOStageSLBase::kSaveRequested);
  EXPECT_FALSE(Layer(2304).inUse) << "no banner before the write";
  EXPECT_FALSE(g_sysSave.IsSlotUsed(2));
  Key(save, 27);  // no input until the write is done
  EXPECT_EQ(save->GetState(), MOStageSLBase::kSaveRequested);
  Run(save);
  EXPECT_EQ(save->GetState(), MOStageSLBase::kWriteNow);
  EXPECT_FALSE(g_sysSave.IsSlotUsed(2));
  Key(save, 'L');
  Run(save);
  EXPECT_EQ(save->GetState(), MOStageSLBase::kIdle);
  EXPECT_EQ(Target(), -1);
  EXPECT_TRUE(OnDisk(2));
  EXPECT_EQ(g_sysSave.GetSlots()[2].localFlags[3], 77);
  EXPECT_EQ(System().lastSaveSlot, 2);
  EXPECT_EQ(Layer(2303).y, 141.0f + 58.0f * 2);  // the new mark
  // The banner after the write, with the slot's label, while the cursor stays.
  Run(save, 5);
  EXPECT_EQ(LayerName(2304), "spSave");
  EXPECT_EQ(Layer(2304).sourceY, 770u);
  EXPECT_TRUE(Layer(2305).inUse);
  Point(save, 24 + 3);
  Run(save);
  EXPECT_FALSE(Layer(2304).inUse);  // the redraw took the banner away
}

TEST_F(SaveLoadTest, OverwriteAsksThenWritesAndUnlocksTheScreen) {
  auto* save = OpenSave();
  SaveRow(save, 0);
  ASSERT_TRUE(OnDisk(0));
  Record().localFlags[3] = 5;
  Click(save, 24);
  ASSERT_EQ(save->GetState(), MOStageSLBase::kOverwriteBox);
  EXPECT_EQ(g_systemMessageBox.GetOpenId(), 6);
  Yes(save);
  EXPECT_EQ(save->GetState(), MOStageSLBase::kWriteNow);
  Run(save);
  EXPECT_EQ(save->GetState(), MOStageSLBase::kIdle);
  EXPECT_EQ(g_sysSave.GetSlots()[0].localFlags[3], 5);
  // The box's layers are gone and the buttons answer again.
  for (int id = MOSystemMessageBox::kLayerBase; id <= MOSystemMessageBox::kLayerQuestion; ++id)
    EXPECT_FALSE(Layer(id).inUse) << id;
  const MOUIPart& row = g_userInterface.GetEntry(g_userInterface.FindEntry(25));
  EXPECT_EQ(row.locked, 0);
  Click(save, 36);
  EXPECT_EQ(Target(), kStagePlay);
  EXPECT_EQ(From(), kStageSave);
}

TEST_F(SaveLoadTest, DeletingTheMarkedSlotAndDeletingAll) {
  auto* save = OpenSave();
  SaveRow(save, 4);
  SaveRow(save, 5);
  ASSERT_EQ(System().lastSaveSlot, 5);
  Click(save, 14 + 5);
  ASSERT_EQ(save->GetState(), MOStageSLBase::kDeleteBox);
  Yes(save);
  EXPECT_EQ(save->GetState(), MOStageSLBase::kIdle);
  EXPECT_FALSE(g_sysSave.IsSlotUsed(5));
  EXPECT_FALSE(OnDisk(5));
  EXPECT_EQ(System().lastSaveSlot, -1);
  EXPECT_FALSE(Layer(2303).inUse);
  Click(save, 14 + 6);  // an empty slot: nothing to ask
  EXPECT_EQ(save->GetState(), MOStageSLBase::kIdle);

  System().autoSaveRing = 6;
  System().lastAutoSaveSlot = 105;
  System().confirmations = 0;
  Click(save, 34);
  EXPECT_EQ(save->GetState(), MOStageSLBase::kIdle);
  EXPECT_FALSE(OnDisk(4));
  EXPECT_EQ(System().autoSaveRing, 0u);
  EXPECT_EQ(System().lastAutoSaveSlot, -1);
}

TEST_F(SaveLoadTest, PageDigitsShowYearSlotNumbersAndTheAutoSavePage) {
  MOSaveSlot& s = g_sysSave.GetSlots()[0];
  s.used = 1;
  s.year = 2031;
  s.month = 4;
  s.day = 9;
  s.hour = 23;
  s.minute = 5;
  s.second = 59;
  auto* load = OpenLoad();
  // Small digits first: 2 0 3 1, 0 4, 0 9, then 2 3, 0 5, 5 9.
  const int small[] = {2, 0, 3, 1, 0, 4, 0, 9, 2, 3, 0, 5, 5, 9};
  for (int i = 0; i < 14; ++i) EXPECT_EQ(SourceX(2620 + i), 262u + 14u * small[i]) << i;
  EXPECT_EQ(Layer(2620).y, 117.0f);
  EXPECT_EQ(Layer(2628).y, 137.0f);
  // Then the slot numbers 001 ... 010 in large digits.
  EXPECT_EQ(SourceX(2634), 188u);
  EXPECT_EQ(SourceX(2636), 188u + 20u);
  Key(load, 275);  // wheel up from page 0: the auto-save page
  EXPECT_EQ(MOStageSLBase::GetPage(), 10);
  const int large[] = {1, 0, 1};  // slot 100 shown as 101
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SourceX(2620 + i), 188u + 20u * large[i]) << i;
  EXPECT_EQ(SourceX(2620 + 29), 188u);  // 110: the last row's units and tens
  EXPECT_EQ(SourceX(2620 + 28), 188u + 20u);
  Key(load, 276);
  EXPECT_EQ(MOStageSLBase::GetPage(), 0);
}

TEST_F(SaveLoadTest, EntryPageFollowsTheLastSaveAndStaysInRange) {
  struct Case { int32_t last, page; };
  for (const Case& c : {Case{-1, 0}, Case{57, 5}, Case{99, 9}, Case{180, 9}}) {
    System().lastSaveSlot = c.last;
    OpenLoad();
    EXPECT_EQ(MOStageSLBase::GetPage(), c.page) << c.last;
  }
}

TEST_F(SaveLoadTest, LoadFromTheTitleHasNoSaveOrTitleButton) {
  auto* load = OpenLoad(kStageTitle);
  EXPECT_FALSE(HasWidget(35));
  EXPECT_FALSE(HasWidget(37));
  EXPECT_TRUE(HasWidget(10));
  Key(load, 'S');
  EXPECT_EQ(Target(), -1);
  // Arrows never reach the missing buttons.
  Point(load, 34);
  Key(load, 38);
  EXPECT_EQ(load->GetSelection(), 36);
  Key(load, 37);
  EXPECT_EQ(load->GetSelection(), 36);
  Click(load, 36);
  EXPECT_EQ(Target(), kStageTitle);
  EXPECT_EQ(From(), kStageLoad);

  auto* fromPlay = OpenLoad(kStagePlay);
  EXPECT_TRUE(HasWidget(35));
  Key(fromPlay, 'S');
  EXPECT_EQ(Target(), kStageSave);
  EXPECT_EQ(From(), kFromLoadOfPlay);
}

TEST_F(SaveLoadTest, EachScreenTakesOnlyTheOtherScreensKeyAndEscapeGoesBack) {
  auto* load = OpenLoad(kStagePlay);
  Key(load, 'L');
  EXPECT_EQ(Target(), -1);
  Key(load, 27);
  EXPECT_EQ(Target(), kStagePlay);
  EXPECT_EQ(From(), kStageLoad);
  EXPECT_EQ(load->GetState(), MOStageSLBase::kLeaving);

  auto* save = OpenSave(kStagePlay);
  Key(save, 'S');
  EXPECT_EQ(Target(), -1);
  Key(save, 'L');
  EXPECT_EQ(Target(), kStageLoad);
  EXPECT_EQ(From(), kFromSaveOfPlay);
  EXPECT_EQ(save->GetState(), MOStageSLBase::kLeaving);

  save = OpenSave(kStageTitle);
  Key(save, 27);
  EXPECT_EQ(Target(), kStageTitle);
  EXPECT_EQ(From(), kStageSave);
}

TEST_F(SaveLoadTest, LoadHandsOverOnlySlotsTheFileHolds) {
  auto* save = OpenSave();
  SaveRow(save, 3);
  auto* load = OpenLoad();
  Click(load, 24 + 3);
  EXPECT_EQ(g_sysMain.GetPendingLoadSlot(), 3);
  EXPECT_EQ(Target(), kStagePlay);
  EXPECT_EQ(load->GetState(), MOStageSLBase::kLeaving);

  // Listed as used but not in the file (its file deleted).
  g_sysMain.SetPendingLoadSlot(-1);
  ClearSwitch();
  std::filesystem::remove(dir / MOSysSave::kFileName);
  load = OpenLoad();
  Click(load, 24 + 3);
  EXPECT_EQ(g_sysMain.GetPendingLoadSlot(), -1);
  EXPECT_EQ(Target(), -1);
  EXPECT_EQ(load->GetState(), MOStageSLBase::kIdle);
  EXPECT_EQ(boxes.size(), 1u);
  // An empty row does nothing.
  Click(load, 24 + 4);
  EXPECT_EQ(Target(), -1);
}

TEST_F(SaveLoadTest, AFailedWriteIsReportedAndChangesNothing) {
  auto* save = OpenSave();
  SaveRow(save, 1);
  ASSERT_EQ(System().lastSaveSlot, 1);
  // What is on screen when the box comes up: no 「保存しました」 under it.
  bool bannerUnderBox = false;
  plat::SetMessageBoxSink([&](const std::string& text, const std::string&, unsigned kind) {
    bannerUnderBox = bannerUnderBox || Layer(2304).inUse;
    if (kind == plat::kBoxIconError) boxes.push_back(text);
    return plat::kAnswerOk;
  });
  dir.Write("blocker", "x");
  g_sysMain.SetBasePath((dir / "blocker/").c_str());
  testing::internal::CaptureStderr();
  for (int confirm : {1, 0}) {  // the empty slot 2, then slot 1 over the box and without it
    System().confirmations = static_cast<uint8_t>(confirm);
    SaveRow(save, 2 - confirm);
  }
  testing::internal::GetCapturedStderr();
  g_sysMain.SetBasePath(dir.path().c_str());
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_FALSE(bannerUnderBox);
  Run(save, 3);
  EXPECT_FALSE(Layer(2304).inUse);
  EXPECT_FALSE(g_sysSave.IsSlotUsed(2));
  EXPECT_EQ(System().lastSaveSlot, 1);
  EXPECT_EQ(save->GetState(), MOStageSLBase::kIdle);
}

// Deleting one slot and deleting all in a folder the save file cannot be
// written to (read-only; else its write made to fail): each is told as a
// failed save is, and the slots, the page with its new mark and the system
// data keep what the files hold.
TEST_F(SaveLoadTest, DeletingInAReadOnlyFolderIsToldAndChangesNothing) {
  auto* save = OpenSave();
  SaveRow(save, 4);
  SaveRow(save, 5);
  System().lastAutoSaveSlot = 105;
  System().autoSaveRing = 6;
  ASSERT_TRUE(g_sysConfig.Save());
  const std::string saveFile = dir.Read(MOSysSave::kFileName);
  const std::string systemFile = dir.Read(MOSysConfig::kFileName);
  // Row r shows a date (small digits at its first line).
  auto dated = [](int row) {
    for (int id = 2620; id < 2620 + 200; ++id)
      if (Layer(id).inUse && Layer(id).sourceY == 317 && Layer(id).y == 117.0f + 58.0f * row) return true;
    return false;
  };
  auto unchanged = [&](const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(save->GetState(), MOStageSLBase::kIdle);
    EXPECT_TRUE(g_sysSave.IsSlotUsed(4));
    EXPECT_TRUE(g_sysSave.IsSlotUsed(5));
    EXPECT_TRUE(dated(4));
    EXPECT_TRUE(dated(5));
    EXPECT_EQ(System().lastSaveSlot, 5);
    EXPECT_EQ(Layer(2303).y, 141.0f + 58.0f * 5) << "the new mark";
    EXPECT_EQ(System().lastAutoSaveSlot, 105);
    EXPECT_EQ(System().autoSaveRing, 6u);
  };
  {
    testing_support::ReadOnlyFolder folder(dir.path());
    const bool readOnly = folder.IsReadOnly();
    std::printf("the program directory: %s\n", readOnly ? "read-only" : "a failing rename");
    if (!readOnly) plat::FailRenameOntoForTests((dir / MOSysSave::kFileName).c_str());
    testing::internal::CaptureStderr();
    Click(save, 14 + 5);
    ASSERT_EQ(save->GetState(), MOStageSLBase::kDeleteBox);
    Yes(save);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(plat::Cp932ToUtf8(boxes[0]), "セーブデータを書き込めませんでした。");
    unchanged("delete one");
    Click(save, 34);
    ASSERT_EQ(save->GetState(), MOStageSLBase::kDeleteAllBox);
    Yes(save);
    EXPECT_EQ(boxes.size(), 2u);
    unchanged("delete all");
    System().confirmations = 0;
    Click(save, 14 + 4);
    Click(save, 34);
    EXPECT_EQ(boxes.size(), 4u);
    unchanged("without the boxes");
    testing::internal::GetCapturedStderr();
    plat::FailRenameOntoForTests(nullptr);
  }
  EXPECT_EQ(dir.Read(MOSysSave::kFileName), saveFile);
  EXPECT_EQ(dir.Read(MOSysConfig::kFileName), systemFile);
  // Once the file can be written, the same delete goes through.
  Click(save, 14 + 5);
  EXPECT_FALSE(g_sysSave.IsSlotUsed(5));
  EXPECT_FALSE(OnDisk(5));
  EXPECT_FALSE(dated(5));
  EXPECT_EQ(boxes.size(), 4u);
}

// A slot's picture changes only with a save of the slot that reached the
// disk: a failed write leaves it byte for byte, a written one replaces it on
// disk and on screen (no older texture kept), and a save whose picture cannot
// be written shows no picture rather than the older one, told once.
TEST_F(SaveLoadTest, ASlotsPictureChangesOnlyWithAWrittenSave) {
  MakeDevice();
  std::vector<std::string> warnings;
  auto* save = OpenSave();
  g_sysMain.CaptureThumbnail();  // as entering from the game does
  SaveRow(save, 1);
  ASSERT_TRUE(OnDisk(1));
  WriteSheet(*sheets, "pSaveThumb001", 64, 48);  // an older picture, grey
  const std::string older = dir.Read("cg/pSaveThumb001.png");
  auto shownPixel = [] {
    const plat::gfx::Texture* t = g_textureControl.GetTexture(Layer(2302).texture);
    return t ? t->Snapshot()->data[0] : 0u;
  };
  Point(save, 26);
  Run(save);
  Point(save, 25);
  Run(save);
  ASSERT_EQ(LayerName(2302), "pSaveThumb001");
  ASSERT_EQ(shownPixel(), 0xFF808080u);

  plat::FailRenameOntoForTests((dir / MOSysSave::kFileName).c_str());
  testing::internal::CaptureStderr();
  SaveRow(save, 1);
  testing::internal::GetCapturedStderr();
  plat::FailRenameOntoForTests(nullptr);
  ASSERT_EQ(boxes.size(), 1u) << "the failed save";
  EXPECT_TRUE(dir.Read("cg/pSaveThumb001.png") == older) << "the picture changed";
  EXPECT_EQ(shownPixel(), 0xFF808080u);

  SaveRow(save, 1);
  EXPECT_FALSE(dir.Read("cg/pSaveThumb001.png") == older) << "the picture stayed";
  EXPECT_EQ(LayerName(2302), "pSaveThumb001");
  EXPECT_EQ(shownPixel(), 0xFF000000u) << "the capture, not the older texture";

  plat::SetMessageBoxSink([&](const std::string& text, const std::string&, unsigned) {
    warnings.push_back(plat::Cp932ToUtf8(text));
    return plat::kAnswerOk;
  });
  WriteSheet(*sheets, "pSaveThumb001", 64, 48);
  Point(save, 26);
  Run(save);
  Point(save, 25);
  Run(save);
  ASSERT_EQ(shownPixel(), 0xFF808080u);
  plat::FailRenameOntoForTests((dir / "cg/pSaveThumb001.png").c_str());
  testing::internal::CaptureStderr();
  SaveRow(save, 1);
  testing::internal::GetCapturedStderr();
  plat::FailRenameOntoForTests(nullptr);
  EXPECT_TRUE(OnDisk(1));
  EXPECT_FALSE(dir.Exists("cg/pSaveThumb001.png"));
  EXPECT_EQ(LayerName(2302), "pSaveThumbDef");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("cg/pSaveThumb001.png"), std::string::npos) << warnings[0];
  g_sysMain.ReleaseThumbnail();
}

TEST_F(SaveLoadTest, ThumbnailOfTheHoveredSlotOrTheDefault) {
  g_sysSave.GetSlots()[1].used = 1;
  g_sysSave.GetSlots()[1].scenarioIndex = 2;
  g_sysSave.GetSlots()[2].used = 1;
  WriteSheet(*sheets, "pSaveThumb001", 64, 48);
  auto* load = OpenLoad();
  Point(load, 25);
  Run(load);
  EXPECT_EQ(LayerName(2302), "pSaveThumb001");
  EXPECT_EQ(Layer(2302).width, 768u);
  EXPECT_EQ(Layer(2305).sourceY, 553u);  // scenario 2's label
  Point(load, 26);
  Run(load);
  EXPECT_EQ(LayerName(2302), "pSaveThumbDef");
  Point(load, 27);  // empty
  Run(load);
  EXPECT_FALSE(Layer(2302).inUse);
  std::filesystem::remove(sheets->path() + "/pSaveThumb001.png");
}

TEST_F(SaveLoadTest, BackToTitleKeepsTheLeavingState) {
  for (int confirm : {1, 0}) {
    System().confirmations = static_cast<uint8_t>(confirm);
    auto* load = OpenLoad();
    ClearSwitch();
    Click(load, 37);
    if (confirm) Yes(load);
    EXPECT_EQ(Target(), kStageTitle);
    EXPECT_EQ(From(), kFromLoadOfPlay);
    EXPECT_EQ(load->GetState(), MOStageSLBase::kLeaving);
    // A click during the curtain does not turn the switch into anything else.
    Click(load, 24);
    Key(load, 1);
    EXPECT_EQ(Target(), kStageTitle);
    Run(load);
    EXPECT_EQ(load->GetState(), MOStageSLBase::kLeaving);
    load->SetState(0);
    Run(load);
    EXPECT_EQ(load->GetState(), MOStageSLBase::kIdle);  // rebuilt on the next entry
  }
}

TEST_F(SaveLoadTest, WideModeClicksLandAlsoWithABoxOpen) {
  SetDisplayModeState(kDisplayWindow, true);
  auto* save = OpenSave();
  g_sysMain.SetWideFullScreen(false);
  ASSERT_EQ(GetDisplayMode(), kDisplayWide);
  EXPECT_EQ(g_inputControl.GetHitRect(36).x, 34 + 128);
  Click(save, 3);
  EXPECT_EQ(MOStageSLBase::GetPage(), 3);
  Click(save, 34);
  ASSERT_EQ(save->GetState(), MOStageSLBase::kDeleteAllBox);
  g_sysMain.SetWindowed(false);
  g_sysMain.SetWideFullScreen(false);
  Click(save, MOSystemMessageBox::kNo);
  EXPECT_EQ(save->GetState(), MOStageSLBase::kIdle);
  Click(save, 36);
  EXPECT_EQ(Target(), kStagePlay);
  g_sysMain.SetWindowed(false);
  SetDisplayModeState(kDisplayWindow, false);
}

}  // namespace
