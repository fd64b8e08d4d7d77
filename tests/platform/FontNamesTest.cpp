/*
 * Checks how font names are listed and how a requested face name leads to an installed family.
 * Some tests use a shared library, others build one from a configuration that links chosen font
 * files under made-up family names. The family name of an opened font and the width of its 'A'
 * together show which face was really loaded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "FontTestSupport.h"
#include "platform/FontLibrary.h"

namespace {

using font_test::FontLink;
using font_test::TestLibrary;

// Advance of 'A' at 32x16: 16 in IPAGothic, wider in the proportional faces.
int AdvanceOfA(const plat::Font& font) {
  plat::GlyphMetrics m;
  // With a null buffer of size zero the call is used for its metrics alone.
  font.RenderGlyph('A', &m, nullptr, 0);
  return m.cellIncX;
}

TEST(FontNames, ListsEachFamilyOnceByItsJapaneseNameWithTheAliases) {
  const std::vector<std::string> expected = {font_test::kIpaPGothicName, font_test::kIpaGothicName,
                                             font_test::kMsPGothic, font_test::kMsGothic};
  // The whole vector is compared, so the order counts as well: the installed families first, then
  // the two aliases.
  EXPECT_EQ(TestLibrary().FamilyNames(), expected);
}

TEST(FontNames, NamesResolveCaseInsensitively) {
  // One case below has a NUL inside the name, followed by other text. Its length of 18 is given
  // because a plain literal would stop at the NUL; the lookup must ignore what comes after it.
  plat::FontLibrary& lib = TestLibrary();
  struct Case {
    std::string face;
    std::string family;
  } cases[] = {
      {font_test::kIpaGothicName, font_test::kIpaGothicName},
      {"ipa\x83\x53\x83\x56\x83\x62\x83\x4e", font_test::kIpaGothicName},  // ipaゴシック
      {"IPAGothic", font_test::kIpaGothicName},
      {"IPAGOTHIC", font_test::kIpaGothicName},
      {font_test::kIpaPGothicName, font_test::kIpaPGothicName},
      {"ipapgothic", font_test::kIpaPGothicName},
      {font_test::kMsGothic, font_test::kIpaGothicName},
      {std::string("\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e\0junk", 18), font_test::kIpaGothicName},
      {font_test::kMsPGothic, font_test::kIpaPGothicName},
      {"MS Gothic", font_test::kIpaGothicName},
      {"ms pgothic", font_test::kIpaPGothicName},
      // Not installed: the default Japanese family.
      {"", font_test::kIpaGothicName},
      {"Arial", font_test::kIpaGothicName},
      {"\x82\x6c\x82\x72 \x96\xbe\x92\xa9", font_test::kIpaGothicName},  // ＭＳ 明朝
  };
  for (const Case& c : cases) {
    std::string error;
    const plat::Font* font = lib.OpenFont(c.face, 32, 16, &error);
    ASSERT_NE(font, nullptr) << c.face << ": " << error;
    EXPECT_EQ(font->familyName(), c.family) << c.face;
    // The width is checked besides the name, since a font could report the right family and still
    // draw with another face: 16 for the fixed face, 20 for the proportional one.
    EXPECT_EQ(AdvanceOfA(*font), c.family == font_test::kIpaGothicName ? 16 : 20) << c.face;
  }
  // Every listed name opens, in any letter case.
  for (const std::string& name : lib.FamilyNames()) {
    std::string upper = name;
    for (size_t i = 0; i < upper.size(); ++i) {
      // Upper-casing has to skip the second byte of a double-byte character, which can look like a
      // letter. In 83 62 the 62 is also 'b', and changing it to 42 would name a different
      // character.
      unsigned char c = static_cast<unsigned char>(upper[i]);
      if ((c >= 0x81 && c <= 0x9F) || c >= 0xE0) ++i;
      else if (c >= 'a' && c <= 'z') upper[i] = static_cast<char>(c - 'a' + 'A');
    }
    // Equal pointers mean that both spellings led to the same font object, not just to similar
    // ones.
    EXPECT_EQ(lib.OpenFont(upper, 28, 14), lib.OpenFont(name, 28, 14)) << name;
  }
}

TEST(FontNames, LatinOnlyFaceFallsBackToTheJapaneseDefault) {
  testing_support::TempDir dir;
  plat::FontLibrary lib(font_test::WriteConfig(
      dir, {{"latin.ttf", font_test::kLatinFile, "", ""}, {"ipag.ttf", font_test::kIpaGothicFile, "", ""}}));
  const std::vector<std::string> names = lib.FamilyNames();
  // The Latin family is listed, although opening it gives the Japanese default instead.
  EXPECT_NE(std::find(names.begin(), names.end(), "DejaVu Sans"), names.end());
  const plat::Font* font = lib.OpenFont("DejaVu Sans", 32, 16);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->familyName(), font_test::kIpaGothicName);
  EXPECT_EQ(font, lib.OpenFont("", 32, 16));
  EXPECT_EQ(AdvanceOfA(*font), 16);
}

TEST(FontNames, ListingDropsVerticalSymbolAndUnusableNames) {
  testing_support::TempDir dir;
  // The two lengths sit on either side of the limit: a name of 31 bytes is listed and one of 32 is
  // dropped.
  const std::string name31(31, 'L');
  const std::string name32(32, 'M');
  plat::FontLibrary lib(font_test::WriteConfig(
      dir, {
               {"ipag.ttf", font_test::kIpaGothicFile, "", ""},
               {"vertical.ttf", font_test::kLatinFile, "@Vertical", ""},
               {"dollar.ttf", font_test::kLatinFile, "$Dollar", ""},
               {"amp.ttf", font_test::kLatinFile, "&Amp", ""},
               {"symbol.ttf", font_test::kLatinFile, "SYMBOL", ""},
               {"long31.ttf", font_test::kLatinFile, name31, ""},
               {"long32.ttf", font_test::kLatinFile, name32, ""},
               {"foreign.ttf", font_test::kLatinFile, "\xe1\xb9\x80 Face", ""},  // Ṁ has no CP932 code
               {"twin-regular.ttf", font_test::kLatinFile, "Twin", ""},
               {"twin-bold.ttf", font_test::kLatinBoldFile, "Twin", ""},
           }));
  // "Twin" comes from two files but appears once. Both aliases are listed even though the only
  // Japanese face here is the fixed-width one.
  const std::vector<std::string> expected = {font_test::kIpaGothicName, name31, "Twin", font_test::kMsPGothic,
                                             font_test::kMsGothic};
  EXPECT_EQ(lib.FamilyNames(), expected);
}

TEST(FontNames, AFamilyOpensItsRegularFace) {
  testing_support::TempDir dir;
  // One family of two Japanese faces: a bold IPA P Gothic and a regular IPA Gothic.
  plat::FontLibrary lib(font_test::WriteConfig(dir, {
                                                        {"a-bold.ttf", font_test::kIpaPGothicFile, "Pair", "bold"},
                                                        {"b-regular.ttf", font_test::kIpaGothicFile, "Pair", ""},
                                                    }));
  const std::vector<std::string> expected = {"Pair", font_test::kMsPGothic, font_test::kMsGothic};
  EXPECT_EQ(lib.FamilyNames(), expected);
  const plat::Font* font = lib.OpenFont("pair", 32, 16);
  ASSERT_NE(font, nullptr);
  // The bold face comes first in the list and is the proportional one, so taking the first file
  // would give 20. A width of 16 shows that the regular face was chosen.
  EXPECT_EQ(AdvanceOfA(*font), 16);
  // No IPAGothic by name here: the aliases take the Japanese family there is.
  EXPECT_EQ(lib.OpenFont(font_test::kMsGothic, 32, 16), font);
}

}  // namespace
