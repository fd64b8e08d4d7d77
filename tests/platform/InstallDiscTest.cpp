/*
 * Checks how the mount point of an install disc is found by its label, in mountinfo text written
 * by hand. Device makes an empty file and a label link to it in a temporary folder, MountLine
 * names that file as a mount's source, and Find matches the text against those links. A hit comes
 * back with a slash at its end, a miss as an empty string.
 */
#include "platform/InstallDisc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/TempDir.h"

namespace {

using testing_support::TempDir;

// The optional field shared:9 comes before the lone dash; type and source are the two fields after
// it.
std::string MountLine(int id, const std::string& mountPoint, const std::string& type, const std::string& source) {
  return std::to_string(id) + " 1 11:0 / " + mountPoint + " ro,relatime shared:9 - " + type + " " + source +
         " ro\n";
}

class InstallDiscTest : public ::testing::Test {
 protected:
  // A stand-in device and its label link.
  std::string Device(const std::string& name, const std::string& linkName = "") {
    dir.Write("dev/" + name, "");
    std::filesystem::create_directories(dir / "by-label");
    // The link name is used as given, so a caller writes a blank in a label as \x20.
    if (!linkName.empty()) std::filesystem::create_symlink(dir / ("dev/" + name), dir / ("by-label/" + linkName));
    return dir / ("dev/" + name);
  }
  std::string Find(const std::string& mountinfo, const char* label = "MORVELIN") {
    return plat::FindInstallDiscIn(mountinfo, dir / "by-label", label);
  }
  TempDir dir;
};

TEST_F(InstallDiscTest, EscapesAreDecoded) {
  EXPECT_EQ(plat::DecodeMountField("/media/my\\040disc\\134x"), "/media/my disc\\x");
  // An octal escape takes three digits from 0 to 7: \04 is too short and \999 is not octal, so
  // both stay as they are.
  EXPECT_EQ(plat::DecodeMountField("\\04"), "\\04");
  EXPECT_EQ(plat::DecodeMountField("a\\999"), "a\\999");
  EXPECT_EQ(plat::DecodeLabelName("MY\\x20DISC"), "MY DISC");
  EXPECT_EQ(plat::DecodeLabelName("a\\x2"), "a\\x2");
}

TEST_F(InstallDiscTest, FirstOpticalMountWithTheLabelInAnyCase) {
  const std::string other = Device("sr0", "OTHER");
  const std::string disc = Device("sr1", "morvelin");
  const std::string usb = Device("sdb1", "MORVELIN\\x20");  // a label with a blank: not ours
  const std::string ext = Device("sdc1");
  const std::string mountinfo = "garbage line\n" + MountLine(20, "/", "ext4", "/dev/sda1") +
                                MountLine(21, "/media/a", "iso9660", other) +
                                MountLine(22, "/media/b", "vfat", usb) +
                                MountLine(23, "/media/my\\040game", "udf", disc) +
                                MountLine(24, "/media/c", "iso9660", disc) + MountLine(25, "/media/d", "ext4", ext);
  // Mount 21 is a disc with another label and 22 is vfat, so 23 is the first match, ahead of 24
  // with the same disc; its \040 becomes a blank.
  EXPECT_EQ(Find(mountinfo), "/media/my game/");
  EXPECT_EQ(Find(mountinfo, "Morvelin"), "/media/my game/");
  EXPECT_EQ(Find(mountinfo, "OTHER"), "/media/a/");
  EXPECT_EQ(Find(mountinfo, "MORVELIN "), "");  // vfat is no disc
  EXPECT_EQ(Find(mountinfo, ""), "");
  EXPECT_EQ(Find(""), "");
  EXPECT_EQ(Find(MountLine(26, "relative", "iso9660", disc)), "");
}

// An image made by genisoimage, read through its own volume descriptor when
// no label link names it.
TEST_F(InstallDiscTest, Iso9660LabelFromTheVolumeDescriptor) {
  dir.Write("content/setup/bgm/01.eog", "x");
  const std::string image = dir / "disc.iso";
  const std::string cmd = "genisoimage -quiet -V Morvelin -o '" + image + "' '" + (dir / "content") + "' 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "genisoimage (scripts/setup.sh installs it)";
  EXPECT_EQ(plat::ReadIso9660Label(image), "Morvelin");
  EXPECT_EQ(plat::ReadIso9660Label(dir / "content/setup/bgm/01.eog"), "");
  EXPECT_EQ(plat::ReadIso9660Label(dir / "missing"), "");
  // The link folder stays empty, so the label must come from the image itself, again matched in
  // any case.
  std::filesystem::create_directories(dir / "by-label");
  EXPECT_EQ(Find(MountLine(30, "/mnt/cd", "iso9660", image)), "/mnt/cd/");
  EXPECT_EQ(Find(MountLine(30, "/mnt/cd", "udf", image)), "");  // udf only by its link
}

TEST_F(InstallDiscTest, TheOverrideStandsInForTheMounts) {
  plat::SetInstallDiscForTests("/tmp/disc/");
  EXPECT_EQ(plat::FindInstallDisc("MORVELIN"), "/tmp/disc/");
  // The override outlives the call that set it, so it must be cleared before a real search.
  plat::ClearInstallDiscForTests();
  // This machine mounts no such disc.
  EXPECT_EQ(plat::FindInstallDisc("MORVELIN-NO-SUCH-LABEL"), "");
}

}  // namespace
