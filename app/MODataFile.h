// One of the game's own files in the program directory that it reads and
// rewrites whole (the system file, the save file), as a checked scrambled
// container of one fixed-size block. A file that is there but does not read
// as one, is longer than the block with its check (it is then not read), or
// has no check (an older build's, another writer's) and fields that hold what
// the game never writes, is damaged: it is renamed
// "<name>.damaged-YYYYMMDD-HHMMSS" beside itself (never over an earlier one)
// before anything can be written in its place, the player is told in a box
// naming the file kept aside, and the game goes on as without a file. A file
// that cannot be read at all (no permission, an I/O error) or cannot be moved
// aside is left as it is: the player is told once, and nothing is written to
// it for the rest of the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/GSecretCheckedFile.h"

class MODataFile {
 public:
  // Whether plain data of `size` bytes read from a file without the check
  // holds only what the game writes (a shorter file fills the block's start).
  using WellFormed = bool (*)(const uint8_t* data, size_t size);

  // The file's name in the program directory (MOGraphicsHost::GetBasePath),
  // the size of its block and the test of files without the check.
  MODataFile(const char* fileName, uint32_t blockSize, WellFormed wellFormed);

  // The plain data into `plain`; false when the file is missing, was damaged
  // (and is now kept aside) or cannot be read.
  bool Read(GFileMem* plain);
  // Replaces the file with the plain data (temporary file, flush, rename).
  // False when that fails or the file is not to be written in this run.
  bool Write(const GFileMem* plain);
  // False when nothing is to be written to the file in this run (the player
  // has been told).
  bool IsWritable() const;

 private:
  std::string Path() const;
  // Nothing is written to the file in this run; the player hears of it once.
  void Keep(const std::string& path);
  void KeepAside(const std::string& path);

  const char* fileName_;
  int64_t largestFile_;
  WellFormed wellFormed_;
  GSecretCheckedFile secret_;
};
