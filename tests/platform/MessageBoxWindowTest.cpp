// The platform's own message box without a display: its answers to keys and
// clicks, how its text is broken into lines, and its picture.
#include "platform/MessageBoxWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/SjisText.h"
#include "platform/Window.h"
#include "tests/platform/FontTestSupport.h"

namespace {

using plat::MessageBoxWindow;

const plat::Font* BoxFont() {
  return font_test::TestLibrary().OpenFont(font_test::kMsGothic, MessageBoxWindow::kTextCellHeight, 0);
}

// Drives a box: E Return, S Space, X Esc, < > ^ v arrows, t Tab, T Shift+Tab,
// C the window's close; dN, mN, uN press, move to and release over the
// button of answer N (0: outside every button).
int Play(unsigned kind, const std::string& script) {
  MessageBoxWindow box("text", kind, BoxFont());
  auto at = [&](char answer, bool y) {
    if (answer == '0') return -5;
    const MessageBoxWindow::Rect r = box.ButtonRect(answer - '0');
    return y ? r.y + r.height / 2 : r.x + r.width / 2;
  };
  for (size_t i = 0; i < script.size(); ++i) {
    const char c = script[i];
    switch (c) {
      case 'E': box.Key(plat::kVkReturn, false); break;
      case 'S': box.Key(plat::kVkSpace, false); break;
      case 'X': box.Key(plat::kVkEscape, false); break;
      case '<': box.Key(plat::kVkLeft, false); break;
      case '>': box.Key(plat::kVkRight, false); break;
      case '^': box.Key(plat::kVkUp, false); break;
      case 'v': box.Key(plat::kVkDown, false); break;
      case 't': box.Key(plat::kVkTab, false); break;
      case 'T': box.Key(plat::kVkTab, true); break;
      case 'C': box.Cancel(); break;
      case 'd': box.MouseDown(at(script[i + 1], false), at(script[i + 1], true)), ++i; break;
      case 'm': box.MouseMove(at(script[i + 1], false), at(script[i + 1], true)), ++i; break;
      case 'u': box.MouseUp(at(script[i + 1], false), at(script[i + 1], true)), ++i; break;
      default: ADD_FAILURE() << "bad script " << script;
    }
    if (box.Done() && i + 1 < script.size()) ADD_FAILURE() << script << ": answered before its end";
  }
  return box.Answer();
}

TEST(MessageBoxWindow, KeysAndClicksAnswerAsTheFocusAndTheButtonsSay) {
  using plat::kAnswerNo, plat::kAnswerOk, plat::kAnswerYes;
  const unsigned ok = plat::kBoxOk | plat::kBoxIconWarning, yesNo = plat::kBoxYesNo;
  struct Case {
    unsigned kind;
    const char* script;
    int answer;  // 0: still open
  } cases[] = {
      {ok, "E", kAnswerOk}, {ok, "S", kAnswerOk}, {ok, "X", kAnswerOk}, {ok, "C", kAnswerOk},
      {ok, ">t<E", kAnswerOk}, {ok, "d1u1", kAnswerOk},
      {yesNo, "E", kAnswerYes}, {yesNo, "X", kAnswerNo}, {yesNo, "C", kAnswerNo},
      {yesNo, ">E", kAnswerNo}, {yesNo, ">>S", kAnswerYes}, {yesNo, "<E", kAnswerNo}, {yesNo, "v^E", kAnswerYes},
      {yesNo, "tE", kAnswerNo}, {yesNo, "TE", kAnswerNo}, {yesNo, "ttE", kAnswerYes},
      // A click answers when released over the button it went down on.
      {yesNo, "d7u7", kAnswerNo}, {yesNo, "d6u6", kAnswerYes}, {yesNo, "d7u6", 0}, {yesNo, "d7m0u0", 0},
      {yesNo, "d7m0m7u7", kAnswerNo}, {yesNo, "d0u6", 0},
      // A press moves the focus, a release elsewhere leaves it there.
      {yesNo, "d7u0E", kAnswerNo}, {yesNo, "d0u0E", kAnswerYes},
  };
  for (const Case& c : cases) EXPECT_EQ(Play(c.kind, c.script), c.answer) << c.script;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += "[" + l + "]";
  return s;
}

// True when every line is whole Shift-JIS characters.
bool WholeCharacters(const std::vector<std::string>& lines) {
  for (const std::string& l : lines) {
    size_t i = 0;
    while (i < l.size()) i += plat::SjisCharLen(l.data(), i, l.size());
    if (i != l.size()) return false;
  }
  return true;
}

TEST(MessageBoxWindow, TextBreaksAtItsLineBreaksAndWrapsInsideTheBox) {
  const plat::Font* font = BoxFont();
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(Join(MessageBoxWindow("a\r\n\r\nb\nc\rd\r\n", 0, font).Lines()), "[a][][b][c][d][]");
  EXPECT_EQ(Join(MessageBoxWindow("tab\there\x01", 0, font).Lines()), "[tab here]");

  const int maxWidth = 400;
  std::string kana;  // 60 times "あ", then "い"
  for (int i = 0; i < 60; ++i) kana += "\x82\xa0";
  kana += "\x82\xa2";
  std::string words;
  for (int i = 0; i < 30; ++i) words += (i ? " word" : "word") + std::to_string(i);
  const std::string token(200, 'x');
  for (const std::string& text : {kana, words, token}) {
    MessageBoxWindow box(text, plat::kBoxIconError, font, maxWidth);
    const std::vector<std::string>& lines = box.Lines();
    EXPECT_GT(lines.size(), 1u);
    EXPECT_LE(box.Width(), maxWidth);
    EXPECT_TRUE(WholeCharacters(lines));
    std::string joined;
    for (const std::string& l : lines) {
      EXPECT_LE(box.TextLeft() + plat::DialogCanvas::TextWidth(font, l), box.Width());
      EXPECT_FALSE(l.empty() || l.front() == ' ' || l.back() == ' ') << Join(lines);
      joined += (text == words && !joined.empty() ? " " : "") + l;
    }
    EXPECT_EQ(joined, text);  // words break at their spaces, the rest anywhere
  }

  // What does not fit on the display is cut.
  std::string many;
  for (int i = 0; i < 200; ++i) many += "line\r\n";
  MessageBoxWindow tall(many, plat::kBoxYesNo, font, 1000, 400);
  EXPECT_LE(tall.Height(), 400);
  EXPECT_LT(tall.Lines().size(), 200u);
}

TEST(MessageBoxWindow, PictureHoldsTheTextTheIconAndTheFocusedButton) {
  const plat::Font* font = BoxFont();
  // "画像ファイル「x」は存在しません。"
  const std::string line = "\x89\xe6\x91\x9c\x83\x74\x83\x40\x83\x43\x83\x8b\x81\x75x\x81\x76\x82\xcd\x91\xb6\x8d\xdd"
                           "\x82\xb5\x82\xdc\x82\xb9\x82\xf1\x81\x42";
  MessageBoxWindow box(line, plat::kBoxYesNo | plat::kBoxIconWarning, font);
  plat::DialogCanvas c(box.Width(), box.Height(), 0);
  box.Draw(&c);
  // Every character of the line puts ink in its own cell.
  int pen = box.TextLeft();
  for (size_t i = 0; i < line.size();) {
    const size_t n = plat::SjisCharLen(line.data(), i, line.size());
    const int advance = plat::DialogCanvas::TextWidth(font, line.substr(i, n));
    bool ink = false;
    for (int x = pen; x < pen + advance; ++x)
      for (int y = box.TextTop(); y < box.TextTop() + box.LineHeight(); ++y) ink |= (c.Pixel(x, y) & 0xFF) < 0x80;
    EXPECT_TRUE(ink) << "character at byte " << i;
    pen += advance;
    i += n;
  }
  const int width = pen - box.TextLeft();
  EXPECT_EQ(c.Pixel(box.TextLeft() + width + 2, box.TextTop() + 4), plat::kDialogWhite);
  // The warning icon left of the text is yellow; the focused yes has the dark outline.
  EXPECT_EQ(c.Pixel(16 + 16, box.TextTop() + box.LineHeight() - 2), 0xFFF0B820u);
  const MessageBoxWindow::Rect yes = box.ButtonRect(plat::kAnswerYes), no = box.ButtonRect(plat::kAnswerNo);
  EXPECT_EQ(c.Pixel(yes.x, yes.y), plat::kDialogInk);
  EXPECT_EQ(c.Pixel(no.x, no.y), plat::kDialogWhite);
  EXPECT_LT(yes.x + yes.width, no.x);
  EXPECT_LE(no.x + no.width, box.Width());
}

}  // namespace
