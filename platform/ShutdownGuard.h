// The last line against a shutdown that hangs (a window-system call that
// waits for ever, a library that does not let go): once the program is
// ending, a further close signal, or a time limit, ends the process at once
// with the exit code the shutdown would have returned. Nothing else is run
// on the way out; the instance lock goes with the process.
#pragma once

#include <cstdint>

namespace plat {

// The program is ending with `exitCode`: from here SIGINT or SIGTERM ends
// the process at once with it.
void BeginShutdown(int exitCode);
// And so does a shutdown still running `limitMs` from now (said in one line
// on standard error). Called once what must be kept is written.
void LimitShutdown(uint32_t limitMs);
// Lifts both: the shutdown returned in a process that goes on (a test).
void EndShutdown();
// From the close signals' handler (async-signal-safe): ends the process
// when a shutdown has begun.
void EndIfShuttingDown();

}  // namespace plat
