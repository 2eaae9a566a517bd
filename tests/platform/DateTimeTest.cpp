/*
 * Checks a calendar date and time in the forms it is kept in: one integer code, six bytes in a
 * stream, and text. Codes must rise with the date as well as convert back, so they can be compared
 * in its place. Parsing is tested on text that is out of range, short or empty, and the local
 * clock only for plausible fields.
 */
#include <gtest/gtest.h>

#include "platform/DateTime.h"
#include "util/MemStream.h"
#include "util/String.h"

TEST(DateTime, CodesRoundTripAndOrderDates) {
  unsigned int last = 0;
  for (int year : {2000, 2009, 2030, 2099}) {
    for (int month : {1, 6, 12}) {
      for (int day : {1, 15, 31}) {
        DateTime d(year, month, day, 23, 59, 58);
        unsigned int code = d.ToCode();
        EXPECT_EQ(DateTime(code), d) << year << "-" << month << "-" << day;
        EXPECT_GT(code, last);
        last = code;
      }
    }
  }
  DateTime d(2009, 3, 3, 1, 2, 3);
  // The month counts from zero, so March adds 2. A month is 32 days of 86400 seconds and a year 12
  // such months, so codes keep the order of dates but their differences are not elapsed seconds.
  EXPECT_EQ(d.ToCode(), 9u * 33177600 + 2 * 2764800 + 3 * 86400 + 3600 + 120 + 3);
  EXPECT_EQ(d.Year(), 2009);
  EXPECT_EQ(d.Month(), 3);
}

TEST(DateTime, CompareFieldByField) {
  DateTime a(2009, 3, 3, 10, 0, 0), b(2009, 3, 3, 10, 0, 1), c(2008, 12, 31, 23, 59, 59);
  EXPECT_EQ(DateTimeCmp(a, b), -1);
  EXPECT_EQ(DateTimeCmp(b, a), 1);
  EXPECT_EQ(DateTimeCmp(a, a), 0);
  EXPECT_TRUE(c < a);
  EXPECT_FALSE(a < c);
}

TEST(DateTime, StoredFormIsSixBytesSecondFirst) {
  MemStream s;
  s << DateTime(2009, 3, 4, 5, 6, 7);
  ASSERT_EQ(s.BufferSize(), 6);
  // Month again from zero (2 is March); the year is stored less 1900, so 0x6d is 109.
  EXPECT_EQ(std::string(s.Buffer(), 6), std::string("\x07\x06\x05\x04\x02\x6d", 6));
  DateTime back;
  s.Seek(0, BinStream::kSeekBegin);
  s >> back;
  EXPECT_EQ(back, DateTime(2009, 3, 4, 5, 6, 7));
}

TEST(DateTime, ParseDateClampsRatherThanRejects) {
  struct Case {
    const char* text;
    DateTime want;
  } cases[] = {
      {"2009-03-21", DateTime(2009, 3, 21, 0, 0, 0)},
      {"2009-13-00", DateTime(2009, 1, 1, 0, 0, 0)},
      {"2009-1-1", DateTime(1960, 1, 1, 0, 0, 0)},
      {"2009/12/31", DateTime(2009, 12, 31, 0, 0, 0)},  // separators are not checked
      {"", DateTime(1960, 1, 1, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    // Every field starts at 5, so one that parsing left alone would show.
    DateTime d(2000, 5, 5, 5, 5, 5);
    d.ParseDate(c.text);
    EXPECT_EQ(d, c.want) << c.text;
  }
}

TEST(DateTime, TheLocalTimeIsACalendarDate) {
  DateTime now;
  GetDateAndTime(now);
  EXPECT_GE(now.Year(), 2020);
  EXPECT_GE(now.Month(), 1);
  EXPECT_LE(now.Month(), 12);
  EXPECT_GE(now.Day(), 1);
  EXPECT_LE(now.Day(), 31);
}
