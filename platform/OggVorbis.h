// Ogg framing and Vorbis decoding for the sound objects, which call the two
// libraries directly.
#pragma once

#include <ogg/ogg.h>
#include <vorbis/codec.h>
