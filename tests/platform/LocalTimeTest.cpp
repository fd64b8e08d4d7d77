/*
 * Compares plat::GetLocalTime with the system's localtime_r, first at instants set by
 * DriveLocalTime, then on the running clock.
 */
#include "platform/LocalTime.h"

#include <gtest/gtest.h>

#include <time.h>

namespace {

// tm counts years from 1900 and months from 0: in UTC, 1709208245 gives tm_year 124 and tm_mon 1,
// which become 2024 and 2.
plat::LocalTime Expected(time_t t) {
  struct tm parts {};
  localtime_r(&t, &parts);
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
}

void ExpectSame(const plat::LocalTime& a, const plat::LocalTime& b) {
  EXPECT_EQ(a.year, b.year);
  EXPECT_EQ(a.month, b.month);
  EXPECT_EQ(a.day, b.day);
  EXPECT_EQ(a.hour, b.hour);
  EXPECT_EQ(a.minute, b.minute);
  EXPECT_EQ(a.second, b.second);
}

TEST(LocalTime, DrivenInstantsConvertAsTheSystemDoes) {
  // A leap day, the end of a year and an instant past 2038.
  for (int64_t t : {int64_t{0}, int64_t{1709208245}, int64_t{1798761599}, int64_t{2524608000}}) {
    plat::DriveLocalTime(t);
    plat::LocalTime got;
    ASSERT_TRUE(plat::GetLocalTime(&got));
    SCOPED_TRACE(t);
    ExpectSame(got, Expected(static_cast<time_t>(t)));
  }
  // Without this the clock would stay at the last driven instant and RealTimeIsNow, run in the
  // same process, would fail.
  plat::ReleaseLocalTime();
}

TEST(LocalTime, RealTimeIsNow) {
  time_t before = time(nullptr);
  plat::LocalTime got;
  ASSERT_TRUE(plat::GetLocalTime(&got));
  time_t after = time(nullptr);
  plat::LocalTime a = Expected(before), b = Expected(after);
  // Equal to one of the two readings around the call.
  auto same = [&](const plat::LocalTime& x) {
    return got.year == x.year && got.month == x.month && got.day == x.day && got.hour == x.hour &&
           got.minute == x.minute && got.second == x.second;
  };
  // A second may tick over between the readings, so matching either one is enough.
  EXPECT_TRUE(same(a) || same(b));
  EXPECT_FALSE(plat::GetLocalTime(nullptr));
}

}  // namespace
