// Composes pictures into one frame with the game's device and layer table and
// writes it as a PNG: gfxframe OUT.png [-s WIDTHxHEIGHT] PICTURE[@X,Y[,ALPHA[,SCALE]]]...
// Pictures are drawn in order over the black base layer, each a layer of its
// own size (times SCALE) with its top-left corner at (X, Y) and colour alpha
// ALPHA (0 to 255).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "graphics/MO2DLayerControl.h"
#include "graphics/MOGraSystem.h"
#include "graphics/MOLayerGroup.h"
#include "graphics/MOLayerId.h"
#include "graphics/MOTextureControl.h"
#include "platform/PictureFile.h"
#include "tools/ToolScene.h"
#include "tools/ToolUsage.h"

using namespace plat::gfx;

namespace {

// The pictures' layers: above the masks and the outgoing band, so that no
// stencil rule applies to them.
constexpr int kFirstPictureLayer = 1500;

int Fail(const std::string& message) {
  std::fprintf(stderr, "gfxframe: %s\n", message.c_str());
  return 1;
}

// A texture of the cache holding the picture of a file.
MOTextureHandle LoadPicture(const std::string& path, std::string* error) {
  Picture picture;
  if (ReadPictureFile(path.c_str(), &picture, error) != Result::Ok) return {};
  const MOTextureHandle texture = tools::MakeTexture(picture.width, picture.height, picture.pixels);
  if (!texture) *error = "no texture of that size";
  return texture;
}

}  // namespace

const char kUsage[] = "usage: gfxframe OUT.png [-s WIDTHxHEIGHT] PICTURE[@X,Y[,ALPHA[,SCALE]]]...\n";

int main(int argc, char** argv) {
  if (tools::AnswerHelp(argc, argv, kUsage)) return 0;
  if (argc < 2) return tools::UsageError("gfxframe", "no output file", kUsage);
  if (argv[1][0] == '-') return tools::UsageError("gfxframe", std::string("unknown option ") + argv[1], kUsage);
  unsigned width = 1024, height = 768;
  int first = 2;
  if (argc > 3 && std::string(argv[2]) == "-s") {
    if (std::sscanf(argv[3], "%ux%u", &width, &height) != 2 || width == 0 || height == 0)
      return Fail(std::string("bad size ") + argv[3]);
    first = 4;
  }
  for (int i = first; i < argc; ++i)
    if (argv[i][0] == '-') return tools::UsageError("gfxframe", std::string("unknown option ") + argv[i], kUsage);
  if (argc - first > kLayerCount - kFirstPictureLayer) return Fail("too many pictures");

  // The game's device, its back buffer then set to the size asked for.
  g_graSystem.Create(nullptr, 0, 1024, 768);
  g_graSystem.GetPresentParams()->backBufferWidth = width;
  g_graSystem.GetPresentParams()->backBufferHeight = height;
  if (Result r = g_graSystem.ResetDevice(); r != Result::Ok)
    return Fail("no back buffer of " + std::to_string(width) + "x" + std::to_string(height) + ": " + ResultName(r));

  tools::Submit(tools::BlackBase(width, height));
  for (int i = first; i < argc; ++i) {
    std::string arg = argv[i], path = arg;
    float x = 0, y = 0, scale = 1;
    unsigned alpha = 255;
    if (size_t at = arg.rfind('@'); at != std::string::npos) {
      path = arg.substr(0, at);
      if (std::sscanf(arg.c_str() + at + 1, "%f,%f,%u,%f", &x, &y, &alpha, &scale) < 2 || alpha > 255)
        return Fail("bad placement in " + arg);
    }
    std::string error;
    const MOTextureHandle texture = LoadPicture(path, &error);
    const Texture* t = g_textureControl.GetTexture(texture);
    if (!t) return Fail(path + ": " + error);
    MOLayer l = tools::Layer(kFirstPictureLayer + i - first, kGroupScene, x, y, t->Width(), t->Height(), texture);
    l.scale = scale;
    l.color[3] = static_cast<float>(alpha);
    g_layerControl.SetLayer(&l);
  }

  g_graSystem.BeginFrame();
  g_layerControl.UpdateAndDraw();
  g_graSystem.EndFrame();
  const Result r = g_graSystem.GetDevice()->SaveBackBufferToPng(argv[1]);
  g_layerControl.FreeAllLayers();
  g_textureControl.ReleaseAll();
  g_graSystem.Release();
  if (r != Result::Ok) return Fail(std::string(argv[1]) + ": " + ResultName(r));
  return 0;
}
