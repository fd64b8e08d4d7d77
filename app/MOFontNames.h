// The installed font face names, as the message window gathers them at
// start-up; the font check of the system data reads them through this.
#pragma once

#include <cstdint>

class MOFontNames {
 public:
  virtual ~MOFontNames() = default;
  virtual int32_t GetFontNameCount() const = 0;
  // Name i (0 <= i < count), a NUL-terminated Shift-JIS text.
  virtual const char* GetFontName(int32_t i) const = 0;
};
