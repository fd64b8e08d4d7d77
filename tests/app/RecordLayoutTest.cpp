/*
 * Pins down the properties that let the save and system records be written to files as raw bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

#include "graphics/MOSaveSlot.h"
#include "graphics/MOSystemData.h"

namespace {

// The records are copied byte for byte to and from files.
TEST(RecordLayout, RecordsAreTriviallyCopyable) {
  EXPECT_TRUE(std::is_trivially_copyable_v<MOSaveSlot>);
  EXPECT_TRUE(std::is_trivially_copyable_v<MOSystemData>);
  EXPECT_TRUE(std::is_trivially_copyable_v<MOTransition>);
  MOSaveSlot slot{};
  slot.shake.type = 71;
  slot.shake.shakeX = 2.5f;
  const auto* bytes = reinterpret_cast<const unsigned char*>(&slot);
  // The shake block starts at byte 18808 and shakeX at 18828; resizing anything before them shifts
  // both.
  EXPECT_EQ(bytes[18808], 71);
  float x;
  std::memcpy(&x, bytes + 18808 + 20, 4);
  EXPECT_EQ(x, 2.5f);
}

}  // namespace
