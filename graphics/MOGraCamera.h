// The camera of the device's transforms. Layers are drawn with pre-transformed
// vertices, so it never changes the picture.
#pragma once

#include "platform/GfxTypes.h"

struct MOGraCamera {
  plat::gfx::Vec3 eye{0, 0, 0};     // relative to the target
  plat::gfx::Vec3 target{0, 0, 0};
  plat::gfx::Vec3 up{0, 1, 0};
  float fieldOfView = 0;            // degrees
  float aspect = 0;
  float nearPlane = 0;
  float farPlane = 0;
  plat::gfx::Matrix projection = plat::gfx::Matrix::Identity();
  plat::gfx::Matrix view = plat::gfx::Matrix::Identity();
};
