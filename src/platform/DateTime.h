// DateTime: a calendar date and time, with the compact code that orders dates.
#pragma once

#include <cstdint>

class DateTime {
 public:
  DateTime() : mSec(0), mMin(0), mHour(0), mDay(1), mMonth(0), mYear(100) {}

  int Year() const { return mYear + 1900; }
  // 1 to 12.
  int Month() const { return mMonth + 1; }
  int Day() const { return mDay; }
  int Hour() const { return mHour; }
  int Minute() const { return mMin; }
  int Second() const { return mSec; }

  // Seconds from 1 January 2000 in a calendar of 32-day months and 12-month years.
  uint32_t ToCode() const;

 private:
  friend void GetDateAndTime(DateTime& dt);
  uint8_t mSec;
  uint8_t mMin;
  uint8_t mHour;
  uint8_t mDay;    // 1 to 31
  uint8_t mMonth;  // 0 to 11
  uint8_t mYear;   // years since 1900
};

// The local calendar time now.
void GetDateAndTime(DateTime& dt);
