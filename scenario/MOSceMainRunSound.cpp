// Sound and movie instructions: music, sound effects, the 21 looped-sound
// channels and movies, with the flag window's status lines.
#include <string>

#include "platform/FileSystem.h"
#include "scenario/MOSceOpcode.h"
#include "scenario/MOSceRunContext.h"

namespace {

constexpr int kLoopChannels = 21;

// Channels count from 1, so 0 and 22 are refused before channel - 1 can index the record's ambient
// names.
bool ValidChannel(uint16_t channel) { return channel >= 1 && channel <= kLoopChannels; }

void StopLoop(MOSceRunContext& c, int channel) {
  // The recorded name is emptied together with the stop, so the record does not go on naming a
  // loop that was ended.
  c.record->ambient[channel - 1][0] = '\0';
  c.host.StopAmbient(channel);
  c.host.SetStatusLine(channel, "");  // shown as a single space
}

void PlayMovie(MOSceRunContext& c) {
  const int32_t layerMode = c.ReadI32();
  const char* name = c.Text();
  // Both operands are read before this test, because outside run mode the cursor must still end up
  // behind the instruction.
  if (!c.Acts()) return;
  const int32_t loop = c.opcode == kOpMoviePlayLoop ? 1 : 0;
  const char* dir = c.host.GetMovieDir() ? c.host.GetMovieDir() : "";
  const std::string path = std::string(dir) + name;
  // A path that does not fit the record, or a name that leads out of the
  // movie folder, is refused like a missing file.
  if (path.size() >= sizeof c.record->movie || !plat::LiesIn(path.c_str(), dir)) return;
  if (!c.host.CanOpenFile(path.c_str())) return;
  c.host.PlayMovie(path.c_str(), loop, layerMode);
  c.host.SetMovieVolume(c.system->volume[kVolumeMusic]);
  // Recorded only after the checks have passed, so a refused movie leaves the earlier record as it
  // was. The size check above makes sure that the path fits uncut.
  MOSceCopyText(c.record->movie, sizeof c.record->movie, path.c_str());
  c.record->movieLayerMode = layerMode;
  c.record->movieLoops = loop;
}

}  // namespace

bool MOSceRunSound(MOSceRunContext& c) {
  MOSceMain& sce = c.sce;
  switch (c.opcode) {
    case kOpMusicPlay: {
      const uint8_t track = sce.ReadU8();
      if (!c.Acts()) return true;
      c.host.PlayBgm(track, 1, 1);
      c.host.SetStatusLine(0, std::to_string(track).c_str());
      return true;
    }
    case kOpMusicStop:
      if (c.Acts()) {
        c.host.StopBgm(true);
        c.host.SetStatusLine(0, "");
      }
      return true;
    case kOpMusicStopFade: {
      const uint16_t ms = sce.ReadU16();
      if (!c.Acts()) return true;
      // The host takes whole seconds: 2500 ms becomes 2, and anything under 1000 ms is raised from
      // 0 to 1.
      int32_t seconds = ms / 1000;
      if (seconds == 0) seconds = 1;
      c.host.FadeOutBgm(seconds, true);
      c.host.SetStatusLine(0, "");
      return true;
    }
    case kOpSoundEffectPlay: {
      const char* name = c.Text();
      if (c.Acts()) c.host.PlaySe(name);
      return true;
    }
    case kOpSoundEffectStop:
      if (c.Acts()) c.host.StopSe();
      return true;
    case kOpLoopPlay: {
      const uint16_t channel = sce.ReadU16();
      const char* name = c.Text();
      if (!c.Acts() || !ValidChannel(channel)) return true;
      char* recorded = c.record->ambient[channel - 1];
      MOSceCopyText(recorded, sizeof c.record->ambient[0], name);
      // Plays the recorded copy rather than the operand, so sound, status line and record agree
      // even when the name was cut to the field.
      c.host.PlayAmbient(recorded, channel);
      c.host.SetStatusLine(channel, recorded);
      return true;
    }
    case kOpLoopStop: {
      const uint16_t channel = sce.ReadU16();
      if (c.Acts() && ValidChannel(channel)) StopLoop(c, channel);
      return true;
    }
    case kOpLoopStopAll:
      if (c.Acts()) {
        for (int channel = 1; channel <= kLoopChannels; ++channel) StopLoop(c, channel);
      }
      return true;
    case kOpMoviePlay:
    case kOpMoviePlayLoop:
      PlayMovie(c);
      return true;
    case kOpMovieStop:
      if (c.Acts()) {
        // Only the name is cleared; the layer mode and the loop flag keep their last values.
        c.record->movie[0] = '\0';
        c.host.StopMovie();
      }
      return true;
    default:
      // An opcode of another family: nothing has been read from the code for it here.
      return false;
  }
}
