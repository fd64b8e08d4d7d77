// Lists the entry names of a pack in entry order.
#pragma once

#include "framework/GFilePack.h"

class GFilePackWaveCheck : public GFilePack {
 public:
  GFilePackWaveCheck();
  ~GFilePackWaveCheck() override;

  // GFilePack::Open, then the listing starts at the first entry.
  GFileError Open(const char* path) override;
  // The next entry's name, or null after the last (at once for a closed pack).
  const char* NextName();

 private:
  int32_t nameCursor_ = 0;
};
