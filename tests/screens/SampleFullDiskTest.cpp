// Auto-saves on a full disk, on the whole program with a copy of the sample
// game, headless: the program directory is a small file system of its own (a
// tmpfs, where the test may mount one; else the save file's write fails by
// an injected error) with room for the system file but not the save file.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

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
    // The game's pages and a mebibyte more: a save file (3.8 MB) does not fit.
    uintmax_t bytes = 1 << 20;
    for (const auto& e : fs::recursive_directory_iterator(testing_support::SampleGameDir()))
      bytes += ((e.is_regular_file() ? e.file_size() : 0) + 4095) / 4096 * 4096 + 4096;
    mounted = mount("tmpfs", game.c_str(), "tmpfs", 0, ("size=" + std::to_string(bytes)).c_str()) == 0;
    fs::copy(testing_support::SampleGameDir(), game, fs::copy_options::recursive);
    fs::remove(game + "/morvelin 0.1.0.lock");
    if (!mounted) plat::FailRenameOntoForTests((game + "/" + MOSysSave::kFileName).c_str());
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
  // A slot's picture ("pSaveThumb%03d.png") is in the game's "cg" folder.
  bool AnyThumbnail() const {
    for (const auto& e : fs::directory_iterator(game + "/cg")) {
      const std::string name = e.path().filename().string();
      if (name.rfind("pSaveThumb", 0) == 0 && name.size() > 10 && std::isdigit(static_cast<unsigned char>(name[10])))
        return true;
    }
    return false;
  }

  std::string game;
  bool mounted = false;
};

// The first scene's auto-save (at its end) and the one after the choice both
// fail: the last auto-save, the ring and the pictures stay as they were, and
// the player is told once.
TEST_F(SampleFullDisk, AFailedAutoSaveChangesNothingAndIsToldOnce) {
  std::printf("program directory: %s\n", mounted ? "a full tmpfs" : "a failing rename");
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

}  // namespace
