#include "platform/GfxWorkers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace plat::gfx::detail {

namespace {

class Pool {
 public:
  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
  }

  void Run(int count, int threads, const std::function<void(int)>& job) {
    std::lock_guard<std::mutex> turn(run_);
    int helpers = std::min(threads - 1, count - 1);
    helpers = std::min(helpers, MachineThreads() - 1);
    if (helpers <= 0) {
      for (int i = 0; i < count; ++i) job(i);
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      while (static_cast<int>(threads_.size()) < helpers) {
        int index = static_cast<int>(threads_.size());
        threads_.emplace_back([this, index] { Work(index); });
      }
      job_ = &job;
      count_ = count;
      next_.store(0, std::memory_order_relaxed);
      helpers_ = helpers;
      busy_ = helpers;
      ++generation_;
    }
    wake_.notify_all();
    Take(job, count);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });
    job_ = nullptr;
  }

 private:
  void Take(const std::function<void(int)>& job, int count) {
    for (;;) {
      int i = next_.fetch_add(1, std::memory_order_relaxed);
      if (i >= count) return;
      job(i);
    }
  }

  void Work(int index) {
    uint64_t seen = 0;
    for (;;) {
      const std::function<void(int)>* job;
      int count;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return quit_ || (generation_ != seen && index < helpers_); });
        if (quit_) return;
        seen = generation_;
        job = job_;
        count = count_;
      }
      Take(*job, count);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        --busy_;
      }
      done_.notify_one();
    }
  }

  std::mutex run_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::vector<std::thread> threads_;
  const std::function<void(int)>* job_ = nullptr;
  int count_ = 0;
  int helpers_ = 0;
  int busy_ = 0;
  uint64_t generation_ = 0;
  bool quit_ = false;
  std::atomic<int> next_{0};
};

Pool& SharedPool() {
  static Pool pool;
  return pool;
}

}  // namespace

int MachineThreads() {
  unsigned n = std::thread::hardware_concurrency();
  if (n == 0) n = 1;
  return static_cast<int>(std::min(n, 16u));
}

void RunParallel(int count, int threads, const std::function<void(int)>& job) {
  if (count <= 0) return;
  if (threads <= 1 || count == 1) {
    for (int i = 0; i < count; ++i) job(i);
    return;
  }
  SharedPool().Run(count, threads, job);
}

}  // namespace plat::gfx::detail
