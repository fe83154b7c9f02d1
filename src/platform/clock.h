// The clock interface: wall time for dates and logs, a monotonic count for
// limits and pauses. Door logic takes a Clock so tests run it on a fake one.
#pragma once

#include <cstdint>

namespace platform {

struct LocalTime {
  int year = 1980;  // four digits
  int month = 1;    // 1-12
  int day = 1;      // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime Now() = 0;
  // Milliseconds on a steady count (start arbitrary).
  virtual int64_t MonotonicMs() = 0;
  // Seconds since 1970-01-01 00:00 UTC: a count that daylight saving time
  // never turns back.
  virtual int64_t EpochSeconds() = 0;
  virtual void SleepMs(int ms) = 0;
};

// The real clock.
Clock& SystemClock();

// A clock that moves only when told; sleeping advances it.
class FakeClock : public Clock {
 public:
  explicit FakeClock(LocalTime start = {1993, 11, 3, 14, 5, 0, 0}) : start_(start) {}
  LocalTime Now() override;
  int64_t MonotonicMs() override { return ms_; }
  // The start taken as UTC, moved on as the fake time moves.
  int64_t EpochSeconds() override;
  void SleepMs(int ms) override { ms_ += ms; }
  void Advance(int64_t ms) { ms_ += ms; }

 private:
  LocalTime start_;
  int64_t ms_ = 0;
};

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and
// the date of such a day count.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day);
void CivilFromDays(int64_t days, int* year, int* month, int* day);

// DOS packed date-time: date word (year-1980)*512 + month*32 + day in the high
// 16 bits, time word hour*2048 + minute*32 + second/2 in the low 16 bits.
uint32_t PackDosDateTime(const LocalTime& t);
// The two words of it, as given (no field is clamped; the sum wraps in 16
// bits): the date word of a four-digit year, and the time word.
uint16_t DosDateWord(uint32_t year, uint32_t month, uint32_t day);
uint16_t DosTimeWord(uint32_t hour, uint32_t minute, uint32_t second);
LocalTime UnpackDosDateTime(uint32_t packed);

}  // namespace platform
