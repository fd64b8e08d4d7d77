// The sample game's text lists (sample/pictures.txt, sounds.txt, movies.txt):
// parsed here for the generator and for the tests that check its output.
#pragma once
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace sample {

// Bounds of what a list may ask for.
constexpr int kMaxPictureSide = 4096;
constexpr double kMaxSoundSeconds = 600;
constexpr int kMaxMovieSeconds = 60;
// The side of a cell's small x ("cross"); it stands on a square one pixel
// wider all round, which the cell must hold.
constexpr int kCrossSide = 7;

// One rectangle of a look on its sheet.
struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool Overlaps(const Rect& o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
};

struct Cell {
  int x = 0, y = 0, w = 0, h = 0;
  int looks = 1;
  enum class Dir { Auto, Below, Right } dir = Dir::Auto;
  bool shared = false;
  bool frame = false;  // only a border, clear inside (drawn over other pictures)
  // How the looks are drawn: a shaded panel with a frame; a flat translucent
  // fill; clear in the normal look and a translucent highlight in the others
  // (for parts laid over text or over labels of the background); or the
  // label alone (text on a background).
  enum class Style { Panel, Flat, Clear, Text } style = Style::Panel;
  bool top = false;    // the label small in the top band, clear of what lies over the rest
  bool left = false;   // the label from the left edge, not centred (labels in a column)
  bool cross = false;  // a small pixel-drawn x in the middle (a button too small for a label)
  std::string from;    // a picture of the list shown small in the cell (a thumbnail)
  std::vector<Rect> holes;  // places of each look, from its corner, left clear
  std::string label;   // UTF-8
  int line = 0;       // line in the list, for messages

  // The rectangles of the looks drawn, laid out as the widgets find them.
  std::vector<Rect> Looks(int sheetHeight) const {
    const bool below = dir == Dir::Below || (dir == Dir::Auto && sheetHeight > y + 2 * h + 2);
    std::vector<Rect> out;
    for (int i = 0; i < looks; ++i)
      out.push_back(below ? Rect{x, y + i * (h + 2), w, h} : Rect{x + i * (w + 2), y, w, h});
    return out;
  }
};

struct Picture {
  std::string name;
  int width = 0, height = 0;
  std::string style;  // screen, scene, dim, sheet, figure, disc, tile
  uint32_t colour = 0;
  bool gax = false;
  std::string caption;  // UTF-8
  std::vector<Cell> cells;
  int line = 0;
  // A full-screen picture: a menu screen's, or one of the story's.
  bool FullScreen() const { return style == "screen" || style == "scene"; }
};

struct Sound {
  std::string name;
  bool eog = true;
  std::string place;  // pack, voice, bgm
  double seconds = 0;
  int channels = 1;
  int rate = 22050;
  std::string kind;  // voice, chime, noise, music
  double pitch = 440;
  // File name with its extension.
  std::string FileName() const { return name + (eog ? ".eog" : ".wav"); }
};

struct Movie {
  std::string name;  // with its extension
  int seconds = 1;
  uint32_t colour = 0;
  int tone = 440;
};

// Splits a line into blank-separated words; "..." keeps blanks.
inline std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i >= line.size() || line[i] == '#') break;
    std::string w;
    if (line[i] == '"') {
      const size_t end = line.find('"', i + 1);
      w = line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
      i = end == std::string::npos ? line.size() : end + 1;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') w.push_back(line[i++]);
    }
    out.push_back(w);
  }
  return out;
}

struct Lists {
  std::vector<Picture> pictures;
  std::vector<Sound> sounds;
  std::vector<Movie> movies;
  std::string error;  // empty when every list read

  const Picture* FindPicture(const std::string& name) const {
    for (const Picture& p : pictures)
      if (p.name == name) return &p;
    return nullptr;
  }
};

namespace detail {

inline bool ReadLines(const std::string& path, std::vector<std::string>* lines, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::string line;
  while (std::getline(in, line)) lines->push_back(line);
  return true;
}

// File names the lists may give: letters, digits, '_', '-' and '.', not
// starting with '.', so that a name never leaves its folder.
inline bool ValidName(const std::string& s) {
  if (s.empty() || s.size() > 64 || s[0] == '.') return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return false;
  return true;
}

inline bool ToInt(const std::string& s, int* out) {
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end) return false;
  *out = static_cast<int>(v);
  return true;
}

// X,Y,W,H of a place inside the cell's look.
inline bool ReadHole(const std::string& s, const Cell& c, Rect* out) {
  Rect r;
  char extra = 0;
  if (std::sscanf(s.c_str(), "%d,%d,%d,%d%c", &r.x, &r.y, &r.w, &r.h, &extra) != 4) return false;
  if (r.x < 0 || r.y < 0 || r.w <= 0 || r.h <= 0 || r.x + r.w > c.w || r.y + r.h > c.h) return false;
  *out = r;
  return true;
}

// A cell line: cell X Y W H LOOKS [below|right] [shared] [frame] [flat|clear|text] [top]
// [left] [cross] [from=NAME] [hole=X,Y,W,H]... "label", or a grid
// line with COLUMNS ROWS DX DY after LOOKS; a grid becomes its cells.
inline bool ParseCell(const std::vector<std::string>& w, int line, std::vector<Cell>* cells) {
  const bool grid = w[0] == "grid";
  const size_t numbers = grid ? 10 : 6;
  if (w.size() < numbers) return false;
  int v[10] = {};
  for (size_t i = 1; i < numbers; ++i)
    if (!ToInt(w[i], &v[i])) return false;
  Cell c;
  c.x = v[1], c.y = v[2], c.w = v[3], c.h = v[4], c.looks = v[5];
  c.line = line;
  if (c.w <= 0 || c.h <= 0 || c.looks < 1 || c.looks > 3) return false;
  size_t i = numbers;
  for (; i < w.size(); ++i) {
    if (w[i] == "below") c.dir = Cell::Dir::Below;
    else if (w[i] == "right") c.dir = Cell::Dir::Right;
    else if (w[i] == "shared") c.shared = true;
    else if (w[i] == "frame") c.frame = true;
    else if (w[i] == "flat") c.style = Cell::Style::Flat;
    else if (w[i] == "clear") c.style = Cell::Style::Clear;
    else if (w[i] == "text") c.style = Cell::Style::Text;
    else if (w[i] == "top") c.top = true;
    else if (w[i] == "left") c.left = true;
    else if (w[i] == "cross") c.cross = true;
    else if (w[i].rfind("from=", 0) == 0 && ValidName(w[i].substr(5))) c.from = w[i].substr(5);
    else if (w[i].rfind("hole=", 0) == 0) {
      Rect hole;
      if (!ReadHole(w[i].substr(5), c, &hole)) return false;
      c.holes.push_back(hole);
    } else {
      break;
    }
  }
  if (i + 1 < w.size()) return false;
  if (c.cross && (c.w < kCrossSide + 2 || c.h < kCrossSide + 2)) return false;
  const std::string label = i < w.size() ? w[i] : std::string();
  const int cols = grid ? v[6] : 1, rows = grid ? v[7] : 1, dx = grid ? v[8] : 0, dy = grid ? v[9] : 0;
  if (cols < 1 || rows < 1) return false;
  for (int r = 0; r < rows; ++r)
    for (int k = 0; k < cols; ++k) {
      Cell g = c;
      const int n = r * cols + k;
      g.x = c.x + k * dx;
      g.y = c.y + r * dy;
      g.label.clear();
      for (size_t j = 0; j < label.size(); ++j) {
        if (label[j] == '%' && j + 1 < label.size() && (label[j + 1] == 'd' || label[j + 1] == '0')) {
          g.label += std::to_string(label[j + 1] == 'd' ? n + 1 : n);
          ++j;
        } else {
          g.label.push_back(label[j]);
        }
      }
      cells->push_back(g);
    }
  return true;
}

}  // namespace detail

// Reads the three lists of a sample folder; Lists::error names the first
// line that does not parse.
inline Lists ReadLists(const std::string& folder) {
  Lists out;
  auto fail = [&](const std::string& file, int line) {
    out.error = folder + "/" + file + ":" + std::to_string(line) + ": cannot read this line";
  };
  std::vector<std::string> lines;
  if (!detail::ReadLines(folder + "/pictures.txt", &lines, &out.error)) return out;
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::vector<std::string> w = Words(lines[n]);
    const int line = static_cast<int>(n + 1);
    if (w.empty()) continue;
    if (w[0] == "picture" && w.size() == 8) {
      Picture p;
      p.name = w[1];
      p.style = w[4];
      p.colour = static_cast<uint32_t>(std::strtoul(w[5].c_str(), nullptr, 16));
      p.gax = w[6] == "gax";
      p.caption = w[7];
      p.line = line;
      if (!detail::ValidName(p.name) || !detail::ToInt(w[2], &p.width) || !detail::ToInt(w[3], &p.height) ||
          p.width <= 0 || p.height <= 0 || p.width > kMaxPictureSide || p.height > kMaxPictureSide ||
          (w[6] != "gax" && w[6] != "png")) {
        fail("pictures.txt", line);
        return out;
      }
      out.pictures.push_back(p);
    } else if ((w[0] == "cell" || w[0] == "grid") && !out.pictures.empty()) {
      if (!detail::ParseCell(w, line, &out.pictures.back().cells)) {
        fail("pictures.txt", line);
        return out;
      }
    } else {
      fail("pictures.txt", line);
      return out;
    }
  }
  // A thumbnail shows a full-screen picture of the list.
  for (const Picture& p : out.pictures)
    for (const Cell& c : p.cells) {
      const Picture* from = c.from.empty() ? nullptr : out.FindPicture(c.from);
      if (!c.from.empty() && (!from || !from->FullScreen())) {
        fail("pictures.txt", c.line);
        return out;
      }
    }
  lines.clear();
  if (!detail::ReadLines(folder + "/sounds.txt", &lines, &out.error)) return out;
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::vector<std::string> w = Words(lines[n]);
    if (w.empty()) continue;
    Sound s;
    if (w[0] != "sound" || w.size() != 9 || (w[2] != "eog" && w[2] != "wav") ||
        (w[3] != "pack" && w[3] != "voice" && w[3] != "bgm") || !detail::ToInt(w[5], &s.channels) ||
        !detail::ToInt(w[6], &s.rate) || s.channels < 1 || s.channels > 2) {
      fail("sounds.txt", static_cast<int>(n + 1));
      return out;
    }
    s.name = w[1];
    s.eog = w[2] == "eog";
    s.place = w[3];
    s.seconds = std::atof(w[4].c_str());
    s.kind = w[7];
    s.pitch = std::atof(w[8].c_str());
    if (!detail::ValidName(s.name) || !(s.seconds > 0 && s.seconds <= kMaxSoundSeconds) || s.rate < 8000 ||
        s.rate > 96000 || !(s.pitch > 0 && s.pitch < s.rate / 2.0)) {
      fail("sounds.txt", static_cast<int>(n + 1));
      return out;
    }
    out.sounds.push_back(s);
  }
  lines.clear();
  if (!detail::ReadLines(folder + "/movies.txt", &lines, &out.error)) return out;
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::vector<std::string> w = Words(lines[n]);
    if (w.empty()) continue;
    Movie m;
    if (w[0] != "movie" || w.size() != 5 || !detail::ToInt(w[2], &m.seconds) || !detail::ToInt(w[4], &m.tone)) {
      fail("movies.txt", static_cast<int>(n + 1));
      return out;
    }
    m.name = w[1];
    m.colour = static_cast<uint32_t>(std::strtoul(w[3].c_str(), nullptr, 16));
    if (!detail::ValidName(m.name) || m.seconds < 1 || m.seconds > kMaxMovieSeconds || m.tone < 20 || m.tone > 20000) {
      fail("movies.txt", static_cast<int>(n + 1));
      return out;
    }
    out.movies.push_back(m);
  }
  return out;
}

}  // namespace sample
