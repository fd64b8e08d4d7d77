// The scenario compiler over a generated 60,000-line script (target: well
// under a second per compile), and the load of its image.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

#include "graphics/MODefaultGraphicsHost.h"
#include "platform/MessageBox.h"
#include "scenario/MOSceMain.h"
#include "support/TempDir.h"

namespace {

// Messages with speakers and voices, flags, ifs, Selects, labels and jumps,
// pictures, sounds and effects: 60,000 lines in blocks of 20, within the
// label and jump limits.
std::string GeneratedScript() {
  // Each block adds 5 opening lines, 5 from the flag branch, 6 from the Select or KeyWait branch
  // and 4 closing lines, so 3000 blocks give 60,000. Both sides of each branch must keep equal
  // line counts, or the total drifts.
  std::string s;
  for (int block = 0; block < 3000; ++block) {
    const std::string n = std::to_string(block);
    // Flag names repeat after 700 blocks, so block 712 uses f12 again.
    const std::string f = std::to_string(block % 700);
    // Zero-padding gives seven digits, so block 12 speaks with w0000012. The subtraction cannot go
    // below zero while block numbers have at most four digits.
    std::string voice = "w" + std::string(7 - n.size(), '0') + n;
    s += block == 0 ? "CompileLevel 2\r\n" : "// block " + n + "\r\n";
    s += block % 10 == 0 ? "$ L" + n + "\r\n" : "AnimeStop 1\r\n";
    s += "CF bg" + std::to_string(block % 40) + "\r\n";
    s += voice + "\x91\xBE\x98Y\x81u\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD" + n + "\x81v\r\n";
    s += "FlagSet f" + f + " " + n + "\r\n";
    if (block % 2 == 0) {
      s += "if f" + f + " >= 10\r\n";
      s += "  \x89\xD4\x8Eq\x81u\x82\xA0\x82\xE8\x82\xAA\x82\xC6\x82\xA4\x81v\r\n";
      s += "else\r\n";
      s += "  FlagAdd g" + f + " 1\r\n";
      s += "endif\r\n";
    } else {
      // The target rounds down to a block that defines a label: block 37 jumps to L30.
      s += "FlagCheck f" + f + " != 3 L" + std::to_string(block / 10 * 10) + "\r\n";
      s += "\x89\xD4\x8Eq\x81u\x82\xA0\x82\xE8\x82\xAA\x82\xC6\x82\xA4\x81v\r\n";
      s += "FlagRand f" + f + " 1 6\r\n";
      s += "Wait 100\r\n";
      s += "EF 71 10 1 2 3 0\r\n";
    }
    if (block % 20 == 0) {
      s += "Select\r\n";
      s += "case yes" + n + "\r\n";
      s += "  \x82\xCD\x82\xA2" + n + "\r\n";
      s += "  break\r\n";
      s += "case no" + n + "\r\n";
      s += "endselect\r\n";
    } else {
      s += "KeyWait\r\n";
      s += "\"a quoted line " + n + "\"\r\n";
      s += "SEP se" + std::to_string(block % 30) + "\r\n";
      s += "MP 3\r\n";
      s += "SS \x8F\xCD" + n + "\r\n";
      s += "EFNW 40 300 0 0 0 255 0\r\n";
    }
    s += "EF 10 500\r\n";
    s += "SW 1\r\n";
    s += "@!" + n + "\r\n";
    // The last block of each ten jumps to the next label, so block 9 goes to L10. Block 2999 has
    // no successor and goes back to L0, which keeps every target defined.
    s += block % 10 == 9 ? "g L" + std::to_string(block + 1 < 3000 ? block + 1 : 0) + "\r\n" : "TST 0\r\n";
  }
  return s;
}

// Puts the process into a temporary directory holding the generated script, and undoes the global
// changes when it goes out of scope.
class ScriptDir {
 public:
  ScriptDir() {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) oldCwd_ = cwd;
    // A failed change of directory leaves before the script is written, so nothing lands in the
    // caller's directory.
    if (chdir(dir_.path().c_str()) != 0) return;
    MODefaultGraphicsHost::Instance().SetBasePath((dir_.path() + "/").c_str());
    plat::SetMessageBoxSink([](const std::string&, const std::string&, unsigned) { return plat::kAnswerOk; });
    dir_.Write("morvelin_sce.txt", GeneratedScript());
  }
  ~ScriptDir() {
    plat::SetMessageBoxSink(nullptr);
    MODefaultGraphicsHost::Instance().Reset();
    g_sceMain.ResetForTests();
    // This runs before dir_ is destroyed, so the process has left the directory by then. An empty
    // oldCwd_ means getcwd failed and there is nowhere to return to.
    if (!oldCwd_.empty() && chdir(oldCwd_.c_str()) != 0) return;
  }

 private:
  testing_support::TempDir dir_;
  std::string oldCwd_;
};

void BM_CompileScenario60000Lines(benchmark::State& state) {
  ScriptDir dir;
  for (auto _ : state) {
    // The reset makes each pass start from the same state; its cost is part of the measured time.
    g_sceMain.ResetForTests();
    g_sceMain.LoadScenario("morvelin_sce", kDebugCompileOnly);
    if (g_sceMain.GetCompileResult() != 1) state.SkipWithError("compile failed");
  }
}
BENCHMARK(BM_CompileScenario60000Lines)->Unit(benchmark::kMillisecond);

void BM_LoadScenario60000Lines(benchmark::State& state) {
  ScriptDir dir;
  // One compile outside the timed loop prepares the image that the passes then load.
  g_sceMain.LoadScenario("morvelin_sce", kDebugCompileOnly);
  for (auto _ : state) {
    g_sceMain.ResetForTests();
    if (!g_sceMain.LoadScenario("morvelin_sce", kDebugBothWindows)) state.SkipWithError("load failed");
  }
}
BENCHMARK(BM_LoadScenario60000Lines)->Unit(benchmark::kMillisecond);

}  // namespace
