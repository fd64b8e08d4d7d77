// Auto-saves on a full disk, on the whole program with a copy of the sample
// game, headless: the program directory is a small file system of its own (a
// tmpfs, where the test may mount one), filled up to leave room for the
// system file but not the save file (else the save file's write fails by an
// injected error).
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/MOSysConfig.h"
#include "app/MOSysSave.h"
#include "graphics/MOSaveSlot.h"
#include "graphics/MOSystemData.h"
#include "platform/FileSystem.h"
#include "tests/app/RecordFileSupport.h"
#include "SamplePlay.h"

namespace {

namespace fs = std::filesystem;

class SampleFullDisk : public SamplePlay {
 protected:
  void SetUp() override {
    SamplePlay::SetUp();
    for (int32_t n = 0; n < MOSysSave::kSlotCount; ++n) g_sysSave.ClearSlot(n);
    game = dir / "full";
    fs::create_directory(game);
    // The game's pages and room for a play's saves until FillDisk.
    uintmax_t bytes = 40 << 20;
    for (const auto& e : fs::recursive_directory_iterator(testing_support::SampleGameDir()))
      bytes += ((e.is_regular_file() ? e.file_size() : 0) + 4095) / 4096 * 4096 + 4096;
    mounted = mount("tmpfs", game.c_str(), "tmpfs", 0, ("size=" + std::to_string(bytes)).c_str()) == 0;
    fs::copy(testing_support::SampleGameDir(), game, fs::copy_options::recursive);
    fs::remove(game + "/morvelin 0.1.0.lock");
  }
  // Leaves 3 MiB free: the system file and a slot picture fit, a save file
  // (3.8 MB) does not.
  void FillDisk() {
    if (!mounted) {
      plat::FailRenameOntoForTests((game + "/" + MOSysSave::kFileName).c_str());
      return;
    }
    const uintmax_t available = fs::space(game).available;
    ASSERT_GT(available, uintmax_t{3} << 20);
    std::FILE* filler = std::fopen((game + "/filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    const std::string block(1 << 16, 'x');
    for (uintmax_t left = available - (uintmax_t{3} << 20); left > 0;) {
      const size_t n = static_cast<size_t>(std::min<uintmax_t>(left, block.size()));
      ASSERT_EQ(std::fwrite(block.data(), 1, n, filler), n);
      left -= n;
    }
    ASSERT_EQ(std::fclose(filler), 0);
  }
  void EmptyDisk() {
    plat::FailRenameOntoForTests(nullptr);
    fs::remove(game + "/filler");
  }
  void TearDown() override {
    plat::FailRenameOntoForTests(nullptr);
    if (mounted) umount2(game.c_str(), MNT_DETACH);
    SamplePlay::TearDown();
  }
  // The system file as it is on disk.
  MOSystemData OnDisk() const {
    MOSystemData d{};
    const std::string plain = record_support::DecodeFile(dir.Read("full/" + std::string(MOSysConfig::kFileName)), true);
    EXPECT_EQ(plain.size(), sizeof d);
    if (plain.size() == sizeof d) std::memcpy(&d, plain.data(), sizeof d);
    return d;
  }
  // The slots' pictures ("pSaveThumb%03d.png" in the game's "cg" folder) by
  // name, with their bytes.
  std::map<std::string, std::string> Thumbnails() const {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(game + "/cg")) {
      const std::string name = e.path().filename().string();
      if (name.rfind("pSaveThumb", 0) == 0 && name.size() > 10 && std::isdigit(static_cast<unsigned char>(name[10])))
        files[name] = dir.Read("full/cg/" + name);
    }
    return files;
  }
  bool AnyThumbnail() const { return !Thumbnails().empty(); }
  static bool ChoiceShown() {
    MOStage* play = g_sysMain.GetStage(kStagePlay);
    return On(kStagePlay) && play && (play->GetMode() == 5 || play->GetMode() == 6);
  }

  std::string game;
  bool mounted = false;
};

// The first scene's auto-save (at its end) and the one after the choice both
// fail: the last auto-save, the ring and the pictures stay as they were, and
// the player is told once.
TEST_F(SampleFullDisk, AFailedAutoSaveChangesNothingAndIsToldOnce) {
  std::printf("program directory: %s\n", mounted ? "a full tmpfs" : "a failing rename");
  FillDisk();
  PlayHarness h(16, 100000, false);
  Start(h, game);
  ASSERT_TRUE(ClickTo(h, 221, 69, 300, [] { return On(kStagePlay); }));
  testing::internal::CaptureStderr();
  const bool told = ClickTo(h, 500, 200, 3000, [&] { return !boxes.empty(); }, 25);
  const MOSystemData& d = *g_sysConfig.GetData();
  ASSERT_TRUE(told);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("\xE3\x80\x8Cmorvelin_save.dat\xE3\x80\x8D"), std::string::npos) << boxes[0];
  EXPECT_EQ(d.lastAutoSaveSlot, -1);
  EXPECT_EQ(d.autoSaveRing, 0u);
  EXPECT_FALSE(g_sysSave.IsSlotUsed(100));
  EXPECT_FALSE(fs::exists(game + "/" + MOSysSave::kFileName));
  EXPECT_FALSE(AnyThumbnail());

  // On through the choice, its auto-save and into the scene it leads to.
  const bool onward =
      ClickTo(h, 500, 200, 3000, [] { return std::string(g_sysSave.GetGameData()->background) == "bg02"; }, 25);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(onward);
  size_t failures = 0;
  for (size_t at = err.find("could not write the save file"); at != std::string::npos;
       at = err.find("could not write the save file", at + 1))
    ++failures;
  EXPECT_EQ(failures, 2u) << err;
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(d.lastAutoSaveSlot, -1);
  EXPECT_EQ(d.autoSaveRing, 0u);
  EXPECT_FALSE(AnyThumbnail());
  Quit(h);
  const MOSystemData stored = OnDisk();
  EXPECT_EQ(stored.lastAutoSaveSlot, -1);
  EXPECT_EQ(stored.autoSaveRing, 0u);
  EXPECT_TRUE(std::any_of(std::begin(stored.pictureSeen), std::end(stored.pictureSeen), [](int32_t s) { return s; }))
      << "the scene's unlocks were written";
}

// A first play with room leaves auto-saves with their pictures; on the full
// disk a second play's auto-save before the choice fails, and the choice that
// follows leaves every slot, its picture and the save file byte for byte (the
// newest auto-save's picture is not taken again for a moment it does not
// hold). With room again the auto-save after the choice is written with its
// own picture.
TEST_F(SampleFullDisk, AFailedAutoSaveLeavesTheSlotsPicturesAsTheyWere) {
  std::printf("program directory: %s\n", mounted ? "a tmpfs, filled" : "a failing rename");
  PlayHarness h(16, 100000, false);
  Start(h, game);
  ASSERT_TRUE(ClickTo(h, 221, 69, 300, [] { return On(kStagePlay); }));
  ASSERT_TRUE(ClickTo(h, 500, 200, 5000, [] { return On(kStageEnding); }, 25));
  Settle(h, 60);
  ASSERT_TRUE(ClickTo(h, 500, 400, 300, [] { return On(kStageTitle); }));
  Settle(h, 60);
  const MOSystemData& d = *g_sysConfig.GetData();
  const uint32_t ring = d.autoSaveRing;
  const int32_t last = d.lastAutoSaveSlot;
  const int32_t newest = 100 + static_cast<int32_t>((ring + 9) % 10);
  ASSERT_EQ(last, newest);
  const std::map<std::string, std::string> pictures = Thumbnails();
  ASSERT_EQ(pictures.count("pSaveThumb" + std::to_string(newest) + ".png"), 1u);
  const std::string saveFile = dir.Read("full/" + std::string(MOSysSave::kFileName));
  const std::vector<MOSaveSlot> slots(g_sysSave.GetSlots(), g_sysSave.GetSlots() + MOSysSave::kSlotCount);
  for (const auto& [name, bytes] : pictures) std::printf("%s: %zu bytes\n", name.c_str(), bytes.size());

  FillDisk();
  testing::internal::CaptureStderr();
  ASSERT_TRUE(ClickTo(h, 221, 69, 300, [] { return On(kStagePlay); }));
  ASSERT_TRUE(ClickTo(h, 500, 200, 3000, ChoiceShown, 25));
  Settle(h, 30);
  ASSERT_EQ(boxes.size(), 1u) << "the failed auto-save";
  EXPECT_TRUE(Thumbnails() == pictures) << "a slot's picture changed";
  EXPECT_TRUE(dir.Read("full/" + std::string(MOSysSave::kFileName)) == saveFile);
  EXPECT_EQ(std::memcmp(g_sysSave.GetSlots(), slots.data(), sizeof(MOSaveSlot) * slots.size()), 0);
  EXPECT_EQ(d.autoSaveRing, ring);
  EXPECT_EQ(d.lastAutoSaveSlot, last);

  EmptyDisk();
  const int32_t next = 100 + static_cast<int32_t>(ring % 10);
  ASSERT_TRUE(ClickTo(h, 500, 200, 600, [&] { return d.lastAutoSaveSlot == next; }, 25));
  testing::internal::GetCapturedStderr();
  const std::map<std::string, std::string> after = Thumbnails();
  const std::string name = "pSaveThumb" + std::to_string(next) + ".png";
  ASSERT_EQ(after.count(name), 1u);
  EXPECT_FALSE(pictures.count(name) && pictures.at(name) == after.at(name)) << name << " was not written";
  EXPECT_TRUE(after.at("pSaveThumb" + std::to_string(newest) + ".png") ==
              pictures.at("pSaveThumb" + std::to_string(newest) + ".png"));
  Quit(h);
}

}  // namespace
