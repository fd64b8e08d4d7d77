// Pack archives: the header and tables, then every entry by name and by id.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "framework/GFileMem.h"
#include "framework/GFilePack.h"

namespace {

// Writes the input to a scratch file, opens it as an archive and reads up to 64 entries by name
// and by id. The subclass exposes the parsed tables, so the lookups use keys the archive itself
// holds.
class Pack : public GFilePack {
 public:
  int32_t Count() const { return count_; }
  const char* Name(int32_t i) const { return names_[static_cast<size_t>(i)].get(); }
  const GPackEntry& Record(int32_t i) const { return records_[static_cast<size_t>(i)]; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::Scratch(data, size, ".pck");
  Pack pack;
  if (pack.Open(path.c_str()) != kFileOk) return 0;
  for (int32_t i = 0; i < pack.Count() && i < 64; ++i) {
    GFileMem m;
    // An entry with a null name skips the named lookups but is still read by id.
    if (const char* name = pack.Name(i)) {
      GPackEntry e;
      pack.GetInfoByName(name, &e);
      pack.ReadByName(name, &m);
    }
    GFileMem byId;
    pack.ReadById(pack.Record(i).id, &byId);
    char small[16];
    pack.ReadByIdInto(pack.Record(i).id, small, sizeof small);
  }
  return 0;
}
