#include "platform/GfxWorkers.h"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace plat::gfx::detail {

namespace {

// Cleared when the pool is gone at exit: later drawing (from destructors of
// other static objects) runs on the calling thread.
std::atomic<bool> g_poolAlive{false};

// Workers sleep between jobs. A job's items are claimed from one counter that
// also carries the job's number, so a worker that wakes late claims nothing
// of a finished job, and the caller waits only for claimed items, never for
// workers that have not woken yet.
class Pool {
 public:
  Pool() { g_poolAlive.store(true); }
  ~Pool() {
    g_poolAlive.store(false);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
  }

  void Run(int count, int threads, const std::function<void(int)>& job) {
    std::lock_guard<std::mutex> turn(run_);
    int helpers = std::min({threads - 1, count - 1, MachineThreads() - 1});
    if (helpers <= 0) {
      for (int i = 0; i < count; ++i) job(i);
      return;
    }
    uint64_t generation;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      while (static_cast<int>(threads_.size()) < helpers) {
        int index = static_cast<int>(threads_.size());
        threads_.emplace_back([this, index] { Work(index); });
      }
      generation = ++generation_;
      job_ = &job;
      count_ = count;
      helpers_ = helpers;
      done_.store(0, std::memory_order_relaxed);
      claim_.store(generation << 32, std::memory_order_release);
    }
    wake_.notify_all();
    Take(&job, generation, count);
    // Wait for items that others claimed: at most one item's time.
    for (int spins = 0; done_.load(std::memory_order_acquire) < count; ++spins) {
      if (spins < 4096) _mm_pause();
      else std::this_thread::yield();
    }
  }

 private:
  void Take(const std::function<void(int)>* job, uint64_t generation, int count) {
    uint64_t c = claim_.load(std::memory_order_acquire);
    for (;;) {
      // A claim never takes an item of another job.
      if ((c >> 32) != generation || static_cast<int>(c & 0xFFFFFFFFu) >= count) return;
      if (!claim_.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel)) continue;
      (*job)(static_cast<int>(c & 0xFFFFFFFFu));
      done_.fetch_add(1, std::memory_order_acq_rel);
      c = claim_.load(std::memory_order_acquire);
    }
  }

  void Work(int index) {
    uint64_t seen = 0;
    for (;;) {
      const std::function<void(int)>* job;
      int count;
      uint64_t generation;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return quit_ || (generation_ != seen && index < helpers_); });
        if (quit_) return;
        seen = generation = generation_;
        job = job_;
        count = count_;
      }
      // The job stays alive while an item of its generation is claimed.
      Take(job, generation, count);
    }
  }

  std::mutex run_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::thread> threads_;
  const std::function<void(int)>* job_ = nullptr;
  int count_ = 0;
  int helpers_ = 0;
  uint64_t generation_ = 0;
  bool quit_ = false;
  std::atomic<uint64_t> claim_{0};
  std::atomic<int> done_{0};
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

void RunParallel(int count, int threads, const std::function<void(int)>& job) {
  if (count <= 0) return;
  static Pool& pool = SharedPool();
  if (threads <= 1 || count == 1 || !g_poolAlive.load()) {
    for (int i = 0; i < count; ++i) job(i);
    return;
  }
  pool.Run(count, threads, job);
}

}  // namespace plat::gfx::detail
