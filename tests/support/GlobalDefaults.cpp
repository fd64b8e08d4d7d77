#include "support/GlobalDefaults.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/FontLibrary.h"
#include "support/TempDir.h"

namespace testing_support {
namespace {

class DefaultsBeforeEachTest : public ::testing::EmptyTestEventListener {
 public:
  explicit DefaultsBeforeEachTest(std::initializer_list<ResetFloor> floors) : floors_(floors) {}

 private:
  void OnTestProgramStart(const ::testing::UnitTest&) override {
    plat::SetDefaultFontConfig(FixturePath("fonts/fonts.conf"));
  }
  void OnTestStart(const ::testing::TestInfo&) override {
    if (floors_.empty()) return;
    floors_.front()();
    for (size_t i = floors_.size() - 1; i > 0; --i) floors_[i]();
  }

  std::vector<ResetFloor> floors_;
};

}  // namespace

bool StartEachTestFromTheDefaults(std::initializer_list<ResetFloor> floors) {
  ::testing::UnitTest::GetInstance()->listeners().Append(new DefaultsBeforeEachTest(floors));
  return true;
}

}  // namespace testing_support
