/*
 * Supplies the font tests with configurations: the committed one behind the process-wide library,
 * and generated ones that expose chosen font files through links. WriteConfig builds its XML from
 * paths and family names escaped by XmlText, and needs a TempDir that outlives the use of the
 * result.
 */
#include "FontTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace font_test {
namespace {

// Works on one input character at a time, so the ampersands it emits are not escaped again. Quotes
// pass through, which suits element text but not attribute values.
std::string XmlText(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

}  // namespace

std::string TestConfigFile() { return testing_support::FixturePath("fonts/fonts.conf"); }

plat::FontLibrary& TestLibrary() {
  // The configuration must be set before the library is first used; repeating the same file on
  // later calls still returns true.
  EXPECT_TRUE(plat::SetDefaultFontConfig(TestConfigFile()));
  return plat::DefaultFontLibrary();
}

std::string WriteConfig(const testing_support::TempDir& dir, const std::vector<FontLink>& links) {
  namespace fs = std::filesystem;
  fs::create_directories(dir / "fonts");
  std::string conf =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
      "  <dir>" + XmlText(dir / "fonts") + "</dir>\n  <cachedir>" + XmlText(dir / "cache") + "</cachedir>\n";
  for (const FontLink& link : links) {
    std::string path = dir / ("fonts/" + link.name);
    // Throws if the name is already taken, so link names must be unique; a missing target goes
    // unnoticed here.
    fs::create_symlink(link.target, path);
    // Without a rule the font is still found through the directory, under its own names.
    if (link.family.empty() && link.weight.empty()) continue;
    conf += "  <match target=\"scan\">\n    <test name=\"file\"><string>" + XmlText(path) + "</string></test>\n";
    if (!link.family.empty()) {
      conf += "    <edit name=\"family\" mode=\"assign_replace\"><string>" + XmlText(link.family) +
              "</string></edit>\n";
    }
    if (!link.weight.empty()) {
      // The weight goes in unescaped, so it has to be a plain fontconfig constant.
      conf += "    <edit name=\"weight\" mode=\"assign\"><const>" + link.weight + "</const></edit>\n";
    }
    conf += "  </match>\n";
  }
  conf += "</fontconfig>\n";
  dir.Write("fonts.conf", conf);
  return dir / "fonts.conf";
}

}  // namespace font_test
