/*
 * Checks the in-memory file GFileMem and the two readers and writers on top of it, GFileBin for
 * binary fields and GFileText for lines. Bytes move between a buffer and a cursor shared by each
 * object's calls, and the tests watch both after every kind of step, above all at the buffer's
 * end. Files in a temporary folder serve the load and save tests. Put fills a buffer directly, and
 * Bytes reads it back without moving the cursor.
 */
#include "framework/GFileMem.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#include "framework/GFileBin.h"
#include "framework/GFileText.h"
#include "support/TempDir.h"

namespace {

using testing_support::TempDir;

// The size is passed explicitly so that NUL bytes survive; without a buffer the result is an empty
// string.
std::string Bytes(const GFileMem& m) {
  return m.GetBuffer() ? std::string(reinterpret_cast<const char*>(m.GetBuffer()), m.GetSize()) : std::string();
}

void Put(GFileMem& m, const std::string& bytes) {
  m.Alloc(static_cast<uint32_t>(bytes.size()));
  if (!bytes.empty()) std::memcpy(m.GetBuffer(), bytes.data(), bytes.size());
}

TEST(GFileMem, CursorMovesStayWithinTheBuffer) {
  GFileMem m;
  EXPECT_EQ(m.Seek(0), kFileNoBuffer);
  EXPECT_EQ(m.Skip(1), kFileNoBuffer);
  EXPECT_EQ(m.SeekEnd(), kFileNoBuffer);
  m.Alloc(10);
  EXPECT_EQ(m.Seek(9), kFileOk);
  // The cursor may rest at 10, just past the last byte, but a move there already reports kFileEnd.
  // Moves outside the range are clamped, not ignored.
  EXPECT_EQ(m.Seek(10), kFileEnd);
  EXPECT_EQ(m.GetCursor(), 10u);
  EXPECT_EQ(m.Seek(-3), kFileEnd);
  EXPECT_EQ(m.GetCursor(), 0u);
  EXPECT_EQ(m.SeekEnd(), kFileOk);
  EXPECT_EQ(m.GetCursor(), 9u);  // the last byte, not the size
  struct Case {
    uint32_t from;
    int32_t delta;
    GFileError code;
    uint32_t to;
  } skips[] = {
      {4, 0, kFileOk, 4},          {4, 5, kFileOk, 9},          {4, 6, kFileEnd, 10},
      {4, INT32_MAX, kFileEnd, 10}, {4, -4, kFileOk, 0},         {4, -5, kFileEnd, 0},
      {4, INT32_MIN, kFileEnd, 0},
  };
  // From 4, a step of 5 reaches the last byte, 9, and a step of 6 stops at 10 with kFileEnd. The
  // INT32 extremes would go wrong if cursor and delta were simply added in 32 signed bits.
  for (const Case& c : skips) {
    m.Seek(static_cast<int32_t>(c.from));
    EXPECT_EQ(m.Skip(c.delta), c.code) << c.delta;
    EXPECT_EQ(m.GetCursor(), c.to) << c.delta;
  }
}

TEST(GFileMem, TransfersAreShortenedAtTheEnd) {
  GFileMem m;
  char buf[100];
  uint32_t done = 99;
  EXPECT_EQ(m.ReadMem(buf, 1, &done), kFileNoBuffer);
  m.Alloc(50);
  EXPECT_EQ(m.ReadMem(nullptr, 1, &done), kFileNullArgument);
  EXPECT_EQ(m.ReadMem(buf, 0, &done), kFileZeroLength);
  m.Seek(10);
  // From 10 only 40 of the 50 bytes remain. A shortened transfer still returns kFileOk, even with
  // 0 bytes moved, so a caller has to look at the count.
  EXPECT_EQ(m.ReadMem(buf, 100, &done), kFileOk);
  EXPECT_EQ(done, 40u);
  EXPECT_EQ(m.ReadMem(buf, 100, &done), kFileOk);
  EXPECT_EQ(done, 0u);
  m.Seek(45);
  EXPECT_EQ(m.WriteMem("0123456789", 10, &done), kFileOk);
  EXPECT_EQ(done, 5u);
  EXPECT_EQ(m.GetCursor(), 50u);
  EXPECT_EQ(Bytes(m).substr(45), "01234");
  EXPECT_EQ(m.WriteMem("x", 1, nullptr), kFileOk);
}

TEST(GFileMem, AllocStartsAtCursorZeroWithZeroedBytes) {
  GFileMem m;
  m.Alloc(8);
  EXPECT_EQ(Bytes(m), std::string(8, '\0'));
  // A non-zero fill makes it visible whether the next Alloc keeps the old bytes or clears them.
  m.Fill(0xAB);
  m.Seek(5);
  m.Alloc(8);  // same size: contents stay, cursor back to 0
  EXPECT_EQ(Bytes(m), std::string(8, '\xAB'));
  EXPECT_EQ(m.GetCursor(), 0u);
  m.Seek(5);
  m.Alloc(12);
  EXPECT_EQ(Bytes(m), std::string(12, '\0'));
  EXPECT_EQ(m.GetCursor(), 0u);
  m.Alloc(0);
  EXPECT_EQ(m.GetBuffer(), nullptr);
  EXPECT_EQ(m.GetSize(), 0u);
  EXPECT_EQ(m.Fill(1), kFileNoBuffer);
}

TEST(GFileMem, SaveReplacesTheFileWhole) {
  TempDir dir;
  dir.Write("Save.dat", "old contents");
  GFileMem m;
  EXPECT_EQ(m.SaveToFile((dir / "save.dat").c_str(), 0), kFileNoBuffer);
  Put(m, "abcdef");
  m.Seek(4);
  // A size of 0 stands for everything up to the cursor, here 4 bytes. The existing file is found
  // despite the other case and keeps its own name.
  EXPECT_EQ(m.SaveToFile((dir / "save.dat").c_str(), 0), kFileOk);  // the bytes before the cursor
  EXPECT_EQ(dir.Read("Save.dat"), "abcd");
  EXPECT_EQ(m.SaveToFile((dir / "save.dat").c_str(), 100), kFileOk);  // at most the buffer
  EXPECT_EQ(dir.Read("Save.dat"), "abcdef");
  m.Seek(0);
  // Cursor 0 and size 0 leave nothing to write: the file is created empty, but the code is not
  // kFileOk.
  EXPECT_EQ(m.SaveToFile((dir / "empty.dat").c_str(), 0), kFileZeroLength);
  EXPECT_TRUE(dir.Exists("empty.dat"));
  EXPECT_EQ(dir.Read("empty.dat"), "");
  // A file that cannot be created is 13, a write that fails 14; neither
  // leaves a temporary behind.
  EXPECT_EQ(m.SaveToFile((dir / "no/such/folder.dat").c_str(), 3), kFileOpenFailed);
  std::filesystem::create_directory(dir / "taken");
  EXPECT_EQ(m.SaveToFile((dir / "taken").c_str(), 3), kFileOpenFailed);
  // A file size limit makes the write itself fail, in a child process.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default SIGXFSZ would kill the child; ignored, it lets the write return an error that
    // SaveToFile can report. The limit is 2 bytes and the save asks for 6.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{2, 2};
    setrlimit(RLIMIT_FSIZE, &limit);
    // The exit status carries the code to the parent. _exit also skips the exit handlers and
    // destructors the child copied, among them that of dir, which the parent still uses.
    _exit(m.SaveToFile((dir / "big.dat").c_str(), 6));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kFileIoFailed);
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.is_regular_file();
  // Save.dat and empty.dat are the two; taken is a directory and not counted. A leftover temporary
  // or a partial big.dat would raise the number.
  EXPECT_EQ(entries, 2);
}

TEST(GFileMem, LoadReadsTheWholeFileOrFails) {
  TempDir dir;
  dir.Write("a.bin", "hello");
  dir.Write("e.bin", "");
  GFileMem m;
  EXPECT_EQ(m.LoadFromFile((dir / "missing.bin").c_str(), 0), kFileOpenFailed);
  Put(m, "12345");
  m.Seek(3);
  EXPECT_EQ(m.LoadFromFile((dir / "A.BIN").c_str(), 0), kFileOk);
  EXPECT_EQ(Bytes(m), "hello");
  EXPECT_EQ(m.GetCursor(), 0u);  // also when the size stayed
  // A size other than 0 loads just that many bytes from the front of the file.
  EXPECT_EQ(m.LoadFromFile((dir / "a.bin").c_str(), 3), kFileOk);
  EXPECT_EQ(Bytes(m), "hel");
  // More than the file holds (a file that shrank) is a failure.
  EXPECT_EQ(m.LoadFromFile((dir / "a.bin").c_str(), 8), kFileIoFailed);
  // An empty file loaded whole is an error too, and the former buffer is gone afterwards.
  EXPECT_EQ(m.LoadFromFile((dir / "e.bin").c_str(), 0), kFileNullArgument);
  EXPECT_EQ(m.GetBuffer(), nullptr);
  // A whole file past 4 GiB (sparse) is refused, not read as its low 32 bits
  // of size; a part of it reads.
  dir.Write("big.bin", "hello");
  std::filesystem::resize_file(dir / "big.bin", (uintmax_t{1} << 32) + 5);
  Put(m, "12345");
  // The size is 2^32 + 5, whose low 32 bits are 5, so a truncated size would look like a good load
  // of hello. The refusal leaves the old buffer in place.
  EXPECT_EQ(m.LoadFromFile((dir / "big.bin").c_str(), 0), kFileNoMemory);
  EXPECT_EQ(Bytes(m), "12345");
  EXPECT_EQ(m.LoadFromFile((dir / "big.bin").c_str(), 5), kFileOk);
  EXPECT_EQ(Bytes(m), "hello");
  // The file operations still act on the file.
  GFileMem f;
  ASSERT_EQ(f.OpenRead((dir / "a.bin").c_str()), kFileOk);
  // The GFile:: prefix picks the operations on the open file; without it GetSize asks for the
  // memory buffer, which does not exist yet.
  EXPECT_EQ(f.GFile::GetSize(), 5u);
  EXPECT_EQ(f.GetSize(), 0u);
  f.GFile::Seek(4);
  char c = 0;
  EXPECT_EQ(f.GFile::Read(&c, 1), kFileOk);
  EXPECT_EQ(c, 'o');
}

TEST(GFileBin, FieldsAreLittleEndian) {
  GFileBin b;
  b.Alloc(32);
  EXPECT_EQ(b.WriteU8(0x81), kFileOk);
  EXPECT_EQ(b.WriteU16(0x1234), kFileOk);
  EXPECT_EQ(b.WriteU32(0xA1B2C3D4u), kFileOk);
  EXPECT_EQ(b.WriteFloat(1.5f), kFileOk);
  EXPECT_EQ(b.WriteDouble(-2.0), kFileOk);
  EXPECT_EQ(b.WriteString("ok"), kFileOk);
  EXPECT_EQ(b.WriteBytes("\x01\x02", 2), kFileOk);
  EXPECT_EQ(b.GetCursor(), 1u + 2 + 4 + 4 + 8 + 3 + 2);
  // WriteString stores its NUL and WriteBytes adds none, which makes 24 bytes. 0x1234 is stored as
  // 34 12, 1.5f (0x3FC00000) as 00 00 c0 3f, and -2.0 is seven zero bytes and c0. The explicit
  // length keeps the embedded NULs in the comparison.
  EXPECT_EQ(Bytes(b).substr(0, 24), std::string("\x81\x34\x12\xd4\xc3\xb2\xa1\x00\x00\xc0\x3f"
                                                "\x00\x00\x00\x00\x00\x00\x00\xc0ok\0\x01\x02",
                                                24));
  b.Seek(0);
  EXPECT_EQ(b.ReadU8(), 0x81);
  EXPECT_EQ(b.ReadU16(), 0x1234);
  EXPECT_EQ(b.ReadU32(), 0xA1B2C3D4u);
  EXPECT_EQ(b.ReadFloat(), 1.5f);
  EXPECT_EQ(b.ReadDouble(), -2.0);
  char s[8];
  EXPECT_EQ(b.ReadString(s, 7), kFileOk);
  EXPECT_STREQ(s, "ok");
  char two[2];
  EXPECT_EQ(b.ReadBytes(two, 2), kFileOk);
  EXPECT_EQ(std::string(two, 2), "\x01\x02");
}

TEST(GFileBin, ReadsAndWritesStopAtTheEnd) {
  GFileBin b;
  Put(b, std::string("\x11\x22\x33", 3));
  b.Seek(1);
  // The bytes 22 33 are the low half, giving 0x3322. Reads take a partial field, while the writes
  // below are all or nothing.
  EXPECT_EQ(b.ReadU32(), 0x3322u);  // what is there, zeros for the rest
  EXPECT_EQ(b.GetCursor(), 3u);
  EXPECT_EQ(b.ReadU8(), 0u);
  EXPECT_EQ(b.ReadDouble(), 0.0);
  char four[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(b.ReadBytes(four, 4), kFileEnd);
  EXPECT_EQ(std::string(four, 4), std::string(4, '\0'));
  b.Seek(0);
  EXPECT_EQ(b.WriteU32(1), kFileEnd);  // nothing written
  EXPECT_EQ(b.GetCursor(), 0u);
  // With its NUL abc needs 4 bytes and the buffer has 3; ab fills it exactly.
  EXPECT_EQ(b.WriteString("abc"), kFileEnd);
  EXPECT_EQ(b.WriteString("ab"), kFileOk);
  EXPECT_EQ(Bytes(b), std::string("ab\0", 3));
  GFileBin none;
  // A read returns its value and so has no code to give: a missing buffer looks like 0.
  EXPECT_EQ(none.ReadU32(), 0u);
  EXPECT_EQ(none.WriteU8(1), kFileNoBuffer);
}

TEST(GFileBin, ReadStringSkipsWhatDoesNotFit) {
  GFileBin b;
  Put(b, std::string("abcdef\0gh\0ij", 12));
  // ReadString's limit leaves out the NUL, so a limit of 10 needs 11 bytes.
  char s[11];
  EXPECT_EQ(b.ReadString(s, 4), kFileOk);
  EXPECT_STREQ(s, "abcd");
  EXPECT_EQ(b.GetCursor(), 7u);  // past the long string's NUL: the next field stays aligned
  EXPECT_EQ(b.ReadString(s, 10), kFileOk);
  EXPECT_STREQ(s, "gh");
  EXPECT_EQ(b.ReadString(s, 10), kFileEnd);  // the buffer ends before a NUL
  EXPECT_STREQ(s, "ij");
  EXPECT_EQ(b.GetCursor(), 12u);
  EXPECT_EQ(b.ReadString(s, 10), kFileEnd);
  EXPECT_STREQ(s, "");
  b.Seek(0);
  EXPECT_EQ(b.ReadString(s, 10), kFileOk);
  EXPECT_STREQ(s, "abcdef");
  EXPECT_EQ(b.ReadString(nullptr, 10), kFileNullArgument);
}

TEST(GFileText, ReadLineNeverPassesTheEnd) {
  GFileText t;
  char line[201];
  EXPECT_EQ(t.ReadLine(line, 200), nullptr);
  Put(t, "800\r\n10");
  EXPECT_STREQ(t.ReadLine(line, 200), "800");
  EXPECT_STREQ(t.ReadLine(line, 200), "10");
  // At the end the result is an empty line, not null, so a loop has to watch the cursor to tell
  // the end from a blank line. Null comes back for a missing buffer or a null target.
  EXPECT_STREQ(t.ReadLine(line, 200), "");
  EXPECT_EQ(t.GetCursor(), 7u);
  Put(t, "ab\r");  // CR as the last byte
  // Looking for an LF after this CR must not read beyond the third byte.
  EXPECT_STREQ(t.ReadLine(line, 200), "ab");
  EXPECT_EQ(t.GetCursor(), 3u);
  EXPECT_STREQ(t.ReadLine(line, 200), "");
  EXPECT_EQ(t.GetCursor(), 3u);
  Put(t, "a\nb\rc\r\n");  // a bare LF is no line end; a bare CR is
  EXPECT_STREQ(t.ReadLine(line, 200), "a\nb");
  EXPECT_STREQ(t.ReadLine(line, 200), "c");
  Put(t, "abcdef\r\nxy\r\n");
  EXPECT_STREQ(t.ReadLine(line, 4), "abcd");  // the rest of a long line comes next
  EXPECT_STREQ(t.ReadLine(line, 2), "ef");  // it filled max exactly: its line end goes with it
  EXPECT_EQ(t.GetCursor(), 8u);
  EXPECT_STREQ(t.ReadLine(line, 200), "xy");
  EXPECT_STREQ(t.ReadLine(line, -5), "");
  EXPECT_EQ(t.ReadLine(nullptr, 5), nullptr);
}

TEST(GFileText, ReadLineCutsBetweenDoubleByteCharacters) {
  GFileText t;
  char line[8];
  // \x82\xa0 and \x82\xa2 are double-byte characters (あ, い).
  Put(t, "a\x82\xa0\x82\xa2\r\n\x82\xa0\x82\xa2\r\n");
  // A limit of 2 would hold a and half a character, so only a is returned and the character starts
  // the next piece. The first line takes 5 bytes plus CR LF, ending at 7; the second adds 4 and 2,
  // ending at 13.
  const char* pieces[] = {"a", "\x82\xa0", "\x82\xa2", "\x82\xa0\x82\xa2"};
  EXPECT_STREQ(t.ReadLine(line, 2), pieces[0]);  // the first character would be cut
  EXPECT_STREQ(t.ReadLine(line, 3), pieces[1]);
  EXPECT_STREQ(t.ReadLine(line, 3), pieces[2]);
  EXPECT_EQ(t.GetCursor(), 7u);
  EXPECT_STREQ(t.ReadLine(line, 4), pieces[3]);  // exactly max bytes: one line, no empty one after
  EXPECT_EQ(t.GetCursor(), 13u);
  // A character wider than max is the one cut that cannot be avoided.
  Put(t, "\x82\xa0\r\n");
  EXPECT_STREQ(t.ReadLine(line, 1), "\x82");
}

TEST(GFileText, WritesKeepOneByteFreeAndCountLines) {
  GFileText t;
  EXPECT_EQ(t.Write("a"), kFileNoBuffer);
  ASSERT_EQ(t.Create(10), kFileOk);
  EXPECT_EQ(t.Write(nullptr), kFileNullArgument);
  // Ten bytes would leave none free in a buffer of 10. The text is refused whole, not cut, so the
  // next two writes still start from 0 and reach 9.
  EXPECT_EQ(t.Write("0123456789"), kFileEnd);
  EXPECT_EQ(t.Write("01234"), kFileOk);
  EXPECT_EQ(t.Write("5678"), kFileOk);
  EXPECT_EQ(t.Write("9"), kFileEnd);  // 9 bytes in all
  EXPECT_EQ(t.GetCursor(), 9u);

  ASSERT_EQ(t.Create(100), kFileOk);
  EXPECT_EQ(t.GetLineCount(), 0);
  EXPECT_EQ(t.WriteLine("ab"), kFileOk);
  EXPECT_EQ(t.Write("xyz"), kFileOk);
  EXPECT_EQ(t.GetColumn(), 3);
  EXPECT_EQ(t.GetLineCount(), 1);
  EXPECT_EQ(t.NewLines(2), kFileOk);
  EXPECT_EQ(t.NewLines(-3), kFileOk);  // nothing
  EXPECT_EQ(t.GetLineCount(), 3);
  // Sixty line ends need 120 bytes, more than the buffer has. None is written, and the count stays
  // at 3.
  EXPECT_EQ(t.NewLines(60), kFileEnd);
  EXPECT_EQ(t.GetLineCount(), 3);
  t.Seek(static_cast<int32_t>(t.GetCursor()));
  EXPECT_EQ(t.GetLineCount(), 3);  // counted afresh
  EXPECT_EQ(t.GetColumn(), 0);
  EXPECT_EQ(t.Write("ab"), kFileOk);
  EXPECT_EQ(t.PadToColumn(6), kFileOk);
  EXPECT_EQ(t.GetColumn(), 6);
  // A column left of the cursor moves it back within the line, and a negative one counts as 0.
  EXPECT_EQ(t.PadToColumn(1), kFileOk);
  EXPECT_EQ(t.GetColumn(), 1);
  EXPECT_EQ(t.PadToColumn(-4), kFileOk);
  EXPECT_EQ(t.GetColumn(), 0);
  EXPECT_EQ(t.PadToColumn(500), kFileEnd);
  // The cursor is back at 11, the start of the last line, so the padded text lies outside the
  // compared range.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(t.GetBuffer()), t.GetCursor()), "ab\r\nxyz\r\n\r\n");

  // A reused object starts afresh.
  ASSERT_EQ(t.Create(100), kFileOk);
  EXPECT_EQ(t.GetCursor(), 0u);
  EXPECT_EQ(t.GetLineCount(), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(t.GetBuffer()), 100), std::string(100, '\0'));
}

TEST(GFileText, SaveAndLoadAPositionFile) {
  TempDir dir;
  GFileText out;
  out.Create(10000);
  out.Write("120");
  out.NewLines(1);
  out.Write("-40");
  // Only the 8 bytes before the cursor are saved, not the 10000 allocated.
  ASSERT_EQ(out.Save((dir / "Window.ini").c_str()), kFileOk);
  EXPECT_EQ(dir.Read("Window.ini"), "120\r\n-40");
  GFileText in;
  ASSERT_EQ(in.Load((dir / "window.ini").c_str()), kFileOk);
  char line[201];
  EXPECT_STREQ(in.ReadLine(line, 200), "120");
  EXPECT_STREQ(in.ReadLine(line, 200), "-40");
  EXPECT_EQ(in.Load((dir / "missing.ini").c_str()), kFileOpenFailed);
  // A count kept from writing does not outlive a reload.
  out.Create(100);
  out.WriteLine("x");
  EXPECT_EQ(out.GetLineCount(), 1);
  ASSERT_EQ(out.LoadFromFile((dir / "window.ini").c_str(), 0), kFileOk);
  // The loaded text contains a line end, but the cursor is at 0 with no lines before it.
  EXPECT_EQ(out.GetLineCount(), 0);
}

}  // namespace
