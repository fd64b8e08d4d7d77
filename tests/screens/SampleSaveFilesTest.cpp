// The save and system files on the whole program with a copy of the sample
// game, headless: a start after an auto-save cut off before the system file,
// the auto-save ring over starts on a clock behind its dates or cut off by a
// kill, and a game folder moved and replaced while playing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/MOSysConfig.h"
#include "app/MOSysSave.h"
#include "framework/GSecretCheckedFile.h"
#include "graphics/GDShow.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MOSaveSlot.h"
#include "graphics/MOSystemData.h"
#include "platform/LocalTime.h"
#include "scenario/MOSceHost.h"
#include "support/ScopedEnv.h"
#include "tests/app/RecordFileSupport.h"
#include "SamplePlay.h"

namespace {

namespace fs = std::filesystem;

class SampleSaveFiles : public SamplePlay {
 protected:
  // The first chapter from the title, clicked on to its auto-save (after its
  // first choice); the slot it wrote.
  int32_t PlayToTheAutoSave(PlayHarness& h) {
    const int32_t before = System().lastAutoSaveSlot;
    EXPECT_TRUE(ClickTo(h, 221, 69, 300, [] { return On(kStagePlay); }));
    EXPECT_TRUE(ClickTo(h, 500, 200, 3000, [&] { return System().lastAutoSaveSlot != before; }, 25));
    return System().lastAutoSaveSlot;
  }
  static MOSystemData& System() { return *g_sysConfig.GetData(); }
  // Every file below a folder of the test's, by name, with its bytes.
  std::map<std::string, std::string> Contents(const std::string& folder) const {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir / folder))
      if (e.is_regular_file()) out[e.path().string()] = dir.Read(e.path().string().substr(dir.path().size() + 1));
    return out;
  }
  // The block of one of the game's files below the test's folder, decoded;
  // zeroed when it does not decode to `size` bytes.
  template <typename Block>
  std::unique_ptr<Block> Decoded(const std::string& name, size_t size = sizeof(Block)) const {
    const std::string plain = record_support::DecodeFile(dir.Read(name), true);
    auto block = std::make_unique<Block>();
    EXPECT_EQ(plain.size(), size) << name;
    if (plain.size() == size) std::memcpy(static_cast<void*>(block.get()), plain.data(), std::min(size, sizeof(Block)));
    return block;
  }
};

// A system file without the ring of the auto-save after it (as a build that
// wrote the slot first left it when killed between the two): the next start
// goes on after that slot, and the next auto-save takes the slot after it.
TEST_F(SampleSaveFiles, AnAutoSaveCutOffBeforeTheSystemFileIsNotTheNextOneOverwritten) {
  {
    PlayHarness h(16, 100000, false);
    Start(h);
    ASSERT_EQ(PlayToTheAutoSave(h), 100);
    Quit(h);
  }
  // The system file as it was before that auto-save.
  System().autoSaveRing = 0;
  System().lastAutoSaveSlot = -1;
  ASSERT_TRUE(g_sysConfig.Save());
  const std::string saved = dir.Read(MOSysSave::kFileName);

  PlayHarness h(16, 500000, false);
  Start(h);
  EXPECT_EQ(System().autoSaveRing, 1u);
  EXPECT_EQ(System().lastAutoSaveSlot, 100);
  EXPECT_EQ(PlayToTheAutoSave(h), 101);
  const std::string after = record_support::DecodeFile(dir.Read(MOSysSave::kFileName), true);
  const std::string before = record_support::DecodeFile(saved, true);
  ASSERT_EQ(after.size(), sizeof(MOSaveSlot) * MOSysSave::kSlotCount);
  EXPECT_TRUE(after.compare(100 * sizeof(MOSaveSlot), sizeof(MOSaveSlot), before, 100 * sizeof(MOSaveSlot),
                            sizeof(MOSaveSlot)) == 0)
      << "the auto-save cut off was overwritten";
  for (const std::string& b : boxes) ADD_FAILURE() << b;
  Quit(h);
}

// The local time zone (a POSIX TZ text) for one scope, put back after it.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    env_.emplace("TZ", tz);
    tzset();
  }
  ~ScopedTimeZone() {
    env_.reset();
    tzset();
  }

 private:
  std::optional<testing_support::ScopedEnv> env_;
};

// Where a start is ended by a kill during its auto-save: the files are put
// back as they were on disk at that instant once the start is over.
enum class Kill { None, BeforeTheSlot, AfterTheSlot };

// The interpreter's calls as the game makes them, while it lives; the
// auto-saves' slots are noted, and the files on disk are taken at the kill's
// instant.
class KilledHost : public MOSceHost {
 public:
  KilledHost(const testing_support::TempDir& dir, Kill kill) : dir_(dir), kill_(kill) { Register(this); }
  ~KilledHost() override { Register(nullptr); }
  bool SaveSlot(int32_t slot) override {
    if (kill_ == Kill::BeforeTheSlot && !taken_) Take();
    const bool saved = MOSceHost::SaveSlot(slot);
    if (kill_ == Kill::AfterTheSlot && !taken_) Take();
    slots_.push_back(slot);
    return saved;
  }
  // The slots the auto-saves wrote, in turn.
  const std::vector<int32_t>& Slots() const { return slots_; }
  // The files as the kill left them.
  void PutBack() const {
    if (!taken_) return;
    for (const auto& [name, bytes] : files_) {
      if (bytes)
        dir_.Write(name, *bytes);
      else
        fs::remove(dir_ / name);
    }
  }

 private:
  void Take() {
    taken_ = true;
    for (const char* name : {MOSysSave::kFileName, MOSysConfig::kFileName})
      files_[name] = dir_.Exists(name) ? std::optional<std::string>(dir_.Read(name)) : std::nullopt;
  }
  const testing_support::TempDir& dir_;
  Kill kill_;
  bool taken_ = false;
  std::vector<int32_t> slots_;
  std::map<std::string, std::optional<std::string>> files_;
};

// A file as the game writes it: the checked scrambled container of `size`
// bytes.
void WriteGameFile(const testing_support::TempDir& dir, const char* name, const void* block, size_t size) {
  GFileMem plain, packed;
  plain.Alloc(static_cast<uint32_t>(size));
  std::memcpy(plain.GetBuffer(), block, size);
  GSecretCheckedFile secret;
  ASSERT_EQ(secret.EncodeChecked(&plain, &packed), kFileOk);
  dir.Write(name, std::string(reinterpret_cast<const char*>(packed.GetBuffer()), packed.GetSize()));
}

constexpr int64_t kMay = 1780000000;      // 2026-05-28 20:26:40 UTC
constexpr int64_t kOctober = 1792886400;  // 2026-10-25 00:00 UTC, 02:00 summer time in Berlin
constexpr int64_t kDay = 86400;
constexpr char kBerlin[] = "CET-1CEST,M3.5.0,M10.5.0/3";

// A full ring saved on one clock (slots 100 to 109, then 100 to 103 again:
// 103 is the newest, the ring at 104), then four starts on another, each
// auto-saving once and exiting, or ended by a kill during its auto-save: each
// start opens with the load screen's new mark on the newest auto-save, writes
// the slot after the one the ring wrote last, and leaves every other slot as
// it was. A kill before the slot leaves the ring past that slot, which keeps
// its older save.
struct RingRun {
  int64_t at;
  Kill kill = Kill::None;
};
struct RingCase {
  const char* what;
  const char* ringZone;  // where and when the ring was saved
  int64_t ringAt;
  int64_t ringStep;
  const char* zone;  // the starts'
  std::array<RingRun, 4> starts;
};
constexpr int64_t kAfter = kMay + 14 * 60;
const RingCase kRingCases[] = {
    {"saved in Tokyo, started in UTC", "JST-9", kMay, 60, "UTC0",
     {{{kAfter}, {kAfter + 600}, {kAfter + 1200}, {kAfter + 1800}}}},
    {"the clock a day behind", "UTC0", kMay, 60, "UTC0",
     {{{kAfter - kDay}, {kAfter - kDay + 600}, {kAfter - kDay + 1200}, {kAfter - kDay + 1800}}}},
    {"summer time ended between", kBerlin, kOctober, 240, kBerlin,
     {{{kOctober + 3900}, {kOctober + 4500}, {kOctober + 5100}, {kOctober + 5700}}}},
    {"the ring dated a year ahead", "UTC0", kMay + 365 * kDay, 60, "UTC0",
     {{{kMay}, {kMay + 600}, {kMay + 1200}, {kMay + 1800}}}},
    {"one date, the first start killed after its slot", "UTC0", kMay, 0, "UTC0",
     {{{kMay, Kill::AfterTheSlot}, {kMay}, {kMay}, {kMay}}}},
    {"killed after the slot", "UTC0", kMay, 60, "UTC0",
     {{{kAfter}, {kAfter + 600, Kill::AfterTheSlot}, {kAfter + 1200}, {kAfter + 1800}}}},
    {"killed before the slot", "UTC0", kMay, 60, "UTC0",
     {{{kAfter}, {kAfter + 600, Kill::BeforeTheSlot}, {kAfter + 1200}, {kAfter + 1800}}}},
};

// One case a test, so that the test command's parts share them out.
class SampleAutoSaveRing : public SampleSaveFiles, public ::testing::WithParamInterface<RingCase> {};

TEST_P(SampleAutoSaveRing, NoClockNorKillMakesAStartOverwriteTheNewestAutoSave) {
  const RingCase& c = GetParam();
  SCOPED_TRACE(c.what);
  auto slotsOnDisk = [&] {
    std::vector<MOSaveSlot> slots(MOSysSave::kSlotCount);
    const std::string plain = record_support::DecodeFile(dir.Read(MOSysSave::kFileName), true);
    EXPECT_EQ(plain.size(), sizeof(MOSaveSlot) * slots.size());
    if (plain.size() == sizeof(MOSaveSlot) * slots.size()) std::memcpy(slots.data(), plain.data(), plain.size());
    return slots;
  };
  uint32_t clock = 100000;
  {
    ScopedTimeZone zone(c.ringZone);
    std::vector<MOSaveSlot> slots(MOSysSave::kSlotCount);
    for (int i = 0; i < 14; ++i) {
      MOSaveSlot& s = slots[100 + i % 10];
      s = MOSaveSlot{};
      plat::DriveLocalTime(c.ringAt + i * c.ringStep);
      plat::LocalTime t;
      ASSERT_TRUE(plat::GetLocalTime(&t));
      s.used = 1;
      s.year = static_cast<uint16_t>(t.year);
      s.month = static_cast<uint8_t>(t.month);
      s.day = static_cast<uint8_t>(t.day);
      s.hour = static_cast<uint8_t>(t.hour);
      s.minute = static_cast<uint8_t>(t.minute);
      s.second = static_cast<uint8_t>(t.second);
      std::snprintf(s.caption, sizeof s.caption, "ring save %d", i);
    }
    WriteGameFile(dir, MOSysSave::kFileName, slots.data(), sizeof(MOSaveSlot) * slots.size());
    auto system = std::make_unique<MOSysConfig>();
    system->GetData()->autoSaveRing = 4;
    system->GetData()->lastAutoSaveSlot = 103;
    WriteGameFile(dir, MOSysConfig::kFileName, system->GetData(), sizeof(MOSystemData));
  }
  ScopedTimeZone zone(c.zone);
  int32_t newest = 103, next = 104;
  std::string wrote;
  for (const RingRun& start : c.starts) {
    SCOPED_TRACE("start " + std::to_string(&start - c.starts.data() + 1));
    const std::vector<MOSaveSlot> before = slotsOnDisk();
    plat::DriveLocalTime(start.at);
    KilledHost host(dir, start.kill);
    {
      PlayHarness h(16, clock += 400000, false);
      Start(h);
      // The load screen's auto-save page, from the title and back.
      ASSERT_TRUE(ClickTo(h, 221, 356, 300, [] { return On(kStageLoad); }));
      Settle(h, 30);
      ClickOnce(h, 759, 47);
      const MOLayer& mark = *g_layerControl.GetLayer(2303);
      EXPECT_TRUE(mark.inUse && mark.x == 86 && mark.y == 141 + 58 * (newest - 100))
          << "the new mark is " << (mark.inUse ? "on row " + std::to_string((mark.y - 141) / 58) : "not shown")
          << ", the newest auto-save is slot " << newest;
      h.Click(h.FrameNumber(), 600, 400, 2);
      ASSERT_TRUE(RunTo(h, 120, [] { return On(kStageTitle); }));
      Settle(h, 60);
      ASSERT_TRUE(ClickTo(h, 221, 69, 300, [] { return On(kStagePlay); }));
      ASSERT_TRUE(ClickTo(h, 500, 200, 3000, [&] { return !host.Slots().empty(); }, 25));
      Quit(h);
    }
    host.PutBack();
    ASSERT_EQ(host.Slots().size(), 1u);
    const int32_t slot = host.Slots()[0];
    const std::vector<MOSaveSlot> now = slotsOnDisk();
    for (int32_t n = 0; n < MOSysSave::kSlotCount; ++n) {
      if (n == slot && start.kill != Kill::BeforeTheSlot) continue;
      EXPECT_EQ(std::memcmp(&before[n], &now[n], sizeof(MOSaveSlot)), 0) << "slot " << n << " changed";
    }
    // The slot each start wrote, "k" when killed after it, "K" before.
    wrote += " " + std::to_string(slot);
    if (start.kill != Kill::None) wrote += start.kill == Kill::AfterTheSlot ? "k" : "K";
    EXPECT_NE(slot, newest) << "the newest auto-save was overwritten";
    EXPECT_EQ(slot, next);
    if (start.kill != Kill::BeforeTheSlot) newest = slot;
    next = 100 + (next - 99) % 10;
  }
  std::printf("%s: the starts wrote%s\n", c.what, wrote.c_str());
  plat::ReleaseLocalTime();
  for (const std::string& b : boxes) ADD_FAILURE() << b;
}

INSTANTIATE_TEST_SUITE_P(Cases, SampleAutoSaveRing, ::testing::ValuesIn(kRingCases));

// `mv game moved; cp -a sample game` while playing: the auto-save after it,
// its picture and the system file at the exit go to the folder the game
// holds, wherever it went; the folder put in its place stays as it was.
TEST_F(SampleSaveFiles, AGameFolderMovedAndReplacedWhilePlayingKeepsItsOwnFiles) {
  fs::copy(testing_support::SampleGameDir(), dir / "game", fs::copy_options::recursive);
  PlayHarness h(16, 100000, false);
  Start(h, dir / "game");
  ASSERT_TRUE(ClickTo(h, 221, 69, 300, [] { return On(kStagePlay); }));
  Settle(h, 120);
  fs::rename(dir / "game", dir / "moved");
  fs::copy(testing_support::SampleGameDir(), dir / "game", fs::copy_options::recursive);
  const auto newcomer = Contents("game");
  ASSERT_TRUE(ClickTo(h, 500, 200, 3000, [] { return System().lastAutoSaveSlot == 100; }, 25));
  Quit(h);

  EXPECT_TRUE(Contents("game") == newcomer) << "the folder put in the game's place was written to";
  // Slots 0 to 100 of the save file, and the system file.
  const auto slots = Decoded<std::array<MOSaveSlot, 101>>("moved/" + std::string(MOSysSave::kFileName),
                                                          sizeof(MOSaveSlot) * MOSysSave::kSlotCount);
  EXPECT_EQ((*slots)[100].used, 1);
  const auto system = Decoded<MOSystemData>("moved/" + std::string(MOSysConfig::kFileName));
  EXPECT_EQ(system->lastAutoSaveSlot, 100);
  EXPECT_EQ(system->autoSaveRing, 1u);
  EXPECT_TRUE(dir.Exists("moved/cg/pSaveThumb100.png"));
  for (const std::string& b : boxes) ADD_FAILURE() << b;
}

// The game in a folder of any name, started on it as --game-dir starts it
// (the program directory comes from the executable's folder the same way):
// the opening movie plays from the folder, and the auto-save, its picture and
// the system file at the exit land in it.
class SampleFolderName : public SampleSaveFiles, public ::testing::WithParamInterface<const char*> {};

TEST_P(SampleFolderName, PlaysItsMovieAndSavesInIt) {
  const std::string name = GetParam();
  fs::copy(testing_support::SampleGameDir(), dir / name, fs::copy_options::recursive);
  PlayHarness h(16, 100000, false);
  Start(h, dir / name);
  ASSERT_TRUE(ClickTo(h, 221, 69, 300, [] { return On(kStagePlay); }));
  EXPECT_TRUE(RunTo(h, 120, [] { return g_dshow.IsVideoOpen(); })) << "the opening movie did not open";
  ASSERT_TRUE(ClickTo(h, 500, 200, 3000, [] { return System().lastAutoSaveSlot == 100; }, 25));
  Quit(h);
  const auto slots = Decoded<std::array<MOSaveSlot, 101>>(name + "/" + MOSysSave::kFileName,
                                                          sizeof(MOSaveSlot) * MOSysSave::kSlotCount);
  EXPECT_EQ((*slots)[100].used, 1);
  EXPECT_TRUE(dir.Exists(name + "/cg/pSaveThumb100.png"));
  EXPECT_EQ(Decoded<MOSystemData>(name + "/" + MOSysConfig::kFileName)->lastAutoSaveSlot, 100);
  for (const std::string& b : boxes) ADD_FAILURE() << b;
}

// UTF-8 Japanese with a space, a character with no Shift-JIS form, Latin-1
// and Shift-JIS bytes, a Shift-JIS form with a 0x5C trail byte, spaces.
INSTANTIATE_TEST_SUITE_P(Names, SampleFolderName,
                         ::testing::Values("\u30b2\u30fc\u30e0 \u4f53\u9a13\u7248", "caf\u00e9", "caf\xe9",
                                           "\x83Q\x81[\x83\x80", "\u30bd\u30d5\u30c8 \u8868", "two words"));

}  // namespace
