/*
 * Pins down how GString, a byte string for double-byte text, behaves: where cuts may fall, how
 * capacity grows, what a null source gives, and what happens when a string is edited from its own
 * buffer. Tests that edit text pass the result to Text, which checks buffer, length and terminator
 * before returning a std::string to compare. The default capacity and grow step are shared by the
 * whole class, so the test that changes them holds a StepGuard to put them back for the others.
 */
#include "framework/GString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// "日本" = 93 FA 96 7B: the first trail byte lies in the lead range.
const char kNihon[] = "\x93\xfa\x96\x7b";
// "亜亜" = 88 9F 88 9F: both trail bytes lie in the lead range.
const char kAa[] = "\x88\x9f\x88\x9f";
// "a日b"
const char kANichiB[] = "a\x93\xfa" "b";
// "ab" and a lone lead byte at the end.
const char kLoneLead[] = "ab\x93";

// Pass only strings that have a buffer: the expectations record a failure without stopping, so
// strlen would still read a null pointer. Length stays below capacity because the terminator needs
// one byte.
std::string Text(const GString& s) {
  EXPECT_NE(s.GetBuffer(), nullptr);
  EXPECT_LT(s.GetLength(), s.GetCapacity());
  EXPECT_EQ(static_cast<size_t>(s.GetLength()), std::strlen(s.GetBuffer()));
  return std::string(s.GetBuffer(), static_cast<size_t>(s.GetLength()));
}

// Restores the class-wide capacity values after a test changes them.
struct StepGuard {
  // Setting the values through a temporary string is enough, as they act on the class. Being a
  // destructor, this also runs when the test returns early.
  ~StepGuard() {
    GString s;
    s.SetDefaultCapacity(16);
    s.SetGrowStep(16);
  }
};

TEST(GString, CuttersKeepDoubleByteCharactersWhole) {
  struct Case {
    const char* text;
    char op;  // T truncate, K keep right, M mid
    // For T and K, a is the number of bytes to keep; for M it is the start, and b, which the
    // others ignore, is the count.
    int a, b;
    const char* want;
  } cases[] = {
      {kNihon, 'T', 3, 0, "\x93\xfa"},
      {kNihon, 'T', 2, 0, "\x93\xfa"},
      {kNihon, 'T', 1, 0, ""},
      {kAa, 'T', 3, 0, "\x88\x9f"},
      {"ab\x93\xfa", 'T', 3, 0, "ab"},
      {kLoneLead, 'T', 2, 0, "ab"},
      {kLoneLead, 'T', 3, 0, kLoneLead},  // at the length: unchanged
      {kNihon, 'T', -1, 0, kNihon},
      {"a\x93\xfa" "bc", 'K', 3, 0, "bc"},
      {kNihon, 'K', 3, 0, "\x96\x7b"},
      {kNihon, 'K', 1, 0, ""},
      {kAa, 'K', 1, 0, ""},
      {kAa, 'K', 3, 0, "\x88\x9f"},
      {kLoneLead, 'K', 1, 0, "\x93"},
      {kLoneLead, 'K', 0, 0, ""},
      {kLoneLead, 'K', 3, 0, kLoneLead},
      {kLoneLead, 'K', -2, 0, kLoneLead},
      {kANichiB, 'M', 1, 1, ""},  // the end would split the character: moves in
      {kANichiB, 'M', 2, 2, "b"},  // the start would split it: moves in
      {kANichiB, 'M', 1, 2, "\x93\xfa"},
      {kANichiB, 'M', -1, 3, "a"},  // start -1 shortens the count to 2
      {kANichiB, 'M', -5, 3, kANichiB},
      {kAa, 'M', 1, 2, ""},
      {kNihon, 'M', 0, 3, "\x93\xfa"},
      {kNihon, 'M', 1, 100, "\x96\x7b"},
      {"abc", 'M', 3, 5, ""},
      {"abc", 'M', 4, 1, "abc"},  // beyond the length: unchanged
      {"abc", 'M', 1, 0, "abc"},
      {"abcdef", 'M', 2, 3, "cde"},
  };
  // A cut inside a character drops that character whole. Mid(1, 2) on 88 9F 88 9F asks for bytes 1
  // and 2: the start moves on to 2, the end moves back from 3 to 2, and nothing is left.
  for (const Case& c : cases) {
    GString s(c.text);
    if (c.op == 'T') s.Truncate(c.a);
    if (c.op == 'K') s.KeepRight(c.a);
    if (c.op == 'M') s.Mid(c.a, c.b);
    EXPECT_EQ(Text(s), c.want) << c.op << "(" << c.a << ", " << c.b << ") on " << testing::PrintToString(c.text);
  }
}

TEST(GString, InsideDbcsReadsCharactersFromTheStart) {
  GString nihon(kNihon);
  EXPECT_EQ(nihon.IsInsideDbcs(1), 1);
  EXPECT_EQ(nihon.IsInsideDbcs(2), 0);
  EXPECT_EQ(nihon.IsInsideDbcs(3), 1);
  GString aa(kAa);
  // Byte 1 lies in the lead range, so looking back one byte would take position 2 for a trail
  // byte. Pairing bytes from the start shows that a character begins there.
  EXPECT_EQ(aa.IsInsideDbcs(2), 0);
  EXPECT_EQ(aa.IsInsideDbcs(3), 1);
  GString lone(kLoneLead);
  // Position 3 is the end of the text, which does not count as the second half of the lone lead
  // byte.
  EXPECT_EQ(lone.IsInsideDbcs(3), 0);
  EXPECT_EQ(lone.IsInsideDbcs(0), 0);
}

TEST(GString, CapacityFollowsDefaultAndGrowthStep) {
  StepGuard guard;
  EXPECT_EQ(GString().GetCapacity(), 16);
  // The capacity must exceed length + 1, not just equal it: 30 characters need 31 bytes and get
  // 32, while 31 need 32 and get 48. Construction takes at least one step above the default, even
  // for empty text.
  struct Case {
    int length;
    int capacity;
  } fromText[] = {{0, 32}, {15, 32}, {30, 32}, {31, 48}, {46, 48}, {47, 64}};
  for (const Case& c : fromText) {
    std::string text(static_cast<size_t>(c.length), 'x');
    EXPECT_EQ(GString(text.c_str()).GetCapacity(), c.capacity) << c.length;
    GString assigned;
    assigned.Assign(text.c_str());
    // An empty string already has 16 bytes, so up to 15 characters and the terminator fit without
    // growing.
    EXPECT_EQ(assigned.GetCapacity(), c.length < 16 ? 16 : c.capacity) << c.length;
  }
  // A minimum gives exactly max(length, minimum) + 1 bytes.
  EXPECT_EQ(GString("abc", 10).GetCapacity(), 11);
  EXPECT_EQ(GString("abcdef", 2).GetCapacity(), 7);
  GString s;
  // Zero and negative settings are ignored, so the two checks below still see 16 and 16 + 2 * 16 =
  // 48.
  s.SetGrowStep(0);
  s.SetDefaultCapacity(-1);
  EXPECT_EQ(GString().GetCapacity(), 16);
  EXPECT_EQ(GString(std::string(31, 'x').c_str()).GetCapacity(), 48);
  s.SetDefaultCapacity(8);
  s.SetGrowStep(4);
  EXPECT_EQ(GString().GetCapacity(), 8);
  EXPECT_EQ(GString("abcdefghij").GetCapacity(), 12);  // 11 bytes: 8 + 4k above 11
  // Reserve never cuts the text.
  GString r("abcdef");
  r.Reserve(3);
  EXPECT_EQ(r.GetCapacity(), 7);
  EXPECT_EQ(Text(r), "abcdef");
}

TEST(GString, NullTextGivesAStringWithoutBuffer) {
  GString s(nullptr);
  EXPECT_EQ(s.GetBuffer(), nullptr);
  EXPECT_EQ(s.GetLength(), 0);
  EXPECT_EQ(s.GetCapacity(), 0);
  // Without a buffer, the cutters and Fill do nothing; they do not allocate one.
  s.Truncate(0);
  s.Fill('x');
  s.KeepRight(0);
  s.Mid(0, 1);
  EXPECT_EQ(s.GetBuffer(), nullptr);
  EXPECT_EQ(s.Find("a", 0), -1);
  EXPECT_EQ(s.FindChar('a', 0), -1);
  GString copy(s);
  EXPECT_EQ(copy.GetBuffer(), nullptr);
  GString appended(nullptr);
  appended.Append("tail");
  EXPECT_EQ(Text(appended), "tail");
  s.Assign("new");
  EXPECT_EQ(Text(s), "new");
  // A null source leaves existing text alone here, unlike construction from null.
  s.Assign(nullptr);
  s.Append(nullptr);
  EXPECT_EQ(Text(s), "new");
}

TEST(GString, SearchesAreByteWise) {
  GString s("ab\x95\x5c" "cab");  // "表" ends in 0x5C
  EXPECT_EQ(s.FindChar('\\', 0), 3);  // a trail byte matches
  EXPECT_EQ(s.Find("ab", 0), 0);
  EXPECT_EQ(s.Find("ab", 1), 5);
  EXPECT_EQ(s.Find("abc", 0), -1);
  EXPECT_EQ(s.Find("", 0), -1);
  EXPECT_EQ(s.Find(nullptr, 0), -1);
  EXPECT_EQ(s.Find("b", -1), -1);
  // Starts at or past the end find nothing, even beyond the buffer. The text has 7 bytes, so index
  // 7 in the next check is its terminator.
  EXPECT_EQ(s.FindChar('a', s.GetCapacity()), -1);
  EXPECT_EQ(s.FindChar('b', 7), -1);
  EXPECT_EQ(s.FindString(GString("cab"), 0), 4);
}

TEST(GString, CompareIgnoresSingleByteCaseOnly) {
  EXPECT_EQ(GString("a.EOG").CompareNoCase("A.eog"), 0);
  EXPECT_EQ(GString("a.EOG").CompareNoCaseString(GString("A.eog")), 0);
  // "ア" (83 41) and "ダ" (83 61): the trail bytes are letters but do not fold.
  EXPECT_LT(GString("\x83\x41").CompareNoCase("\x83\x61"), 0);
  EXPECT_GT(GString("\x83\x61").CompareNoCaseString(GString("\x83\x41")), 0);
  EXPECT_LT(GString("abc").CompareNoCase("abd"), 0);
}

TEST(GString, AppendAndAssignFromTheOwnBuffer) {
  GString s("0123456789abcdef0123456789");  // capacity 32
  // 26 + 26 + 1 = 53 bytes do not fit in 32, so the old buffer must stay readable until its text
  // has been copied.
  s.Append(s.GetBuffer());  // must re-allocate while reading itself
  EXPECT_EQ(Text(s), "0123456789abcdef01234567890123456789abcdef0123456789");
  s.Assign(s.GetBuffer() + 40);
  EXPECT_EQ(Text(s), "ef0123456789");
  // The source is the last two bytes, and the first byte written lands on their terminator, so the
  // source length must be known before copying starts.
  s.Append(s.GetBuffer() + 10);
  EXPECT_EQ(Text(s), "ef012345678989");
  s.AssignString(s);
  EXPECT_EQ(Text(s), "ef012345678989");
}

TEST(GString, CopiesAreDeep) {
  GString a("first");
  GString b(a);
  GString c;
  c = a;
  a.Assign("changed");
  EXPECT_EQ(Text(b), "first");
  EXPECT_EQ(Text(c), "first");
  EXPECT_NE(b.GetBuffer(), a.GetBuffer());
  c = c;
  EXPECT_EQ(Text(c), "first");
  // Assigning a string without a buffer drops the old text, where Assign(nullptr) would keep it.
  c = GString(nullptr);
  EXPECT_EQ(c.GetBuffer(), nullptr);
  GString d = GString::GStringFromString(b, 40);
  EXPECT_EQ(d.GetCapacity(), 41);
  EXPECT_EQ(Text(GString::GStringFromText("x", 0)), "x");
}

TEST(GString, FillUsesTheWholeCapacity) {
  GString s;
  s.Fill('z');
  EXPECT_EQ(Text(s), std::string(15, 'z'));
}

}  // namespace
