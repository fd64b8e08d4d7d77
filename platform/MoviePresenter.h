// The video renderer's two sides: the presenter the game plugs into it (which
// owns the frame surfaces and shows the frames) and the notify interface the
// renderer hands the presenter (which makes surfaces).
//
// Threads: InitSurfaces, TerminateSurfaces and Begin/EndPresenting are called
// on the thread that drives the graph (Render, Run, Pause, Stop, destruction);
// GetSurface and PresentFrame on the graph's decoding thread. Calls from the
// two threads may overlap, so a presenter guards its state with a lock.
//
// Surfaces: the renderer writes a frame into the surface GetSurface gave it
// and then calls PresentFrame with it; the presenter reads it during that call.
// With two or more surfaces, the renderer takes them in turn and never writes
// the surface of the last frame it presented, so a presenter may also read
// that surface later, under its lock, until the next PresentFrame.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/MovieTypes.h"

namespace plat {

class MovieSurfaceNotify {
 public:
  virtual ~MovieSurfaceNotify() = default;
  // Makes `*count` surfaces (1 to kMaxMovieSurfaces) of info's size, format
  // and flags into `surfaces` (resized to the count). InvalidParam for null
  // pointers, a count out of range, a side of 0 or above
  // kMaxMovieSurfaceSide, a format other than X8R8G8B8 or unknown flags;
  // OutOfMemory when the memory cannot be had. Callable from any thread.
  virtual MovieResult AllocateSurfaces(MovieAllocationInfo* info, uint32_t* count,
                                       std::vector<std::shared_ptr<MovieSurface>>* surfaces) = 0;
};

class MoviePresenter {
 public:
  virtual ~MoviePresenter() = default;

  // The renderer connects to a video stream: `info` holds the video's size
  // and the format, `*bufferCount` the surfaces it would like (2). The
  // presenter makes its surfaces (through the notify interface) and may
  // change the count; anything but Ok makes Render fail with that result.
  virtual MovieResult InitSurfaces(uintptr_t userId, MovieAllocationInfo* info, uint32_t* bufferCount) = 0;
  // The renderer lets go of the surfaces (the graph is destroyed).
  virtual MovieResult TerminateSurfaces(uintptr_t userId) = 0;
  // The surface to write frame `index` (0 to bufferCount - 1) into. A failure
  // or a surface smaller than the video skips the frame.
  virtual MovieResult GetSurface(uintptr_t userId, uint32_t index, std::shared_ptr<MovieSurface>* surface) = 0;
  // Not called by the renderer: the presenter's owner hands it the
  // renderer's notify interface before the file is rendered.
  virtual MovieResult SetNotify(std::shared_ptr<MovieSurfaceNotify> notify) = 0;

  // The graph leaves the stopped state (Run or Pause); a failure makes that
  // call fail with the result, and the graph stays stopped.
  virtual MovieResult BeginPresenting(uintptr_t userId) = 0;
  // The graph stops.
  virtual MovieResult EndPresenting(uintptr_t userId) = 0;
  // One frame, in time order. The result is not consulted.
  virtual MovieResult PresentFrame(uintptr_t userId, const MovieFrameInfo* info) = 0;
};

}  // namespace plat
