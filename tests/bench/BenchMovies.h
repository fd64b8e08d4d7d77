// The 1024x768 MPEG-1 movies of the movie benchmarks, 4 s at 25 fps (100
// frames) with 12-frame groups and B-pictures: "video.mpg" without sound and
// "movie.mpg" with a 440 Hz MP2 tone. Made with ffmpeg once per process in a
// temporary folder; a movie that ffmpeg could not make is missing there.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <string>

#include "support/TempDir.h"

namespace benchmovies {

constexpr int kFrames = 100;
constexpr size_t kSoundPerFrame = 1764;  // 40 ms of sound at 44100 Hz

inline const testing_support::TempDir& Movies() {
  static testing_support::TempDir dir;
  static const bool made = [] {
    const std::string video = "-f lavfi -i testsrc2=size=1024x768:rate=25:duration=4";
    const std::string codec = "-c:v mpeg1video -b:v 6M -maxrate 6M -bufsize 2M -g 12 -bf 2 -pix_fmt yuv420p";
    const std::string ffmpeg = "ffmpeg -hide_banner -loglevel error -y ";
    bool ok = std::system((ffmpeg + video + " " + codec + " -an " + (dir / "video.mpg")).c_str()) == 0;
    ok = ok && std::system((ffmpeg + video + " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=4 " + codec +
                            " -c:a mp2 -b:a 192k " + (dir / "movie.mpg"))
                               .c_str()) == 0;
    return ok;
  }();
  (void)made;
  return dir;
}

// The movie with or without sound.
inline std::string MoviePath(bool sound) { return Movies() / (sound ? "movie.mpg" : "video.mpg"); }

}  // namespace benchmovies
