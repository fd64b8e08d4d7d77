// Movie playback: a graph plays one movie file, its pictures through a video
// renderer into the game's presenter, its sound into a buffer of the sound
// mixer, both timed by one clock.
//
// Build order: create the graph and a video renderer, get the renderer's
// notify interface, give the renderer the presenter under a user id and the
// presenter the notify interface, add the renderer, then Render a file.
//
// Threads: one thread (the user-interface thread) drives the graph; no call
// waits for the decoding thread, except GetState with a time-out. A decoding
// thread started by Render reads the file ahead, hands frames to the
// presenter by their times and feeds the sound buffer. Its every wait ends on
// a request, so Stop, SetPosition and destruction never wait for a presenter
// that blocks (destruction waits a bounded time, see ~MovieGraph).
//
// Clock: with sound, the sound buffer's played frames (a capture output that
// a test pulls moves it); without, plat::TimeMs (a driven clock that a test
// moves). Position 0 is the first video frame (the first sound when there is
// no video); sound before it is cut.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/MoviePresenter.h"
#include "platform/MovieTypes.h"

namespace plat {

class SoundDevice;

namespace movie_detail {
struct GraphCore;
struct RendererState;
}  // namespace movie_detail

// The video renderer, renderless: it only converts frames into the
// presenter's surfaces.
class MovieVideoRenderer {
 public:
  static MovieResult Create(std::shared_ptr<MovieVideoRenderer>* out);
  ~MovieVideoRenderer();
  MovieVideoRenderer(const MovieVideoRenderer&) = delete;
  MovieVideoRenderer& operator=(const MovieVideoRenderer&) = delete;

  // The interface that makes surfaces, for the presenter.
  MovieResult GetNotify(std::shared_ptr<MovieSurfaceNotify>* out);
  // The presenter that receives the frames, called with `userId`. Replacing
  // it is refused (InvalidCall) once a file has been rendered through it.
  MovieResult SetPresenter(uintptr_t userId, std::shared_ptr<MoviePresenter> presenter);

 private:
  friend class MovieGraph;
  MovieVideoRenderer();
  std::shared_ptr<movie_detail::RendererState> state_;
};

struct MovieGraphOptions {
  // The device the sound plays on (it must outlive the graph's use of it:
  // buffers outlive devices and then play nowhere). Null: the graph creates
  // one with the default sound device options when a file has sound.
  SoundDevice* sound = nullptr;
};

class MovieGraph {
 public:
  static MovieResult Create(std::unique_ptr<MovieGraph>* out);
  static MovieResult Create(const MovieGraphOptions& options, std::unique_ptr<MovieGraph>* out);
  // Stops the decoding thread and lets go of the presenter (EndPresenting if
  // it was presenting, then TerminateSurfaces). When PresentFrame does not
  // return within about 200 ms, the thread is left to finish that call on its
  // own: it then makes those two calls and releases the presenter itself.
  ~MovieGraph();
  MovieGraph(const MovieGraph&) = delete;
  MovieGraph& operator=(const MovieGraph&) = delete;

  // One renderer per graph, before Render; a renderer belongs to one graph.
  MovieResult AddRenderer(std::shared_ptr<MovieVideoRenderer> renderer);

  // Opens a movie (a Shift-JIS game path, found as plat::File::Open finds files), connects
  // its video to the renderer (the presenter's InitSurfaces runs inside) and
  // its sound to a buffer, and starts reading it ahead in the stopped state.
  // A video stream is skipped without a renderer with a presenter, a sound
  // stream when no sound buffer can be made. FileNotFound, BadFormat (not a
  // movie, or no stream decodes), Failed (nothing could be connected), the
  // presenter's result, or InvalidCall for a second file.
  MovieResult Render(const char* path);

  // States. Run and Pause from the stopped state call BeginPresenting first.
  MovieResult Run();
  MovieResult Pause();  // shows the first frame at the position once
  MovieResult Stop();   // keeps the position; Run goes on from it
  // Stops, and answers Ok once the frame at the position is decoded (or
  // the file has no video to wait for), NotReady before.
  MovieResult StopWhenReady();
  // The state asked for; Ok when the graph has reached it, NotReady while
  // it still prepares (the first frame, or the sound before the clock
  // starts). Waits up to `timeoutMs` of real time for that.
  MovieResult GetState(uint32_t timeoutMs, MovieState* state);

  // Events, queued by the decoding thread; never waits.
  MovieResult GetEvent(MovieEvent* event);  // NoEvent when none waits
  MovieResult FreeEvent(MovieEvent* event);

  // Absolute position in 100 ns units, 0 or more (past the end ends at
  // once). Allowed in every state, also after the end; the graph prepares
  // the frame there and, while running, goes on from it.
  MovieResult SetPosition(int64_t position);
  // The current position and the length (either pointer may be null).
  MovieResult GetPositions(int64_t* current, int64_t* stop);

  // Sound attenuation in 1/100 dB, -10000 (silent) to 0 (full); others are
  // refused with InvalidParam. Kept for a movie without sound.
  MovieResult SetVolume(int32_t volume);
  MovieResult GetVolume(int32_t* volume);

  // For tests: whether the file's streams were connected, and the sound
  // frames written to the buffer and not yet played (a test pulling a
  // capture output keeps its pulls within them, as a real output does).
  bool HasVideo() const;
  bool HasSound() const;
  uint32_t QueuedSoundFrames() const;

 private:
  MovieGraph();
  std::shared_ptr<movie_detail::GraphCore> core_;
};

}  // namespace plat
