// The scenario engine: the compiler of the scenario source, the loader of the
// compiled image with its label and text tables, the line map and source
// lines of the debug modes, and the interpreter that runs the code. One global
// instance (g_sceMain).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "framework/GFileAnalyzeCpp.h"
#include "framework/GFileBin.h"
#include "framework/GFileLog.h"
#include "framework/GString.h"
#include "scenario/MODebugMode.h"
#include "scenario/MOSceDebugEntry.h"
#include "scenario/MOSceImage.h"
#include "scenario/MOSceKeyword.h"
#include "scenario/MOSceOperand.h"

class MOSceMain {
 public:
  // Table limits.
  static constexpr int kMaxLabels = 6000;
  static constexpr int kMaxJumpRefs = 6000;
  static constexpr int kMaxTexts = 70000;
  static constexpr int kMaxLineMap = 60000;
  static constexpr int kMaxSourceLines = 60000;
  static constexpr int kMaxUsedNames = 60000;
  // Lines the run-time flag check writes into the log in one program run.
  static constexpr int kMaxRunReports = 1000;
  static constexpr uint32_t kImageCapacity = 3000000;
  // Tokens and table strings hold at most this many bytes.
  static constexpr int kMaxToken = 999;
  static constexpr int kMaxName = 199;
  static constexpr int kIfStackSize = 20;
  static constexpr int kSysLabelSize = 20;
  static constexpr int kMaxSelectCases = 255;
  // Values the runtime keeps: choice ids and read marks.
  static constexpr uint32_t kChoiceIdLimit = 300;
  static constexpr uint32_t kSerialLimit = 50000;
  // The scenario window's line controls.
  static constexpr int kDebugLineCount = 26;
  static constexpr int kDebugFirstLineControl = 1211;

  MOSceMain();

  // Interpreter: one instruction; mode 0 runs, mode 1 is the case search.
  virtual uint8_t Step(int32_t mode, int32_t skipBusyTest);
  // True for flag numbers below 800; else logs and returns false.
  virtual bool CheckFlagNumber(const uint16_t* number);
  virtual void MarkTextRead(int32_t serial);
  // Called while compiling the picture and movie instructions; does nothing.
  virtual void EmptyHook();
  // The reserved slots: do nothing, return false.
  virtual bool EmptySlot(int32_t argument);
  // The "if" keyword after its depth was raised.
  virtual bool CompileIf();
  // A MOSceOperand from the token; false when the compile must end.
  virtual bool CompileOperand(const char* token, bool leftSide);
  virtual bool IsFlagOperand(const char* token, bool leftSide);
  virtual ~MOSceMain();
  // Clears the two reserved members (start-up).
  virtual void Reset();
  virtual bool EmptyHookFalse();
  virtual bool ShowFullCG(const char* name);
  virtual bool ShowCharacter(int32_t position, const char* name);
  virtual bool ReplaceCharacter(int32_t position, const char* name);
  virtual bool EmptyHookTrue(int32_t argument);
  // ColorFill, Dark and Light: no effect.
  virtual bool FillScreen(uint8_t red, uint8_t green, uint8_t blue);
  virtual bool SetOption(uint8_t option);
  virtual uint8_t GetOption();

  MOSceMain(const MOSceMain&) = delete;
  MOSceMain& operator=(const MOSceMain&) = delete;

  // --- Start-up -----------------------------------------------------------
  // Compiles (modes 2 and 3) and loads the compiled image of the base name
  // from the program directory; false ends the program.
  bool LoadScenario(const char* base, MODebugMode mode);
  // The label and text tables from the code image; cursor at 8.
  bool ReadTables();
  // Code cursor to the first instruction.
  void Rewind();
  // The result of this run's compile: -1 when none ran, 0 failed, 1 success.
  // Mode 2 always ends the program; this tells whether the compile failed.
  int32_t GetCompileResult() const { return compileResult_; }

  // --- Compiler -----------------------------------------------------------
  // Compiles the source loaded into the tokenizer; true only when the image
  // and the line map were written.
  bool Compile(const char* base);
  bool EmitOp(uint8_t byte);
  bool CompileU8();
  bool CompileU16();
  bool CompileU32();
  // Adds the text (null: the next token) and appends its index. check: 0
  // none, 1 picture, 2 sound.
  bool AddText(const char* text, bool reuse, int32_t check);
  bool DefineLabel(const char* name);
  bool AddJumpRef(const char* name);
  // "_SYSLABEL_%05d" of the next number.
  const char* NextSystemLabel();
  void OpenCompileLog();
  // Each run starts a new log: deletes the working directory's
  // "compile.log" unless this run already wrote to it.
  void StartRunLog();
  // Appends "(Line:N)" for the last token read.
  void AppendLineRef(GString& text);
  // The closing banner, when this run's log was started.
  void CloseCompileLog();
  // Warnings of the compile log on the encoding of a source (the file name
  // given for the log); the number of bytes to skip at its start.
  uint32_t CheckSourceEncoding(const GFileMem& source, const char* fileName);
  // Why the last LoadScenario returned false, for the author; empty when it
  // gave no reason (or did not fail).
  const std::string& GetLoadFailure() const { return loadFailure_; }

  // --- Interpreter --------------------------------------------------------
  // A pass that meets no stop ends after kPassSlice steps and goes on in the
  // next frame; the kRunawaySlices-th such pass in a row that read neither
  // the clock nor the controls ends the story with a box (a loop without a
  // wait). That is more than three times what straight code runs between two
  // stops: the code holds at most kImageCapacity bytes. A loop that reads
  // the clock or the controls in its passes waits on them, and runs on until
  // it leaves or the player leaves it.
  static constexpr int kPassSlice = 100000;
  static constexpr int kRunawaySlices = 100;
  // Steps until an opcode of 145 or more or the timed wait; false for the wait.
  bool Run(int32_t mode, int32_t skipBusyTest);
  // True while the last pass ran out of its slice without reaching a stop.
  bool IsRunningOn() const { return slicesWithoutStop_ > 0; }
  // Tests run their loops in shorter passes; ResetForTests restores kPassSlice.
  void SetPassSliceForTests(int32_t steps) { passSlice_ = steps; }
  // The story read the clock or the controls (timeGetTime, CtrlGet).
  void NoteWorldRead() { readWorld_ = true; }
  // A story started, loaded or left: no pass of it has run on yet.
  void ResetRunOn();
  // The 1-based source line of the instruction at the code offset, from the
  // line map (the loaded one, else the program directory's "modebug.bin");
  // 0 when it is not known.
  int32_t SourceLineAt(uint32_t offset) const;
  // Case search for the 1-based case n.
  bool GotoChoice(int32_t n);
  // The code cursor, clamped to the image.
  bool Seek(uint32_t offset);
  uint8_t ReadU8();
  uint16_t ReadU16();
  uint32_t ReadU32();
  int32_t ReadOperand();
  // The flag of a kind byte (reads its number), or null for other kinds.
  int32_t* GetFlagPtr(uint8_t kind);
  void NotifyFlagChanged(uint8_t kind, uint16_t number);
  void SetDebugDialog(void* dialog) { debugDialog_ = dialog; }
  // True at the run's first auto-save that did not reach the disk only: the
  // player is told once.
  bool FirstAutoSaveFailure();
  void* GetDebugDialog() const { return debugDialog_; }

  // --- Tables -------------------------------------------------------------
  // The code end L (the label-table offset): the cursor stays below it.
  uint32_t GetCodeEnd() const { return codeEnd_; }
  uint32_t GetCursor() const { return code_.GetCursor(); }
  GFileBin& GetCode() { return code_; }
  int32_t GetTextCount() const { return static_cast<int32_t>(texts_.size()); }
  // Text i, or "" outside the table.
  const char* GetText(int32_t i) const;
  int32_t GetLabelCount() const { return static_cast<int32_t>(labels_.size()); }
  const char* GetLabelName(int32_t i) const;
  uint32_t GetLabelOffset(int32_t i) const;
  // The line map (debug modes) and its count.
  const MOSceDebugEntry* GetLineMap() const { return lineMap_.data(); }
  int32_t GetLineMapCount() const { return static_cast<int32_t>(lineMap_.size()); }
  int32_t GetSourceLineCount() const { return static_cast<int32_t>(sourceLines_.size()); }
  // Source line i ("k text"), or null when none is stored.
  const char* GetSourceLine(int32_t i) const;
  uint8_t GetDebugFlag() const { return debugFlag_; }
  int32_t GetCompileLevel() const { return compileLevel_; }

  // Tests: back to the constructed state.
  void ResetForTests();

 private:
  struct Label {
    std::string name;
    uint32_t offset = 0;
  };
  struct JumpRef {
    std::string name;
    uint32_t offset = 0;  // of the 4-byte operand to patch
    int32_t line = 0;     // tokenizer line of the reference
  };
  struct IfEntry {
    char elseLabel[kSysLabelSize] = {};
    char endifLabel[kSysLabelSize] = {};
    // A jump that can run reaches the label.
    bool elseReached = false;
    bool endifReached = false;
    int32_t line = 0;  // of the if
  };
  struct TokenizerMark {
    uint32_t cursor = 0;
    int32_t line = 0;
    int32_t endFetchLine = -1;
  };

  // Compiler pieces (MOSceMainCompile.cpp and beside it).
  bool NextToken();                    // into token_; false at the end or on an error
  bool FetchToken(char* buffer);       // the same into a buffer of kTokenBuffer
  int32_t FetchInt();                  // GetInt into token_
  // After a fetch that began at `line`: notes a fetch that found no token at
  // the end of the source.
  void NoteFetchEnd(bool found, int32_t line);
  bool CompileAll(const char* base);
  bool CompileKeyword(const MOSceKeyword& keyword);
  bool CompileLayout(const char* layout);
  bool CompileMessage(const char* token);
  bool CompileFlowOn();
  bool CompileFlagCheck(uint8_t base);
  bool CompileEffect(uint8_t opcode);
  bool CompileSelect();
  bool CompileSelectPrint();
  bool CompileElse();
  bool CompileEndif();
  bool CompileFlag();                  // a flag operand: kind byte and number
  // Warnings for a token read as a number that is none: a number form of
  // GetInt, or (operands) a decimal number or a flag or variable reference.
  void CheckNumberToken(const char* token);
  void CheckOperandToken(const char* token);
  void LogNotNumber(const char* token, const char* tail);
  // The warning for code that can run on into the end opcode.
  void CheckCodeEnd();
  // Why the file of the path (`name` in the message) could not be read.
  void SetLoadFailure(const std::string& path, const std::string& name);
  // CheckFlagNumber on the number before it is cut to 16 bits.
  bool CheckFlagValue(int64_t number);
  void LogFlagNumber(int64_t number);
  // True when a refused flag number met during play is to be logged.
  bool AdmitRunReport(uint16_t number);
  bool WriteCode(const void* bytes, uint32_t n);
  bool WriteCodeAt(uint32_t at, const void* bytes, uint32_t n);
  bool WriteTables();
  bool PatchJumps();
  bool WriteOutputs(const char* base);
  // Writes the files this run's compiles produced, all or none; a failure
  // is reported.
  bool CommitOutputs();
  void ReportUnusedPictures();
  void ReportUnusedSounds();
  bool ScanSource();                   // NUL bytes and the source's line ends
  void ReportUnclosed();
  TokenizerMark MarkTokenizer() const;
  void RestoreTokenizer(const TokenizerMark& mark);
  bool ShowProgress();                 // false when the window was closed
  // Log lines: the text, with "(Line:N)" when line is 0 or more.
  void Log(const char* text, int32_t line = -1);
  void LogError(const char* text, int32_t line);
  void LogWarning(const char* text, int32_t line);
  int32_t TokenLine() const;           // 1-based line of the last token
  // A compile error that ends the compile: the error reporter, the log (with
  // the line when 0 or more) and standard error.
  void ReportLimit(const char* text, int32_t line);
  // True below `limit` entries; at the limit reports `text` and gives false.
  bool BelowLimit(size_t count, int32_t limit, const char* text);
  // `given`, or when null the next token, read into `next` (kTokenBuffer).
  const char* GivenOrNextToken(const char* given, char* next);
  // Logs "<first><name><kTextMissing2>" at the line of the last token.
  void LogMissing(const char* first, const char* name);
  void RecordUsed(std::vector<int32_t>& list, int32_t index);
  // The story ran off its code: it ends as Program does for the title.
  void EndOfCode();
  // The story ran on for kRunawaySlices passes: the box, then the title.
  void EndRunaway();
  // Loader pieces.
  void LoadLineMap();
  // The entries of the program directory's "modebug.bin" (none when missing).
  static std::vector<MOSceDebugEntry> ReadLineMap();
  void LoadSourceLines(const std::string& sourcePath);
  void ClearTables();

  static constexpr int kTokenBuffer = 1002;

  // Code image and tables of the loaded scenario.
  GFileBin code_;
  uint32_t codeEnd_ = 0;
  std::vector<Label> labels_;
  std::vector<std::string> texts_;
  std::vector<MOSceDebugEntry> lineMap_;
  std::vector<std::string> sourceLines_;
  uint8_t debugFlag_ = 0;

  // Compile-time state.
  GFileAnalyzeCpp source_;
  GFileBin lineOut_;
  std::vector<JumpRef> jumpRefs_;
  std::unordered_map<std::string, int32_t> textIndex_;  // first index of each text
  std::vector<uint8_t> textChecks_;    // per text: 1 picture, 2 sound checked
  std::vector<int32_t> usedPictures_;
  std::vector<int32_t> usedSounds_;
  int32_t compileLevel_ = 3;
  IfEntry ifStack_[kIfStackSize];
  int32_t ifDepth_ = 0;
  int32_t caseCounter_ = 0;
  char selectStart_[kSysLabelSize] = {};
  char selectEnd_[kSysLabelSize] = {};
  bool selectOpen_ = false;
  bool textBlockOpen_ = false;         // between "{" and "}"
  bool unclosedReported_ = false;
  uint32_t unclosedAt_ = 0;
  int32_t sysLabelCounter_ = 0;
  char sysLabel_[60] = {};
  uint32_t choiceId_ = 0;
  uint32_t messageSerial_ = 0;
  char token_[kTokenBuffer] = {};
  char keyword_[48] = {};              // the keyword being compiled, as written
  // Whether the code compiled so far can run on at its end (no Program, Goto
  // or Return since a place that is reached), and the line where it last did.
  bool reachable_ = true;
  int32_t reachLine_ = 0;
  bool selectEndReached_ = false;      // a live break jumps to the Select's end
  bool failed_ = false;          // an error that fails the compile was logged
  bool tokenError_ = false;      // the last fetch stopped on a NUL byte
  // The line counter before the first fetch that found no token at the end
  // of the source, else -1: reports stand at the last token's line, while
  // the counter (and the line map) go on past the line ends after it.
  int32_t endFetchLine_ = -1;
  uint32_t longTokenReportedTo_ = 0;
  int32_t compileResult_ = -1;
  GFileLog compileLog_;
  bool logStarted_ = false;
  bool compiling_ = false;
  std::unordered_set<uint16_t> runReported_;
  int32_t runReportCount_ = 0;
  std::string loadFailure_;

  // Interpreter state.
  void* debugDialog_ = nullptr;
  int32_t lineControls_[kDebugLineCount] = {};
  int32_t caseTarget_ = 0;
  int32_t keptMode_ = 0;
  // Passes in a row that ran out of their slice, and of those the last ones
  // in a row that read neither the clock nor the controls.
  int32_t slicesWithoutStop_ = 0;
  int32_t passSlice_ = kPassSlice;
  int32_t slicesWithoutRead_ = 0;
  bool readWorld_ = false;  // in the current pass
  uint8_t option_ = 0;
  bool autoSaveFailureTold_ = false;
  int32_t reserved_[2] = {};
};

extern MOSceMain g_sceMain;
