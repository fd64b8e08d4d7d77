/*
 * Creates the device through successive fallbacks, sets its fixed states, brackets each frame and
 * turns elapsed time into animation ticks. Create stores the screen size and present parameters
 * first, because SetDefaultStates and later resets work from them. deviceLost_ links the frame
 * brackets: EndFrame sets it when a present fails and the device is not back, and BeginFrame then
 * polls the device until it is. The tick clock runs in EndFrame even without a device.
 */
#include "graphics/MOGraSystem.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "graphics/MOGraphicsHost.h"
#include "platform/Clock.h"

using namespace plat::gfx;


namespace {
constexpr unsigned kIconHand = 16;
constexpr uint32_t kTickMs = 8;
constexpr uint32_t kSleepAfterResetMs = 100;
}  // namespace

MOGraSystem::MOGraSystem() = default;

MOGraSystem::~MOGraSystem() { Release(); }

void MOGraSystem::ReportError(void*, const char*, const char*, unsigned) {}

// Ends the process, so the code after each check in Create can rely on that check having passed.
void MOGraSystem::FailCreate(const char* text, const char* caption) {
  ReportError(nullptr, text, caption, kIconHand);
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
  Release();
  std::exit(kExitNoDevice);
}

int MOGraSystem::Create(PresentTarget* window, int, int width, int height) {
  d3d_ = std::make_unique<Adapter>();
  SetScreenSize(width, height);

  DisplayMode desktop;
  if (d3d_->GetDisplayMode(&desktop) != Result::Ok)
    FailCreate("(ERR:I002)GetAdapterDisplayMode FAILED!", "VTQ MESSAGE");

  presentParams_ = PresentParams{};
  presentParams_.backBufferWidth = 1280;
  // A height of 0 or less becomes 0; cast directly, -1 would turn into 4294967295.
  presentParams_.backBufferHeight = height > 0 ? static_cast<uint32_t>(height) : 0;
  presentParams_.backBufferFormat = Format::X8R8G8B8;
  presentParams_.backBufferCount = 1;
  presentParams_.windowed = true;
  presentParams_.autoDepthStencil = true;
  presentParams_.depthStencilFormat = Format::D24S8;
  presentParams_.lockableBackBuffer = true;
  presentParams_.refreshRate = 0;
  presentParams_.interval = PresentInterval::Default;
  presentParams_.target = window;

  if (d3d_->CheckDeviceFormat(DeviceType::Hardware, Format::X8R8G8B8, Usage::DepthStencil, ResourceType::Surface,
                              Format::D24S8) != Result::Ok)
    FailCreate("(ERR:I003)CheckDeviceFormat : D3DFMT_X8R8G8B8 FAILED", "MESSAGE");
  // Fails only when both device types refuse the pair, since the reference device is the last
  // resort of the creation tries below.
  if (d3d_->CheckDepthStencilMatch(DeviceType::Hardware, Format::X8R8G8B8, Format::X8R8G8B8, Format::D24S8) !=
          Result::Ok &&
      d3d_->CheckDepthStencilMatch(DeviceType::Reference, Format::X8R8G8B8, Format::X8R8G8B8, Format::D24S8) !=
          Result::Ok)
    FailCreate("(ERR:I005)CheckDepthStencilMatch : HAL&REF D24S8 FAILED!", "VTQ MESSAGE");

  // Ordered by preference, and the first success ends the loop: hardware vertex processing, then
  // software on the same hardware, then the reference device.
  const struct {
    DeviceType type;
    uint32_t flags;
  } tries[] = {
      {DeviceType::Hardware, kCreateHardwareVertexProcessing | kCreateMultithreaded},
      {DeviceType::Hardware, kCreateSoftwareVertexProcessing | kCreateMultithreaded},
      {DeviceType::Reference, kCreateSoftwareVertexProcessing | kCreateMultithreaded},
  };
  device_.reset();
  for (const auto& t : tries)
    if (d3d_->CreateDevice(t.type, t.flags, presentParams_, &device_) == Result::Ok && device_) break;
  if (!device_) FailCreate("(ERR:I004)CreateDevice FAILED!", "VTQ MESSAGE");

  SetDefaultStates();
  return 0;
}

void MOGraSystem::SetDefaultStates() {
  if (!device_) return;
  Device& d = *device_;
  // Alpha greater than 0 passes. Fully transparent pixels are thus discarded before they can write
  // depth or stencil.
  d.SetRenderState(RenderState::AlphaTestEnable, 1u);
  d.SetRenderState(RenderState::AlphaFunc, Compare::Greater);
  d.SetRenderState(RenderState::AlphaRef, 0u);
  d.SetRenderState(RenderState::ShadeMode, ShadeMode::Flat);
  d.SetRenderState(RenderState::Lighting, 0u);
  d.SetRenderState(RenderState::Ambient, 0xFFFFFFFFu);
  d.SetRenderState(RenderState::DitherEnable, 0u);
  d.SetRenderState(RenderState::SpecularEnable, 0u);
  d.SetRenderState(RenderState::FillMode, FillMode::Solid);
  d.SetRenderState(RenderState::ZEnable, 1u);
  d.SetRenderState(RenderState::ZWriteEnable, 1u);
  d.SetRenderState(RenderState::StencilEnable, 1u);
  d.SetRenderState(RenderState::CullMode, Cull::None);
  d.SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::Modulate);
  d.SetTextureStageState(0, TextureStageState::AlphaOp, TextureOp::Modulate);
  d.SetRenderState(RenderState::AlphaBlendEnable, 1u);
  d.SetRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
  d.SetRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
  d.SetSamplerState(0, SamplerState::MagFilter, Filter::Linear);
  d.SetSamplerState(0, SamplerState::MinFilter, Filter::Linear);
  d.SetSamplerState(0, SamplerState::MipFilter, Filter::Linear);

  // 1024 by 768 gives 1.333. A height of 0, as before SetScreenSize, gives 1 and avoids the
  // division.
  const float aspect = screenHeight_ > 0 ? float(screenWidth_) / float(screenHeight_) : 1.0f;
  SetProjection(60.0f, aspect, 0.1f, 1500.0f);
  // The stored eye supplies an angle in radians (x) and a height (y) here. A fresh camera has 0
  // for both, which puts the eye at (-2, 0, 0).
  const float a = camera_.eye.x, h = camera_.eye.y;
  SetCamera(Vec3{std::cos(a) * (h - 2.0f), h, std::sin(a) * (h - 2.0f)}, Vec3{0, 0, 0});
}

void MOGraSystem::SetProjection(float fieldOfViewDegrees, float aspect, float nearPlane, float farPlane) {
  camera_.fieldOfView = fieldOfViewDegrees;
  camera_.aspect = aspect;
  camera_.nearPlane = nearPlane;
  camera_.farPlane = farPlane;
  camera_.projection = PerspectiveFovLH(fieldOfViewDegrees * 3.1415927f / 180.0f, aspect, nearPlane, farPlane);
  if (device_) device_->SetTransform(TransformKind::Projection, camera_.projection);
}

void MOGraSystem::SetCamera(const Vec3& eyeFromTarget, const Vec3& target) {
  camera_.eye = eyeFromTarget;
  camera_.target = target;
  camera_.up = Vec3{0, 1, 0};
  const Vec3 eye{eyeFromTarget.x + target.x, eyeFromTarget.y + target.y, eyeFromTarget.z + target.z};
  camera_.view = LookAtLH(eye, target, camera_.up);
  if (device_) device_->SetTransform(TransformKind::View, camera_.view);
}

void MOGraSystem::SetScreenSize(int width, int height) {
  screenWidth_ = width;
  screenHeight_ = height;
}

void MOGraSystem::BeginFrame() {
  if (!device_) return;
  if (deviceLost_) {
    const Result level = device_->TestCooperativeLevel();
    if (level == Result::DeviceLost) return;
    if (level == Result::DeviceNotReset) {
      // A failed reset leaves deviceLost_ set, so the next frame tries again. The pause follows
      // either outcome.
      if (ResetDevice() == Result::Ok) deviceLost_ = 0;
      plat::SleepMs(kSleepAfterResetMs);
    } else if (level == Result::Ok) {
      deviceLost_ = 0;  // someone else reset it (a display-mode change)
    }
  }
  // Colour is not cleared, so the layers have to cover the whole picture themselves.
  device_->Clear(kClearZBuffer | kClearStencil, 0, 1.0f, 0);
  device_->BeginScene();
}

void MOGraSystem::EndFrame() {
  if (device_) {
    device_->EndScene();
    if (device_->Present() != Result::Ok) {
      const Result level = device_->TestCooperativeLevel();
      if (level == Result::DeviceLost) {
        deviceLost_ = 1;
      } else if (level == Result::DeviceNotReset) {
        // The movie is stopped before the reset and restarted after it even when the reset failed;
        // deviceLost_ then hands the retry to BeginFrame.
        MOGraphicsHost& host = MOGraphicsHost::Get();
        host.StopMovieForReset();
        const Result reset = ResetDevice();
        host.RestartMovieAfterReset();
        deviceLost_ = reset == Result::Ok ? 0 : 1;
      }
    }
  }
  // Whole ticks since the last counted one; the part of a tick not yet
  // complete is carried into the next frame. Unsigned, so the wrap of the
  // clock is harmless.
  const uint32_t now = plat::TimeMs();
  // Makes the first call measure 0 ticks instead of the whole time since the clock's zero.
  if (!tickStarted_) {
    lastTickTime_ = now;
    tickStarted_ = true;
  }
  // 35 ms since the last tick give 4 ticks, and lastTickTime_ is set 3 ms back so that those 3
  // count next time. With 5 ms the result is 0 ticks and lastTickTime_ keeps its value.
  const uint32_t d = now - lastTickTime_;
  frameTicks_ = static_cast<float>(d / kTickMs);
  lastTickTime_ = now - d % kTickMs;
}

Result MOGraSystem::ResetDevice() {
  if (!device_) return Result::InvalidCall;
  const Result r = device_->Reset(presentParams_);
  // A reset loses render states and transforms, so they are set again. This happens whatever r is;
  // callers judge by the result.
  SetDefaultStates();
  return r;
}

void MOGraSystem::Release() {
  device_.reset();
  d3d_.reset();
}

void MOGraSystem::ResetForTests() {
  Release();
  deviceLost_ = 0;
  frameTicks_ = 0;
  lastTickTime_ = 0;
  tickStarted_ = false;
  presentParams_ = PresentParams{};
  screenWidth_ = 0;
  screenHeight_ = 0;
  camera_ = MOGraCamera{};
}
