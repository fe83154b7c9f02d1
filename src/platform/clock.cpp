// The system clock and the fake clock of the tests, and the DOS packed
// date-time.
#include "platform/clock.h"

#include <cerrno>
#include <ctime>

namespace platform {

namespace {

class RealClock : public Clock {
 public:
  LocalTime Now() override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t secs = ts.tv_sec;
    tm parts{};
    LocalTime t;
    // If the conversion fails, the caller gets the defaults of LocalTime, 1980-01-01 00:00:00.
    if (localtime_r(&secs, &parts) == nullptr) return t;
    t.year = parts.tm_year + 1900;
    t.month = parts.tm_mon + 1;
    t.day = parts.tm_mday;
    t.hour = parts.tm_hour;
    t.minute = parts.tm_min;
    t.second = parts.tm_sec > 59 ? 59 : parts.tm_sec;  // a leap second reads as :59
    t.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
    return t;
  }
  int64_t EpochSeconds() override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec);
  }
  int64_t MonotonicMs() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  }
  void SleepMs(int ms) override {
    if (ms <= 0) return;
    // nanosleep wants whole seconds and a rest below one second: 2500 ms becomes 2 s and 500000000
    // ns. A signal can end the sleep early; the loop then sleeps only what rem says is left.
    timespec req{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    timespec rem{};
    while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
  }
};

// Division in C++ cuts toward zero; this one rounds down, so a fake clock moved back before its
// start lands in the earlier second: -1 by 1000 gives -1, not 0.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// H. Hinnant's civil calendar algorithms.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Years are counted from March, which puts the leap day at the very end, so January and February
  // belong to the year before. 1993-11-03 gives era 4, yoe 393, doy 247 and doe 143787, hence day
  // 8707.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int* year, int* month, int* day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. The last term keeps the final day of a
  // 400-year era, doe 146096, in year 399 instead of 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp + (mp < 10 ? 3 : -9);
  *year = static_cast<int>(yoe + era * 400 + (m <= 2));
  *month = static_cast<int>(m);
  *day = static_cast<int>(d);
}

Clock& SystemClock() {
  // Made on the first call and kept until the program ends; callers share it and must not delete
  // it.
  static RealClock clock;
  return clock;
}

int64_t FakeClock::EpochSeconds() {
  const int64_t start = DaysFromCivil(start_.year, start_.month, start_.day) * 86400 +
                        (static_cast<int64_t>(start_.hour) * 60 + start_.minute) * 60 +
                        start_.second;
  return start + FloorDiv(ms_, 1000);
}

LocalTime FakeClock::Now() {
  // Everything in hundredths of a second since the epoch day of the start.
  int64_t start_days = DaysFromCivil(start_.year, start_.month, start_.day);
  int64_t start_cs =
      ((static_cast<int64_t>(start_.hour) * 60 + start_.minute) * 60 + start_.second) * 100 +
      start_.hundredths;
  int64_t total_cs = start_cs + FloorDiv(ms_, 10);
  // Splits the total into whole days and a rest that is never negative, so the clock may also
  // stand before its start. From 14:05:00, 10 hours more make 8670000 hundredths: one day on and
  // 30000 left, 00:05:00.
  int64_t day_offset = FloorDiv(total_cs, 8640000);
  int64_t in_day = total_cs - day_offset * 8640000;
  LocalTime t;
  CivilFromDays(start_days + day_offset, &t.year, &t.month, &t.day);
  t.hundredths = static_cast<int>(in_day % 100);
  int64_t secs = in_day / 100;
  t.second = static_cast<int>(secs % 60);
  t.minute = static_cast<int>((secs / 60) % 60);
  t.hour = static_cast<int>(secs / 3600);
  return t;
}

uint32_t PackDosDateTime(const LocalTime& t) {
  // The packed form holds the years 1980 to 2107; other values are clamped
  // into their fields so nothing spills into a neighbouring field.
  uint32_t year = static_cast<uint32_t>(Clamp(t.year, 1980, 2107) - 1980);
  uint32_t month = static_cast<uint32_t>(Clamp(t.month, 1, 12));
  uint32_t day = static_cast<uint32_t>(Clamp(t.day, 1, 31));
  uint32_t hour = static_cast<uint32_t>(Clamp(t.hour, 0, 23));
  uint32_t minute = static_cast<uint32_t>(Clamp(t.minute, 0, 59));
  uint32_t second = static_cast<uint32_t>(Clamp(t.second, 0, 59));
  // DosDateWord takes the four-digit year, so 1980 is added back here. 1993-11-03 14:05:00 gives
  // the words 7011 and 28832, packed 0x1B6370A0.
  return (static_cast<uint32_t>(DosDateWord(year + 1980, month, day)) << 16) |
         DosTimeWord(hour, minute, second);
}

uint16_t DosDateWord(uint32_t year, uint32_t month, uint32_t day) {
  return static_cast<uint16_t>((year - 1980u) * 512u + month * 32u + day);
}

uint16_t DosTimeWord(uint32_t hour, uint32_t minute, uint32_t second) {
  return static_cast<uint16_t>(hour * 2048u + minute * 32u + second / 2u);
}

// Fields come out as stored, without a range check: 0 gives month 0 and day 0 of 1980. Seconds are
// kept in steps of two, so a packed :59 returns as :58.
LocalTime UnpackDosDateTime(uint32_t packed) {
  uint32_t date = packed >> 16;
  uint32_t time = packed & 0xFFFF;
  LocalTime t;
  t.year = 1980 + static_cast<int>(date >> 9);
  t.month = static_cast<int>((date >> 5) & 15);
  t.day = static_cast<int>(date & 31);
  t.hour = static_cast<int>(time >> 11);
  t.minute = static_cast<int>((time >> 5) & 63);
  t.second = static_cast<int>((time & 31) * 2);
  t.hundredths = 0;
  return t;
}

}  // namespace platform
