// Facts about the running program.
#pragma once

#include <string>

namespace plat {

// The folder of the executable as a game path (Shift-JIS, '/' separators)
// ending in a separator; empty when it cannot be read or converted.
std::string ExecutableDirectory();

}  // namespace plat
