// The example story of the README compiles as it stands: no error, no warning,
// with the files the README names for it, as the sample holds them.
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// The files in backquotes of the paragraph before the marker: `cg/bg01.gax`.
std::vector<std::string> NamedFiles(const std::string& readme) {
  const size_t marker = readme.find("<!-- The example story");
  const size_t start = readme.rfind("\n\n", readme.rfind("\n\n", marker) - 1);
  std::vector<std::string> files;
  for (size_t at = readme.find('`', start); at < marker; at = readme.find('`', at)) {
    const size_t end = readme.find('`', at + 1);
    const std::string word = readme.substr(at + 1, end - at - 1);
    if (word.find('/') != std::string::npos) files.push_back(word);
    at = end + 1;
  }
  return files;
}

std::string ReadSource(const std::string& path) {
  std::ifstream file(std::string(MORVELIN_SOURCE_DIR) + "/" + path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The kind (png, gax, eog, wav) sample/pictures.txt or sample/sounds.txt
// gives the sample's file of that name, empty when it lists none.
std::string SampleKind(const std::string& folder, const std::string& name) {
  const bool picture = folder == "cg";
  std::istringstream list(ReadSource(picture ? "sample/pictures.txt" : "sample/sounds.txt"));
  for (std::string line; std::getline(list, line);) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (picture && w.size() > 6 && w[0] == "picture" && w[1] == name) return w[6];
    if (!picture && w.size() > 3 && w[0] == "sound" && w[1] == name && w[3] == folder) return w[2];
  }
  return "";
}

using ReadmeStory = SceFixture;

TEST_F(ReadmeStory, CompilesWithoutErrorsOrWarnings) {
  const std::string readme = ReadSource("README.md");
  const std::string story = ExampleStory(readme);
  ASSERT_NE(story.find("Program"), std::string::npos) << story;
  bool converted = false;
  const std::string sjis = plat::Utf8ToCp932(story, &converted);
  ASSERT_TRUE(converted);
  // The files named for it are the sample's; its pictures are those, a .gax
  // scrambled as mvpack scramble makes it.
  const std::vector<std::string> files = NamedFiles(readme);
  ASSERT_FALSE(files.empty());
  const std::string png = dir_.Read(testing_support::FixturePath("png/rgb8.png"));
  for (const std::string& file : files) {
    const size_t slash = file.find('/');
    const size_t dot = file.rfind('.');
    ASSERT_TRUE(slash != std::string::npos && dot != std::string::npos && dot > slash) << file;
    const std::string folder = file.substr(0, slash);
    const std::string kind = file.substr(dot + 1);
    EXPECT_EQ(SampleKind(folder, file.substr(slash + 1, dot - slash - 1)), kind) << file;
    if (folder != "cg") continue;
    GFileMem plain;
    GFileMem scrambled;
    ASSERT_EQ(plain.Alloc(static_cast<uint32_t>(png.size())), kFileOk);
    std::memcpy(plain.GetBuffer(), png.data(), png.size());
    ASSERT_EQ(GSecretFile().EncodeMem(&plain, &scrambled), kFileOk);
    dir_.Write(file, kind == "gax" ? std::string(reinterpret_cast<const char*>(scrambled.GetBuffer()),
                                                 scrambled.GetSize())
                                   : png);
  }
  ASSERT_TRUE(CompileSource(sjis));
  EXPECT_FALSE(dir_.Exists("compile.log")) << plat::Cp932ToUtf8(Log());
  EXPECT_GT(g_sceMain.GetCompileResult(), 0);
}

}  // namespace
}  // namespace scetest
