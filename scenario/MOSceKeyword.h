// The keyword table of the scenario language: each entry's names (aliases,
// compared without regard to case), its opcode and the layout of the operands
// that follow it in the code. Entries are matched in table order.
#pragma once

#include <cstdint>

// How the compiler builds an instruction: from its layout, or by its own rule.
enum class MOSceKeywordRule : uint8_t {
  kLayout,         // the opcode, then the operands of the layout string
  kCompileLevel,   // sets the compile level, no code
  kLabel,          // defines a label: 10 and the name
  kFlowOn,         // FlagSet g n 1, FlagSet f90 n, AutoSave
  kIf,
  kElse,
  kEndif,
  kFlagCheck,      // 38 to 43
  kFlagCheckG,     // 44 to 49
  kEffect,         // type, ms and the type's own operands
  kSelectPrint,
  kSelect,
  kCase,
  kBreak,
  kContinue,
  kEndSelect,
};

// Layout letters, in operand order:
//   b byte, w word, d dword (integer tokens of any number form)
//   t text (reused, no test), p picture text, s sound text
//   o operand, f flag operand, l label
struct MOSceKeyword {
  const char* names[4];
  uint8_t opcode;
  MOSceKeywordRule rule;
  const char* layout;
};

// The whole table, in matching order, and its length.
const MOSceKeyword* MOSceKeywordTable();
int MOSceKeywordCount();
// The first entry with a name equal to the token (ignoring case), else null.
const MOSceKeyword* MOSceFindKeyword(const char* token);
