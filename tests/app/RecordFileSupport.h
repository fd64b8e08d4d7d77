// A program directory of its own for the system and save files, and helpers
// that write hand-made containers into it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/GSecretCheckedFile.h"
#include "graphics/MODefaultGraphicsHost.h"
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
  void TearDown() override { MODefaultGraphicsHost::Instance().Reset(); }

  // The bare scrambled container of `payload`, as an older build or another
  // writer makes the files (no check).
  static std::string Container(const void* payload, size_t n) {
    GFileMem plain;
    GFileMem packed;
    plain.Alloc(static_cast<uint32_t>(n));
    std::memcpy(plain.GetBuffer(), payload, n);
    GSecretFile secret;
    EXPECT_EQ(secret.EncodeMem(&plain, &packed), kFileOk);
    return std::string(reinterpret_cast<const char*>(packed.GetBuffer()), packed.GetSize());
  }

  std::string Payload(const std::string& name) const { return DecodeFile(dir.Read(name), true); }

  testing_support::TempDir dir;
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
