// The answers every tool gives to a request for help and to unknown options.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

namespace tools {

inline bool IsHelpOption(const char* arg) { return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0; }

// True when an argument asks for help; the usage is then on standard output.
inline bool AnswerHelp(int argc, char** argv, const char* usage) {
  for (int i = 1; i < argc; ++i)
    if (IsHelpOption(argv[i])) {
      std::fputs(usage, stdout);
      return true;
    }
  return false;
}

// Wrong arguments: the reason and the usage on standard error; exit code 2.
inline int UsageError(const char* tool, const std::string& reason, const char* usage) {
  std::fprintf(stderr, "%s: %s\n%s", tool, reason.c_str(), usage);
  return 2;
}

}  // namespace tools
