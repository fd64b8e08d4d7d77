/*
 * Plays one movie file on a decoding thread, timed by how much sound the ring buffer has played,
 * or by the millisecond clock when there is no sound. Render opens the file, sets up surfaces and
 * sound, queues a seek to 0 and starts the thread. Run, Pause, Stop and SetPosition change the
 * shared GraphCore under its mutex, count a request and wake the thread, which decodes, fills the
 * ring and hands frames to the presenter. A renderer and its presenter have to be in place before
 * Render, which takes its own reference to the presenter.
 */
#include "platform/MovieGraph.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/MovieDecoder.h"
#include "platform/SoundDevice.h"

namespace plat {
namespace movie_detail {

namespace {

// The same value NextAudio reports for an unknown time, so the two can be compared directly.
constexpr int64_t kNoTime = INT64_MIN;
// The decoding thread re-reads the clock this often while it waits for time.
constexpr auto kPollInterval = std::chrono::milliseconds(2);
// How long destruction waits for a presenter call before leaving it behind.
constexpr auto kPresenterGrace = std::chrono::milliseconds(200);
// Surfaces the renderer asks for.
constexpr uint32_t kWantedSurfaces = 2;
// Silence put before sound that starts late after a seek, at most.
constexpr int64_t kMaxLeadSilence = kMovieUnitsPerSecond;
// Both times are clamped to this before they are subtracted, so the difference stays within 2^61
// and cannot overflow.
constexpr int64_t kFarLead = int64_t{1} << 60;
// Sound this far before the position is dropped whole, whatever its length.
constexpr int64_t kMaxCutLead = 3600 * kMovieUnitsPerSecond;

// Any flag bit outside this set makes AllocateSurfaces refuse the request.
constexpr uint32_t kKnownSurfaceFlags = kMovieSurfaceTexture | kMovieSurfaceOffscreen | kMovieSurface3DTarget;

// Stock surface allocator that every renderer hands out through GetNotify. It holds no state, so
// presenters may share it.
class SurfaceNotify final : public MovieSurfaceNotify {
 public:
  MovieResult AllocateSurfaces(MovieAllocationInfo* info, uint32_t* count,
                               std::vector<std::shared_ptr<MovieSurface>>* surfaces) override {
    if (!info || !count || !surfaces) return MovieResult::InvalidParam;
    if (*count == 0 || *count > kMaxMovieSurfaces) return MovieResult::InvalidParam;
    if (info->width == 0 || info->height == 0 || info->width > kMaxMovieSurfaceSide ||
        info->height > kMaxMovieSurfaceSide)
      return MovieResult::InvalidParam;
    if (info->format != MoviePixelFormat::X8R8G8B8 || (info->flags & ~kKnownSurfaceFlags))
      return MovieResult::InvalidParam;
    // Surfaces are collected here first, so the caller's vector stays untouched when memory runs
    // out halfway.
    std::vector<std::shared_ptr<MovieSurface>> made;
    try {
      for (uint32_t i = 0; i < *count; ++i)
        made.push_back(std::make_shared<MovieSurface>(info->width, info->height, info->format, info->flags));
    } catch (const std::bad_alloc&) {
      return MovieResult::OutOfMemory;
    }
    *surfaces = std::move(made);
    return MovieResult::Ok;
  }
};

}  // namespace

// State of a renderer that the graph also reaches into. `inGraph` and `connected` are set once and
// never cleared: a renderer serves one graph for life, and its presenter is fixed once surfaces
// exist.
struct RendererState {
  std::mutex mutex;
  uintptr_t userId = 0;
  std::shared_ptr<MoviePresenter> presenter;
  bool inGraph = false;
  bool connected = false;
  std::shared_ptr<MovieSurfaceNotify> notify = std::make_shared<SurfaceNotify>();
};

// Everything the graph and its thread share. The thread holds a shared_ptr to it, so the core
// outlives the MovieGraph when the destructor has to leave the thread behind.
struct GraphCore : std::enable_shared_from_this<GraphCore> {
  // Set up by Render before the thread starts; fixed afterwards.
  SoundDevice* givenDevice = nullptr;
  std::unique_ptr<SoundDevice> ownDevice;
  // The pointer is fixed after Render, but the calls that move or read the ring go under `mutex`,
  // because callers and the thread both make them.
  std::unique_ptr<SoundBuffer> buffer;  // also used under `mutex`
  uint32_t rate = 0;
  uint32_t ringFrames = 0;
  std::shared_ptr<MovieVideoRenderer> renderer;
  std::shared_ptr<MoviePresenter> presenter;
  uintptr_t userId = 0;
  uint32_t surfaceCount = 0;
  bool video = false;
  uint32_t width = 0, height = 0;
  int64_t frameDuration = 0;
  int64_t duration = 0;
  bool rendered = false;
  bool connected = false;  // InitSurfaces succeeded
  std::unique_ptr<Decoder> decoder;  // the decoding thread's alone once it runs
  std::thread thread;
  std::atomic<bool> abort{false};

  std::mutex mutex;
  std::condition_variable wake;     // the thread waits for requests
  std::condition_variable changed;  // callers wait for the thread
  // Everything below is guarded by `mutex`.
  bool quit = false;
  // Set by the destructor when it gives up waiting; the thread then does the teardown in its
  // place.
  bool detached = false;
  bool threadDone = false;
  bool inPresenter = false;
  // The thread copies this before it drops the lock and compares afterwards; a difference means
  // its view of target and position is out of date.
  uint64_t requests = 0;  // counts every request the thread must look at
  MovieState target = MovieState::Stopped;
  bool presenting = false;  // BeginPresenting was called
  bool seekPending = false;
  int64_t seekTarget = 0;
  uint64_t segment = 0;  // counts seeks; sound decoded for an older one is dropped
  bool ready = false;    // the frame at the position is decoded, or there is none
  bool reached = false;  // the thread has reached `target`
  bool clockRunning = false;
  bool ended = false;
  int64_t endPosition = 0;
  std::deque<MovieEvent> events;
  int32_t volume = 0;
  // Clock without sound.
  int64_t base = 0;
  // Milliseconds are kept unsigned, so the subtraction in PositionLocked stays right when the
  // counter wraps.
  uint32_t startMs = 0;
  // Clock with sound: the ring's frames written and played since the seek.
  int64_t audioBase = 0;
  // Both are totals in stereo frames that do not wrap with the ring; `ringWrite` and `lastCursor`
  // are the matching places inside it.
  uint64_t written = 0;
  uint64_t played = 0;
  uint32_t ringWrite = 0;
  uint32_t lastCursor = 0;
  uint64_t skipFrames = 0;     // sound to drop after the ring ran dry
  bool audioEndKnown = false;  // all decoded sound is in the ring
  uint64_t audioEndWritten = 0;

  // Under `mutex`.
  uint32_t CursorLocked() const {
    uint32_t play = 0;
    buffer->GetCurrentPosition(&play, nullptr);
    // The cursor comes in bytes; a frame of two 16-bit samples is 4 of them.
    return play / 4;
  }

  // Turns cursor movement into a running total. With a ring of 24000 frames, a cursor going from
  // 23000 to 500 gives (500 + 24000 - 23000) % 24000 = 1500 frames. A full lap looks like no
  // movement, so calls must come less than one ring length apart while the buffer plays.
  void UpdatePlayedLocked() {
    if (!buffer) return;
    uint32_t cur = CursorLocked();
    uint32_t delta = (cur + ringFrames - lastCursor) % ringFrames;
    lastCursor = cur;
    played += delta;
    // Example: written 10000 and played 10500 means 500 frames of silence were heard; 500 queued
    // frames are skipped and writing resumes at the cursor, so later sound still matches the
    // clock.
    if (played > written) {
      // The ring ran dry and played silence: go on from the cursor, and drop
      // as much sound to stay in time.
      skipFrames += played - written;
      written = played;
      ringWrite = cur;
    }
  }

  // Time in movie units. With sound it also advances the played count, so asking for the position
  // changes state and needs the lock. Without sound a frozen clock returns `base` as it stands.
  int64_t PositionLocked() {
    if (ended) return endPosition;
    if (buffer) {
      UpdatePlayedLocked();
      return audioBase + static_cast<int64_t>(played * kMovieUnitsPerSecond / rate);
    }
    if (!clockRunning) return base;
    uint32_t elapsed = TimeMs() - startMs;
    return base + int64_t(elapsed) * kMovieUnitsPerMs;
  }

  void FreezeClockLocked() {
    if (!clockRunning) return;
    if (buffer) {
      // Stop first, then count: otherwise frames played between the two calls would be missing
      // from the position.
      buffer->Stop();
      UpdatePlayedLocked();
    } else {
      // Has to come before `clockRunning` is cleared, since PositionLocked would then return the
      // old `base` and lose the time elapsed.
      base = PositionLocked();
    }
    clockRunning = false;
  }

  // Resumes from the frozen position: the ring goes on from its cursor, or the elapsed time counts
  // afresh on top of `base`. Looping is needed because the ring is refilled while it plays.
  void StartClockLocked() {
    if (buffer) {
      buffer->Play(kSoundPlayLooping);
    } else {
      startMs = TimeMs();
    }
    clockRunning = true;
  }

  // The count makes a wake-up stick: a request made while the thread is busy is still seen when it
  // next compares.
  void RequestLocked() {
    ++requests;
    wake.notify_all();
  }

  // The thread's own state.
  struct Work {
    // The seek this queued sound belongs to; WriteAudioLocked refuses it when the core has moved
    // on.
    uint64_t segment = 0;
    bool videoDone = true;
    bool frameShown = false;
    int64_t videoEnd = 0;  // end of the last frame decoded
    uint32_t nextSurface = 0;
    std::vector<int16_t> fifo;  // decoded sound not yet in the ring
    size_t fifoRead = 0;
    bool audioEof = true;
    // True from a seek until the first usable sound has been cut or padded to start at the sought
    // position.
    bool audioSync = false;
    int64_t audioNext = 0;  // time of the next decoded sample
  };

  // The queue holds single samples, two per frame, and `fifoRead` counts samples too.
  size_t FifoFrames(const Work& w) const { return (w.fifo.size() - w.fifoRead) / 2; }

  // Decodes sound until the ring could be filled from the queue. Memory that
  // cannot be had ends the sound, never the decoding thread.
  void DecodeAudio(Work& w) {
    try {
      DecodeAudioChunks(w);
    } catch (const std::bad_alloc&) {
      // Swapping with an empty vector gives the memory back, which clear() need not do.
      std::vector<int16_t>().swap(w.fifo);
      w.fifoRead = 0;
      w.audioEof = true;
    }
  }

  // Runs without the mutex: it touches the decoder, the thread's own Work and fields fixed since
  // Render.
  void DecodeAudioChunks(Work& w) {
    if (!buffer) return;
    // The read part is erased only once it is more than half the queue, so each erase moves fewer
    // samples than it removes.
    if (w.fifoRead > 0 && w.fifoRead * 2 > w.fifo.size()) {
      w.fifo.erase(w.fifo.begin(), w.fifo.begin() + static_cast<ptrdiff_t>(w.fifoRead));
      w.fifoRead = 0;
    }
    std::vector<int16_t> chunk;
    // Keeps up to a full ring, half a second, queued beyond what is already written. `abort` lets
    // destruction break off a long decode.
    while (!w.audioEof && FifoFrames(w) < ringFrames && !abort.load(std::memory_order_relaxed)) {
      chunk.clear();
      int64_t pts = kNoTime;
      if (!decoder->NextAudio(&chunk, &pts)) {
        w.audioEof = true;
        break;
      }
      int64_t frames = static_cast<int64_t>(chunk.size() / 2);
      if (w.audioSync) {
        // Sound without a time is taken to start just where it is expected, giving a lead of 0.
        int64_t at = pts != kNoTime ? pts : w.audioNext;
        // > 0: the sound starts late; far times are bounded before the arithmetic.
        int64_t lead = std::clamp<int64_t>(at, -kFarLead, kFarLead) - std::clamp<int64_t>(w.audioNext, -kFarLead, kFarLead);
        if (lead < -kMaxCutLead) continue;  // all before the position
        if (lead < 0) {
          // At rate 48000, sound starting half a second early loses its first 24000 frames. A
          // chunk that is shorter than the cut is dropped whole and the next one is tested. The
          // one-hour bound above keeps the product small.
          int64_t cut = -lead * rate / kMovieUnitsPerSecond;
          if (cut >= frames) continue;  // all before the position
          chunk.erase(chunk.begin(), chunk.begin() + static_cast<ptrdiff_t>(cut * 2));
          frames -= cut;
        } else if (lead > 0) {
          // Sound starting a quarter of a second late at rate 48000 gets 12000 silent frames in
          // front; a gap of three seconds still gets only one second.
          int64_t pad = std::min(lead, kMaxLeadSilence) * rate / kMovieUnitsPerSecond;
          w.fifo.insert(w.fifo.end(), static_cast<size_t>(pad * 2), int16_t(0));
        }
        w.audioSync = false;
      }
      w.fifo.insert(w.fifo.end(), chunk.begin(), chunk.end());
      w.audioNext += frames * kMovieUnitsPerSecond / rate;
    }
  }

  // Moves decoded sound into the free part of the ring, silence after it.
  void WriteAudioLocked(Work& w) {
    // A seek may have come in while the sound was decoded without the lock; writing it now would
    // play the old place at the new position.
    if (!buffer || w.segment != segment || seekPending) return;
    UpdatePlayedLocked();
    // Pays off the debt left by a dry ring. If the queue is too short, the rest stays in
    // `skipFrames` for the next call.
    if (skipFrames > 0) {
      size_t drop = static_cast<size_t>(std::min<uint64_t>(skipFrames, FifoFrames(w)));
      w.fifoRead += drop * 2;
      skipFrames -= drop;
    }
    uint64_t unplayed = written - played;
    // One frame stays free so a full ring never puts the write place on the cursor, where it would
    // look empty. With 24000 frames and 20000 unplayed, the room is 3999.
    if (unplayed + 1 >= ringFrames) return;
    uint32_t room = static_cast<uint32_t>(ringFrames - 1 - unplayed);
    // Tiny gaps are left to grow rather than locked on every pass, unless the ring is empty.
    if (room < 64 && unplayed > 0) return;
    uint32_t data = static_cast<uint32_t>(std::min<size_t>(room, FifoFrames(w)));
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t b1 = 0, b2 = 0;
    // The whole room is locked, not just the part with data, so that old sound beyond the data is
    // overwritten with silence.
    if (buffer->Lock(ringWrite * 4, room * 4, &p1, &b1, &p2, &b2, 0) != SoundResult::Ok) return;
    const uint8_t* src = reinterpret_cast<const uint8_t*>(w.fifo.data() + w.fifoRead);
    uint32_t bytes = data * 4;
    uint32_t n1 = std::min(bytes, b1);
    // An empty queue has no data pointer to copy from.
    if (n1 > 0) std::memcpy(p1, src, n1);
    std::memset(static_cast<uint8_t*>(p1) + n1, 0, b1 - n1);
    // The second part exists when the locked range runs past the ring's end; the data continues
    // there from where the first part stopped.
    if (p2) {
      uint32_t n2 = bytes - n1;
      if (n2 > 0) std::memcpy(p2, src + n1, n2);
      std::memset(static_cast<uint8_t*>(p2) + n2, 0, b2 - n2);
    }
    buffer->Unlock(p1, b1, p2, b2);
    w.fifoRead += size_t(data) * 2;
    // Silence after the data normally does not count as written, so the next call overwrites it
    // with real sound.
    uint32_t counted = data;
    if (w.audioEof && FifoFrames(w) == 0) {
      // The sound is over: the silence behind it keeps the clock going.
      if (!audioEndKnown) {
        // Recorded before `written` moves on, so it marks the last real frame and not the silence
        // counted after it. Later passes keep this value.
        audioEndKnown = true;
        audioEndWritten = written + data;
      }
      counted = room;
    }
    written += counted;
    ringWrite = (ringWrite + counted) % ringFrames;
  }

  // Hands the current frame to the presenter, unless a request comes first.
  // The frame counts as shown once handed over, or when the presenter had no
  // surface for it.
  void Present(Work& w, std::unique_lock<std::mutex>& lock) {
    // The presenter is called without the mutex, so it can call back into the graph without
    // deadlock. `inPresenter` tells the destructor that the thread may be held up there.
    uint64_t seen = requests;
    bool called = false;
    inPresenter = true;
    lock.unlock();
    uint32_t index = w.nextSurface;
    // Surfaces are used in turn. Render has made sure the count is not zero.
    w.nextSurface = (w.nextSurface + 1) % surfaceCount;
    std::shared_ptr<MovieSurface> surface;
    if (presenter->GetSurface(userId, index, &surface) == MovieResult::Ok && surface &&
        surface->Format() == MoviePixelFormat::X8R8G8B8 && surface->Width() >= width &&
        surface->Height() >= height) {
      bool converted = decoder->ConvertFrame(surface->Pixels(), surface->Pitch(), width, height);
      lock.lock();
      // Converting takes time; a seek, pause or stop made meanwhile means this frame should no
      // longer go out.
      bool still = requests == seen && !quit;
      lock.unlock();
      if (converted && still) {
        MovieFrameInfo info;
        info.surface = surface.get();
        info.start = decoder->FramePts();
        info.end = info.start + frameDuration;
        // Half a duration is added so times that are slightly off round to the nearest number:
        // with duration 40, a start of 119 gives (119 + 20) / 40 = 3.
        info.frame = static_cast<uint32_t>((info.start + frameDuration / 2) / frameDuration);
        info.width = width;
        info.height = height;
        presenter->PresentFrame(userId, &info);
        called = true;
      }
    }
    lock.lock();
    inPresenter = false;
    // If a request cut in before the hand-over, the frame stays unshown and the loop decides again
    // whether it is wanted.
    if (called || requests == seen) w.frameShown = true;
    changed.notify_all();
  }

  // Call without the mutex, as decoding can be slow. At the end of the stream `videoEnd` keeps the
  // last frame's end, which the completion test relies on.
  void NextFrame(Work& w) {
    w.frameShown = false;
    w.videoDone = !decoder->NextVideo();
    if (!w.videoDone) w.videoEnd = decoder->FramePts() + frameDuration;
  }

  // Each pass serves a pending seek first, then acts on `target`. The mutex is held except around
  // decoding, seeking and presenter calls, after which requests are checked again before results
  // are used.
  void ThreadMain() {
    Work w;
    std::unique_lock<std::mutex> lock(mutex);
    while (!quit) {
      if (seekPending) {
        int64_t to = seekTarget;
        // Cleared before unlocking, so a SetPosition that arrives during SeekTo sets it again and
        // is not lost.
        seekPending = false;
        w.segment = segment;
        lock.unlock();
        w.fifo.clear();
        w.fifoRead = 0;
        w.frameShown = false;
        bool found = decoder->SeekTo(to);
        w.videoDone = !video || !found;
        // With no frame to show, the video counts as ending at the sought position.
        w.videoEnd = found && video ? decoder->FramePts() + frameDuration : to;
        w.audioEof = !buffer;
        w.audioSync = true;
        w.audioNext = to;
        lock.lock();
        // A newer seek makes this result stale, so `ready` is left false and the loop seeks again.
        if (seekPending || quit) continue;
        ready = true;
        changed.notify_all();
        continue;
      }
      uint64_t seen = requests;
      // Waits for a request newer than `seen`. As `seen` was read under the same lock, nothing can
      // slip in between the check and the wait.
      auto idle = [&] { wake.wait(lock, [&] { return quit || requests != seen; }); };

      if (target == MovieState::Stopped) {
        reached = true;
        changed.notify_all();
        idle();
        continue;
      }
      if (target == MovieState::Paused) {
        // A paused movie still shows the frame at its position once, so the pause is reported as
        // reached only after that.
        if (video && !w.videoDone && !w.frameShown) {
          Present(w, lock);
          continue;
        }
        reached = true;
        changed.notify_all();
        idle();
        continue;
      }

      // Running.
      if (ended) {
        idle();
        continue;
      }
      // Sound is put in the ring before the clock starts, so playback does not begin with a dry
      // ring.
      if (!clockRunning) {
        lock.unlock();
        DecodeAudio(w);
        lock.lock();
        // A Pause or seek during decoding must win here; otherwise the clock would start again
        // behind the caller's back.
        if (requests != seen || quit) continue;
        WriteAudioLocked(w);
        StartClockLocked();
        reached = true;
        changed.notify_all();
      }
      lock.unlock();
      DecodeAudio(w);
      lock.lock();
      if (requests != seen || quit) continue;
      WriteAudioLocked(w);
      int64_t now = PositionLocked();

      // A due frame is shown if its time has not passed, then the next one is decoded. With frames
      // of 40 ms and the clock at 90, the frame for 40 to 80 is skipped unshown and the one for 80
      // to 120 is shown. A frame already shown while paused is not shown twice.
      if (video && !w.videoDone && decoder->FramePts() <= now) {
        bool late = now >= decoder->FramePts() + frameDuration;
        if (!late && !w.frameShown) {
          Present(w, lock);
          if (requests != seen || quit) continue;
          // The next frame waits for its time.
        }
        lock.unlock();
        NextFrame(w);
        lock.lock();
        continue;
      }

      // Video is over only when its last frame has had its full time, and sound only when its last
      // real frame has been played.
      bool videoOver = !video || (w.videoDone && now >= w.videoEnd);
      bool soundOver = !buffer || (audioEndKnown && played >= audioEndWritten);
      if (videoOver && soundOver) {
        int64_t soundEnd = buffer ? audioBase + static_cast<int64_t>(audioEndWritten * kMovieUnitsPerSecond / rate)
                                  : 0;
        // Freeze before setting `ended`: without sound the freeze reads the position, which would
        // otherwise come from `endPosition`.
        FreezeClockLocked();
        endPosition = std::max(video ? w.videoEnd : 0, soundEnd);
        ended = true;
        // The container may understate the length; the reported stop position grows to match what
        // was really played.
        duration = std::max(duration, endPosition);
        MovieEvent e;
        e.code = MovieEventCode::Complete;
        events.push_back(e);
        changed.notify_all();
        continue;
      }
      wake.wait_for(lock, kPollInterval, [&] { return quit || requests != seen; });
    }
    // Set under the same lock in which `detached` is read, so either the destructor sees the
    // thread finished or the thread sees it was left behind; exactly one of them tears down.
    threadDone = true;
    bool teardown = detached;
    changed.notify_all();
    lock.unlock();
    if (teardown) Teardown();
  }

  // Run or Pause; leaving the stopped state calls BeginPresenting first.
  MovieResult Enter(MovieState to) {
    if (!rendered) return MovieResult::InvalidCall;
    bool begin;
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Asking for the current state again does nothing, even after the movie has ended.
      if (target == to) return MovieResult::Ok;
      begin = !presenting;
    }
    if (begin && presenter) {
      // Called without the mutex, and before any state changes: if the presenter refuses, the
      // graph stays as it was.
      MovieResult r = presenter->BeginPresenting(userId);
      if (r != MovieResult::Ok) return r;
    }
    std::lock_guard<std::mutex> lock(mutex);
    // Pausing keeps `ended`, so the position stays at the end; running clears it, and the thread
    // tests for the end anew.
    if (to == MovieState::Paused)
      FreezeClockLocked();
    else
      ended = false;
    presenting = true;
    target = to;
    reached = false;
    RequestLocked();
    return MovieResult::Ok;
  }

  // Lets go of the presenter and the sound; after the thread has ended.
  void Teardown() {
    // Works for a graph that was never rendered too, where the pointers are null. Presenting ends
    // before the surfaces are terminated, and the buffer goes before the device that made it.
    bool wasPresenting;
    {
      std::lock_guard<std::mutex> lock(mutex);
      wasPresenting = presenting;
      presenting = false;
      if (buffer) buffer->Stop();
    }
    if (presenter) {
      if (wasPresenting) presenter->EndPresenting(userId);
      if (connected) presenter->TerminateSurfaces(userId);
    }
    buffer.reset();
    ownDevice.reset();
    decoder.reset();
    presenter.reset();
    renderer.reset();
  }
};

}  // namespace movie_detail

using movie_detail::GraphCore;
using movie_detail::RendererState;

// Renderer.

MovieVideoRenderer::MovieVideoRenderer() : state_(std::make_shared<RendererState>()) {}
MovieVideoRenderer::~MovieVideoRenderer() = default;

MovieResult MovieVideoRenderer::Create(std::shared_ptr<MovieVideoRenderer>* out) {
  if (!out) return MovieResult::InvalidParam;
  out->reset(new MovieVideoRenderer());
  return MovieResult::Ok;
}

MovieResult MovieVideoRenderer::GetNotify(std::shared_ptr<MovieSurfaceNotify>* out) {
  if (!out) return MovieResult::InvalidParam;
  *out = state_->notify;
  return MovieResult::Ok;
}

MovieResult MovieVideoRenderer::SetPresenter(uintptr_t userId, std::shared_ptr<MoviePresenter> presenter) {
  if (!presenter) return MovieResult::InvalidParam;
  std::lock_guard<std::mutex> lock(state_->mutex);
  // The graph holds surfaces from the present presenter by now, so a swap would leave the new one
  // without any.
  if (state_->connected) return MovieResult::InvalidCall;
  state_->userId = userId;
  state_->presenter = std::move(presenter);
  return MovieResult::Ok;
}

// Graph.

MovieGraph::MovieGraph() : core_(std::make_shared<GraphCore>()) {}

MovieResult MovieGraph::Create(std::unique_ptr<MovieGraph>* out) { return Create(MovieGraphOptions{}, out); }

MovieResult MovieGraph::Create(const MovieGraphOptions& options, std::unique_ptr<MovieGraph>* out) {
  if (!out) return MovieResult::InvalidParam;
  out->reset(new MovieGraph());
  (*out)->core_->givenDevice = options.sound;
  return MovieResult::Ok;
}

MovieGraph::~MovieGraph() {
  GraphCore& c = *core_;
  // Without a thread nothing else uses the core, so it can be torn down at once.
  if (!c.thread.joinable()) {
    c.Teardown();
    return;
  }
  std::unique_lock<std::mutex> lock(c.mutex);
  c.FreezeClockLocked();
  c.quit = true;
  c.abort.store(true, std::memory_order_relaxed);
  c.RequestLocked();
  for (;;) {
    // Decoding stops at the next frame; only a presenter call can hold it.
    if (c.changed.wait_for(lock, movie_detail::kPresenterGrace, [&] { return c.threadDone; })) break;
    // Outside a presenter call the thread is sure to look at `quit` again, so waiting goes on.
    // Inside one it may be blocked for good; the thread's own reference then keeps the core alive.
    if (c.inPresenter) {
      c.detached = true;
      lock.unlock();
      c.thread.detach();
      return;
    }
  }
  // Teardown takes the mutex itself, so it must be free by then.
  lock.unlock();
  c.thread.join();
  c.Teardown();
}

// One renderer per graph and one graph per renderer, joined before Render.
MovieResult MovieGraph::AddRenderer(std::shared_ptr<MovieVideoRenderer> renderer) {
  if (!renderer) return MovieResult::InvalidParam;
  GraphCore& c = *core_;
  if (c.renderer || c.rendered) return MovieResult::InvalidCall;
  std::lock_guard<std::mutex> lock(renderer->state_->mutex);
  if (renderer->state_->inGraph) return MovieResult::InvalidCall;
  renderer->state_->inGraph = true;
  c.renderer = std::move(renderer);
  return MovieResult::Ok;
}

// The thread starts last, since it reads the fields set here without the lock. Missing video or
// sound is tolerated as long as one of them can be played.
MovieResult MovieGraph::Render(const char* path) {
  if (!path) return MovieResult::InvalidParam;
  GraphCore& c = *core_;
  if (c.rendered) return MovieResult::InvalidCall;
  c.decoder = std::make_unique<movie_detail::Decoder>();
  MovieResult r = c.decoder->Open(path, &c.abort);
  if (r != MovieResult::Ok) return r;

  // Video, when there is a presenter to show it.
  std::shared_ptr<MoviePresenter> presenter;
  uintptr_t userId = 0;
  if (c.renderer) {
    std::lock_guard<std::mutex> lock(c.renderer->state_->mutex);
    presenter = c.renderer->state_->presenter;
    userId = c.renderer->state_->userId;
  }
  if (c.decoder->HasVideo() && presenter) {
    MovieAllocationInfo info;
    info.width = c.decoder->Width();
    info.height = c.decoder->Height();
    // In and out: the presenter may change the count. Zero is refused because Present divides by
    // it.
    uint32_t count = movie_detail::kWantedSurfaces;
    r = presenter->InitSurfaces(userId, &info, &count);
    if (r != MovieResult::Ok) return r;
    if (count == 0 || count > kMaxMovieSurfaces) {
      // `connected` is not set yet, so Teardown would not release these surfaces later.
      presenter->TerminateSurfaces(userId);
      return MovieResult::InvalidParam;
    }
    {
      std::lock_guard<std::mutex> lock(c.renderer->state_->mutex);
      c.renderer->state_->connected = true;
    }
    c.presenter = std::move(presenter);
    c.userId = userId;
    c.connected = true;
    c.surfaceCount = count;
    c.video = true;
    c.width = c.decoder->Width();
    c.height = c.decoder->Height();
    c.frameDuration = c.decoder->FrameDuration();
  } else {
    c.decoder->DropVideo();
  }

  // Sound, when a buffer can be had.
  if (c.decoder->HasAudio()) {
    SoundDevice* device = c.givenDevice;
    if (!device) {
      if (SoundDevice::Create(&c.ownDevice) == SoundResult::Ok) device = c.ownDevice.get();
    }
    if (device) {
      c.rate = c.decoder->AudioRate();
      // Half a second of sound: rate 48000 gives 24000 frames of 4 bytes, 96000 bytes.
      c.ringFrames = c.rate / 2;
      SoundBufferDesc desc;
      desc.flags = kSoundCtrlVolume | kSoundGlobalFocus;
      desc.format = PcmFormat::Make(2, c.rate, 16);
      desc.bytes = c.ringFrames * desc.format.blockAlign;
      // Applies a volume that was set before there was a buffer.
      if (device->CreateBuffer(desc, &c.buffer) == SoundResult::Ok) c.buffer->SetVolume(c.volume);
    }
    // Without a buffer the movie plays silently on the millisecond clock.
    if (!c.buffer) {
      c.ownDevice.reset();
      c.decoder->DropAudio();
    }
  }
  if (!c.video && !c.buffer) {
    c.ownDevice.reset();
    c.decoder.reset();
    return MovieResult::Failed;
  }

  c.duration = c.decoder->Duration();
  c.rendered = true;
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    // The thread's first job is this seek, which decodes the opening frame and makes the graph
    // ready even while it is stopped.
    c.seekPending = true;
    c.seekTarget = 0;
    c.audioBase = 0;
  }
  std::shared_ptr<GraphCore> self = core_;
  c.thread = std::thread([self] { self->ThreadMain(); });
  return MovieResult::Ok;
}

MovieResult MovieGraph::Run() { return core_->Enter(MovieState::Running); }
MovieResult MovieGraph::Pause() { return core_->Enter(MovieState::Paused); }

// Keeps the position, so a later Run goes on from there. The state counts as reached at once,
// without waiting for the thread.
MovieResult MovieGraph::Stop() {
  GraphCore& c = *core_;
  if (!c.rendered) return MovieResult::Ok;
  bool end;
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    if (c.target == MovieState::Stopped) return MovieResult::Ok;
    c.FreezeClockLocked();
    c.target = MovieState::Stopped;
    c.reached = true;
    end = c.presenting;
    c.presenting = false;
    c.RequestLocked();
  }
  if (end && c.presenter) c.presenter->EndPresenting(c.userId);
  return MovieResult::Ok;
}

// Stops in any case; the result tells whether the last seek has finished, not whether stopping
// worked.
MovieResult MovieGraph::StopWhenReady() {
  GraphCore& c = *core_;
  if (!c.rendered) return MovieResult::InvalidCall;
  Stop();
  std::lock_guard<std::mutex> lock(c.mutex);
  return c.ready ? MovieResult::Ok : MovieResult::NotReady;
}

// Waits until the thread has both reached the target and finished any seek. On a timeout `state`
// still receives the target, with NotReady as the result.
MovieResult MovieGraph::GetState(uint32_t timeoutMs, MovieState* state) {
  if (!state) return MovieResult::InvalidParam;
  GraphCore& c = *core_;
  std::unique_lock<std::mutex> lock(c.mutex);
  *state = c.target;
  if (!c.rendered || c.target == MovieState::Stopped) return MovieResult::Ok;
  bool done = c.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return (c.reached && c.ready) || c.threadDone; });
  *state = c.target;
  return done ? MovieResult::Ok : MovieResult::NotReady;
}

MovieResult MovieGraph::GetEvent(MovieEvent* event) {
  if (!event) return MovieResult::InvalidParam;
  GraphCore& c = *core_;
  std::lock_guard<std::mutex> lock(c.mutex);
  if (c.events.empty()) return MovieResult::NoEvent;
  *event = c.events.front();
  c.events.pop_front();
  return MovieResult::Ok;
}

MovieResult MovieGraph::FreeEvent(MovieEvent* event) {
  if (!event) return MovieResult::InvalidParam;
  event->param1 = event->param2 = 0;
  return MovieResult::Ok;
}

// Takes effect at once for the reported position; the decoding follows on the thread. The target
// is kept, so a running movie refills the ring and restarts its clock at the new place.
MovieResult MovieGraph::SetPosition(int64_t position) {
  if (position < 0) return MovieResult::InvalidParam;
  GraphCore& c = *core_;
  if (!c.rendered) return MovieResult::InvalidCall;
  std::lock_guard<std::mutex> lock(c.mutex);
  c.FreezeClockLocked();
  c.seekPending = true;
  c.seekTarget = position;
  ++c.segment;
  c.ready = false;
  c.reached = c.target == MovieState::Stopped;
  c.ended = false;
  c.base = position;
  c.audioBase = position;
  if (c.buffer) {
    // The buffer was stopped above, so the cursor holds still. Writing restarts right there, and
    // the old sound ahead of it is overwritten before play resumes.
    c.lastCursor = c.CursorLocked();
    c.ringWrite = c.lastCursor;
  }
  c.written = c.played = 0;
  c.skipFrames = 0;
  c.audioEndKnown = false;
  c.audioEndWritten = 0;
  c.RequestLocked();
  return MovieResult::Ok;
}

MovieResult MovieGraph::GetPositions(int64_t* current, int64_t* stop) {
  GraphCore& c = *core_;
  std::lock_guard<std::mutex> lock(c.mutex);
  // Either pointer may be null. Before Render the position is 0.
  if (current) *current = c.rendered ? std::max<int64_t>(0, c.PositionLocked()) : 0;
  if (stop) *stop = c.duration;
  return MovieResult::Ok;
}

MovieResult MovieGraph::SetVolume(int32_t volume) {
  if (volume < kVolumeSilent || volume > kVolumeFull) return MovieResult::InvalidParam;
  GraphCore& c = *core_;
  std::lock_guard<std::mutex> lock(c.mutex);
  // Stored even when there is no buffer yet, so Render can apply it.
  c.volume = volume;
  if (c.buffer && c.buffer->SetVolume(volume) != SoundResult::Ok) return MovieResult::Failed;
  return MovieResult::Ok;
}

MovieResult MovieGraph::GetVolume(int32_t* volume) {
  if (!volume) return MovieResult::InvalidParam;
  GraphCore& c = *core_;
  std::lock_guard<std::mutex> lock(c.mutex);
  *volume = c.volume;
  return MovieResult::Ok;
}

bool MovieGraph::HasVideo() const { return core_->video; }
bool MovieGraph::HasSound() const { return core_->buffer != nullptr; }

uint32_t MovieGraph::QueuedSoundFrames() const {
  GraphCore& c = *core_;
  std::lock_guard<std::mutex> lock(c.mutex);
  if (!c.buffer) return 0;
  // Bringing the count up to date first also guarantees `written` is not below `played`, so the
  // difference cannot wrap.
  c.UpdatePlayedLocked();
  return static_cast<uint32_t>(c.written - c.played);
}

}  // namespace plat
