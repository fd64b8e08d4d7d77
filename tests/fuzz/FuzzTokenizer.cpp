// The tokenizers: tokens, numbers of every kind and the line counter over an
// image of any bytes, with small and exact buffers.
#include <cstdint>
#include <cstring>

#include "framework/GFileAnalyze.h"
#include "framework/GFileAnalyzeCpp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  // The first byte picks the buffer size and the reader mix.
  const int capacity = 1 + data[0] % 40;
  const uint8_t mode = data[0] >> 6;
  ++data;
  --size;
  GFileAnalyzeCpp cpp;
  GFileAnalyze plain;
  for (GFileAnalyze* a : {static_cast<GFileAnalyze*>(&cpp), &plain}) {
    if (size) {
      a->Alloc(static_cast<uint32_t>(size));
      std::memcpy(a->GetBuffer(), data, size);
    }
    char buf[48];
    for (int i = 0; i < 4096; ++i) {
      GFileError e;
      if (a == &cpp && mode == 1) {
        cpp.GetInt(buf, capacity);
        cpp.GetHex(buf, capacity);
        cpp.GetFloat(buf, capacity);
        e = cpp.GetTokenN(buf, capacity - 1);
      } else if (a == &cpp && mode == 2) {
        cpp.GetBits(buf, capacity);
        cpp.GetHex8(buf, capacity);
        e = cpp.GetToken(buf, capacity);
      } else {
        e = a->GetToken(buf, capacity);
      }
      a->GetLine();
      if (e == kFileEnd || e == kFileNoData) break;
    }
  }
  return 0;
}
