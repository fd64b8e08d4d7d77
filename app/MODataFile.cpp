/*
 * Reads and replaces one whole file while making sure that data which could not be understood is
 * never overwritten. Read sorts a failure into one of two ways out: KeepAside renames a damaged
 * file, which leaves its path free for a new one, and Keep puts the path on a list shared by every
 * instance. Write and IsWritable consult that list, so a path once on it stays unwritten until the
 * process ends.
 */
#include "app/MODataFile.h"

#include <cstdio>
#include <set>

#include "graphics/MOGraphicsHost.h"
#include "platform/FileSystem.h"
#include "platform/LocalTime.h"
#include "platform/MessageBox.h"

namespace {

// 「name」が壊れていたため、
// 「aside」として残しました。
// 新しいデータで続けます。
constexpr char kDamagedText[] = "\x82\xaa\x89\xf3\x82\xea\x82\xc4\x82\xa2\x82\xbd\x82\xbd\x82\xdf\x81\x41\n";
constexpr char kKeptAsideText[] =
    "\x82\xc6\x82\xb5\x82\xc4\x8e\x63\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42\n"
    "\x90\x56\x82\xb5\x82\xa2\x83\x66\x81\x5b\x83\x5e\x82\xc5\x91\xb1\x82\xaf\x82\xdc\x82\xb7\x81\x42";
// 「name」を読み込めません。
// 今回は「name」に保存しません。
constexpr char kUnreadableText[] =
    "\x82\xf0\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x81\x42\n"
    "\x8d\xa1\x89\xf1\x82\xcd";
constexpr char kNotSavedText[] = "\x82\xc9\x95\xdb\x91\xb6\x82\xb5\x82\xdc\x82\xb9\x82\xf1\x81\x42";

// 「name」
std::string Quoted(const std::string& name) { return "\x81\x75" + name + "\x81\x76"; }

// Files (game paths) not to be written in this run, whichever owner found them.
std::set<std::string> g_kept;

bool IsKept(const std::string& path) { return g_kept.count(path) != 0; }

void Tell(const std::string& text) {
  plat::ShowMessageBox(text.c_str(), MOGraphicsHost::Get().GetTitle(), plat::kBoxOk | plat::kBoxIconWarning);
}

// ".damaged-YYYYMMDD-HHMMSS" of the local time now.
std::string DamagedSuffix() {
  plat::LocalTime t;
  plat::GetLocalTime(&t);
  char text[40];
  // In the usual ranges this is 24 characters and the NUL; snprintf cuts longer text at the end of
  // the buffer.
  std::snprintf(text, sizeof text, ".damaged-%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return text;
}

}  // namespace

// The limit is added up in 64 bits, so a block size near the 32-bit maximum cannot wrap to a small
// limit.
MODataFile::MODataFile(const char* fileName, uint32_t blockSize, WellFormed wellFormed)
    : fileName_(fileName),
      largestFile_(int64_t{blockSize} + sizeof(GSecretHeader) + GSecretCheckedFile::kTrailerSize),
      wellFormed_(wellFormed) {}

std::string MODataFile::Path() const { return std::string(MOGraphicsHost::Get().GetBasePath()) + fileName_; }

bool MODataFile::Read(GFileMem* plain) {
  const std::string path = Path();
  if (IsKept(path)) return false;
  int64_t size = 0;
  switch (plat::GetPathKind(path.c_str(), &size)) {
    case plat::PathKind::Missing:
      // A missing file is no failure: no box is shown and the path stays writable.
      return false;
    case plat::PathKind::Directory:
      KeepAside(path);
      return false;
    case plat::PathKind::File:
      break;
    default:
      Keep(path);
      return false;
  }
  // No file of the block is longer: such a file is not read at all.
  if (size > largestFile_) {
    KeepAside(path);
    return false;
  }
  GFileMem packed;
  // An empty file skips both the load and the decoding and ends up kept aside as damaged.
  if (size > 0 && packed.LoadFromFile(path.c_str(), static_cast<uint32_t>(size)) != kFileOk) {
    Keep(path);
    return false;
  }
  bool checked = false;
  // A passed check is enough by itself; wellFormed_ is asked only about data that decoded without
  // one.
  if (size > 0 && secret_.DecodeChecked(&packed, plain, &checked) == kFileOk && plain->GetBuffer() &&
      (checked || wellFormed_(plain->GetBuffer(), plain->GetSize())))
    return true;
  // The caller gets no rejected data back along with the false.
  plain->Free();
  KeepAside(path);
  return false;
}

bool MODataFile::Write(const GFileMem* plain) {
  const std::string path = Path();
  GFileMem packed;
  // The list is tested first, so a kept path is neither encoded for nor touched.
  return !IsKept(path) && secret_.EncodeChecked(plain, &packed) == kFileOk &&
         packed.SaveToFile(path.c_str(), 0) == kFileOk;
}

bool MODataFile::IsWritable() const { return !IsKept(Path()); }

void MODataFile::Keep(const std::string& path) {
  // insert reports false for a path already listed, which limits the box to one per path even when
  // several owners meet the same file.
  if (!g_kept.insert(path).second) return;
  std::fprintf(stderr, "morvelin: %s cannot be read; it is not written in this run\n", path.c_str());
  Tell(Quoted(fileName_) + kUnreadableText + Quoted(fileName_) + kNotSavedText);
}

void MODataFile::KeepAside(const std::string& path) {
  std::string aside;
  // Without a successful move the damaged file still sits at its path, so the path is closed to
  // writing instead.
  if (!plat::MoveAside(path.c_str(), DamagedSuffix(), &aside)) {
    Keep(path);
    return;
  }
  std::fprintf(stderr, "morvelin: %s was damaged and is kept as %s\n", path.c_str(), aside.c_str());
  Tell(Quoted(fileName_) + kDamagedText + Quoted(aside) + kKeptAsideText);
}
