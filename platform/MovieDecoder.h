// Internal to the movie layer: one movie file's demuxer and its video and
// sound decoders. Used by one thread at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/MovieTypes.h"

namespace plat {
namespace movie_detail {

class Decoder {
 public:
  Decoder();
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Opens a game path (plat::File::Open); reading gives up when `abort` is set.
  MovieResult Open(const char* gamePath, const std::atomic<bool>* abort);

  bool HasVideo() const;
  bool HasAudio() const;
  // Stops using a stream (its packets are dropped from then on).
  void DropVideo();
  void DropAudio();

  uint32_t Width() const;
  uint32_t Height() const;
  int64_t FrameDuration() const;
  // The container's idea of the length.
  int64_t Duration() const;
  // Sound comes out as interleaved 16-bit stereo at this rate.
  uint32_t AudioRate() const;

  // Moves to `position` and decodes the first frame whose end lies past it
  // (keyframes before it are sought as needed); sound then starts at or
  // before the position. False when there is no such frame.
  bool SeekTo(int64_t position);

  // The next video frame in presentation order into the current frame;
  // false at the end of the stream.
  bool NextVideo();
  bool HasFrame() const;
  int64_t FramePts() const;
  // Converts the current frame into a w x h X8R8G8B8 picture (alpha 255).
  bool ConvertFrame(uint8_t* dst, uint32_t pitch, uint32_t w, uint32_t h);

  // Appends the next decoded sound (interleaved stereo) to `out`; `pts`
  // receives its time or INT64_MIN when unknown. False at the end.
  bool NextAudio(std::vector<int16_t>* out, int64_t* pts);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace movie_detail
}  // namespace plat
