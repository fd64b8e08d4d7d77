// Every test of a program that installs this starts from the defaults: the
// program's global services, the system data, the running game's record and
// the save slots are put back before each test, so a test passes alone, in
// any order and repeated. The test fonts are the default font configuration
// of the whole process, as the text tests need them.
#pragma once

namespace testing_support {

// Makes every test of this program start with ResetGlobals; true (for a
// static initialiser).
bool StartEachTestFromTheDefaults();

}  // namespace testing_support
