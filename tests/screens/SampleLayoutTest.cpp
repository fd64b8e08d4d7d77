// The sample game's sheets against the cells the screens cut from them: every
// look a screen shows lies inside its sheet and is drawn, no two drawn looks
// overlap unless the list says they share the place, and every picture,
// sound and movie the story and the definitions name is generated.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/PictureFile.h"
#include "support/PlayHarness.h"
#include "tools/SampleList.h"

namespace {

using testing_support::SampleSourceDir;

// A cell as a screen cuts it: the sheet, the normal look's rectangle, and
// how many looks it shows (plain buttons 2, toggles and radios 3, pictures 1).
struct Named {
  const char* sheet;
  int x, y, w, h, looks;
};

// Cells the screens, the message window, the choice list and the yes/no box
// name, one or two of each repeated series.
const Named kCells[] = {
    // Title
    {"pMenuButton", 2, 2, 360, 80, 2}, {"pMenuButton", 364, 2, 360, 80, 2}, {"pMenuButton", 2, 166, 360, 80, 2},
    {"pMenuButton", 2, 330, 360, 54, 2}, {"pMenuButton", 364, 330, 360, 54, 2}, {"pMenuButton", 2, 442, 360, 54, 2},
    {"pMenuButton", 364, 442, 360, 54, 2}, {"pMenuButton", 2, 554, 360, 54, 2}, {"pMenuButton", 364, 554, 360, 54, 2},
    {"pMenuB", 2, 2, 666, 768, 1}, {"pMenuC", 2, 2, 666, 768, 1}, {"pMenuD", 2, 2, 666, 768, 1},
    // Message window, backlog, choices, yes/no box
    {"spMessageWindow", 0, 2, 1024, 211, 1},
    {"spMessageWindowButton", 2, 2, 64, 30, 2}, {"spMessageWindowButton", 398, 2, 64, 30, 2},
    {"spMessageWindowButton", 68, 66, 64, 30, 2}, {"spMessageWindowButton", 134, 66, 32, 30, 2},
    {"spBackLog", 0, 0, 1024, 768, 1},
    {"spBackLogButton", 2, 2, 40, 707, 1}, {"spBackLogButton", 44, 2, 40, 707, 1},
    {"spBackLogButton", 86, 2, 40, 707, 1}, {"spBackLogButton", 128, 2, 40, 707, 1},
    {"spBackLogButton", 2, 761, 30, 3, 1}, {"spBackLogButton", 2, 766, 30, 3, 1},
    {"spBackLogButton", 2, 713, 26, 14, 2}, {"spBackLogButton", 30, 713, 26, 14, 2},
    {"spBackLogButton", 2, 772, 258, 38, 2}, {"spBackLogButton", 2, 891, 26, 26, 2},
    {"spSelect", 2, 2, 1022, 90, 2},
    {"spMsgBoxBase", 0, 0, 1024, 768, 1}, {"spMsgbox", 2, 2, 640, 330, 1},
    {"spMsgbox", 2, 334, 496, 56, 1}, {"spMsgbox", 500, 392, 496, 56, 1}, {"spMsgbox", 2, 624, 496, 56, 1},
    {"spMsgbox", 2, 624, 280, 100, 2}, {"spMsgbox", 284, 624, 280, 100, 2},
    // Save and load
    {"spSave", 2, 770, 490, 50, 1},
    {"spSaveButton", 2, 2, 47, 47, 3}, {"spSaveButton", 443, 2, 47, 47, 3}, {"spLoadButton", 402, 317, 80, 47, 3},
    {"spSaveButton", 33, 469, 56, 9, 2}, {"spSaveButton", 262, 149, 204, 54, 2}, {"spSaveButton", 2, 389, 184, 38, 2},
    {"spSaveButton", 2, 309, 258, 38, 2}, {"spSaveButton", 2, 149, 258, 38, 2}, {"spSaveButton", 2, 229, 258, 38, 2},
    {"spSaveButton", 262, 317, 12, 19, 1}, {"spSaveButton", 388, 317, 12, 19, 1},
    {"spSaveButton", 188, 389, 18, 29, 1}, {"spSaveButton", 368, 420, 18, 29, 1},
    {"spSaveButton", 2, 469, 29, 12, 1}, {"spSaveButton", 2, 483, 29, 12, 1},
    {"spSaveButton", 2, 511, 280, 19, 1}, {"spSaveButton", 2, 553, 280, 19, 1},
    {"spLoadButton", 2, 2, 47, 47, 3}, {"spLoadButton", 262, 149, 204, 54, 2}, {"spLoadButton", 188, 420, 18, 29, 1},
    {"pSaveThumbDef", 0, 0, 1024, 768, 1},
    // Settings
    {"spConfigButton", 2, 2, 138, 40, 3}, {"spConfigButton", 842, 2, 138, 40, 3}, {"spConfigButton", 702, 128, 138, 40, 3},
    {"spConfigButton", 452, 452, 401, 32, 2}, {"spConfigButton", 374, 334, 19, 32, 2},
    {"spConfigButton", 381, 456, 430, 32, 1}, {"spConfigButton", 395, 334, 368, 28, 2},
    {"spConfigButton", 262, 334, 54, 54, 2}, {"spConfigButton", 318, 334, 54, 54, 2},
    {"spConfigButton", 2, 254, 258, 38, 2}, {"spConfigButton", 262, 254, 258, 38, 2},
    {"spConfigButton", 2, 334, 258, 38, 2}, {"spConfigButton", 524, 254, 258, 38, 2},
    {"spConfigButton", 452, 866, 288, 24, 2},
    {"spConfigButton", 2, 528, 440, 24, 1}, {"spConfigButton", 2, 996, 440, 24, 1},
    {"spConfigButton", 444, 528, 440, 24, 1}, {"spConfigButton", 444, 840, 440, 24, 1},
    {"spshortcutkey", 2, 770, 258, 38, 2},
    // Sound volumes
    {"spVolumeButton", 122, 2, 118, 34, 3}, {"spVolumeButton", 2, 2, 118, 34, 3},
    {"spVolumeButton", 455, 852, 401, 32, 2}, {"spVolumeButton", 713, 326, 19, 32, 2},
    {"spVolumeButton", 2, 326, 138, 40, 3}, {"spVolumeButton", 142, 326, 138, 40, 3},
    {"spVolumeButton", 562, 326, 138, 40, 2}, {"spVolumeButton", 842, 386, 138, 40, 2},
    {"spVolumeButton", 522, 452, 258, 38, 2}, {"spVolumeButton", 455, 852, 168, 24, 2},
    {"spVolumeButton", 734, 326, 32, 32, 1}, {"spVolumeButton", 802, 360, 32, 32, 1},
    {"spVolumeButton", 2, 558, 440, 24, 1}, {"spVolumeButton", 444, 714, 440, 24, 1},
    {"spVolumeButton", 444, 792, 440, 24, 1},
    // Gallery and scene replay
    {"pCg", 2, 770, 210, 160, 1}, {"pMemory", 2, 770, 210, 160, 1},
    {"pCgButton", 443, 2, 47, 47, 3}, {"pCgButton", 720, 302, 96, 38, 3}, {"pCgButton", 570, 149, 258, 38, 3},
    {"pCgButton", 2, 149, 258, 38, 2}, {"pCgButton", 214, 302, 210, 160, 1}, {"pCgButton", 2, 275, 16, 25, 1},
    {"pCgButton", 182, 275, 16, 25, 1}, {"pCgButton", 2, 229, 26, 44, 1}, {"pCgButton", 282, 229, 26, 44, 1}, {"pCgButton", 2, 464, 512, 64, 1}, {"pCgButton", 2, 662, 512, 64, 1},
    {"pMemoryButton", 2, 2, 47, 47, 3}, {"pMemoryButton", 2, 149, 258, 38, 2}, {"pMemoryButton", 214, 302, 210, 160, 1},
    {"pMemoryButton", 2, 229, 26, 44, 1}, {"pMemoryButton", 282, 229, 26, 44, 1},
    {"p_cgtn01", 2, 2, 200, 150, 2}, {"p_cgtn01", 608, 610, 200, 150, 2}, {"p_cgtn02", 204, 2, 200, 150, 2},
    {"p_mvtn01", 406, 2, 200, 150, 2}, {"p_metn01", 2, 2, 200, 150, 2},
    // Music room and flow chart
    {"pMusicButton", 2, 2, 376, 56, 3}, {"pMusicButton", 380, 350, 376, 56, 3}, {"pMusicButton", 2, 698, 258, 38, 3},
    {"pMusicButton", 520, 698, 258, 38, 2}, {"pMusicButton", 260, 698, 258, 38, 2},
    {"pFlowChart1", 0, 0, 2048, 2048, 1}, {"pFlowChart", 0, 0, 1024, 768, 1},
    {"pFlowChartButton", 2, 2, 175, 31, 2}, {"pFlowChartButton", 2, 101, 175, 31, 2},
    {"pFlowChartButton", 116, 200, 55, 31, 2}, {"pFlowChartButton", 283, 3, 9, 9, 2}, {"pFlowChartButton", 426, 3, 9, 9, 2},
    // Weather, side panels, logo and ending
    {"pMaru", 0, 0, 128, 128, 1}, {"pWall", 0, 0, 128, 128, 1},
    {"pLogo", 0, 0, 1024, 768, 1}, {"pWarnB", 0, 0, 1024, 768, 1}, {"pAttentionC", 0, 0, 1024, 768, 1},
    {"bgb", 0, 0, 1024, 768, 1}, {"p_endroll_t01", 0, 0, 1024, 768, 1}, {"p_endrollB_t11", 0, 0, 1024, 768, 1},
    {"p_endrollC_t06", 0, 0, 1024, 768, 1}, {"p_end03", 0, 0, 1024, 768, 1}, {"p_endB1", 0, 0, 1024, 768, 1},
    {"p_endC2", 0, 0, 1024, 768, 1},
};

class SampleLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    lists = sample::ReadLists(SampleSourceDir());
    ASSERT_EQ(lists.error, "");
  }
  sample::Lists lists;
};

// A cell of the list whose looks cover the named rectangle in every look
// the screen shows.
bool Drawn(const sample::Picture& p, const Named& n) {
  for (const sample::Cell& c : p.cells) {
    const std::vector<sample::Rect> looks = c.Looks(p.height);
    if (static_cast<int>(looks.size()) < n.looks) continue;
    const sample::Rect first = looks[0];
    if (first.x <= n.x && first.y <= n.y && first.x + first.w >= n.x + n.w && first.y + first.h >= n.y + n.h) return true;
  }
  return false;
}

TEST_F(SampleLayout, EveryCellAScreenCutsLiesInsideItsSheetAndIsDrawn) {
  for (const Named& n : kCells) {
    SCOPED_TRACE(std::string(n.sheet) + " (" + std::to_string(n.x) + ", " + std::to_string(n.y) + ")");
    const sample::Picture* p = lists.FindPicture(n.sheet);
    ASSERT_NE(p, nullptr);
    // The looks as the widgets find them: below each other when the sheet is
    // taller than y + 2h + 2, else side by side.
    sample::Cell as;
    as.x = n.x, as.y = n.y, as.w = n.w, as.h = n.h, as.looks = n.looks;
    for (const sample::Rect& r : as.Looks(p->height)) {
      EXPECT_GE(r.x, 0);
      EXPECT_GE(r.y, 0);
      EXPECT_LE(r.x + r.w, p->width);
      EXPECT_LE(r.y + r.h, p->height);
    }
    // Full-screen pictures have their content at the top left; other cells
    // must be drawn by the list.
    if (!p->FullScreen() && p->style != "disc" && p->style != "tile" && !(n.w == 1024 && n.h == 768)) {
      EXPECT_TRUE(Drawn(*p, n)) << "no cell of the list draws it";
    }
  }
}

TEST_F(SampleLayout, SheetsAre1024TallAndFullScreenPicturesHoldTheCanvas) {
  for (const sample::Picture& p : lists.pictures) {
    SCOPED_TRACE(p.name);
    if (p.style == "sheet") { EXPECT_GE(p.height, 1024); }
    if (p.FullScreen() || p.style == "dim") {
      EXPECT_GE(p.width, 1024);
      EXPECT_GE(p.height, 768);
    }
    for (const sample::Cell& c : p.cells)
      for (const sample::Rect& r : c.Looks(p.height)) {
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= p.width && r.y + r.h <= p.height) << "line " << c.line;
      }
  }
}

// Looks of different cells never cover each other, except where a cell is
// marked as sharing its place (the yes button over the last question, the
// volume help hotspots on the slider track, the settings sample field).
TEST_F(SampleLayout, DrawnLooksDoNotOverlapUnlessShared) {
  for (const sample::Picture& p : lists.pictures) {
    for (size_t i = 0; i < p.cells.size(); ++i)
      for (size_t j = i + 1; j < p.cells.size(); ++j) {
        const sample::Cell& a = p.cells[i];
        const sample::Cell& b = p.cells[j];
        if (a.shared || b.shared) continue;
        for (const sample::Rect& ra : a.Looks(p.height))
          for (const sample::Rect& rb : b.Looks(p.height))
            EXPECT_FALSE(ra.Overlaps(rb)) << p.name << ": lines " << a.line << " and " << b.line;
      }
  }
}

// Where two cells share a place, each screen that cuts one shows the other's
// pixels too: both draw no label and the same plain fill, or nothing at all
// (a text cell without text), so neither shows pieces of the other. The
// yes/no box's last question lies under its buttons by the box's own layout:
// it is the one exception, and has no label.
TEST_F(SampleLayout, CellsSharingAPlaceShowNoPiecesOfEachOther) {
  using Style = sample::Cell::Style;
  for (const sample::Picture& p : lists.pictures) {
    for (size_t i = 0; i < p.cells.size(); ++i)
      for (size_t j = i + 1; j < p.cells.size(); ++j) {
        const sample::Cell& a = p.cells[i];
        const sample::Cell& b = p.cells[j];
        if (!a.shared && !b.shared) continue;
        if (p.name == "spMsgbox" && a.x == 2 && a.y == 624 && a.w == 496) {
          EXPECT_EQ(a.label, "");
          continue;
        }
        bool overlap = false;
        for (const sample::Rect& ra : a.Looks(p.height))
          for (const sample::Rect& rb : b.Looks(p.height)) overlap = overlap || ra.Overlaps(rb);
        if (!overlap) continue;
        SCOPED_TRACE(p.name + ": lines " + std::to_string(a.line) + " and " + std::to_string(b.line));
        EXPECT_EQ(a.label, "");
        EXPECT_EQ(b.label, "");
        EXPECT_TRUE(a.style == Style::Flat || a.style == Style::Clear || a.style == Style::Text);
        EXPECT_EQ(a.style, b.style);
      }
  }
}

// The generated settings sheet as the screen cuts it: the slider track and
// the font sample field one even fill (no text pieces), and the font list's
// rows and the label hotspots clear in their normal look, so the names drawn
// under the rows and the labels of the background show through.
TEST_F(SampleLayout, SettingsSheetTrackFieldRowsAndHotspots) {
  plat::gfx::Picture sheet;
  const std::string path = testing_support::SampleGameDir() + "/cg/spConfigButton.png";
  ASSERT_EQ(plat::gfx::ReadPictureFile(path.c_str(), &sheet), plat::gfx::Result::Ok) << path;
  ASSERT_EQ(sheet.height, 1024u);
  auto at = [&](int x, int y) { return sheet.pixels[static_cast<size_t>(y) * sheet.width + x]; };
  const uint32_t fill = at(452, 452);
  EXPECT_NE(fill >> 24, 0u) << "the track is drawn";
  struct Area { int x, y, w, h; };
  for (const Area& r : {Area{452, 452, 401, 32}, Area{381, 456, 430, 32}})
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x) ASSERT_EQ(at(x, y), fill) << x << "," << y;
  for (const Area& r : {Area{395, 334, 368, 28}, Area{452, 866, 288, 24}})
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x) ASSERT_EQ(at(x, y) >> 24, 0u) << x << "," << y;
}

// The labels on the settings and volume backgrounds that stand one above the
// other start at one column: the first lit pixel of each is within a glyph's
// side bearing of the others'.
TEST_F(SampleLayout, LabelsOfAColumnStartAtOneEdge) {
  for (const char* name : {"spConfig", "spVolume"}) {
    SCOPED_TRACE(name);
    const sample::Picture* p = lists.FindPicture(name);
    ASSERT_NE(p, nullptr);
    plat::gfx::Picture pic;
    const std::string path = testing_support::SampleGameDir() + "/cg/" + name + ".png";
    ASSERT_EQ(plat::gfx::ReadPictureFile(path.c_str(), &pic), plat::gfx::Result::Ok) << path;
    std::map<int, std::vector<int>> columns;  // cell x: the first lit x of each label
    for (const sample::Cell& c : p->cells) {
      if (c.style != sample::Cell::Style::Text || c.label.empty() || c.h != 24) continue;
      int first = c.x + c.w;
      for (int y = c.y; y < c.y + c.h; ++y)
        for (int x = c.x; x < first; ++x) {
          const uint32_t v = pic.pixels[static_cast<size_t>(y) * pic.width + x];
          if (((v >> 16) & 0xFF) > 0xC0 && ((v >> 8) & 0xFF) > 0xC0 && (v & 0xFF) > 0xC0) first = x;
        }
      columns[c.x].push_back(first);
    }
    for (const auto& [x, starts] : columns) {
      if (starts.size() < 3) continue;
      const auto [lo, hi] = std::minmax_element(starts.begin(), starts.end());
      EXPECT_LE(*hi - *lo, 3) << "the labels at x " << x;
    }
  }
}

// Sounds and movies the screens ask for by name: the logo's calls, the volume
// screen's tests, the title's, music room's and ending's tracks, the movie
// that marks the movie folder.
TEST_F(SampleLayout, EverySoundAndMovieTheScreensAskForIsGenerated) {
  std::set<std::string> sounds, movies;
  for (const sample::Sound& s : lists.sounds) sounds.insert(s.place + "/" + s.name);
  for (const sample::Movie& m : lists.movies) movies.insert(m.name);
  for (const char* name : {"w000909a", "w000911a", "w000926b", "w000928b", "w000889c", "w000891c", "se011", "bcp30",
                           "lp007", "lp103", "w000009a", "w000060b", "w000007c"}) {
    EXPECT_TRUE(sounds.count(std::string("pack/") + name)) << name;
  }
  for (const char* track : {"01", "02", "03", "04", "05", "06", "09"}) {
    EXPECT_TRUE(sounds.count(std::string("bgm/") + track)) << track;
  }
  EXPECT_TRUE(movies.count("op.mpg"));
}

// Tokens of a source file (blank, tab, comma and line separated; "..." kept).
std::vector<std::string> Tokens(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    const size_t comment = line.find("//");
    if (comment != std::string::npos) line.erase(comment);
    for (char& c : line)
      if (c == ',') c = ' ';
    for (const std::string& w : sample::Words(line)) out.push_back(w);
  }
  return out;
}

TEST_F(SampleLayout, EveryNameTheStoryAndTheDefinitionsUseIsGenerated) {
  std::set<std::string> sounds, movies;
  for (const sample::Sound& s : lists.sounds) sounds.insert(s.name);
  for (const sample::Movie& m : lists.movies) movies.insert(m.name);
  const std::vector<std::string> def = Tokens(SampleSourceDir() + "/morvelin_define.txt");
  int cgs = 0, anims = 0;
  std::set<std::string> categories;
  for (size_t i = 0; i + 1 < def.size(); ++i) {
    if (def[i] == "FCGNS") {
      EXPECT_NE(lists.FindPicture(def[i + 1]), nullptr) << def[i + 1];
      categories.insert(def[i + 1].substr(1, 1));
      ++cgs;
    }
    if (def[i] == "FMVNS") { EXPECT_TRUE(movies.count(def[i + 1])) << def[i + 1]; }
    if (def[i] == "SetAnime" && i + 3 < def.size()) {
      EXPECT_NE(lists.FindPicture(def[i + 3]), nullptr) << def[i + 3];
      ++anims;
    }
  }
  EXPECT_GT(cgs, 12);
  EXPECT_EQ(categories, (std::set<std::string>{"M", "N", "S"}));
  EXPECT_GE(anims, 5);
  const std::vector<std::string> sce = Tokens(SampleSourceDir() + "/morvelin_sce.txt");
  int voices = 0;
  for (size_t i = 0; i < sce.size(); ++i) {
    const std::string& t = sce[i];
    const std::string next = i + 1 < sce.size() ? sce[i + 1] : "";
    const std::string after = i + 2 < sce.size() ? sce[i + 2] : "";
    if (t == "CF" || t == "CFR" || t == "FlagCg") { EXPECT_NE(lists.FindPicture(next), nullptr) << t << " " << next; }
    if (t == "CMA") { EXPECT_NE(lists.FindPicture(after), nullptr) << t << " " << after; }
    if (t == "SEP") { EXPECT_TRUE(sounds.count(next)) << t << " " << next; }
    if (t == "SEPLAD") { EXPECT_TRUE(sounds.count(after)) << t << " " << after; }
    if (t == "MV" || t == "MVL") { EXPECT_TRUE(movies.count(after)) << t << " " << after; }
    if (t == "FlagAnime") { EXPECT_TRUE(movies.count(next)) << t << " " << next; }
    if (t == "MP") {
      char name[8];
      std::snprintf(name, sizeof name, "%02d", std::atoi(next.c_str()));
      EXPECT_TRUE(sounds.count(name)) << t << " " << next;
    }
    if (t.size() > 8 && t[0] == 'w' && static_cast<unsigned char>(t[8]) >= 0x80) {
      EXPECT_TRUE(sounds.count(t.substr(0, 8))) << t.substr(0, 8);
      ++voices;
    }
  }
  EXPECT_GT(voices, 5);
}

}  // namespace
