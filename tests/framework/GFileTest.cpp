/*
 * Exercises the file layer against real files in a temporary folder: GFile and GFileRW for
 * opening, reading, writing and seeking, GFileLog for appending text lines, and GFileCuter for
 * reading or writing one byte range. GFile keeps a position and an end flag between calls, while
 * the log and the range class are given a path first and then do each job in one call. Game paths
 * may use backslashes, Shift-JIS names and another letter case than the disk.
 */
#include "framework/GFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "framework/GFileCuter.h"
#include "framework/GFileLog.h"
#include "framework/GFileRW.h"
#include "support/TempDir.h"

namespace {

using testing_support::TempDir;

TEST(GFile, OpenModes) {
  TempDir dir;
  struct Case {
    const char* name;
    // A plain function pointer lets one loop run the different open calls. The OpenShared entry
    // casts down to GFileRW, which is valid because the loop opens a GFileRW object.
    GFileError (*open)(GFile&, const char*);
    bool existingKept;  // an existing file keeps its bytes
    bool missingCreated;
  } cases[] = {
      {"CreateNew", [](GFile& f, const char* p) { return f.CreateNew(p); }, false, true},
      {"OpenReadWrite", [](GFile& f, const char* p) { return f.OpenReadWrite(p); }, true, true},
      {"OpenRead", [](GFile& f, const char* p) { return f.OpenRead(p); }, true, false},
      {"CreateWrite", [](GFile& f, const char* p) { return f.CreateWrite(p); }, false, true},
      {"OpenShared", [](GFile& f, const char* p) { return static_cast<GFileRW&>(f).OpenShared(p); }, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written afresh for each mode, since the creating modes empty the file.
    dir.Write("there.bin", "abc");
    GFileRW f;
    ASSERT_EQ(c.open(f, (dir / "there.bin").c_str()), kFileOk);
    EXPECT_EQ(f.GetPosition(), 0);
    EXPECT_EQ(f.GetSize(), c.existingKept ? 3u : 0u);
    f.Close();
    EXPECT_EQ(c.open(f, (dir / "missing.bin").c_str()), c.missingCreated ? kFileOk : kFileOpenFailed);
    EXPECT_EQ(dir.Exists("missing.bin"), c.missingCreated);
    f.Close();
    // The next mode must again find the file missing.
    std::remove((dir / "missing.bin").c_str());
    EXPECT_EQ(c.open(f, nullptr), kFileOpenFailed);
  }
}

TEST(GFile, ReadSetsTheEndFlagOnlyWhenNothingCame) {
  TempDir dir;
  dir.Write("f.bin", "abc");
  GFile f;
  char buf[10] = {};
  EXPECT_EQ(f.Read(buf, 10), kFileNotOpen);
  // A closed file returns the error code through the unsigned size, so callers must not take the
  // result for a length unchecked.
  EXPECT_EQ(f.GetSize(), static_cast<uint32_t>(kFileNotOpen));
  ASSERT_EQ(f.OpenRead((dir / "f.bin").c_str()), kFileOk);
  EXPECT_EQ(f.Read(buf, 0), kFileZeroLength);
  EXPECT_EQ(f.Read(nullptr, 4), kFileNullArgument);
  // The two refused reads have not moved the position.
  EXPECT_EQ(f.GetPosition(), 0);
  EXPECT_EQ(f.Read(buf, 10), kFileOk);  // short, not an error
  EXPECT_EQ(std::string(buf), "abc");
  EXPECT_EQ(f.GetPosition(), 3);
  // Three of ten bytes came, so the flag stays clear although the position is at the end. The next
  // read gets nothing, still returns kFileOk and sets the flag, so a read loop has to test IsEof
  // rather than the result.
  EXPECT_EQ(f.IsEof(), 0);
  EXPECT_EQ(f.Read(buf, 10), kFileOk);
  EXPECT_EQ(f.IsEof(), 1);
  EXPECT_EQ(f.GetPosition(), 3);
  EXPECT_EQ(f.SeekEnd(), kFileOk);
  EXPECT_EQ(f.IsEof(), 1);  // SeekEnd leaves the flag
  // A successful Seek clears the flag, unlike SeekEnd above.
  EXPECT_EQ(f.Seek(1), kFileOk);
  EXPECT_EQ(f.IsEof(), 0);
  EXPECT_EQ(f.Seek(-1), kFileSeekFailed);
  EXPECT_EQ(f.Close(), kFileOk);
  // Closing a file that is already closed succeeds.
  EXPECT_EQ(f.Close(), kFileOk);
  EXPECT_EQ(f.Seek(0), kFileNotOpen);
}

TEST(GFile, SeekPastTheEndThenWriteExtends) {
  TempDir dir;
  GFile f;
  ASSERT_EQ(f.CreateNew((dir / "f.bin").c_str()), kFileOk);
  EXPECT_EQ(f.Write("ab", 2), kFileOk);
  // Moving past the end is allowed. The write at 5 then leaves bytes 2 to 4 as zeros and the
  // position at 6.
  EXPECT_EQ(f.Seek(5), kFileOk);
  EXPECT_EQ(f.Write("z", 1), kFileOk);
  EXPECT_EQ(f.GetPosition(), 6);
  EXPECT_EQ(f.SeekEnd(), kFileOk);
  EXPECT_EQ(f.GetPosition(), 6);
  EXPECT_EQ(f.Write("", 0), kFileZeroLength);
  f.Close();
  EXPECT_EQ(dir.Read("f.bin"), std::string("ab\0\0\0z", 6));
}

TEST(GFile, GamePathsWithBackslashesTrailBytesAndOtherCase) {
  TempDir dir;
  dir.Write("\xe8\xa1\xa8/Data.BIN", "payload");  // folder "表" in UTF-8
  // "表" is 95 5C in Shift-JIS: its trail byte is no separator.
  std::string path = dir.path() + "\\\x95\x5c\\data.bin";
  GFile f;
  ASSERT_EQ(f.OpenRead(path.c_str()), kFileOk);
  char buf[16] = {};
  // One byte is held back so that the zeroed buffer stays terminated for the string below.
  EXPECT_EQ(f.Read(buf, sizeof buf - 1), kFileOk);
  EXPECT_EQ(std::string(buf), "payload");
}

TEST(GFileLog, AppendsLinesWithCrLf) {
  TempDir dir;
  dir.Write("Compile.log", "old\r\n");
  GFileLog log;
  EXPECT_EQ(log.WriteLine("x", 1), kFileOpenFailed);  // no path yet
  ASSERT_EQ(log.SetPath((dir / "compile.LOG").c_str()), kFileOk);
  // The number is how many line ends follow the text, and anything below one counts as one. After
  // "b" come 3, then 1 for the -4, then 2, which gives the six line ends expected below.
  EXPECT_EQ(log.WriteLine("a", 0), kFileOk);
  EXPECT_EQ(log.WriteLine("b", 3), kFileOk);
  EXPECT_EQ(log.WriteNewlines(-4), kFileOk);
  EXPECT_EQ(log.WriteNewlines(2), kFileOk);
  // Empty text is refused outright, so not even its five line ends reach the log.
  EXPECT_EQ(log.WriteLine("", 5), kFileZeroLength);  // nothing written for it
  EXPECT_EQ(log.WriteLine(nullptr, 1), kFileNullArgument);
  std::string many(100 * 2, '\0');
  for (size_t i = 0; i < many.size(); i += 2) many[i] = '\r', many[i + 1] = '\n';
  // A hundred line ends, 200 bytes, must come out complete.
  EXPECT_EQ(log.WriteLine("c", 100), kFileOk);
  EXPECT_EQ(dir.Read("Compile.log"), "old\r\na\r\nb\r\n\r\n\r\n\r\n\r\n\r\nc" + many);
  // A missing log is created.
  GFileLog fresh;
  fresh.SetPath((dir / "new.log").c_str());
  EXPECT_EQ(fresh.WriteLine("first", 1), kFileOk);
  EXPECT_EQ(dir.Read("new.log"), "first\r\n");
}

TEST(GFileCuter, ReadsAndWritesOneRange) {
  TempDir dir;
  dir.Write("r.bin", "0123456789");
  GFileCuter cut;
  char buf[8] = {};
  EXPECT_EQ(cut.ReadRange(buf, 0, 1), kFileOpenFailed);
  cut.SetPath((dir / "r.bin").c_str());
  EXPECT_EQ(cut.ReadRange(nullptr, 0, 1), kFileNullArgument);
  // The arguments are buffer, offset and length: 4 bytes from offset 3 are "3456".
  EXPECT_EQ(cut.ReadRange(buf, 3, 4), kFileOk);
  EXPECT_EQ(std::string(buf, 4), "3456");
  // A range that runs past the end is a failure, not a short success.
  EXPECT_EQ(cut.ReadRange(buf, 8, 4), kFileIoFailed);
  EXPECT_EQ(cut.ReadRange(buf, 20, 1), kFileIoFailed);
  // The range is overwritten in place, and the bytes after it stay.
  EXPECT_EQ(cut.WriteRange("ab", 4, 2), kFileOk);
  EXPECT_EQ(dir.Read("r.bin"), "0123ab6789");
  // Writing a range of a missing file creates it.
  GFileCuter other;
  other.SetPath((dir / "w.bin").c_str());
  // The two bytes before offset 2 are filled with zeros.
  EXPECT_EQ(other.WriteRange("xy", 2, 2), kFileOk);
  EXPECT_EQ(dir.Read("w.bin"), std::string("\0\0xy", 4));
  other.SetPath((dir / "none.bin").c_str());
  EXPECT_EQ(other.ReadRange(buf, 0, 1), kFileOpenFailed);
  // Reading, unlike writing, must not create the file.
  EXPECT_FALSE(dir.Exists("none.bin"));
}

}  // namespace
