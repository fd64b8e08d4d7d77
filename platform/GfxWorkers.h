// A process-wide pool of worker threads for the rasteriser's bands.
#pragma once

#include <functional>

namespace plat::gfx::detail {

// Threads of the machine that drawing may use (at least 1, at most 16).
int MachineThreads();

// Wakes the helpers that a RunParallel on `threads` threads would use, so
// that one coming soon (within a third of a millisecond) starts at once.
void PrepareParallel(int threads);

// Runs job(i) for every i in [0, count) on up to `threads` threads, the
// calling thread included, and returns when all are done. Concurrent calls
// take turns.
void RunParallel(int count, int threads, const std::function<void(int)>& job);

}  // namespace plat::gfx::detail
