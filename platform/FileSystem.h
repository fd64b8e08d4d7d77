// Files for the game: paths arrive as Shift-JIS bytes with either separator and
// any letter case, as game data written on Windows names them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// The file system's path (UTF-8, '/') for a game path. Backslashes become '/'
// (a 0x5C trail byte of a double-byte character is left alone), the text is
// converted from CP932, and each component that does not exist under its exact
// name is matched without regard to ASCII letter case; a component with no
// match is kept as given, so a file created through it gets the given name.
std::string NativePath(const char* gamePath);

// Only the separator translation, still in Shift-JIS.
std::string SjisSlashes(const char* gamePath);

// The program directory by the file system's own bytes (`nativeFolder`, '/'
// appended when missing). Returns the game path the game names it by: the
// bytes in Shift-JIS where they convert, '?' in place of what does not. From
// then on a game path beginning with that text names a file below the
// folder, whatever its bytes are (NativePath too). An empty folder ends it.
std::string SetGameFolder(const std::string& nativeFolder);

// The game folder: from here on, every function below that takes a game path
// finds a path under `gamePath` in the folder `folderFd` is open on (opened
// again, so no lock on folderFd is kept), wherever that folder has gone
// since: renamed, replaced by another, or a link on the way changed. Other
// paths, and NativePath, are read as they stand. A null path or -1 ends it.
// A path below the held folder never leads out of it: one that climbs out
// through "..", or through a link on the way, names nothing (below the
// folder SetGameFolder named and none holds, only ".." is seen).
void HoldGameFolder(const char* gamePath, int folderFd);

enum class FileAccess { Read, Write, ReadWrite };
enum class FileOpen {
  CreateAlways,  // empty an existing file, or create it
  OpenAlways,    // open an existing file unchanged, or create it empty
  OpenExisting,  // fail when missing
};

// One open file. Transfers loop over partial reads and writes and interrupted
// calls; a write that cannot complete (a full disk) fails.
class File {
 public:
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;

  // Opens a game path. Directories never open, and a file opened for
  // writing is never reached through a symbolic link in its place.
  bool Open(const char* gamePath, FileAccess access, FileOpen how);
  // Opens a path of the file system as it stands.
  bool OpenNative(const std::string& nativePath, FileAccess access, FileOpen how);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // The open file's descriptor (the platform layer's own readers), or -1.
  int Descriptor() const { return fd_; }

  // Reads up to n bytes, stopping early only at the end of the file.
  bool Read(void* buffer, size_t n, size_t* got);
  // Writes all n bytes or fails.
  bool Write(const void* buffer, size_t n, size_t* put);
  // Moves to an offset from the start (past the end is allowed).
  bool Seek(int64_t offset);
  // Moves to the end; stores the new offset.
  bool SeekEnd(int64_t* offset);
  // Size in bytes, or -1.
  int64_t Size() const;
  // Flushes the file's data to the disk.
  bool Sync();

 private:
  int fd_ = -1;
};

// The game path lies in the folder (a game path too; empty: the working
// folder): it begins with the folder, letter case counting, and does not
// climb out of it through "..". Only the names are compared.
bool LiesIn(const char* gamePath, const char* gameFolder);

// The folder at a game path opened for listing its entries, found as
// File::Open finds files; -1 when it cannot be. The caller closes it.
int OpenDirectory(const char* gamePath);

// A regular file exists at the game path.
bool FileExists(const char* gamePath);
// A directory exists at the game path.
bool DirectoryExists(const char* gamePath);
// Both game paths name one existing file (the same device and inode).
bool SameFile(const char* gamePathA, const char* gamePathB);
// Deletes a file (a symbolic link there is removed itself); false when it
// could not be removed (or was missing).
bool RemoveFile(const char* gamePath);

// What a game path names, symbolic links followed.
enum class PathKind {
  Missing,      // nothing (also a dangling link, or a folder on the way that is a file)
  File,         // a regular file
  Directory,
  Other,        // a device, a pipe or a socket
  Unreachable,  // cannot be looked at: no permission, a loop of links, an I/O error
};
// The kind, and for a regular file its size in *size when given.
PathKind GetPathKind(const char* gamePath, int64_t* size = nullptr);
// Renames what the game path names (a symbolic link itself, never the file it
// points to) to that path with `suffix` appended, or with "-2", "-3", ...
// after it where that name is taken: nothing is ever replaced. The new name's
// last component goes to *newName. False when it could not be moved.
bool MoveAside(const char* gamePath, const std::string& suffix, std::string* newName);
// Writes n bytes to the game path through a temporary file in the same folder
// ("<name>.tmp-<pid>-<serial>"), flushed and then renamed over the old file, so
// the old contents stay whole until the new ones are complete. Temporaries of
// the target left by processes that no longer run are removed first. A
// symbolic link at the path is replaced itself by the new file: the file it
// points to is never written, moved or removed. An existing file keeps its
// mode. False on any failure, leaving no temporary; `notCreated` then tells
// whether the file could not be created at all (as against a failed write).
bool WriteFileAtomic(const char* gamePath, const void* data, size_t n, bool* notCreated = nullptr);

// One file of a group that WriteFilesAtomic replaces together.
struct FileContents {
  std::string gamePath;
  const void* data = nullptr;
  size_t size = 0;
};
// Replaces the files together: each is written to its temporary as
// WriteFileAtomic does, and only when all are complete are they renamed over
// their targets, the old files kept aside until the last is in place. On any
// failure every target has its old contents again (or is missing again, when
// it was), and no temporary is left.
bool WriteFilesAtomic(const std::vector<FileContents>& files);
// Removes, in the folder of the game path `gameFolder`, the temporaries that
// WriteFileAtomic and WriteFilesAtomic left for a file that `own` accepts
// (its name, without the folder) when the process that made them no longer
// runs.
void RemoveStaleTemporaries(const char* gameFolder, bool (*own)(const std::string& name));

// A symbolic link met where a file was to be written, moved aside or removed
// (File opened for writing, the calls above) is told once for each file, as a
// line on standard error; the link is never followed. Tests: tell again.
void ForgetToldLinksForTests();
// Tests: paths below the held folder are kept in it as on a kernel without
// openat2 (false: openat2 is tried again).
void ResolveWithoutOpenat2ForTests(bool without);
// Tests: the rename onto this game path fails (null or empty: none does).
void FailRenameOntoForTests(const char* gamePath);

}  // namespace plat
