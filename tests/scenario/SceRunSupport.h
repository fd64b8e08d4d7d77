// Helpers of the interpreter tests: a host that records every call of the
// interpreter as one line, an in-game screen stand-in with a settable mode,
// and a fixture that compiles a snippet and loads it for running.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/MOStage.h"
#include "graphics/MOSaveSlot.h"
#include "graphics/MOSystemData.h"
#include "platform/Random.h"
#include "scenario/MOSceHost.h"
#include "scenario/MOSceMain.h"
#include "tests/scenario/SceTestSupport.h"

namespace scerun {

// Stands in for the game around the scenario interpreter, so that a test can run a snippet and
// compare the calls it makes as plain text. The fixture registers a recording host, compiles or
// hand-builds a scenario, loads it and empties the log; each pass then returns the lines it
// caused. Host and stage write to one shared log, so their calls keep their relative order.
// Queries the interpreter makes are answered from public fields that the test sets beforehand, and
// mostly leave no line. Strings go through a helper that turns a null pointer into "null", which
// keeps it apart from an empty string.
inline std::string S(const char* s) { return s ? std::string(s) : std::string("null"); }
// Formats with %g, six significant digits and no trailing zeros: 1.0 gives "1", 0.5 gives "0.5",
// 1234567 gives "1.23457e+06". Values that differ only beyond the sixth digit therefore give the
// same line.
inline std::string N(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

class RecordingHost;

// The in-game screen: its mode is set by the test; requests and sub-states
// are recorded.
class FakeStage : public MOStage {
 public:
  // The log is borrowed and must outlive the stage.
  explicit FakeStage(std::vector<std::string>* log) : log_(log) {}
  void Reset() override {}
  int32_t GetMode() override { return mode; }
  // The request is logged in every case, but the mode moves only with followRequests on. Then
  // SetState(3) makes GetMode return 3, while SetState(14) logs "Request(14)" and leaves the mode
  // as it was.
  void SetState(int32_t value) override {
    log_->push_back("Request(" + std::to_string(value) + ")");
    if (followRequests && value != 14 && value != 15) mode = value;
  }
  void SetSubState(int32_t value) override { log_->push_back("SubState(" + std::to_string(value) + ")"); }
  int32_t mode = 0;
  bool followRequests = false;  // a request becomes the mode (leaving skip and auto aside)

 private:
  std::vector<std::string>* log_;
};

// The exact text of each line is what tests compare, so changing a format here breaks their
// expectations. Flags are written as 1 or 0, and arguments keep the order of the call.
class RecordingHost : public MOSceHost {
 public:
  // The stage keeps the address of this host's log, so a copied host would have a stage that still
  // writes to the log of the original.
  RecordingHost() : stage(&log) {}

  // Declared before stage, so it is built first and destroyed last, and the stage's pointer holds
  // for the stage's whole life.
  std::vector<std::string> log;
  // Handed to the interpreter by pointer, as is system: what a test puts here is seen at once, and
  // what the interpreter writes can be read back here.
  MOSaveSlot record{};
  MOSystemData system{};
  FakeStage stage;
  // Makes GetPlayStage return null, for the case where no in-game screen exists.
  bool noStage = false;
  std::vector<std::string> cgNames;
  std::vector<std::string> mvNames;
  std::vector<std::string> files;  // paths CanOpenFile finds
  bool ctrl = false;
  bool saveFails = false;  // SaveSlot answers that the slot is not on disk
  // The clock stands still until the test changes it, so waits can be stepped through exactly.
  uint32_t now = 0;
  // Counts both ways of saving the system data; Take does not reset it.
  int systemSaves = 0;
  // These three keep a copy of the last structure passed, for checking fields that the log line
  // leaves out.
  MOTransition lastTransition{};
  MOLayer lastLayer{};
  MOBlurParams lastBlur{};

  void Add(const std::string& line) { log.push_back(line); }
  // The lines recorded since the last Take, which empties the log.
  std::vector<std::string> Take() {
    // Swapping the contents keeps the log object itself in place, which the stage's pointer
    // depends on.
    std::vector<std::string> out;
    out.swap(log);
    return out;
  }

  MOSaveSlot* GetGameRecord() override { return &record; }
  MOSystemData* GetSystemData() override { return &system; }
  void SaveSystemData() override {
    ++systemSaves;
    Add("SaveSystem");
  }
  bool SaveSystemDataNow() override {
    ++systemSaves;
    // The two auto-save fields are written as they stand at the moment of the call, so a test can
    // tell whether they were updated before the save or after it.
    Add("SaveSystemNow(ring " + std::to_string(system.autoSaveRing) + ", last " +
        std::to_string(system.lastAutoSaveSlot) + ")");
    return true;
  }
  bool SaveSlot(int32_t slot) override {
    // Logged before the answer is given, so a failing save shows up in the log too.
    Add("SaveSlot(" + std::to_string(slot) + ")");
    return !saveFails;
  }
  MOStage* GetPlayStage() override { return noStage ? nullptr : &stage; }
  void ChangeStage(int32_t to, int32_t from, bool immediate) override {
    Add("ChangeStage(" + std::to_string(to) + "," + std::to_string(from) + "," + (immediate ? "1" : "0") + ")");
  }
  void SetWaitDeadline(uint32_t ms) override { Add("SetWaitDeadline(" + std::to_string(ms) + ")"); }
  void CaptureThumbnail() override { Add("CaptureThumbnail"); }
  void SaveThumbnail(int32_t slot) override { Add("SaveThumbnail(" + std::to_string(slot) + ")"); }
  const char* GetTitle() override { return "title"; }

  void PlayVoice(const char* name, int32_t loop) override {
    Add("PlayVoice(" + S(name) + "," + std::to_string(loop) + ")");
  }
  void PlayBgm(int32_t number, int32_t loop, int32_t remember) override {
    Add("PlayBgm(" + std::to_string(number) + "," + std::to_string(loop) + "," + std::to_string(remember) + ")");
  }
  void StopBgm(bool forget) override { Add(std::string("StopBgm(") + (forget ? "1" : "0") + ")"); }
  void FadeOutBgm(int32_t seconds, bool forget) override {
    Add("FadeOutBgm(" + std::to_string(seconds) + "," + (forget ? "1" : "0") + ")");
  }
  void PlaySe(const char* name) override { Add("PlaySe(" + S(name) + ")"); }
  void StopSe() override { Add("StopSe"); }
  void PlayAmbient(const char* name, int32_t channel) override {
    Add("PlayAmbient(" + S(name) + "," + std::to_string(channel) + ")");
  }
  void StopAmbient(int32_t channel) override { Add("StopAmbient(" + std::to_string(channel) + ")"); }
  const char* GetMovieDir() override { return "dir/movie/"; }
  bool CanOpenFile(const char* path) override {
    // Compares whole paths as text and never looks at the disk. A movie has to be listed with the
    // folder from GetMovieDir in front, as in "dir/movie/" plus the file name; a difference in
    // case or slashes counts as not found.
    for (const std::string& f : files) {
      if (f == path) return true;
    }
    return false;
  }
  void PlayMovie(const char* path, int32_t loop, int32_t layerMode) override {
    Add("PlayMovie(" + S(path) + "," + std::to_string(loop) + "," + std::to_string(layerMode) + ")");
  }
  void SetMovieVolume(int32_t volume) override { Add("SetMovieVolume(" + std::to_string(volume) + ")"); }
  void StopMovie() override { Add("StopMovie"); }

  void SetBackground(const char* name, bool noSave, const MOBlurParams* blur) override {
    // A call without blur leaves lastBlur at its earlier value; the "blur" or "null" in the line
    // tells which case it was.
    if (blur) lastBlur = *blur;
    Add("SetBackground(" + S(name) + "," + (noSave ? "1" : "0") + "," + (blur ? "blur" : "null") + ")");
  }
  void ReplaceBackground(const char* name) override { Add("ReplaceBackground(" + S(name) + ")"); }
  void MoveBackground(int32_t n, float x, float y, uint8_t atOnce, int32_t ms) override {
    Add("MoveBackground(" + std::to_string(n) + "," + N(x) + "," + N(y) + "," + std::to_string(atOnce) + "," +
        std::to_string(ms) + ")");
  }
  void SetCharacter(const char* name, int32_t position, bool noSave) override {
    Add("SetCharacter(" + S(name) + "," + std::to_string(position) + "," + (noSave ? "1" : "0") + ")");
  }
  void ReplaceCharacter(const char* name, int32_t slot, int32_t position) override {
    Add("ReplaceCharacter(" + S(name) + "," + std::to_string(slot) + "," + std::to_string(position) + ")");
  }
  void MoveCharacter(int32_t position, float x, float y, uint8_t atOnce, int32_t ms, uint8_t after) override {
    Add("MoveCharacter(" + std::to_string(position) + "," + N(x) + "," + N(y) + "," + std::to_string(atOnce) + "," +
        std::to_string(ms) + "," + std::to_string(after) + ")");
  }
  void ZoomScene(float zoom, int32_t ms) override { Add("ZoomScene(" + N(zoom) + "," + std::to_string(ms) + ")"); }
  void ZoomSceneAt(float fx, float fy, float zoom, int32_t ms) override {
    Add("ZoomSceneAt(" + N(fx) + "," + N(fy) + "," + N(zoom) + "," + std::to_string(ms) + ")");
  }
  void ZoomCharacter(int32_t position, float fx, float fy, float zoom, int32_t ms) override {
    Add("ZoomCharacter(" + std::to_string(position) + "," + N(fx) + "," + N(fy) + "," + N(zoom) + "," +
        std::to_string(ms) + ")");
  }
  void CutIn(MOLayer* record, const char* name) override {
    // CutIn and CutOut share this copy, so it has to be checked before the next of either call.
    // The record must not be null.
    lastLayer = *record;
    Add("CutIn(" + std::to_string(record->id) + "," + S(name) + ")");
  }
  void CutOut(const MOLayer* record) override {
    lastLayer = *record;
    Add("CutOut(" + std::to_string(record->id) + ")");
  }
  void RunTransition(const MOTransition* t) override {
    lastTransition = *t;
    Add("RunTransition(" + std::to_string(t->type) + "," + std::to_string(t->duration) + ")");
  }
  void FadeOutLayer(int32_t id, uint32_t ms, uint8_t release) override {
    Add("FadeOutLayer(" + std::to_string(id) + "," + std::to_string(ms) + "," + std::to_string(release) + ")");
  }
  void StopWeather() override { Add("StopWeather"); }
  void StartAnime(const char* name, float x, float y, int32_t width, int32_t height, int32_t slot, uint8_t back,
                  double scale) override {
    Add("StartAnime(" + S(name) + "," + N(x) + "," + N(y) + "," + std::to_string(width) + "," +
        std::to_string(height) + "," + std::to_string(slot) + "," + std::to_string(back) + "," + N(scale) + ")");
  }
  void StopAnime(int32_t slot) override { Add("StopAnime(" + std::to_string(slot) + ")"); }

  void ShowMessage(const char* voice, const char* name, const char* text, int32_t start) override {
    Add("ShowMessage(" + S(voice) + "," + S(name) + "," + S(text) + "," + std::to_string(start) + ")");
  }
  void ShowWindow(bool show) override { Add(std::string("ShowWindow(") + (show ? "1" : "0") + ")"); }
  void CreateWindowButtons() override { Add("CreateWindowButtons"); }
  void AddBacklogEntry(const char* voice, const char* name, const char* text, int32_t kind) override {
    Add("AddBacklogEntry(" + S(voice) + "," + S(name) + "," + S(text) + "," + std::to_string(kind) + ")");
  }
  void SetChoiceCounts(int32_t shown, int32_t total) override {
    Add("SetChoiceCounts(" + std::to_string(shown) + "," + std::to_string(total) + ")");
  }
  void AddChoice(int32_t id, int32_t index, const char* caption) override {
    Add("AddChoice(" + std::to_string(id) + "," + std::to_string(index) + "," + S(caption) + ")");
  }
  void ShowChoices() override { Add("ShowChoices"); }
  void DisableAllHitRects() override { Add("DisableAllHitRects"); }
  void RemoveAllWidgets() override { Add("RemoveAllWidgets"); }

  int32_t GetCGCount() override { return static_cast<int32_t>(cgNames.size()); }
  // The index is not checked and must lie below GetCGCount; the same goes for the movie names.
  const char* GetCGName(int32_t i) override { return cgNames[i].c_str(); }
  int32_t GetMVCount() override { return static_cast<int32_t>(mvNames.size()); }
  const char* GetMVName(int32_t i) override { return mvNames[i].c_str(); }
  void ApplySaveComment(const char* label) override { Add("ApplySaveComment(" + S(label) + ")"); }

  void FlagChanged(uint8_t kind, int32_t n) override {
    Add("FlagChanged(" + std::to_string(kind) + "," + std::to_string(n) + ")");
  }
  void SetStatusLine(int32_t line, const char* text) override {
    Add("SetStatusLine(" + std::to_string(line) + "," + S(text) + ")");
  }
  void SetScenarioLine(plat::WindowHandle, int32_t id, const char* text) override {
    // The window handle is left out of the line.
    Add("SetScenarioLine(" + std::to_string(id) + "," + S(text) + ")");
  }

  bool IsCtrlHeld() override { return ctrl; }
  uint32_t TimeMs() override { return now; }
  // Draws from the platform's generator and logs nothing, unlike the clock and the Ctrl key, which
  // the test sets.
  int32_t Random() override { return plat::Random(); }
  void ShowMessageBox(const char* text) override { Add("MessageBox(" + S(text) + ")"); }
};

// Compiles a snippet (at compile level 2, so no file checks) into a fresh
// program directory and loads it; the recording host stands in for the game.
class RunFixture : public scetest::SceFixture {
 protected:
  void SetUp() override {
    SceFixture::SetUp();
    // From here on the interpreter's calls reach the recorder; the base fixture has been set up by
    // then.
    MOSceHost::Register(&host);
    // Every switch starts at 1 instead of the zero-like start of the record; a test that needs
    // another value sets it in its own body.
    for (int32_t& s : host.record.choiceSwitch) s = 1;
  }
  void TearDown() override {
    // Unregistered first, since the host is a member of the fixture and dies with it; a pointer
    // left registered would dangle.
    MOSceHost::Register(nullptr);
    SceFixture::TearDown();
  }

  // Compiles and loads; the cursor at the first instruction.
  void Load(const std::string& source, MODebugMode mode = kDebugCompilePlay) {
    ASSERT_TRUE(CompileSource("CompileLevel 2\n" + source, mode)) << Log();
    // Code starts after an 8-byte header of two offsets, so an end above 8 means that there is
    // something to run.
    ASSERT_GT(g_sceMain.GetCodeEnd(), 8u);
    // Drops what compiling and loading recorded, so the first pass returns only its own calls.
    host.Take();
  }
  // Loads a hand-made image: the code bytes and the end opcode, an empty
  // label table, then the texts.
  void LoadCode(const std::string& code, const std::vector<std::string>& texts = {"t"}) {
    // The first 8 bytes are kept free for the two offsets. With one code byte and the text "t",
    // the end opcode lands at 9, the label table at 10 and the texts at 11, 14 bytes in all. Code
    // holding zero bytes needs a string built with an explicit length, as a plain literal would
    // stop at the first zero.
    std::string image(8, '\0');
    image += code;
    image += '\1';
    const uint32_t labels = static_cast<uint32_t>(image.size());
    image += '\0';
    const uint32_t textsAt = static_cast<uint32_t>(image.size());
    // Each text carries its own terminator; the extra zero after the loop closes the list.
    for (const std::string& t : texts) image += t + '\0';
    image += '\0';
    // The offsets are filled in last because they are known only once the parts before them have
    // been laid down.
    std::memcpy(&image[0], &labels, 4);
    std::memcpy(&image[4], &textsAt, 4);
    GFileMem plain;
    GFileMem scrambled;
    ASSERT_EQ(plain.Alloc(static_cast<uint32_t>(image.size())), kFileOk);
    std::memcpy(plain.GetBuffer(), image.data(), image.size());
    GSecretFile secret;
    ASSERT_EQ(secret.EncodeMem(&plain, &scrambled), kFileOk);
    // Passes the size along, since scrambled data may contain zero bytes that would otherwise cut
    // it short. The file has the .dat ending, while LoadScenario is given the bare name.
    dir_.Write("morvelin_sce.dat",
               std::string(reinterpret_cast<const char*>(scrambled.GetBuffer()), scrambled.GetSize()));
    ASSERT_TRUE(g_sceMain.LoadScenario("morvelin_sce", kDebugPlay));
    host.Take();
  }
  // One pass; its calls.
  std::vector<std::string> Pass(bool* result = nullptr) {
    // Runs the interpreter once. The log is not emptied beforehand, so lines left by an earlier
    // StepOnce come back as well unless the test takes them first.
    const bool r = g_sceMain.Run(0, 0);
    if (result) *result = r;
    return host.Take();
  }
  // Leaves its calls in the log; read them with host.Take().
  uint8_t StepOnce(int32_t mode = 0) { return g_sceMain.Step(mode, 0); }

  RecordingHost host;
};

using Lines = std::vector<std::string>;

}  // namespace scerun
