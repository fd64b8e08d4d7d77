// The movie player: one movie file at a time, its pictures through a
// renderless video renderer into the presenter (CAllocator), which shows them
// on the movie layer 502, its sound through the movie graph's own sound
// device. Everything runs on the user-interface thread.
//
// The movie requests use it as: Open (window), Play (path, loop), then Update
// once a frame until it answers 0 (the movie is over); Stop (1) closes the
// player but keeps the name and position, so that Open and Play of the same
// movie go on from there; Stop (0) forgets them.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/MessageQueue.h"
#include "platform/MovieTypes.h"

namespace plat {
class MovieGraph;
class MovieVideoRenderer;
}  // namespace plat

class CAllocator;

class GDShow {
 public:
  static constexpr int kPathSize = 260;  // the movie name, its terminator included

  GDShow();
  virtual ~GDShow();
  GDShow(const GDShow&) = delete;
  GDShow& operator=(const GDShow&) = delete;

  // Ok when already open; otherwise builds the graph with a presenter on the
  // game's device, and closes again when that fails (the result).
  plat::MovieResult Open(plat::WindowHandle window);
  // Renders the movie (Shift-JIS game path) and runs it from the start, or
  // from the kept position when it is the movie Stop (1) left. A loaded movie
  // is closed first. InvalidCall when the player is not open, InvalidParam
  // for a null path or one of kPathSize bytes or more; a movie that cannot
  // be rendered or run closes the player and answers the failure.
  plat::MovieResult Play(const char* path, int loop);
  // Once a frame: yields 1 ms, then handles the movie's events: at its end a
  // looping movie starts again, another one is stopped and the player closed.
  // 0 when no movie is open, 1 while one is (also in the call that closed it
  // at its end), 2 when an event cannot be freed.
  int Update();
  // keep 1: remember the position (and the name) for the next Play; 0:
  // forget both. Stops the movie and closes the player.
  void Stop(int keep);
  // -10000 (silent) to 0 (full), in 1/100 dB; false outside the range or
  // when the movie refuses it; true with no movie.
  bool SetVolume(int32_t volume);
  // Lets go of the movie, the presenter (freeing the movie layer) and the graph.
  void Close();
  uint8_t GetLoopFlag() const { return loop_; }

  // A movie with pictures is loaded: only then does drawing the movie layer
  // wait for a frame.
  bool IsVideoOpen() const { return open_ && videoOpen_; }
  // Tests and tools: the graph of the open player, else null.
  plat::MovieGraph* GetGraph() const { return graph_.get(); }
  // Tests: closed, with nothing kept.
  void ResetForTests();

 private:
  plat::MovieResult BuildGraph();
  // Polls the graph until the frame at its position is ready, at most 1 s.
  void WaitUntilReady();

  plat::WindowHandle window_ = nullptr;
  // The graph block.
  std::unique_ptr<plat::MovieGraph> graph_;
  std::shared_ptr<plat::MovieVideoRenderer> renderer_;
  std::shared_ptr<CAllocator> allocator_;

  bool componentsStarted_ = false;
  uint8_t open_ = 0;
  uint8_t loop_ = 0;
  bool loaded_ = false;     // a file has been rendered into the graph
  bool videoOpen_ = false;  // and its pictures reach the presenter
  char movieName_[kPathSize] = {};
  int64_t keptPosition_ = 0;  // 100 ns units; 0: from the start
};

extern GDShow g_dshow;
