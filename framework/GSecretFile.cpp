/*
 * Wraps the inherited Encode and Decode so that they work from one memory image to another. Both
 * directions size and allocate the destination first, transform into its buffer, then seek to the
 * reported length, even when the transform returned an error.
 */
#include "framework/GSecretFile.h"

GSecretFile::GSecretFile() = default;
GSecretFile::~GSecretFile() = default;

GFileError GSecretFile::EncodeMem(const GFileMem* source, GFileMem* destination) {
  if (!source || !destination) return kFileNullArgument;
  uint32_t n = source->GetSize();
  // Keeps a size plus the 20 header bytes within 32 bits: the largest source accepted is
  // 4294967275 bytes.
  if (n > UINT32_MAX - sizeof(GSecretHeader)) return kFileOutputTooSmall;
  destination->Alloc(EncodedSize(n));
  uint32_t length = 0;
  GFileError e = Encode(source->GetBuffer(), n, destination->GetBuffer(), destination->GetSize(), &length);
  destination->Seek(static_cast<int32_t>(length));
  return e;
}

GFileError GSecretFile::DecodeMem(const GFileMem* source, GFileMem* destination) {
  if (!source || !destination) return kFileNullArgument;
  uint32_t n = source->GetSize();
  if (n < sizeof(GSecretHeader)) return kFileOutputTooSmall;
  return DecodeBytes(source->GetBuffer(), n, destination);
}

GFileError GSecretFile::DecodeBytes(const uint8_t* source, uint32_t n, GFileMem* destination) {
  destination->Alloc(DecodedSize(n));
  uint32_t length = 0;
  GFileError e = Decode(source, n, destination->GetBuffer(), destination->GetSize(), &length);
  destination->Seek(static_cast<int32_t>(length));
  return e;
}
