/*
 * Runs the CP932 string helpers and the conversion to and from UTF-8 on short literals, written as
 * byte escapes where a trail byte could pass for an ASCII letter or a backslash.
 */
#include "platform/SjisText.h"

#include <gtest/gtest.h>

namespace {

TEST(SjisText, CompareFoldsOnlySingleByteLetters) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"a.EOG", "A.eog", 0},
      {"\x83\x41", "\x83\x61", -1},  // double-byte units differ though trail bytes fold
      {"abc", "abd", -1},
      {"ab", "abc", -1},
      {"", "", 0},
      {"\x95\x5c", "\x95\x7c", -1},  // trail 0x5C is not a backslash
      {"\x93\xfa\x96\x7b", "\x93\xfa\x96\x7b", 0},
  };
  for (const Case& c : cases) {
    int r = plat::StrCmpI(c.a, c.b);
    // The size of the result is left open, so it is reduced to its sign; the swapped call must
    // give the opposite one.
    int s = r < 0 ? -1 : r > 0 ? 1 : 0;
    EXPECT_EQ(s, c.sign) << c.a << " vs " << c.b;
    int back = plat::StrCmpI(c.b, c.a);
    EXPECT_EQ(back < 0 ? -1 : back > 0 ? 1 : 0, -c.sign);
  }
}

TEST(SjisText, NullEqualsOnlyNull) {
  EXPECT_EQ(plat::StrCmpI(nullptr, nullptr), 0);
  // Null differs from the empty string in both orders, but which sorts first is left open.
  EXPECT_NE(plat::StrCmpI(nullptr, ""), 0);
  EXPECT_NE(plat::StrCmpI("", nullptr), 0);
  EXPECT_EQ(plat::StrLen(nullptr), 0);
}

TEST(SjisText, CopyAndConcatenate) {
  char buf[16] = "ab";
  plat::StrCat(buf, "cd");
  EXPECT_STREQ(buf, "abcd");
  plat::StrCopy(buf, "\x93\xfa");
  EXPECT_STREQ(buf, "\x93\xfa");
  // One character of two bytes: the length counts bytes.
  EXPECT_EQ(plat::StrLen(buf), 2);
}

TEST(SjisText, ConvertsCp932BothWays) {
  // "表示" contains the 0x5C trail byte.
  const std::string sjis = "\x95\x5c\x8e\xa6 \x81\x40";
  const std::string utf8 = "\xe8\xa1\xa8\xe7\xa4\xba \xe3\x80\x80";
  bool ok = false;
  EXPECT_EQ(plat::Cp932ToUtf8(sjis, &ok), utf8);
  EXPECT_TRUE(ok);
  EXPECT_EQ(plat::Utf8ToCp932(utf8, &ok), sjis);
  EXPECT_TRUE(ok);
  // A lone lead byte does not convert.
  plat::Cp932ToUtf8("a\x93", &ok);
  // ok is still true from the conversion above, so the failing call has to write it.
  EXPECT_FALSE(ok);
}

}  // namespace
