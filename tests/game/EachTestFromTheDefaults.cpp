// Every test of this program starts from the defaults of the globals it
// reaches: every floor's.
#include "support/GlobalDefaults.h"

namespace {
using namespace testing_support;
const bool kInstalled = StartEachTestFromTheDefaults(
    {ResetPlatformGlobals, ResetGraphicsGlobals, ResetAppGlobals, ResetScenarioGlobals, ResetGameGlobals});
}  // namespace
