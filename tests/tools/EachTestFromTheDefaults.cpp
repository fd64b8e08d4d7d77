// Every test of this program starts from the defaults of the globals it
// reaches: the platform's and the graphics'.
#include "support/GlobalDefaults.h"

namespace {
using namespace testing_support;
const bool kInstalled = StartEachTestFromTheDefaults({ResetPlatformGlobals, ResetGraphicsGlobals});
}  // namespace
