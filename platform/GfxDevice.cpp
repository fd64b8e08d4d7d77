/*
 * Implements a drawing device in software: its calls check their arguments and keep state, while a
 * Rasterizer does the pixel work. Adapter::CreateDevice builds a Device and runs Apply, which
 * sizes the buffers and resets the states. Between BeginScene and EndScene, DrawTriangleFan packs
 * the current states into a PixelState and records the fan; a flush at the end of the scene, at
 * Present, or before a lock or save carries out what was recorded. After InjectDeviceLost, draws
 * and clears are accepted without effect until InjectDeviceResettable and then a successful Reset
 * bring the device back.
 */
#include "platform/GfxDevice.h"

#include <cmath>

#include "platform/GfxRaster.h"
#include "platform/GfxWindow.h"
#include "platform/Headless.h"
#include "platform/PictureFile.h"

namespace plat::gfx {

const char* ResultName(Result r) {
  switch (r) {
    case Result::Ok: return "Ok";
    case Result::Fail: return "Fail";
    case Result::InvalidCall: return "InvalidCall";
    case Result::NotAvailable: return "NotAvailable";
    case Result::OutOfMemory: return "OutOfMemory";
    case Result::DeviceLost: return "DeviceLost";
    case Result::DeviceNotReset: return "DeviceNotReset";
  }
  // Reached for a value outside the enumeration.
  return "?";
}

Matrix Matrix::Identity() {
  Matrix m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

// Builds a matrix for row vectors: entry [2][3] copies the view depth into w. With zNear 1 and
// zFar 100, depth 1 gives z = 0 and depth 100 gives 100 / 100 = 1. The aspect must not be zero,
// nor the two planes equal.
Matrix PerspectiveFovLH(float fovY, float aspect, float zNear, float zFar) {
  Matrix m{};
  // A field of view of 90 degrees gives a scale of 1; an aspect of 4:3 then makes xScale 0.75.
  float yScale = 1.0f / std::tan(fovY / 2.0f);
  float xScale = yScale / aspect;
  m.m[0][0] = xScale;
  m.m[1][1] = yScale;
  m.m[2][2] = zFar / (zFar - zNear);
  m.m[2][3] = 1.0f;
  m.m[3][2] = -zNear * zFar / (zFar - zNear);
  return m;
}

Matrix LookAtLH(const Vec3& eye, const Vec3& target, const Vec3& up) {
  auto sub = [](Vec3 a, Vec3 b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; };
  auto cross = [](Vec3 a, Vec3 b) { return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; };
  auto dot = [](Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
  auto norm = [&](Vec3 a) {
    float l = std::sqrt(dot(a, a));
    // A zero vector is returned as it is, avoiding a division by zero. That happens when eye and
    // target coincide or up is parallel to the view.
    return l > 0 ? Vec3{a.x / l, a.y / l, a.z / l} : a;
  };
  Vec3 z = norm(sub(target, eye));
  Vec3 x = norm(cross(up, z));
  // Needs no normalising: z and x are already unit vectors at right angles.
  Vec3 y = cross(z, x);
  Matrix m = Matrix::Identity();
  // The camera axes form the columns, which is the inverse of the camera's rotation.
  m.m[0][0] = x.x; m.m[0][1] = y.x; m.m[0][2] = z.x;
  m.m[1][0] = x.y; m.m[1][1] = y.y; m.m[1][2] = z.y;
  m.m[2][0] = x.z; m.m[2][1] = y.z; m.m[2][2] = z.z;
  // Moves the eye to the origin. For an eye at (0, 0, -5) looking at the origin, [3][2] is 5, so
  // the target lies at depth 5.
  m.m[3][0] = -dot(x, eye);
  m.m[3][1] = -dot(y, eye);
  m.m[3][2] = -dot(z, eye);
  return m;
}

// ---- adapter ---------------------------------------------------------------

Result Adapter::GetDisplayMode(DisplayMode* out) const {
  if (!out) return Result::InvalidCall;
  // Without a desktop to ask, or when asking fails, a fixed mode is reported, so the call succeeds
  // for any non-null pointer.
  if (!plat::IsHeadless() && DesktopDisplayMode(out)) return Result::Ok;
  *out = DisplayMode{1920, 1080, 60, Format::X8R8G8B8};
  return Result::Ok;
}

Result Adapter::CheckDeviceFormat(DeviceType, Format adapterFormat, Usage usage, ResourceType resource,
                                  Format format) const {
  // The device type plays no part in the answer; CreateDevice and CheckDepthStencilMatch are where
  // it is tested.
  if (adapterFormat != Format::X8R8G8B8) return Result::NotAvailable;
  switch (usage) {
    case Usage::DepthStencil:
      // Depth-stencil storage is offered as a surface, not as a texture.
      return resource == ResourceType::Surface && format == Format::D24S8 ? Result::Ok : Result::NotAvailable;
    case Usage::RenderTarget:
      return format == Format::X8R8G8B8 ? Result::Ok : Result::NotAvailable;
    case Usage::None:
      return format == Format::X8R8G8B8 || format == Format::A8R8G8B8 ? Result::Ok : Result::NotAvailable;
  }
  // Catches a usage value that matches none of the cases.
  return Result::NotAvailable;
}

Result Adapter::CheckDepthStencilMatch(DeviceType type, Format adapterFormat, Format renderTarget,
                                       Format depthStencil) const {
  if (type != DeviceType::Reference) return Result::NotAvailable;
  return adapterFormat == Format::X8R8G8B8 && renderTarget == Format::X8R8G8B8 && depthStencil == Format::D24S8
             ? Result::Ok
             : Result::NotAvailable;
}

Result Adapter::CreateDevice(DeviceType type, uint32_t createFlags, const PresentParams& params,
                             std::unique_ptr<Device>* out) const {
  if (!out) return Result::InvalidCall;
  // Cleared first, so the caller holds no device after a failure.
  out->reset();
  if (type != DeviceType::Reference) return Result::NotAvailable;
  // Exactly the software flag must be set: both flags or neither is an invalid call. Other
  // creation flags are ignored.
  const uint32_t vp = createFlags & (kCreateHardwareVertexProcessing | kCreateSoftwareVertexProcessing);
  if (vp != kCreateSoftwareVertexProcessing) return Result::InvalidCall;
  std::unique_ptr<Device> device(new Device());
  Result r = device->Apply(params);
  // The half-built device is destroyed on return.
  if (r != Result::Ok) return r;
  *out = std::move(device);
  return Result::Ok;
}

// ---- device ----------------------------------------------------------------

namespace {

// Tells whether Apply can use the parameters. A back buffer count of 0 passes, and Apply turns it
// into 1; the depth format matters just when a depth-stencil buffer is asked for.
bool ValidParams(const PresentParams& p) {
  if (p.backBufferWidth == 0 || p.backBufferHeight == 0) return false;
  if (p.backBufferWidth > kMaxTextureSize || p.backBufferHeight > kMaxTextureSize) return false;
  if (p.backBufferFormat != Format::X8R8G8B8) return false;
  if (p.backBufferCount > 1) return false;
  if (p.autoDepthStencil && p.depthStencilFormat != Format::D24S8) return false;
  return true;
}

bool ValidCompare(uint32_t v) { return v >= 1 && v <= 8; }

}  // namespace

Device::Device() : raster_(std::make_unique<detail::Rasterizer>()) {
  raster_->SetThreads(0);
  raster_->SetBudgetUs(kDefaultDrawBudgetUs);
  // Gives the states values before any parameters exist; Apply repeats it with the real ones.
  ResetStates();
}

Device::~Device() {
  // Gives back the reference SetTexture took.
  if (texture_) texture_->Release();
}

// Shared by creation and Reset. Checking and resizing come before params_ is replaced, so a
// failure leaves the old parameters and states in place.
Result Device::Apply(const PresentParams& params) {
  if (!ValidParams(params)) return Result::InvalidCall;
  if (!raster_->Resize(params.backBufferWidth, params.backBufferHeight)) return Result::OutOfMemory;
  params_ = params;
  if (params_.backBufferCount == 0) params_.backBufferCount = 1;
  // The target is optional; without one the device draws into its own buffer and shows nothing.
  if (params_.target) params_.target->Configure(params_.backBufferWidth, params_.backBufferHeight, params_.windowed);
  ResetStates();
  return Result::Ok;
}

// Puts back the default states, transforms and empty texture slot. It reads params_ for the
// default of ZEnable, so Apply stores the parameters first.
void Device::ResetStates() {
  auto set = [this](RenderState s, uint32_t v) { renderStates_[static_cast<int>(s)] = v; };
  set(RenderState::AlphaTestEnable, 0);
  set(RenderState::AlphaFunc, static_cast<uint32_t>(Compare::Always));
  set(RenderState::AlphaRef, 0);
  set(RenderState::ShadeMode, static_cast<uint32_t>(ShadeMode::Gouraud));
  set(RenderState::Lighting, 1);
  set(RenderState::Ambient, 0);
  set(RenderState::DitherEnable, 0);
  set(RenderState::SpecularEnable, 0);
  set(RenderState::FillMode, static_cast<uint32_t>(FillMode::Solid));
  set(RenderState::ZEnable, params_.autoDepthStencil ? 1 : 0);
  set(RenderState::ZWriteEnable, 1);
  set(RenderState::StencilEnable, 0);
  set(RenderState::StencilFunc, static_cast<uint32_t>(Compare::Always));
  set(RenderState::StencilRef, 0);
  set(RenderState::StencilMask, 0xFFFFFFFFu);
  set(RenderState::StencilWriteMask, 0xFFFFFFFFu);
  set(RenderState::StencilFail, static_cast<uint32_t>(StencilOp::Keep));
  set(RenderState::StencilZFail, static_cast<uint32_t>(StencilOp::Keep));
  set(RenderState::StencilPass, static_cast<uint32_t>(StencilOp::Keep));
  set(RenderState::CullMode, static_cast<uint32_t>(Cull::CounterClockwise));
  set(RenderState::AlphaBlendEnable, 0);
  set(RenderState::SrcBlend, static_cast<uint32_t>(Blend::One));
  set(RenderState::DestBlend, static_cast<uint32_t>(Blend::Zero));
  stageStates_[static_cast<int>(TextureStageState::ColorOp)] = TextureOp::Modulate;
  stageStates_[static_cast<int>(TextureStageState::AlphaOp)] = TextureOp::SelectTexture;
  samplerStates_[static_cast<int>(SamplerState::MagFilter)] = Filter::Point;
  samplerStates_[static_cast<int>(SamplerState::MinFilter)] = Filter::Point;
  samplerStates_[static_cast<int>(SamplerState::MipFilter)] = Filter::None;
  for (auto& m : transforms_) m = Matrix::Identity();
  // Unbinding here also drops the reference, so a texture does not stay alive through a reset.
  if (texture_) {
    texture_->Release();
    texture_ = nullptr;
  }
}

Result Device::TestCooperativeLevel() const {
  switch (state_.load(std::memory_order_acquire)) {
    case State::Operational: return Result::Ok;
    case State::Lost: return Result::DeviceLost;
    case State::NotReset: return Result::DeviceNotReset;
  }
  return Result::Ok;
}

void Device::InjectDeviceLost() {
  // The state changes first, so that draws and clears which check it from now on record nothing.
  state_.store(State::Lost, std::memory_order_release);
  // Clears made outside a scene count as done; a scene's work is dropped.
  raster_->DiscardScene();
  raster_->Flush();
}

void Device::InjectDeviceResettable() {
  State expected = State::Lost;
  // Moves on from Lost alone. In any other state the exchange fails and the device stays as it
  // was.
  state_.compare_exchange_strong(expected, State::NotReset, std::memory_order_acq_rel);
}

// Ends any open scene or lock and applies new parameters. It is refused while the device is Lost,
// but works on a device that is NotReset or still Operational.
Result Device::Reset(const PresentParams& params) {
  if (state_.load(std::memory_order_acquire) == State::Lost) return Result::DeviceLost;
  inScene_ = false;
  backBufferLocked_ = false;
  // The scene is dropped before the flush, which would otherwise carry it out.
  raster_->DiscardScene();
  raster_->Flush();
  Result r = Apply(params);
  if (r != Result::Ok) {
    // A failed reset leaves the device unusable but resettable, so the caller can try again with
    // other parameters.
    state_.store(State::NotReset, std::memory_order_release);
    return r;
  }
  state_.store(State::Operational, std::memory_order_release);
  return Result::Ok;
}

// Scenes do not nest. The device state is not checked, so a scene can be opened and closed on a
// lost device.
Result Device::BeginScene() {
  if (inScene_) return Result::InvalidCall;
  inScene_ = true;
  raster_->MarkScene();
  return Result::Ok;
}

Result Device::EndScene() {
  if (!inScene_) return Result::InvalidCall;
  inScene_ = false;
  raster_->Flush();
  return Result::Ok;
}

// Brings recorded work up to date and hands the picture to the target. Lost and NotReset both
// report DeviceLost here; TestCooperativeLevel tells them apart.
Result Device::Present() {
  if (state_.load(std::memory_order_acquire) != State::Operational) return Result::DeviceLost;
  raster_->Flush();
  // Taken after the flush, so that the rows just drawn are included.
  raster_->TakeChangedRows(&changedRows_);
  if (params_.target &&
      !params_.target->Show(raster_->Color(), raster_->Width(), raster_->Height(),
                            params_.interval == PresentInterval::Default, changedRows_))
    return Result::Fail;
  return Result::Ok;
}

Result Device::Clear(uint32_t flags, uint32_t color, float, uint32_t stencil) {
  if (flags == 0 || (flags & ~(kClearTarget | kClearZBuffer | kClearStencil))) return Result::InvalidCall;
  // Depth and stencil exist just when the parameters asked for a depth-stencil buffer.
  if ((flags & (kClearZBuffer | kClearStencil)) && !params_.autoDepthStencil) return Result::InvalidCall;
  // Comes after the argument checks, so wrong flags are reported even on a lost device.
  if (state_.load(std::memory_order_acquire) != State::Operational) return Result::Ok;
  // The depth flag is accepted but not passed on, so a clear of depth alone records nothing and
  // returns Ok. The colour's alpha is forced to full: 0x00112233 is recorded as 0xFF112233.
  uint32_t kept = flags & (kClearTarget | kClearStencil);
  // Carried out by the next flush (end of scene, present, lock or save),
  // with the bands of the scene that follows.
  if (kept) raster_->RecordClear(kept, color | 0xFF000000u, static_cast<uint8_t>(stencil));
  return Result::Ok;
}

// Checks the value against the range of its state before storing it, so a refused call keeps the
// old value. DrawTriangleFan relies on this when it casts the numbers back to enumerations.
Result Device::SetRenderState(RenderState state, uint32_t value) {
  const int index = static_cast<int>(state);
  if (index < 0 || index >= static_cast<int>(RenderState::Count)) return Result::InvalidCall;
  switch (state) {
    case RenderState::AlphaFunc:
    case RenderState::StencilFunc:
      if (!ValidCompare(value)) return Result::InvalidCall;
      break;
    case RenderState::StencilFail:
    case RenderState::StencilZFail:
    case RenderState::StencilPass:
      if (value < 1 || value > 3) return Result::InvalidCall;
      break;
    case RenderState::CullMode:
    case RenderState::FillMode:
      if (value < 1 || value > 3) return Result::InvalidCall;
      break;
    case RenderState::ShadeMode:
      if (value < 1 || value > 2) return Result::InvalidCall;
      break;
    case RenderState::SrcBlend:
    case RenderState::DestBlend:
      // Wider than what can be drawn: the pair of factors is judged in DrawTriangleFan, since the
      // two are set one at a time.
      if (value < 1 || value > 4) return Result::InvalidCall;
      break;
    case RenderState::AlphaRef:
      if (value > 255) return Result::InvalidCall;
      break;
    // The remaining states take any value; switches count as on when not zero.
    default:
      break;
  }
  renderStates_[index] = value;
  return Result::Ok;
}

uint32_t Device::GetRenderState(RenderState state) const {
  const int index = static_cast<int>(state);
  // An unknown state reads as 0, which is also a valid value for many states.
  if (index < 0 || index >= static_cast<int>(RenderState::Count)) return 0;
  return renderStates_[index];
}

Result Device::SetTextureStageState(uint32_t stage, TextureStageState state, TextureOp op) {
  // There is one texture stage, number 0. The unsigned comparison also rejects negative state
  // values.
  if (stage != 0 || static_cast<uint32_t>(state) >= static_cast<uint32_t>(TextureStageState::Count))
    return Result::InvalidCall;
  if (op != TextureOp::Modulate && op != TextureOp::SelectTexture) return Result::InvalidCall;
  stageStates_[static_cast<int>(state)] = op;
  return Result::Ok;
}

TextureOp Device::GetTextureStageState(uint32_t stage, TextureStageState state) const {
  if (stage != 0 || static_cast<uint32_t>(state) >= static_cast<uint32_t>(TextureStageState::Count))
    return TextureOp::Modulate;
  return stageStates_[static_cast<int>(state)];
}

Result Device::SetSamplerState(uint32_t sampler, SamplerState state, Filter filter) {
  if (sampler != 0 || static_cast<uint32_t>(state) >= static_cast<uint32_t>(SamplerState::Count))
    return Result::InvalidCall;
  if (static_cast<uint32_t>(filter) > static_cast<uint32_t>(Filter::Linear)) return Result::InvalidCall;
  // None is a valid choice for mipmaps alone; magnification and minification need a real filter.
  if (filter == Filter::None && state != SamplerState::MipFilter) return Result::InvalidCall;
  samplerStates_[static_cast<int>(state)] = filter;
  return Result::Ok;
}

Filter Device::GetSamplerState(uint32_t sampler, SamplerState state) const {
  if (sampler != 0 || static_cast<uint32_t>(state) >= static_cast<uint32_t>(SamplerState::Count)) return Filter::None;
  return samplerStates_[static_cast<int>(state)];
}

Result Device::SetTexture(uint32_t stage, Texture* texture) {
  if (stage != 0) return Result::InvalidCall;
  // Binding the same texture again leaves its reference count alone.
  if (texture == texture_) return Result::Ok;
  // The device holds a reference to the bound texture. A null pointer unbinds it.
  if (texture) texture->AddRef();
  if (texture_) texture_->Release();
  texture_ = texture;
  return Result::Ok;
}

// The pointer is lent: no reference is added for the caller.
Texture* Device::GetTexture(uint32_t stage) const { return stage == 0 ? texture_ : nullptr; }

Result Device::SetTransform(TransformKind kind, const Matrix& m) {
  if (static_cast<uint32_t>(kind) >= static_cast<uint32_t>(TransformKind::Count)) return Result::InvalidCall;
  transforms_[static_cast<int>(kind)] = m;
  return Result::Ok;
}

Result Device::GetTransform(TransformKind kind, Matrix* out) const {
  if (!out || static_cast<uint32_t>(kind) >= static_cast<uint32_t>(TransformKind::Count)) return Result::InvalidCall;
  *out = transforms_[static_cast<int>(kind)];
  return Result::Ok;
}

// Copies the states that matter into a PixelState and records the fan with it, so later state
// changes do not affect this draw. The stored transforms are not passed along.
Result Device::DrawTriangleFan(uint32_t triangleCount, const Vertex* vertices) {
  if (!inScene_ || !vertices || triangleCount == 0) return Result::InvalidCall;
  auto rs = [this](RenderState s) { return renderStates_[static_cast<int>(s)]; };
  detail::PixelState ps;
  if (rs(RenderState::AlphaBlendEnable)) {
    auto src = static_cast<Blend>(rs(RenderState::SrcBlend)), dst = static_cast<Blend>(rs(RenderState::DestBlend));
    // Two pairs of factors can be drawn: source alpha with its inverse, and One with Zero, which
    // simply replaces the pixel and needs no blending.
    if (src == Blend::SrcAlpha && dst == Blend::InvSrcAlpha) ps.blend = true;
    else if (!(src == Blend::One && dst == Blend::Zero)) return Result::InvalidCall;
  }
  // Comes after the checks, so an invalid call fails the same way whether or not the device is
  // lost.
  if (state_.load(std::memory_order_acquire) != State::Operational) return Result::Ok;
  // States that play no part keep their defaults, so that draws alike in
  // effect are alike in state.
  ps.alphaTest = rs(RenderState::AlphaTestEnable) != 0;
  if (ps.alphaTest) {
    ps.alphaFunc = static_cast<Compare>(rs(RenderState::AlphaFunc));
    ps.alphaRef = static_cast<uint8_t>(rs(RenderState::AlphaRef));
  }
  // Without a depth-stencil buffer the stencil test counts as off, whatever the state says.
  ps.stencil = rs(RenderState::StencilEnable) != 0 && params_.autoDepthStencil;
  if (ps.stencil) {
    ps.stencilFunc = static_cast<Compare>(rs(RenderState::StencilFunc));
    ps.stencilRef = static_cast<uint8_t>(rs(RenderState::StencilRef));
    // Masks and reference are cut to the 8 bits of the stencil, so the default 0xFFFFFFFF becomes
    // 0xFF.
    ps.stencilMask = static_cast<uint8_t>(rs(RenderState::StencilMask));
    ps.stencilWriteMask = static_cast<uint8_t>(rs(RenderState::StencilWriteMask));
    ps.stencilFail = static_cast<StencilOp>(rs(RenderState::StencilFail));
    ps.stencilPass = static_cast<StencilOp>(rs(RenderState::StencilPass));
  }
  ps.cull = static_cast<Cull>(rs(RenderState::CullMode));
  ps.modulateColor = stageStates_[static_cast<int>(TextureStageState::ColorOp)] == TextureOp::Modulate;
  ps.modulateAlpha = stageStates_[static_cast<int>(TextureStageState::AlphaOp)] == TextureOp::Modulate;
  // Magnification and minification share one filter; level 0 is the only level.
  if (texture_) ps.linear = samplerStates_[static_cast<int>(SamplerState::MagFilter)] == Filter::Linear;
  return raster_->RecordFan(vertices, triangleCount, ps, texture_);
}

uint32_t Device::BackBufferWidth() const { return raster_->Width(); }
uint32_t Device::BackBufferHeight() const { return raster_->Height(); }

Result Device::LockBackBuffer(LockedRect* out, uint32_t flags) {
  if (!out || !params_.lockableBackBuffer || backBufferLocked_) return Result::InvalidCall;
  // Work recorded so far must be in the buffer before the caller looks at it.
  raster_->Flush();
  // The caller may change pixels directly, so the rasteriser has to be told unless the lock is for
  // reading.
  if (!(flags & kLockReadOnly)) raster_->Invalidate();
  backBufferLocked_ = true;
  // Four bytes a pixel without padding: a width of 640 gives 2560.
  out->pitch = static_cast<int>(raster_->Width() * 4);
  out->bits = raster_->Color();
  return Result::Ok;
}

Result Device::UnlockBackBuffer() {
  if (!backBufferLocked_) return Result::InvalidCall;
  // Nothing is copied back, as the caller was given the colour buffer itself.
  backBufferLocked_ = false;
  return Result::Ok;
}

Result Device::SaveBackBufferToPng(const char* gamePath) {
  // Includes draws and clears that are still waiting. The final false below marks a picture
  // without alpha, as the back buffer is X8R8G8B8.
  raster_->Flush();
  return WritePngFile(gamePath, raster_->Color(), raster_->Width(), raster_->Height(),
                      static_cast<int>(raster_->Width() * 4), false);
}

Result Device::CreateTexture(uint32_t width, uint32_t height, Format format, Texture** out) {
  return Texture::Create(width, height, format, out);
}

// The result pointer is cleared before the file is read, so a failed read leaves null.
// CreateTextureFromMemory follows the same steps with data already loaded.
Result Device::CreateTextureFromFile(const char* gamePath, Texture** out) {
  if (!out) return Result::InvalidCall;
  *out = nullptr;
  Picture picture;
  Result r = ReadPictureFile(gamePath, &picture);
  if (r != Result::Ok) return r;
  // The decoded picture is moved, not copied, and must not be used here afterwards.
  return CreateTextureFromPicture(std::move(picture), out);
}

Result Device::CreateTextureFromMemory(const void* data, size_t size, Texture** out) {
  if (!out) return Result::InvalidCall;
  *out = nullptr;
  Picture picture;
  Result r = DecodePicture(data, size, &picture);
  if (r != Result::Ok) return r;
  return CreateTextureFromPicture(std::move(picture), out);
}

void Device::SetRasterThreads(int threads) { raster_->SetThreads(threads); }
int Device::RasterThreads() const { return raster_->Threads(); }
void Device::SetDrawBudgetUs(uint32_t microseconds) { raster_->SetBudgetUs(microseconds); }
void Device::SetFrameReuse(bool reuse) { raster_->SetReuse(reuse); }

Result SaveTextureToPng(Texture* texture, const char* gamePath) {
  if (!texture) return Result::InvalidCall;
  // The snapshot stays in a local variable so that its pixels last until the file is written.
  auto pixels = texture->Snapshot();
  // Alpha is written for A8R8G8B8 textures alone; in the other format that byte has no meaning.
  return WritePngFile(gamePath, pixels->data.data(), pixels->width, pixels->height,
                      static_cast<int>(pixels->width * 4), texture->GetFormat() == Format::A8R8G8B8);
}

}  // namespace plat::gfx
