// The scrambled container of a file the game rewrites as a whole (the system
// and save files), with a check that a file read back is the one written.
// Two marks lie outside the container's data: the last four bytes of its key
// block are a digest of the other twelve (the block stays random otherwise),
// and a 12-byte trailer after the container holds the tag "MOCS", the
// container's length and its CRC-32 (both little-endian). A reader of the
// bare container takes the trailer for excess data past its block.
#pragma once

#include "framework/GSecretFile.h"

class GSecretCheckedFile : public GSecretFile {
 public:
  static constexpr uint32_t kTrailerSize = 12;

  GSecretCheckedFile();
  ~GSecretCheckedFile() override;

  // The destination becomes the checked file of the source's whole buffer,
  // its cursor at the end.
  GFileError EncodeChecked(const GFileMem* source, GFileMem* destination);
  // The plain data of a file as DecodeMem gives it. A file with the trailer
  // must match it; one whose key block is marked must have it (a cut file, or
  // bytes added after it): both otherwise return kFileBadCheck. A file with
  // neither mark (an older build's, another writer's) is decoded as it stands;
  // *checked, when given, tells which of the two it was.
  GFileError DecodeChecked(const GFileMem* source, GFileMem* destination, bool* checked = nullptr);
};
