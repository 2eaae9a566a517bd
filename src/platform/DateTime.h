// DateTime: a calendar date and time, its compact order-preserving code, its stored form,
// comparison, parsing and localised formatting.
#pragma once

#include <cstdint>

class BinStream;
class String;

class DateTime {
 public:
  // 1 January 2000, 00:00:00.
  DateTime() : mSec(0), mMin(0), mHour(0), mDay(1), mMonth(0), mYear(100) {}
  // From the packed code (ToCode).
  explicit DateTime(unsigned int code);
  // month 1 to 12, the full year.
  DateTime(int year, int month, int day, int hour, int minute, int second);

  int Year() const { return mYear + 1900; }
  // 1 to 12.
  int Month() const { return mMonth + 1; }
  int Day() const { return mDay; }
  int Hour() const { return mHour; }
  int Minute() const { return mMin; }
  int Second() const { return mSec; }

  // Seconds from 1 January 2000 in a calendar of 32-day months and 12-month years: not a true
  // count of seconds, but it orders dates and round-trips exactly (dates from 2000 on).
  unsigned int ToCode() const;
  // True seconds from 1 January 2000 on the calendar (negative before it), for measuring how
  // long passed between two dates, which ToCode's 32-day months cannot.
  int64_t ToSeconds() const;

  // "yyyy-mm-dd" at 00:00:00. Another length gives 1 January 1960; a month outside 1..12 becomes
  // January and a day outside 1..31 becomes 1.
  void ParseDate(const char* text);

  // Replaces, in this order, "%d" (day, two digits), "%e" (day plain in French, Italian and
  // Spanish, else the day's ordinal), "%m" (month, two digits), "%M" (the localised month name)
  // and "%Y" (four-digit year) in the localised pattern.
  void Format(String& pattern) const;

  bool operator==(const DateTime& d) const;

 private:
  friend void GetDateAndTime(DateTime& dt);
  friend BinStream& operator<<(BinStream& s, const DateTime& dt);
  friend BinStream& operator>>(BinStream& s, DateTime& dt);

  uint8_t mSec;
  uint8_t mMin;
  uint8_t mHour;
  uint8_t mDay;    // 1 to 31
  uint8_t mMonth;  // 0 to 11
  uint8_t mYear;   // years since 1900
};

void DateTimeInit();
// The local calendar time now.
void GetDateAndTime(DateTime& dt);
// -1, 0 or 1 by year, month, day, hour, minute, second.
int DateTimeCmp(const DateTime& a, const DateTime& b);
inline bool operator<(const DateTime& a, const DateTime& b) { return DateTimeCmp(a, b) == -1; }
// Six bytes: second, minute, hour, day, month (0 to 11), year minus 1900.
BinStream& operator<<(BinStream& s, const DateTime& dt);
BinStream& operator>>(BinStream& s, DateTime& dt);
