// Pictures: PNG, JPEG, BMP and TGA decoded and probed from memory, and the
// same bytes as the content of a ".gax" container.
#include <cstdint>
#include <cstring>

#include "framework/GFileMem.h"
#include "framework/GSecretFile.h"
#include "platform/PictureFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  plat::gfx::Picture p;
  plat::gfx::ProbePicture(data, size, &p);
  plat::gfx::DecodePicture(data, size, &p);
  // As a container: the bytes after the header are unscrambled and decoded.
  GFileMem in, plain;
  if (size) {
    in.Alloc(static_cast<uint32_t>(size));
    std::memcpy(in.GetBuffer(), data, size);
  }
  GSecretFile secret;
  if (secret.DecodeMem(&in, &plain) == kFileOk && plain.GetBuffer())
    plat::gfx::DecodePicture(plain.GetBuffer(), plain.GetSize(), &p);
  return 0;
}
