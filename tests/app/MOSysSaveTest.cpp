#include "app/MOSysSave.h"

#include <gtest/gtest.h>

#include <time.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "graphics/MOSystemData.h"
#include "platform/LocalTime.h"
#include "tests/app/RecordFileSupport.h"

namespace {

using record_support::Bytes;

const char* kFile = MOSysSave::kFileName;
constexpr size_t kSlotsSize = sizeof(MOSaveSlot) * 200;

class MOSysSaveTest : public record_support::ProgramDir {
 protected:
  void TearDown() override {
    plat::ReleaseLocalTime();
    ProgramDir::TearDown();
  }

  // A current record with every byte set from its offset, but for the fields
  // the game keeps within ranges.
  void FillCurrent(uint8_t seed) {
    auto* b = reinterpret_cast<uint8_t*>(save->GetGameData());
    for (size_t i = 0; i < sizeof(MOSaveSlot); ++i) b[i] = static_cast<uint8_t>(i * 7 + seed);
    MOSysSave::Sanitize(save->GetGameData());
    MOSaveSlot& r = *save->GetGameData();
    r.animeLowBand &= 1;
    r.movieLoops &= 1;
    r.cameraZoomActive &= 1;
    r.replayScene &= 0x7F;
    r.shake.type = seed % 2 ? kTransShake : 0;
  }

  std::unique_ptr<MOSysSave> save = std::make_unique<MOSysSave>();
};

TEST_F(MOSysSaveTest, SaveSlotWritesTheWholeFileAndStampsBothRecords) {
  const time_t t = 1780000000;  // 2026-05-28
  plat::DriveLocalTime(t);
  struct tm want {};
  localtime_r(&t, &want);
  save->ResetCurrent();
  save->GetGameData()->localFlags[3] = 33;

  ASSERT_TRUE(save->SaveSlot(0));
  EXPECT_EQ(dir.Read(kFile).size(), 3790420u + 12) << "the container and its check";
  for (const MOSaveSlot* r : {save->GetGameData(), &save->GetSlots()[0]}) {
    EXPECT_EQ(r->year, want.tm_year + 1900);
    EXPECT_EQ(r->month, want.tm_mon + 1);
    EXPECT_EQ(r->day, want.tm_mday);
    EXPECT_EQ(r->hour, want.tm_hour);
    EXPECT_EQ(r->minute, want.tm_min);
    EXPECT_EQ(r->second, want.tm_sec);
  }
  EXPECT_EQ(save->GetGameData()->used, 0) << "only the slot is marked used";
  EXPECT_EQ(save->GetSlots()[0].used, 1);
  EXPECT_EQ(save->GetSlots()[0].localFlags[3], 33);
  EXPECT_TRUE(save->IsSlotUsed(0));
  EXPECT_FALSE(save->IsSlotUsed(1));
}

// Slot numbers reach here from other screens (the flow chart's node ids).
TEST_F(MOSysSaveTest, SlotNumbersOutsideTheTableAreRefused) {
  FillCurrent(1);
  std::vector<uint8_t> current(Bytes(save->GetGameData()), Bytes(save->GetGameData()) + sizeof(MOSaveSlot));
  for (int32_t n : {-1, 200, 201, 599, -2147483647 - 1}) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(save->SaveSlot(n));
    EXPECT_FALSE(save->ClearSlot(n));
    EXPECT_FALSE(save->CopySlotToCurrent(n));
    EXPECT_FALSE(save->IsSlotUsed(n));
  }
  EXPECT_FALSE(dir.Exists(kFile));
  EXPECT_EQ(std::memcmp(save->GetGameData(), current.data(), current.size()), 0);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(save->GetSlots()[i].used, 0) << i;
  EXPECT_TRUE(save->SaveSlot(199));
  EXPECT_TRUE(save->ClearSlot(199));
  EXPECT_FALSE(save->IsSlotUsed(199));
}

TEST_F(MOSysSaveTest, SaveThenLoadIsByteIdentical) {
  FillCurrent(3);
  ASSERT_TRUE(save->SaveSlot(5));
  FillCurrent(9);
  ASSERT_TRUE(save->SaveSlot(109));
  EXPECT_EQ(Payload(kFile).size(), kSlotsSize);
  EXPECT_EQ(record_support::DecodeFile(dir.Read(kFile), false).substr(0, kSlotsSize), Payload(kFile)) << "read without the check";

  auto other = std::make_unique<MOSysSave>();
  ASSERT_TRUE(other->Load());
  EXPECT_EQ(std::memcmp(other->GetSlots(), save->GetSlots(), kSlotsSize), 0);
  EXPECT_EQ(std::memcmp(Payload(kFile).data(), save->GetSlots(), kSlotsSize), 0);
}

TEST_F(MOSysSaveTest, CopySlotToCurrentRereadsTheFile) {
  FillCurrent(4);
  ASSERT_TRUE(save->SaveSlot(7));
  std::vector<uint8_t> slot7(Bytes(&save->GetSlots()[7]), Bytes(&save->GetSlots()[7]) + sizeof(MOSaveSlot));

  // Another process's copy: changes in memory since the save are replaced.
  save->GetSlots()[7].localFlags[0] = -99;
  save->ResetCurrent();
  ASSERT_TRUE(save->CopySlotToCurrent(7));
  EXPECT_EQ(std::memcmp(save->GetGameData(), slot7.data(), slot7.size()), 0);

  // An empty slot is refused before anything is copied.
  save->ResetCurrent();
  EXPECT_FALSE(save->CopySlotToCurrent(8));
  EXPECT_EQ(save->GetGameData()->choiceSwitch[0], 1);

  // The file deleted during play: refused, nothing copied.
  ASSERT_TRUE(plat::RemoveFile((dir / kFile).c_str()));
  EXPECT_FALSE(save->CopySlotToCurrent(7));
  EXPECT_EQ(save->GetGameData()->choiceSwitch[0], 1);
  EXPECT_EQ(save->GetGameData()->used, 0);
}

TEST_F(MOSysSaveTest, ResetCurrentStartsANewGame) {
  FillCurrent(5);
  save->ResetCurrent();
  const MOSaveSlot& r = *save->GetGameData();
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(r.characterZoom[i], 1.0);
    EXPECT_EQ(r.choiceSwitch[i], 1);
  }
  MOSaveSlot expected{};
  for (double& z : expected.characterZoom) z = 1.0;
  for (int32_t& s : expected.choiceSwitch) s = 1;
  EXPECT_EQ(std::memcmp(&r, &expected, sizeof r), 0);
}

// A shorter file fills the first slots; the rest stay as they were.
TEST_F(MOSysSaveTest, ShorterFileFillsTheFirstSlots) {
  MOSaveSlot one{};
  one.used = 1;
  one.resumeOffset = 1234;
  std::strcpy(one.background, "bg01");
  std::vector<uint8_t> bytes(sizeof one + 100, 0);  // slot 0 and part of slot 1
  std::memcpy(bytes.data(), &one, sizeof one);
  dir.Write(kFile, Container(bytes.data(), bytes.size()));
  save->GetSlots()[1].used = 1;
  save->GetSlots()[1].resumeOffset = 77;
  save->GetSlots()[150].used = 1;
  ASSERT_TRUE(save->Load());
  EXPECT_EQ(save->GetSlots()[0].resumeOffset, 1234);
  EXPECT_STREQ(save->GetSlots()[0].background, "bg01");
  EXPECT_EQ(save->GetSlots()[1].used, 0) << "the first 100 bytes of slot 1 came from the file";
  EXPECT_EQ(save->GetSlots()[1].resumeOffset, 77);
  EXPECT_EQ(save->GetSlots()[150].used, 1);
}

// A file written before the check existed (or by another writer) loads as
// one with it.
TEST_F(MOSysSaveTest, FilesWithAndWithoutTheCheckLoadAlike) {
  FillCurrent(8);
  ASSERT_TRUE(save->SaveSlot(150));
  const std::string checked = dir.Read(kFile);
  for (const std::string& bytes : {checked, Container(save->GetSlots(), kSlotsSize)}) {
    SCOPED_TRACE(bytes.size());
    dir.Write(kFile, bytes);
    auto reread = std::make_unique<MOSysSave>();
    ASSERT_TRUE(reread->Load());
    EXPECT_EQ(std::memcmp(reread->GetSlots(), save->GetSlots(), kSlotsSize), 0);
  }
}

// Files without the check as a good writer leaves them load as written:
// slots this program saved with every ranged field at each end, stamps of
// the last second of a year, of a leap second and of a clock that could not
// be read (all zero), leftovers in an emptied slot (never read), fewer slots
// and a file cut inside a slot's stamp.
TEST_F(MOSysSaveTest, OlderLayoutFilesOfAGoodWriterLoadUnchanged) {
  plat::DriveLocalTime(1798761599);  // the last second of 2026 (UTC)
  save->ResetCurrent();
  MOSaveSlot& r = *save->GetGameData();
  std::strcpy(r.caption, "chapter 1");
  std::strcpy(r.background, "bg01");
  r.gosubDepth = 10;
  r.animeLowBand = 1;
  r.movieLoops = 1;
  r.replayScene = 199;
  r.flowNodeCount = 100;
  r.shake.type = kTransShake;
  r.cameraZoomActive = 1;
  r.scenarioIndex = 2;
  r.weather = 7;
  r.musicTrack = 255;
  r.movieLayerMode = -3;
  r.choiceSwitch[0] = 255;
  r.localFlags[0] = INT32_MIN;
  ASSERT_TRUE(save->SaveSlot(0));
  plat::DriveLocalTime(1780000000);
  save->ResetCurrent();
  ASSERT_TRUE(save->SaveSlot(99));
  ASSERT_TRUE(save->SaveSlot(105));
  MOSaveSlot* slots = save->GetSlots();
  slots[1] = slots[99];
  slots[7] = slots[99];
  slots[7].second = 60;
  slots[8] = slots[99];
  std::memset(&slots[8].year, 0, 7);
  slots[9] = slots[0];
  slots[9].used = 0;
  slots[9].month = 77;
  struct Case {
    const char* what;
    size_t size;
  };
  for (const Case& c : {Case{"200 slots", kSlotsSize}, Case{"100 slots", kSlotsSize / 2},
                        Case{"a slot and part of its stamp", sizeof(MOSaveSlot) + 5}}) {
    SCOPED_TRACE(c.what);
    dir.Write(kFile, Container(slots, c.size));
    auto reader = std::make_unique<MOSysSave>();
    ASSERT_TRUE(reader->Load());
    EXPECT_EQ(std::memcmp(reader->GetSlots(), slots, c.size), 0);
    EXPECT_TRUE(KeptAside(kFile).empty());
  }
}

// Files without the check damaged as files are: told from good ones by the
// used bytes and the ranged fields of used slots, kept aside byte for byte,
// told in one box, the slots unchanged. A flip that changes one byte only
// cannot be told when it lands in an empty slot, a text, a flag, a position,
// an offset, the weather, a choice switch or a time that stays in range, nor
// can a file cut at a slot's end.
TEST_F(MOSysSaveTest, DamagedOlderLayoutFilesAreKeptAsideAndTold) {
  save->ResetCurrent();
  std::strcpy(save->GetGameData()->caption, "chapter 1");
  save->GetGameData()->localFlags[9] = 5;
  for (int32_t n : {0, 3, 105}) ASSERT_TRUE(save->SaveSlot(n));
  const std::string good = Container(save->GetSlots(), kSlotsSize);
  auto flip = [&](size_t at, int bit) { return Flipped(good, at, bit); };
  constexpr size_t kBody = 20;  // the payload's first byte in the file
  auto at = [](int32_t slot, size_t offset) { return kBody + slot * sizeof(MOSaveSlot) + offset; };
  struct Case {
    std::string what;
    std::string bytes;
  };
  std::vector<Case> cases;
  // The first re-mix (keyed by the caption's 'e') overwrites key byte 13
  // unread: a flip there changes the caption's fifth byte alone, which no
  // screen shows, and the file loads. A flip in any other byte of the key
  // block garbles what follows.
  for (int k = 0; k < 16; ++k)
    if (k != 13) cases.push_back({"key block byte " + std::to_string(k), flip(4 + k, k % 8)});
  // Bytes 14, 30, ... key the re-mixes: every byte after one of them differs.
  cases.push_back({"the body at the first re-mix", flip(kBody + 14, 2)});
  cases.push_back({"the body at a re-mix in slot 3", flip(at(3, 6), 0)});
  cases.push_back({"the body at a re-mix past the last save", flip(at(150, 14), 5)});
  cases.push_back({"a used byte", flip(at(3, 0), 1)});
  cases.push_back({"an empty slot's used byte", flip(at(1, 0), 4)});
  cases.push_back({"the month", flip(at(0, 4), 4)});
  cases.push_back({"the day", flip(at(3, 5), 5)});
  cases.push_back({"the hour", flip(at(0, 6), 5)});
  cases.push_back({"the minute", flip(at(105, 7), 6)});
  cases.push_back({"the second", flip(at(0, 8), 7)});
  cases.push_back({"the gosub depth", flip(at(3, 1021), 4)});
  cases.push_back({"the shake's type", flip(at(3, 18808), 0)});
  cases.push_back({"the camera flag", flip(at(105, 18844), 1)});
  cases.push_back({"the replayed scene", flip(at(0, 18397), 0)});
  cases.push_back({"the scenario index", flip(at(105, 18944), 2)});
  std::mt19937 random(11);
  for (int n = 0; n < 2; ++n) {
    std::string noise = good.substr(0, 4);
    noise.resize(good.size());
    for (size_t i = 4; i < noise.size(); ++i) noise[i] = static_cast<char>(random());
    cases.push_back({"random bytes " + std::to_string(n), noise});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectDamaged(kFile, c.bytes, [] {
      auto reader = std::make_unique<MOSysSave>();
      reader->GetSlots()[3].resumeOffset = 77;
      EXPECT_FALSE(reader->Load());
      EXPECT_EQ(reader->GetSlots()[3].resumeOffset, 77);
      EXPECT_FALSE(reader->IsSlotUsed(0));
    });
  }

  for (int bit = 0; bit < 8; ++bit) {
    dir.Write(kFile, flip(4 + 13, bit));
    auto reader = std::make_unique<MOSysSave>();
    ASSERT_TRUE(reader->Load()) << bit;
    MOSaveSlot& first = reader->GetSlots()[0];
    EXPECT_EQ(static_cast<uint8_t>(first.caption[4]), 't' ^ (1 << bit));
    first.caption[4] = 't';
    EXPECT_EQ(std::memcmp(reader->GetSlots(), save->GetSlots(), kSlotsSize), 0) << bit;
  }
}

TEST_F(MOSysSaveTest, UndecodableFilesLeaveTheSlotsAlone) {
  FillCurrent(6);
  ASSERT_TRUE(save->SaveSlot(3));
  std::string good = dir.Read(kFile);
  std::string wrongTag = good;
  wrongTag[0] = static_cast<char>(wrongTag[0] + 1);
  for (const std::string& bytes : {wrongTag, good.substr(0, 10), std::string()}) {
    SCOPED_TRACE(bytes.size());
    dir.Write(kFile, bytes);
    auto fresh = std::make_unique<MOSysSave>();
    fresh->GetSlots()[3].resumeOffset = 5;
    EXPECT_FALSE(fresh->Load());
    EXPECT_EQ(fresh->GetSlots()[3].resumeOffset, 5);
    EXPECT_FALSE(fresh->CopySlotToCurrent(3));
  }
}

// Fields read from a file are cleaned, also from a file with the check
// (another tool's): texts end in a NUL, the gosub depth fits its 10-entry
// stack, the flow-node count its 100 nodes, the scenario index its three
// scenarios.
TEST_F(MOSysSaveTest, HostileSlotsAreCleanedOnLoad) {
  std::vector<MOSaveSlot> slots(3);
  slots[0].used = 1;
  slots[0].gosubDepth = 255;
  slots[0].flowNodeCount = 9999;
  slots[0].scenarioIndex = 0xFFFFFFFFu;
  std::memset(slots[0].caption, 'c', sizeof slots[0].caption);
  std::memset(slots[0].background, 'b', sizeof slots[0].background);
  std::memset(slots[0].character, 'p', sizeof slots[0].character);
  std::memset(slots[0].anime, 'a', sizeof slots[0].anime);
  std::memset(slots[0].movie, 'm', sizeof slots[0].movie);
  std::memset(slots[0].ambient, 's', sizeof slots[0].ambient);
  slots[1].used = 1;
  slots[1].gosubDepth = 10;
  slots[1].flowNodeCount = -5;
  slots[1].scenarioIndex = 2;
  slots[2].gosubDepth = 3;
  slots[2].flowNodeCount = 100;
  dir.Write(kFile, Container(slots.data(), slots.size() * sizeof(MOSaveSlot), true));

  ASSERT_TRUE(save->Load());
  const MOSaveSlot& s = save->GetSlots()[0];
  EXPECT_EQ(s.gosubDepth, 10);
  EXPECT_EQ(s.flowNodeCount, 100);
  EXPECT_EQ(s.scenarioIndex, 2u);
  EXPECT_EQ(std::strlen(s.caption), sizeof s.caption - 1);
  EXPECT_EQ(std::strlen(s.background), sizeof s.background - 1);
  EXPECT_EQ(std::strlen(s.movie), sizeof s.movie - 1);
  for (const auto& name : s.character) EXPECT_EQ(std::strlen(name), 259u);
  for (const auto& name : s.anime) EXPECT_EQ(std::strlen(name), 259u);
  for (const auto& name : s.ambient) EXPECT_EQ(std::strlen(name), 259u);
  EXPECT_EQ(save->GetSlots()[1].gosubDepth, 10);
  EXPECT_EQ(save->GetSlots()[1].flowNodeCount, 0);
  EXPECT_EQ(save->GetSlots()[1].scenarioIndex, 2u);
  EXPECT_EQ(save->GetSlots()[2].gosubDepth, 3);
  EXPECT_EQ(save->GetSlots()[2].flowNodeCount, 100);

  ASSERT_TRUE(save->CopySlotToCurrent(0));
  EXPECT_EQ(save->GetGameData()->gosubDepth, 10);
  EXPECT_EQ(save->GetGameData()->background[259], '\0');
}

// At start the system file's ring is kept whatever the dates say; only a
// game ended between an auto-save's slot and the system file's last write is
// read from the dates, and a system file without a ring of its own.
TEST_F(MOSysSaveTest, TheAutoSaveRingGoesOnAfterTheNewestAutoSave) {
  // The seconds at which slots 100..109 were saved; 0 empty, -1 saved while
  // the clock could not be read. The ring wrote 100..109 at 1..10, then
  // 100..103 again at 11..14.
  using Times = std::array<int, 10>;
  const Times ring = {11, 12, 13, 14, 5, 6, 7, 8, 9, 10};
  auto with = [&](int slot, int t) {
    Times out = ring;
    out[slot - 100] = t;
    return out;
  };
  const struct {
    const char* what;
    Times times;
    uint32_t position;  // the system file's ring position and last auto-save
    int32_t last;
    uint32_t wantPosition;
    int32_t wantLast;
  } cases[] = {
      {"the system file as that auto-save left it", ring, 4, 103, 4, 103},
      // Whatever the clock did, the ring goes on past the newest.
      {"the newest dated before the others (a clock set back)", with(103, 1), 4, 103, 4, 103},
      {"the older ones dated after it (a clock ahead then)", {11, 12, 13, 14, 50, 51, 52, 53, 54, 55}, 4, 103, 4,
       103},
      {"ten in one second", {7, 7, 7, 7, 7, 7, 7, 7, 7, 7}, 4, 103, 4, 103},
      // Ended after the ring passed slot 103, before it was named the last:
      // a slot dated no earlier than the last was written.
      {"ended after the slot", ring, 4, 102, 4, 103},
      {"ended after the slot, ten in one second", {7, 7, 7, 7, 7, 7, 7, 7, 7, 7}, 4, 102, 4, 103},
      {"ended before the slot (it holds an older save)", with(103, 3), 4, 102, 4, 102},
      {"ended after a slot saved without a clock (it cannot tell)", with(103, -1), 4, 102, 4, 102},
      {"the very first auto-save ended after its slot", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, -1, 1, 100},
      {"the very first auto-save ended before its slot", {}, 1, -1, 1, -1},
      // The newest deleted on the load screen: the ring goes on, no mark.
      {"the newest deleted", with(103, 0), 4, -1, 4, -1},
      // No ring of the system file's own (missing, kept aside): the dates.
      {"no ring: the latest date", ring, 0, -1, 4, 103},
      {"no ring: the first round full", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0, -1, 0, 109},
      {"no ring: the latest second held by three", {14, 14, 3, 4, 5, 6, 7, 8, 9, 14}, 0, -1, 2, 101},
      {"no ring: ten in one second", {7, 7, 7, 7, 7, 7, 7, 7, 7, 7}, 0, -1, 0, -1},
      {"no auto-save yet", {}, 0, -1, 0, -1},
  };
  auto system = std::make_unique<MOSystemData>();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < 10; ++i) {
      MOSaveSlot& slot = save->GetSlots()[100 + i];
      slot = MOSaveSlot{};
      if (c.times[i] == 0) continue;
      slot.used = 1;
      if (c.times[i] < 0) continue;
      slot.year = 2026;
      slot.month = 5;
      slot.day = 28;
      slot.hour = 12;
      slot.minute = static_cast<uint8_t>(c.times[i] / 60);
      slot.second = static_cast<uint8_t>(c.times[i] % 60);
    }
    system->autoSaveRing = c.position;
    system->lastAutoSaveSlot = c.last;
    save->ContinueAutoSaveRing(system.get());
    EXPECT_EQ(system->autoSaveRing, c.wantPosition);
    EXPECT_EQ(system->lastAutoSaveSlot, c.wantLast);
  }
}

// The file's folder path runs through a regular file (the old save file
// itself): SaveSlot fails, says so, and the old file stays whole.
TEST_F(MOSysSaveTest, FailedWriteIsReportedAndKeepsTheOldFile) {
  FillCurrent(2);
  ASSERT_TRUE(save->SaveSlot(1));
  std::string old = dir.Read(kFile);
  MODefaultGraphicsHost::Instance().SetBasePath((dir / kFile + "/").c_str());
  testing::internal::CaptureStderr();
  EXPECT_FALSE(save->SaveSlot(2));
  EXPECT_FALSE(save->IsSlotUsed(2)) << "the slot as it was";
  EXPECT_TRUE(save->IsSlotUsed(1));
  EXPECT_FALSE(save->Save());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("save file"), std::string::npos) << err;
  EXPECT_EQ(dir.Read(kFile), old);
}

}  // namespace
