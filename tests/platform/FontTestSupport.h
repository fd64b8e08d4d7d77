// Font configurations for the font tests.
#pragma once

#include <string>
#include <vector>

#include "platform/FontLibrary.h"
#include "support/TempDir.h"

namespace font_test {

// IPA Gothic and IPA P Gothic of Debian's fonts-ipafont-gothic.
inline const std::string kIpaGothicFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
inline const std::string kIpaPGothicFile = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf";
// A face without Japanese: DejaVu Sans of fonts-dejavu-core, which fontconfig's
// own configuration package depends on.
inline const std::string kLatinFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::string kLatinBoldFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// IPAGothic's OS/2 winAscent and winDescent (em 2048).
constexpr int kIpaWinAscent = 1802;
constexpr int kIpaWinDescent = 401;

// CP932 names of the test fonts.
inline const std::string kIpaGothicName = "IPA\x83\x53\x83\x56\x83\x62\x83\x4e";        // IPAゴシック
inline const std::string kIpaPGothicName = "IPA P\x83\x53\x83\x56\x83\x62\x83\x4e";     // IPA Pゴシック
inline const std::string kMsGothic = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";  // ＭＳ ゴシック
inline const std::string kMsPGothic = "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";  // ＭＳ Ｐゴシック

// The committed configuration listing only the IPA Gothic files.
std::string TestConfigFile();
// The process-wide library, on the test configuration.
plat::FontLibrary& TestLibrary();

// One font file of a generated configuration: a link named `name` to `target`;
// a non-empty `family` renames it when fontconfig scans it, `weight` (a
// fontconfig constant such as "bold") changes its weight.
struct FontLink {
  std::string name;
  std::string target;
  std::string family;
  std::string weight;
};

// Writes dir/fonts.conf listing only the given links (in dir/fonts), with its
// cache in dir/cache; returns its path.
std::string WriteConfig(const testing_support::TempDir& dir, const std::vector<FontLink>& links);

}  // namespace font_test
