// The installed fonts: opens fonts by CP932 face name and cell size, and lists
// the scalable families. Backed by fontconfig and FreeType.
//
// A face name resolves case-insensitively (plat::StrCmpI) against every name
// of every face, in any language, that converts to CP932. The Windows names
// "ＭＳ ゴシック" and "ＭＳ Ｐゴシック" (and "MS Gothic", "MS PGothic") stand for a
// Japanese gothic family when no face of that name is installed (IPAGothic and
// IPAPGothic first). An empty name, a name that is not installed, and a face
// without Japanese coverage all give the default Japanese family, the one
// "ＭＳ ゴシック" resolves to; only when no face covers Japanese does a missing
// name give the first listed family instead.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Font.h"

namespace plat {

// ＭＳ ゴシック, the face the game asks for when it names none.
inline constexpr char kDefaultFaceName[] = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";
// Longest face name, in bytes, that FamilyNames lists.
constexpr size_t kMaxFaceNameBytes = 31;
// Largest cell height and average width OpenFont accepts.
constexpr int kMaxFontSize = 4096;

class FontLibrary {
 public:
  // Fonts of the given fontconfig file, or of the system configuration
  // (which honours FONTCONFIG_FILE) when the path is empty. Nothing is read
  // until the first call that needs fonts.
  explicit FontLibrary(std::string configFile = {});
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

  const std::string& configFile() const;
  // Empty when the configuration loaded with at least one scalable font,
  // else why no font can be opened.
  std::string LoadError();

  // The font for a face name at a cell height (pixels from the cell top to its
  // bottom, not the em size) and an average character width (0: the face's own
  // proportions). The width is that of a half-width character, so a full-width
  // one is twice as wide. Fonts are cached and stay valid as long as the
  // library: the same face and size give the same Font. Returns null, with the
  // reason in *error when given, when the size is out of range (height
  // 1..kMaxFontSize, width 0..kMaxFontSize) or no font can be opened at all.
  const Font* OpenFont(std::string_view faceName, int cellHeight, int averageWidth,
                       std::string* error = nullptr);

  // Every scalable family once, sorted, by one CP932 name of at most
  // kMaxFaceNameBytes bytes: the Japanese name when the family has one, else
  // its English name. Families whose names do not convert or are too long are
  // left out, as are names beginning with '@', '$' or '&' and "Symbol". The two
  // Japanese alias names above are listed too when a Japanese family exists.
  // Each listed name opens through OpenFont.
  std::vector<std::string> FamilyNames();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Chooses the configuration file of the process-wide library; it must be
// called before the library's first use (DefaultFontLibrary). Returns false,
// changing nothing, once the library exists with another file.
bool SetDefaultFontConfig(const std::string& configFile);
// The process-wide library the game draws its text with.
FontLibrary& DefaultFontLibrary();

}  // namespace plat
