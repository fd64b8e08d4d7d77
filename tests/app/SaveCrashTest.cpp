// A child process writes the system file and is killed (SIGKILL) at a random
// instant around the write: the file is always the old one or the new one,
// never a mixture, a shorter file or none.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>

#include "app/MOSysConfig.h"
#include "tests/app/RecordFileSupport.h"

namespace {

class SaveCrashTest : public record_support::ProgramDir {};

// A block whose flags and read marks all carry the generation.
void Stamp(MOSystemData* d, int32_t generation) {
  for (int32_t& f : d->globalFlags) f = generation;
  std::memset(d->readMarks, generation & 0xFF, sizeof d->readMarks);
}

// The generation of a consistent file, -1 for anything else.
int32_t GenerationOnDisk() {
  auto config = std::make_unique<MOSysConfig>();
  if (!config->Load()) return -1;
  const MOSystemData* d = config->GetData();
  int32_t g = d->globalFlags[0];
  for (int32_t f : d->globalFlags)
    if (f != g) return -1;
  for (uint8_t m : d->readMarks)
    if (m != (g & 0xFF)) return -1;
  return g;
}

void SleepMicros(long us) {
  struct timespec ts {us / 1000000, (us % 1000000) * 1000};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

TEST_F(SaveCrashTest, KilledSaveLeavesTheOldOrTheNewFile) {
  auto config = std::make_unique<MOSysConfig>();
  Stamp(config->GetData(), 0);
  ASSERT_TRUE(config->Save());

  // Kill instants spread over a little more than one save.
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(config->Save());
  long saveUs = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count() / 3;
  std::uniform_int_distribution<long> delay(0, saveUs + saveUs / 4);
  std::mt19937 random(20261218);

  int32_t generation = 0;
  int kept = 0, replaced = 0;
  for (int run = 0; run < 1000; ++run) {
    Stamp(config->GetData(), generation + 1);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(config->Save() ? 0 : 1);
    SleepMicros(delay(random));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;

    int32_t found = GenerationOnDisk();
    ASSERT_TRUE(found == generation || found == generation + 1) << "run " << run << " found " << found;
    if (found == generation) {
      ++kept;
    } else {
      ++replaced;
      generation = found;
    }
    // A killed write leaves its temporary file behind; only the temporary.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      std::string name = entry.path().filename().string();
      if (name != MOSysConfig::kFileName) {
        ASSERT_EQ(name.rfind(std::string(MOSysConfig::kFileName) + ".tmp-", 0), 0u) << name;
        std::filesystem::remove(entry.path());
      }
    }
  }
  // Both outcomes happened, so the kills landed before and after the rename.
  EXPECT_GT(kept, 0);
  EXPECT_GT(replaced, 0);
  RecordProperty("kept", kept);
  RecordProperty("replaced", replaced);
}

}  // namespace
