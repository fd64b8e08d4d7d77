// What the application core needs of the game assembled on top of it: the
// screens of the stage manager's slots, the message window at a screen switch
// and restoring a save slot. The game registers its host at start-up; until
// then there are no screens, no message window and no slot to restore.
#pragma once

#include <cstdint>

class MOStage;

class MOAppHost {
 public:
  virtual ~MOAppHost() = default;

  // A new screen for the id (owned by the caller), or null for an id that
  // holds no screen.
  virtual MOStage* CreateStage(int32_t id) { return nullptr; }
  // The message window over the in-game screen, shown or hidden as a switch
  // enters or leaves the game.
  virtual void ShowMessageWindow(bool show) {}
  // Draws the message window again after a screen opened over the game closes.
  virtual void RedrawMessageWindow() {}
  // Rebuilds the game from slot n and resumes the scenario. False, with
  // nothing cleared, when slot n cannot be restored.
  virtual bool LoadSlot(int32_t n) { return false; }

  // The host in use: the registered one, else one that answers as above.
  static MOAppHost& Get();
  // Registers a host (not owned); null goes back to the default.
  static void Register(MOAppHost* host);
};
