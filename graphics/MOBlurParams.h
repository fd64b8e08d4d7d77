// A blur request for a new background: three copies of the picture that grow
// about the canvas centre, drift by their offsets and fade in, optionally
// turning without end. Built by the scenario from the blurred-picture
// command; the scene composer reads the offsets, durations, rotate and
// degrees.
#pragma once

#include <cstdint>

struct MOBlurParams {
  struct Offset {
    double dx = 0, dy = 0;
  };

  double angle = 0;           // direction of the blur, radians
  float strength = 0;
  float distance = 0;
  Offset offsets[3];          // copy k: k x distance x strength along the angle
  int32_t durations[3] = {};  // ms of copy 1, 2, 3
  int32_t rotate = 0;         // 1: the copies also turn endlessly about the canvas centre
  float degrees = 0;          // angle of that rotation
};
