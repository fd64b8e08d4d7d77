// Shared by the fuzz targets of the game's own files: a program directory of
// this process (also the working directory, where "compile.log" goes), boxes
// answered at once, and a scenario host that acts on nothing outside the
// interpreter's records.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "app/MOSysConfig.h"
#include "app/MOSysMain.h"
#include "app/MOSysSave.h"
#include "framework/GFileMem.h"
#include "framework/GSecretCheckedFile.h"
#include "graphics/MODefaultGraphicsHost.h"
#include "platform/MessageBox.h"
#include "scenario/MOSceHost.h"
#include "scenario/MOSceMain.h"
#include "scenario/MOSceSystem.h"

namespace fuzz {

// The program directory (with its trailing slash), made and entered once;
// removed at exit. The fuzzer's own paths must be absolute.
inline const std::string& GameDir() {
  static const std::string* dir = [] {
    Headless();
    const char* tmp = std::getenv("TMPDIR");
    auto* path = new std::string(std::string(tmp && *tmp ? tmp : "/tmp") + "/morvelin-fuzz-game-" +
                                 std::to_string(getpid()) + "/");
    std::filesystem::create_directories(*path);
    std::atexit([] { std::filesystem::remove_all(GameDir()); });
    if (chdir(path->c_str()) != 0) std::abort();
    MODefaultGraphicsHost::Instance().SetBasePath(path->c_str());
    g_sysMain.SetBasePath(path->substr(0, path->size() - 1).c_str());
    plat::SetMessageBoxSink([](const std::string&, const std::string&, unsigned) { return plat::kAnswerOk; });
    return path;
  }();
  return *dir;
}

inline void WriteGameFile(const char* name, const void* data, size_t size) {
  if (FILE* f = std::fopen((GameDir() + name).c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}

// Writes the plain bytes scrambled, as the game's compiled files are stored;
// with a check after them, as the system and save files are.
inline void WriteScrambled(const char* name, const uint8_t* data, size_t size, bool checked) {
  GFileMem plain, packed;
  plain.Alloc(static_cast<uint32_t>(size));
  if (size) std::memcpy(plain.GetBuffer(), data, size);
  GSecretCheckedFile secret;
  if (checked)
    secret.EncodeChecked(&plain, &packed);
  else
    secret.EncodeMem(&plain, &packed);
  WriteGameFile(name, packed.GetBuffer(), packed.GetSize());
}

// Removes what a reader kept aside ("<name>.damaged-..."), so that every
// input finds the folder as the first did.
inline void RemoveKeptAside() {
  for (const auto& e : std::filesystem::directory_iterator(GameDir()))
    if (e.path().filename().string().find(".damaged-") != std::string::npos) std::filesystem::remove_all(e.path());
}

// The in-game screen for the interpreter: its mode set by the target.
class QuietStage : public MOStage {
 public:
  void Reset() override {}
  int32_t GetMode() override { return mode; }
  int32_t mode = 0;
};

// The game's records (the running game's and the system data) with every
// other service a no-op that still reads the texts it is given.
class QuietHost : public MOSceHost {
 public:
  static size_t Touch(const char* s) { return s ? std::strlen(s) : 0; }

  void SaveSystemData() override {}
  bool SaveSystemDataNow() override { return true; }
  bool SaveSlot(int32_t) override { return true; }
  MOStage* GetPlayStage() override { return &stage; }
  void ChangeStage(int32_t, int32_t, bool) override {}
  void SetWaitDeadline(uint32_t) override {}
  void CaptureThumbnail() override {}
  void SaveThumbnail(int32_t) override {}
  const char* GetTitle() override { return "fuzz"; }
  void PlayVoice(const char* name, int32_t) override { Touch(name); }
  void PlayBgm(int32_t, int32_t, int32_t) override {}
  void StopBgm(bool) override {}
  void FadeOutBgm(int32_t, bool) override {}
  void PlaySe(const char* name) override { Touch(name); }
  void StopSe() override {}
  void PlayAmbient(const char* name, int32_t) override { Touch(name); }
  void StopAmbient(int32_t) override {}
  const char* GetMovieDir() override { return "movie/"; }
  bool CanOpenFile(const char* path) override { return Touch(path) % 2 == 0; }
  void PlayMovie(const char* path, int32_t, int32_t) override { Touch(path); }
  void SetMovieVolume(int32_t) override {}
  void StopMovie() override {}
  void SetBackground(const char* name, bool, const MOBlurParams*) override { Touch(name); }
  void ReplaceBackground(const char* name) override { Touch(name); }
  void MoveBackground(int32_t, float, float, uint8_t, int32_t) override {}
  void SetCharacter(const char* name, int32_t, bool) override { Touch(name); }
  void ReplaceCharacter(const char* name, int32_t, int32_t) override { Touch(name); }
  void MoveCharacter(int32_t, float, float, uint8_t, int32_t, uint8_t) override {}
  void ZoomScene(float, int32_t) override {}
  void ZoomSceneAt(float, float, float, int32_t) override {}
  void ZoomCharacter(int32_t, float, float, float, int32_t) override {}
  void CutIn(MOLayer*, const char* name) override { Touch(name); }
  void CutOut(const MOLayer*) override {}
  void RunTransition(const MOTransition*) override {}
  void FadeOutLayer(int32_t, uint32_t, uint8_t) override {}
  void StopWeather() override {}
  void StartAnime(const char* name, float, float, int32_t, int32_t, int32_t, uint8_t, double) override { Touch(name); }
  void StopAnime(int32_t) override {}
  void ShowMessage(const char* voice, const char* name, const char* text, int32_t) override {
    Touch(voice);
    Touch(name);
    Touch(text);
  }
  void ShowWindow(bool) override {}
  void CreateWindowButtons() override {}
  void AddBacklogEntry(const char* voice, const char* name, const char* text, int32_t) override {
    Touch(voice);
    Touch(name);
    Touch(text);
  }
  void SetChoiceCounts(int32_t, int32_t) override {}
  void AddChoice(int32_t, int32_t, const char* caption) override { Touch(caption); }
  void ShowChoices() override {}
  void DisableAllHitRects() override {}
  void RemoveAllWidgets() override {}
  int32_t GetCGCount() override { return 0; }
  const char* GetCGName(int32_t) override { return ""; }
  int32_t GetMVCount() override { return 0; }
  const char* GetMVName(int32_t) override { return ""; }
  void ApplySaveComment(const char* label) override { Touch(label); }
  void FlagChanged(uint8_t, int32_t) override {}
  void SetStatusLine(int32_t, const char* text) override { Touch(text); }
  void SetScenarioLine(plat::WindowHandle, int32_t, const char* text) override { Touch(text); }
  bool IsCtrlHeld() override { return false; }
  uint32_t TimeMs() override { return now += 16; }
  int32_t Random() override { return static_cast<int32_t>(now % 32768); }
  void ShowMessageBox(const char* text) override { Touch(text); }

  QuietStage stage;
  uint32_t now = 0;
};

// The test fixture's story (tests/fixtures/scenario/story.txt) compiled into
// the program directory, its source kept there, and loaded to play; false
// when that failed. Once per process.
inline bool LoadFixtureStory() {
  static const bool loaded = [] {
    std::string story;
    if (FILE* f = std::fopen(MORVELIN_SOURCE_DIR "/tests/fixtures/scenario/story.txt", "rb")) {
      char buffer[4096];
      for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) story.append(buffer, n);
      std::fclose(f);
    }
    WriteGameFile("morvelin_sce.txt", story.data(), story.size());
    g_sceMain.ResetForTests();
    g_sceMain.LoadScenario("morvelin_sce", kDebugCompileOnly);
    return g_sceMain.GetCompileResult() == 1 && g_sceMain.LoadScenario("morvelin_sce", kDebugPlay);
  }();
  return loaded;
}

// A new game's records: the running game's as a new game starts, the
// system data as a fresh install has it.
inline void NewGameRecords() {
  static MOSysConfig fresh;
  *g_sysConfig.GetData() = *fresh.GetData();
  g_sysSave.ResetCurrent();
}

// How each input starts: the program directory, the quiet host registered
// (for the whole run) and a new game's records.
inline QuietHost& BeginInput() {
  GameDir();
  static QuietHost host;
  MOSceHost::Register(&host);
  NewGameRecords();
  return host;
}

// Steps the loaded scenario as the in-game screen would: `passes` passes, the
// screen's mode from the bytes (0 runs on), a choice taken where one waits.
inline void RunScenario(QuietHost& host, const uint8_t* modes, size_t count, int passes) {
  for (int pass = 0; pass < passes; ++pass) {
    const uint8_t m = count ? modes[pass % count] : 0;
    host.stage.mode = m % 4 == 0 ? 0 : m % 24;
    if (!g_sceMain.Run(0, 0)) continue;
    if (m & 0x80) g_sceMain.GotoChoice(1 + m % 5);
  }
}

// Reads every table of the loaded definitions as the screens read them.
inline void ReadDefineTables() {
  for (int32_t i = 0; i < g_sceSystem.GetCGCount(); ++i) {
    QuietHost::Touch(g_sceSystem.GetCGName(i));
    g_sceSystem.GetCGCategory(i);
  }
  for (int32_t i = 0; i < g_sceSystem.GetMVCount(); ++i) {
    QuietHost::Touch(g_sceSystem.GetMVName(i));
    g_sceSystem.GetMVCategory(i);
  }
  for (int32_t i = 0; i < g_sceSystem.GetFlowTextCount(); ++i) QuietHost::Touch(g_sceSystem.GetFlowTexts()[i]);
  for (int32_t i = 0; i < g_sceSystem.GetMemoryTextCount(); ++i) QuietHost::Touch(g_sceSystem.GetMemoryTexts()[i].text);
  const int32_t comments = g_sceSystem.GetSaveCommentCount();
  if (comments > 0) g_sceSystem.ApplySaveComment(g_sceSystem.GetSaveComments()[comments - 1].key);
  g_sceSystem.ApplySaveComment("start");
}

}  // namespace fuzz
