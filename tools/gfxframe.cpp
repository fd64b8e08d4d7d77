// Composes pictures into one frame with the graphics device and writes it as
// a PNG: gfxframe OUT.png [-s WIDTHxHEIGHT] PICTURE[@X,Y[,ALPHA[,SCALE]]]...
// Pictures are drawn in order over black, each at its own size (times SCALE)
// with its top-left corner at (X, Y) and vertex alpha ALPHA (0 to 255), as
// the layer table places layers.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/GfxDevice.h"

using namespace plat::gfx;

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "gfxframe: %s\n", message.c_str());
  return 1;
}

void GameStates(Device& d) {
  d.SetRenderState(RenderState::AlphaTestEnable, 1u);
  d.SetRenderState(RenderState::AlphaFunc, Compare::Greater);
  d.SetRenderState(RenderState::AlphaRef, 0u);
  d.SetRenderState(RenderState::CullMode, Cull::None);
  d.SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::Modulate);
  d.SetTextureStageState(0, TextureStageState::AlphaOp, TextureOp::Modulate);
  d.SetRenderState(RenderState::AlphaBlendEnable, 1u);
  d.SetRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
  d.SetRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
  d.SetSamplerState(0, SamplerState::MagFilter, Filter::Linear);
  d.SetSamplerState(0, SamplerState::MinFilter, Filter::Linear);
}

void Quad(Device& d, float x, float y, float w, float h, uint32_t color) {
  float l = x - 0.5f, t = y - 0.5f;
  Vertex v[4] = {{l, t, 0, 1, color, 0, 0}, {l + w, t, 0, 1, color, 1, 0},
                 {l + w, t + h, 0, 1, color, 1, 1}, {l, t + h, 0, 1, color, 0, 1}};
  d.DrawTriangleFan(2, v);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: gfxframe OUT.png [-s WIDTHxHEIGHT] PICTURE[@X,Y[,ALPHA[,SCALE]]]...\n");
    return 2;
  }
  unsigned width = 1024, height = 768;
  int first = 2;
  if (argc > 3 && std::string(argv[2]) == "-s") {
    if (std::sscanf(argv[3], "%ux%u", &width, &height) != 2 || width == 0 || height == 0)
      return Fail(std::string("bad size ") + argv[3]);
    first = 4;
  }
  PresentParams params;
  params.backBufferWidth = width;
  params.backBufferHeight = height;
  params.autoDepthStencil = true;
  params.depthStencilFormat = Format::D24S8;
  std::unique_ptr<Device> device;
  Result r = Adapter().CreateDevice(DeviceType::Reference, kCreateSoftwareVertexProcessing, params, &device);
  if (r != Result::Ok) return Fail(std::string("no device: ") + ResultName(r));
  GameStates(*device);
  device->BeginScene();
  device->SetTexture(0, nullptr);
  Quad(*device, 0, 0, float(width), float(height), 0xFF000000u);
  for (int i = first; i < argc; ++i) {
    std::string arg = argv[i], path = arg;
    float x = 0, y = 0, scale = 1;
    unsigned alpha = 255;
    if (size_t at = arg.rfind('@'); at != std::string::npos) {
      path = arg.substr(0, at);
      if (std::sscanf(arg.c_str() + at + 1, "%f,%f,%u,%f", &x, &y, &alpha, &scale) < 2 || alpha > 255)
        return Fail("bad placement in " + arg);
    }
    Texture* tex = nullptr;
    r = device->CreateTextureFromFile(path.c_str(), &tex);
    if (r != Result::Ok) return Fail(path + ": " + ResultName(r));
    device->SetTexture(0, tex);
    Quad(*device, x, y, float(tex->Width()) * scale, float(tex->Height()) * scale, alpha << 24 | 0xFFFFFFu);
    device->SetTexture(0, nullptr);
    tex->Release();
  }
  device->EndScene();
  r = device->SaveBackBufferToPng(argv[1]);
  if (r != Result::Ok) return Fail(std::string(argv[1]) + ": " + ResultName(r));
  return 0;
}
