// What the scenario interpreter needs of the game around it: the running
// game's record and the system data, the in-game screen, the stage manager's
// screen switches, sound and movie routing, scene composition, the message
// window and choice list, the definitions' name tables, the debug windows and
// the few platform services (Ctrl key, clock, random numbers, message box).
//
// The base class forwards every call to the game's service objects; tests
// register a host of their own that records the calls.
#pragma once

#include <cstdint>

#include "graphics/MOBlurParams.h"
#include "graphics/MOLayer.h"
#include "graphics/MOTransition.h"
#include "platform/MessageQueue.h"

struct MOSaveSlot;
struct MOSystemData;
class MOStage;

class MOSceHost {
 public:
  MOSceHost() = default;
  virtual ~MOSceHost() = default;
  MOSceHost(const MOSceHost&) = delete;
  MOSceHost& operator=(const MOSceHost&) = delete;

  // --- game state ---
  virtual MOSaveSlot* GetGameRecord();
  virtual MOSystemData* GetSystemData();
  // Writes the system file (at the end of the main loop's pass).
  virtual void SaveSystemData();
  // Writes the system file at once; false when it is not on disk.
  virtual bool SaveSystemDataNow();
  // Saves the running game into the slot; false when it is not on disk.
  virtual bool SaveSlot(int32_t slot);

  // --- stage manager ---
  // The in-game screen (stage 6), null when there is none.
  virtual MOStage* GetPlayStage();
  virtual void ChangeStage(int32_t to, int32_t from, bool immediate);
  virtual void SetWaitDeadline(uint32_t ms);
  virtual void CaptureThumbnail();
  virtual void SaveThumbnail(int32_t slot);
  virtual const char* GetTitle();

  // --- sound and movies ---
  virtual void PlayVoice(const char* name, int32_t loop);
  virtual void PlayBgm(int32_t number, int32_t loop, int32_t remember);
  virtual void StopBgm(bool forget);
  virtual void FadeOutBgm(int32_t seconds, bool forget);
  virtual void PlaySe(const char* name);
  virtual void StopSe();
  // Looped-sound channel 1 to 21.
  virtual void PlayAmbient(const char* name, int32_t channel);
  virtual void StopAmbient(int32_t channel);
  virtual const char* GetMovieDir();
  // The file can be opened for reading (it is closed again at once).
  virtual bool CanOpenFile(const char* path);
  virtual void PlayMovie(const char* path, int32_t loop, int32_t layerMode);
  virtual void SetMovieVolume(int32_t volume);
  // Stops the movie, forgets it and frees its layers.
  virtual void StopMovie();

  // --- scene composition, animations, weather ---
  virtual void SetBackground(const char* name, bool noSave, const MOBlurParams* blur);
  virtual void ReplaceBackground(const char* name);
  virtual void MoveBackground(int32_t n, float x, float y, uint8_t atOnce, int32_t ms);
  virtual void SetCharacter(const char* name, int32_t position, bool noSave);
  virtual void ReplaceCharacter(const char* name, int32_t slot, int32_t position);
  virtual void MoveCharacter(int32_t position, float x, float y, uint8_t atOnce, int32_t ms, uint8_t afterimages);
  virtual void ZoomScene(float zoom, int32_t ms);
  virtual void ZoomSceneAt(float fx, float fy, float zoom, int32_t ms);
  virtual void ZoomCharacter(int32_t position, float fx, float fy, float zoom, int32_t ms);
  virtual void CutIn(MOLayer* record, const char* name);
  virtual void CutOut(const MOLayer* record);
  virtual void RunTransition(const MOTransition* transition);
  virtual void FadeOutLayer(int32_t id, uint32_t ms, uint8_t releaseTexture);
  virtual void StopWeather();
  virtual void StartAnime(const char* name, float x, float y, int32_t width, int32_t height, int32_t slot,
                          uint8_t backBand, double scale);
  virtual void StopAnime(int32_t slot);

  // --- message window and choices ---
  virtual void ShowMessage(const char* voice, const char* name, const char* text, int32_t start);
  virtual void ShowWindow(bool show);
  virtual void CreateWindowButtons();
  virtual void AddBacklogEntry(const char* voice, const char* name, const char* text, int32_t kind);
  virtual void SetChoiceCounts(int32_t shown, int32_t total);
  virtual void AddChoice(int32_t choiceId, int32_t index, const char* caption);
  virtual void ShowChoices();
  virtual void DisableAllHitRects();
  virtual void RemoveAllWidgets();

  // --- definitions ---
  virtual int32_t GetCGCount();
  virtual const char* GetCGName(int32_t index);
  virtual int32_t GetMVCount();
  virtual const char* GetMVName(int32_t index);
  virtual void ApplySaveComment(const char* label);

  // --- debug windows ---
  virtual void FlagChanged(uint8_t kind, int32_t n);
  virtual void SetStatusLine(int32_t line, const char* text);
  virtual void SetScenarioLine(plat::WindowHandle dialog, int32_t controlId, const char* text);

  // --- platform ---
  virtual bool IsCtrlHeld();
  virtual uint32_t TimeMs();
  // 0 to 32,767 from the process-wide sequence.
  virtual int32_t Random();
  // An OK box with the window title as caption.
  virtual void ShowMessageBox(const char* text);

  // The host in use: the registered one, else the base class itself.
  static MOSceHost& Get();
  // Registers a host (not owned); null goes back to the base.
  static void Register(MOSceHost* host);
};
