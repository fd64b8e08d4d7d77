// The code stream of the text markup parser: one 16-bit word per glyph of the
// glyph string (written as 0), and control codes, some followed by operand words.
#pragma once

#include <cstdint>

enum MOTextCode : uint16_t {
  kTextGlyph = 0x0000,        // the next character of the glyph string (any value but the codes below)
  kTextNewLine = 0xFF01,
  kTextSpeakerEnd = 0xFF02,   // end of the speaker's name line
  kTextHalfLine = 0xFF03,     // new line, half the char height down
  kTextColor = 0xFF04,        // two operands: high and low 16 bits of an ARGB value
  kTextShadowColor = 0xFF05,  // two operands, as kTextColor
  kTextCharWidth = 0xFF06,    // one operand
  kTextCharHeight = 0xFF07,   // one operand
  kTextResetStyle = 0xFF08,   // colours and sizes back to the style's
  kTextRuby = 0xFF09,         // the next ruby entry goes over the glyphs that follow
  kTextEnd = 0xFFFE,
};

// Whether a code stands for the next character of the glyph string.
constexpr bool IsGlyphCode(uint16_t code) {
  return !((code >= kTextNewLine && code <= kTextRuby) || code == kTextEnd);
}

// Operand words that follow a code.
constexpr int TextCodeOperands(uint16_t code) {
  return code == kTextColor || code == kTextShadowColor ? 2
         : code == kTextCharWidth || code == kTextCharHeight ? 1
                                                             : 0;
}

// Words of a code stream, the end code included.
constexpr int kMaxTextCodes = 1000;
