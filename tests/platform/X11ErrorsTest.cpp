// Which X protocol errors the window layer's handler tells: one line for a
// window another program destroyed, none where its owner tells the end, and
// none for the frame a window manager put a window in.
#include "platform/X11Errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// X's error codes and requests as the handler sees them.
constexpr int kBadWindow = 3, kBadDrawable = 9, kBadGC = 13;
constexpr int kGetProperty = 20, kDestroyWindow = 4, kTranslateCoords = 40, kPutImage = 72, kInputExtension = 131;
constexpr unsigned long kFreshGame = 0x7000001, kGame = 0x7000002, kFlag = 0x7000003, kBox = 0x7000004;

// Forgets a game window's end that an earlier test left.
void ForgetGameWindow() {
  plat::WatchX11Window(kFreshGame);
  plat::UnwatchX11Window(kFreshGame);
}

TEST(X11Errors, AWindowAnotherProgramDestroyedIsToldOnceAndTheGameWindowNotAtAll) {
  ForgetGameWindow();
  // Of the other errors the first of each kind is told.
  plat::TakeX11Error(kBadWindow, kGetProperty, 0, 0x7000097);
  EXPECT_FALSE(plat::TakeX11Error(kBadWindow, kGetProperty, 0, 0x7000097));
  struct Error {
    int code, request;
    unsigned long resource;
    bool told;
  };
  struct Case {
    const char* what;
    unsigned long window;
    bool ownerTellsEnd;
    bool destroyNotify;  // seen before the errors
    std::vector<Error> errors;
  } const cases[] = {
      {"a debug window, an error first", kFlag, false, false,
       {{kBadWindow, kInputExtension, kFlag, true}, {kBadWindow, kGetProperty, kFlag, false},
        {kBadDrawable, kPutImage, kFlag, false}, {kBadGC, kPutImage, 0x7000099, false},
        {kBadWindow, kDestroyWindow, kFlag, false}}},
      // A kind told before is told again as this window's one line.
      {"a box, its DestroyNotify first", kBox, false, true,
       {{kBadWindow, kGetProperty, kBox, true}, {kBadWindow, kDestroyWindow, kBox, false}}},
      {"the game window", kGame, true, false,
       {{kBadWindow, kGetProperty, kGame, false}, {kBadDrawable, kPutImage, kGame, false},
        {kBadWindow, kDestroyWindow, 0x7000098, false}, {kBadGC, kPutImage, 0x7000099, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::WatchX11Window(c.window, c.ownerTellsEnd);
    EXPECT_FALSE(plat::IsX11WindowGone(c.window));
    if (c.destroyNotify) plat::NoteX11WindowDestroyed(c.window);
    for (const Error& e : c.errors) EXPECT_EQ(plat::TakeX11Error(e.code, e.request, 0, e.resource), e.told) << e.request;
    EXPECT_TRUE(plat::IsX11WindowGone(c.window));
    // Gone, it stays watched for the errors of its teardown.
    plat::UnwatchX11Window(c.window);
    EXPECT_TRUE(plat::IsX11WindowGone(c.window));
  }
  ForgetGameWindow();
  // A window unwatched while there is forgotten: a later DestroyNotify of it
  // (its own destruction) marks nothing.
  plat::WatchX11Window(kFlag, false);
  plat::UnwatchX11Window(kFlag);
  plat::NoteX11WindowDestroyed(kFlag);
  EXPECT_FALSE(plat::IsX11WindowGone(kFlag));
}

// A box another program destroyed under a window manager: SDL, still at the
// box's last move, asks where its frame is, which the window manager has
// just destroyed too, before or after the box's own error: one line, the
// box's. A frame that goes while its window stays (the window manager
// ended) is no end of the window either.
TEST(X11Errors, AnErrorNamingTheFrameOfAWatchedWindowIsNotTold) {
  constexpr unsigned long kFrame = 0x400011, kOtherFrame = 0x400022;
  for (const bool frameFirst : {true, false}) {
    SCOPED_TRACE(frameFirst ? "the frame's error first" : "the box's error first");
    ForgetGameWindow();
    plat::WatchX11Window(kBox, false);
    plat::NoteX11WindowReparented(kBox, kFrame);
    if (frameFirst) {
      EXPECT_FALSE(plat::TakeX11Error(kBadWindow, kTranslateCoords, 0, kFrame));
    }
    EXPECT_FALSE(plat::IsX11WindowGone(kBox));
    EXPECT_TRUE(plat::TakeX11Error(kBadWindow, kGetProperty, 0, kBox));
    EXPECT_FALSE(plat::TakeX11Error(kBadWindow, kTranslateCoords, 0, kFrame));
    EXPECT_TRUE(plat::IsX11WindowGone(kBox));
    plat::UnwatchX11Window(kBox);
  }
  ForgetGameWindow();
  plat::WatchX11Window(kFlag, false);
  plat::NoteX11WindowReparented(kFlag, kOtherFrame);
  EXPECT_FALSE(plat::TakeX11Error(kBadDrawable, kTranslateCoords, 0, kOtherFrame));
  EXPECT_FALSE(plat::IsX11WindowGone(kFlag));
  plat::UnwatchX11Window(kFlag);
}

}  // namespace
