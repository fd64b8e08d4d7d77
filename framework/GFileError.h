// Status of the file classes, the pack archive and the scrambler: 0 is success.
#pragma once

#include <cstdint>

using GFileError = int32_t;

enum : GFileError {
  kFileOk = 0,
  kFileSeekFailed = 1,         // a seek failed; a buffer too small for a pack read by name
  kFileZeroLength = 2,         // zero bytes to transfer, or a table of zero entries
  kFileNullArgument = 3,       // a required pointer is null
  kFileNoMemory = 4,           // out of memory; a pack header that does not read whole
  kFileNoData = 5,             // no pack tables or entries, nothing to tokenize
  kFileBufferTooSmallById = 6, // a buffer too small for a pack read by id
  kFileNoIndex = 9,            // the pack has no index loaded
  kFileBadTag = 10,            // wrong format tag of a scrambled container
  kFileOutputTooSmall = 11,    // destination too small for the scrambler's output
  kFileNotOpen = 12,           // no file is open
  kFileOpenFailed = 13,        // the open failed, no path is set, or no such pack entry
  kFileIoFailed = 14,          // a platform read or write failed or came up short
  kFileNoBuffer = 15,          // a memory image has no buffer
  kFileEnd = 16,               // end of data, or a position out of range
  kFileWrongMode = 17,         // the pack is in the wrong mode for the operation
  kFileAllWritten = 18,        // every pack entry has been written
  kFileBadCheck = 19,          // a checked container does not match its check
};
