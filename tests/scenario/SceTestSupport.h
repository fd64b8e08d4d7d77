// Helpers of the scenario tests: a program directory in a fresh folder (also
// the working directory, where "compile.log" goes), the engines reset, message
// boxes recorded, and readers of the compiled outputs.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/MOSysMain.h"
#include "framework/GFileMem.h"
#include "framework/GSecretFile.h"
#include "graphics/MODefaultGraphicsHost.h"
#include "graphics/MOTextureControl.h"
#include "platform/CompileProgress.h"
#include "platform/MessageBox.h"
#include "scenario/MOCompileOutputs.h"
#include "scenario/MOSceMain.h"
#include "scenario/MOSceSystem.h"
#include "support/TempDir.h"

namespace scetest {

struct Box {
  std::string text;
  std::string caption;
};

class SceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    oldCwd_ = cwd;
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    MODefaultGraphicsHost::Instance().Reset();
    MODefaultGraphicsHost::Instance().SetBasePath((dir_.path() + "/").c_str());
    g_textureControl.ReleaseAll();
    g_sceMain.ResetForTests();
    g_sceSystem.ResetForTests();
    g_compileOutputs.Discard();
    g_sysMain.SetStageNo(0);
    plat::SetMessageBoxSink([this](const std::string& text, const std::string& caption, unsigned) {
      boxes.push_back({text, caption});
      return plat::kAnswerOk;
    });
  }
  void TearDown() override {
    plat::SetMessageBoxSink(nullptr);
    plat::SetCompileProgress(nullptr);
    g_sysMain.SetStageNo(0);
    g_sceMain.ResetForTests();
    g_sceSystem.ResetForTests();
    g_compileOutputs.Discard();
    MODefaultGraphicsHost::Instance().Reset();
    ASSERT_EQ(chdir(oldCwd_.c_str()), 0);
  }

  // Writes the scenario source and runs the compile mode; true when the
  // compile succeeded.
  bool CompileSource(const std::string& source, MODebugMode mode = kDebugCompileOnly) {
    dir_.Write("morvelin_sce.txt", source);
    g_sceMain.LoadScenario("morvelin_sce", mode);
    return g_sceMain.GetCompileResult() == 1;
  }

  // The compiled image, unscrambled; empty when missing or invalid.
  std::string DecodedImage(const std::string& name = "morvelin_sce.dat") const {
    GFileMem file;
    GFileMem plain;
    GSecretFile secret;
    if (file.LoadFromFile((dir_ / name).c_str(), 0) != kFileOk) return {};
    if (secret.DecodeMem(&file, &plain) != kFileOk) return {};
    return std::string(reinterpret_cast<const char*>(plain.GetBuffer()), plain.GetSize());
  }

  // The code bytes between offset 8 and L - 1 (the end opcode left out).
  std::string Code() const {
    const std::string image = DecodedImage();
    if (image.size() < 9) return {};
    return image.substr(8, U32(image, 0) - 9);
  }

  static uint32_t U32(const std::string& s, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, s.data() + at, 4);
    return v;
  }

  std::string Log() const { return dir_.Read("compile.log"); }

  testing_support::TempDir dir_;
  std::vector<Box> boxes;

 private:
  std::string oldCwd_;
};

// Little-endian byte strings for expected code.
inline std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}
inline std::string W(uint16_t v) { return B({v & 0xFF, v >> 8}); }
inline std::string D(uint32_t v) {
  return B({static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF),
            static_cast<int>(v >> 24)});
}
// An immediate operand and a flag operand.
inline std::string Imm(int32_t v) { return B({0x42}) + D(static_cast<uint32_t>(v)); }
inline std::string Flag(int kind, uint16_t n) { return B({kind}) + W(n); }

}  // namespace scetest
