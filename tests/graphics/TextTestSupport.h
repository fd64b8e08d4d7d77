// Helpers of the text tests: the test fonts and Shift-JIS texts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GraphicsTestSupport.h"
#include "graphics/MOGlyphInfo.h"
#include "platform/FontLibrary.h"
#include "support/TempDir.h"

namespace texttest {

using namespace gfxtest;

// Shift-JIS characters of the tests.
inline const std::string kKan = "\x8A\xBF";         // 漢
inline const std::string kJi = "\x8E\x9A";          // 字
inline const std::string kA = "\x82\xA0";           // あ
inline const std::string kKa = "\x82\xA9";          // か
inline const std::string kN = "\x82\xF1";           // ん
inline const std::string kOpenQuote = "\x81\x75";   // 「
inline const std::string kCloseQuote = "\x81\x76";  // 」
inline const std::string kPeriod = "\x81\x42";      // 。
inline const std::string kComma = "\x81\x41";       // 、
inline const std::string kBang = "\x81\x49";        // ！
inline const std::string kQuestion = "\x81\x48";    // ？
inline const std::string kSmallTsu = "\x82\xC1";    // っ
inline const std::string kLongVowel = "\x81\x5B";   // ー
inline const std::string kWideSpace = "\x81\x40";   // the ideographic space: its trail byte is '@'
inline const std::string kZo = "\x83\x5D";          // ゾ: its trail byte is ']'
inline const std::string kCross = "\x84\xA9";       // ┼: a full cell with no bearing

inline std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

inline void UseTestFonts() {
  ASSERT_TRUE(plat::SetDefaultFontConfig(testing_support::FixturePath("fonts/fonts.conf")));
}

// The graphics fixture on the test fonts.
class TextTest : public GraphicsTest {
 protected:
  static void SetUpTestSuite() { UseTestFonts(); }
};

}  // namespace texttest
