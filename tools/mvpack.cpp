// mvpack: builds, lists and extracts pack archives and scrambles or restores
// data files (".gax" pictures, compiled data). A development tool.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "framework/GFile.h"
#include "framework/GFileMem.h"
#include "framework/GFilePack.h"
#include "framework/GSecretFile.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Random.h"
#include "platform/SjisText.h"

namespace mvpack {

const char kUsage[] =
    "usage: mvpack pack OUT.pck FILE...     build a pack of the files (named by their file names)\n"
    "       mvpack list PACK.pck            list the entries: offset, size, id, name\n"
    "       mvpack extract PACK.pck NAME [OUT]\n"
    "                                       write one entry to OUT (default: its base name, here)\n"
    "       mvpack scramble IN OUT          make a scrambled container of a file\n"
    "       mvpack unscramble IN OUT        restore the plain file of a container\n";

// Codes without a case of their own share the word "failed"; Fail prints the number beside the
// text, so they can still be told apart.
const char* Describe(GFileError e) {
  switch (e) {
    case kFileSeekFailed: return "seek failed";
    case kFileZeroLength: return "nothing to transfer";
    case kFileNullArgument: return "no data";
    case kFileNoMemory: return "out of memory or damaged header";
    case kFileNoData: return "no entries";
    case kFileBadTag: return "not a scrambled container (wrong format tag)";
    case kFileOutputTooSmall: return "too short for a scrambled container";
    case kFileOpenFailed: return "cannot open";
    case kFileIoFailed: return "read or write failed";
    case kFileAllWritten: return "every entry written";
    default: return "failed";
  }
}

// The pack's tables, for listing.
class PackReader : public GFilePack {
 public:
  // The accessors do no range check: an index must lie from 0 to Count() - 1, and the same index
  // picks an entry's name and its record.
  int32_t Count() const { return count_; }
  const char* Name(int32_t i) const { return names_[static_cast<size_t>(i)].get(); }
  const GPackEntry& Record(int32_t i) const { return records_[static_cast<size_t>(i)]; }
};

// One run of the command line. Exit codes are 0 for success, 1 for a failed operation and 2 for
// wrong arguments; everything printed goes to the two streams given.
class Tool {
 public:
  Tool(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

  int Run(int argc, char** argv) {
    // Drops the program name, so argc must be at least 1.
    std::vector<std::string> args(argv + 1, argv + argc);
    // No arguments is an error, with the usage on the error stream and code 2; a request for help
    // puts it on the output stream and returns 0.
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
      (args.empty() ? err_ : out_) << kUsage;
      return args.empty() ? 2 : 0;
    }
    const std::string& cmd = args[0];
    // Arguments after the command: "extract a.pck x.txt" gives n = 2, so no OUT is passed on and
    // Extract derives it.
    size_t n = args.size() - 1;
    if (cmd == "pack" && n >= 2) return Pack(args);
    if (cmd == "list" && n == 1) return List(args[1]);
    if (cmd == "extract" && (n == 2 || n == 3)) return Extract(args[1], args[2], n == 3 ? &args[3] : nullptr);
    if (cmd == "scramble" && n == 2) return Scramble(args[1], args[2], true);
    if (cmd == "unscramble" && n == 2) return Scramble(args[1], args[2], false);
    err_ << "mvpack: unknown command or wrong arguments\n" << kUsage;
    return 2;
  }

 private:
  // Game paths are Shift-JIS; the command line is UTF-8.
  bool GamePath(const std::string& utf8, std::string* sjis) {
    bool ok = false;
    *sjis = plat::Utf8ToCp932(utf8, &ok);
    // Reported here, so callers only have to return 1.
    if (!ok) err_ << "mvpack: '" << utf8 << "' cannot be written in Shift-JIS\n";
    return ok;
  }

  // Takes the path as typed, in UTF-8, not the converted one, and returns the exit code so that
  // callers can return the call itself.
  int Fail(const std::string& what, const std::string& path, GFileError e) {
    err_ << "mvpack: " << what << " '" << path << "': " << Describe(e) << " (" << e << ")\n";
    return 1;
  }

  int Pack(const std::vector<std::string>& args) {
    std::string outPath;
    if (!GamePath(args[1], &outPath)) return 1;
    // The output must not be one of the inputs: nothing is written then.
    for (size_t i = 2; i < args.size(); ++i) {
      std::string path;
      if (GamePath(args[i], &path) && plat::SameFile(outPath.c_str(), path.c_str())) {
        err_ << "mvpack: the output '" << args[1] << "' is also an input\n";
        return 1;
      }
    }
    // Asked before WriteAll, because afterwards the file's presence no longer tells who created
    // it.
    const bool existed = plat::FileExists(outPath.c_str());
    GFilePack pack;
    // args holds the command and the output before the inputs: "pack o.pck a b" has four, so two
    // entries.
    pack.BeginBuild(static_cast<int32_t>(args.size() - 2));
    for (size_t i = 2; i < args.size(); ++i) {
      std::string path;
      if (!GamePath(args[i], &path)) return 1;
      // The slash is looked for in the UTF-8 text: in Shift-JIS the second byte of a character can
      // equal a backslash, and the name would be cut in its middle.
      size_t slash = args[i].find_last_of("/\\");
      std::string name = slash == std::string::npos ? path : plat::Utf8ToCp932(args[i].substr(slash + 1));
      // Folders do not tell entries apart: a/x.gax and b/x.gax would both be x.gax, so the second
      // is refused before it is added.
      if (pack.FindByName(name.c_str()) >= 0) {
        // Without a slash, npos + 1 wraps to 0 and substr gives the whole argument.
        err_ << "mvpack: two files named '" << args[i].substr(slash + 1) << "' (names ignore case)\n";
        return 1;
      }
      if (GFileError e = pack.AddFileNoId(path.c_str())) return Fail("cannot add", args[i], e);
    }
    GFileError e = pack.WriteAll(outPath.c_str());
    if (e) {
      // Only a file this run created is removed.
      if (!existed) plat::RemoveFile(outPath.c_str());
      return Fail("cannot write", args[1], e);
    }
    out_ << args[1] << ": " << (args.size() - 2) << " entries\n";
    return 0;
  }

  int List(const std::string& packArg) {
    std::string path;
    if (!GamePath(packArg, &path)) return 1;
    PackReader pack;
    if (GFileError e = pack.Open(path.c_str())) return Fail("cannot read pack", packArg, e);
    for (int32_t i = 0; i < pack.Count(); ++i) {
      const GPackEntry& r = pack.Record(i);
      // Three numbers of at most 10 digits with their spaces take 34 characters; the name, whose
      // length has no bound here, goes straight to the stream instead.
      char line[64];
      std::snprintf(line, sizeof line, "%10u %10u %10u  ", r.offset, r.size, r.id);
      out_ << line << plat::Cp932ToUtf8(pack.Name(i)) << "\n";
    }
    return 0;
  }

  // An entry's name without its folders (either slash), in the current folder.
  static std::string BaseName(const std::string& utf8) {
    // "bg/sky.gax" gives "sky.gax", while "bg/" gives an empty string, which Extract refuses.
    const size_t slash = utf8.find_last_of("/\\");
    return slash == std::string::npos ? utf8 : utf8.substr(slash + 1);
  }

  int Extract(const std::string& packArg, const std::string& nameArg, const std::string* outGiven) {
    const std::string outArg = outGiven ? *outGiven : BaseName(nameArg);
    // Only a derived name is checked; an OUT given on the command line is used as it stands.
    if (!outGiven && (outArg.empty() || outArg == "." || outArg == "..")) {
      err_ << "mvpack: the entry '" << nameArg << "' has no file name to write to; give OUT\n";
      return 1;
    }
    std::string path, name, outPath;
    if (!GamePath(packArg, &path) || !GamePath(nameArg, &name) || !GamePath(outArg, &outPath)) return 1;
    GFilePack pack;
    if (GFileError e = pack.Open(path.c_str())) return Fail("cannot read pack", packArg, e);
    GPackEntry info;
    // The record is fetched before the data, since its size decides how the output is written.
    if (GFileError e = pack.GetInfoByName(name.c_str(), &info)) return Fail("no entry", nameArg, e);
    GFileMem data;
    // An entry of no bytes skips ReadByName and SaveToFile: creating the output file is the whole
    // job.
    if (info.size == 0) {
      GFile empty;
      if (GFileError e = empty.CreateWrite(outPath.c_str())) return Fail("cannot write", outArg, e);
      return 0;
    }
    if (GFileError e = pack.ReadByName(name.c_str(), &data)) return Fail("cannot read entry", nameArg, e);
    if (GFileError e = data.SaveToFile(outPath.c_str(), data.GetSize())) return Fail("cannot write", outArg, e);
    return 0;
  }

  int Scramble(const std::string& inArg, const std::string& outArg, bool scramble) {
    std::string in, outPath;
    if (!GamePath(inArg, &in) || !GamePath(outArg, &outPath)) return 1;
    GFileMem source, result;
    GFileError e = source.LoadFromFile(in.c_str(), 0);
    // Has to come before the general test below, which would report an empty input as a read
    // failure.
    if (e == kFileNullArgument) {
      err_ << "mvpack: '" << inArg << "' is empty\n";
      return 1;
    }
    if (e) return Fail("cannot read", inArg, e);
    GSecretFile secret;
    if (scramble) {
      // Seeded before EncodeMem, so that numbers drawn from the generator while encoding depend on
      // the time of the run.
      plat::SeedRandom(plat::TimeMs());
      e = secret.EncodeMem(&source, &result);
    } else {
      e = secret.DecodeMem(&source, &result);
      // The error code alone is not enough: only with no result buffer and an input of exactly one
      // header is this a container without contents, restored as an empty file. One byte more and
      // the error is reported below.
      if (e == kFileNullArgument && !result.GetBuffer() && source.GetSize() == sizeof(GSecretHeader)) {
        GFile empty;  // a container of no data
        // The assignment replaces the decoder's code, so from here only a failure to create the
        // file counts.
        if ((e = empty.CreateWrite(outPath.c_str()))) return Fail("cannot write", outArg, e);
        return 0;
      }
    }
    if (e) return Fail(scramble ? "cannot scramble" : "cannot restore", inArg, e);
    if ((e = result.SaveToFile(outPath.c_str(), result.GetSize()))) return Fail("cannot write", outArg, e);
    return 0;
  }

  // Held by reference, so both streams must outlive the Tool.
  std::ostream& out_;
  std::ostream& err_;
};

// The entry point for a program that defines MVPACK_NO_MAIN, has its own main and passes its own
// streams.
int Main(int argc, char** argv, std::ostream& out, std::ostream& err) { return Tool(out, err).Run(argc, argv); }

}  // namespace mvpack

#ifndef MVPACK_NO_MAIN
int main(int argc, char** argv) { return mvpack::Main(argc, argv, std::cout, std::cerr); }
#endif
