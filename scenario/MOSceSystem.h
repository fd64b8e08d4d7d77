// The definitions: CG and movie names, sprite-sheet animations, save comments,
// scene replay texts and the flow chart's points and captions. Compiled from
// "morvelin_define.txt" in the compile modes, stored scrambled as
// "morvelin_define.dat", read into fixed tables at start-up. One global
// instance (g_sceSystem).
#pragma once

#include <cstdint>

#include "framework/GFileAnalyzeCpp.h"
#include "framework/GFileBin.h"
#include "framework/GSecretFile.h"
#include "framework/GString.h"
#include "scenario/MODebugMode.h"
#include "scenario/MODefineRecord.h"

struct MODefineNameEntry {
  GString name;
  int32_t index = 0;
  int32_t category = 0;  // 1 "M", 2 "N", 3 "S", 4 "H" (the name's second byte)
};

struct MOFlowPointEntry {
  int32_t type = 0;
  int32_t nodeId = 0;
  int32_t x = 0;
  int32_t y = 0;
  uint8_t present = 0;
};

// Written only as far as the count of entries read: the 12 MB table of the
// global instance stays untouched (not resident) beyond the entries a game
// defines.
struct MOSaveCommentEntry {
  char key[1000];
  char comment[1000];
};

struct MOMemoryTextEntry {
  char text[400] = {};
  int32_t category = 0;
  uint8_t defined = 0;
};

class MOSceSystem {
 public:
  static constexpr int kMaxNames = 800;
  static constexpr int kMaxFlowPoints = 1000;
  static constexpr int kMaxSaveComments = 6000;
  static constexpr int kMaxMemoryTexts = 200;
  static constexpr int kMaxFlowTexts = 1000;
  static constexpr int kFlowTextSize = 400;
  static constexpr uint32_t kRecordCapacity = 3000000;
  static constexpr int kMaxToken = 999;

  MOSceSystem();
  virtual ~MOSceSystem();
  MOSceSystem(const MOSceSystem&) = delete;
  MOSceSystem& operator=(const MOSceSystem&) = delete;

  // Compiles (modes 2 to 4) and reads the definitions of the base name from
  // the program directory; false ends the program.
  bool LoadDefine(const char* base, MODebugMode mode);
  // The loaded source into the compiled file's bytes, kept in
  // g_compileOutputs for the compiled path; false when it does not compile.
  bool CompileDefine(const char* compiledPath);
  // The tables from the decoded records in the record buffer.
  bool ReadDefine();
  // The first save comment of the key (ignoring case) becomes the running
  // game's caption.
  void ApplySaveComment(const char* key);
  // The result of this run's compile: -1 when none ran, 0 failed, 1 success.
  int32_t GetCompileResult() const { return compileResult_; }

  const char* GetCGName(int32_t i) const;
  int32_t GetCGCount() const { return cgCount_; }
  int32_t GetCGCategory(int32_t i) const;
  const char* GetMVName(int32_t i) const;
  int32_t GetMVCount() const { return mvCount_; }
  int32_t GetMVCategory(int32_t i) const;
  const MOFlowPointEntry* GetFlowPoints() const { return flowPoints_; }
  int32_t GetFlowPointCount() const { return flowPointCount_; }
  const char (*GetFlowTexts() const)[kFlowTextSize] { return flowTexts_; }
  int32_t GetFlowTextCount() const { return flowTextCount_; }
  const MOMemoryTextEntry* GetMemoryTexts() const { return memoryTexts_; }
  int32_t GetMemoryTextCount() const { return memoryTextCount_; }
  const MOSaveCommentEntry* GetSaveComments() const { return saveComments_; }
  int32_t GetSaveCommentCount() const { return saveCommentCount_; }

  // Tests: back to the constructed state.
  void ResetForTests();

 private:
  void ClearTables();
  bool ReadName(MODefineNameEntry* table, int32_t* count);

  GFileAnalyzeCpp source_;
  GFileBin records_;
  GSecretFile secret_;
  MODefineNameEntry cgNames_[kMaxNames];
  int32_t cgCount_ = 0;
  MODefineNameEntry mvNames_[kMaxNames];
  int32_t mvCount_ = 0;
  int32_t flowPointCount_ = 0;
  MOFlowPointEntry flowPoints_[kMaxFlowPoints];
  int32_t saveCommentCount_ = 0;
  MOSaveCommentEntry saveComments_[kMaxSaveComments];
  int32_t memoryTextCount_ = 0;
  MOMemoryTextEntry memoryTexts_[kMaxMemoryTexts];
  char flowTexts_[kMaxFlowTexts][kFlowTextSize] = {};
  int32_t flowTextCount_ = 0;
  int32_t compileResult_ = -1;
};

extern MOSceSystem g_sceSystem;
