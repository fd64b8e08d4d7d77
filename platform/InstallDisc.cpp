/*
 * Walks the text of a mountinfo table line by line and returns the first optical mount whose
 * volume label matches. A mount's label is sought first among the label links that resolve to the
 * same device, then, for iso9660 only, in the volume descriptor read from the device itself. A
 * test override answers before the table is opened.
 */
#include "platform/InstallDisc.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <strings.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace plat {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// Labels that point at the device, from the label links.
std::vector<std::string> LabelsOf(const std::string& device, const std::string& byLabelDir) {
  std::vector<std::string> labels;
  const std::string target = RealPath(device);
  // An unresolved device must stop here: its empty target would equal the empty path RealPath
  // gives for a dangling link, and that link's label would count as the device's.
  if (target.empty()) return labels;
  DIR* dir = opendir(byLabelDir.c_str());
  if (!dir) return labels;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (RealPath(byLabelDir + "/" + name) == target) labels.push_back(DecodeLabelName(name));
  }
  closedir(dir);
  return labels;
}

bool SameLabel(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

}  // namespace

std::string DecodeMountField(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
      // The first digit stops at 3 because \377 is 255, the largest byte. For \040 the sum is 0 *
      // 64 + 4 * 8 + 0 = 32, a space. A backslash without three such digits is copied as it
      // stands.
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
        out.push_back(static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

std::string DecodeLabelName(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
      const int hi = HexDigit(name[i + 2]), lo = HexDigit(name[i + 3]);
      if (hi >= 0 && lo >= 0) {
        // For \x20 this gives 2 * 16 + 0 = 32, a space.
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 3;
        continue;
      }
    }
    out.push_back(name[i]);
  }
  return out;
}

std::string ReadIso9660Label(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  // Volume descriptors from sector 16 on; the primary one has type 1.
  std::string label;
  for (int sector = 16; sector < 32; ++sector) {
    unsigned char d[2048];
    // Sector 16 starts at byte 32768. A short read or an error ends the search with an empty
    // label.
    if (pread(fd, d, sizeof d, static_cast<off_t>(sector) * 2048) != static_cast<ssize_t>(sizeof d)) break;
    if (d[1] != 'C' || d[2] != 'D' || d[3] != '0' || d[4] != '0' || d[5] != '1') break;
    // Type 255 closes the descriptor set, so no primary descriptor follows.
    if (d[0] == 255) break;
    if (d[0] == 1) {
      // The volume identifier is a fixed field of 32 bytes at offset 40, padded rather than
      // terminated.
      label.assign(reinterpret_cast<const char*>(d + 40), 32);
      while (!label.empty() && (label.back() == ' ' || label.back() == '\0')) label.pop_back();
      break;
    }
  }
  close(fd);
  return label;
}

std::string FindInstallDiscIn(const std::string& mountinfo, const std::string& byLabelDir, const char* label) {
  if (!label || !*label) return {};
  std::istringstream lines(mountinfo);
  std::string line;
  while (std::getline(lines, line)) {
    // id parent major:minor root mount-point options [optional...] - type source super-options
    std::istringstream in(line);
    std::vector<std::string> f;
    for (std::string w; in >> w;) f.push_back(w);
    size_t dash = 0;
    // The number of optional fields varies, so the separator is searched for from index 6, which
    // also lets 0 mean not found. In "36 35 98:0 / /mnt rw - iso9660 /dev/sr0 ro" dash is 6, the
    // type is field 7 and the source field 8.
    for (size_t i = 6; i < f.size(); ++i)
      if (f[i] == "-") {
        dash = i;
        break;
      }
    if (dash == 0 || dash + 2 >= f.size()) continue;
    const std::string& type = f[dash + 1];
    if (type != "iso9660" && type != "udf") continue;
    // Decoded only after the split, since a decoded space would have cut the path in two.
    const std::string mountPoint = DecodeMountField(f[4]);
    const std::string source = DecodeMountField(f[dash + 2]);
    if (mountPoint.empty() || mountPoint[0] != '/') continue;
    bool match = false;
    for (const std::string& l : LabelsOf(source, byLabelDir)) match = match || SameLabel(l, label);
    // A udf mount can match by its links alone, as the reader knows only iso9660 descriptors.
    if (!match && type == "iso9660") match = SameLabel(ReadIso9660Label(source), label);
    if (match) return mountPoint.back() == '/' ? mountPoint : mountPoint + "/";
  }
  return {};
}

namespace {
bool g_discOverridden = false;
std::string g_discOverride;
}  // namespace

void SetInstallDiscForTests(const std::string& root) {
  g_discOverridden = true;
  g_discOverride = root;
}

void ClearInstallDiscForTests() {
  g_discOverridden = false;
  g_discOverride.clear();
}

std::string FindInstallDisc(const char* label) {
  if (g_discOverridden) return g_discOverride;
  std::ifstream file("/proc/self/mountinfo");
  if (!file) return {};
  std::stringstream text;
  text << file.rdbuf();
  return FindInstallDiscIn(text.str(), "/dev/disk/by-label", label);
}

}  // namespace plat
