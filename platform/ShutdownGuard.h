// The last line against an end that hangs (a window-system call that waits
// for ever, a write that does not return, a library that does not let go)
// and against close signals that would cut the end's writes. A shutdown
// begins with the writes it keeps (the system file, the thumbnail's
// removal): a close signal during them waits for them, and one after them
// ends the process at once with the shutdown's exit code. A shutdown still
// running at its limit, counted from its start, ends the process with that
// code too, or with 1 while the kept writes had not finished; said in one
// line on standard error. A close signal that no shutdown follows within its
// own limit (the loop held inside the window system) ends the process with
// 1 and a line. Nothing else is run on the way out; the instance lock goes
// with the process.
#pragma once

#include <cstdint>

namespace plat {

// The program is ending with `exitCode` and its kept writes begin; the
// process ends `limitMs` from now if the shutdown is still running.
void BeginShutdown(int exitCode, uint32_t limitMs);
// The kept writes are done: a close signal that came during them ends the
// process now, and so does any later one.
void EndKeptWrites();
// Lifts all of it, the limit of a close not followed too: the shutdown
// returned in a process that goes on (a test).
void EndShutdown();
// From here a close signal that no shutdown follows within `limitMs` ends
// the process; 0, the default, never.
void LimitUnheardClose(uint32_t limitMs);
// From the close signals' handler (async-signal-safe): true when a shutdown
// took the signal (the process ends now or once the kept writes are done);
// false for a close for the loop to act on, whose limit then runs.
bool TakeCloseSignal();

}  // namespace plat
