// playmovie: plays a movie with its sound in a window, through the graphics
// device, the movie layer and the movie player, until it ends:
//
//   playmovie MOVIE
//
// MOVIE is a game path (Shift-JIS, either separator). Without a display the
// pictures go to memory and the sound to the null output, in real time.
#include <cstdint>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>

#include "graphics/GDShow.h"
#include "graphics/MO2DLayerControl.h"
#include "graphics/MOGraSystem.h"
#include "graphics/MOTextureControl.h"
#include "platform/Clock.h"
#include "platform/GfxPresent.h"
#include "platform/MovieGraph.h"
#include "tools/ToolScene.h"
#include "tools/ToolUsage.h"

namespace playmovie {

// A movie that has not ended this long after its length is given up.
constexpr uint32_t kGraceMs = 10000;

void Frame() {
  g_graSystem.BeginFrame();
  if (!g_graSystem.IsDeviceLost()) g_layerControl.UpdateAndDraw();
  g_graSystem.EndFrame();
}

int Main(int argc, char** argv, std::ostream& out, std::ostream& err) {
  static const char kUsage[] = "usage: playmovie MOVIE\n";
  for (int i = 1; i < argc; ++i)
    if (tools::IsHelpOption(argv[i])) {
      out << kUsage;
      return 0;
    }
  if (argc != 2 || argv[1][0] == '-') {
    err << "playmovie: " << (argc == 2 ? std::string("unknown option ") + argv[1] : "one movie file expected") << "\n"
        << kUsage;
    return 2;
  }
  const char* path = argv[1];
  std::string error;
  std::unique_ptr<plat::gfx::PresentTarget> window = plat::gfx::CreatePresentTarget("playmovie", 1024, 768, &error);
  if (!window) {
    err << "playmovie: no window: " << error << "\n";
    return 1;
  }
  g_graSystem.Create(window.get(), 0, 1024, 768);
  g_graSystem.GetPresentParams()->backBufferWidth = 1024;
  g_graSystem.GetPresentParams()->windowed = true;
  g_graSystem.ResetDevice();
  tools::Submit(tools::BlackBase(1024, 768));

  int code = 0;
  plat::MovieResult r = g_dshow.Open(window.get());
  if (r == plat::MovieResult::Ok) r = g_dshow.Play(path, 0);
  if (r != plat::MovieResult::Ok) {
    err << "playmovie: " << path << ": " << plat::MovieResultName(r) << "\n";
    code = 1;
  } else {
    int64_t length = 0;
    g_dshow.GetGraph()->GetPositions(nullptr, &length);
    const uint32_t limit = static_cast<uint32_t>(length / plat::kMovieUnitsPerMs) + kGraceMs;
    const uint32_t start = plat::TimeMs();
    int frames = 0;
    for (;;) {
      Frame();
      ++frames;
      if (g_dshow.Update() == 0) break;
      if (plat::TimeMs() - start > limit) {
        err << "playmovie: " << path << ": did not end\n";
        code = 1;
        break;
      }
    }
    const uint32_t ms = plat::TimeMs() - start;
    out << path << ": " << ms / 1000 << "." << (ms % 1000) / 100 << " s played, " << frames << " frames drawn\n";
  }
  g_dshow.Close();
  g_layerControl.FreeAllLayers();
  g_textureControl.ReleaseAll();
  g_graSystem.Release();
  return code;
}

}  // namespace playmovie

#ifndef PLAYMOVIE_NO_MAIN
int main(int argc, char** argv) { return playmovie::Main(argc, argv, std::cout, std::cerr); }
#endif
