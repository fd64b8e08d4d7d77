/*
 * Turns a CP932 face name and a pixel cell size into a cached Font and draws its characters as
 * 0..64 grey bitmaps. The first call that needs fonts runs Load, which lists the scalable faces
 * through fontconfig, indexes their names and picks the default face. OpenFont then resolves the
 * name, opens the FreeType face once and gives it a size. Fonts of one face share its FT_Face and
 * differ by their FT_Size, so a size has to be activated before glyphs are loaded with it. One
 * mutex per library guards loading, opening and rendering, and fonts point into the library's face
 * list, so they must not outlive it.
 */
#include "platform/FontLibrary.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/Cp932Map.h"
#include "platform/SjisText.h"

namespace plat {
namespace {

constexpr char kMsPGothic[] = "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";  // ＭＳ Ｐゴシック

// The Windows gothic faces when installed, else those of Debian's packages.
const char* const kGothicFamilies[] = {kDefaultFaceName, "MS Gothic", "IPAGothic", "IPAexGothic",
                                       "VL Gothic", "TakaoGothic", "Noto Sans Mono CJK JP"};
// The order is the preference: FindJapanese takes the first name that is installed and covers
// Japanese.
const char* const kPGothicFamilies[] = {kMsPGothic, "MS PGothic", "IPAPGothic", "IPAexGothic",
                                        "VL PGothic", "TakaoPGothic", "Noto Sans CJK JP"};

// A Windows name that opens even when no such face is installed. listed puts it among FamilyNames;
// proportional makes Resolve search kPGothicFamilies, while the others end at the default face.
struct Alias {
  const char* name;
  bool listed;
  bool proportional;
};
constexpr Alias kAliases[] = {
    {kDefaultFaceName, true, false},
    {kMsPGothic, true, true},
    {"MS Gothic", false, false},
    {"MS PGothic", false, true},
};

// Embedded bitmaps are skipped so that glyphs come from the outlines. DeepestInkRows and Rasterise
// share these flags, because the depth measured has to match the glyphs drawn.
constexpr FT_Int32 kLoadFlags = FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP;

// FreeType's 256 coverage levels to 0..kGlyphMaxLevel, rounded.
constexpr std::array<uint8_t, 256> kLevels = [] {
  std::array<uint8_t, 256> t{};
  // Adding 127, half of 255, rounds the division: 1 gives 191 / 255 = 0, 2 gives 255 / 255 = 1,
  // and 255 gives exactly 64.
  for (int v = 0; v < 256; ++v) t[v] = static_cast<uint8_t>((v * kGlyphMaxLevel + 127) / 255);
  return t;
}();

// Half-width katakana A: the reference for the width of a half-width glyph.
constexpr FT_ULong kHalfWidthReference = 0xFF71;

// fontconfig keeps process-wide caches; they go when the last library does.
std::mutex gFcMutex;
// Number of live FontLibrary objects, guarded by gFcMutex.
int gFcUsers = 0;

void RetainFontconfig() {
  std::lock_guard<std::mutex> lock(gFcMutex);
  ++gFcUsers;
}

// FcFini frees what fontconfig holds for the whole process, so a library must have destroyed its
// own FcConfig before it gets here.
void ReleaseFontconfig() {
  std::lock_guard<std::mutex> lock(gFcMutex);
  if (--gFcUsers == 0) FcFini();
}

// Decides what may be shown in the family list, not what can be opened: a name refused here stays
// in FaceRecord::names and is still found by FindFace.
bool ListableName(const std::string& name) {
  if (name.empty() || name.size() > kMaxFaceNameBytes) return false;
  if (name[0] == '@' || name[0] == '$' || name[0] == '&') return false;
  return StrCmpI(name.c_str(), "Symbol") != 0;
}

bool SameName(const std::string& a, const std::string& b) { return StrCmpI(a.c_str(), b.c_str()) == 0; }

// Case-insensitive order, shared by the name map and the sorted family list. SameName uses the
// same comparison, so equal names end up side by side for std::unique.
struct NameLess {
  bool operator()(const std::string& a, const std::string& b) const { return StrCmpI(a.c_str(), b.c_str()) < 0; }
};

// Rounds a * b / c to the nearest integer, halves away from zero; c > 0.
int MulDivRound(long long a, long long b, long long c) {
  // Doubling both sides adds the half without fractions: 3 / 2 becomes (6 + 2) / 4 = 2. Negative
  // products are negated first because integer division truncates towards zero, so -3 / 2 gives
  // -2.
  long long p = a * b;
  return static_cast<int>(p >= 0 ? (2 * p + c) / (2 * c) : -((-2 * p + c) / (2 * c)));
}

// One face of a font file. ReadFaces fills the first group from fontconfig without opening the
// file; OpenFace fills the second when a font first needs the face.
struct FaceRecord {
  std::string file;
  int index = 0;
  int weight = FC_WEIGHT_REGULAR;
  int slant = FC_SLANT_ROMAN;
  int width = FC_WIDTH_NORMAL;
  bool japanese = false;
  std::vector<std::string> names;  // CP932, every language
  std::string display;             // the listed name; empty when none qualifies

  // Owned by the library and closed in its destructor; null until OpenFace succeeds.
  FT_Face face = nullptr;
  // Remembers a failure, so that a broken file is not tried again on later calls.
  bool openFailed = false;
  // Font-unit metrics, read when the face is opened.
  int unitsPerEm = 0;
  int ascent = 0;
  // Counted downwards as a positive number, unlike the signed descender of the horizontal header.
  int descent = 0;
  // Advance of a half-width glyph. OpenFont divides by it, so OpenFace keeps it at 1 or more.
  int halfWidth = 0;
  int averageWidth = 0;
};

// Closer to the regular upright face of normal width is smaller.
int RegularScore(const FaceRecord& f) {
  // Bold upright (weight 200 against 80) scores 480 and regular italic 1000, so upright bold is
  // preferred to regular italic; width mostly settles closer cases.
  return std::abs(f.weight - FC_WEIGHT_REGULAR) * 4 + (f.slant != FC_SLANT_ROMAN ? 1000 : 0) +
         std::abs(f.width - FC_WIDTH_NORMAL);
}

}  // namespace

struct FontLibrary::Impl {
  // Set by the constructor and not changed afterwards, which lets configFile() read it without the
  // mutex.
  std::string configFile;
  // Lent to each Font as libraryMutex, since rendering changes the state of the shared FreeType
  // faces.
  std::mutex mutex;
  bool loaded = false;
  std::string error;
  FcConfig* config = nullptr;
  FT_Library ft = nullptr;
  // Must not grow or be reordered once Load is done: the map and defaultFace hold positions in it,
  // and fonts hold pointers to its elements.
  std::vector<FaceRecord> faces;
  std::map<std::string, int, NameLess> faceByName;  // every name to its most regular face
  int defaultFace = -1;  // the default Japanese face, or the first face when none covers Japanese
  bool haveJapanese = false;
  std::vector<std::string> familyNames;
  // Keyed by face position, cell height and requested width, so different names that resolve to
  // one face share a font. A width of 0 is a key of its own.
  std::map<std::tuple<int, int, int>, std::unique_ptr<Font>> fonts;

  ~Impl();
  // Load, Resolve and OpenFace expect the caller to hold the mutex.
  void Load();
  void ReadFaces(FcFontSet* set);
  int FindFace(const std::string& name) const;
  int FindJapanese(const char* const* families, size_t n) const;
  int Resolve(std::string_view name) const;
  bool OpenFace(FaceRecord& f);
};

// Whole pixel rows below the baseline that the deepest of the characters
// that reach lowest (ASCII and their full-width forms, brackets) covers at
// the face's active size, hinted as glyphs are drawn.
int DeepestInkRows(FT_Face face) {
  static constexpr char32_t kFullWidth[] = {0xFF3F, 0xFF5C, 0xFF47, 0xFF4A, 0xFF50, 0xFF51, 0xFF59, 0xFF08,
                                            0xFF09, 0xFF3B, 0xFF3D, 0xFF5B, 0xFF5D, 0x300C, 0x300D, 0x300E,
                                            0x300F, 0x3010, 0x3011, 0xFF0C, 0xFF1B};
  std::vector<char32_t> probe;
  for (char32_t c = 0x21; c < 0x7F; ++c) probe.push_back(c);
  probe.insert(probe.end(), std::begin(kFullWidth), std::end(kFullWidth));
  int lowest = 0;
  for (char32_t c : probe) {
    // Glyph 0 is the missing-glyph symbol; its depth must not count for a character the face
    // lacks.
    const FT_UInt glyph = FT_Get_Char_Index(face, c);
    if (glyph == 0 || FT_Load_Glyph(face, glyph, kLoadFlags) != 0) continue;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_contours <= 0) continue;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) continue;
    // bitmap_top is the height of the top edge above the baseline, so 20 rows with a top of 16
    // reach 4 rows below it. Glyphs that stay above the baseline give zero or less and leave the
    // result alone.
    lowest = std::max<int>(lowest, static_cast<int>(slot->bitmap.rows) - slot->bitmap_top);
  }
  return lowest;
}

// A font's own size on a shared face, with a cache of one glyph. The cache changes even in the
// const RenderGlyph, under the library mutex.
struct Font::Impl {
  std::mutex* libraryMutex = nullptr;  // guards the shared FreeType face
  FaceRecord* face = nullptr;
  FT_Size size = nullptr;
  FontMetrics metrics;
  // The last glyph rendered: a size query and the fetch that follows it
  // rasterise once.
  unsigned lastCode = ~0u;
  GlyphMetrics lastMetrics;
  // Rows in the layout RenderGlyph hands out; empty for a blank glyph.
  std::vector<uint8_t> lastBits;

  void Rasterise(unsigned code);
};

FontLibrary::Impl::~Impl() {
  // Each font's destructor calls FT_Done_Size, which needs the face still open. Hence fonts go
  // first, then faces, then the FreeType library.
  fonts.clear();
  for (FaceRecord& f : faces)
    if (f.face) FT_Done_Face(f.face);
  if (ft) FT_Done_FreeType(ft);
  if (config) FcConfigDestroy(config);
}

void FontLibrary::Impl::Load() {
  if (loaded) return;
  // Set before the work starts, so a failed load is not repeated: later calls find the same error
  // text.
  loaded = true;
  if (!configFile.empty()) {
    struct stat st;
    // Checked apart from parsing so that a missing file and an unreadable one give different
    // messages.
    if (stat(configFile.c_str(), &st) != 0) {
      error = "font configuration not found: " + configFile;
      return;
    }
    // A new configuration starts empty, so the system configuration is not loaded along with the
    // given file.
    config = FcConfigCreate();
    if (!config || !FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(configFile.c_str()), FcTrue)) {
      error = "font configuration cannot be read: " + configFile;
      return;
    }
    if (!FcConfigBuildFonts(config)) {
      error = "fonts of the configuration cannot be listed: " + configFile;
      return;
    }
  } else {
    config = FcInitLoadConfigAndFonts();
    if (!config) {
      error = "the system font configuration cannot be read";
      return;
    }
  }
  if (FT_Init_FreeType(&ft) != 0) {
    // Keeps the destructor from closing a library that never started.
    ft = nullptr;
    error = "the font rasteriser cannot be started";
    return;
  }

  // OpenFace accepts scalable faces alone, so bitmap fonts are filtered out here. The argument
  // list ends in a typed null pointer because a variadic call would not convert a plain 0 to a
  // pointer.
  FcPattern* pattern = FcPatternBuild(nullptr, FC_OUTLINE, FcTypeBool, FcTrue, FC_SCALABLE, FcTypeBool, FcTrue,
                                      static_cast<char*>(nullptr));
  // FcFontList returns just the properties named here; one that ReadFaces is to read must be in
  // this list.
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT,
                                          FC_WIDTH, FC_LANG, static_cast<char*>(nullptr));
  FcFontSet* set = pattern && objects ? FcFontList(config, pattern, objects) : nullptr;
  if (set) {
    ReadFaces(set);
    FcFontSetDestroy(set);
  }
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  if (faces.empty()) {
    error = configFile.empty() ? "no scalable font is installed" : "no scalable font in " + configFile;
    return;
  }

  // Files in a fixed order, so that ties between faces resolve the same way on every run.
  std::stable_sort(faces.begin(), faces.end(), [](const FaceRecord& a, const FaceRecord& b) {
    // The index orders the faces of a collection, which share one file name.
    return std::tie(a.file, a.index) < std::tie(b.file, b.index);
  });

  // Positions in faces are stored from here on, so the sort above must come first.
  for (size_t i = 0; i < faces.size(); ++i) {
    for (const std::string& name : faces[i].names) {
      auto [it, added] = faceByName.emplace(name, static_cast<int>(i));
      // The strict comparison leaves the earlier face in place on a tie, which the sort has made
      // predictable.
      if (!added && RegularScore(faces[i]) < RegularScore(faces[it->second])) it->second = static_cast<int>(i);
    }
    if (!faces[i].display.empty()) familyNames.push_back(faces[i].display);
  }
  defaultFace = FindJapanese(kGothicFamilies, std::size(kGothicFamilies));
  if (defaultFace < 0) {
    // Any face covering Japanese: the regular face of the first such family in name order.
    for (size_t i = 0; i < faces.size(); ++i) {
      if (!faces[i].japanese || faces[i].display.empty()) continue;
      if (defaultFace < 0 || StrCmpI(faces[i].display.c_str(), faces[defaultFace].display.c_str()) < 0) {
        defaultFace = static_cast<int>(i);
      }
    }
    // The loop found some face of the family; the name map turns it into the family's most regular
    // one.
    if (defaultFace >= 0) defaultFace = FindFace(faces[defaultFace].display);
  }
  // Must be taken before the fallbacks below, which can set defaultFace to a face without
  // Japanese.
  haveJapanese = defaultFace >= 0;
  if (haveJapanese) {
    for (const Alias& a : kAliases)
      if (a.listed) familyNames.push_back(a.name);
  }
  // std::unique removes neighbours alone, so families with several faces, and aliases that are
  // really installed, need sorting before the duplicates go.
  std::sort(familyNames.begin(), familyNames.end(), NameLess());
  familyNames.erase(std::unique(familyNames.begin(), familyNames.end(), SameName), familyNames.end());
  if (defaultFace < 0) defaultFace = familyNames.empty() ? 0 : FindFace(familyNames.front());
  // Position 0 exists, as an empty face list has already returned with an error.
  if (defaultFace < 0) defaultFace = 0;
}

void FontLibrary::Impl::ReadFaces(FcFontSet* set) {
  for (int i = 0; i < set->nfont; ++i) {
    FcPattern* p = set->fonts[i];
    FcChar8* file = nullptr;
    // Strings got from a pattern belong to it, so they are copied into the record before Load
    // destroys the set.
    if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
    FaceRecord f;
    f.file = reinterpret_cast<const char*>(file);
    // A property the pattern lacks leaves the record's default: index 0, regular weight, upright,
    // normal width.
    FcPatternGetInteger(p, FC_INDEX, 0, &f.index);
    FcPatternGetInteger(p, FC_WEIGHT, 0, &f.weight);
    FcPatternGetInteger(p, FC_SLANT, 0, &f.slant);
    FcPatternGetInteger(p, FC_WIDTH, 0, &f.width);
    FcLangSet* langs = nullptr;
    if (FcPatternGetLangSet(p, FC_LANG, 0, &langs) == FcResultMatch && langs) {
      f.japanese = FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual;
    }

    // Names with their languages; the display name is the Japanese one, else
    // the English one, else any. Of several in one language the last is the
    // face's own family (fontconfig puts the typographic family first).
    std::vector<std::pair<std::string, std::string>> named;  // (CP932 name, language)
    FcChar8* family = nullptr;
    for (int n = 0; FcPatternGetString(p, FC_FAMILY, n, &family) == FcResultMatch; ++n) {
      FcChar8* lang = nullptr;
      std::string language;
      // The nth language belongs to the nth family name; without one the name can still be chosen
      // by the last pass below.
      if (FcPatternGetString(p, FC_FAMILYLANG, n, &lang) == FcResultMatch && lang) {
        language = reinterpret_cast<const char*>(lang);
      }
      bool ok = false;
      std::string cp932 = Utf8ToCp932(reinterpret_cast<const char*>(family), &ok);
      // Names are compared as C strings, so one with a NUL inside would match on its first part
      // alone.
      if (!ok || cp932.empty() || cp932.find('\0') != std::string::npos) continue;
      named.emplace_back(cp932, language);
      f.names.push_back(cp932);
    }
    // Every record kept has at least one name, which Font::familyName relies on.
    if (f.names.empty()) continue;
    // Three passes in order of preference; the empty string accepts whatever language is left.
    for (const char* want : {"ja", "en", ""}) {
      for (auto it = named.rbegin(); it != named.rend() && f.display.empty(); ++it) {
        if ((*want && it->second != want) || !ListableName(it->first)) continue;
        f.display = it->first;
      }
      if (!f.display.empty()) break;
    }
    faces.push_back(std::move(f));
  }
}

int FontLibrary::Impl::FindFace(const std::string& name) const {
  auto it = faceByName.find(name);
  return it != faceByName.end() ? it->second : -1;
}

// Goes by the order of the list, passing over a face that bears the right name but does not cover
// Japanese.
int FontLibrary::Impl::FindJapanese(const char* const* families, size_t n) const {
  for (size_t i = 0; i < n; ++i) {
    int face = FindFace(families[i]);
    if (face >= 0 && faces[face].japanese) return face;
  }
  return -1;
}

// Gives a valid position in faces for any name, provided that Load succeeded. An installed face
// wins over an alias of the same name.
int FontLibrary::Impl::Resolve(std::string_view nameView) const {
  // Names end at a NUL, as in a C string.
  std::string name(nameView.substr(0, nameView.find('\0')));
  if (name.empty()) return defaultFace;
  int face = FindFace(name);
  if (face < 0) {
    for (const Alias& a : kAliases) {
      // Without an installed "MS PGothic" this can give IPAPGothic, for example. The fixed-width
      // aliases need no search: defaultFace was chosen from their list.
      if (SameName(name, a.name) && a.proportional) face = FindJapanese(kPGothicFamilies, std::size(kPGothicFamilies));
    }
  }
  if (face < 0) return defaultFace;
  // A face without Japanese is used just when no installed face offers better.
  if (!faces[face].japanese && haveJapanese) return defaultFace;
  return face;
}

// Opens the file on first use and reads its metrics in font units. False means the face cannot be
// used, and it stays that way for the life of the library.
bool FontLibrary::Impl::OpenFace(FaceRecord& f) {
  if (f.face) return true;
  if (f.openFailed) return false;
  FT_Face face = nullptr;
  if (FT_New_Face(ft, f.file.c_str(), f.index, &face) != 0 || !face || !FT_IS_SCALABLE(face) ||
      face->units_per_EM == 0) {
    if (face) FT_Done_Face(face);
    f.openFailed = true;
    return false;
  }
  f.face = face;
  f.unitsPerEm = face->units_per_EM;

  // The cell is winAscent + winDescent of the OS/2 table, as Windows measures it;
  // the horizontal header and then FreeType's own values stand in where it is missing.
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  // FreeType marks a missing OS/2 table with version 0xFFFF.
  if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    f.ascent = os2->usWinAscent;
    f.descent = os2->usWinDescent;
  } else if (hhea && hhea->Ascender - hhea->Descender > 0) {
    f.ascent = hhea->Ascender;
    // The header's descender is normally negative, so -200 becomes a descent of 200.
    f.descent = -hhea->Descender;
  } else {
    f.ascent = face->ascender;
    f.descent = -face->descender;
  }
  // With no usable metrics the whole em sits above the baseline. This keeps the cell positive, as
  // OpenFont divides by it.
  if (f.ascent + f.descent <= 0) {
    f.ascent = f.unitsPerEm;
    f.descent = 0;
  }

  int osAverage = os2 && os2->version != 0xFFFF && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : 0;
  FT_Fixed advance = 0;
  FT_UInt glyph = FT_Get_Char_Index(face, kHalfWidthReference);
  // FT_LOAD_NO_SCALE gives the advance in font units, so no size needs to be active yet.
  if (glyph != 0 && FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &advance) == 0 && advance > 0) {
    f.halfWidth = static_cast<int>(advance);
  } else {
    f.halfWidth = osAverage > 0 ? osAverage : std::max(1, f.unitsPerEm / 2);
  }
  f.averageWidth = osAverage > 0 ? osAverage : f.halfWidth;
  return true;
}

FontLibrary::FontLibrary(std::string configFile) : impl_(std::make_unique<Impl>()) {
  impl_->configFile = std::move(configFile);
  RetainFontconfig();
}

FontLibrary::~FontLibrary() {
  // Destroys the fonts and the FcConfig before the count drops, since the last release may shut
  // fontconfig down.
  impl_.reset();
  ReleaseFontconfig();
}

const std::string& FontLibrary::configFile() const { return impl_->configFile; }

std::string FontLibrary::LoadError() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->Load();
  return impl_->error;
}

std::vector<std::string> FontLibrary::FamilyNames() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->Load();
  return impl_->familyNames;
}

const Font* FontLibrary::OpenFont(std::string_view faceName, int cellHeight, int averageWidth, std::string* error) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  Impl& lib = *impl_;
  auto fail = [&](const std::string& why) -> const Font* {
    if (error) *error = why;
    return nullptr;
  };
  // Tested before Load, so a bad size is refused without reading any font.
  if (cellHeight < 1 || cellHeight > kMaxFontSize || averageWidth < 0 || averageWidth > kMaxFontSize) {
    return fail("font size out of range: " + std::to_string(averageWidth) + "x" + std::to_string(cellHeight));
  }
  lib.Load();
  if (!lib.error.empty()) return fail(lib.error);

  int index = lib.Resolve(faceName);
  // A face whose file does not open is replaced by the default face; if that fails too, the error
  // names the file tried first.
  if (!lib.OpenFace(lib.faces[index])) {
    const std::string& broken = lib.faces[index].file;
    if (index == lib.defaultFace || !lib.OpenFace(lib.faces[lib.defaultFace])) {
      return fail("font file cannot be opened: " + broken);
    }
    index = lib.defaultFace;
  }
  // Built after the fallback, so a font opened in place of a broken face is cached under the face
  // really used.
  auto key = std::make_tuple(index, cellHeight, averageWidth);
  auto found = lib.fonts.find(key);
  if (found != lib.fonts.end()) return found->second.get();

  FaceRecord& face = lib.faces[index];
  FT_Size size = nullptr;
  if (FT_New_Size(face.face, &size) != 0) return fail("font cannot be sized: " + face.file);
  // FT_Set_Char_Size and DeepestInkRows work on the face's active size, so the new one must be
  // active before either runs.
  FT_Activate_Size(size);
  // Vertically the cell (winAscent + winDescent) spans cellHeight pixels;
  // horizontally a half-width glyph spans averageWidth.
  const int cell = face.ascent + face.descent;
  // With ascent 900, descent 300, em 1000 and height 24, yScale is 0.02 and the em is 20 pixels
  // high. For width 12 and a half-width glyph of 500 units, xScale is 0.024, so a full-width glyph
  // of 1000 units is 24 pixels wide.
  const double yScale = static_cast<double>(cellHeight) / cell;
  const double xScale = averageWidth > 0 ? static_cast<double>(averageWidth) / face.halfWidth : yScale;
  // Sizes are in 1/64 point, and at 72 dpi a point is a pixel.
  auto xPpem = static_cast<FT_F26Dot6>(std::lround(xScale * face.unitsPerEm * 64));
  auto yPpem = static_cast<FT_F26Dot6>(std::lround(yScale * face.unitsPerEm * 64));
  // FreeType takes a zero width or height to mean the same as the other one, so tiny sizes are
  // held at 1/64.
  if (FT_Set_Char_Size(face.face, std::max<FT_F26Dot6>(xPpem, 1), std::max<FT_F26Dot6>(yPpem, 1), 72, 72) != 0) {
    FT_Done_Size(size);
    return fail("font cannot be sized: " + face.file);
  }

  auto impl = std::make_unique<Font::Impl>();
  impl->libraryMutex = &lib.mutex;
  impl->face = &face;
  impl->size = size;
  FontMetrics& m = impl->metrics;
  m.ascent = MulDivRound(face.ascent, cellHeight, cell);
  // Rounded down, the ascent cuts the top row of glyphs that reach the top of
  // the cell: the baseline goes one row lower, unless that would cut the
  // face's deepest descender instead.
  const int raised = static_cast<int>((static_cast<long long>(face.ascent) * cellHeight + cell - 1) / cell);
  m.descent = MulDivRound(face.descent, cellHeight, cell);
  if (raised > m.ascent && DeepestInkRows(face.face) <= cellHeight - raised) {
    m.ascent = raised;
    m.descent = cellHeight - raised;
  }
  m.height = m.ascent + m.descent;
  m.averageCharWidth = static_cast<int>(std::lround(face.averageWidth * xScale));
  // The constructor is private to Font and its friend, which std::make_unique is not.
  Font* font = new Font(std::move(impl));
  lib.fonts.emplace(key, std::unique_ptr<Font>(font));
  return font;
}

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Runs while the face is still open, and without taking the mutex.
Font::~Font() {
  if (impl_->size) FT_Done_Size(impl_->size);
}

const FontMetrics& Font::metrics() const { return impl_->metrics; }
const std::string& Font::familyName() const {
  return impl_->face->display.empty() ? impl_->face->names.front() : impl_->face->display;
}

// Fills the one-glyph cache for a code. The caller holds the library mutex. Failures and blanks
// are cached too, as an empty bitmap with an advance.
void Font::Impl::Rasterise(unsigned code) {
  lastCode = code;
  lastMetrics = GlyphMetrics{};
  lastBits.clear();
  FT_Face ftFace = face->face;
  // Another font of the same face may have made its own size active since the last call.
  FT_Activate_Size(size);
  char32_t ch = Cp932CodeToUnicode(code);
  // A code without a Unicode value uses glyph 0, the missing-glyph symbol.
  FT_UInt glyph = ch ? FT_Get_Char_Index(ftFace, ch) : 0;
  FT_Error err = FT_Load_Glyph(ftFace, glyph, kLoadFlags);
  if (err != 0 && glyph != 0) err = FT_Load_Glyph(ftFace, 0, kLoadFlags);
  if (err != 0) {
    // A face that cannot load even its missing-glyph symbol: an empty cell.
    lastMetrics.cellIncX = metrics.averageCharWidth * (code > 0xFF ? 2 : 1);
    return;
  }
  FT_GlyphSlot slot = ftFace->glyph;
  // The advance is in 1/64 pixel; adding 32 rounds it, so 800 (12.5 pixels) becomes 13. It is set
  // before the early returns below so that a blank keeps it.
  lastMetrics.cellIncX = static_cast<int>((slot->advance.x + 32) >> 6);
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_contours <= 0) return;
  if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return;
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.width == 0 || bm.rows == 0 || !bm.buffer) return;
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY && bm.pixel_mode != FT_PIXEL_MODE_MONO) return;

  const int width = static_cast<int>(bm.width);
  const int rows = static_cast<int>(bm.rows);
  const size_t pitch = GlyphPitch(width);
  // Filling with zeros also clears the padding: 13 columns take 16 bytes a row.
  lastBits.assign(pitch * rows, 0);
  // The highest level the bitmap can hold, usually 255, which allows the table lookup below.
  const int grays = bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.num_grays > 1 ? bm.num_grays - 1 : 255;
  for (int y = 0; y < rows; ++y) {
    // With a negative pitch the rows are read as stored bottom first; the output is top first
    // either way.
    const unsigned char* src = bm.pitch >= 0 ? bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch
                                             : bm.buffer + static_cast<ptrdiff_t>(rows - 1 - y) * -bm.pitch;
    uint8_t* dst = lastBits.data() + y * pitch;
    for (int x = 0; x < width; ++x) {
      if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
        // The leftmost pixel is the top bit: column 10 is bit 0x20 of byte 1.
        dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? kGlyphMaxLevel : 0;
      } else {
        const int v = std::min<int>(src[x], grays);
        dst[x] = grays == 255 ? kLevels[v] : static_cast<uint8_t>((v * kGlyphMaxLevel + grays / 2) / grays);
      }
    }
  }
  // The box is filled in last, so each early return leaves it 0x0 at origin (0, 0).
  lastMetrics.blackBoxWidth = width;
  lastMetrics.blackBoxHeight = rows;
  lastMetrics.originX = slot->bitmap_left;
  lastMetrics.originY = slot->bitmap_top;
}

long Font::RenderGlyph(unsigned code, GlyphMetrics* metrics, uint8_t* buffer, size_t bufferSize) const {
  std::lock_guard<std::mutex> lock(*impl_->libraryMutex);
  Impl& f = *impl_;
  // A size query followed by a fetch of the same code rasterises once; another code in between
  // replaces the cached glyph.
  if (code != f.lastCode) f.Rasterise(code);
  const size_t size = f.lastBits.size();
  // Comes before any output is written, so a failed call changes neither the buffer nor the
  // metrics.
  if (buffer && bufferSize < size) return -1;
  if (metrics) *metrics = f.lastMetrics;
  if (buffer && size > 0) std::memcpy(buffer, f.lastBits.data(), size);
  return static_cast<long>(size);
}

namespace {

std::mutex gDefaultMutex;
std::string gDefaultConfig;
// Created by DefaultFontLibrary and not replaced afterwards, so the references it returns stay
// good until the program ends.
std::unique_ptr<FontLibrary> gDefaultLibrary;

}  // namespace

bool SetDefaultFontConfig(const std::string& configFile) {
  std::lock_guard<std::mutex> lock(gDefaultMutex);
  // Asking again for the file already in use succeeds.
  if (gDefaultLibrary) return gDefaultLibrary->configFile() == configFile;
  gDefaultConfig = configFile;
  return true;
}

FontLibrary& DefaultFontLibrary() {
  std::lock_guard<std::mutex> lock(gDefaultMutex);
  if (!gDefaultLibrary) gDefaultLibrary = std::make_unique<FontLibrary>(gDefaultConfig);
  return *gDefaultLibrary;
}

}  // namespace plat
