// Protocol errors on the process's X connections (the window layer's, SDL's
// second one, the GL library's). Xlib's default handler prints the error and
// ends the process; this one tells the first error of each kind in one line
// on standard error and the program goes on. The program's windows are
// watched (the game window, the debug windows, the boxes): a DestroyNotify
// for one, or a BadWindow or BadDrawable naming it, marks it gone (another
// client destroyed it). One such end is told in one line: the first error
// naming the window, or none where its owner tells the end itself (the game
// window); the later errors naming it are not told. Once a watched window is
// gone, BadGC errors are expected (a graphics context SDL asked for on it,
// never made, freed as SDL cleans up) and not told; once the game window is
// gone, no BadWindow or BadDrawable is either (SDL's teardown after it).
// Nor is one naming the frame a window manager put a watched window in: the
// frame goes with the window or with the window manager, and SDL asks about
// it while it handles the window's events.
#pragma once

namespace plat {

// Makes the handler the one in effect. Called before SDL opens the display
// (SDL's handler passes errors on to the one it found) and again after.
void InstallX11ErrorHandler();

// Watches a window by its X id, afresh. `ownerTellsEnd`: its owner tells its
// end (the game window), so no error is told once it is gone. Unwatch
// forgets a window that is not gone; one that is stays watched, for the
// errors of its teardown.
void WatchX11Window(unsigned long id, bool ownerTellsEnd = true);
void UnwatchX11Window(unsigned long id);
// A DestroyNotify for a window arrived.
void NoteX11WindowDestroyed(unsigned long id);
// A ReparentNotify: a watched window's parent (its frame) is `parent`.
void NoteX11WindowReparented(unsigned long id, unsigned long parent);
// Takes an SDL event (as void*): an SDL_SYSWMEVENT of a DestroyNotify or a
// ReparentNotify notes its window so.
void NoteX11Event(const void* sdlEvent);
bool IsX11WindowGone(unsigned long id);

// The handler's choice for one error, which it also notes (a watched window
// gone): true when the error is told.
bool TakeX11Error(int code, int request, int minorRequest, unsigned long resource);

// The X id of an SDL window (SDL_Window*); 0 on other drivers.
unsigned long X11WindowId(void* sdlWindow);

// SDL hides a window it counts as shown, also as it destroys it, by waiting
// with no time limit for the window's unmap, which a window another client
// destroyed never sends (under a window manager SDL may still count such a
// window as shown). Destroys such an SDL window (SDL_Window*) with an unmap
// of it put in front of the display's event queue, where that wait finds it
// at once; the unmap is taken back if SDL did not wait.
void DestroyGoneX11Window(void* sdlWindow);

// SDL shows a window by waiting with no time limit for its map, which a
// window manager that does not run (stopped) never makes and a window
// another client destroyed never gets. Shows an SDL window (SDL_Window*)
// that way on X11, waiting for the map up to kMapPatienceMs (no longer once
// a close signal came or the window is gone), and then goes on without it:
// SDL's wait finds a map put in front of the display's event queue.
inline constexpr unsigned kMapPatienceMs = 2000;
void ShowX11Window(void* sdlWindow);

}  // namespace plat
