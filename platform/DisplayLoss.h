// The end of the process when the connection to the display breaks (the X
// server ended under the game): the game's handler keeps what it must, and
// the process ends at once, so that nothing calls the window system on the
// dead connection and no destructor of the window runs.
#pragma once

namespace plat {

// Runs on the thread that saw the break, from inside a window-system call:
// it must not call the window system again. Returns the exit code.
using DisplayLostHandler = int (*)();
void SetDisplayLostHandler(DisplayLostHandler handler);

// Runs the handler and ends the process with its code (1 without one, and
// in a process forked after the handler was set); no exit handlers or
// destructors run. The window layer calls it when the X
// connection fails; headless tests call it in place of a broken connection.
[[noreturn]] void EndOnDisplayLost();

// Makes a failing X connection end the process through EndOnDisplayLost
// (in place of Xlib's message and exit()).
void WatchX11Connection();

}  // namespace plat
