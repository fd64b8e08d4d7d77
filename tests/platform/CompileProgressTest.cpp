/*
 * Checks two helpers against known input: the throttle on compile progress lines, timed by a
 * driven clock, and the listing of a folder's files under Shift-JIS names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/CompileProgress.h"
#include "platform/DirectoryList.h"
#include "support/TempDir.h"

namespace {

class Lines : public plat::CompileProgress {
 public:
  // The text is copied into a string, so the record does not depend on how long the caller's
  // pointer stays valid.
  void Show(const char* line) override { shown.push_back(line); }
  std::vector<std::string> shown;
};

TEST(CompileProgress, ShowsAtMostThirtyTimesASecondAndNothingWithoutADisplay) {
  plat::DriveClock(1000);
  EXPECT_FALSE(plat::CompileProgressDue());
  plat::ShowCompileProgress("ignored");
  Lines lines;
  plat::SetCompileProgress(&lines);
  EXPECT_TRUE(plat::CompileProgressDue());
  plat::ShowCompileProgress("a");
  EXPECT_FALSE(plat::CompileProgressDue());
  // Thirty a second leaves 33 whole milliseconds between lines: 32 after "a" is too early, and one
  // more makes the next line due.
  plat::AdvanceClock(32);
  EXPECT_FALSE(plat::CompileProgressDue());
  plat::AdvanceClock(1);
  EXPECT_TRUE(plat::CompileProgressDue());
  plat::ShowCompileProgress("b");
  // Unregisters the display, a local object, before it goes away; "c" then has nowhere to go.
  plat::SetCompileProgress(nullptr);
  plat::ShowCompileProgress("c");
  plat::ReleaseClock();
  EXPECT_EQ(lines.shown, (std::vector<std::string>{"a", "b"}));
}

TEST(DirectoryList, FilesOnlySortedInShiftJis) {
  testing_support::TempDir dir;
  dir.Write("Pics/b.png", "x");
  dir.Write("Pics/A.png", "x");
  dir.Write("Pics/\xE7\x94\xBB.png", "x");  // 画 in UTF-8
  dir.Write("Pics/folder/c.png", "x");
  std::vector<plat::DirectoryEntry> files;
  // The folder is asked for as "pics" but stands on disk as "Pics", so the lookup has to ignore
  // case. The nested folder and the file in it are not listed, which leaves three names.
  ASSERT_TRUE(plat::ListFiles((dir.path() + "/pics").c_str(), &files));
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].name, "A.png");
  EXPECT_EQ(files[1].name, "b.png");
  EXPECT_EQ(files[2].name, "\x89\xE6.png");
  for (const auto& f : files) EXPECT_TRUE(f.converted);
  // A missing folder and a path that names a file both report failure, not an empty list.
  EXPECT_FALSE(plat::ListFiles((dir.path() + "/missing").c_str(), &files));
  EXPECT_FALSE(plat::ListFiles((dir.path() + "/Pics/b.png").c_str(), &files));
}

}  // namespace
