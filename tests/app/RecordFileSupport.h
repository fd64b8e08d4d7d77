// A program directory of its own for the system and save files, and helpers
// that write hand-made containers into it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/GSecretCheckedFile.h"
#include "graphics/MODefaultGraphicsHost.h"
#include "platform/MessageBox.h"
#include "platform/SjisText.h"
#include "support/TempDir.h"

namespace record_support {

// The payload of file bytes, empty when they do not decode: checked, as
// the game reads its files, or bare, as a reader of the container alone
// sees them (a check, when there is one, then ends the payload as excess).
inline std::string DecodeFile(const std::string& bytes, bool checked) {
  GFileMem packed;
  GFileMem plain;
  if (bytes.empty()) return {};
  packed.Alloc(static_cast<uint32_t>(bytes.size()));
  std::memcpy(packed.GetBuffer(), bytes.data(), bytes.size());
  GSecretCheckedFile secret;
  const GFileError e = checked ? secret.DecodeChecked(&packed, &plain) : secret.DecodeMem(&packed, &plain);
  if (e != kFileOk || !plain.GetBuffer()) return {};
  return std::string(reinterpret_cast<const char*>(plain.GetBuffer()), plain.GetSize());
}

class ProgramDir : public ::testing::Test {
 protected:
  void SetUp() override { MODefaultGraphicsHost::Instance().SetBasePath((dir.path() + "/").c_str()); }
  void TearDown() override {
    plat::SetMessageBoxSink(nullptr);
    MODefaultGraphicsHost::Instance().Reset();
  }

  // The texts of the boxes shown from now on (UTF-8) go to `boxes`.
  void CollectBoxes() {
    plat::SetMessageBoxSink([this](const std::string& text, const std::string&, unsigned) {
      boxes.push_back(plat::Cp932ToUtf8(text));
      return plat::kAnswerOk;
    });
  }

  // The bare scrambled container of `payload`, as an older build or another
  // writer makes the files (no check); with `checked`, the container and its
  // check, as this program writes them (whatever the payload holds).
  static std::string Container(const void* payload, size_t n, bool checked = false) {
    GFileMem plain;
    GFileMem packed;
    plain.Alloc(static_cast<uint32_t>(n));
    std::memcpy(plain.GetBuffer(), payload, n);
    GSecretCheckedFile secret;
    EXPECT_EQ(checked ? secret.EncodeChecked(&plain, &packed) : secret.EncodeMem(&plain, &packed), kFileOk);
    return std::string(reinterpret_cast<const char*>(packed.GetBuffer()), packed.GetSize());
  }

  std::string Payload(const std::string& name) const { return DecodeFile(dir.Read(name), true); }

  // The names of the files kept aside as "<name>.damaged-...".
  std::vector<std::string> KeptAside(const std::string& name) const {
    std::vector<std::string> kept;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      if (e.path().filename().string().rfind(name + ".damaged-", 0) == 0) kept.push_back(e.path().filename().string());
    return kept;
  }

  // `name` is gone, kept aside as the one "<name>.damaged-..." file, which
  // the one box collected names; that file's name, empty when there is none.
  std::string ExpectKeptAsideAndTold(const std::string& name) const {
    EXPECT_FALSE(dir.Exists(name));
    const std::vector<std::string> kept = KeptAside(name);
    EXPECT_EQ(kept.size(), 1u);
    EXPECT_EQ(boxes.size(), 1u);
    if (kept.size() != 1 || boxes.empty()) return {};
    EXPECT_NE(boxes[0].find("「" + kept[0] + "」"), std::string::npos) << boxes[0];
    return kept[0];
  }

  // `bytes` in place of `name` are damaged: `load` (a reader's load and its
  // checks) finds them so, and they are kept aside byte for byte and told.
  template <typename Load>
  void ExpectDamaged(const std::string& name, const std::string& bytes, Load load) {
    dir.Write(name, bytes);
    CollectBoxes();
    boxes.clear();
    testing::internal::CaptureStderr();
    load();
    testing::internal::GetCapturedStderr();
    const std::string kept = ExpectKeptAsideAndTold(name);
    if (kept.empty()) return;
    EXPECT_EQ(dir.Read(kept), bytes);
    std::filesystem::remove(dir / kept);
  }

  // `bytes` with bit `bit` of byte `at` flipped.
  static std::string Flipped(std::string bytes, size_t at, int bit) {
    bytes[at] = static_cast<char>(bytes[at] ^ (1 << bit));
    return bytes;
  }

  testing_support::TempDir dir;
  std::vector<std::string> boxes;
};

template <typename T>
const uint8_t* Bytes(const T* p) {
  return reinterpret_cast<const uint8_t*>(p);
}

template <typename T>
uint32_t U32At(const T* p, size_t offset) {
  uint32_t v;
  std::memcpy(&v, Bytes(p) + offset, 4);
  return v;
}

}  // namespace record_support
