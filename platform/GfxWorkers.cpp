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
// Waking a sleeping thread takes tens of microseconds (more in a virtual
// machine), a large part of a frame, so wakes are passed down a tree: the
// caller wakes the first kWakeFan helpers, each of them the next kWakeFan.
// While jobs come this often, those first helpers stay awake between them,
// yielding the processor to anything else that wants it, until a little
// past the time the next one is due: then the caller wakes nobody itself,
// and the rest are woken at once.
constexpr auto kBusyGap = std::chrono::milliseconds(2);
constexpr int kWakeFan = 4;
constexpr int kMaxItems = 1 << 20;  // items of one job on the pool
constexpr int kMaxParticipants = 16;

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

// The same, giving the processor away between looks.
template <typename Ready>
bool YieldUntil(Clock::time_point end, Ready ready) {
  while (Clock::now() < end) {
    if (ready()) return true;
    std::this_thread::yield();
  }
  return ready();
}

// A job's items are split into one share per participant (ShareStart), each
// claimed from its own counter that also carries the job's number, so a
// worker that wakes late claims nothing of a finished job, and the caller
// waits only for claimed items, never for workers that have not woken yet.
// A participant runs its own share first, then helps with the others'.
// Workers and the caller sleep on futex words (atomic wait), never on a
// shared lock, and spin briefly first.
class Pool {
 public:
  Pool() { g_poolAlive.store(true); }
  ~Pool() {
    g_poolAlive.store(false);
    quit_.store(true);
    generation_.fetch_add(1);
    WakeChildren(-1, static_cast<int>(threads_.size()));
    for (auto& t : threads_) t.join();
  }

  // Helpers woken with no job: they look for one for kReadySpin.
  void Prepare(int threads) {
    std::unique_lock<std::mutex> turn(run_, std::try_to_lock);
    const int helpers = std::min(threads, MachineThreads()) - 1;
    if (!turn.owns_lock() || helpers <= 0) return;
    Spawn(helpers);
    const uint32_t generation = generation_.load(std::memory_order_relaxed) + 1;
    job_.store(nullptr, std::memory_order_relaxed);
    helpers_.store(helpers, std::memory_order_relaxed);
    for (Share& s : shares_) s.claim.store(ClaimWord(generation, 0, 0), std::memory_order_relaxed);
    generation_.store(generation);
    WakeChildren(-1, helpers);
  }

  void Run(int count, int threads, const std::function<void(int)>& job) {
    std::lock_guard<std::mutex> turn(run_);
    const int parts = ParallelParticipants(count, threads);
    const int helpers = parts - 1;
    if (helpers <= 0) {
      for (int i = 0; i < count; ++i) job(i);
      return;
    }
    Spawn(helpers);
    // When the next job is due, if jobs come often.
    const Clock::time_point now = Clock::now();
    const Clock::duration gap = now - lastRun_;
    lastRun_ = now;
    nextDue_.store(gap <= kBusyGap ? (now + gap + gap / 2).time_since_epoch().count() : 0, std::memory_order_relaxed);
    const uint32_t generation = generation_.load(std::memory_order_relaxed) + 1;
    job_.store(&job, std::memory_order_relaxed);
    helpers_.store(helpers, std::memory_order_relaxed);
    done_.store(0, std::memory_order_relaxed);
    count_.store(count, std::memory_order_relaxed);
    for (int p = 0; p < kMaxParticipants; ++p) {
      const int start = p < parts ? ShareStart(count, parts, p) : count;
      const int end = p < parts ? ShareStart(count, parts, p + 1) : count;
      shares_[p].claim.store(ClaimWord(generation, end, start), std::memory_order_relaxed);
    }
    generation_.store(generation);
    WakeChildren(-1, helpers);
    Take(&job, generation, 0, parts);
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

  // Wakes the helpers that helper `index` (-1: the caller) passes wakes to.
  void WakeChildren(int index, int helpers) {
    for (int child = (index + 1) * kWakeFan; child < (index + 2) * kWakeFan && child < helpers; ++child) {
      Slot& slot = slots_[child];
      slot.word.fetch_add(1);
      if (slot.asleep.load()) slot.word.notify_one();
    }
  }

  // A share's claim counter: the job's number (low 24 bits), the end of the
  // share and its next item, so that a claim checks all three at once.
  static uint64_t ClaimWord(uint32_t generation, int end, int next) {
    return static_cast<uint64_t>(generation & 0xFFFFFFu) << 40 | static_cast<uint64_t>(end) << 20 |
           static_cast<uint64_t>(next);
  }

  // The next item of share s of job `generation`, or -1.
  int Claim(int s, uint32_t generation) {
    std::atomic<uint64_t>& claim = shares_[s].claim;
    uint64_t c = claim.load(std::memory_order_acquire);
    for (;;) {
      // A claim never takes an item of another job.
      const int end = static_cast<int>((c >> 20) & (kMaxItems - 1)), next = static_cast<int>(c & (kMaxItems - 1));
      if ((c >> 40) != (generation & 0xFFFFFFu) || next >= end) return -1;
      if (claim.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel)) return next;
    }
  }

  // Participant p's share, then the others' from the next one round.
  void Take(const std::function<void(int)>* job, uint32_t generation, int p, int parts) {
    for (int k = 0; k < parts; ++k) {
      const int s = (p + k) % parts;
      for (int item = Claim(s, generation); item >= 0; item = Claim(s, generation)) {
        (*job)(item);
        // The item was claimed for this job, which cannot end before it: the
        // count read is this job's.
        if (done_.fetch_add(1) + 1 == count_.load(std::memory_order_relaxed) && callerAsleep_.load())
          done_.notify_one();
      }
    }
  }

  void Work(int index) {
    uint32_t seen = 0;
    Clock::duration spin = kWorkerSpin;
    Slot& slot = slots_[index];
    for (;;) {
      uint32_t g = generation_.load(std::memory_order_acquire);
      auto changed = [&] { return generation_.load(std::memory_order_acquire) != seen; };
      if (g == seen && !SpinFor(spin, changed) &&
          !(index < kWakeFan &&
            YieldUntil(Clock::time_point(Clock::duration(nextDue_.load(std::memory_order_relaxed))), changed))) {
        // Asleep until a waker bumps the word; the generation is looked at
        // after announcing the sleep, so a wake is never missed.
        const uint32_t word = slot.word.load();
        slot.asleep.store(true);
        if (generation_.load() == seen && !quit_.load()) slot.word.wait(word);
        slot.asleep.store(false);
        continue;
      }
      g = generation_.load(std::memory_order_acquire);
      seen = g;
      if (quit_.load()) {
        WakeChildren(index, static_cast<int>(threads_.size()));
        return;
      }
      spin = kWorkerSpin;
      const int helpers = helpers_.load(std::memory_order_relaxed);
      WakeChildren(index, helpers);
      if (index >= helpers) continue;
      // A job read here may already be the next one: the claim counters'
      // job number keeps this worker from running its items as job g's.
      const std::function<void(int)>* job = job_.load(std::memory_order_relaxed);
      if (job) Take(job, g, index + 1, helpers + 1);
      else spin = kReadySpin;
    }
  }

  std::mutex run_;
  std::vector<std::thread> threads_;
  std::atomic<const std::function<void(int)>*> job_{nullptr};
  std::atomic<int> helpers_{0};
  std::atomic<bool> quit_{false};
  // Each on its own cache line: workers spin on the generation, sleep on
  // their slots, claim from the shares.
  alignas(64) std::atomic<uint32_t> generation_{0};
  struct alignas(64) Slot {
    std::atomic<uint32_t> word{0};
    std::atomic<bool> asleep{false};
  };
  Slot slots_[kMaxParticipants];
  struct alignas(64) Share {
    std::atomic<uint64_t> claim{0};
  };
  Share shares_[kMaxParticipants];
  alignas(64) std::atomic<int> done_{0};
  std::atomic<int> count_{0};
  Clock::time_point lastRun_{};  // under run_
  std::atomic<Clock::rep> nextDue_{0};  // 0 while jobs come seldom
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
    return static_cast<int>(std::min<unsigned>(n, kMaxParticipants));
  }();
  return threads;
}

int ParallelParticipants(int count, int threads) {
  SharedPool();  // made before g_poolAlive is read
  if (count <= 1 || count >= kMaxItems || threads <= 1 || !g_poolAlive.load()) return 1;
  return std::min({threads, count, MachineThreads()});
}

int ShareStart(int count, int parts, int p) { return p * (count / parts) + std::min(p, count % parts); }

void PrepareParallel(int threads) {
  if (threads <= 1) return;
  static Pool& pool = SharedPool();
  if (g_poolAlive.load()) pool.Prepare(threads);
}

void RunParallel(int count, int threads, const std::function<void(int)>& job) {
  if (count <= 0) return;
  static Pool& pool = SharedPool();
  if (ParallelParticipants(count, threads) <= 1) {
    for (int i = 0; i < count; ++i) job(i);
    return;
  }
  pool.Run(count, threads, job);
}

}  // namespace plat::gfx::detail
