#include "platform/GfxWorkers.h"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace plat::gfx::detail {

namespace {

// Cleared when the pool is gone at exit: later drawing (from destructors of
// other static objects) runs on the calling thread.
std::atomic<bool> g_poolAlive{false};

using Clock = std::chrono::steady_clock;
// Workers look for the next job this long before they sleep; the caller
// waits this long for items in flight before it sleeps.
constexpr auto kWorkerSpin = std::chrono::microseconds(50);
constexpr auto kCallerSpin = std::chrono::microseconds(200);
// Helpers woken ahead of a job (PrepareParallel) look for it this long.
constexpr auto kReadySpin = std::chrono::microseconds(300);
constexpr int kMaxItems = 1 << 20;  // items of one job on the pool

// Spins until ready() or the time is up; true when ready.
template <typename Ready>
bool SpinFor(Clock::duration limit, Ready ready) {
  const Clock::time_point end = Clock::now() + limit;
  for (;;) {
    for (int i = 0; i < 32; ++i) {
      if (ready()) return true;
      _mm_pause();
    }
    if (Clock::now() >= end) return ready();
  }
}

// A job's items are claimed from one counter that also carries the job's
// number, so a worker that wakes late claims nothing of a finished job, and
// the caller waits only for claimed items, never for workers that have not
// woken yet. Workers and the caller sleep on futex words (atomic wait), never
// on a shared lock, and spin briefly first.
class Pool {
 public:
  Pool() { g_poolAlive.store(true); }
  ~Pool() {
    g_poolAlive.store(false);
    quit_.store(true);
    generation_.fetch_add(1);
    generation_.notify_all();
    for (auto& t : threads_) t.join();
  }

  // Helpers woken with no job: they look for one for kReadySpin.
  void Prepare(int threads) {
    std::unique_lock<std::mutex> turn(run_, std::try_to_lock);
    const int helpers = std::min(threads - 1, MachineThreads() - 1);
    if (!turn.owns_lock() || helpers <= 0) return;
    Spawn(helpers);
    const uint32_t generation = generation_.load(std::memory_order_relaxed) + 1;
    job_.store(nullptr, std::memory_order_relaxed);
    helpers_.store(helpers, std::memory_order_relaxed);
    claim_.store(ClaimWord(generation, 0, 0), std::memory_order_relaxed);
    generation_.store(generation);
    if (sleepers_.load() > 0) generation_.notify_all();
  }

  void Run(int count, int threads, const std::function<void(int)>& job) {
    std::lock_guard<std::mutex> turn(run_);
    const int helpers = std::min({threads - 1, count - 1, MachineThreads() - 1});
    if (helpers <= 0) {
      for (int i = 0; i < count; ++i) job(i);
      return;
    }
    Spawn(helpers);
    const uint32_t generation = generation_.load(std::memory_order_relaxed) + 1;
    job_.store(&job, std::memory_order_relaxed);
    helpers_.store(helpers, std::memory_order_relaxed);
    done_.store(0, std::memory_order_relaxed);
    claim_.store(ClaimWord(generation, count, 0), std::memory_order_relaxed);
    generation_.store(generation);
    if (sleepers_.load() > 0) generation_.notify_all();
    Take(&job, generation);
    // Items that others claimed: at most one item's time.
    if (!SpinFor(kCallerSpin, [&] { return done_.load(std::memory_order_acquire) >= count; })) {
      callerAsleep_.store(true);
      for (int d = done_.load(); d < count; d = done_.load()) done_.wait(d);
      callerAsleep_.store(false, std::memory_order_relaxed);
    }
  }

 private:
  // Under run_.
  void Spawn(int helpers) {
    while (static_cast<int>(threads_.size()) < helpers) {
      const int index = static_cast<int>(threads_.size());
      threads_.emplace_back([this, index] { Work(index); });
    }
  }

  // The claim counter: the job's number (low 24 bits), its item count and
  // the next item, so that a claim checks all three at once.
  static uint64_t ClaimWord(uint32_t generation, int count, int next) {
    return static_cast<uint64_t>(generation & 0xFFFFFFu) << 40 | static_cast<uint64_t>(count) << 20 |
           static_cast<uint64_t>(next);
  }

  void Take(const std::function<void(int)>* job, uint32_t generation) {
    uint64_t c = claim_.load(std::memory_order_acquire);
    for (;;) {
      // A claim never takes an item of another job.
      const int count = static_cast<int>((c >> 20) & (kMaxItems - 1)), next = static_cast<int>(c & (kMaxItems - 1));
      if ((c >> 40) != (generation & 0xFFFFFFu) || next >= count) return;
      if (!claim_.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel)) continue;
      (*job)(next);
      if (done_.fetch_add(1) + 1 == count && callerAsleep_.load()) done_.notify_one();
      c = claim_.load(std::memory_order_acquire);
    }
  }

  void Work(int index) {
    uint32_t seen = 0;
    Clock::duration spin = kWorkerSpin;
    for (;;) {
      uint32_t g = generation_.load(std::memory_order_acquire);
      if (g == seen && !SpinFor(spin, [&] { return generation_.load(std::memory_order_acquire) != seen; })) {
        sleepers_.fetch_add(1);
        generation_.wait(seen);
        sleepers_.fetch_sub(1);
        continue;
      }
      g = generation_.load(std::memory_order_acquire);
      seen = g;
      if (quit_.load()) return;
      spin = kWorkerSpin;
      if (index >= helpers_.load(std::memory_order_relaxed)) continue;
      // A job read here may already be the next one: the claim counter's
      // job number keeps this worker from running its items as job g's.
      const std::function<void(int)>* job = job_.load(std::memory_order_relaxed);
      if (job) Take(job, g);
      else spin = kReadySpin;
    }
  }

  std::mutex run_;
  std::vector<std::thread> threads_;
  std::atomic<const std::function<void(int)>*> job_{nullptr};
  std::atomic<int> helpers_{0};
  std::atomic<bool> quit_{false};
  // Each on its own cache line: workers spin on the first, claim the second.
  alignas(64) std::atomic<uint32_t> generation_{0};
  alignas(64) std::atomic<int> sleepers_{0};
  alignas(64) std::atomic<uint64_t> claim_{0};
  alignas(64) std::atomic<int> done_{0};
  std::atomic<bool> callerAsleep_{false};
};

Pool& SharedPool() {
  static Pool pool;
  return pool;
}

}  // namespace

int MachineThreads() {
  // Counted once: the C library reads the count from /sys at every call, and
  // every flush asks.
  static const int threads = [] {
    unsigned n = std::thread::hardware_concurrency();
    if (n == 0) n = 1;
    return static_cast<int>(std::min(n, 16u));
  }();
  return threads;
}

void PrepareParallel(int threads) {
  if (threads <= 1) return;
  static Pool& pool = SharedPool();
  if (g_poolAlive.load()) pool.Prepare(threads);
}

void RunParallel(int count, int threads, const std::function<void(int)>& job) {
  if (count <= 0) return;
  static Pool& pool = SharedPool();
  if (threads <= 1 || count == 1 || count >= kMaxItems || !g_poolAlive.load()) {
    for (int i = 0; i < count; ++i) job(i);
    return;
  }
  pool.Run(count, threads, job);
}

}  // namespace plat::gfx::detail
