// Shared types of the movie layer: results, states, events, frame surfaces.
// Times are in 100 ns units from the start of the movie.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace plat {

// What a movie call reports. Only Ok is complete success; NotReady and
// NoEvent are answers, not errors.
enum class MovieResult {
  Ok,
  NotReady,      // accepted, and completes later (the first frame is still being prepared)
  NoEvent,       // no event is waiting
  Failed,        // a general failure (nothing in the file could be played)
  InvalidParam,  // a null pointer or a value out of range
  InvalidCall,   // not allowed in the current state (no file yet, a second file, ...)
  FileNotFound,  // the movie file does not exist
  BadFormat,     // the file is no movie that can be decoded
  OutOfMemory,
};

// A short fixed name for logs ("ok", "not ready", ...).
const char* MovieResultName(MovieResult r);

constexpr int64_t kMovieUnitsPerSecond = 10000000;
constexpr int64_t kMovieUnitsPerMs = 10000;

enum class MovieState { Stopped, Paused, Running };

enum class MovieEventCode : uint32_t {
  None = 0,
  Complete = 1,  // every stream has played to its end
};

struct MovieEvent {
  MovieEventCode code = MovieEventCode::None;
  intptr_t param1 = 0;
  intptr_t param2 = 0;
};

// The one pixel format of frame surfaces: 32-bit words 0xAARRGGBB in native
// (little-endian) order, so bytes B, G, R, A; the renderer writes alpha 255.
enum class MoviePixelFormat : uint32_t { X8R8G8B8 = 1 };

// What a surface is meant for. All kinds are the same memory surfaces here;
// the flags are kept so a presenter can tell its requests apart.
enum : uint32_t {
  kMovieSurfaceTexture = 1u << 0,
  kMovieSurfaceOffscreen = 1u << 1,
  kMovieSurface3DTarget = 1u << 2,
};

constexpr uint32_t kMaxMovieSurfaceSide = 8192;
constexpr uint32_t kMaxMovieSurfaces = 16;

// A frame buffer: height rows of pitch (= width * 4) bytes.
class MovieSurface {
 public:
  // Throws std::bad_alloc when the memory cannot be had.
  MovieSurface(uint32_t width, uint32_t height, MoviePixelFormat format, uint32_t flags);
  MovieSurface(const MovieSurface&) = delete;
  MovieSurface& operator=(const MovieSurface&) = delete;

  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  uint32_t Pitch() const { return width_ * 4; }
  MoviePixelFormat Format() const { return format_; }
  uint32_t Flags() const { return flags_; }
  uint8_t* Pixels() { return pixels_.get(); }
  const uint8_t* Pixels() const { return pixels_.get(); }
  // The pixel at (x, y) as 0xAARRGGBB.
  uint32_t PixelAt(uint32_t x, uint32_t y) const;

 private:
  struct AlignedFree {
    void operator()(uint8_t* p) const;
  };
  uint32_t width_, height_;
  MoviePixelFormat format_;
  uint32_t flags_;
  std::unique_ptr<uint8_t[], AlignedFree> pixels_;
};

// The renderer's request when it connects (in and out of the presenter's
// InitSurfaces). The presenter may enlarge width and height (to powers of
// two, say) and change the flags; the picture then fills the top-left
// video size of each surface.
struct MovieAllocationInfo {
  uint32_t flags = kMovieSurfaceOffscreen;
  uint32_t width = 0;  // the video's size on the way in
  uint32_t height = 0;
  MoviePixelFormat format = MoviePixelFormat::X8R8G8B8;
};

// One frame handed to the presenter.
struct MovieFrameInfo {
  MovieSurface* surface = nullptr;  // holds the frame, converted
  int64_t start = 0;                // presentation time
  int64_t end = 0;                  // start + the frame's duration
  uint32_t frame = 0;               // start / frame duration, rounded: the frame's number
  uint32_t width = 0;               // the picture's size within the surface
  uint32_t height = 0;
};

}  // namespace plat
