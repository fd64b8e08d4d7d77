// Runs a command-line tool's Main inside the test, its output captured.
#pragma once

#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct ToolResult {
  int code;
  std::string out, err;
};

using ToolMain = int (*)(int argc, char** argv, std::ostream& out, std::ostream& err);

// Calls main with the arguments after the tool's name, as a shell would.
inline ToolResult RunToolMain(const std::string& name, ToolMain main, std::vector<std::string> args) {
  args.insert(args.begin(), name);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  std::ostringstream out, err;
  const int code = main(static_cast<int>(argv.size()), argv.data(), out, err);
  return {code, out.str(), err.str()};
}

}  // namespace testing_support
