/*
 * Steps through the name table that the pack keeps in memory; each Open, even a failed one,
 * restarts the listing.
 */
#include "framework/GFilePackWaveCheck.h"

GFilePackWaveCheck::GFilePackWaveCheck() = default;

GFilePackWaveCheck::~GFilePackWaveCheck() = default;

GFileError GFilePackWaveCheck::Open(const char* path) {
  GFileError e = GFilePack::Open(path);
  nameCursor_ = 0;
  return e;
}

const char* GFilePackWaveCheck::NextName() {
  if (nameCursor_ >= count_) return nullptr;
  return names_[nameCursor_++].get();
}
