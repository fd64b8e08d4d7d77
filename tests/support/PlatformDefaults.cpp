#include "platform/Clock.h"
#include "platform/CompileProgress.h"
#include "platform/DisplayLoss.h"
#include "platform/FileSystem.h"
#include "platform/GfxRaster.h"
#include "platform/GfxWindowPresenter.h"
#include "platform/Headless.h"
#include "platform/InstallDisc.h"
#include "platform/LocalTime.h"
#include "platform/MessageBox.h"
#include "platform/MessageQueue.h"
#include "platform/PeriodicTimer.h"
#include "platform/Random.h"
#include "platform/ShutdownGuard.h"
#include "platform/SoundDevice.h"
#include "platform/Window.h"
#include "support/GlobalDefaults.h"

namespace testing_support {

void ResetPlatformGlobals() {
  // What a test routes elsewhere or makes fail.
  plat::SetMessageBoxSink(nullptr);
  plat::SetCompileProgress(nullptr);
  plat::SetDisplayLostHandler(nullptr);
  plat::ClearInstallDiscForTests();
  plat::FailRenameOntoForTests(nullptr);
  plat::ForgetToldLinksForTests();
  plat::SetDefaultSoundDeviceOptions({});
  plat::ClearSoundFaults();
  // A shutdown a test began, and the game folder a lock it took holds.
  plat::EndShutdown();
  plat::HoldGameFolder(nullptr, -1);
  plat::SetGameFolder(std::string());
  plat::ResolveWithoutOpenat2ForTests(false);
  // The clocks, the random numbers and the timers' driven mode.
  plat::ReleaseClock();
  plat::ReleaseLocalTime();
  plat::PeriodicTimer::SetDriven(false);
  plat::SeedRandom(1);
  // The headless display and the window's queue.
  plat::SetHeadless(-1);
  plat::headless::ResetDisplay();
  plat::MessageQueue::Main().Clear();
  // The drawing paths.
  plat::gfx::detail::AllowWidePaths(true);
  plat::gfx::detail::AllowRectPath(true);
  plat::gfx::WindowPresenter::TakeAnyOpenGlForTests(false);
}

}  // namespace testing_support
