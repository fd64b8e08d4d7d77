// A process-wide pool of worker threads for the rasteriser's bands.
#pragma once

#include <functional>

namespace plat::gfx::detail {

// Threads of the machine that drawing may use (at least 1, at most 16).
int MachineThreads();

// Wakes the helpers that a RunParallel on `threads` threads would use, so
// that one coming soon (within a third of a millisecond) starts at once.
void PrepareParallel(int threads);

// Threads a RunParallel(count, threads, ...) runs on, the caller included.
int ParallelParticipants(int count, int threads);
// The first item of participant p's share of `count` items among `parts`
// (the end of the last share for p == parts): shares differ by at most one
// item, the larger first.
int ShareStart(int count, int parts, int p);

// Runs job(i) for every i in [0, count) on up to `threads` threads, the
// calling thread included, and returns when all are done. The items are
// split into ParallelParticipants shares in order; the caller runs share 0
// first and each helper the same share every time, so that work laid out
// the same way each call finds its data in that thread's cache; then each
// helps with the others' shares. Concurrent calls take turns.
void RunParallel(int count, int threads, const std::function<void(int)>& job);

}  // namespace plat::gfx::detail
