// Facts about the running program.
#pragma once

#include <string>

namespace plat {

// The folder of the executable by the file system's own bytes, ending in
// '/'; empty when it cannot be read.
std::string ExecutableDirectory();

}  // namespace plat
