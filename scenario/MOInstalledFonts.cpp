/*
 * Fills a fixed array of face names by running each family through EnumFontNamesProc, which
 * filters it and appends through Add. Gather turns the platform's names into such families, and
 * GatherFrom empties the list first, so gathering again replaces it. Slots below count_ hold the
 * result.
 */
#include "scenario/MOInstalledFonts.h"

#include <string>
#include <vector>

#include "platform/FontLibrary.h"
#include "platform/SjisText.h"

int32_t EnumFontNamesProc(const MOFontFamily& family, void* context) {
  auto* list = static_cast<MOInstalledFonts*>(context);
  if (!list || list->GetCount() >= MOInstalledFonts::kMaxFonts) return 0;
  // One raster or device bit is enough to skip a family, even beside the TrueType bit; 1 goes on
  // to the next.
  if (family.fontType & (kRasterFontType | kDeviceFontType)) return 1;
  const char* name = family.faceName;
  if (!name || !*name) return 1;
  if (name[0] == '@' || name[0] == '$' || name[0] == '&') return 1;
  if (plat::StrCmpI(name, "Symbol") == 0) return 1;
  list->Add(name);
  return 1;
}

MOInstalledFonts::MOInstalledFonts() {}

MOInstalledFonts::~MOInstalledFonts() {}

void MOInstalledFonts::Gather() {
  const std::vector<std::string> names = plat::DefaultFontLibrary().FamilyNames();
  std::vector<MOFontFamily> families;
  families.reserve(names.size());
  // c_str() borrows from names, which must outlive the GatherFrom call.
  for (const std::string& n : names) families.push_back({n.c_str(), kTrueTypeFontType});
  GatherFrom(families.data(), families.size());
}

void MOInstalledFonts::GatherFrom(const MOFontFamily* families, size_t count) {
  count_ = 0;
  for (GString& n : names_) n.Assign("");
  for (size_t i = 0; i < count; ++i)
    if (!EnumFontNamesProc(families[i], this)) break;
}

bool MOInstalledFonts::Add(const char* faceName) {
  if (count_ >= kMaxFonts || !faceName) return false;
  names_[count_++].Assign(faceName);
  return true;
}

const char* MOInstalledFonts::GetFontName(int32_t i) const {
  if (i < 0 || i >= count_) return "";
  const char* name = names_[i].GetBuffer();
  return name ? name : "";
}
