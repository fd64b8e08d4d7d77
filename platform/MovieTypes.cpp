#include "platform/MovieTypes.h"

#include <cstring>
#include <new>

namespace plat {

const char* MovieResultName(MovieResult r) {
  switch (r) {
    case MovieResult::Ok: return "ok";
    case MovieResult::NotReady: return "not ready";
    case MovieResult::NoEvent: return "no event";
    case MovieResult::Failed: return "failed";
    case MovieResult::InvalidParam: return "invalid param";
    case MovieResult::InvalidCall: return "invalid call";
    case MovieResult::FileNotFound: return "file not found";
    case MovieResult::BadFormat: return "bad format";
    case MovieResult::OutOfMemory: return "out of memory";
  }
  return "unknown";
}

namespace {
constexpr std::align_val_t kRowAlign{64};
}

void MovieSurface::AlignedFree::operator()(uint8_t* p) const { ::operator delete[](p, kRowAlign); }

MovieSurface::MovieSurface(uint32_t width, uint32_t height, MoviePixelFormat format, uint32_t flags)
    : width_(width), height_(height), format_(format), flags_(flags) {
  size_t bytes = size_t(width) * height * 4;
  pixels_.reset(static_cast<uint8_t*>(::operator new[](bytes ? bytes : 1, kRowAlign)));
  // Opaque black until the first frame.
  const uint32_t black = 0xFF000000u;
  for (uint32_t x = 0; x < width; ++x) std::memcpy(pixels_.get() + size_t(x) * 4, &black, 4);
  for (uint32_t y = 1; y < height; ++y) std::memcpy(pixels_.get() + size_t(y) * Pitch(), pixels_.get(), Pitch());
}

uint32_t MovieSurface::PixelAt(uint32_t x, uint32_t y) const {
  uint32_t v;
  std::memcpy(&v, pixels_.get() + size_t(y) * Pitch() + size_t(x) * 4, 4);
  return v;
}

}  // namespace plat
