// The installed font list: up to 1,000 face names gathered once at start-up
// (by the message window's Init) from the platform's font families, in the
// order they are enumerated, vertical, symbol and raster faces left out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/MOFontNames.h"
#include "framework/GString.h"

// One font family as the enumeration reports it.
struct MOFontFamily {
  const char* faceName = nullptr;
  uint32_t fontType = 0;  // kRasterFontType, kDeviceFontType, kTrueTypeFontType bits
};

enum : uint32_t {
  kRasterFontType = 0x1,
  kDeviceFontType = 0x2,
  kTrueTypeFontType = 0x4,
};

// The enumeration callback: stores the family's name in the MOInstalledFonts
// given as context unless it is filtered out. 0 stops the enumeration.
int32_t EnumFontNamesProc(const MOFontFamily& family, void* context);

class MOInstalledFonts : public MOFontNames {
 public:
  static constexpr int32_t kMaxFonts = 1000;

  MOInstalledFonts();
  ~MOInstalledFonts() override;

  // Empties the list and enumerates the platform's families into it.
  void Gather();
  // Empties the list and enumerates the families given into it.
  void GatherFrom(const MOFontFamily* families, size_t count);
  // Appends a name; false once the list is full.
  bool Add(const char* faceName);

  const GString* GetNames() const { return names_; }
  int32_t GetCount() const { return count_; }
  int32_t GetFontNameCount() const override { return count_; }
  const char* GetFontName(int32_t i) const override;

 private:
  GString names_[kMaxFonts];
  int32_t count_ = 0;
};

extern MOInstalledFonts g_installedFonts;
