// Every test of a program that installs these starts from the defaults: the
// environment the program started with and the globals of the floors it
// reaches (its services, the system data, the running game's record, the
// save slots, the platform's settings and test doubles) are put back before
// each test, so a test passes alone, in any order and repeated. The test
// fonts are the default font configuration of the whole process, as the text
// tests need them.
#pragma once

#include <initializer_list>

namespace testing_support {

// The globals of one floor back to their defaults (the framework and the
// screens have none of their own).
void ResetPlatformGlobals();
void ResetGraphicsGlobals();
void ResetAppGlobals();
void ResetScenarioGlobals();
void ResetGameGlobals();

using ResetFloor = void (*)();

// Makes every test of this program start from the defaults of `floors`,
// given from the bottom floor up, the platform first. They are reset the
// platform's first (a sink or a fake a test left may point into what that
// test has destroyed), then from the top floor down (a floor lets go of what
// it holds in the floors below before they are reset). True (for a static
// initialiser).
bool StartEachTestFromTheDefaults(std::initializer_list<ResetFloor> floors);

}  // namespace testing_support
