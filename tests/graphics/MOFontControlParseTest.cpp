// The text markup parser: every code, dropped and truncated markup, ruby
// walked by character, and the limits of the code, glyph and ruby buffers.
#include <gtest/gtest.h>

#include "TextTestSupport.h"

namespace {

using namespace texttest;

// One row of the markup table. The parser splits a text into two streams, so a row gives both:
// codes in order, and the characters that the glyph codes stand for. A double-byte character takes
// one kTextGlyph but two glyph bytes.
struct ParseCase {
  const char* label;
  std::string text;
  // Operands sit in this stream behind their code: a width or height takes one entry, a colour two
  // with the high half first, so FF0000FF becomes 0xFF00, 0x00FF.
  std::vector<uint16_t> codes;  // the end code included
  std::string glyphs;
  // Counts glyph bytes, not characters: two double-byte characters and an "a" give 5. The escaped
  // at sign is stored but not counted, so "a@@b" yields three glyph bytes and a count of 2.
  int32_t count;
};

class Parser : public TextTest {};

TEST_F(Parser, TurnsMarkupIntoCodesAndGlyphs) {
  const uint16_t G = kTextGlyph, E = kTextEnd;
  // Markup cut short by the end of the text emits neither its code nor a partial operand, except
  // ruby, whose code and complete base characters stay. Operand digits are read by character: in
  // the double-byte operand case the whole character is the first digit, 0, and "1" the second,
  // giving 0x01.
  const std::vector<ParseCase> cases = {
      {"plain", kKan + "a" + kJi, {G, G, G, E}, kKan + "a" + kJi, 5},
      {"new line", kKan + "@n" + kJi, {G, kTextNewLine, G, E}, kKan + kJi, 4},
      {"speaker end", "ab@mc", {G, G, kTextSpeakerEnd, G, E}, "abc", 3},
      {"half line and reset", "@ba@r", {kTextHalfLine, G, kTextResetStyle, E}, "a", 1},
      {"text colour", "@cFF0000FFa", {kTextColor, 0xFF00, 0x00FF, G, E}, "a", 1},
      {"lower-case hex", "@cff0000ffa", {kTextColor, 0xFF00, 0x00FF, G, E}, "a", 1},
      {"shadow colour", "@s80112233", {kTextShadowColor, 0x8011, 0x2233, E}, "", 0},
      {"char width and height", "@w10@h1F", {kTextCharWidth, 0x10, kTextCharHeight, 0x1F, E}, "", 0},
      {"no hex digit counts 0", "@cGG0000zz", {kTextColor, 0x0000, 0x0000, E}, "", 0},
      {"double-byte operand counts 0 and stays whole", "@w" + kKan + "1a",
       {kTextCharWidth, 0x01, G, E}, "a", 1},
      {"at sign", "a@@b", {G, G, G, E}, "a@b", 2},
      {"unknown markup drops both bytes", "@z1", {G, E}, "1", 1},
      {"upper-case letter is no markup", "@N1", {G, E}, "1", 1},
      {"at sign before a double-byte character drops it whole", "@" + kA + "x", {G, E}, "x", 1},
      {"wide space: its trail byte is no markup", kWideSpace + "@n" + kKan, {G, kTextNewLine, G, E},
       kWideSpace + kKan, 4},
      {"zo: its trail byte is no ruby end", kZo + "]", {G, G, E}, kZo + "]", 3},
      {"ruby", "@[" + kKan + kJi + ":" + kKa + kN + "]a", {kTextRuby, G, G, G, E}, kKan + kJi + "a", 5},
      // Markup cut short by the end of the string.
      {"at sign last", "ab@", {G, G, E}, "ab", 2},
      {"lead byte last", kKan + "\x8A", {G, E}, kKan, 2},
      {"lead byte after at sign last", "a@\x8A", {G, E}, "a", 1},
      {"short colour", "a@cFF00", {G, E}, "a", 1},
      {"short shadow colour", "@s1234567", {E}, "", 0},
      {"short width", "@w1", {E}, "", 0},
      {"height without digits", "a@h", {G, E}, "a", 1},
      {"ruby without colon", "@[" + kKan + kJi, {kTextRuby, G, G, E}, kKan + kJi, 4},
      {"ruby without bracket", "@[" + kKan + ":" + kKa, {kTextRuby, G, E}, kKan, 2},
      {"ruby at the end", "a@[", {G, kTextRuby, E}, "a", 1},
      {"ruby base ending in a lead byte", "@[" + kKan + "\x8A", {kTextRuby, G, E}, kKan, 2},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.label);
    g_fontControl.ResetForTests();
    Parsed p = Parse(c.text);
    EXPECT_EQ(p.Codes(), c.codes);
    EXPECT_EQ(p.Glyphs(), c.glyphs);
    EXPECT_EQ(p.count, c.count);
  }
}

TEST_F(Parser, RubyIsWalkedByCharacter) {
  // The base goes to the glyph stream with the text after it, while the ruby text is found only in
  // the ruby entry.
  struct RubyCase {
    const char* label;
    std::string text;
    std::string base, ruby, after;
    int32_t baseWidth;
  };
  const std::vector<RubyCase> cases = {
      {"double-byte", "@[" + kKan + kJi + ":" + kKa + kN + "]", kKan + kJi, kKa + kN, "", 64},
      // "　" ends in '@' and "ゾ" in ']': neither ends anything.
      {"wide space and zo", "@[" + kWideSpace + kZo + ":" + kZo + kWideSpace + "]z", kWideSpace + kZo,
       kZo + kWideSpace, "z", 64},
      // Single-byte characters do not swallow ':' or ']'.
      {"single-byte base and ruby", "@[a:b]c", "a", "b", "c", 16},  // half a cell
      {"mixed", "@[a" + kKan + ":x" + kKa + "y]", "a" + kKan, "x" + kKa + "y", "", 48},
      {"empty ruby", "@[" + kKan + ":]", kKan, "", "", 32},
      {"empty base", "@[:" + kKa + "]", "", kKa, "", 0},
      {"no colon", "@[" + kKan, kKan, "", "", 32},
      {"no bracket", "@[" + kKan + ":" + kKa + kN, kKan, kKa + kN, "", 32},
      {"bracket inside the base", "@[a]b:c]d", "a]b", "c", "d", 48},
  };
  for (const RubyCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Entries pile up across parses; without this reset the second case would count 2 and entry 0
    // would still belong to the first.
    g_fontControl.ResetForTests();
    // With a size of 32 a double-byte character is 32 wide and a single-byte one 16, so the mixed
    // base comes to 16 + 32 = 48.
    Parsed p = Parse(c.text, 32);
    EXPECT_EQ(p.Glyphs(), c.base + c.after);
    // Even a base without a colon makes an entry, with an empty text. The assertion stops the test
    // before entry 0 is read if there is none.
    ASSERT_EQ(g_fontControl.GetRubyCount(), 1);
    EXPECT_EQ(std::string(g_fontControl.GetRubyEntry(0).text), c.ruby);
    EXPECT_EQ(g_fontControl.GetRubyEntry(0).baseWidth, c.baseWidth);
  }
}

TEST_F(Parser, RubyEntriesAccumulateUntilTheSlotIsReleasedAndStopAtTheTable) {
  Parse("@[a:x]@[b:y]");
  Parse("@[c:z]");
  EXPECT_EQ(g_fontControl.GetRubyCount(), 3);
  EXPECT_STREQ(g_fontControl.GetRubyEntry(2).text, "z");
  g_fontControl.ReleaseTextSlot(0);
  EXPECT_EQ(g_fontControl.GetRubyCount(), 0);

  // Past 100 entries the ruby codes and their bases stay, the texts go.
  std::string text;
  // One ruby more than the table holds, yet only 203 codes and 202 glyph bytes, so no other limit
  // is reached first.
  for (int i = 0; i < 101; ++i) text += "@[" + kKan + ":" + kKa + "]";
  Parsed p = Parse(text);
  EXPECT_EQ(g_fontControl.GetRubyCount(), MOFontControl::kMaxRubyEntries);
  int rubies = 0;
  for (uint16_t c : p.Codes()) rubies += c == kTextRuby;
  // The stream can therefore hold more ruby codes than there are entries.
  EXPECT_EQ(rubies, 101);
  EXPECT_EQ(p.Glyphs(), Repeat(kKan, 101));
  Parse("@[" + kJi + ":" + kN + "]");
  EXPECT_EQ(g_fontControl.GetRubyCount(), MOFontControl::kMaxRubyEntries);
  // The last entry still has the earlier text: a full table drops new entries instead of
  // overwriting old ones.
  EXPECT_STREQ(g_fontControl.GetRubyEntry(99).text, kKa.c_str());
}

TEST_F(Parser, ALongRubyTextIsCutAtACharacterAndParsingGoesOn) {
  Parsed p = Parse("@[a:" + Repeat(kKa, 600) + "x]z");
  const std::string ruby = g_fontControl.GetRubyEntry(0).text;
  EXPECT_EQ(ruby, Repeat(kKa, 499));  // 998 bytes: the next character would not leave room for the NUL
  // The part of the ruby that did not fit is skipped up to its bracket, so none of it leaks into
  // the glyphs and "z" is still parsed.
  EXPECT_EQ(p.Glyphs(), "az");

  g_fontControl.ResetForTests();
  Parse("@[a:x" + Repeat(kKa, 499) + "]");  // 999 bytes fit exactly
  EXPECT_EQ(std::strlen(g_fontControl.GetRubyEntry(0).text), 999u);
}

TEST_F(Parser, TextPastTheBuffersIsCutAtACharacter) {
  // Glyph bytes: 999 and the NUL. 499 double-byte characters fit, then a
  // single-byte one.
  Parsed p = Parse(Repeat(kKan, 499) + "ab");
  // 499 x 2 + 1 = 999 bytes, so the "b" finds no room.
  EXPECT_EQ(p.Glyphs(), Repeat(kKan, 499) + "a");
  EXPECT_EQ(p.count, 999);
  p = Parse(Repeat(kKan, 600));
  EXPECT_EQ(p.Glyphs(), Repeat(kKan, 499));
  // 499 glyph codes and the end code: a character that was cut leaves no code behind, which keeps
  // the two streams in step.
  EXPECT_EQ(p.Codes().size(), 500u);

  // Codes: 999 and the end code; a colour that does not fit whole is left out.
  p = Parse(Repeat("@n", 997) + "@cFFFFFFFFa");
  std::vector<uint16_t> codes = p.Codes();
  // 997 new lines and a colour's three codes would make 1000, one too many. Parsing stops there,
  // so the "a" is missing too, although one more code would have fitted.
  ASSERT_EQ(codes.size(), 998u);
  EXPECT_EQ(codes[996], kTextNewLine);
  EXPECT_EQ(codes[997], kTextEnd);
  p = Parse(Repeat("@n", 1200));
  EXPECT_EQ(p.Codes().size(), size_t(kMaxTextCodes));

  // A ruby base cut by the glyph buffer still makes its entry.
  g_fontControl.ResetForTests();
  p = Parse(Repeat(kKan, 498) + "@[" + kJi + kJi + ":" + kKa + "]");
  // The first 498 characters fill 996 bytes and one base character brings them to 998; the second
  // would need the NUL's byte.
  EXPECT_EQ(p.Glyphs(), Repeat(kKan, 498) + kJi);
  EXPECT_EQ(g_fontControl.GetRubyCount(), 1);
}

TEST_F(Parser, NullTextGivesAnEmptyStream) {
  Parsed p;
  // The end code is written even for null, so a reader of the buffer still finds where to stop.
  EXPECT_EQ(g_fontControl.ParseText(nullptr, p.codes.data(), p.glyphs.data(), 32), 0);
  EXPECT_EQ(p.Codes(), std::vector<uint16_t>{kTextEnd});
  EXPECT_EQ(p.Glyphs(), "");
}

}  // namespace
