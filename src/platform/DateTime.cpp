// DateTime: the packed code, the calendar from the host's local time, parsing and formatting.
#include "platform/DateTime.h"

#include <cstring>
#include <ctime>

#include "platform/System.h"
#include "sdk/os/OS.h"
#include "util/BinStream.h"
#include "util/Locale.h"
#include "util/MakeString.h"
#include "util/String.h"

namespace {
const uint32_t kSecsPerYear = 33177600;  // 12 months of 32 days
const uint32_t kSecsPerMonth = 2764800;  // 32 days
const uint32_t kSecsPerDay = 86400;

// Replaces every occurrence of key in s by text.
void ReplaceAll(String& s, const char* key, const char* text) {
  int keyLen = 2;
  int textLen = int(std::strlen(text));
  for (int at = s.find(key); at != -1; at = s.find(key, at + textLen)) s.replace(at, keyLen, text);
}

// The value of up to n decimal digits at p; -1 when one is not a digit.
int Digits(const char* p, int n) {
  int v = 0;
  for (int i = 0; i < n; i++) {
    if (p[i] < '0' || p[i] > '9') return -1;
    v = v * 10 + (p[i] - '0');
  }
  return v;
}
}  // namespace

DateTime::DateTime(unsigned int code) {
  mYear = uint8_t(code / kSecsPerYear + 100);
  code %= kSecsPerYear;
  mMonth = uint8_t(code / kSecsPerMonth);
  code %= kSecsPerMonth;
  mDay = uint8_t(code / kSecsPerDay);
  code %= kSecsPerDay;
  mHour = uint8_t(code / 3600);
  code %= 3600;
  mMin = uint8_t(code / 60);
  mSec = uint8_t(code % 60);
}

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second)
    : mSec(uint8_t(second)), mMin(uint8_t(minute)), mHour(uint8_t(hour)), mDay(uint8_t(day)),
      mMonth(uint8_t(month - 1)), mYear(uint8_t(year - 1900)) {}

unsigned int DateTime::ToCode() const {
  return uint32_t(Year() - 2000) * kSecsPerYear + uint32_t(mMonth) * kSecsPerMonth +
         uint32_t(mDay) * kSecsPerDay + uint32_t(mHour) * 3600 + uint32_t(mMin) * 60 + mSec;
}

int64_t DateTime::ToSeconds() const {
  // Days from the civil date (the proleptic Gregorian calendar, March-based years).
  int64_t y = Year() - (Month() <= 2 ? 1 : 0);
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t mp = (Month() + 9) % 12;
  int64_t doy = (153 * mp + 2) / 5 + Day() - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  int64_t days = era * 146097 + doe - 730425;  // 730,425 days from 1 March of year 0 to 1 January 2000
  return days * kSecsPerDay + int64_t(mHour) * 3600 + int64_t(mMin) * 60 + mSec;
}

void DateTime::ParseDate(const char* text) {
  mSec = mMin = mHour = 0;
  if (!text || std::strlen(text) != 10) {
    mDay = 1;
    mMonth = 0;
    mYear = 60;
    return;
  }
  // A field that is not all digits reads as 0 and so takes the clamped value.
  int year = Digits(text, 4);
  int month = Digits(text + 5, 2);
  int day = Digits(text + 8, 2);
  mYear = uint8_t((year < 0 ? 0 : year) - 1900);
  mMonth = uint8_t(month >= 1 && month <= 12 ? month - 1 : 0);
  mDay = uint8_t(day >= 1 && day <= 31 ? day : 1);
}

void DateTime::Format(String& pattern) const {
  static const char* const kMonths[12] = {
      "month_january", "month_february", "month_march",     "month_april",
      "month_may",     "month_june",     "month_july",      "month_august",
      "month_september", "month_october", "month_november", "month_december"};
  ReplaceAll(pattern, "%d", MakeString("%02d", Day()));
  Symbol lang = SystemLanguage();
  if (lang == "fre" || lang == "ita" || lang == "esl") {
    ReplaceAll(pattern, "%e", MakeString("%d", Day()));
  } else {
    ReplaceAll(pattern, "%e", LocalizeOrdinal(Day(), LocaleGenderMasculine, LocaleSingular));
  }
  ReplaceAll(pattern, "%m", MakeString("%02d", Month()));
  ReplaceAll(pattern, "%M", Localize(Symbol(kMonths[mMonth < 12 ? mMonth : 0]), nullptr));
  ReplaceAll(pattern, "%Y", MakeString("%04d", Year()));
}

bool DateTime::operator==(const DateTime& d) const { return DateTimeCmp(*this, d) == 0; }

void DateTimeInit() {}

void GetDateAndTime(DateTime& dt) {
  std::time_t now = std::time(nullptr);
  if (OSManualClock()) {
    // While tests move the clock by hand, dates move with it, from where they stood when the
    // hand-moved clock was first read.
    static const std::time_t sBase = now;
    static const OSTime sBaseTicks = OSGetTime();
    now = sBase + std::time_t((OSGetTime() - sBaseTicks) / OS_TIMER_CLOCK);
  }
  std::tm local{};
  localtime_r(&now, &local);
  dt.mSec = uint8_t(local.tm_sec > 59 ? 59 : local.tm_sec);
  dt.mMin = uint8_t(local.tm_min);
  dt.mHour = uint8_t(local.tm_hour);
  dt.mDay = uint8_t(local.tm_mday);
  dt.mMonth = uint8_t(local.tm_mon);
  dt.mYear = uint8_t(local.tm_year);
}

int DateTimeCmp(const DateTime& a, const DateTime& b) {
  const int av[6] = {a.Year(), a.Month(), a.Day(), a.Hour(), a.Minute(), a.Second()};
  const int bv[6] = {b.Year(), b.Month(), b.Day(), b.Hour(), b.Minute(), b.Second()};
  for (int i = 0; i < 6; i++) {
    if (av[i] != bv[i]) return av[i] < bv[i] ? -1 : 1;
  }
  return 0;
}

BinStream& operator<<(BinStream& s, const DateTime& dt) {
  return s << dt.mSec << dt.mMin << dt.mHour << dt.mDay << dt.mMonth << dt.mYear;
}

BinStream& operator>>(BinStream& s, DateTime& dt) {
  return s >> dt.mSec >> dt.mMin >> dt.mHour >> dt.mDay >> dt.mMonth >> dt.mYear;
}
