// Picture files: decoding PNG (every colour type, with libpng) and JPEG, BMP
// and TGA (with FFmpeg's image decoders) to A8R8G8B8, and writing PNG.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/GfxTexture.h"
#include "platform/GfxTypes.h"

namespace plat::gfx {

// A8R8G8B8 pixels in rows of `width` (blue in the lowest byte).
struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> pixels;
};

enum class PictureKind { Unknown, Png, Jpeg, Bmp, Tga };

// Recognises a picture by its first bytes (TGA by a plausible header).
PictureKind SniffPicture(const void* data, size_t size);

// Fail for unknown or damaged data (the reason in *error), never a crash.
// Pictures larger than kMaxTextureSize on a side are refused.
Result DecodePicture(const void* data, size_t size, Picture* out, std::string* error = nullptr);
// Reads a whole file by game path and decodes it.
Result ReadPictureFile(const char* gamePath, Picture* out, std::string* error = nullptr);
// Whether the data reads as a picture, from its header alone where the format
// allows (PNG: every check up to the first pixel row); only the size is set,
// the pixels stay empty. Other formats are decoded and their pixels dropped.
Result ProbePicture(const void* data, size_t size, Picture* out, std::string* error = nullptr);
Result ProbePictureFile(const char* gamePath, Picture* out, std::string* error = nullptr);

// PNG bytes of 32-bit pixels in rows `pitch` bytes apart: RGBA with alpha,
// else RGB.
Result EncodePng(const uint32_t* pixels, uint32_t width, uint32_t height, int pitch, bool alpha,
                 std::vector<uint8_t>* out);
// The same, written to a game path (replacing the file whole).
Result WritePngFile(const char* gamePath, const uint32_t* pixels, uint32_t width, uint32_t height, int pitch,
                    bool alpha);

// A new A8R8G8B8 texture (1 reference) that takes over the picture's pixels.
Result CreateTextureFromPicture(Picture&& picture, Texture** out);

}  // namespace plat::gfx
