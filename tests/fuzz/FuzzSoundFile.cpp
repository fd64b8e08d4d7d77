// Sounds loaded whole: WAV and compressed audio (".eog" and plain Ogg), as
// the sound object reads them from a file.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "framework/GMediaObject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::Scratch(data, size, ".eog");
  GMediaObject wav;
  wav.LoadWav(path.c_str());
  wav.BuildWavImage();
  GMediaObject ogg;
  ogg.LoadOgg(path.c_str());
  return 0;
}
