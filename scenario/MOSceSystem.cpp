/*
 * Turns the definitions' source text into a stream of typed binary records and fills fixed lookup
 * tables from such a stream. LoadDefine drives both halves: in the compile modes CompileDefine
 * writes the records and stages their encoded form in g_compileOutputs, then the staged bytes or
 * the compiled file are decoded and ReadDefine distributes them. Both halves share the record
 * buffer records_, first as output and later as input, so the order and width of the fields
 * written must match those read. Animations go to g_sysAnime instead of a table here.
 */
#include "scenario/MOSceSystem.h"

#include <cstring>
#include <string>

#include "graphics/MOSaveSlot.h"
#include "app/MOSysSave.h"
#include "graphics/MOAnimeDef.h"
#include "graphics/MOGraphicsHost.h"
#include "graphics/MOSysAnime.h"
#include "platform/SjisText.h"
#include "scenario/MOCompileOutputs.h"
#include "scenario/MOSceMain.h"

namespace {

// One byte more than the longest token, for the terminator.
constexpr int32_t kTokenBuffer = MOSceSystem::kMaxToken + 1;

// Copies text into a field of size bytes, cut on a character boundary.
void CopyCut(char* field, size_t size, const char* text) {
  // The limit of size - 1 leaves room for the terminator, so size must be at least 1.
  const size_t i = plat::SjisPrefixLength(text, std::strlen(text), size - 1);
  std::memcpy(field, text, i);
  field[i] = '\0';
}

// The category a CG or movie name's second byte gives, or 0 for none.
int32_t NameCategory(const char* name) {
  // An empty name is stopped here, so name[1] is at worst the terminator. The match is
  // case-sensitive: "EM01" gives 1, "Em01" gives 0.
  if (!name[0]) return 0;
  switch (name[1]) {
    case 'M': return 1;
    case 'N': return 2;
    case 'S': return 3;
    case 'H': return 4;
    default: return 0;
  }
}

// Writes of one record into the record buffer; any failure sticks.
class RecordWriter {
 public:
  explicit RecordWriter(GFileBin* out) : out_(out) {}
  // Once ok_ is false the write is not even attempted, so callers may issue a whole record and
  // test ok() afterwards.
  void U32(uint32_t v) { ok_ = ok_ && out_->WriteU32(v) == kFileOk; }
  void Text(const char* s) { ok_ = ok_ && out_->WriteString(s) == kFileOk; }
  void Bytes(const void* p, uint32_t n) { ok_ = ok_ && out_->WriteBytes(p, n) == kFileOk; }
  bool ok() const { return ok_; }

 private:
  GFileBin* out_;
  bool ok_ = true;
};

bool Is(const char* token, const char* a, const char* b = nullptr) {
  return plat::StrCmpI(token, a) == 0 || (b && plat::StrCmpI(token, b) == 0);
}

}  // namespace

MOSceSystem::MOSceSystem() { ClearTables(); }
MOSceSystem::~MOSceSystem() = default;

void MOSceSystem::ClearTables() {
  for (MODefineNameEntry& e : cgNames_) e = MODefineNameEntry();
  for (MODefineNameEntry& e : mvNames_) {
    e = MODefineNameEntry();
    // A movie without a category is marked -1, while a CG keeps the default 0; the getters use the
    // same two values for an index out of range.
    e.category = -1;
  }
  cgCount_ = mvCount_ = 0;
  for (MOFlowPointEntry& e : flowPoints_) e = MOFlowPointEntry();
  flowPointCount_ = 0;
  // Runs before the count is reset, since the count tells which entries were written. Clearing the
  // whole array would touch all of its 12 MB.
  for (int32_t i = 0; i < saveCommentCount_; ++i) saveComments_[i] = MOSaveCommentEntry{};
  saveCommentCount_ = 0;
  for (MOMemoryTextEntry& e : memoryTexts_) e = MOMemoryTextEntry();
  memoryTextCount_ = 0;
  std::memset(flowTexts_, 0, sizeof flowTexts_);
  flowTextCount_ = 0;
}

void MOSceSystem::ResetForTests() {
  ClearTables();
  source_.Free();
  records_.Free();
  compileResult_ = -1;
}

bool MOSceSystem::LoadDefine(const char* base, MODebugMode mode) {
  // Before the scenario's load, which a compile of the definitions alone
  // never reaches.
  g_sceMain.StartRunLog();
  // The result says whether the program goes on, not whether definitions were found: a compiled
  // file that is absent or cannot be decoded still gives true.
  if (!base) return false;
  const char* dir = MOGraphicsHost::Get().GetBasePath();
  const std::string prefix = std::string(dir ? dir : "") + base;
  const std::string compiledPath = prefix + ".dat";
  // The source is optional; without it the compiled file is used in the compile modes as well.
  if (source_.Load((prefix + ".txt").c_str()) == kFileOk) {
    if (mode == kDebugCompileOnly || mode == kDebugCompilePlay || mode == kDebugCompileDefine) {
      // The warnings on its encoding go to the compile log of the run.
      const std::string name = std::string(base) + ".txt";
      // Parsing begins at the offset the encoding check returns.
      source_.Seek(static_cast<int32_t>(g_sceMain.CheckSourceEncoding(source_, name.c_str())));
    }
    if (mode == kDebugCompileOnly || mode == kDebugCompilePlay) {
      // Written with the scenario's outputs when its compile succeeds.
      if (!CompileDefine(compiledPath.c_str())) return false;
    } else if (mode == kDebugCompileDefine) {
      if (CompileDefine(compiledPath.c_str())) {
        // No scenario compile follows to close the log.
        if (g_compileOutputs.Commit()) g_sceMain.CloseCompileLog();
        else compileResult_ = 0;
      }
      // This mode ends here on success as well as on failure; compileResult_ tells the two apart.
      return false;
    }
  }
  source_.Free();
  // The compiled file, or the records this compile keeps for it.
  GFileMem file;
  // The staged bytes must be asked for first: they are not on disk yet, so the file could still
  // hold the definitions of an earlier run.
  if (const std::string* staged = g_compileOutputs.Find(compiledPath)) {
    if (file.Alloc(static_cast<uint32_t>(staged->size())) != kFileOk) return true;
    std::memcpy(file.GetBuffer(), staged->data(), staged->size());
  } else if (file.LoadFromFile(compiledPath.c_str(), 0) != kFileOk) {
    return true;
  }
  // On a failed decode the buffer is freed and ReadDefine is not called, so the tables keep what
  // they held.
  if (secret_.DecodeMem(&file, &records_) != kFileOk) {
    records_.Free();
    return true;
  }
  ReadDefine();
  return true;
}

bool MOSceSystem::CompileDefine(const char* compiledPath) {
  // Counts as failed until the last step, so each early return below leaves the right result
  // behind.
  compileResult_ = 0;
  if (!compiledPath || records_.Alloc(kRecordCapacity) != kFileOk) return false;
  records_.Fill(0);
  records_.Seek(0);
  RecordWriter out(&records_);
  char token[kTokenBuffer];
  char text[kTokenBuffer];
  // The buffer is emptied before the read and again on failure, so an argument missing at the end
  // of the source becomes an empty string instead of an old token.
  auto next = [&](char* buffer) {
    buffer[0] = '\0';
    if (source_.GetToken(buffer, kTokenBuffer) != kFileOk) buffer[0] = '\0';
  };
  // Uses text as its scratch buffer, so a string held there must be written or copied before the
  // next number is read.
  auto bits = [&]() { return source_.GetBits(text, kTokenBuffer); };
  uint32_t cgIndex = 0;
  uint32_t mvIndex = 0;
  while (source_.GetCursor() < source_.GetSize() && out.ok()) {
    token[0] = '\0';
    if (source_.GetToken(token, kTokenBuffer) != kFileOk) break;
    if (Is(token, "FCGNS", "FlagCGNameSet") || Is(token, "FMVNS", "FlagMVNameSet")) {
      const bool cg = Is(token, "FCGNS", "FlagCGNameSet");
      next(text);
      out.U32(cg ? kDefineCgName : kDefineMovieName);
      // CGs and movies are numbered separately from 0 in source order; the index is the slot
      // ReadName fills.
      out.U32(cg ? cgIndex++ : mvIndex++);
      out.Text(text);
    } else if (Is(token, "SaveComment")) {
      // The key may overwrite the keyword, which has already been matched; text is needed for the
      // comment.
      next(token);
      next(text);
      out.U32(kDefineSaveComment);
      out.Text(token);
      out.Text(text);
    } else if (Is(token, "MemoryText")) {
      const uint32_t scene = bits();
      const uint32_t category = bits();
      next(text);
      out.U32(kDefineMemoryText);
      out.U32(scene);
      out.U32(category);
      out.Text(text);
    } else if (Is(token, "FlowXYSet")) {
      out.U32(kDefineFlowPoint);
      // Four values in the order ReadDefine takes them: type, node, x and y.
      for (int i = 0; i < 4; ++i) out.U32(bits());
    } else if (Is(token, "FlowText")) {
      const uint32_t node = bits();
      next(text);
      out.U32(kDefineFlowText);
      out.U32(node);
      out.Text(text);
    } else if (Is(token, "SA", "SetAnime")) {
      // The definition is gathered completely before its record type is written, so one that is
      // refused leaves no partial record in the stream.
      MOAnimeDef def;
      next(text);
      CopyCut(def.name, sizeof def.name, text);
      def.layout = static_cast<int32_t>(bits());
      next(text);
      CopyCut(def.picture, sizeof def.picture, text);
      def.sheetX = static_cast<int32_t>(bits());
      def.sheetY = static_cast<int32_t>(bits());
      def.cellWidth = static_cast<int32_t>(bits());
      def.cellHeight = static_cast<int32_t>(bits());
      def.pause = bits();
      def.randomPause = bits();
      def.frameInterval = static_cast<int32_t>(bits());
      def.loopLimit = source_.GetInt(text, kTokenBuffer);
      const uint32_t count = bits();
      // A definition holds at most 499 frames: a longer one is refused and
      // its frame values are passed over as unknown tokens.
      if (count > static_cast<uint32_t>(MOAnimeDef::kMaxFrames)) continue;
      def.frameCount = static_cast<int32_t>(count);
      const int n = def.frameCount;
      if (def.layout == kAnimeGrid) {
        for (int i = 0; i < n; ++i) def.frames[i] = static_cast<int32_t>(bits());
        // The list ends with -1. With the full 499 frames it lands in frames[499], so the array
        // needs one element more than kMaxFrames.
        def.frames[n] = -1;
      } else if (def.layout == kAnimeStripX || def.layout == kAnimeStripY) {
        const int32_t step = source_.GetInt(text, kTokenBuffer);
        // A strip's frames are multiples of the step: step 64 gives 0, 64, 128. The product is
        // taken unsigned because a signed overflow would be undefined.
        for (int i = 0; i < n; ++i) def.frames[i] = static_cast<int32_t>(static_cast<uint32_t>(i) * static_cast<uint32_t>(step));
        def.frames[n] = -1;
      }
      out.U32(kDefineAnime);
      // The structure is stored as raw bytes, so a change to MOAnimeDef's layout requires
      // compiling the definitions again.
      out.Bytes(&def, sizeof def);
    }
  }
  if (!out.ok()) return false;
  // Only the records written go into the container.
  GFileMem used;
  // The cursor marks the end of the records written; the buffer itself always has the full
  // capacity.
  const uint32_t size = records_.GetCursor();
  if (size > 0) {
    if (used.Alloc(size) != kFileOk) return false;
    std::memcpy(used.GetBuffer(), records_.GetBuffer(), size);
  }
  GFileMem scrambled;
  if (size > 0) {
    if (secret_.EncodeMem(&used, &scrambled) != kFileOk) return false;
  } else {
    // No records: the bare container (EncodeMem needs a buffer to read).
    const uint8_t none = 0;
    uint32_t length = 0;
    if (scrambled.Alloc(secret_.EncodedSize(0)) != kFileOk ||
        secret_.Encode(&none, 0, scrambled.GetBuffer(), scrambled.GetSize(), &length) != kFileOk)
      return false;
    // Stage below takes its length from the cursor, which Encode into a plain buffer does not
    // move, so it is set by hand.
    scrambled.Seek(static_cast<int32_t>(length));
  }
  g_compileOutputs.Stage(compiledPath, scrambled.GetBuffer(), scrambled.GetCursor());
  compileResult_ = 1;
  return true;
}

bool MOSceSystem::ReadName(MODefineNameEntry* table, int32_t* count) {
  char name[kTokenBuffer];
  // Four bytes of index and at least one of text must be left.
  if (records_.GetSize() - records_.GetCursor() < 5) return false;
  const uint32_t index = records_.ReadU32();
  if (records_.ReadString(name, kMaxToken) != kFileOk) return false;
  // An index beyond the table drops the name but reports success: the record was read whole, so
  // the next one can follow.
  if (index >= static_cast<uint32_t>(kMaxNames)) return true;
  MODefineNameEntry& e = table[index];
  e.name.Assign(name);
  e.index = static_cast<int32_t>(index);
  // A name without a known letter leaves the category alone, which after ClearTables means 0 for a
  // CG and -1 for a movie.
  if (const int32_t category = NameCategory(name)) e.category = category;
  // Counts records, not slots; the two agree because the compiler numbers names without gaps.
  if (*count < kMaxNames) ++*count;
  return true;
}

bool MOSceSystem::ReadDefine() {
  cgCount_ = mvCount_ = flowPointCount_ = saveCommentCount_ = flowTextCount_ = 0;
  records_.Seek(0);
  char a[kTokenBuffer];
  char b[kTokenBuffer];
  auto remaining = [&]() { return records_.GetSize() - records_.GetCursor(); };
  // Each pass takes a 4-byte type and then its fields. A buffer that is null or has under four
  // bytes left ends the loop, and entries read before a truncated record stay in the tables.
  while (records_.GetBuffer() && remaining() >= 4) {
    const uint32_t type = records_.ReadU32();
    bool ok = true;
    switch (type) {
      case kDefineCgName: ok = ReadName(cgNames_, &cgCount_); break;
      case kDefineMovieName: ok = ReadName(mvNames_, &mvCount_); break;
      case kDefineAnime: {
        if (remaining() < sizeof(MOAnimeDef)) {
          ok = false;
          break;
        }
        MOAnimeDef def;
        records_.ReadBytes(&def, sizeof def);
        // The names come as raw bytes from a file, so their last byte is forced to a terminator
        // before they are used as strings.
        def.name[MOAnimeDef::kNameSize - 1] = '\0';
        def.picture[MOAnimeDef::kPictureSize - 1] = '\0';
        if (def.frameCount >= 0 && def.frameCount <= MOAnimeDef::kMaxFrames) g_sysAnime.AddDefinition(&def);
        break;
      }
      case kDefineSaveComment:
        // Both strings are read even when the table is full, which keeps the cursor at the start
        // of the next record.
        ok = records_.ReadString(a, kMaxToken) == kFileOk && records_.ReadString(b, kMaxToken) == kFileOk;
        if (ok && saveCommentCount_ < kMaxSaveComments) {
          MOSaveCommentEntry& e = saveComments_[saveCommentCount_++];
          CopyCut(e.key, sizeof e.key, a);
          CopyCut(e.comment, sizeof e.comment, b);
        }
        break;
      case kDefineMemoryText: {
        // Two 4-byte numbers and at least one byte of text.
        if (remaining() < 9) {
          ok = false;
          break;
        }
        const uint32_t scene = records_.ReadU32();
        const uint32_t category = records_.ReadU32();
        ok = records_.ReadString(a, kMaxToken) == kFileOk;
        // The scene number is the slot, so a later text for the same scene replaces the earlier
        // one. Compared unsigned, it needs no test for negative values.
        if (ok && scene < static_cast<uint32_t>(kMaxMemoryTexts)) {
          MOMemoryTextEntry& e = memoryTexts_[scene];
          CopyCut(e.text, sizeof e.text, a);
          e.category = static_cast<int32_t>(category);
          e.defined = 1;
          if (memoryTextCount_ < kMaxMemoryTexts) ++memoryTextCount_;
        }
        break;
      }
      case kDefineFlowPoint: {
        if (remaining() < 16) {
          ok = false;
          break;
        }
        MOFlowPointEntry e;
        e.type = static_cast<int32_t>(records_.ReadU32());
        e.nodeId = static_cast<int32_t>(records_.ReadU32());
        e.x = static_cast<int32_t>(records_.ReadU32());
        e.y = static_cast<int32_t>(records_.ReadU32());
        e.present = 1;
        // Points are appended in stream order; those after the first 1000 are read and dropped.
        if (flowPointCount_ < kMaxFlowPoints) flowPoints_[flowPointCount_++] = e;
        break;
      }
      case kDefineFlowText: {
        if (remaining() < 5) {
          ok = false;
          break;
        }
        const uint32_t node = records_.ReadU32();
        ok = records_.ReadString(a, kMaxToken) == kFileOk;
        if (ok && node < static_cast<uint32_t>(kMaxFlowTexts)) {
          // A caption longer than 399 bytes is cut to fit its row.
          CopyCut(flowTexts_[node], kFlowTextSize, a);
          if (flowTextCount_ < kMaxFlowTexts) ++flowTextCount_;
        }
        break;
      }
      // Records carry no length, so a new type needs its own case here: otherwise its fields would
      // be read as record types.
      default: break;
    }
    if (!ok) break;  // a truncated record ends the stream
  }
  return true;
}

void MOSceSystem::ApplySaveComment(const char* key) {
  if (!key) return;
  for (int32_t i = 0; i < saveCommentCount_; ++i) {
    if (plat::StrCmpI(saveComments_[i].key, key) != 0) continue;
    if (MOSaveSlot* record = g_sysSave.GetGameData())
      CopyCut(record->caption, sizeof record->caption, saveComments_[i].comment);
    // The search ends at the first match even when no game is running; without a match the caption
    // is unchanged.
    return;
  }
}

const char* MOSceSystem::GetCGName(int32_t i) const {
  // Checked against the table size, not the count; a slot never filled gives an empty string,
  // never null.
  if (i < 0 || i >= kMaxNames) return "";
  const char* s = cgNames_[i].name.GetBuffer();
  return s ? s : "";
}

int32_t MOSceSystem::GetCGCategory(int32_t i) const { return i >= 0 && i < kMaxNames ? cgNames_[i].category : 0; }

const char* MOSceSystem::GetMVName(int32_t i) const {
  if (i < 0 || i >= kMaxNames) return "";
  const char* s = mvNames_[i].name.GetBuffer();
  return s ? s : "";
}

int32_t MOSceSystem::GetMVCategory(int32_t i) const { return i >= 0 && i < kMaxNames ? mvNames_[i].category : -1; }
