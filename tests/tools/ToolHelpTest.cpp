// Every tool's answer to a request for help and to an unknown option.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/TempDir.h"

namespace {

struct ToolOutput {
  int code;
  std::string out, err;
};

// Runs the tool through the shell from inside dir, so the two capture files and anything the tool
// writes under a relative name land there. The argument is not quoted, so the shell would split
// one with blanks.
ToolOutput RunTool(const std::string& tool, const std::string& arg, const testing_support::TempDir& dir) {
  const std::string cmd = "cd '" + dir.path() + "' && '" MORVELIN_TOOLS_DIR "/" + tool + "' " + arg + " >out.txt 2>err.txt";
  const int status = std::system(cmd.c_str());
  // system() returns a wait status, not an exit code. The -1 for an abnormal end matches neither
  // code expected below.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.Read("out.txt"), dir.Read("err.txt")};
}

TEST(ToolHelp, HelpOnStandardOutputAndUnknownOptionsOnStandardError) {
  for (const char* tool : {"gfxframe", "layerframe", "scenestrip", "playmovie", "mvpack"}) {
    SCOPED_TRACE(tool);
    testing_support::TempDir dir;
    const std::string usage = std::string("usage: ") + tool;
    for (const char* help : {"--help", "-h"}) {
      const ToolOutput r = RunTool(tool, help, dir);
      EXPECT_EQ(r.code, 0) << help;
      // rfind from position 0 matches only at the very start, so nothing may come before the usage
      // text.
      EXPECT_EQ(r.out.rfind(usage, 0), 0u) << help << ": " << r.out;
      EXPECT_EQ(r.err, "") << help;
    }
    const ToolOutput r = RunTool(tool, "--no-such-option", dir);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    // Here the usage may follow a message, so it is searched for anywhere.
    EXPECT_NE(r.err.find(usage), std::string::npos) << r.err;
    // Nothing was written under the option's name.
    EXPECT_FALSE(dir.Exists("--help"));
    EXPECT_FALSE(dir.Exists("-h"));
    EXPECT_FALSE(dir.Exists("--no-such-option"));
  }
}

}  // namespace
