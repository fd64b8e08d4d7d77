#include "app/MOSysConfig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/MOFontNames.h"
#include "platform/MessageBox.h"
#include "platform/SjisText.h"
#include "tests/app/RecordFileSupport.h"

namespace {

using record_support::Bytes;
using record_support::U32At;

// "ＭＳ ゴシック"
const char kGothic[] = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";
const char* kFile = MOSysConfig::kFileName;

class MOSysConfigTest : public record_support::ProgramDir {
 protected:
  std::unique_ptr<MOSysConfig> config = std::make_unique<MOSysConfig>();
  MOSystemData& Data() { return *config->GetData(); }
  const uint8_t* Raw() { return Bytes(config->GetData()); }
};

class FakeFontNames : public MOFontNames {
 public:
  explicit FakeFontNames(std::vector<std::string> names) : names_(std::move(names)) {}
  int32_t GetFontNameCount() const override { return static_cast<int32_t>(names_.size()); }
  const char* GetFontName(int32_t i) const override { return names_[i].c_str(); }

 private:
  std::vector<std::string> names_;
};

TEST_F(MOSysConfigTest, DefaultsLieAtTheirOffsetsAndStayWithoutAFile) {
  EXPECT_FALSE(config->Load());
  const uint8_t* b = Raw();
  const uint8_t options[8] = {0, 0, 0, 0, 0, 1, 1, 0};
  EXPECT_EQ(std::memcmp(b, options, 8), 0);
  EXPECT_EQ(U32At(b, 8), 0xFFFFFFFFu);
  EXPECT_EQ(U32At(b, 12), 0xFFFFFFFFu);
  const uint8_t preset0[19] = {100, 70, 100, 80, 64, 64, 70, 70, 0, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100};
  EXPECT_EQ(std::memcmp(b + 16, preset0, 19), 0);
  EXPECT_EQ(std::memcmp(b + 220, b + 16, 204), 0) << "stored copy";
  EXPECT_EQ(U32At(b, 628), 30u);
  EXPECT_EQ(U32At(b, 632), 50u);
  const uint8_t pattern[20] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0xFF,
                               0xFF, 0xFF, 0xFF, 0,    0,    0, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(b + 636, pattern, 20), 0);
  EXPECT_EQ(b[656], 178);
  EXPECT_EQ(U32At(b, 64464), 0u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(U32At(b, 64468 + 4 * i), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(b + 64484), kGothic);
  EXPECT_EQ(U32At(b, 64992), 0u);
  EXPECT_EQ(U32At(b, 64996), 0u);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(U32At(b, 65000 + 4 * i), 0xFFFFFFFFu) << i;
  // Everything else is zero: flags, unlocks, read marks and the unused bytes.
  for (size_t o = 5664; o < 64464; ++o) ASSERT_EQ(b[o], 0) << o;
  for (size_t o = 66200; o < sizeof(MOSystemData); ++o) ASSERT_EQ(b[o], 0) << o;
}

TEST_F(MOSysConfigTest, SaveThenLoadIsByteIdentical) {
  MOSystemData& d = Data();
  d.displayMode = 2;
  d.volume[3] = 12;
  d.mute[5] = 1;
  d.textSpeed = 200;
  d.globalFlags[999] = -7;
  d.pictureSeen[799] = 1;
  d.sceneUnlocked[3] = 1;
  d.movieSeen[199] = 1;
  d.readMarks[49999] = 1;
  d.autoSaveRing = 9;
  d.lastSaveSlot = 42;
  d.lastAutoSaveSlot = 107;
  std::strcpy(d.fontFace, "IPAGothic");
  d.choiceMarks[299] = 1;
  ASSERT_TRUE(config->Save());
  // The container of the block and its 12-byte check, which a reader of the
  // container alone takes for excess data past the block.
  const std::string file = dir.Read(kFile);
  EXPECT_EQ(file.size(), 66320u + 12);
  EXPECT_EQ(Payload(kFile).size(), sizeof(MOSystemData));
  EXPECT_EQ(record_support::DecodeFile(file, false).substr(0, sizeof(MOSystemData)), Payload(kFile));

  auto other = std::make_unique<MOSysConfig>();
  ASSERT_TRUE(other->Load());
  EXPECT_EQ(std::memcmp(other->GetData(), config->GetData(), sizeof(MOSystemData)), 0);
}

// Defaults first, then the file: its values win; the rest stays.
TEST_F(MOSysConfigTest, SettingsFlagsAndUnlocksSurviveARestart) {
  MOSystemData& d = Data();
  d.confirmations = 0;
  d.movies = 0;
  d.textSpeed = 120;
  d.autoWait = 3;
  d.windowOpacity = 20;
  d.backlogStyle = 1;
  d.keepVoice = 1;
  d.volume[kVolumeMusic] = 5;
  d.globalFlags[5] = 55;
  d.globalFlags[700] = 1234;
  d.pictureSeen[10] = 1;
  d.sceneUnlocked[7] = 1;
  d.movieSeen[2] = 1;
  d.readMarks[300] = 1;
  config->SetChoiceMark(17, 1);
  ASSERT_TRUE(config->Save());
  std::vector<uint8_t> saved(Raw(), Raw() + sizeof(MOSystemData));

  auto restarted = std::make_unique<MOSysConfig>();
  restarted->SetDefaults();
  ASSERT_TRUE(restarted->Load());
  EXPECT_EQ(std::memcmp(restarted->GetData(), saved.data(), saved.size()), 0);
  EXPECT_EQ(restarted->GetData()->globalFlags[5], 55);
  EXPECT_EQ(restarted->GetChoiceMark(17), 1);
}

// A file written by a build whose block was shorter fills the start only.
TEST_F(MOSysConfigTest, ShorterFileKeepsTheDefaultsBeyondIt) {
  auto writer = std::make_unique<MOSysConfig>();
  writer->GetData()->textSpeed = 77;
  writer->GetData()->globalFlags[3] = 9;
  for (int i = 0; i < 300; ++i) writer->SetChoiceMark(i, 1);
  dir.Write(kFile, Container(writer->GetData(), 66000));

  config->GetData()->unused66200[99] = 0x5A;
  ASSERT_TRUE(config->Load());
  EXPECT_EQ(Data().textSpeed, 77u);
  EXPECT_EQ(Data().globalFlags[3], 9);
  EXPECT_EQ(std::memcmp(Raw(), Bytes(writer->GetData()), 66000), 0);
  // 66000 = 65000 + 250 marks: 0..249 from the file, 250..299 as they were.
  EXPECT_EQ(config->GetChoiceMark(249), 1);
  EXPECT_EQ(config->GetChoiceMark(250), -1);
  EXPECT_EQ(config->GetChoiceMark(299), -1);
  EXPECT_EQ(Data().unused66200[99], 0x5A);
}

// A file without the check may run past the block by as much as the check
// takes: the excess is ignored. One byte more is no file of the block.
TEST_F(MOSysConfigTest, ExcessPastTheBlockIsIgnoredUpToTheCheck) {
  auto writer = std::make_unique<MOSysConfig>();
  writer->GetData()->windowOpacity = 1;
  for (size_t excess : {size_t{1}, size_t{12}, size_t{13}}) {
    SCOPED_TRACE(excess);
    std::vector<uint8_t> big(sizeof(MOSystemData) + excess, 0xEE);
    std::memcpy(big.data(), writer->GetData(), sizeof(MOSystemData));
    dir.Write(kFile, Container(big.data(), big.size()));
    auto reader = std::make_unique<MOSysConfig>();
    testing::internal::CaptureStderr();
    EXPECT_EQ(reader->Load(), excess <= 12);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::memcmp(reader->GetData(), big.data(), sizeof(MOSystemData)) == 0, excess <= 12);
    EXPECT_EQ(err.find("was damaged") != std::string::npos, excess > 12) << err;
  }
}

// A file written before the check existed (or by another writer) loads as
// one with it.
TEST_F(MOSysConfigTest, FilesWithAndWithoutTheCheckLoadAlike) {
  Data().textSpeed = 5;
  Data().globalFlags[799] = 3;
  ASSERT_TRUE(config->Save());
  const std::string checked = dir.Read(kFile);
  for (const std::string& bytes : {checked, Container(config->GetData(), sizeof(MOSystemData))}) {
    SCOPED_TRACE(bytes.size());
    dir.Write(kFile, bytes);
    auto reread = std::make_unique<MOSysConfig>();
    ASSERT_TRUE(reread->Load());
    EXPECT_EQ(std::memcmp(reread->GetData(), config->GetData(), sizeof(MOSystemData)), 0);
  }
}

// Files without the check as a good writer leaves them: every setting at
// each end of its range, progress, texts and bytes no part reads holding
// anything, and shorter blocks (one cut inside a choice mark) load as written.
TEST_F(MOSysConfigTest, OlderLayoutFilesOfAGoodWriterLoadUnchanged) {
  auto fresh = std::make_unique<MOSysConfig>();
  auto high = std::make_unique<MOSysConfig>();
  MOSystemData& h = *high->GetData();
  h.displayMode = 2;
  h.effectSpeed = 2;
  h.skipUnread = h.skipAfterChoice = 1;
  h.confirmations = h.movies = 0;
  h.lastSaveSlot = 99;
  h.lastAutoSaveSlot = 109;
  std::memset(h.volume, 100, sizeof h.volume);
  h.volume[3] = 0;
  std::memset(h.mute, 1, sizeof h.mute);
  h.keepVoice = 1;
  std::memcpy(h.storedVolumes, h.volume, 204);
  std::memcpy(h.storedVolumes + 200, &h.keepVoice, 4);
  h.textSpeed = 200;
  h.autoWait = 0;
  h.windowOpacity = 255;
  h.reserved4 = 9;
  std::memset(h.unused664, 0xA5, sizeof h.unused664);
  h.globalFlags[0] = INT32_MIN;
  h.globalFlags[999] = INT32_MAX;
  for (int32_t& m : h.pictureSeen) m = 1;
  for (int32_t& m : h.sceneUnlocked) m = 1;
  for (int32_t& m : h.movieSeen) m = 1;
  std::memset(h.readMarks, 1, sizeof h.readMarks);
  h.autoSaveRing = 9;
  std::strcpy(h.fontFace, "IPAGothic");
  h.backlogStyle = 1;
  for (int32_t& m : h.choiceMarks) m = 1;
  auto low = std::make_unique<MOSysConfig>();
  MOSystemData& l = *low->GetData();
  std::memset(l.volume, 0, sizeof l.volume);
  l.lastSaveSlot = 0;
  l.lastAutoSaveSlot = 100;
  l.textSpeed = 0;
  l.autoWait = 50;
  l.windowOpacity = 0;
  l.choiceMarks[7] = 1;

  struct Case {
    const char* what;
    const MOSystemData* block;
    size_t size;
  };
  const Case cases[] = {
      {"a fresh install", fresh->GetData(), sizeof(MOSystemData)},
      {"the high ends", &h, sizeof(MOSystemData)},
      {"the low ends", &l, sizeof(MOSystemData)},
      {"a shorter block", &h, 66000},
      {"a block cut inside a choice mark", &h, 66002},
      {"the options alone", &h, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write(kFile, Container(c.block, c.size));
    auto reader = std::make_unique<MOSysConfig>();
    ASSERT_TRUE(reader->Load());
    EXPECT_EQ(std::memcmp(reader->GetData(), c.block, c.size), 0);
    EXPECT_TRUE(dir.Exists(kFile));
    EXPECT_TRUE(KeptAside(kFile).empty());
  }
}

// Files without the check damaged as files are: the game tells them from good
// ones by fields no good writer leaves so, keeps them aside byte for byte and
// says so in one box, and the block stays as it was. A flipped bit in a byte
// that keys no re-mix of the scrambler changes that byte alone: in a flag,
// the opacity, the font face, a volume or a time that stays in range, bit 0 of
// a mark or an option, or a byte no part reads, it cannot be told from good
// data, nor can a file cut at any length.
TEST_F(MOSysConfigTest, DamagedOlderLayoutFilesAreKeptAsideAndTold) {
  auto writer = std::make_unique<MOSysConfig>();
  MOSystemData& w = *writer->GetData();
  w.textSpeed = 40;
  w.globalFlags[12] = 3;
  w.readMarks[5] = 1;
  w.choiceMarks[2] = 1;
  const std::string good = Container(&w, sizeof w);
  auto flip = [&](size_t at, int bit) { return Flipped(good, at, bit); };
  constexpr size_t kBody = 20;  // the payload's first byte in the file
  struct Case {
    std::string what;
    std::string bytes;
  };
  std::vector<Case> cases;
  // The first re-mix (keyed by byte 14, of the last auto-save slot -1)
  // overwrites key byte 7 unread: a flip there changes byte 7 alone, which no
  // part reads, and the file loads. Every other bit of the key block garbles
  // what follows.
  for (int k = 0; k < 16; ++k)
    for (int bit = 0; bit < 8; ++bit)
      if (k != 7) cases.push_back({"key byte " + std::to_string(k) + " bit " + std::to_string(bit), flip(4 + k, bit)});
  // Bytes 14, 30, ... key the re-mixes: every byte after one of them differs.
  cases.push_back({"the body at the first re-mix", flip(kBody + 14, 3)});
  cases.push_back({"the body at a late re-mix", flip(kBody + 14 + 16 * 3000, 0)});
  cases.push_back({"the display mode", flip(kBody + 0, 2)});
  cases.push_back({"the effect speed", flip(kBody + 1, 0)});
  cases.push_back({"the last save slot", flip(kBody + 8, 7)});
  cases.push_back({"a volume", flip(kBody + 17, 7)});
  cases.push_back({"a mute", flip(kBody + 116 + 4, 1)});
  cases.push_back({"the text speed", flip(kBody + 631, 7)});
  cases.push_back({"the auto wait", flip(kBody + 632, 6)});
  cases.push_back({"a picture mark", flip(kBody + 9664 + 40, 4)});
  cases.push_back({"a read mark", flip(kBody + 14464 + 5, 6)});
  cases.push_back({"the ring position", flip(kBody + 64464, 4)});
  cases.push_back({"a choice mark", flip(kBody + 65000 + 8 + 3, 7)});
  std::mt19937 random(7);
  for (int n = 0; n < 3; ++n) {
    std::string noise = good.substr(0, 4);
    while (noise.size() < good.size()) noise += static_cast<char>(random());
    cases.push_back({"random bytes " + std::to_string(n), noise});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectDamaged(kFile, c.bytes, [] {
      auto reader = std::make_unique<MOSysConfig>();
      reader->GetData()->textSpeed = 123;
      std::vector<uint8_t> before(Bytes(reader->GetData()), Bytes(reader->GetData()) + sizeof(MOSystemData));
      EXPECT_FALSE(reader->Load());
      EXPECT_EQ(std::memcmp(reader->GetData(), before.data(), before.size()), 0);
    });
  }

  for (int bit = 0; bit < 8; ++bit) {
    dir.Write(kFile, flip(4 + 7, bit));
    auto reader = std::make_unique<MOSysConfig>();
    ASSERT_TRUE(reader->Load()) << bit;
    EXPECT_EQ(reader->GetData()->unused7, 1 << bit);
    reader->GetData()->unused7 = 0;
    EXPECT_EQ(std::memcmp(reader->GetData(), &w, sizeof w), 0) << bit;
  }
}

// A container that does not decode is a missing file: the block stays.
TEST_F(MOSysConfigTest, UndecodableFilesAreIgnored) {
  auto writer = std::make_unique<MOSysConfig>();
  writer->GetData()->textSpeed = 1;
  ASSERT_TRUE(writer->Save());
  std::string good = dir.Read(kFile);
  std::string wrongTag = good;
  wrongTag[0] = static_cast<char>(wrongTag[0] ^ 0x01);
  std::string wrongTagHigh = good;
  wrongTagHigh[3] = 0x02;
  const std::string cases[] = {wrongTag, wrongTagHigh, good.substr(0, 19), good.substr(0, 20), std::string()};
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    dir.Write(kFile, bytes);
    auto fresh = std::make_unique<MOSysConfig>();
    fresh->GetData()->textSpeed = 123;
    std::vector<uint8_t> before(Bytes(fresh->GetData()), Bytes(fresh->GetData()) + sizeof(MOSystemData));
    EXPECT_FALSE(fresh->Load());
    EXPECT_EQ(std::memcmp(fresh->GetData(), before.data(), before.size()), 0);
  }
}

// Fields that index arrays or hold texts are made safe after loading, also
// from a file with the check (another tool's).
TEST_F(MOSysConfigTest, HostileFileIsCleanedOnLoad) {
  std::vector<uint8_t> bytes(sizeof(MOSystemData), 0);
  auto* d = reinterpret_cast<MOSystemData*>(bytes.data());
  std::memset(d->volume, 250, sizeof d->volume);
  std::memset(d->storedVolumes, 250, sizeof d->storedVolumes);
  d->autoSaveRing = 77;
  d->lastSaveSlot = 5000;
  d->lastAutoSaveSlot = 5000;
  std::memset(d->fontFace, 'A', sizeof d->fontFace);
  d->textSpeed = 150;
  dir.Write(kFile, Container(bytes.data(), bytes.size(), true));

  ASSERT_TRUE(config->Load());
  for (int c = 0; c < kVolumeChannelCount; ++c) {
    EXPECT_EQ(Data().volume[c], 100) << c;
    EXPECT_EQ(Data().storedVolumes[c], 100) << c;
  }
  EXPECT_EQ(Data().autoSaveRing, 7u);
  EXPECT_EQ(Data().lastSaveSlot, -1);
  EXPECT_EQ(Data().lastAutoSaveSlot, -1);
  EXPECT_EQ(Data().fontFace[507], '\0');
  EXPECT_EQ(std::strlen(Data().fontFace), 507u);
  EXPECT_EQ(Data().textSpeed, 150u);
  config->ApplyVolumePreset(4);
  EXPECT_EQ(Data().volume[0], 100);
}

TEST_F(MOSysConfigTest, SlotFieldsInRangeSurviveCleaning) {
  const struct {
    int32_t last, lastAuto, wantLast, wantAuto;
  } cases[] = {{-1, -1, -1, -1}, {0, 100, 0, 100}, {99, 109, 99, 109}, {100, 99, -1, -1}, {-2, 110, -1, -1}};
  for (const auto& c : cases) {
    Data().lastSaveSlot = c.last;
    Data().lastAutoSaveSlot = c.lastAuto;
    config->Sanitize();
    EXPECT_EQ(Data().lastSaveSlot, c.wantLast) << c.last;
    EXPECT_EQ(Data().lastAutoSaveSlot, c.wantAuto) << c.lastAuto;
  }
}

TEST_F(MOSysConfigTest, SetDefaultsLeavesProgressAndVolumesAlone) {
  MOSystemData& d = Data();
  std::memset(&d, 0x11, sizeof d);
  config->SetDefaults();
  const uint8_t* b = Raw();
  EXPECT_EQ(d.displayMode, 0);
  EXPECT_EQ(d.confirmations, 1);
  EXPECT_EQ(d.movies, 1);
  EXPECT_EQ(d.unused7, 0x11);
  EXPECT_EQ(d.globalFlags[5], 0);
  EXPECT_EQ(d.globalFlags[4], 0x11111111);
  EXPECT_EQ(d.globalFlags[6], 0x11111111);
  EXPECT_EQ(d.textSpeed, 30u);
  EXPECT_EQ(d.windowOpacity, 178);
  EXPECT_EQ(d.reserved660, 0u);
  EXPECT_STREQ(d.fontFace, kGothic);
  EXPECT_EQ(d.fontFace[507], '\0');
  EXPECT_EQ(d.choiceMarks[0], -1);
  EXPECT_EQ(d.choiceMarks[299], -1);
  // Untouched: slots, volumes, mutes, stored copy, unlocks, read marks, ring.
  for (size_t o = 8; o < 628; ++o) ASSERT_EQ(b[o], 0x11) << o;
  for (size_t o = 9664; o < 64468; ++o) ASSERT_EQ(b[o], 0x11) << o;
  EXPECT_EQ(d.keepVoice, 0x11111111u);
}

TEST_F(MOSysConfigTest, VolumePresets) {
  const uint8_t want[4][19] = {
      {100, 70, 100, 80, 64, 64, 70, 70, 33, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100},
      {100, 70, 100, 0, 80, 90, 0, 0, 33, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100},
      {100, 70, 100, 60, 90, 70, 60, 60, 33, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100},
      {100, 70, 100, 80, 80, 80, 80, 80, 33, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80},
  };
  for (int n = 0; n < 4; ++n) {
    std::memset(Data().volume, 33, sizeof Data().volume);
    std::memset(Data().mute, 1, sizeof Data().mute);
    config->ApplyVolumePreset(n);
    EXPECT_EQ(std::memcmp(Data().volume, want[n], 19), 0) << n;
    for (uint8_t m : Data().mute) EXPECT_EQ(m, 1) << n;
  }
  std::vector<uint8_t> before(Raw(), Raw() + sizeof(MOSystemData));
  for (int n : {-1, 5, 1000}) config->ApplyVolumePreset(n);
  EXPECT_EQ(std::memcmp(Raw(), before.data(), before.size()), 0);
}

TEST_F(MOSysConfigTest, StoredCopyRestoresVolumesMutesAndKeepVoice) {
  // Right after construction: preset 0 and keep-voice 0.
  std::memset(Data().volume, 5, sizeof Data().volume);
  Data().mute[2] = 1;
  Data().keepVoice = 1;
  config->ApplyVolumePreset(4);
  EXPECT_EQ(Data().volume[3], 80);
  EXPECT_EQ(Data().volume[4], 64);
  EXPECT_EQ(Data().mute[2], 0);
  EXPECT_EQ(Data().keepVoice, 0u);

  // A store as the volume screen makes it: volumes, mutes and keep-voice.
  Data().volume[1] = 9;
  Data().mute[7] = 1;
  std::memcpy(Data().storedVolumes, Data().volume, 204);
  const uint32_t keep = 1;
  std::memcpy(Data().storedVolumes + 200, &keep, 4);
  Data().volume[1] = 50;
  Data().mute[7] = 0;
  config->ApplyVolumePreset(4);
  EXPECT_EQ(Data().volume[1], 9);
  EXPECT_EQ(Data().mute[7], 1);
  EXPECT_EQ(Data().keepVoice, 1u);
}

TEST_F(MOSysConfigTest, FontNameCheckedAgainstInstalledNames) {
  FakeFontNames names({"DejaVu Sans", "IPAGothic", kGothic});
  const struct {
    const char* face;
    const MOFontNames* list;
    const char* want;
  } cases[] = {
      {"IPAGothic", &names, "IPAGothic"},
      {"ipagothic", &names, "ipagothic"},  // case ignored, the face kept as written
      {"Not Installed", &names, kGothic},
      {"", &names, kGothic},
      {"IPAGothic", nullptr, kGothic},  // no names known
  };
  for (const auto& c : cases) {
    std::strcpy(Data().fontFace, c.face);
    config->SetFontNames(c.list);
    config->ValidateFontName();
    EXPECT_STREQ(Data().fontFace, c.want) << c.face;
  }
  // A face filling the whole field is compared only up to its last byte.
  std::memset(Data().fontFace, 'x', sizeof Data().fontFace);
  config->SetFontNames(&names);
  config->ValidateFontName();
  EXPECT_STREQ(Data().fontFace, kGothic);
  config->SetFontNames(nullptr);
}

// Choice ids come from the scenario: -1 would land on the keep-voice setting.
TEST_F(MOSysConfigTest, ChoiceMarkSetterRefusesIdsOutsideTheTable) {
  std::vector<uint8_t> before(Raw(), Raw() + sizeof(MOSystemData));
  for (int32_t id : {-1, -2, 300, 301, 1 << 30}) {
    EXPECT_FALSE(config->SetChoiceMark(id, 1)) << id;
    EXPECT_EQ(config->GetChoiceMark(id), -1) << id;
  }
  EXPECT_EQ(std::memcmp(Raw(), before.data(), before.size()), 0);
  EXPECT_TRUE(config->SetChoiceMark(0, 1));
  EXPECT_TRUE(config->SetChoiceMark(299, 1));
  EXPECT_EQ(Data().choiceMarks[0], 1);
  EXPECT_EQ(Data().choiceMarks[299], 1);
  EXPECT_EQ(Data().keepVoice, 0u);
}

TEST_F(MOSysConfigTest, SavesInsideAPassAreWrittenOnceAtItsEnd) {
  config->BeginCoalescedSaves();
  for (int flag = 0; flag < 50; ++flag) {
    Data().globalFlags[flag] = flag + 1;
    EXPECT_TRUE(config->Save());
  }
  EXPECT_TRUE(config->IsSavePending());
  EXPECT_FALSE(dir.Exists(kFile));
  EXPECT_TRUE(config->EndCoalescedSaves());
  EXPECT_FALSE(config->IsSavePending());
  auto reread = std::make_unique<MOSysConfig>();
  ASSERT_TRUE(reread->Load());
  for (int flag = 0; flag < 50; ++flag) EXPECT_EQ(reread->GetData()->globalFlags[flag], flag + 1);

  // A pass without saves writes nothing; a save outside a pass writes at once.
  dir.Write(kFile, "marker");
  config->BeginCoalescedSaves();
  EXPECT_TRUE(config->EndCoalescedSaves());
  EXPECT_EQ(dir.Read(kFile), "marker");
  Data().globalFlags[60] = 60;
  EXPECT_TRUE(config->Save());
  ASSERT_TRUE(reread->Load());
  EXPECT_EQ(reread->GetData()->globalFlags[60], 60);
}

// The file's folder path runs through a regular file: the write fails, is
// reported, and the old file stays whole.
TEST_F(MOSysConfigTest, FailedWriteReportsAndKeepsTheOldFile) {
  ASSERT_TRUE(config->Save());
  std::string old = dir.Read(kFile);
  MODefaultGraphicsHost::Instance().SetBasePath((dir / kFile + "/").c_str());
  Data().textSpeed = 99;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(config->Save());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("system file"), std::string::npos) << err;
  EXPECT_EQ(dir.Read(kFile), old);

  // Inside a pass the failure comes from its end.
  config->BeginCoalescedSaves();
  EXPECT_TRUE(config->Save());
  testing::internal::CaptureStderr();
  EXPECT_FALSE(config->EndCoalescedSaves());
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(dir.Read(kFile), old);
}

// The player hears of a failed write in a box once, not at every change
// after it; once a write works again, a new failure is told again.
TEST_F(MOSysConfigTest, AFailedWriteIsToldInABoxOnce) {
  std::vector<std::string> boxes;
  plat::SetMessageBoxSink([&](const std::string& text, const std::string&, unsigned) {
    boxes.push_back(plat::Cp932ToUtf8(text));
    return plat::kAnswerOk;
  });
  const std::string blocked = dir / kFile + "/";
  ASSERT_TRUE(config->Save());
  MODefaultGraphicsHost::Instance().SetBasePath(blocked.c_str());
  testing::internal::CaptureStderr();
  for (int change = 0; change < 3; ++change) {
    Data().textSpeed = static_cast<uint32_t>(change);
    EXPECT_FALSE(config->Save());
  }
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "「morvelin_system.dat」に設定と記録を保存できませんでした。");
  size_t lines = 0;
  for (size_t at = err.find("system file"); at != std::string::npos; at = err.find("system file", at + 1)) ++lines;
  EXPECT_EQ(lines, 3u) << "every failure still has its line";

  MODefaultGraphicsHost::Instance().SetBasePath((dir.path() + "/").c_str());
  EXPECT_TRUE(config->Save());
  MODefaultGraphicsHost::Instance().SetBasePath(blocked.c_str());
  testing::internal::CaptureStderr();
  EXPECT_FALSE(config->Save());
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(boxes.size(), 2u);
  plat::SetMessageBoxSink(nullptr);
}

}  // namespace
