// What the graphics services need of the application around them: paths and
// the window title, the system data (display mode), the running game's record
// (the persistent shake) and the movie. The game registers its host
// (MOAppGraphicsHost) at start-up; until then a default host stands in (MODefaultGraphicsHost).
#pragma once

#include <cstdint>

struct MOSaveSlot;
struct MOSystemData;

class MOGraphicsHost {
 public:
  virtual ~MOGraphicsHost() = default;

  // The program directory with its trailing backslash (game path); pictures
  // are read from its "cg" folder.
  virtual const char* GetBasePath() = 0;
  // The window title, the caption of the missing-picture box.
  virtual const char* GetTitle() = 0;
  // The settings block; the layer drawing reads its display mode (byte 0).
  virtual MOSystemData* GetSystemData() = 0;
  // The running game's record; the end of a shake clears its persistent shake.
  virtual MOSaveSlot* GetGameRecord() = 0;

  // The layer whose drawing waits for a new movie frame (502, or 5298 in
  // movie layer mode 1).
  virtual int GetMovieLayerId() = 0;
  // A movie is open: only then does drawing the movie layer wait for a frame.
  virtual bool IsMovieOpen() = 0;
  // Around a device reset made by the frame's present step.
  virtual void StopMovieForReset() = 0;
  virtual void RestartMovieAfterReset() = 0;

  // The message window, for the text renderer. While it measures, text
  // drawings make no layers and report the lines they took (plus one).
  virtual bool IsMeasuringText() { return false; }
  virtual void AddMeasuredLines(int32_t lines) {}
  virtual void SetLastTextLines(int32_t lines) {}
  // Starts a sprite-sheet animation once the message text (layer group 0) has
  // finished appearing; a later request replaces a pending one (the
  // click-wait cursor). By default the animation service's deferred start.
  virtual void RequestDeferredAnimation(const char* name, float x, float y, int32_t width, int32_t height,
                                        int32_t slot, uint8_t lowBand);

  // The in-game screen's mode (MOPlayMode); while it skips (13), moves of
  // the scene take no time. Run (0) until the application core answers.
  virtual int32_t GetPlayMode() { return 0; }

  // The host in use: the registered one, else the default host.
  static MOGraphicsHost& Get();
  // Registers a host (not owned); null goes back to the default host.
  static void Register(MOGraphicsHost* host);
};
