// DateTime: the host's local time and the date code.
#include "platform/DateTime.h"

#include <ctime>

uint32_t DateTime::ToCode() const {
  return (uint32_t(Year()) - 2000u) * 33177600u + uint32_t(mMonth) * 2764800u +
         uint32_t(mDay) * 86400u + uint32_t(mHour) * 3600u + uint32_t(mMin) * 60u + mSec;
}

void GetDateAndTime(DateTime& dt) {
  std::time_t now = std::time(nullptr);
  std::tm local = {};
  localtime_r(&now, &local);
  dt.mSec = uint8_t(local.tm_sec > 59 ? 59 : local.tm_sec);
  dt.mMin = uint8_t(local.tm_min);
  dt.mHour = uint8_t(local.tm_hour);
  dt.mDay = uint8_t(local.tm_mday);
  dt.mMonth = uint8_t(local.tm_mon);
  dt.mYear = uint8_t(local.tm_year);
}
