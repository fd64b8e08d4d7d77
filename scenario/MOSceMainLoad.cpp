// Start-up load of the compiled scenario, its tables, and the line map and
// source lines of the debug modes.
#include <cstring>
#include <string>

#include "framework/GSecretFile.h"
#include "graphics/MOGraphicsHost.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "scenario/MOCompileOutputs.h"
#include "scenario/MOSceCompileText.h"
#include "scenario/MOSceMain.h"

// Returns true only when the image from the .dat file is decoded, checked and ready to run. A
// false result is not always an error: compile-only mode returns false even after a successful
// compile, because there is nothing to play. loadFailure_ is cleared first, so a reason left by an
// earlier load cannot survive into this one.
bool MOSceMain::LoadScenario(const char* base, MODebugMode mode) {
  StartRunLog();
  loadFailure_.clear();
  if (!base) return false;
  const char* dir = MOGraphicsHost::Get().GetBasePath();
  const std::string prefix = std::string(dir ? dir : "") + base;
  const std::string sourcePath = prefix + ".txt";
  const std::string imagePath = prefix + ".dat";

  // A readable source matters only to the two compile modes. In the other modes, and in
  // compile-and-play without a source, the existing .dat is used.
  if (source_.Load(sourcePath.c_str()) == kFileOk) {
    if (mode == kDebugCompileOnly || mode == kDebugCompilePlay) {
      const bool compiled = Compile(base);
      // A failed compile writes nothing, the definitions' file included.
      g_compileOutputs.Discard();
      // The compiler's buffers are dropped even on success, since code_ is filled again below from
      // the .dat file.
      code_.Free();
      lineOut_.Free();
      if (mode == kDebugCompileOnly || !compiled) {
        source_.Free();
        return false;
      }
    }
  } else if (mode == kDebugCompileOnly) {
    SetLoadFailure(sourcePath, std::string(base) + ".txt");
    g_compileOutputs.Discard();
    return false;
  } else if (!CommitOutputs()) {
    // Mode 3 without a scenario source: the definitions' file alone.
    return false;
  }
  source_.Free();

  GFileMem file;
  if (file.LoadFromFile(imagePath.c_str(), 0) != kFileOk) {
    SetLoadFailure(imagePath, std::string(base) + ".dat");
    return false;
  }
  GSecretFile secret;
  uint32_t labelOffset = 0;
  // The order matters: IsValid inspects the decoded bytes, so it may run only after DecodeMem
  // succeeds. It also supplies labelOffset.
  if (secret.DecodeMem(&file, &code_) != kFileOk ||
      !MOSceImage::IsValid(code_.GetBuffer(), code_.GetSize(), &labelOffset)) {
    loadFailure_ = std::string(base) + ".dat is not a compiled scenario (or it is damaged)";
    code_.Free();
    codeEnd_ = 0;
    return false;
  }
  // The label table begins where the code ends, so its offset doubles as the end of the code.
  codeEnd_ = labelOffset;
  ReadTables();

  debugFlag_ = MODebugModeKeepsLines(mode) ? 1 : 0;
  if (!debugFlag_) return true;
  LoadLineMap();
  // The source is read from disk again, as source_ has already been freed.
  LoadSourceLines(sourcePath);
  return true;
}

// Probes path after a failed load to find the reason, while the message shows only the shorter
// name.
void MOSceMain::SetLoadFailure(const std::string& path, const std::string& name) {
  int64_t size = 0;
  switch (plat::GetPathKind(path.c_str(), &size)) {
    case plat::PathKind::Missing: {
      const char* dir = MOGraphicsHost::Get().GetBasePath();
      // An empty base path names no folder to probe, so only the file is reported missing then.
      if (dir && *dir && plat::GetPathKind(dir) == plat::PathKind::Missing)
        loadFailure_ = "the folder is missing";
      else
        loadFailure_ = name + " is missing";
      break;
    }
    case plat::PathKind::File:
      loadFailure_ = name + (size == 0 ? " is empty" : " cannot be read");
      break;
    case plat::PathKind::Directory:
      loadFailure_ = name + " cannot be read: it is a folder";
      break;
    default:
      loadFailure_ = name + " cannot be read";
      break;
  }
}

// Expects code_ to hold an image that passed IsValid, and moves its cursor freely.
bool MOSceMain::ReadTables() {
  char name[kMaxToken + 1];
  labels_.clear();
  texts_.clear();
  code_.Seek(MOSceImage::kLabelOffsetAt);
  // The header field holds a position: the first seek reaches the field, this one the table it
  // points to.
  code_.Seek(static_cast<int32_t>(code_.ReadU32()));
  while (static_cast<int32_t>(labels_.size()) < kMaxLabels && code_.GetCursor() < code_.GetSize()) {
    code_.ReadString(name, kMaxToken);
    // An empty name ends the label table, and no offset is read after it.
    if (name[0] == '\0') break;
    const uint32_t offset = code_.ReadU32();
    labels_.push_back({name, offset});
  }
  code_.Seek(MOSceImage::kTextOffsetAt);
  code_.Seek(static_cast<int32_t>(code_.ReadU32()));
  // The string that starts at the last byte is the table's terminator.
  while (static_cast<int32_t>(texts_.size()) < kMaxTexts && code_.GetSize() > 0 &&
         code_.GetCursor() < code_.GetSize() - 1) {
    code_.ReadString(name, kMaxToken);
    // Unlike a label, an empty text is kept, so the texts after it keep their indexes.
    texts_.emplace_back(name);
  }
  // Leaves the cursor on the first instruction, not at the end of the text table.
  code_.Seek(static_cast<int32_t>(MOSceImage::kCodeStart));
  return true;
}

void MOSceMain::LoadLineMap() { lineMap_ = ReadLineMap(); }

// Yields an empty map when modebug.bin cannot be loaded.
std::vector<MOSceDebugEntry> MOSceMain::ReadLineMap() {
  std::vector<MOSceDebugEntry> map;
  const char* dir = MOGraphicsHost::Get().GetBasePath();
  GFileMem file;
  if (file.LoadFromFile((std::string(dir ? dir : "") + "modebug.bin").c_str(), 0) != kFileOk) return map;
  const uint8_t* p = file.GetBuffer();
  // Integer division ignores an incomplete record at the end of the file.
  const uint32_t count = file.GetSize() / sizeof(MOSceDebugEntry);
  for (uint32_t i = 0; i < count && static_cast<int32_t>(map.size()) < kMaxLineMap; ++i) {
    MOSceDebugEntry entry;
    // Copying avoids relying on the alignment of the byte buffer.
    std::memcpy(&entry, p + i * sizeof entry, sizeof entry);
    map.push_back(entry);
  }
  return map;
}

void MOSceMain::LoadSourceLines(const std::string& sourcePath) {
  sourceLines_.clear();
  GFileMem file;
  if (file.LoadFromFile(sourcePath.c_str(), 0) != kFileOk) return;
  const char* p = reinterpret_cast<const char*>(file.GetBuffer());
  const uint32_t n = file.GetSize();
  // A UTF-8 byte-order mark is no part of the first line, as for the compiler.
  uint32_t start = n >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
  // One entry per line, whether lines end with CR LF, LF or CR.
  while (start < n) {
    uint32_t end = start;
    while (end < n && p[end] != '\n' && p[end] != '\r') ++end;
    // The number is taken before the push, so it starts at 1. Blank lines get an entry too, which
    // keeps entry i equal to line i + 1.
    std::string line = std::to_string(sourceLines_.size() + 1);
    line += ' ';
    line.append(p + start, end - start);
    sourceLines_.push_back(std::move(line));
    // CR LF counts as one break. For "A\r\nB", end stops at 1, moves to 2, and the next line
    // starts at 3, giving "1 A" and "2 B".
    if (end < n && p[end] == '\r' && end + 1 < n && p[end + 1] == '\n') ++end;
    start = end + 1;
    if (static_cast<int32_t>(sourceLines_.size()) >= kMaxSourceLines) {
      plat::ShowMessageBox(kTextSourceLinesLimit, "SYSTEM", plat::kBoxOk);
      break;
    }
  }
}

// Drops the image together with the tables read from it, so no label or text outlives its code.
void MOSceMain::ClearTables() {
  labels_.clear();
  texts_.clear();
  lineMap_.clear();
  sourceLines_.clear();
  code_.Free();
  codeEnd_ = 0;
  debugFlag_ = 0;
}

// Not every field returns to zero: compileLevel_, endFetchLine_, compileResult_, reachable_ and
// passSlice_ have other starting values. A new member that keeps state between runs needs a line
// here too, or one test can affect the next.
void MOSceMain::ResetForTests() {
  ClearTables();
  source_.Free();
  lineOut_.Free();
  jumpRefs_.clear();
  textIndex_.clear();
  textChecks_.clear();
  usedPictures_.clear();
  usedSounds_.clear();
  compileLevel_ = 3;
  for (IfEntry& e : ifStack_) e = IfEntry();
  ifDepth_ = 0;
  caseCounter_ = 0;
  selectStart_[0] = selectEnd_[0] = '\0';
  selectOpen_ = false;
  textBlockOpen_ = false;
  unclosedReported_ = false;
  unclosedAt_ = 0;
  sysLabelCounter_ = 0;
  choiceId_ = 0;
  messageSerial_ = 0;
  failed_ = false;
  tokenError_ = false;
  endFetchLine_ = -1;
  longTokenReportedTo_ = 0;
  compileResult_ = -1;
  logStarted_ = false;
  compiling_ = false;
  runReported_.clear();
  runReportCount_ = 0;
  loadFailure_.clear();
  keyword_[0] = '\0';
  reachable_ = true;
  reachLine_ = 0;
  selectEndReached_ = false;
  debugDialog_ = nullptr;
  caseTarget_ = 0;
  keptMode_ = 0;
  slicesWithoutStop_ = 0;
  passSlice_ = kPassSlice;
  slicesWithoutRead_ = 0;
  readWorld_ = false;
  option_ = 0;
  autoSaveFailureTold_ = false;
  reserved_[0] = reserved_[1] = 0;
}
