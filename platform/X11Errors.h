// Protocol errors on the process's X connections (the window layer's, SDL's
// second one, the GL library's). Xlib's default handler prints the error and
// ends the process; this one tells the first error of each kind in one line
// on standard error and the program goes on. The game window is watched: a
// DestroyNotify for it, or a BadWindow or BadDrawable naming it, marks it
// gone (another client destroyed it); from then on BadWindow, BadDrawable
// and BadGC errors are expected (SDL's answer to the window's end, its
// teardown) and not told.
#pragma once

namespace plat {

// Makes the handler the one in effect. Called before SDL opens the display
// (SDL's handler passes errors on to the one it found) and again after.
void InstallX11ErrorHandler();

// Watches the game window by its X id (one at a time; a new one replaces
// the last). Unwatch forgets a window that is not gone; one that is stays
// watched, for the errors of its teardown.
void WatchX11Window(unsigned long id);
void UnwatchX11Window(unsigned long id);
// A DestroyNotify for a window arrived.
void NoteX11WindowDestroyed(unsigned long id);
bool IsX11WindowGone(unsigned long id);

}  // namespace plat
