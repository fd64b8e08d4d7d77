#include "app/MODataFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/MOSysConfig.h"
#include "app/MOSysSave.h"
#include "tests/app/RecordFileSupport.h"

namespace {

class MODataFileTest : public record_support::ProgramDir {};

// The process's peak resident size so far, in bytes.
int64_t PeakResident() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return int64_t{usage.ru_maxrss} * 1024;
}

// Files far longer than any the game writes, in place of the save file and
// of the system file (sparse, so they cost no disk): neither is read, each is
// kept aside and told, and the peak memory hardly moves. The second starts
// with a good system file, which a 32-bit size would read alone.
TEST_F(MODataFileTest, OversizedFilesAreKeptAsideUnread) {
  ASSERT_TRUE(std::make_unique<MOSysConfig>()->Save());
  const std::string goodSystem = dir.Read(MOSysConfig::kFileName);
  ASSERT_EQ(goodSystem.size(), 66332u);
  struct Case {
    const char* name;
    const std::string start;
    uintmax_t size;
  };
  const Case cases[] = {
      {MOSysSave::kFileName, "", uintmax_t{3} << 30},
      {MOSysConfig::kFileName, goodSystem, (uintmax_t{4} << 30) + 66332},
  };
  CollectBoxes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir / c.name);
    dir.Write(c.name, c.start);
    std::filesystem::resize_file(dir / c.name, c.size);
    boxes.clear();
    const int64_t peak = PeakResident();
    testing::internal::CaptureStderr();
    const bool read = std::string(c.name) == MOSysSave::kFileName ? std::make_unique<MOSysSave>()->Load()
                                                                   : std::make_unique<MOSysConfig>()->Load();
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(read);
    EXPECT_LT(PeakResident() - peak, int64_t{32} << 20) << "bytes more at the peak";
    const std::string kept = ExpectKeptAsideAndTold(c.name);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(std::filesystem::file_size(dir / kept), c.size);
    std::filesystem::remove(dir / kept);
  }
}

}  // namespace
