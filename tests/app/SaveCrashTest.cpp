// A child process writes the system file and is killed (SIGKILL) at a random
// instant around the write: the file is always the old one or the new one,
// never a mixture, a shorter file or none. Four workers, each in a folder of
// its own, share the 1,000 runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/MOSysConfig.h"
#include "framework/GSecret.h"
#include "graphics/MODefaultGraphicsHost.h"
#include "support/TempDir.h"

namespace {

constexpr int kRuns = 1000;
constexpr int kWorkers = 4;

// A block whose flags and read marks all carry the generation.
void Stamp(MOSystemData* d, int32_t generation) {
  for (int32_t& f : d->globalFlags) f = generation;
  std::memset(d->readMarks, generation & 0xFF, sizeof d->readMarks);
}

// The generation of a consistent file, -1 for anything else. Buffers are
// reused: forks stay cheap when the forking process's memory does not grow.
class DiskReader {
 public:
  explicit DiskReader(std::string path) : path_(std::move(path)), file_(kFile + 1), plain_(kPayload) {}

  int32_t Generation() {
    int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    size_t got = 0;
    ssize_t r;
    while ((r = read(fd, file_.data() + got, file_.size() - got)) > 0) got += static_cast<size_t>(r);
    close(fd);
    uint32_t length = 0;
    if (got != kFile || secret_.Decode(file_.data(), kContainer, plain_.data(), kPayload, &length) != kFileOk ||
        length != kPayload)
      return -1;
    const auto* d = reinterpret_cast<const MOSystemData*>(plain_.data());
    int32_t g = d->globalFlags[0];
    for (int32_t f : d->globalFlags)
      if (f != g) return -1;
    for (uint8_t m : d->readMarks)
      if (m != (g & 0xFF)) return -1;
    return g;
  }

 private:
  static constexpr size_t kPayload = sizeof(MOSystemData);
  static constexpr size_t kContainer = kPayload + 20;
  static constexpr size_t kFile = kContainer + 12;  // and its check
  std::string path_;
  std::vector<uint8_t> file_;
  std::vector<uint8_t> plain_;
  GSecret secret_;
};

void SleepMicros(long us) {
  struct timespec ts {us / 1000000, (us % 1000000) * 1000};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

struct Outcome {
  int32_t failedRun = -1;  // the run that found a bad file, -1 for none
  int32_t found = 0;       // what it found
  int32_t expected = 0;    // the old generation then
  int32_t kept = 0;
  int32_t replaced = 0;
  int32_t strayFiles = 0;  // files other than the system file and its temporaries
};

// `runs` kills of a saving child in `folder`, at instants up to a little more
// than one save's time.
Outcome KillLoop(const std::string& folder, int runs, uint32_t seed) {
  Outcome out;
  MODefaultGraphicsHost::Instance().SetBasePath((folder + "/").c_str());
  auto config = std::make_unique<MOSysConfig>();
  Stamp(config->GetData(), 0);
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) config->Save();
  long saveUs = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count() / 3;
  std::uniform_int_distribution<long> delay(0, saveUs + saveUs / 4);
  std::mt19937 random(seed);
  const std::string fileName = MOSysConfig::kFileName;
  const std::string tmpPrefix = fileName + ".tmp-";
  DiskReader reader(folder + "/" + fileName);

  int32_t generation = reader.Generation();
  for (int run = 0; run < runs; ++run) {
    Stamp(config->GetData(), generation + 1);
    pid_t child = fork();
    if (child == 0) _exit(config->Save() ? 0 : 1);
    SleepMicros(delay(random));
    if (child > 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    int32_t found = reader.Generation();
    if (found != generation && found != generation + 1) {
      out.failedRun = run;
      out.found = found;
      out.expected = generation;
      return out;
    }
    if (found == generation) {
      ++out.kept;
    } else {
      ++out.replaced;
      generation = found;
    }
    // A killed write leaves its temporary file behind.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      std::string name = entry.path().filename().string();
      if (name == fileName) continue;
      if (name.rfind(tmpPrefix, 0) != 0) ++out.strayFiles;
      std::filesystem::remove(entry.path());
    }
  }
  return out;
}

// In memory when the system has it: the kill instants then spread over the
// write and the rename rather than over the disk flush, and runs are quick.
std::unique_ptr<testing_support::TempDir> MakeDir() {
  const char* old = std::getenv("TMPDIR");
  std::string saved = old ? old : "";
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec)) setenv("TMPDIR", "/dev/shm", 1);
  auto dir = std::make_unique<testing_support::TempDir>();
  if (old)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
  return dir;
}

TEST(SaveCrash, KilledSaveLeavesTheOldOrTheNewFile) {
  std::unique_ptr<testing_support::TempDir> tmp = MakeDir();
  const testing_support::TempDir& dir = *tmp;
  struct Worker {
    pid_t pid;
    int pipe;
  };
  std::vector<Worker> workers;
  for (int w = 0; w < kWorkers; ++w) {
    std::string folder = dir / ("w" + std::to_string(w));
    std::filesystem::create_directory(folder);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      Outcome out = KillLoop(folder, kRuns / kWorkers, 20261218u + w);
      ssize_t put = write(fds[1], &out, sizeof out);
      _exit(put == sizeof out ? 0 : 1);
    }
    close(fds[1]);
    workers.push_back({pid, fds[0]});
  }
  int kept = 0, replaced = 0;
  for (const Worker& w : workers) {
    Outcome out;
    ssize_t got = read(w.pipe, &out, sizeof out);
    close(w.pipe);
    int status = 0;
    waitpid(w.pid, &status, 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof out)) << "worker " << w.pid << " status " << status;
    EXPECT_EQ(out.failedRun, -1) << "found generation " << out.found << " where " << out.expected << " or "
                                 << out.expected + 1 << " belonged";
    EXPECT_EQ(out.strayFiles, 0);
    kept += out.kept;
    replaced += out.replaced;
  }
  EXPECT_EQ(kept + replaced, kRuns);
  // Both outcomes happened: kills landed before and after the rename.
  EXPECT_GT(kept, 0);
  EXPECT_GT(replaced, 0);
  RecordProperty("kept", kept);
  RecordProperty("replaced", replaced);
}

}  // namespace
