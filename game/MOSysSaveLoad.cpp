// Restoring a save slot as the running game: the screen and the sound are
// cleared, the slot becomes the current record, and the scene, music, loops,
// movie, animations, fill, camera and shake are rebuilt from it before the
// scenario resumes where it was saved.
#include "game/MOSysSaveLoad.h"

#include <cstdio>
#include <string>

#include "app/MOSysMain.h"
#include "app/MOSysSave.h"
#include "game/MOWinMain.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MOFontControl.h"
#include "graphics/MOSysDrawEffect.h"
#include "graphics/MOSystemData.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "scenario/MOAnimeReset.h"
#include "scenario/MOSceHost.h"
#include "scenario/MOSceMain.h"
#include "scenario/MOSysFlagWindow.h"
#include "scenario/MOSysMessage.h"

namespace {

constexpr int32_t kAmbientChannels = 21;
constexpr int32_t kCharacterPositions = 5;
constexpr int32_t kRecordedAnimations = 10;
// "このセーブデータは、今の「<scenario>.dat」とは
//  別の版のシナリオで作られたため、ロードできません。"
constexpr char kOtherVersionText[] =
    "\x82\xb1\x82\xcc\x83\x5a\x81\x5b\x83\x75\x83\x66\x81\x5b\x83\x5e\x82\xcd\x81\x41\x8d\xa1\x82\xcc\x81\x75";
constexpr char kOtherVersionRest[] =
    ".dat\x81\x76\x82\xc6\x82\xcd\n"
    "\x95\xca\x82\xcc\x94\xc5\x82\xcc\x83\x56\x83\x69\x83\x8a\x83\x49\x82\xc5\x8d\xec\x82\xe7\x82\xea\x82\xbd"
    "\x82\xbd\x82\xdf\x81\x41\x83\x8d\x81\x5b\x83\x68\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42";

uint32_t ResumeOffset(const MOSaveSlot& slot) {
  return static_cast<uint32_t>(slot.cardResumeOffset != 0 ? slot.cardResumeOffset : slot.resumeOffset);
}

// The offset lies on the code: past the image header, before the label table.
bool ResumesInCode(const MOSaveSlot& slot) {
  const uint32_t offset = ResumeOffset(slot);
  return offset >= 8 && offset < g_sceMain.GetCodeEnd();
}

}  // namespace

bool MOLoadSaveSlot(int32_t n) {
  if (!g_sysSave.IsSlotUsed(n)) return false;
  const MOSaveSlot listed = g_sysSave.GetSlots()[n];
  if (!ResumesInCode(listed)) {
    std::fprintf(stderr, "morvelin: save slot %d resumes outside the scenario code\n", n);
    plat::ShowMessageBox((kOtherVersionText + std::string(kScenarioBaseName) + kOtherVersionRest).c_str(),
                         g_sysMain.GetTitle(), plat::kBoxIconError);
    return false;
  }
  MOSceHost& host = MOSceHost::Get();

  host.SetChoiceCounts(-1, -1);
  g_sysMessage.ClearBacklog();

  // Animations first: each gives its sheet back before its group goes.
  MOStopAllAnimations();
  for (int32_t group : {101, 100, 110, 102, 104, 112}) g_layerControl.FreeGroup(group);
  for (int32_t s = 10; s <= 15; ++s) g_fontControl.ReleaseTextSlot(s);
  for (int32_t g = 70; g <= 75; ++g) g_layerControl.FreeGroup(g);

  g_sysDrawEffect.Clear();
  host.StopWeather();
  host.StopMovie();

  // A failed re-read, or a file changed under the load screen, keeps the
  // slot the screen listed.
  MOSaveSlot& current = *g_sysSave.GetGameData();
  if (!g_sysSave.CopySlotToCurrent(n) || !ResumesInCode(current)) current = listed;
  // A movie lies in the movie folder or the program directory: one the file
  // names elsewhere is missing, and the game goes on without it.
  if (!plat::LiesIn(current.movie, host.GetMovieDir()) && !plat::LiesIn(current.movie, g_sysMain.GetBasePath()))
    current.movie[0] = '\0';
  const MOSaveSlot& r = current;

  host.StopBgm(false);
  if (r.musicTrack > 0) host.PlayBgm(r.musicTrack, 1, 1);

  for (int32_t c = 1; c <= kAmbientChannels; ++c) {
    const char* name = r.ambient[c - 1];
    if (name[0] != '\0')
      host.PlayAmbient(name, c);
    else
      host.StopAmbient(c);
  }

  const float bgX = static_cast<float>(r.backgroundX);
  const float bgY = static_cast<float>(r.backgroundY);
  g_sceMain.ShowFullCG(r.background);
  host.MoveBackground(0, bgX, bgY, 1, 0);

  for (int32_t p = 0; p < kCharacterPositions; ++p) {
    if (r.character[p][0] == '\0') continue;
    const float x = static_cast<float>(r.characterX[p]);
    const float y = static_cast<float>(r.characterY[p]);
    host.SetCharacter(r.character[p], p, true);
    host.MoveCharacter(p, x, y, 1, 0, 0);
  }

  for (int32_t slot = 0; slot < kRecordedAnimations; ++slot) {
    if (r.anime[slot][0] == '\0') continue;
    host.StartAnime(r.anime[slot], static_cast<float>(r.animeX[slot]), static_cast<float>(r.animeY[slot]),
                    r.animeWidth[slot], r.animeHeight[slot], slot, r.animeLowBand == 1 ? 1 : 0, 1.0);
  }

  if (r.movie[0] != '\0') {
    const MOSystemData* system = host.GetSystemData();
    if (system && system->movies == 1) {
      host.PlayMovie(r.movie, r.movieLoops, r.movieLayerMode);
      host.SetMovieVolume(system->volume[1]);
    } else {
      host.StopMovie();
    }
  }

  g_sysFlagWindow.Refresh();

  MOTransition cut;
  cut.type = kTransCut;
  cut.duration = 10;
  host.RunTransition(&cut);
  MOTransition fill;
  fill.type = kTransColorFill;
  fill.duration = 0;
  fill.red = r.fill[0];
  fill.green = r.fill[1];
  fill.blue = r.fill[2];
  fill.alphaStart = r.fill[3];
  fill.alphaEnd = r.fill[3];
  host.RunTransition(&fill);

  if (r.cameraZoomActive == 1) {
    host.ZoomSceneAt(r.cameraFocusX, r.cameraFocusY, static_cast<float>(r.cameraScale1000) / 1000.0f,
                     r.cameraZoomMs);
  }
  if (r.shake.type == kTransShake) {
    const MOTransition shake = r.shake;
    host.RunTransition(&shake);
  }

  g_sceMain.Seek(ResumeOffset(r));
  g_sceMain.ResetRunOn();
  g_sceMain.Run(0, 0);
  return true;
}
