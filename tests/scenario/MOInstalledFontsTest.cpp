// The installed font list: the filter, the 1,000-name cap, and the list the
// platform's fonts give, which the font check of the system data reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/MOSysConfig.h"
#include "graphics/TextTestSupport.h"
#include "platform/FontLibrary.h"
#include "scenario/MOInstalledFonts.h"
#include "scenario/MOSysMessage.h"

namespace {

// Copies the list out by index, so one comparison checks the count, the names and their order.
std::vector<std::string> Names(const MOInstalledFonts& list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < list.GetCount(); ++i) out.push_back(list.GetFontName(i));
  return out;
}

TEST(InstalledFonts, FilterKeepsScalableHorizontalFacesInOrder) {
  // Dropped are names that begin with @, $ or &, "Symbol" in either letter case, raster and device
  // types, and empty or null names. The near misses stay: "Symbolic" is a longer name, "Alpha@"
  // has its mark at the end, and type 0 alone is no reason to drop "Vector".
  const std::vector<MOFontFamily> families = {
      {"Zeta", kTrueTypeFontType},
      {"@Vertical", kTrueTypeFontType},
      {"$Dollar", kTrueTypeFontType},
      {"&Amp", kTrueTypeFontType},
      {"Symbol", kTrueTypeFontType},
      {"SYMBOL", 0},
      {"Symbolic", kTrueTypeFontType},
      {"Raster", kRasterFontType},
      {"Device", kDeviceFontType | kTrueTypeFontType},
      {"Vector", 0},
      {"", kTrueTypeFontType},
      {nullptr, kTrueTypeFontType},
      {"Alpha@", kTrueTypeFontType},
  };
  MOInstalledFonts list;
  list.GatherFrom(families.data(), families.size());
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Zeta", "Symbolic", "Vector", "Alpha@"}));
  // Four names are kept, so -1 and 4 lie just outside the valid indexes 0 to 3.
  EXPECT_STREQ(list.GetFontName(-1), "");
  EXPECT_STREQ(list.GetFontName(4), "");
  // Gathering again starts afresh.
  list.GatherFrom(families.data(), 1);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Zeta"}));
}

TEST(InstalledFonts, TheThousandAndFirstFamilyEndsTheEnumeration) {
  std::vector<std::string> names;
  for (int i = 0; i < 1005; ++i) names.push_back("Face" + std::to_string(i));
  std::vector<MOFontFamily> families;
  families.push_back({"@Skipped", kTrueTypeFontType});
  // The entries point into the strings of names, so that vector must be complete before this loop
  // and n must be a reference.
  for (const std::string& n : names) families.push_back({n.c_str(), kTrueTypeFontType});
  MOInstalledFonts list;
  list.GatherFrom(families.data(), families.size());
  EXPECT_EQ(list.GetCount(), 1000);
  EXPECT_STREQ(list.GetFontName(999), "Face999");
  // Entry 0 is "@Skipped" and takes no place, so entry 1001 is "Face1000", the first name past the
  // cap. Returning 0 ends the enumeration.
  EXPECT_EQ(EnumFontNamesProc(families[1001], &list), 0);
  EXPECT_EQ(list.GetCount(), 1000);
  EXPECT_FALSE(list.Add("More"));
}

TEST(InstalledFonts, InitGathersThePlatformFamiliesForTheFontCheck) {
  texttest::UseTestFonts();
  g_sysMessage.Init();
  const int32_t count = MOSysMessage::GetFontCount();
  // Stops the test on an empty list, since count - 1 is used as an index below.
  ASSERT_GT(count, 0);
  bool alias = false;
  for (int32_t i = 0; i < count; ++i) {
    const char* name = MOSysMessage::GetFontNames()[i].GetBuffer();
    alias = alias || std::string(name) == plat::kDefaultFaceName;
    EXPECT_NE(name[0], '@');
  }
  EXPECT_TRUE(alias);
  // The font check accepts an installed face and replaces an unknown one.
  MOSystemData& data = *g_sysConfig.GetData();
  const std::string installed = MOSysMessage::GetFontNames()[count - 1].GetBuffer();
  std::snprintf(data.fontFace, sizeof data.fontFace, "%s", installed.c_str());
  g_sysConfig.ValidateFontName();
  EXPECT_EQ(std::string(data.fontFace), installed);
  std::snprintf(data.fontFace, sizeof data.fontFace, "NoSuchFace");
  g_sysConfig.ValidateFontName();
  EXPECT_NE(std::string(data.fontFace), "NoSuchFace");
  // The configuration is global, so the face written here must not stay for later tests.
  g_sysConfig.SetDefaults();
}

}  // namespace
