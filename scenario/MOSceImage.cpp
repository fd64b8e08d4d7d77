/*
 * Rejects a decoded image whose header offsets or end bytes do not fit its size.
 */
#include "scenario/MOSceImage.h"

#include "scenario/MOSceOpcode.h"

namespace {

uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

bool MOSceImage::IsValid(const uint8_t* image, uint32_t size, uint32_t* labelOffset, uint32_t* textOffset) {
  if (!image || size <= kCodeStart + 1) return false;
  const uint32_t l = ReadLe32(image + kLabelOffsetAt);
  const uint32_t t = ReadLe32(image + kTextOffsetAt);
  // Bounds both offsets before image[l - 1] is read; the smallest valid image has 10 bytes, with L
  // = T = 9.
  if (l <= kCodeStart || l > t || t >= size) return false;
  if (image[l - 1] != kOpEnd || image[size - 1] != 0) return false;
  if (labelOffset) *labelOffset = l;
  if (textOffset) *textOffset = t;
  return true;
}
