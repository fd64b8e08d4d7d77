// The scenario compiler: one pass over the source's tokens with look-aheads
// for if and Select, then the tables, the jump patches and the outputs.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "app/MOSysMain.h"
#include "framework/GFilePackWaveCheck.h"
#include "framework/GSecretFile.h"
#include "graphics/MOGraSystem.h"
#include "graphics/MOGraphicsHost.h"
#include "graphics/MOTextureControl.h"
#include "platform/CompileProgress.h"
#include "platform/DirectoryList.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/SjisText.h"
#include "scenario/MOCompileOutputs.h"
#include "scenario/MOSceCompileText.h"
#include "scenario/MOSceMain.h"
#include "scenario/MOSceOpcode.h"
#include "scenario/MOSourceEncoding.h"

namespace {

bool SameNoCase(const char* a, const char* b) { return plat::StrCmpI(a, b) == 0; }

// Leading decimal digits of s (an optional sign first), saturated far above
// any flag number; 0 without digits.
int64_t LeadingNumber(const char* s, size_t n) {
  size_t i = 0;
  bool negative = false;
  if (i < n && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  int64_t v = 0;
  // Digits are taken only while v is below 2^40, which keeps the product far inside 64 bits and
  // still leaves a long number too large to pass as a flag. The scan ends at the first other
  // character: "5]" gives 5.
  for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) {
    if (v < (int64_t{1} << 40)) v = v * 10 + (s[i] - '0');
  }
  return negative ? -v : v;
}

// Letters of single-byte characters in lower case: the key that plat::StrCmpI
// treats as equal.
std::string FoldCase(const std::string& s) {
  std::string out = s;
  // The walk goes by character because the second byte of a Shift_JIS character may lie between
  // 'A' and 'Z'. Folding it byte by byte would turn the character into another one.
  for (size_t i = 0; i < out.size();) {
    const size_t len = plat::SjisCharLen(out.data(), i, out.size());
    if (len == 1 && out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] + 32);
    i += len;
  }
  return out;
}

// System labels are at most 16 bytes; the buffers hold 19 and the NUL.
void CopyLabel(char (&destination)[MOSceMain::kSysLabelSize], const char* label) {
  size_t i = 0;
  for (; label[i] && i + 1 < sizeof destination; ++i) destination[i] = label[i];
  destination[i] = '\0';
}

std::string BasePath() {
  const char* base = MOGraphicsHost::Get().GetBasePath();
  return base ? base : "";
}

bool IsDigits(const char* s, const char* end = nullptr) {
  // With an end given, an empty range is refused, which is how "g[]" fails in IsReference. Without
  // an end the string runs to its NUL.
  if (s == end || !*s) return false;
  for (; end ? s < end : *s != '\0'; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

// Every byte of s is one of the set, and there is one at least.
bool AllOf(const char* s, const char* set) {
  if (!*s) return false;
  for (; *s; ++s)
    if (!std::strchr(set, *s)) return false;
  return true;
}

// A whole token in one of the forms GetInt reads.
bool IsNumberForm(const char* t) {
  if (t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) return AllOf(t + 2, "0123456789abcdefABCDEF");
  if (t[0] == '0' && (t[1] == 'b' || t[1] == 'B')) return AllOf(t + 2, "10*oO-xX");
  if (t[0] == 'o' || t[0] == 'x' || t[0] == 'O' || t[0] == 'X') return AllOf(t, "*oO-xX");
  return IsDigits(t[0] == '-' ? t + 1 : t);
}

// A whole token that names a flag or variable: g5, g[5], global[5]; f12,
// f[12], flag[12]; c and v with a number or [n].
bool IsReference(const char* t) {
  if (t[0] != 'g' && t[0] != 'f' && t[0] != 'c' && t[0] != 'v') return false;
  // r ends up on the '[' or on the first digit: t + 6 for "global[5]", t + 4 for "flag[12]", t + 1
  // for "g5" and "g[5]". The bracket form must close at the token's last character, so "g[5]x" and
  // "g[5" are both refused.
  const char* r = t + 1;
  if (t[0] == 'g' && std::strncmp(t, "global[", 7) == 0) r = t + 6;
  if (t[0] == 'f' && std::strncmp(t, "flag[", 5) == 0) r = t + 4;
  if (*r != '[') return IsDigits(r);
  const char* close = std::strchr(r, ']');
  return close && close[1] == '\0' && IsDigits(r + 1, close);
}

// An operand token as it is meant: a decimal number with an optional sign,
// or a reference.
bool IsOperandForm(const char* t) {
  return IsReference(t) || IsDigits(t[0] == '-' || t[0] == '+' ? t + 1 : t);
}

// The line ends a token holds: a quoted token may run over lines.
int32_t LineEndsIn(const char* token) {
  int32_t n = 0;
  for (; *token; ++token) n += *token == '\n';
  return n;
}

}  // namespace

// --- Log -------------------------------------------------------------------

void MOSceMain::StartRunLog() {
  if (!logStarted_) plat::RemoveFile("compile.log");
}

void MOSceMain::OpenCompileLog() {
  // The run's first report starts a new log, whichever compile makes it.
  StartRunLog();
  // Set only after StartRunLog, which deletes the file while this flag is clear. Set earlier, it
  // would leave an older run's log in place.
  logStarted_ = true;
  compileLog_.SetPath("compile.log");
  compileLog_.WriteNewlines(1);
  compileLog_.WriteLine(kTextLogOpen, 1);
  compileLog_.WriteNewlines(2);
}

void MOSceMain::CloseCompileLog() {
  if (!logStarted_) return;
  compileLog_.WriteNewlines(2);
  compileLog_.WriteLine(kTextLogClose, 1);
}

void MOSceMain::AppendLineRef(GString& text) {
  char number[32];
  std::snprintf(number, sizeof number, "(Line:%d)", static_cast<int>(TokenLine()));
  text.Append(number);
}

int32_t MOSceMain::TokenLine() const { return (endFetchLine_ >= 0 ? endFetchLine_ : source_.GetLine()) + 1; }

void MOSceMain::Log(const char* text, int32_t line) {
  if (!logStarted_) OpenCompileLog();
  GString s(text);
  if (line >= 0) {
    char number[32];
    std::snprintf(number, sizeof number, "(Line:%d)", static_cast<int>(line));
    s.Append(number);
  }
  compileLog_.WriteLine(s.GetBuffer(), 1);
}

// Marks the compile as failed but does not stop it. Callers that can go on do so, which lets one
// run list several errors; CompileAll tests failed_ after the last token.
void MOSceMain::LogError(const char* text, int32_t line) {
  failed_ = true;
  Log(text, line);
}

// Leaves failed_ alone: a compile with nothing but warnings still writes its outputs.
void MOSceMain::LogWarning(const char* text, int32_t line) { Log(text, line); }

// For errors that stop the output. The text is CP932, as the log takes it, and is converted to
// UTF-8 for standard error only. A negative line leaves the line number out of both.
void MOSceMain::ReportLimit(const char* text, int32_t line) {
  MOGraSystem::ReportError(g_sysMain.GetWindow(), text, kTextScriptCaption, 0);
  // The error reporter shows nothing: the author reads it in the log and on
  // standard error.
  LogError(text, line);
  std::string message = plat::Cp932ToUtf8(text);
  if (line >= 0) message += " (line " + std::to_string(line) + ")";
  std::fprintf(stderr, "morvelin: compile error: %s\n", message.c_str());
  std::fflush(stderr);
}

// Callers add their entry first and pass the new size. With kMaxLabels at 6000, the 5999th label
// passes and the 6000th ends the compile.
bool MOSceMain::BelowLimit(size_t count, int32_t limit, const char* text) {
  if (static_cast<int32_t>(count) < limit) return true;
  ReportLimit(text, TokenLine());
  return false;
}

void MOSceMain::LogMissing(const char* first, const char* name) {
  GString line(first);
  line.Append(name);
  line.Append(kTextMissing2);
  Log(line.GetBuffer(), TokenLine());
}

// --- Tokens ----------------------------------------------------------------

const char* MOSceMain::GivenOrNextToken(const char* given, char* next) {
  // The result of the fetch is not needed: FetchToken empties the buffer when it finds no token,
  // which turns a missing operand into an empty name.
  if (given) return given;
  FetchToken(next);
  return next;
}

bool MOSceMain::FetchToken(char* buffer) {
  buffer[0] = '\0';
  tokenError_ = false;
  const int32_t line = source_.GetLine();
  const GFileError e = source_.GetToken(buffer, kTokenBuffer);
  // Stands before the error test because an unclosed comment swallows the rest of the source and
  // yields no token; after the test, it would go unreported.
  ReportUnclosed();
  if (e != kFileOk) {
    buffer[0] = '\0';
    if (source_.GetCursor() < source_.GetSize()) {
      // The fetch stops on a NUL byte without moving: never read on.
      tokenError_ = true;
      LogError(kTextNulByte, TokenLine());
    }
    NoteFetchEnd(false, line);
    return false;
  }
  NoteFetchEnd(true, line);
  const size_t n = std::strlen(buffer);
  if (n > static_cast<size_t>(kMaxToken)) {
    // Reported once, though a look-ahead reads the token again.
    if (source_.GetCursor() > longTokenReportedTo_) {
      longTokenReportedTo_ = source_.GetCursor();
      LogError(kTextTokenTooLong, TokenLine());
    }
    failed_ = true;
    // Cut to at most 999 bytes on a character boundary, so that no half of a double-byte character
    // stays at the end.
    buffer[plat::SjisPrefixLength(buffer, n, kMaxToken)] = '\0';
  }
  return true;
}

bool MOSceMain::NextToken() { return FetchToken(token_); }

int32_t MOSceMain::FetchInt() {
  // Taken before the fetch, which moves the counter. Afterwards the status tells whether a token
  // was there; the value cannot, since 0 is also a number an author may write.
  const int32_t line = source_.GetLine();
  const int32_t value = source_.GetInt(token_, kTokenBuffer);
  NoteFetchEnd(source_.GetStatus() == kFileOk, line);
  return value;
}

// A fetch that found no token at the end of the source passed the line ends
// after the last token, which hold none: a report of an operand missing
// there stands at that token's line.
void MOSceMain::NoteFetchEnd(bool found, int32_t line) {
  // A later empty fetch must not replace the kept line: by then the counter already stands past
  // the trailing line ends. Any token found, for instance after a restore, clears it.
  if (found) endFetchLine_ = -1;
  else if (endFetchLine_ < 0 && source_.GetCursor() >= source_.GetSize()) endFetchLine_ = line;
}

// A comment or quoted token that swallowed the rest of the source: once, at
// the line where it began, though a look-ahead meets it again.
void MOSceMain::ReportUnclosed() {
  const GFileAnalyzeCpp::Unclosed& u = source_.GetUnclosed();
  if (u.kind == 0 || (unclosedReported_ && u.at == unclosedAt_)) return;
  unclosedReported_ = true;
  unclosedAt_ = u.at;
  LogWarning(u.kind == '"' ? kTextUnclosedQuote : kTextUnclosedComment, u.line + 1);
}

// The three values belong together, since TokenLine reads the last two. Restoring the cursor alone
// would put wrong lines into later reports and into the line map. Code and texts written since the
// mark are not taken back, and CompileSelect relies on that.
MOSceMain::TokenizerMark MOSceMain::MarkTokenizer() const {
  return {source_.GetCursor(), source_.GetLine(), endFetchLine_};
}

void MOSceMain::RestoreTokenizer(const TokenizerMark& mark) {
  source_.Seek(static_cast<int32_t>(mark.cursor));
  source_.SetLine(mark.line);
  endFetchLine_ = mark.endFetchLine;
}

// Nothing here fails the compile. CompileAll starts reading at the returned offset, which keeps
// the bytes of a byte order mark out of the first token.
uint32_t MOSceMain::CheckSourceEncoding(const GFileMem& source, const char* fileName) {
  MOSourceEncoding encoding;
  encoding.Check(source.GetBuffer(), source.GetSize());
  auto warn = [&](const char* tail, int32_t line) {
    GString text(kTextWarning1);
    text.Append(fileName);
    text.Append(tail);
    LogWarning(text.GetBuffer(), line);
  };
  if (encoding.Start() > 0) warn(kTextByteOrderMark2, 1);
  if (encoding.Utf8Line() > 0) warn(kTextUtf8Source2, encoding.Utf8Line());
  for (int32_t line : encoding.BadLines()) warn(kTextNotSjisLine2, line);
  return encoding.Start();
}

// Must run before the first token is read, because it rewrites lone CRs in the buffer itself. Each
// is replaced by one byte, so offsets stay as they are, and CR LF counts once, at its LF. Testing
// single bytes is enough: no second byte of a Shift_JIS character has the value of NUL, LF or CR.
bool MOSceMain::ScanSource() {
  uint8_t* p = source_.GetBuffer();
  const uint32_t n = source_.GetSize();
  if (!p) return true;
  int32_t line = 1;
  for (uint32_t i = 0; i < n; ++i) {
    if (p[i] == '\n') {
      ++line;
    } else if (p[i] == '\r') {
      // A CR alone ends a line as CR LF and LF do.
      if (i + 1 >= n || p[i + 1] != '\n') {
        p[i] = '\n';
        ++line;
      }
    } else if (p[i] == 0) {
      LogError(kTextNulByte, line);
      return false;
    }
  }
  return true;
}

// Called for each token of the main loop. When the stage has become kStageQuit the compile ends
// there, before any output is staged, and its result stays 0.
bool MOSceMain::ShowProgress() {
  if (plat::CompileProgressDue()) {
    char line[64];
    std::snprintf(line, sizeof line, "%s%d", kTextProgress, static_cast<int>(TokenLine()));
    plat::ShowCompileProgress(line);
  }
  return g_sysMain.GetStageNo() != kStageQuit;
}

// --- Code ------------------------------------------------------------------

bool MOSceMain::WriteCode(const void* bytes, uint32_t n) {
  if (code_.WriteBytes(bytes, n) == kFileOk) return true;
  LogError(kTextImageFull, TokenLine());
  return false;
}

// The cursor is also the length of the image, which WriteTables and WriteOutputs read from it. It
// therefore returns to the end after every patch, even one that failed.
bool MOSceMain::WriteCodeAt(uint32_t at, const void* bytes, uint32_t n) {
  const uint32_t end = code_.GetCursor();
  code_.Seek(static_cast<int32_t>(at));
  const bool ok = code_.WriteBytes(bytes, n) == kFileOk;
  code_.Seek(static_cast<int32_t>(end));
  if (!ok) LogError(kTextImageFull, TokenLine());
  return ok;
}

// Every byte written through here also gets an entry in the line map, operand kinds and the
// Select's count included. The entry holds the cursor after the byte: an opcode at offset 100 is
// noted as 101. Code that looks offsets up in the map must allow for that.
bool MOSceMain::EmitOp(uint8_t byte) {
  if (!WriteCode(&byte, 1)) return false;
  MOSceDebugEntry entry;
  entry.offset = code_.GetCursor();
  entry.line = source_.GetLine() - 1;
  if (lineOut_.WriteBytes(&entry, sizeof entry) != kFileOk) {
    LogError(kTextImageFull, TokenLine());
    return false;
  }
  return true;
}

void MOSceMain::LogNotNumber(const char* token, const char* tail) {
  GString line(kTextWarning1);
  line.Append(keyword_);
  line.Append(kTextNotNumber2);
  line.Append(token);
  line.Append(tail);
  LogWarning(line.GetBuffer(), TokenLine());
}

// After a GetInt into token_: at the end of the source the token is empty.
void MOSceMain::CheckNumberToken(const char* token) {
  if (source_.GetStatus() != kFileOk) token = "";
  if (!IsNumberForm(token)) LogNotNumber(token, kTextNotNumber3);
}

void MOSceMain::CheckOperandToken(const char* token) {
  if (!IsOperandForm(token)) LogNotNumber(token, kTextNotOperand3);
}

// Keeps the low byte: 300 is stored as 44 and -1 as 255. CheckNumberToken looks at how the token
// is written, not at its range.
bool MOSceMain::CompileU8() {
  const uint8_t v = static_cast<uint8_t>(FetchInt());
  CheckNumberToken(token_);
  return WriteCode(&v, 1);
}

bool MOSceMain::CompileU16() {
  const uint16_t v = static_cast<uint16_t>(FetchInt());
  CheckNumberToken(token_);
  // Low byte first, whatever the byte order of the machine: 0x1234 is stored as 34 12. CompileU32
  // and the Put helpers keep to the same order.
  const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  return WriteCode(b, 2);
}

bool MOSceMain::CompileU32() {
  const uint32_t v = static_cast<uint32_t>(FetchInt());
  CheckNumberToken(token_);
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
  return WriteCode(b, 4);
}

namespace {

void PutU16(uint8_t* b, uint16_t v) {
  b[0] = static_cast<uint8_t>(v);
  b[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// --- Texts and labels ------------------------------------------------------

void MOSceMain::RecordUsed(std::vector<int32_t>& list, int32_t index) { list.push_back(index); }

// Writes the text's 4-byte index into the code, not the text itself; WriteTables stores the
// strings later. With reuse, an equal text gets the index it already has. Without it, a new entry
// is made each time, and emplace keeps the first index for later reuse: if "A" is text 5 and is
// added again as text 9, a reusing call still gets 5.
bool MOSceMain::AddText(const char* text, bool reuse, int32_t check) {
  char next[kTokenBuffer];
  text = GivenOrNextToken(text, next);
  std::string s(text);
  const auto found = reuse ? textIndex_.find(s) : textIndex_.end();
  const bool added = found == textIndex_.end();
  int32_t index = 0;
  if (added) {
    index = static_cast<int32_t>(texts_.size());
    texts_.push_back(s);
    textChecks_.push_back(0);
    textIndex_.emplace(std::move(s), index);
  } else {
    index = found->second;
  }
  uint8_t b[4];
  PutU32(b, static_cast<uint32_t>(index));
  if (!WriteCode(b, 4)) return false;
  // Each file check runs once per text, whichever operand named it first.
  if ((check == 1 || check == 2) && !(textChecks_[index] & check)) {
    // 1 and 2 serve as separate bits, so a text used both as picture and as sound ends at 3 and
    // enters each list once. A text first added without a check is still examined when a picture
    // or sound operand names it.
    textChecks_[index] |= static_cast<uint8_t>(check);
    if (check == 1) {
      if (compileLevel_ >= 3 && !g_textureControl.ImageExists(text)) LogMissing(kTextPictureUnused1, text);
      // Recorded at any compile level, because the source can raise the level further on and
      // ReportUnusedPictures goes by the last one set.
      RecordUsed(usedPictures_, index);
    } else {
      if (compileLevel_ >= 4 && !g_sysMain.VoiceExists(text)) LogMissing(kTextSoundUnused1, text);
      RecordUsed(usedSounds_, index);
    }
  }
  return !added || BelowLimit(texts_.size(), kMaxTexts, kTextTextLimit);
}

// The label gets the cursor at the time of the call, so the place of this call among the EmitOp
// calls decides where its jumps land.
bool MOSceMain::DefineLabel(const char* name) {
  char next[kTokenBuffer];
  name = GivenOrNextToken(name, next);
  labels_.push_back({name, code_.GetCursor()});
  return BelowLimit(labels_.size(), kMaxLabels, kTextLabelLimit);
}

// Label offsets may not be known yet, as with a jump forward. The reference notes where its four
// zero bytes begin, before they are written, and PatchJumps fills them in once all labels exist.
bool MOSceMain::AddJumpRef(const char* name) {
  char next[kTokenBuffer];
  name = GivenOrNextToken(name, next);
  jumpRefs_.push_back({name, code_.GetCursor(), TokenLine()});
  const uint8_t zero[4] = {};
  if (!WriteCode(zero, 4)) return false;
  return BelowLimit(jumpRefs_.size(), kMaxJumpRefs, kTextJumpLimit);
}

// The result points into one buffer that the next call overwrites. CompileIf and CompileSelect
// need two names at once and copy each with CopyLabel before asking for another.
const char* MOSceMain::NextSystemLabel() {
  std::snprintf(sysLabel_, sizeof sysLabel_, "_SYSLABEL_%05d", static_cast<int>(sysLabelCounter_++));
  return sysLabel_;
}

// --- Operands --------------------------------------------------------------

bool MOSceMain::CheckFlagNumber(const uint16_t* number) {
  if (!number) return false;
  if (*number < kSceFlagLimit) return true;
  // While compiling, every bad number is logged, since each stands at its own place in the source.
  // AdmitRunReport is then not even called, which leaves the allowance for play untouched.
  if (compiling_ || AdmitRunReport(*number)) LogFlagNumber(*number);
  return false;
}

// During play a damaged image may meet the same bad flag in a loop: each
// number is logged once per run, and at most kMaxRunReports lines in all,
// then one line that says the rest are left out.
bool MOSceMain::AdmitRunReport(uint16_t number) {
  // The set drops a number met before. Of the different ones, the first 1000 return true. The
  // 1001st writes the closing line here, raises the count past the limit and returns false, and
  // later ones are dropped silently.
  if (!runReported_.insert(number).second) return false;
  if (runReportCount_ < kMaxRunReports) {
    ++runReportCount_;
    return true;
  }
  if (runReportCount_ == kMaxRunReports) {
    ++runReportCount_;
    Log(kTextRunReportsStopped);
  }
  return false;
}

void MOSceMain::LogFlagNumber(int64_t number) {
  GString line(kTextFlagNumber1);
  char digits[32];
  std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(number));
  line.Append(digits);
  line.Append(kTextFlagNumber2);
  // During play the source is not being read: no line to name.
  Log(line.GetBuffer(), compiling_ ? TokenLine() : -1);
}

// The full number is tested before it is cut to 16 bits.
bool MOSceMain::CheckFlagValue(int64_t number) {
  // Without the test on the full value, 65541 would be cut to 5 and pass as a valid flag. Numbers
  // that fit 16 bits go through the virtual CheckFlagNumber; negative and larger ones are logged
  // directly.
  if (number >= 0 && number < kSceFlagLimit) return true;
  if (number >= 0 && number <= 0xFFFF) {
    const uint16_t n = static_cast<uint16_t>(number);
    return CheckFlagNumber(&n);
  }
  LogFlagNumber(number);
  return false;
}

bool MOSceMain::IsFlagOperand(const char* token, bool leftSide) {
  // Only the first character counts, in lower case. Tokens that begin with c or v are not flags
  // here, though CompileOperand gives them kinds of their own.
  return leftSide || (token && (token[0] == 'g' || token[0] == 'f'));
}

// Writes a kind byte and a 2-byte number, or the immediate kind and a 4-byte value. leftSide
// settles what a bare number means: "12" on the left is local flag 12, while on the right it is
// the value 12.
bool MOSceMain::CompileOperand(const char* token, bool leftSide) {
  if (!token) token = "";
  const size_t n = std::strlen(token);
  uint8_t kind = 0;
  switch (token[0]) {
    case 'g': kind = kOperandGlobalFlag; break;
    case 'f': kind = kOperandLocalFlag; break;
    case 'c': kind = kOperandC; break;
    case 'v': kind = kOperandV; break;
    default: break;
  }
  int64_t number = 0;
  if (kind != 0) {
    // g5, g[5], global[5]; f12, f[12], flag[12]: digits only from inside the token.
    size_t start = 1;
    // Finds the first digit: index 2 in "g[5]", 7 in "global[5]", 5 in "flag[12]", else 1.
    // LeadingNumber then stops at the ']'. A token that ends before that index, such as "gl",
    // gives 0.
    if (n > 1 && token[1] == '[') start = 2;
    else if (n > 1 && token[1] == 'l') start = token[0] == 'g' ? 7 : 5;
    number = start < n ? LeadingNumber(token + start, n - start) : 0;
  } else if (leftSide) {
    kind = kOperandLocalFlag;
    number = LeadingNumber(token, n);
  } else {
    // As atoi reads it, without its overflow: leading blanks, a sign, digits.
    const uint32_t value = static_cast<uint32_t>(std::strtol(token, nullptr, 10));
    if (!EmitOp(kOperandImmediate)) return false;
    uint8_t b[4];
    PutU32(b, value);
    return WriteCode(b, 4);
  }
  if (!CheckFlagValue(number)) {
    GString line(kTextFlagToken1);
    line.Append(token);
    line.Append(kTextFlagToken2);
    Log(line.GetBuffer(), TokenLine());
    // CheckFlagValue only logs, since CheckFlagNumber also serves during play; the compile is
    // failed here. The test stands before EmitOp, so a refused operand leaves no bytes of its own.
    failed_ = true;
    return false;
  }
  if (!EmitOp(kind)) return false;
  uint8_t b[2];
  PutU16(b, static_cast<uint16_t>(number));
  return WriteCode(b, 2);
}

bool MOSceMain::CompileFlag() {
  char token[kTokenBuffer];
  FetchToken(token);
  // A wrong token is an error, but the compile goes on in order to find more. Its bytes reach no
  // output, because failed_ is set by then.
  if (!IsFlagOperand(token, false)) {
    GString line(kTextNotFlag1);
    line.Append(token);
    line.Append(kTextNotFlag2);
    LogError(line.GetBuffer(), TokenLine());
    // Compiled as a flag in any case, so the code keeps its layout.
    return CompileOperand(token, true);
  }
  if (!CompileOperand(token, true)) return false;
  CheckOperandToken(token);
  return true;
}

// --- Keywords --------------------------------------------------------------

bool MOSceMain::CompileLayout(const char* layout) {
  // Each known letter takes the next operand from the source and writes it at once, which makes
  // the order of the letters the order of the bytes in the code. The first operand that cannot be
  // written ends the instruction.
  for (const char* l = layout; *l; ++l) {
    bool ok = true;
    switch (*l) {
      case 'b': ok = CompileU8(); break;
      case 'w': ok = CompileU16(); break;
      case 'd': ok = CompileU32(); break;
      case 't': ok = AddText(nullptr, true, 0); break;
      case 'p': EmptyHook(); ok = AddText(nullptr, true, 1); break;
      case 's': ok = AddText(nullptr, true, 2); break;
      case 'o': {
        char token[kTokenBuffer];
        FetchToken(token);
        ok = CompileOperand(token, false);
        if (ok) CheckOperandToken(token);
        break;
      }
      case 'f': ok = CompileFlag(); break;
      case 'l': ok = AddJumpRef(nullptr); break;
      default: break;
    }
    if (!ok) return false;
  }
  return true;
}

// False ends the whole compile at once. True means only that reading can go on: an error may have
// been logged, as for a stray else, and failed_ holds it until the end.
bool MOSceMain::CompileKeyword(const MOSceKeyword& keyword) {
  using R = MOSceKeywordRule;
  switch (keyword.rule) {
    case R::kLayout:
      if (keyword.opcode == kOpMoviePlay || keyword.opcode == kOpMoviePlayLoop) EmptyHook();
      if (keyword.opcode == kOpTextSet || keyword.opcode == kOpTextEnd) textBlockOpen_ = keyword.opcode == kOpTextSet;
      if (!EmitOp(keyword.opcode) || !CompileLayout(keyword.layout)) return false;
      // Nothing runs on after these; a case marker is where a choice lands.
      if (keyword.opcode == kOpProgram || keyword.opcode == kOpGoto || keyword.opcode == kOpReturn)
        reachable_ = false;
      else if (keyword.opcode == kOpCase)
        reachable_ = true;
      return true;
    case R::kCompileLevel:
      // Holds from this token on. The checks in AddText use the level in force at that moment, and
      // the reports on unused files use the final one.
      compileLevel_ = FetchInt();
      CheckNumberToken(token_);
      return true;
    case R::kLabel: {
      char name[kTokenBuffer];
      FetchToken(name);
      // An empty name is kept out of the label table, where it would look the same as the zero
      // byte with which WriteTables closes the table.
      if (name[0] == '\0') {
        LogError(kTextEmptyLabel, TokenLine());
        return true;
      }
      reachable_ = true;  // any jump may name it
      // The label is defined before its opcode is written, so a jump lands on the label
      // instruction itself and not inside its name.
      return DefineLabel(name) && EmitOp(kOpLabel) &&
             WriteCode(name, static_cast<uint32_t>(std::strlen(name) + 1));
    }
    case R::kFlowOn: return CompileFlowOn();
    case R::kIf:
      // The depth is raised first, so entries 1 to 19 are used and entry 0 is not. The 20th nested
      // if is refused here, before it could index past the array.
      if (++ifDepth_ >= kIfStackSize) {
        LogError(kTextIfTooDeep, TokenLine());
        return false;
      }
      return CompileIf();
    case R::kElse: return CompileElse();
    case R::kEndif: return CompileEndif();
    case R::kFlagCheck: return CompileFlagCheck(kOpFlagCheckEq);
    case R::kFlagCheckG: return CompileFlagCheck(kOpFlagCheckGEq);
    case R::kEffect: return CompileEffect(keyword.opcode);
    case R::kSelectPrint: return CompileSelectPrint();
    case R::kSelect: return CompileSelect();
    case R::kCase: {
      reachable_ = true;
      // Numbers the cases of a Select from 1, in the order in which CompileSelect listed them. Its
      // limit of 255 cases keeps the number within one byte.
      ++caseCounter_;
      const uint8_t number = static_cast<uint8_t>(caseCounter_);
      char caption[kTokenBuffer];
      if (!EmitOp(kOpCase) || !WriteCode(&number, 1)) return false;
      FetchToken(caption);  // the caption, compiled by the Select
      return true;
    }
    case R::kBreak:
      // A break makes the end of the Select reachable only if the break itself can run. EndSelect
      // combines this with whether the last case runs on into the end.
      selectEndReached_ = selectEndReached_ || reachable_;
      reachable_ = false;
      return EmitOp(kOpGoto) && AddJumpRef(selectEnd_);
    case R::kContinue:
      reachable_ = false;
      return EmitOp(kOpGoto) && AddJumpRef(selectStart_);
    case R::kEndSelect:
      if (!selectOpen_) {
        LogError(kTextStrayEndSelect, TokenLine());
        return true;
      }
      selectOpen_ = false;
      reachable_ = reachable_ || selectEndReached_;
      return DefineLabel(selectEnd_);
  }
  return true;
}

bool MOSceMain::CompileFlowOn() {
  char n[kTokenBuffer];
  FetchToken(n);
  if (!IsDigits(n)) LogNotNumber(n, kTextNotNumber3);
  // The one token serves twice, as the number of the global flag set to 1 and as the value stored
  // in f90: for 5, the code sets g5 to 1 and f90 to 5, then saves.
  std::string global = std::string("g") + n;
  return EmitOp(kOpFlagSet) && CompileOperand(global.c_str(), false) && CompileOperand("1", false) &&
         EmitOp(kOpFlagSet) && CompileOperand("f90", false) && CompileOperand(n, false) && EmitOp(kOpAutoSave);
}

namespace {

// The comparison's offset from the "=" opcode: = 0, != 1, < 2, > 3, <= 4, >= 5.
int CompareIndex(const char* token) {
  // The order here is that of the opcodes and also of the two tables in CompileIf. A changed order
  // must be carried over to all of them.
  static const char* const kCompare[] = {"=", "!=", "<", ">", "<=", ">="};
  if (std::strcmp(token, "==") == 0) return 0;
  for (int i = 0; i < 6; ++i)
    if (std::strcmp(token, kCompare[i]) == 0) return i;
  return -1;
}

}  // namespace

// The opcode is the base plus the index of the comparison: "<=" has index 4, which gives 42 on a
// base of 38. The flag's kind and 2-byte number follow, then the value as an operand, then the
// jump target. An unknown comparison is compiled as "=" to keep the tokens in step, but fails the
// compile.
bool MOSceMain::CompileFlagCheck(uint8_t base) {
  char flag[kTokenBuffer];
  char compare[kTokenBuffer];
  char value[kTokenBuffer];
  FetchToken(flag);
  const uint8_t kind = (flag[0] == 'g' || flag[0] == 'G') ? kOperandGlobalFlag : kOperandLocalFlag;
  // The number after the first character must be a decimal number.
  const size_t n = std::strlen(flag);
  bool decimal = n > 1;
  for (size_t i = 1; i < n; ++i) decimal = decimal && flag[i] >= '0' && flag[i] <= '9';
  int64_t number = 0;
  if (decimal) {
    number = LeadingNumber(flag + 1, n - 1);
  } else {
    GString line(kTextBadFlagNumber1);
    line.Append(flag);
    line.Append(kTextBadFlagNumber2);
    LogError(line.GetBuffer(), TokenLine());
  }
  if (!CheckFlagValue(number)) {
    failed_ = true;
    return false;
  }
  FetchToken(compare);
  const int c = CompareIndex(compare);
  if (c < 0) {
    GString line(kTextBadCompare1);
    line.Append(compare);
    line.Append(kTextBadCompare2);
    LogError(line.GetBuffer(), TokenLine());
  }
  uint8_t b[2];
  PutU16(b, static_cast<uint16_t>(number));
  if (!EmitOp(static_cast<uint8_t>(base + (c < 0 ? 0 : c))) || !EmitOp(kind) || !WriteCode(b, 2)) return false;
  FetchToken(value);
  if (!CompileOperand(value, false)) return false;
  CheckOperandToken(value);
  return AddJumpRef(nullptr);
}

bool MOSceMain::CompileEffect(uint8_t opcode) {
  if (!EmitOp(opcode)) return false;
  const int32_t type = FetchInt();
  CheckNumberToken(token_);
  const uint8_t t = static_cast<uint8_t>(type);
  if (!WriteCode(&t, 1) || !CompileU32()) return false;
  // Tests the byte as written, since that is the type the code will hold. The operands differ by
  // type: type 71 adds four dwords, which makes 22 bytes with the opcode, the type and the
  // milliseconds.
  switch (t) {
    case 40: return CompileLayout("bbbbb");
    case 70: return CompileU32();
    case 71: return CompileLayout("dddd");
    default: return true;
  }
}

// Writes one conditional jump that skips the body when the condition is false. Whether it goes to
// an else or to the endif must be known now, so the source is read ahead to the matching word and
// then reset to the start of the body.
bool MOSceMain::CompileIf() {
  const int32_t ifLine = TokenLine();
  char left[kTokenBuffer];
  char compare[kTokenBuffer];
  char right[kTokenBuffer];
  FetchToken(left);
  FetchToken(compare);
  FetchToken(right);
  // The negated test: the instruction jumps when the condition is false.
  static const uint8_t kFlagRight[6] = {kOpIfNe, kOpIfEq, kOpIfGe, kOpIfLe, kOpIfGt, kOpIfLt};
  // For "if f5 < 3" the right side is a value and the index is 2, which picks the ">=" test: the
  // jump is taken when f5 is 3 or more.
  static const uint8_t kValueRight[6] = {kOpFlagCheckNe, kOpFlagCheckEq, kOpFlagCheckGe,
                                         kOpFlagCheckLe, kOpFlagCheckGt, kOpFlagCheckLt};
  const int c = CompareIndex(compare);
  if (c < 0) {
    GString line(kTextBadCompare1);
    line.Append(compare);
    line.Append(kTextBadCompare2);
    LogError(line.GetBuffer(), TokenLine());
  } else if (!EmitOp(IsFlagOperand(right, false) ? kFlagRight[c] : kValueRight[c])) {
    return false;
  }
  if (!CompileOperand(left, true) || !CompileOperand(right, false)) return false;
  CheckOperandToken(left);
  CheckOperandToken(right);

  const TokenizerMark mark = MarkTokenizer();
  // Counts the ifs opened during the look-ahead, so that an inner else or endif is not taken for
  // this one. In "if .. if .. else .. endif .. endif" the inner else is passed over at nesting 1,
  // and the second endif is the match.
  int nesting = 0;
  int found = 0;  // 1 else, 2 endif
  char token[kTokenBuffer];
  while (FetchToken(token)) {
    if (nesting == 0 && SameNoCase(token, "else")) {
      found = 1;
      break;
    }
    if (SameNoCase(token, "endif")) {
      if (nesting == 0) {
        found = 2;
        break;
      }
      --nesting;
    } else if (SameNoCase(token, "if")) {
      ++nesting;
    }
  }
  if (found == 0) {
    if (!tokenError_) Log(kTextNoEndif, ifLine);
    failed_ = true;
    return false;
  }
  IfEntry& entry = ifStack_[ifDepth_];
  CopyLabel(entry.elseLabel, NextSystemLabel());
  CopyLabel(entry.endifLabel, NextSystemLabel());
  // The jump can be taken only if the if itself can run. Just one of the two is set, for the label
  // the jump really names; CompileElse and CompileEndif use them to work out what is reachable
  // after.
  entry.elseReached = found == 1 && reachable_;
  entry.endifReached = found == 2 && reachable_;
  entry.line = ifLine;
  RestoreTokenizer(mark);
  return AddJumpRef(found == 1 ? entry.elseLabel : entry.endifLabel);
}

bool MOSceMain::CompileElse() {
  if (ifDepth_ < 1) {
    LogError(kTextStrayElse, TokenLine());
    return true;
  }
  IfEntry& entry = ifStack_[ifDepth_];
  entry.endifReached = entry.endifReached || reachable_;
  reachable_ = entry.elseReached;
  // The Goto takes the end of the first branch past the else part. The else label must come after
  // it: defined before, a false condition would land on the Goto and skip the else part too.
  return EmitOp(kOpGoto) && AddJumpRef(entry.endifLabel) && DefineLabel(entry.elseLabel);
}

bool MOSceMain::CompileEndif() {
  if (ifDepth_ < 1) {
    LogError(kTextStrayEndif, TokenLine());
    return true;
  }
  // The code after the endif can be reached from the branch that just ended or by a jump to the
  // endif label.
  reachable_ = reachable_ || ifStack_[ifDepth_].endifReached;
  const bool ok = DefineLabel(ifStack_[ifDepth_].endifLabel);
  --ifDepth_;
  return ok;
}

// Writes the list of choices ahead of the case bodies: opcode, count, then a 4-byte choice id and
// a 4-byte text index for each case, 26 bytes for three cases. The look-ahead collects the
// captions; the tokenizer then goes back, and the main loop compiles the bodies after the list.
bool MOSceMain::CompileSelect() {
  const int32_t selectLine = TokenLine();
  // The start label, end label and case counter exist once, not as a stack, so a second Select
  // inside an open one would overwrite what the outer one still needs.
  if (selectOpen_) {
    LogError(kTextNestedSelect, selectLine);
    return false;
  }
  caseCounter_ = 0;
  selectEndReached_ = false;
  CopyLabel(selectStart_, NextSystemLabel());
  // Defined before the opcode, so that a Continue runs the Select instruction again and not just
  // the first case.
  if (!DefineLabel(selectStart_)) return false;
  CopyLabel(selectEnd_, NextSystemLabel());
  if (!EmitOp(kOpSelect)) return false;
  const uint32_t countAt = code_.GetCursor();
  const uint8_t zero = 0;
  if (!WriteCode(&zero, 1)) return false;

  const TokenizerMark mark = MarkTokenizer();
  int count = 0;
  char token[kTokenBuffer];
  for (;;) {
    if (!FetchToken(token)) {
      if (!tokenError_) Log(kTextNoEndSelect, selectLine);
      failed_ = true;
      return false;
    }
    if (SameNoCase(token, "endselect")) break;
    if (!SameNoCase(token, "case")) continue;
    if (++count > kMaxSelectCases) {
      LogError(kTextTooManyCases, TokenLine());
      return false;
    }
    if (choiceId_ >= kChoiceIdLimit) LogWarning(kTextChoiceIdWarning, TokenLine());
    uint8_t b[4];
    PutU32(b, choiceId_++);
    // The caption is taken here as the token after "case", so a caption that reads "case" or
    // "endselect" is not mistaken for the keyword.
    if (!WriteCode(b, 4) || !AddText(nullptr, true, 0)) return false;
  }
  if (count == 0) {
    // No choice to offer: the story would stop here.
    LogError(kTextNoCases, selectLine);
    return false;
  }
  const uint32_t end = code_.GetCursor();
  // The count is known only now and replaces the zero byte kept for it. The cursor must return to
  // the end, or the case bodies would overwrite the list.
  code_.Seek(static_cast<int32_t>(countAt));
  const bool ok = EmitOp(static_cast<uint8_t>(count));
  code_.Seek(static_cast<int32_t>(end));
  RestoreTokenizer(mark);
  selectOpen_ = true;
  return ok;
}

// Unlike a Select, it has no bodies: each token up to "end" is a caption, so no look-ahead is
// needed. At most seven fit; an eighth is reported in the same way as a missing "end".
bool MOSceMain::CompileSelectPrint() {
  const int32_t selectLine = TokenLine();
  if (!EmitOp(kOpSelect)) return false;
  const uint32_t countAt = code_.GetCursor();
  const uint8_t zero = 0;
  if (!WriteCode(&zero, 1)) return false;
  int count = 0;
  char token[kTokenBuffer];
  for (;;) {
    if (!FetchToken(token)) {
      if (tokenError_) return false;
      ReportLimit(kTextSelectPrintEnd, TokenLine());
      return false;
    }
    if (SameNoCase(token, "end")) break;
    if (++count > 7) {
      ReportLimit(kTextSelectPrintEnd, TokenLine());
      return false;
    }
    // Entries read as a Select's: no choice id, the caption.
    uint8_t b[4];
    PutU32(b, 0xFFFFFFFFu);
    if (!WriteCode(b, 4) || !AddText(token, true, 0)) return false;
  }
  if (count == 0) {
    // Nothing to choose: the story would stop here.
    LogError(kTextSelectPrintEmpty, selectLine);
    return false;
  }
  const uint32_t end = code_.GetCursor();
  code_.Seek(static_cast<int32_t>(countAt));
  const bool ok = EmitOp(static_cast<uint8_t>(count));
  code_.Seek(static_cast<int32_t>(end));
  return ok;
}

// --- Message lines ---------------------------------------------------------

bool MOSceMain::CompileMessage(const char* token) {
  const size_t n = std::strlen(token);
  size_t p = 0;
  std::string voice;
  std::string name;
  bool hasVoice = false;
  if (token[0] == 'w') {
    hasVoice = true;
    if (n < 8) LogError(kTextVoiceTooShort, TokenLine());
    p = n < 8 ? n : 8;
    voice.assign(token, p);
  }
  std::string rest;
  // "@!" right at this point switches off the search for a speaker and is itself dropped. An
  // author can thus write a line that holds one of the marks without its beginning being taken for
  // a name.
  if (n - p >= 2 && token[p] == '@' && token[p + 1] == '!') {
    rest.assign(token + p + 2);
  } else {
    size_t q = p;
    bool found = false;
    while (q < n) {
      const unsigned char a = static_cast<unsigned char>(token[q]);
      const unsigned char b = q + 1 < n ? static_cast<unsigned char>(token[q + 1]) : 0;
      if (a == 0x81 && (b == 0x75 || b == 0x69)) {
        found = true;
        break;
      }
      // Steps by whole characters, because 0x81 can also be the second byte of a Shift_JIS
      // character and would then be mistaken for the start of a mark.
      q += plat::SjisCharLen(token, q, n);
    }
    // A mark at the very start leaves no name before it, and the line has no speaker. Otherwise
    // the name is what precedes the mark, and the text begins with the mark itself, even where the
    // name was cut to 199 bytes.
    if (found && q > p) {
      size_t len = q - p;
      if (len > static_cast<size_t>(kMaxName)) {
        LogError(kTextNameTooLong, TokenLine());
        len = plat::SjisPrefixLength(token + p, len, kMaxName);
      }
      name.assign(token + p, len);
      p = q;
    }
    rest.assign(token + p);
  }
  const bool hasName = !name.empty();
  const uint8_t op = hasVoice ? (hasName ? kOpMessageVoiceName : kOpMessageVoice)
                              : (hasName ? kOpMessageName : kOpMessage);
  // A text block shows only lines with a speaker and no voice.
  if (textBlockOpen_ && op != kOpMessageName) LogWarning(kTextBlockLineDropped, TokenLine());
  if (!EmitOp(op)) return false;
  if (hasVoice && !AddText(voice.c_str(), true, compileLevel_ >= 4 ? 2 : 0)) return false;
  if (hasName && !AddText(name.c_str(), true, 0)) return false;
  // Each message gets an entry of its own, even when the same words occur twice; voices and names
  // are shared.
  if (!AddText(rest.c_str(), false, 0)) return false;
  // Serials start at 0 in each compile, so the warning begins with the 50001st message. The serial
  // is written all the same.
  if (messageSerial_ >= kSerialLimit) LogWarning(kTextSerialWarning, TokenLine());
  uint8_t b[4];
  PutU32(b, messageSerial_++);
  return WriteCode(b, 4);
}

// --- The whole compile -----------------------------------------------------

bool MOSceMain::WriteTables() {
  const uint32_t l = code_.GetCursor();
  uint8_t b[4];
  PutU32(b, l);
  if (!WriteCodeAt(MOSceImage::kLabelOffsetAt, b, 4)) return false;
  for (const Label& label : labels_) {
    PutU32(b, label.offset);
    if (!WriteCode(label.name.c_str(), static_cast<uint32_t>(label.name.size() + 1)) || !WriteCode(b, 4))
      return false;
  }
  const uint8_t zero = 0;
  if (!WriteCode(&zero, 1)) return false;
  const uint32_t t = code_.GetCursor();
  PutU32(b, t);
  if (!WriteCodeAt(MOSceImage::kTextOffsetAt, b, 4)) return false;
  for (const std::string& text : texts_)
    if (!WriteCode(text.c_str(), static_cast<uint32_t>(text.size() + 1))) return false;
  return WriteCode(&zero, 1);
}

bool MOSceMain::PatchJumps() {
  std::unordered_map<std::string, uint32_t> offsets;
  // emplace keeps the first entry, so when a name is defined twice, its jumps go to the earlier
  // label.
  for (const Label& label : labels_) offsets.emplace(label.name, label.offset);
  bool allFound = true;
  for (const JumpRef& ref : jumpRefs_) {
    const auto it = offsets.find(ref.name);
    if (it == offsets.end()) {
      GString line(kTextJump1);
      line.Append(ref.name.c_str());
      line.Append(kTextJump2);
      // The loop goes on after a missing label, so that one run names every jump without a target.
      // The false result comes at the end.
      ReportLimit(line.GetBuffer(), -1);
      allFound = false;
      continue;
    }
    uint8_t b[4];
    PutU32(b, it->second);
    if (!WriteCodeAt(ref.offset, b, 4)) return false;
  }
  return allFound;
}

bool MOSceMain::WriteOutputs(const char* base) {
  const std::string dir = BasePath();
  GFileMem plain;
  const uint32_t size = code_.GetCursor();
  if (plain.Alloc(size) != kFileOk) return false;
  // Only the bytes up to the cursor are copied, not the whole capacity. The copy is needed because
  // code_ is emptied and then receives the encoded image; from there on its offsets are no longer
  // those of the code, and patches must be finished.
  std::memcpy(plain.GetBuffer(), code_.GetBuffer(), size);
  code_.Free();
  GSecretFile secret;
  if (secret.EncodeMem(&plain, &code_) != kFileOk) return false;
  // With the definitions this run compiled: all written, or none.
  g_compileOutputs.Stage(dir + base + ".dat", code_.GetBuffer(), code_.GetCursor());
  g_compileOutputs.Stage(dir + "modebug.bin", lineOut_.GetBuffer(), lineOut_.GetCursor());
  return CommitOutputs();
}

bool MOSceMain::CommitOutputs() {
  if (g_compileOutputs.Commit()) return true;
  ReportLimit(kTextWriteFailed, -1);
  return false;
}

namespace {

std::unordered_set<std::string> FoldedNames(const std::vector<std::string>& texts, const std::vector<int32_t>& used) {
  std::unordered_set<std::string> names;
  for (int32_t i : used)
    if (i >= 0 && i < static_cast<int32_t>(texts.size())) names.insert(FoldCase(texts[i]));
  return names;
}

// The name without its last 4 bytes (the extension), cut on a character boundary.
std::string WithoutExtension(const std::string& name) {
  // Scripts name pictures and sounds without an extension, so "BG01.png" is compared as "BG01".
  // With FoldCase on both sides, a script's "bg01" matches it.
  if (name.size() < 4) return name;
  GString s(name.c_str());
  s.Truncate(static_cast<int32_t>(name.size() - 4));
  return s.GetBuffer();
}

}  // namespace

// Runs over the files, not over the script: each file whose name no picture operand used gets a
// line. It only logs, and the outputs are already written by then. A name that could not be
// converted is reported as such, since it cannot be compared.
void MOSceMain::ReportUnusedPictures() {
  std::vector<plat::DirectoryEntry> files;
  if (!plat::ListFiles((BasePath() + "cg").c_str(), &files)) {
    plat::ShowMessageBox(kTextNoCgFolder, MOGraphicsHost::Get().GetTitle(), plat::kBoxOk);
    return;
  }
  const auto used = FoldedNames(texts_, usedPictures_);
  for (const plat::DirectoryEntry& file : files) {
    if (!file.converted) {
      GString line(kTextBadFileName1);
      line.Append(file.name.c_str());
      line.Append(kTextBadFileName2);
      Log(line.GetBuffer());
      continue;
    }
    const std::string rest = WithoutExtension(file.name);
    if (used.count(FoldCase(rest))) continue;
    GString line(kTextPictureUnused1);
    line.Append(rest.c_str());
    line.Append(kTextUnused2);
    Log(line.GetBuffer());
  }
}

void MOSceMain::ReportUnusedSounds() {
  const std::string dir = BasePath();
  std::vector<plat::DirectoryEntry> files;
  if (!plat::ListFiles((dir + "voice").c_str(), &files)) {
    plat::ShowMessageBox(kTextNoVoiceFolder, MOGraphicsHost::Get().GetTitle(), plat::kBoxOk);
    return;
  }
  const auto used = FoldedNames(texts_, usedSounds_);
  auto report = [&](const std::string& name) {
    if (used.count(FoldCase(WithoutExtension(name)))) return;
    GString line(kTextSoundUnused1);
    line.Append(name.c_str());
    line.Append(kTextUnused2);
    Log(line.GetBuffer());
  };
  // With a voice pack present, the names come from the pack and loose files are not looked at, not
  // even when the pack fails to open.
  if (g_sysMain.IsVoicePackPresent()) {
    GFilePackWaveCheck pack;
    if (pack.Open((dir + "voice\\" + g_sysMain.GetVoicePackName()).c_str()) == kFileOk) {
      while (const char* name = pack.NextName()) report(name);
      pack.Close();
    }
    return;
  }
  for (const plat::DirectoryEntry& file : files) {
    if (!file.converted) {
      GString line(kTextBadFileName1);
      line.Append(file.name.c_str());
      line.Append(kTextBadFileName2);
      Log(line.GetBuffer());
      continue;
    }
    report(file.name);
  }
}

void MOSceMain::CheckCodeEnd() {
  // Names the last instruction from which the story could still run on. reachLine_ is 0 when the
  // source gave no code, and the last token's line is used instead.
  if (reachable_) LogWarning(kTextRunsIntoEnd, reachLine_ > 0 ? reachLine_ : TokenLine());
}

bool MOSceMain::Compile(const char* base) {
  // CompileAll has many early returns; setting and clearing the mark around it covers them all.
  // Left set, bad flags met during play would be logged without limit and with source lines.
  compiling_ = true;
  const bool ok = CompileAll(base);
  compiling_ = false;
  return ok;
}

bool MOSceMain::CompileAll(const char* base) {
  // Stays 0 until the last step, so every early return counts as a failed compile without setting
  // anything.
  compileResult_ = 0;
  failed_ = false;
  if (!base) return false;
  if (code_.Alloc(kImageCapacity) != kFileOk || lineOut_.Alloc(kImageCapacity) != kFileOk) return false;
  code_.Fill(0);
  lineOut_.Fill(0);
  // The room before the code is left for the two table offsets, which WriteTables can fill in only
  // when the code is complete.
  code_.Seek(static_cast<int32_t>(MOSceImage::kCodeStart));
  lineOut_.Seek(0);
  messageSerial_ = 0;
  labels_.clear();
  jumpRefs_.clear();
  texts_.clear();
  textChecks_.clear();
  textIndex_.clear();
  usedPictures_.clear();
  usedSounds_.clear();
  codeEnd_ = 0;
  longTokenReportedTo_ = 0;
  unclosedReported_ = false;
  textBlockOpen_ = false;
  reachable_ = true;
  reachLine_ = 0;
  endFetchLine_ = -1;
  if (!ScanSource()) return false;
  source_.Seek(static_cast<int32_t>(CheckSourceEncoding(source_, (std::string(base) + ".txt").c_str())));

  while (source_.GetCursor() < source_.GetSize()) {
    if (!NextToken()) {
      if (tokenError_) return false;
      break;
    }
    if (!ShowProgress()) return false;
    const uint32_t codeBefore = code_.GetCursor();
    // An endif or an EndSelect adds a label but no code, so both sizes are compared to tell
    // whether the token produced anything.
    const size_t labelsBefore = labels_.size();
    // Where the instruction begins, also when its token runs over lines.
    const int32_t line = TokenLine() - LineEndsIn(token_);
    // Keywords are tried first; any other token that is not empty is a message line.
    if (const MOSceKeyword* keyword = MOSceFindKeyword(token_)) {
      const size_t length = std::min(std::strlen(token_), sizeof keyword_ - 1);
      std::memcpy(keyword_, token_, length);
      keyword_[length] = '\0';
      if (!CompileKeyword(*keyword)) return false;
    } else if (token_[0] != '\0') {
      if (!CompileMessage(token_)) return false;
    }
    if (reachable_ && (code_.GetCursor() != codeBefore || labels_.size() != labelsBefore)) reachLine_ = line;
  }
  // An if whose look-ahead stopped at its else, which no endif followed.
  for (int32_t depth = 1; depth <= ifDepth_; ++depth) LogError(kTextNoEndif, ifStack_[depth].line);
  // The errors that let reading go on end here, before tables, patches or outputs are made.
  if (failed_) return false;
  CheckCodeEnd();
  // The end opcode must come before WriteTables, which takes the cursor as the end of the code.
  if (!EmitOp(kOpEnd)) return false;
  if (!WriteTables()) return false;
  const bool patched = PatchJumps();
  if (!patched || failed_) return false;
  // texts_ is kept, because the lists of used pictures and sounds are indices into it and the
  // reports below still read them.
  labels_.clear();
  jumpRefs_.clear();
  textIndex_.clear();
  if (!WriteOutputs(base)) return false;
  if (compileLevel_ >= 3) ReportUnusedPictures();
  if (compileLevel_ >= 4) ReportUnusedSounds();
  CloseCompileLog();
  compileResult_ = 1;
  return true;
}
