// The scrambled container: decoding memory images of any length and content.
#include <cstdint>
#include <cstring>

#include "framework/GFileMem.h"
#include "framework/GSecretFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  GFileMem in, out;
  if (size) {
    in.Alloc(static_cast<uint32_t>(size));
    std::memcpy(in.GetBuffer(), data, size);
  }
  GSecretFile secret;
  secret.DecodeMem(&in, &out);
  return 0;
}
