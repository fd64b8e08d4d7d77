// The stage manager: owns the 26 screen slots and the current screen id,
// drives one frame at a time for the main loop, switches screens (at once or
// behind the 200 ms black curtain on layer 5299), and owns the program's
// paths and names, the sound device and its channels, the movie requests and
// display modes, and the save thumbnail.
#pragma once

#include <cstdint>
#include <string>

#include "app/MOStage.h"
#include "framework/GDSound.h"
#include "framework/GString.h"
#include "graphics/MOLayerGroup.h"
#include "graphics/MOLayerId.h"
#include "graphics/MOTextureHandle.h"
#include "platform/MessageQueue.h"

struct MOSaveSlot;
struct MOSystemData;

// Fixed sound channels: voice, effect, the effect-counted slot 4 and the
// ambient loops of types 1 to 21 on slots 5 to 25.
enum MOSoundChannel : uint32_t {
  kChannelVoice = 0x10000,
  kChannelSe = 0x30000,
  kChannelSeExtra = 0x40000,
  kChannelAmbientFirst = 0x50000,
  kChannelAmbientLast = 0x190000,
};

class MOSysMain {
 public:
  static constexpr int kPathSize = 260;
  static constexpr uint32_t kCanvasWidth = 1024;
  static constexpr uint32_t kCanvasHeight = 768;
  static constexpr uint32_t kCurtainMs = 200;

  MOSysMain();
  virtual ~MOSysMain();
  MOSysMain(const MOSysMain&) = delete;
  MOSysMain& operator=(const MOSysMain&) = delete;

  // --- Object, frame and screen switch ---

  // Stores the entry arguments, copies the command line, sets the names and
  // the program directory, builds (MOAppHost::CreateStage) and resets every
  // screen; current stage 0.
  // The program directory is the executable's folder unless SetBasePath set
  // one before. False when the command line cannot be copied (after its box).
  bool Init(void* instance, void* previousInstance, const char* commandLine, int32_t showCommand);
  // Frees the command-line copy and deletes every screen.
  void Release();

  const char* GetTitle() const { return title_.GetBuffer(); }
  int32_t GetStageNo() const { return currentStage_; }
  void SetStageNo(int32_t id) { currentStage_ = id; }
  int32_t GetScreenWidth() const { return screenWidth_; }
  int32_t GetScreenHeight() const { return screenHeight_; }
  // The slot's screen or null (null for ids outside 0 to 25).
  MOStage* GetStage(int32_t id) const;
  // The current screen or null.
  MOStage* GetCurrentStage() const { return GetStage(currentStage_); }
  void SetWindow(plat::WindowHandle window) { window_ = window; }
  plat::WindowHandle GetWindow() const { return window_; }
  // The program directory with its trailing separator, as the game names it
  // (Shift-JIS; plat::SetGameFolder maps it to the folder's own bytes).
  const char* GetBasePath() const { return basePath_.GetBuffer(); }
  // The program directory by the file system's own bytes, ending in '/'.
  const std::string& GetBaseDirectory() const { return baseDirectory_; }
  // Sets the program directory from the file system's own bytes of the
  // folder (a separator is appended when missing).
  void SetBasePath(const char* path);
  const char* GetCommandLine() const { return commandLine_; }
  const char* GetDiscLabel() const { return discLabel_.GetBuffer(); }
  void SetPendingLoadSlot(int32_t slot) { pendingLoadSlot_ = slot; }
  int32_t GetPendingLoadSlot() const { return pendingLoadSlot_; }

  // Timed wait of the interpreter: deadline = now + ms; before it (wrap-safe)
  // while the clock has not passed it.
  void SetWaitDeadline(uint32_t ms);
  bool IsBeforeDeadline() const;

  // One frame, repeated while the current stage changes during it. False
  // when the current slot is empty.
  bool RunFrame();
  // Requests a switch; unless immediate, it waits for the curtain.
  void ChangeStage(int32_t to, int32_t from, bool immediate);
  // Carries out the stored switch.
  void DoStageSwitch();
  int32_t GetSwitchTarget() const { return switchTarget_; }
  int32_t GetSwitchFrom() const { return switchFrom_; }

  // Replaces a screen (tests; the old one is deleted, the new one owned).
  void SetStage(int32_t id, MOStage* stage);
  // Tests: back to the constructed state, the screens deleted and the sound
  // device shut down.
  void ResetForTests();

  // --- Sound routing ---

  void InitVoicePack();
  char FindDiscDrive();
  GString GetDiscRoot();  // the install disc's mount point with a trailing '/'; empty when none
  bool IsDriveType(char letter, int32_t type);
  bool FindBgmFile(GString* outPath, const char* fileName);
  bool IsVoiceEnabled(const char* name);
  int32_t GetVoiceVolume(const char* name);
  void PlayVoice(const char* name, int32_t loop);
  bool VoiceExists(const char* name);
  void StopVoice();
  void PlaySe(const char* name);
  void StopSe();
  GSoundHandle GetAmbientChannel(int32_t type);
  void PlayAmbient(const char* name, int32_t type);
  void StopAmbient(int32_t type);
  void SetAmbientVolume(int32_t type, GSoundHandle channel);
  void SetChannelVolume(GSoundHandle channel, int32_t volume);
  void SetTestChannelVolume(GSoundHandle channel, int32_t volume);
  void PlayBgm(int32_t number, int32_t loop, int32_t remember);
  void UpdateBgm(bool force);
  void StopBgm(bool forget);
  void FadeOutBgm(int32_t seconds, bool forget);
  void PlaySampleBgm(const char* name, bool forget);
  void StopBgmAndAmbient();
  void RestoreSoundFromSave();
  void OnSoundTimer();
  void PlayTestSound(const char* name, GSoundHandle channel, int32_t volume);
  void PlayTestSe(const char* name);
  void StopChannel(GSoundHandle channel);
  bool IsVoicePackPresent() const { return packPresent_ != 0; }
  GSoundHandle GetBgmHandle() const { return bgmHandle_; }
  int32_t IsChannelPlaying(GSoundHandle handle);
  void SilenceBgm();
  GDSound& GetSound() { return sound_; }
  const char* GetVoicePackName() const { return voicePackName_.GetBuffer(); }
  const char* GetVoiceDir() const { return voiceDir_.GetBuffer(); }

  // --- Movie requests and display modes ---

  // Carried out after the current frame.
  void RequestMovie(const char* path, int32_t loop, int32_t layerMode);
  void RequestStopMovie();
  void PlayMovie(const char* path, int32_t loop, int32_t layerMode);
  void StopMovie();
  void PauseMovie();
  void ResumeMovie();
  void StopMovieForReset();
  void RestartMovieAfterReset();
  void SetMovieVolume(int32_t volume);
  int32_t GetMovieLayerId() const { return movieLayerMode_ == 1 ? kLayerMovieHigh : kLayerMovie; }
  int32_t GetMovieLayerMode() const { return movieLayerMode_; }
  const char* GetMovieDir() const { return movieDir_.GetBuffer(); }
  void FindMovieDir();
  bool IsMovieRequested() const { return movieRequest_ > 0; }
  bool IsStopMovieRequested() const { return stopMovieRequest_ > 0; }

  void SetWideFullScreen(bool skipMovie);
  void SetFullScreen(bool skipMovie);
  void SetWindowed(bool skipMovie);
  void ApplyScreenMode(bool skipMovie);

  // --- Save thumbnails ---

  // Captures the last presented frame as the picture held for the next save.
  void CaptureThumbnail();
  void ReleaseThumbnail();
  void StashThumbnail();
  // Writes the held (or parked) picture as "pSaveThumb%03d.png" of a slot
  // just written. When there is none or it cannot be written, the slot's
  // older picture is removed, so the slot shows none rather than another
  // moment's; a failed write is told once in a run. False then.
  bool SaveThumbnail(int32_t slot);
  // The choice that follows an auto-save: a new capture replaces the
  // slot's picture, once, when the slot is the one SaveThumbnail wrote last
  // and no capture, screen switch or load came since. False when it did not.
  bool RetakeThumbnail(int32_t slot);
  MOTextureHandle GetThumbnailTexture() const { return thumbnail_; }
  // Deletes the parked capture "pSaveThumbChange.png" in the "cg" folder.
  void DeleteThumbnailFile();
  // Removes the temporaries of the pictures' files that a killed process
  // left in the "cg" folder.
  void RemoveStaleThumbnailTemporaries();

  // The running game's record and the system data (owned by the save and
  // settings services).
  MOSaveSlot* GetGameRecord();
  MOSystemData* GetSystemData();

 private:
  void DestroyStages();
  // Plays the game record's movie again with its loop flag, layer mode and volume.
  void ReplayRecordedMovie();
  bool LoadPendingSlot(int32_t* target, int32_t* from);
  // The held or parked picture as the slot's PNG; a failed write is logged.
  enum class ThumbnailWrite { None, Written, Failed };
  ThumbnailWrite WriteThumbnail(int32_t slot);

  void* instance_ = nullptr;
  void* previousInstance_ = nullptr;
  plat::WindowHandle window_ = nullptr;
  char* commandLine_ = nullptr;
  int32_t showCommand_ = 0;
  GString basePath_;
  std::string baseDirectory_;
  GString title_;
  GString discLabel_;
  int32_t currentStage_ = 0;
  int32_t screenWidth_ = kCanvasWidth;
  int32_t screenHeight_ = kCanvasHeight;
  uint32_t waitDeadline_ = 0;
  int32_t movieLayerMode_ = 0;
  int32_t pendingLoadSlot_ = -1;
  int32_t stopMovieRequest_ = -1;
  int32_t movieRequest_ = -1;
  char requestedMoviePath_[kPathSize] = {};
  int32_t requestedLoop_ = 0;
  int32_t requestedLayerMode_ = 0;
  MOStage* stages_[kStageCount] = {};
  MOTextureHandle thumbnail_;
  bool backBufferHeld_ = false;  // a capture runs
  int32_t retakeSlot_ = -1;       // the slot whose picture RetakeThumbnail may replace
  bool pictureFailureTold_ = false;
  GSoundHandle bgmHandle_ = 0;
  GDSound sound_;
  GString voicePackName_;
  GString voiceDir_;
  int32_t packPresent_ = 0;
  int32_t queuedBgm_ = -1;
  int32_t queuedBgmLoop_ = 0;
  GString movieDir_;
  int32_t switchTarget_ = 0;
  int32_t switchFrom_ = 0;
  uint32_t switchRequests_ = 0;  // counts ChangeStage calls
  bool basePathSet_ = false;
};

extern MOSysMain g_sysMain;
