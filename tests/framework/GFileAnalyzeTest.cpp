/*
 * Checks how GFileAnalyze and GFileAnalyzeCpp split a source held in memory into tokens, count its
 * lines and turn tokens into numbers. Put copies the source into the reader's buffer, and Tokens
 * then fetches until the code is no longer kFileOk, pairing each token with the line counter.
 * Cursor, line counter, separators and status live in the reader between calls, so the tests that
 * reuse one also check what a new load resets.
 */
#include "framework/GFileAnalyzeCpp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace {

// Loads a source without a file. Alloc also returns the cursor to 0, so fetching starts at the
// front; an empty source leaves no buffer, so the copy is skipped.
void Put(GFileMem& m, const std::string& bytes) {
  m.Alloc(static_cast<uint32_t>(bytes.size()));
  if (!bytes.empty()) std::memcpy(m.GetBuffer(), bytes.data(), bytes.size());
}

struct Token {
  std::string text;
  int line;  // the line counter after the token
  bool operator==(const Token&) const = default;
};

// PrintToString escapes control bytes, which keeps CR, LF and NUL readable in a failure message.
std::ostream& operator<<(std::ostream& os, const Token& t) { return os << testing::PrintToString(t.text) << "@" << t.line; }

std::vector<Token> Tokens(GFileAnalyze& a, const std::string& source) {
  Put(a, source);
  // Expected lines count from 0, also for a reader used before, whose counter stood at 7 in the
  // line counter test.
  a.SetLine(0);
  std::vector<Token> out;
  char buf[1000];
  while (a.GetToken(buf, sizeof buf) == kFileOk) out.push_back({buf, a.GetLine()});
  return out;
}

TEST(GFileAnalyzeCpp, SplitsAtSeparatorsQuotesAndComments) {
  struct Case {
    const char* name;
    std::string source;
    std::vector<Token> tokens;
  } cases[] = {
      {"comma", "Goto, label1\r\n", {{"Goto", 0}, {"label1", 0}}},
      {"nul", std::string("a\0b", 3), {{"a", 0}}},
      {"quoted", "\"Hello, world\" next", {{"Hello, world", 0}, {"next", 0}}},
      {"quote inside", "ab\"cd\"ef", {{"ab", 0}, {"cd", 0}, {"ef", 0}}},
      {"quoted over lines", "\"a\r\nb //c\" d", {{"a\r\nb //c", 1}, {"d", 1}}},
      {"unclosed quote", "\"abc", {{"abc", 0}}},
      {"slash", "x/y", {{"x/y", 0}}},
      {"trailing slash", "x/", {{"x/", 0}}},
      {"line comment", "x//y\r\nz", {{"x", 0}, {"z", 1}}},
      {"block comment", "/*\r\n*/Tok", {{"Tok", 1}}},
      {"comment ends token", "ab/*c\n*/d", {{"ab", 0}, {"d", 1}}},
      {"comments between", "a /* 1\n */ // 2\n\n b", {{"a", 0}, {"b", 3}}},
      {"unclosed block", "a /* b\n c", {{"a", 0}}},
      {"no nesting", "/* // */ x /* /* */ y", {{"x", 0}, {"y", 0}}},
      {"japanese", "\x93\xfa\x96\x7b,\x88\x9f", {{"\x93\xfa\x96\x7b", 0}, {"\x88\x9f", 0}}},
      {"only comments", "  // nothing\n", {}},
  };
  // In "comments between", b reports 3: one line feed inside the block, one ending the line
  // comment and one on the empty line. The NUL case needs its explicit length, or the string
  // itself would stop at the NUL.
  for (const Case& c : cases) {
    GFileAnalyzeCpp a;
    EXPECT_EQ(Tokens(a, c.source), c.tokens) << c.name;
  }
}

TEST(GFileAnalyzeCpp, LineCounterCountsEveryLineFeedOnce) {
  std::string source = "one\r\n\"two\nlines\"\n// comment\n/* block\n\n*/ three\n";
  GFileAnalyzeCpp a;
  std::vector<Token> t = Tokens(a, source);
  ASSERT_EQ(t.size(), 3u);
  // The feed after one makes 1 and the one inside the quotes 2. The feeds after the closing quote,
  // the line comment and the block's first two lines bring three to 6.
  EXPECT_EQ(t[1], (Token{"two\nlines", 2}));
  EXPECT_EQ(t[2], (Token{"three", 6}));
  EXPECT_EQ(a.GetLine(), 7);  // all of them after the end
  // A line feed that is no separator is counted inside the token.
  a.SetSeparators(" ");
  EXPECT_EQ(Tokens(a, "a\nb c"), (std::vector<Token>{{"a\nb", 1}, {"c", 1}}));
}

TEST(GFileAnalyzeCpp, RemembersWhereAnUnclosedCommentOrQuoteBegan) {
  struct Case {
    const char* name;
    std::string source;
    char kind;
    uint32_t at;
    int line;
  } cases[] = {
      {"closed", "a /* b */ \"c\" // d", 0, 0, 0},
      {"block", "a\n\"q\"\n  /* b\n c", '*', 8, 2},
      {"quote", "a\r\n\"b\n/* c */", '"', 3, 1},
      {"quote with a NUL", std::string("\"ab\0c", 5), '"', 0, 0},
  };
  // The position is the byte offset of the opening mark, and the line is the count of feeds before
  // it. In "block", the comment opens at byte 8 after two feeds; the earlier quote was closed and
  // leaves no trace.
  for (const Case& c : cases) {
    GFileAnalyzeCpp a;
    Tokens(a, c.source);
    EXPECT_EQ(a.GetUnclosed().kind, c.kind) << c.name;
    if (!c.kind) continue;
    EXPECT_EQ(a.GetUnclosed().at, c.at) << c.name;
    EXPECT_EQ(a.GetUnclosed().line, c.line) << c.name;
  }
  // A new load forgets it.
  testing_support::TempDir dir;
  dir.Write("src.txt", "x");
  GFileAnalyzeCpp a;
  Tokens(a, "/*");
  ASSERT_EQ(a.GetUnclosed().kind, '*');
  // The kind is read before any token is fetched, so Load itself must have cleared it.
  ASSERT_EQ(a.Load((dir / "src.txt").c_str()), kFileOk);
  EXPECT_EQ(a.GetUnclosed().kind, 0);
}

TEST(GFileAnalyze, PlainSplitterKnowsNoCommentsOrQuotes) {
  GFileAnalyze a;
  EXPECT_EQ(Tokens(a, "x//y \"a b\""), (std::vector<Token>{{"x//y", 0}, {"\"a", 0}, {"b\"", 0}}));
  // Source lines: line feed alone; a CR stays in the line, empty lines vanish.
  a.SetSeparators("\n");
  // Three line feeds lie between the two lines, so c reports 3 and keeps its source row.
  EXPECT_EQ(Tokens(a, "a b\r\n\n\nc"), (std::vector<Token>{{"a b\r", 0}, {"c", 3}}));
}

TEST(GFileAnalyze, GetTokenCodes) {
  GFileAnalyzeCpp a;
  char buf[8] = "keep";
  EXPECT_EQ(a.GetToken(nullptr, 8), kFileNullArgument);
  EXPECT_EQ(a.GetToken(buf, 8), kFileNoData);
  // Reading an image without a buffer gives an empty token and reads nothing.
  GFileAnalyze plain;
  a.ReadUntilSeparator(buf, 8);
  EXPECT_STREQ(buf, "");
  strcpy(buf, "keep");
  plain.ReadUntilSeparator(buf, 8);
  EXPECT_STREQ(buf, "");
  Put(a, "  a  ");
  // Neither refusal uses up the token or changes the separators: the next fetch still finds a
  // between the spaces.
  EXPECT_EQ(a.GetToken(buf, 0), kFileSeekFailed);
  EXPECT_EQ(a.SetSeparators(nullptr), kFileNullArgument);
  EXPECT_EQ(a.GetToken(buf, 8), kFileOk);
  EXPECT_STREQ(buf, "a");
  // At the end GetToken leaves the buffer alone, whereas ReadUntilSeparator above emptied it, so a
  // caller must check the code before using the text.
  strcpy(buf, "keep");
  EXPECT_EQ(a.GetToken(buf, 8), kFileEnd);
  EXPECT_STREQ(buf, "keep");  // untouched
  EXPECT_EQ(a.GetToken(buf, 8), kFileEnd);
}

TEST(GFileAnalyze, LongTokensAreCutToTheBufferAndPassedOver) {
  const std::string big(1000, 'k');
  struct Case {
    const char* name;
    std::string source;
    int capacity;
    std::string first;
  } cases[] = {
      {"plain", big + " next", 1000, std::string(999, 'k')},
      {"quoted", "\"" + big + " // x\" next", 1000, std::string(999, 'k')},
      {"exact fit", std::string(999, 'k') + " next", 1000, std::string(999, 'k')},
      // 998 bytes, then a double-byte character that no longer fits.
      {"no split", std::string(998, 'k') + "\x93\xfa" " next", 1000, std::string(998, 'k')},
      {"no split quoted", "\"" + std::string(998, 'k') + "\x88\x9f\" next", 1000, std::string(998, 'k')},
      {"tiny", "abc next", 1, ""},
  };
  for (const Case& c : cases) {
    GFileAnalyzeCpp a;
    Put(a, c.source);
    // A canary right after the buffer catches any overrun.
    std::vector<char> buf(static_cast<size_t>(c.capacity) + 16, '#');
    ASSERT_EQ(a.GetToken(buf.data(), c.capacity), kFileOk) << c.name;
    EXPECT_EQ(std::string(buf.data()), c.first) << c.name;
    EXPECT_EQ(std::string(buf.data() + c.capacity, 16), std::string(16, '#')) << c.name;
    // Getting next here shows that the cut-off rest was passed over, not handed out as another
    // token. With capacity 1 there is room for the NUL alone, yet the token is still consumed.
    ASSERT_EQ(a.GetToken(buf.data(), c.capacity), kFileOk) << c.name;
    EXPECT_EQ(std::string(buf.data()), std::string("next").substr(0, static_cast<size_t>(c.capacity - 1))) << c.name;
  }
  // The bounded fetch takes the count without its NUL.
  GFileAnalyzeCpp a;
  Put(a, "\"abcdef\" g");
  char small[5];
  EXPECT_EQ(a.GetTokenN(small, 4), kFileOk);
  EXPECT_STREQ(small, "abcd");
  EXPECT_EQ(a.GetTokenN(small, 4), kFileOk);
  EXPECT_STREQ(small, "g");
  EXPECT_EQ(a.GetTokenN(small, -1), kFileSeekFailed);
}

TEST(GFileAnalyzeCpp, NumberReaders) {
  enum Reader { kInt, kBits, kHex, kHex8 };
  struct Case {
    Reader reader;
    const char* token;
    uint32_t value;
  } cases[] = {
      {kInt, "0x1F", 31},         {kInt, "0X1f", 31},         {kInt, "0b101", 5},
      {kInt, "0B1*o-x0", 0x38},   {kInt, "oxxo", 9},          {kInt, "XoX", 2},
      {kInt, "-12", 0xFFFFFFF4u}, {kInt, "12a", 12},          {kInt, "+5", 0},
      {kInt, "*-*", 0},           {kInt, "4294967297", 1},    {kInt, "o1", 1},
      {kBits, "*-*", 5},          {kBits, "-12", 0},          {kBits, "12", 12},
      {kBits, "0x10", 16},        {kBits, "oo", 3},           {kHex, "1F", 31},
      {kHex, "0xff", 255},        {kHex, "fg", 15},           {kHex8, "123456789", 0x12345678},
      {kHex8, "0x12", 0},         {kHex8, "aB", 0xAB},
  };
  // In 0B1*o-x0 the marks 1, * and o are ones and -, x and 0 are zeros, giving 111000 or 0x38.
  // GetInt reads *-* as 0 where GetBits gives 101, or 5. GetHex8 stops after eight digits and
  // knows no 0x prefix, so 0x12 ends at the x with 0.
  for (const Case& c : cases) {
    GFileAnalyzeCpp a;
    Put(a, std::string(" ") + c.token + " ");
    char buf[64];
    uint32_t v = 0;
    switch (c.reader) {
      case kInt: v = static_cast<uint32_t>(a.GetInt(buf, sizeof buf)); break;
      case kBits: v = a.GetBits(buf, sizeof buf); break;
      case kHex: v = a.GetHex(buf, sizeof buf); break;
      case kHex8: v = a.GetHex8(buf, sizeof buf); break;
    }
    EXPECT_EQ(v, c.value) << c.reader << " " << c.token;
    EXPECT_EQ(a.GetStatus(), kFileOk);
  }
  struct FloatCase {
    const char* token;
    double value;
  } floats[] = {{"1.25", 1.25}, {"-0.5", -0.5}, {"1.2.3", 1.2}, {"3.x", 3.0}, {"12", 12.0}, {"x", 0.0}};
  for (const FloatCase& c : floats) {
    GFileAnalyzeCpp a;
    Put(a, c.token);
    char buf[64];
    EXPECT_DOUBLE_EQ(a.GetFloat(buf, sizeof buf), c.value) << c.token;
  }
  // At the end of the source: 0 and the fetch's code kept.
  GFileAnalyzeCpp a;
  Put(a, "7 // done\n");
  char buf[64];
  EXPECT_EQ(a.GetInt(buf, sizeof buf), 7);
  EXPECT_EQ(a.GetInt(buf, sizeof buf), 0);
  // A token can also read as 0, so only the status tells a real zero from the end of the source.
  EXPECT_EQ(a.GetStatus(), kFileEnd);
  EXPECT_EQ(a.GetFloat(buf, sizeof buf), 0.0);
  EXPECT_EQ(a.GetStatus(), kFileEnd);
}

TEST(GFileAnalyzeCpp, LoadStartsAfresh) {
  testing_support::TempDir dir;
  dir.Write("Src.txt", "a\nb\n");
  GFileAnalyzeCpp a;
  char buf[16];
  // The second round starts with the cursor at the end and the counter at 2, so it passes only if
  // Load resets both. The differing case of the file name must not matter.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(a.Load((dir / "src.TXT").c_str()), kFileOk);
    EXPECT_EQ(a.GetLine(), 0);
    ASSERT_EQ(a.GetToken(buf, sizeof buf), kFileOk);
    EXPECT_STREQ(buf, "a");
    ASSERT_EQ(a.GetToken(buf, sizeof buf), kFileOk);
    EXPECT_STREQ(buf, "b");
    EXPECT_EQ(a.GetToken(buf, sizeof buf), kFileEnd);
    EXPECT_EQ(a.GetLine(), 2);
  }
}

}  // namespace
