// Shift-JIS character codes as the text code uses them (lead * 256 + trail,
// or the single byte) mapped to Unicode.
#pragma once

namespace plat {

// The Unicode character of a CP932 code, or 0 when the code stands for none:
// unassigned codes, a lead byte alone, a bad trail byte, values above 0xFFFF.
// Code 0 maps to 0 as well. The table is built once, on first use.
char32_t Cp932CodeToUnicode(unsigned code);

}  // namespace plat
