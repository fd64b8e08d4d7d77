/*
 * Builds packs in a temporary folder and compares them with images spelled out byte by byte, then
 * opens images that are empty, cut short or inconsistent. A pack is a little-endian entry count,
 * one 12-byte record of id, offset and size per entry, the NUL-terminated names in the same order,
 * and then the data. Building runs through BeginBuild, the Add calls, BeginWrite and one WriteNext
 * per entry, with WriteAll as the short way once entries are added. Open reads a finished pack
 * back for lookups by name or id, and GFilePackWaveCheck walks its names.
 */
#include "framework/GFilePack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/GFilePackWaveCheck.h"
#include "support/TempDir.h"

namespace {

using testing_support::TempDir;

// Low byte first, whatever the host's byte order: 0x01020304 becomes 04 03 02 01. The cast to char
// drops the bits above the lowest eight.
std::string U32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  return s;
}

std::string Record(uint32_t id, uint32_t offset, uint32_t size) { return U32(id) + U32(offset) + U32(size); }

// A null buffer becomes an empty string, since std::string must not be built from a null pointer.
std::string Bytes(const GFileMem& m) {
  return m.GetBuffer() ? std::string(reinterpret_cast<const char*>(m.GetBuffer()), m.GetSize()) : std::string();
}

// The copy is skipped for empty input because memcpy must not be given a null pointer, even for
// zero bytes.
void Put(GFileMem& m, const std::string& bytes) {
  m.Alloc(static_cast<uint32_t>(bytes.size()));
  if (!bytes.empty()) std::memcpy(m.GetBuffer(), bytes.data(), bytes.size());
}

// The two lengths fix the offsets in the example pack: 4 bytes of count, 24 of records and 12 of
// names put A at 40, and A's 10 bytes put B at 50.
const std::string kDataA = "AAAAAAAAAA";  // 10 bytes
const std::string kDataB = "bbbbb";       // 5 bytes
// The pack of A.eog and B.eog, byte for byte.
const std::string kExamplePack = U32(2) + Record(0, 40, 10) + Record(0, 50, 5) + std::string("A.eog\0B.eog\0", 12) +
                                 kDataA + kDataB;

TEST(GFilePack, BuildsTheExamplePackFromFilesAndImages) {
  TempDir dir;
  dir.Write("src/A.eog", kDataA);
  dir.Write("src/B.eog", kDataB);
  {
    GFilePack pack;
    // Entries are refused until BeginBuild has run, and WriteNext below is refused until
    // BeginWrite has.
    EXPECT_EQ(pack.AddFile((dir / "src/A.eog").c_str(), 0), kFileWrongMode);
    ASSERT_EQ(pack.BeginBuild(10), kFileOk);
    EXPECT_EQ(pack.WriteNext(nullptr, nullptr), kFileWrongMode);
    ASSERT_EQ(pack.AddFileNoId((dir.path() + "\\src\\A.eog").c_str()), kFileOk);
    ASSERT_EQ(pack.AddFileNoId((dir / "SRC/B.eog").c_str()), kFileOk);  // the folder found whatever its case
    ASSERT_EQ(pack.BeginWrite((dir / "files.pck").c_str()), kFileOk);
    int32_t done = 0, percent = 0;
    // Each call writes one entry and reports the running total, so one of two entries is 50
    // percent. The call after the last entry gives kFileAllWritten, which ends a caller's loop.
    EXPECT_EQ(pack.WriteNext(&done, &percent), kFileOk);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(percent, 50);
    EXPECT_EQ(pack.WriteNext(&done, &percent), kFileOk);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(percent, 100);
    EXPECT_EQ(pack.WriteNext(&done, &percent), kFileAllWritten);
    GPackEntry e;
    ASSERT_EQ(pack.GetInfoByName("B.eog", &e), kFileOk);
    EXPECT_EQ(e.offset, 50u);  // absolute once the header is written
  }
  // The file is read after the block has destroyed the pack, so nothing can still be held back by
  // it. The length is part of the comparison because the image contains NUL bytes.
  EXPECT_EQ(dir.Read("files.pck"), std::string(kExamplePack.data(), kExamplePack.size()));

  GFilePack pack;
  GFileMem a, b;
  Put(a, kDataA);
  Put(b, kDataB);
  ASSERT_EQ(pack.BeginBuild(1), kFileOk);  // grows as entries come
  ASSERT_EQ(pack.AddMemoryNoId("A.eog", &a), kFileOk);
  // An explicit id of 0 gives the same record as the NoId calls, so both ways of adding must
  // produce the same image.
  ASSERT_EQ(pack.AddMemory("B.eog", &b, 0), kFileOk);
  Put(a, "changed");  // the pack holds its own copy
  ASSERT_EQ(pack.WriteAll((dir / "mem.pck").c_str()), kFileOk);
  EXPECT_EQ(dir.Read("mem.pck"), kExamplePack);
}

TEST(GFilePack, FindsAndReadsEntries) {
  TempDir dir;
  // This first version, with zero offsets, serves to measure the header: 4 + 3 * 12 = 40 bytes.
  std::string pack2 = U32(3) + Record(7, 0, 0) + Record(8, 0, 0) + Record(9, 0, 0);
  // The length of 20 takes in the literal's own terminator, so one spare NUL follows the three
  // names.
  std::string names("A.eog\0a.EOG\0\x83\x41.eog\0", 20);
  // The data starts at 40 + 20 = 60, which puts the entries at 60, 63 and 65 and the end of the
  // file at 69.
  uint32_t h = static_cast<uint32_t>(pack2.size() + names.size());
  pack2 = U32(3) + Record(7, h, 3) + Record(8, h + 3, 2) + Record(9, h + 5, 4) + names + "one" "tw" "\x83\x61xx";
  dir.Write("Voice.PCK", pack2);

  GFilePack pack;
  ASSERT_EQ(pack.Open((dir / "voice.pck").c_str()), kFileOk);
  EXPECT_EQ(pack.FindByName("a.EOG"), 0);  // case-insensitive, first match
  // The trail bytes 0x41 and 0x61 look like "A" and "a", but folding them would merge two
  // different Shift-JIS characters. Case is folded for single-byte letters alone, as the next
  // lookup shows with its ".EOG".
  EXPECT_EQ(pack.FindByName("\x83\x61.eog"), -1);  // "ダ" is not "ア"
  EXPECT_EQ(pack.FindByName("\x83\x41.EOG"), 2);
  EXPECT_EQ(pack.FindById(9), 2);
  EXPECT_EQ(pack.FindById(1), -1);
  GPackEntry e;
  EXPECT_EQ(pack.GetInfoByName("A.EOG", &e), kFileOk);
  EXPECT_EQ(e.id, 7u);
  EXPECT_EQ(e.size, 3u);
  // An unknown name is reported with the same code as a file that cannot be opened.
  EXPECT_EQ(pack.GetInfoByName("none", &e), kFileOpenFailed);
  EXPECT_EQ(pack.GetInfoById(8, nullptr), kFileNullArgument);

  // Each read opens the file afresh and keeps the tables.
  for (int round = 0; round < 2; ++round) {
    GFileMem m;
    ASSERT_EQ(pack.ReadByName("a.eog", &m), kFileOk);
    EXPECT_EQ(Bytes(m), "one");
    ASSERT_EQ(pack.ReadById(8, &m), kFileOk);
    EXPECT_EQ(Bytes(m), "tw");
    // The cursor is back at the start after a load, so the caller can parse the data straight
    // away.
    EXPECT_EQ(m.GetCursor(), 0u);
  }
  char buf[4] = {};
  // Entry 9 holds 4 bytes, so a 3-byte buffer is refused. The lookup by id and the lookup by name
  // report this with different codes, and callers that test for one must not expect the other.
  EXPECT_EQ(pack.ReadByIdInto(9, buf, 3), kFileBufferTooSmallById);
  EXPECT_EQ(pack.ReadByNameInto("\x83\x41.eog", buf, 3), kFileSeekFailed);
  EXPECT_EQ(pack.ReadByNameInto("\x83\x41.eog", buf, 4), kFileOk);
  EXPECT_EQ(std::string(buf, 4), "\x83\x61xx");
  EXPECT_EQ(pack.ReadByIdInto(9, nullptr, 4), kFileNullArgument);
  // The null destination is checked before the name is looked up, so it wins over the unknown
  // name.
  EXPECT_EQ(pack.ReadByName("none", nullptr), kFileNullArgument);
  GFileMem m;
  EXPECT_EQ(pack.ReadByName("none", &m), kFileOpenFailed);
  EXPECT_EQ(pack.ReadById(1, &m), kFileOpenFailed);
  // The offset counts from the start of the pack file, not from the start of the data.
  EXPECT_EQ(pack.ReadRangeForward(buf, h, 3), kFileOk);
  EXPECT_EQ(std::string(buf, 3), "one");

  GFilePackWaveCheck list;
  // Without an open pack there is no name to return. After Open the names come in table order,
  // with those that differ just in case kept apart, and null marks the end.
  EXPECT_EQ(list.NextName(), nullptr);
  ASSERT_EQ(list.Open((dir / "voice.pck").c_str()), kFileOk);
  EXPECT_STREQ(list.NextName(), "A.eog");
  EXPECT_STREQ(list.NextName(), "a.EOG");
  EXPECT_STREQ(list.NextName(), "\x83\x41.eog");
  EXPECT_EQ(list.NextName(), nullptr);

  // An entry that the file no longer holds whole is a failure.
  std::filesystem::resize_file(dir / "Voice.PCK", pack2.size() - 2);
  // The file now ends at 67, so entry 9 at 65 to 69 has lost its last two bytes. Entry 7 at 60 to
  // 63 is still whole and must go on loading from the tables read earlier.
  EXPECT_EQ(pack.ReadById(9, &m), kFileIoFailed);
  EXPECT_EQ(pack.ReadByIdInto(9, buf, 4), kFileIoFailed);
  EXPECT_EQ(pack.ReadById(7, &m), kFileOk);

}

TEST(GFilePack, MissingAndEmptyPacksHaveNoEntries) {
  TempDir dir;
  dir.Write("empty.pck", U32(0));
  struct Case {
    const char* file;
    GFileError open;
  } cases[] = {{"missing.pck", kFileOpenFailed}, {"empty.pck", kFileZeroLength}};
  for (const Case& c : cases) {
    GFilePack pack;
    EXPECT_EQ(pack.Open((dir / c.file).c_str()), c.open) << c.file;
    GPackEntry e;
    GFileMem m;
    char buf[4];
    // With no entries the info calls give kFileNoIndex and the read calls kFileNoData, whether the
    // pack was missing or had a count of zero.
    EXPECT_EQ(pack.GetInfoByName("a", &e), kFileNoIndex);
    EXPECT_EQ(pack.GetInfoById(0, &e), kFileNoIndex);
    EXPECT_EQ(pack.ReadByName("a", &m), kFileNoData);
    EXPECT_EQ(pack.ReadById(0, &m), kFileNoData);
    EXPECT_EQ(pack.ReadByNameInto("a", buf, 4), kFileNoData);
    EXPECT_EQ(pack.ReadByIdInto(0, buf, 4), kFileNoData);
    GFilePackWaveCheck list;
    EXPECT_EQ(list.Open((dir / c.file).c_str()), c.open);
    EXPECT_EQ(list.NextName(), nullptr);
  }
  // Trying to open a missing pack must not leave an empty file behind.
  EXPECT_FALSE(dir.Exists("missing.pck"));
}

TEST(GFilePack, HostileHeadersLeaveThePackEmpty) {
  // The longest name accepted is 259 bytes, which makes 260 with its NUL; one byte more is
  // refused.
  const std::string name259(259, 'n');
  const std::string name260(260, 'n');
  // With one entry named "a" the data starts at 4 + 12 + 2 = 18. Three bytes from there end at 21,
  // which fits behind "xyz" but not behind "xy", where the file ends at 20. The wrapping case adds
  // 0xFFFFFFF0 and 0x20, which is 0x10 in 32 bits and would pass a check done in that width. A
  // count of 2^28 would need 3 GiB of records.
  struct Case {
    const char* what;
    std::string bytes;
    bool opens;
  } cases[] = {
      {"two bytes", "\x01\x00", false},
      {"count far beyond the file", U32(0xFFFFFFFFu) + Record(0, 0, 0) + "a", false},
      {"count of 2^28", U32(1u << 28) + Record(0, 0, 0) + std::string(64, '\0'), false},
      {"records cut short", U32(2) + Record(0, 0, 0) + "a", false},
      {"name without its NUL", U32(1) + Record(0, 0, 1) + "abc", false},
      {"second name runs off", U32(2) + Record(0, 0, 0) + Record(0, 0, 0) + std::string("a\0bbb", 5), false},
      {"name of 260 bytes", U32(1) + Record(0, 0, 0) + name260 + '\0', false},
      {"name of 259 bytes", U32(1) + Record(0, 0, 0) + name259 + '\0', true},
      {"data beyond the file", U32(1) + Record(0, 18, 3) + "a" + '\0' + "xy", false},
      {"offset and size wrap", U32(1) + Record(0, 0xFFFFFFF0u, 0x20) + "a" + '\0' + std::string(40, 'x'), false},
      {"data that fits", U32(1) + Record(0, 18, 3) + "a" + '\0' + "xyz", true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("h.pck", c.bytes);
    GFilePack pack;
    GFileError e = pack.Open((dir / "h.pck").c_str());
    GPackEntry info;
    if (c.opens) {
      EXPECT_EQ(e, kFileOk) << c.what;
      EXPECT_EQ(pack.GetInfoById(0, &info), kFileOk) << c.what;
      continue;
    }
    // Each refused header gives the same code and leaves no index, so later calls behave as on a
    // pack that was never opened.
    EXPECT_EQ(e, kFileNoMemory) << c.what;
    EXPECT_EQ(pack.GetInfoById(0, &info), kFileNoIndex) << c.what;
    GFileMem m;
    EXPECT_EQ(pack.ReadById(0, &m), kFileNoData) << c.what;
  }
}

TEST(GFilePack, NamesComeFromTheLastPathComponent) {
  TempDir dir;
  // "表.eog": the trail byte of "表" is 0x5C and must not cut the name.
  dir.Write("\xe8\xa1\xa8.eog", "xyz");
  GFilePack pack;
  ASSERT_EQ(pack.BeginBuild(2), kFileOk);
  // The path mixes a real backslash separator with a 0x5C trail byte. The name must be cut at the
  // former, and the file on disk carries the same name in UTF-8.
  ASSERT_EQ(pack.AddFile((dir.path() + "\\\x95\x5c.eog").c_str(), 5), kFileOk);
  EXPECT_EQ(pack.AddFile((dir / "missing.eog").c_str(), 6), kFileOpenFailed);
  // The null image is reported before the overlong name; with a real image the same name gives
  // kFileNoMemory.
  EXPECT_EQ(pack.AddMemory(std::string(260, 'n').c_str(), nullptr, 1), kFileNullArgument);
  GFileMem m;
  Put(m, "1");
  EXPECT_EQ(pack.AddMemory(std::string(260, 'n').c_str(), &m, 1), kFileNoMemory);
  EXPECT_EQ(pack.AddMemory(nullptr, &m, 1), kFileNullArgument);
  // Lookups already work while the pack is being built.
  EXPECT_EQ(pack.FindByName("\x95\x5c.EOG"), 0);
  ASSERT_EQ(pack.WriteAll((dir / "p.pck").c_str()), kFileOk);
  GFilePackWaveCheck list;
  ASSERT_EQ(list.Open((dir / "p.pck").c_str()), kFileOk);
  EXPECT_STREQ(list.NextName(), "\x95\x5c.eog");
  // One name in the finished pack proves that the failed Add calls left no entry behind.
  EXPECT_EQ(list.NextName(), nullptr);
}

TEST(GFilePack, WriteFailuresAreReported) {
  TempDir dir;
  dir.Write("a.eog", "12345");
  GFilePack pack;
  EXPECT_EQ(pack.BeginBuild(0), kFileZeroLength);
  EXPECT_EQ(pack.BeginWrite((dir / "x.pck").c_str()), kFileWrongMode);
  ASSERT_EQ(pack.BeginBuild(4), kFileOk);
  // Writing cannot begin before there is an entry.
  EXPECT_EQ(pack.BeginWrite((dir / "x.pck").c_str()), kFileNoData);
  ASSERT_EQ(pack.AddFile((dir / "a.eog").c_str(), 1), kFileOk);
  // The source changes size after it was added.
  dir.Write("a.eog", "123");
  ASSERT_EQ(pack.BeginWrite((dir / "x.pck").c_str()), kFileOk);
  int32_t done = -1;
  // AddFile noted 5 bytes and the header is laid out for them, so a source of 3 bytes would shift
  // what follows. The entry fails, and the progress value keeps its old -1.
  EXPECT_EQ(pack.WriteNext(&done, nullptr), kFileIoFailed);
  EXPECT_EQ(done, -1);
  dir.Write("a.eog", "12345");
  EXPECT_EQ(pack.WriteNext(&done, nullptr), kFileOk);  // the same entry again
  EXPECT_EQ(done, 1);
  // The data follows 4 bytes of count, 12 of record and 6 for "a.eog" with its NUL, which makes
  // 22.
  EXPECT_EQ(dir.Read("x.pck").substr(22), "12345");

  plat::File full;
  // On Linux /dev/full accepts an open but fails writes with a full-disk error. Where it does not
  // exist, the rest of the test is skipped.
  if (!full.OpenNative("/dev/full", plat::FileAccess::Write, plat::FileOpen::OpenExisting)) GTEST_SKIP();
  full.Close();
  GFilePack disk;
  ASSERT_EQ(disk.BeginBuild(1), kFileOk);
  ASSERT_EQ(disk.AddFile((dir / "a.eog").c_str(), 1), kFileOk);
  EXPECT_EQ(disk.BeginWrite("/dev/full"), kFileIoFailed);
  EXPECT_EQ(disk.WriteNext(nullptr, nullptr), kFileWrongMode);  // still building
  ASSERT_EQ(disk.BeginWrite((dir / "y.pck").c_str()), kFileOk);
  // WriteNext uses the path set at the time of the call, so the target can fail after the header
  // was written well. Setting the old path back lets the same entry be written again.
  disk.SetPath("/dev/full");
  EXPECT_NE(disk.WriteNext(&done, nullptr), kFileOk);
  disk.SetPath((dir / "y.pck").c_str());
  EXPECT_EQ(disk.WriteNext(nullptr, nullptr), kFileOk);
  EXPECT_EQ(dir.Read("y.pck").substr(22), "12345");
}

TEST(GFilePack, TablesGrowByAHundred) {
  TempDir dir;
  GFilePack pack;
  // Room for one entry is requested and 250 are added, so the tables must grow several times
  // without losing earlier entries.
  ASSERT_EQ(pack.BeginBuild(1), kFileOk);
  GFileMem m;
  for (int i = 0; i < 250; ++i) {
    // Lengths run from 0 to 6, so empty entries sit among the others and share their offset with
    // the next one.
    Put(m, std::string(static_cast<size_t>(i % 7), static_cast<char>('a' + i % 26)));
    ASSERT_EQ(pack.AddMemory(("e" + std::to_string(i)).c_str(), &m, static_cast<uint32_t>(i + 1)), kFileOk);
  }
  ASSERT_EQ(pack.WriteAll((dir / "big.pck").c_str()), kFileOk);
  GFilePack back;
  ASSERT_EQ(back.Open((dir / "big.pck").c_str()), kFileOk);
  // Steps of 37 visit 0, 37, 74 and so on up to 222, and their remainders by 7 cover each length
  // from 0 to 6 once.
  for (int i = 0; i < 250; i += 37) {
    GPackEntry e;
    ASSERT_EQ(back.GetInfoById(static_cast<uint32_t>(i + 1), &e), kFileOk);
    EXPECT_EQ(back.FindByName(("E" + std::to_string(i)).c_str()), i);
    if (e.size == 0) continue;
    ASSERT_EQ(back.ReadById(static_cast<uint32_t>(i + 1), &m), kFileOk);
    EXPECT_EQ(Bytes(m), std::string(static_cast<size_t>(i % 7), static_cast<char>('a' + i % 26)));
  }
}

}  // namespace
