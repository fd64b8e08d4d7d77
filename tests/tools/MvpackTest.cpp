/*
 * Tests the mvpack tool by calling its Main inside the test program; the tool's source is included
 * whole, and the define must come before it to take effect there. Each test that needs files works
 * in its own TempDir and checks exit codes, captured output and what is left on disk. Code 1
 * stands for work that failed and 2 for wrong usage.
 */
#define MVPACK_NO_MAIN
#include "tools/mvpack.cpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TempDir.h"
#include "support/ToolRun.h"

namespace {

using testing_support::TempDir;

using Result = testing_support::ToolResult;

Result RunTool(std::vector<std::string> args) {
  return testing_support::RunToolMain("mvpack", mvpack::Main, std::move(args));
}

TEST(Mvpack, PacksListsAndExtracts) {
  TempDir dir;
  dir.Write("in/A.eog", "0123456789");
  dir.Write("in/\xe8\xa1\xa8.eog", "xyz");  // "表.eog"
  Result r = RunTool({"pack", dir / "v.pck", dir / "in/A.eog", dir / "in/\xe8\xa1\xa8.eog"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The pack is the format's own: count, records, names, data.
  EXPECT_EQ(dir.Read("v.pck").substr(0, 4), std::string("\x02\0\0\0", 4));
  // Names start at 28, after the count (4) and two records of 12. They take 6 + 7 bytes and the
  // data 10 + 3, which makes 26. The second name is stored in Shift-JIS, where its first character
  // ends in the backslash byte 0x5c. The literal is split before the digits because "\00" and "1"
  // would otherwise join into one octal escape.
  EXPECT_EQ(dir.Read("v.pck").substr(28), std::string("A.eog\0\x95\x5c.eog\0" "0123456789xyz", 26));
  r = RunTool({"list", dir / "v.pck"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The first two columns are offset and size: data starts at 28 + 13 = 41, and the second entry
  // at 41 + 10 = 51. Names come back as UTF-8.
  EXPECT_EQ(r.out, "        41         10          0  A.eog\n"
                   "        51          3          0  \xe8\xa1\xa8.eog\n");
  // The entry is stored as A.eog, so this also checks that lookup ignores case.
  r = RunTool({"extract", dir / "v.pck", "a.EOG", dir / "out.eog"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(dir.Read("out.eog"), "0123456789");

  EXPECT_EQ(RunTool({"extract", dir / "v.pck", "none.eog", dir / "x"}).code, 1);
  EXPECT_EQ(RunTool({"list", dir / "missing.pck"}).code, 1);
  r = RunTool({"pack", dir / "w.pck", dir / "in/A.eog", dir / "missing.eog"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("missing.eog"), std::string::npos);
  // A missing input must not leave a partial pack behind.
  EXPECT_FALSE(dir.Exists("w.pck"));
  // Names that differ only in case count as duplicates, as lookup could not tell them apart.
  dir.Write("other/a.EOG", "dup");
  EXPECT_EQ(RunTool({"pack", dir / "w.pck", dir / "in/A.eog", dir / "other/a.EOG"}).code, 1);
}

TEST(Mvpack, AnOutputThatIsAnInputIsRefusedAndKept) {
  TempDir dir;
  dir.Write("in/a.eog", "aaaa");
  dir.Write("in/b.eog", "bb");
  std::filesystem::create_hard_link(dir / "in/a.eog", dir / "alias.pck");
  // The same file by its own path, by a hard link and by a detour through "..": comparing path
  // strings would catch only the first.
  for (const std::string& out : {dir / "in/a.eog", dir / "alias.pck", dir / "in/../in/a.eog"}) {
    SCOPED_TRACE(out);
    Result r = RunTool({"pack", out, dir / "in/a.eog", dir / "in/b.eog"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("also an input"), std::string::npos);
    EXPECT_EQ(dir.Read("in/a.eog"), "aaaa");
  }
}

TEST(Mvpack, ExtractWithoutOutWritesTheBaseNameHere) {
  TempDir dir;
  // A pack made by hand whose entry names folders: count, record (id, offset, size), name, data.
  auto packOf = [](const std::string& name) {
    const std::string names = name + '\0';
    // For "../evil.eog" the name takes 11 + 1 bytes, so the data starts at 4 + 12 + 12 = 28.
    const uint32_t offset = static_cast<uint32_t>(4 + 12 + names.size());
    std::string p("\x01\0\0\0", 4);
    for (uint32_t v : {0u, offset, 3u}) p += std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    return p + names + "bad";
  };
  std::filesystem::create_directory(dir / "work");
  const std::filesystem::path before = std::filesystem::current_path();
  // Without an output argument the tool writes to the current folder. That setting is
  // process-wide, so it is put back before the directory is removed.
  std::filesystem::current_path(dir / "work");
  struct Case {
    const char* entry;
    const char* written;  // in the current folder; null: refused
  } cases[] = {
      {"../evil.eog", "evil.eog"},
      {"/tmp/abs.eog", "abs.eog"},
      {"se\\deep\\voice.eog", "voice.eog"},
      {"sub/..", nullptr},
      {"sub/.", nullptr},
      {"sub/", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    dir.Write("p.pck", packOf(c.entry));
    Result r = RunTool({"extract", dir / "p.pck", c.entry});
    if (c.written) {
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(dir.Read(std::string("work/") + c.written), "bad");
    } else {
      EXPECT_NE(r.code, 0);
    }
  }
  EXPECT_FALSE(dir.Exists("evil.eog"));
  std::filesystem::current_path(before);
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir / "work")) entries += e.is_regular_file();
  // One file for each of the three accepted entries; the refused ones leave none.
  EXPECT_EQ(entries, 3);
}

TEST(Mvpack, ScramblesAndRestores) {
  TempDir dir;
  std::string plain(5000, '\0');
  // 7 is odd, so every byte value occurs within each 256 bytes.
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>(i * 7);
  dir.Write("pic.png", plain);
  ASSERT_EQ(RunTool({"scramble", dir / "pic.png", dir / "pic.gax"}).code, 0);
  std::string box = dir.Read("pic.gax");
  ASSERT_EQ(box.size(), plain.size() + 20);
  EXPECT_EQ(box.substr(0, 4), std::string("\0\0\0\x01", 4));
  ASSERT_EQ(RunTool({"unscramble", dir / "pic.gax", dir / "back.png"}).code, 0);
  EXPECT_EQ(dir.Read("back.png"), plain);

  // The plain file starts with 0, 7, 14, 21, which does not match the tag checked above.
  Result r = RunTool({"unscramble", dir / "pic.png", dir / "x.png"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("wrong format tag"), std::string::npos);
  dir.Write("short.gax", "abc");
  EXPECT_EQ(RunTool({"unscramble", dir / "short.gax", dir / "x.png"}).code, 1);
  dir.Write("empty.png", "");
  EXPECT_EQ(RunTool({"scramble", dir / "empty.png", dir / "x.gax"}).code, 1);
  EXPECT_FALSE(dir.Exists("x.png"));
}

TEST(Mvpack, UsageErrors) {
  EXPECT_EQ(RunTool({}).code, 2);
  EXPECT_EQ(RunTool({"pack", "only.pck"}).code, 2);
  EXPECT_EQ(RunTool({"frobnicate"}).code, 2);
  Result r = RunTool({"--help"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("usage: mvpack"), std::string::npos);
}

}  // namespace
