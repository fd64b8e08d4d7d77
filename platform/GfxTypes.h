// Value types of the graphics device: results, formats, states, vertices.
#pragma once

#include <cstdint>

namespace plat::gfx {

enum class Result : int32_t {
  Ok = 0,
  Fail,            // generic failure (bad data, unreadable file)
  InvalidCall,     // a bad argument or a call in the wrong state
  NotAvailable,    // the device type or format is not offered
  OutOfMemory,
  DeviceLost,      // the device is lost and cannot be reset yet
  DeviceNotReset,  // the device is lost and can be reset now
};

inline bool Succeeded(Result r) { return r == Result::Ok; }
const char* ResultName(Result r);

enum class Format : uint32_t {
  Unknown = 0,
  X8R8G8B8,  // 32-bit, blue in the lowest byte, top byte unused
  A8R8G8B8,  // 32-bit, blue in the lowest byte, alpha in the top byte
  D24S8,     // depth-stencil: only the 8-bit stencil is kept
};

// The hardware device is never offered; the software rasteriser answers as
// the reference device.
enum class DeviceType : uint32_t { Hardware, Reference };

// Device creation behaviour (bits). Accepted and stored; vertex processing is
// always done in software.
enum CreateFlags : uint32_t {
  kCreateHardwareVertexProcessing = 0x1,
  kCreateSoftwareVertexProcessing = 0x2,
  kCreateMultithreaded = 0x4,
};

enum class Usage : uint32_t { None = 0, DepthStencil = 1, RenderTarget = 2 };
enum class ResourceType : uint32_t { Surface, Texture };

struct DisplayMode {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t refreshRate = 0;
  Format format = Format::X8R8G8B8;
};

class PresentTarget;

enum class PresentInterval : uint32_t {
  Default,    // waits for the vertical retrace
  Immediate,  // does not wait
};

// The parameters of the device's back buffer and presentation.
struct PresentParams {
  uint32_t backBufferWidth = 0;
  uint32_t backBufferHeight = 0;
  Format backBufferFormat = Format::X8R8G8B8;
  uint32_t backBufferCount = 1;  // 0 counts as 1; at most 1
  bool windowed = true;
  bool autoDepthStencil = false;
  Format depthStencilFormat = Format::Unknown;  // D24S8 when autoDepthStencil
  bool lockableBackBuffer = false;              // required by LockBackBuffer
  uint32_t refreshRate = 0;
  PresentInterval interval = PresentInterval::Default;
  // Where Present shows the picture; null presents nowhere (the back buffer
  // still holds the picture). Not owned.
  PresentTarget* target = nullptr;
};

// One pre-transformed vertex: position in back-buffer pixels, depth, 1/w,
// ARGB diffuse colour, texture coordinates. 28 bytes, as the layer records store it.
struct Vertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};
static_assert(sizeof(Vertex) == 28);

enum ClearFlags : uint32_t {
  kClearTarget = 0x1,
  kClearZBuffer = 0x2,
  kClearStencil = 0x4,
};

enum class RenderState : uint32_t {
  AlphaTestEnable,
  AlphaFunc,         // Compare
  AlphaRef,          // 0..255
  ShadeMode,         // ShadeMode (stored; flat shading is drawn)
  Lighting,          // stored
  Ambient,           // stored
  DitherEnable,      // stored
  SpecularEnable,    // stored
  FillMode,          // FillMode (stored; solid is drawn)
  ZEnable,           // stored: every draw passes the depth test
  ZWriteEnable,      // stored
  StencilEnable,
  StencilFunc,       // Compare
  StencilRef,
  StencilMask,       // read mask
  StencilWriteMask,
  StencilFail,       // StencilOp
  StencilZFail,      // StencilOp (never applies: the depth test always passes)
  StencilPass,       // StencilOp
  CullMode,          // Cull
  AlphaBlendEnable,
  SrcBlend,          // Blend
  DestBlend,         // Blend
  Count
};

enum class Compare : uint32_t { Never = 1, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
enum class StencilOp : uint32_t { Keep = 1, Zero, Replace };
enum class Cull : uint32_t { None = 1, Clockwise, CounterClockwise };
enum class Blend : uint32_t { Zero = 1, One, SrcAlpha, InvSrcAlpha };
enum class ShadeMode : uint32_t { Flat = 1, Gouraud };
enum class FillMode : uint32_t { Point = 1, Wireframe, Solid };

// Texture stage 0 operations; the arguments are fixed: texture, then diffuse.
enum class TextureStageState : uint32_t { ColorOp, AlphaOp, Count };
enum class TextureOp : uint32_t {
  SelectTexture = 2,  // the texture alone
  Modulate = 4,       // texture times diffuse
};

enum class SamplerState : uint32_t { MagFilter, MinFilter, MipFilter, Count };
enum class Filter : uint32_t { None = 0, Point, Linear };

enum class TransformKind : uint32_t { World, View, Projection, Count };

// Row-major 4x4 matrix, row vectors (v' = v M), as the left-handed helpers build it.
struct Matrix {
  float m[4][4];
  static Matrix Identity();
};
struct Vec3 {
  float x, y, z;
};

// A left-handed perspective projection; fovY in radians.
Matrix PerspectiveFovLH(float fovY, float aspect, float zNear, float zFar);
// A left-handed view matrix looking from eye at target.
Matrix LookAtLH(const Vec3& eye, const Vec3& target, const Vec3& up);

// A locked picture: rows of 32-bit pixels `pitch` bytes apart.
struct LockedRect {
  int pitch = 0;
  void* bits = nullptr;
};

// Rows top .. bottom - 1 of a picture, across its whole width.
struct RowRange {
  uint32_t top = 0, bottom = 0;
};

enum LockFlags : uint32_t {
  kLockReadOnly = 0x1,
  kLockNoSysLock = 0x2,  // accepted; no effect
};

}  // namespace plat::gfx
