// The example story of the README compiles as it stands: no error, no warning.
#include <fstream>
#include <sstream>
#include <string>

#include "SceTestSupport.h"
#include "platform/SjisText.h"

namespace scetest {
namespace {

// The indented block after the marker line, without its indent, CR LF ended.
std::string ExampleStory(const std::string& readme) {
  std::istringstream in(readme);
  std::string line;
  while (std::getline(in, line) && line.find("<!-- The example story") == std::string::npos) {
  }
  std::string story;
  bool started = false;
  while (std::getline(in, line)) {
    if (line.rfind("    ", 0) == 0) {
      started = true;
      story += line.substr(4) + "\r\n";
    } else if (started && !line.empty()) {
      break;
    }
  }
  return story;
}

using ReadmeStory = SceFixture;

TEST_F(ReadmeStory, CompilesWithoutErrorsOrWarnings) {
  std::ifstream file(std::string(MORVELIN_SOURCE_DIR) + "/README.md", std::ios::binary);
  std::stringstream readme;
  readme << file.rdbuf();
  const std::string story = ExampleStory(readme.str());
  ASSERT_NE(story.find("Program"), std::string::npos) << story;
  bool converted = false;
  const std::string sjis = plat::Utf8ToCp932(story, &converted);
  ASSERT_TRUE(converted);
  // The pictures it shows.
  std::istringstream lines(story);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("CF ", 0) == 0)
      dir_.Write("cg/" + line.substr(3, line.find_first_of("\r ", 3) - 3) + ".png",
                 dir_.Read(testing_support::FixturePath("png/rgb8.png")));
  ASSERT_TRUE(CompileSource(sjis));
  EXPECT_FALSE(dir_.Exists("compile.log")) << plat::Cp932ToUtf8(Log());
  EXPECT_GT(g_sceMain.GetCompileResult(), 0);
}

}  // namespace
}  // namespace scetest
