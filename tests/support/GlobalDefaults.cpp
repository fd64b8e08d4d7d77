/*
 * Registers a googletest listener that undoes what earlier tests changed. At program start it sets
 * the test fonts, then records the environment. At each test start it restores that record first,
 * then calls the floors' resets.
 */
#include "support/GlobalDefaults.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/FontLibrary.h"
#include "support/TempDir.h"

namespace testing_support {
namespace {

std::map<std::string, std::string> Environment() {
  std::map<std::string, std::string> variables;
  for (char** e = environ; *e; ++e) {
    const char* equals = std::strchr(*e, '=');
    // Splits at the first '=', so "A=b=c" gives A the value "b=c".
    if (equals) variables[std::string(*e, static_cast<size_t>(equals - *e))] = equals + 1;
  }
  return variables;
}

// Puts the environment back as it was; nothing is set when nothing changed.
void RestoreEnvironment(const std::map<std::string, std::string>& before) {
  // Works from a copy, because unsetenv and setenv alter environ while the loops run.
  const std::map<std::string, std::string> now = Environment();
  for (const auto& [name, value] : now)
    if (!before.count(name)) unsetenv(name.c_str());
  for (const auto& [name, value] : before) {
    const auto it = now.find(name);
    if (it == now.end() || it->second != value) setenv(name.c_str(), value.c_str(), 1);
  }
}

class DefaultsBeforeEachTest : public ::testing::EmptyTestEventListener {
 public:
  explicit DefaultsBeforeEachTest(std::initializer_list<ResetFloor> floors) : floors_(floors) {}

 private:
  void OnTestProgramStart(const ::testing::UnitTest&) override {
    plat::SetDefaultFontConfig(FixturePath("fonts/fonts.conf"));
    environment_ = Environment();
  }
  void OnTestStart(const ::testing::TestInfo&) override {
    RestoreEnvironment(environment_);
    if (floors_.empty()) return;
    floors_.front()();
    // Stops before index 0, already reset above: three floors run as 0, 2, 1.
    for (size_t i = floors_.size() - 1; i > 0; --i) floors_[i]();
  }

  std::vector<ResetFloor> floors_;
  std::map<std::string, std::string> environment_;  // as the program started
};

}  // namespace

// The listener list takes ownership of the new object, and googletest deletes it.
bool StartEachTestFromTheDefaults(std::initializer_list<ResetFloor> floors) {
  ::testing::UnitTest::GetInstance()->listeners().Append(new DefaultsBeforeEachTest(floors));
  return true;
}

}  // namespace testing_support
