// A program directory of its own for the system and save files, and helpers
// that write hand-made containers into it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/GSecretFile.h"
#include "graphics/MODefaultGraphicsHost.h"
#include "support/TempDir.h"

namespace record_support {

class ProgramDir : public ::testing::Test {
 protected:
  void SetUp() override { MODefaultGraphicsHost::Instance().SetBasePath((dir.path() + "/").c_str()); }
  void TearDown() override { MODefaultGraphicsHost::Instance().Reset(); }

  // The scrambled container of `payload`, as the game writes its files.
  static std::string Container(const void* payload, size_t n) {
    GFileMem plain;
    GFileMem packed;
    plain.Alloc(static_cast<uint32_t>(n));
    std::memcpy(plain.GetBuffer(), payload, n);
    GSecretFile secret;
    EXPECT_EQ(secret.EncodeMem(&plain, &packed), kFileOk);
    return std::string(reinterpret_cast<const char*>(packed.GetBuffer()), packed.GetSize());
  }

  // The payload of a container file, empty when it does not decode.
  std::string Payload(const std::string& name) const {
    std::string bytes = dir.Read(name);
    GFileMem packed;
    GFileMem plain;
    if (bytes.empty()) return {};
    packed.Alloc(static_cast<uint32_t>(bytes.size()));
    std::memcpy(packed.GetBuffer(), bytes.data(), bytes.size());
    GSecretFile secret;
    if (secret.DecodeMem(&packed, &plain) != kFileOk || !plain.GetBuffer()) return {};
    return std::string(reinterpret_cast<const char*>(plain.GetBuffer()), plain.GetSize());
  }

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
