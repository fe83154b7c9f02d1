/*
 * Tests the fake clock's calendar arithmetic, the real clock's basic behaviour and the packed DOS
 * date-time. Times are compared as formatted text, so a failure shows the whole date at once. The
 * packing tests go through both directions, since clamping and the loss of odd seconds show only
 * after unpacking.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

std::string Show(const LocalTime& t) {
  char buf[64];
  snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%02d", t.year, t.month, t.day, t.hour,
           t.minute, t.second, t.hundredths);
  return buf;
}

// The rows cross a year end and a leap day, step back before the start, and set 2000, a leap year,
// against 1900, which is not one.
TEST(FakeClockTest, NowIsTheStartPlusTheElapsedTime) {
  struct Case {
    LocalTime start;
    int64_t ms;
    const char* now;
  } cases[] = {
      {{1993, 11, 3, 14, 5, 0, 0}, 0, "1993-11-03 14:05:00.00"},
      {{1993, 11, 3, 14, 5, 0, 0}, 61250, "1993-11-03 14:06:01.25"},
      {{1993, 12, 31, 23, 59, 59, 99}, 10, "1994-01-01 00:00:00.00"},
      {{2000, 2, 28, 23, 0, 0, 0}, 3600000, "2000-02-29 00:00:00.00"},
      {{1900, 2, 28, 12, 0, 0, 0}, 86400000, "1900-03-01 12:00:00.00"},
      {{1996, 3, 1, 0, 0, 0, 0}, -1, "1996-02-29 23:59:59.99"},
      {{1993, 1, 31, 0, 0, 0, 0}, 86400000LL * 365, "1994-01-31 00:00:00.00"},
  };
  for (const auto& c : cases) {
    FakeClock clock(c.start);
    clock.Advance(c.ms);
    EXPECT_EQ(Show(clock.Now()), c.now) << Show(c.start) << " + " << c.ms;
  }
}

TEST(FakeClockTest, SleepingAdvancesTheMonotonicCount) {
  FakeClock clock;
  clock.SleepMs(100);
  clock.Advance(5);
  EXPECT_EQ(clock.MonotonicMs(), 105);
}

TEST(SystemClockTest, GivesAPlausibleLocalTime) {
  LocalTime t = SystemClock().Now();
  EXPECT_GE(t.year, 2020);
  EXPECT_GE(t.month, 1);
  EXPECT_LE(t.month, 12);
  EXPECT_LT(t.hundredths, 100);
  int64_t before = SystemClock().MonotonicMs();
  // This really sleeps. Only a lower bound is checked, so a busy machine that wakes late does not
  // fail the test.
  SystemClock().SleepMs(20);
  EXPECT_GE(SystemClock().MonotonicMs() - before, 20);
}

TEST(DosDateTimeTest, PacksAndUnpacks) {
  LocalTime t{1989, 7, 7, 9, 5, 8, 50};
  uint32_t packed = PackDosDateTime(t);
  EXPECT_EQ(packed >> 16, (9u << 9) | (7u << 5) | 7u);
  // Second 8 is stored as 4, and the 50 hundredths have no place in the packed form.
  EXPECT_EQ(packed & 0xFFFF, (9u << 11) | (5u << 5) | 4u);
  LocalTime back = UnpackDosDateTime(packed);
  EXPECT_EQ(Show(back), "1989-07-07 09:05:08.00");
  // Odd seconds are halved away; the last representable instant survives.
  EXPECT_EQ(Show(UnpackDosDateTime(PackDosDateTime({2107, 12, 31, 23, 59, 59, 0}))),
            "2107-12-31 23:59:58.00");
  // Out-of-range values are clamped into their own fields.
  EXPECT_EQ(Show(UnpackDosDateTime(PackDosDateTime({1970, 13, 0, 25, 61, 75, 0}))),
            "1980-12-01 23:59:58.00");
  // The year field has seven bits, so 1980 + 127 = 2107 is the latest year.
  EXPECT_EQ(Show(UnpackDosDateTime(PackDosDateTime({2200, 1, 1, 0, 0, 0, 0}))),
            "2107-01-01 00:00:00.00");
}

}  // namespace
}  // namespace platform
