#include "platform/Cp932Map.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp932Map, CodesToUnicode) {
  struct Case {
    unsigned code;
    char32_t unicode;
  } cases[] = {
      {'A', U'A'},          {0x5C, 0x5C},         {0xB1, 0xFF71},    {0xDF, 0xFF9F},
      {0x8ABF, 0x6F22},     {0x8140, 0x3000},     {0x815F, 0xFF3C},  {0x8175, 0x300C},
      {0x82A0, 0x3042},     // 漢, ideographic space, ＼, 「, あ
      {0x8540, 0},          // unassigned
      {0x81, 0},            // a lead byte alone
      {0x8120, 0},          // bad trail byte
      {0x4142, 0},          {0x18ABF, 0},         {0xA0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::Cp932CodeToUnicode(c.code), c.unicode) << std::hex << c.code;
}

}  // namespace
