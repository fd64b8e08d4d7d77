// Every test of this program starts from the globals' defaults.
#include "support/GlobalDefaults.h"

namespace {
const bool kInstalled = testing_support::StartEachTestFromTheDefaults();
}  // namespace
