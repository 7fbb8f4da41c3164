/*
 * Tests TDateTime, a double whose whole part counts days from 30 December 1899 and whose fraction
 * is the time of day. It covers encoding and decoding of calendar values, the range checks that
 * throw EConvertError, millisecond rounding, conversion to and from SYSTEMTIME, FormatDateTime's
 * letters, and Now against NowUTC.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/DateTime.h"

namespace {

struct CalendarCase {
  int year, month, day, hour, minute, second, millisecond;
  TDateTime value;
};

TEST(DateTime, EncodesAndDecodesKnownMoments) {
  // 1.5 is 31 December 1899 at noon. For -1.25, the day is -1 (29 December) and .25 adds six
  // hours.
  const CalendarCase cases[] = {
      {1899, 12, 30, 0, 0, 0, 0, 0.0},
      {1899, 12, 31, 12, 0, 0, 0, 1.5},
      {1900, 1, 1, 6, 0, 0, 0, 2.25},
      {2000, 2, 29, 0, 0, 0, 0, 36585.0},
      {2023, 5, 6, 7, 8, 0, 0, 45052.0 + (7 * 60 + 8) / 1440.0},
      {1899, 12, 29, 6, 0, 0, 0, -1.25},  // before the epoch the time counts forward from the day
      {1, 1, 1, 0, 0, 0, 0, -693593.0},
      {9999, 12, 31, 23, 59, 59, 999, 2958465.0 + 86399999 / kMSecsPerDay},
  };
  for (const CalendarCase& c : cases) {
    // Traces as yyyymmdd.
    SCOPED_TRACE(c.year * 10000 + c.month * 100 + c.day);
    const TDateTime value = EncodeDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second, c.millisecond);
    EXPECT_NEAR(c.value, value, 1e-9);
    int y, m, d, h, n, s, z;
    DecodeDateTime(value, y, m, d, h, n, s, z);
    EXPECT_EQ(c.year, y);
    EXPECT_EQ(c.month, m);
    EXPECT_EQ(c.day, d);
    EXPECT_EQ(c.hour, h);
    EXPECT_EQ(c.minute, n);
    EXPECT_EQ(c.second, s);
    EXPECT_EQ(c.millisecond, z);
  }
}

TEST(DateTime, RejectsDatesAndTimesThatDoNotExist) {
  EXPECT_THROW(EncodeDate(2023, 13, 1), EConvertError);
  EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
  EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
  EXPECT_THROW(EncodeDate(10000, 1, 1), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(0, 0, -1, 0), EConvertError);
  EXPECT_NO_THROW(EncodeDate(2024, 2, 29));
  int y, m, d;
  // 1e12 days lies far past 31 December 9999 (2958465), and NaN has no date.
  EXPECT_THROW(DecodeDate(1e12, y, m, d), EConvertError);
  EXPECT_THROW(DecodeDate(std::nan(""), y, m, d), EConvertError);
}

TEST(DateTime, DecodingRoundsToTheNearestMillisecondAcrossMidnight) {
  int y, m, d, h, n, s, z;
  // 0.1 ms before midnight rounds up to 00:00:00.000 on 1 January, carrying into the next year.
  DecodeDateTime(EncodeDate(2023, 12, 31) + 1.0 - 0.1 / kMSecsPerDay, y, m, d, h, n, s, z);
  EXPECT_EQ(2024, y);
  EXPECT_EQ(1, m);
  EXPECT_EQ(1, d);
  EXPECT_EQ(0, h + n + s + z);
}

TEST(DateTime, SystemTimeRoundTripKeepsTheDayOfWeek) {
  const TDateTime value = EncodeDateTime(2026, 12, 14, 6, 5, 4, 321);
  const SYSTEMTIME time = DateTimeToSystemTime(value);
  EXPECT_EQ(1, time.wDayOfWeek);  // a Monday
  EXPECT_EQ(321, time.wMilliseconds);
  EXPECT_DOUBLE_EQ(value, SystemTimeToDateTime(time));
}

TEST(DateTime, FormatsTheNumericLetters) {
  const TDateTime value = EncodeDateTime(2023, 5, 6, 7, 8, 9, 45);
  EXPECT_EQ(L"20230506-070809", FormatDateTime(L"yyyymmdd-hhnnss", value));
  EXPECT_EQ(L"07:08:09.045", FormatDateTime(L"hh:nn:ss.zzz", value));
  // Single letters drop padding.
  EXPECT_EQ(L"23 5/6 7:8:9 45", FormatDateTime(L"yy m/d h:n:s z", value));
  // Quoted text is copied literally, and HH acts as hh.
  EXPECT_EQ(L"at 07 h", FormatDateTime(L"'at' HH \"h\"", value));
  EXPECT_EQ(L"2023-05-06 07:08", FormatDateTime(L"yyyy-mm-dd hh:mm", value));  // minutes after an hour
  EXPECT_EQ(L"07 06 05", FormatDateTime(L"hh dd mm", value));                  // ... but not after a day
  EXPECT_EQ("2023-05-06", FormatDateTime(std::string_view("yyyy-mm-dd"), value));
}

TEST(DateTime, LocaleFormatLeavesOutMidnight) {
  // The "c" format gives the locale date, then a space and the time only when the time is not
  // midnight.
  const std::wstring midnight = FormatDateTime(L"c", EncodeDate(2023, 5, 6));
  const std::wstring morning = FormatDateTime(L"c", EncodeDateTime(2023, 5, 6, 7, 8, 9, 0));
  EXPECT_FALSE(midnight.empty());
  EXPECT_EQ(std::wstring::npos, midnight.find(L' '));
  EXPECT_EQ(0u, morning.find(midnight + L' '));
  EXPECT_NE(std::wstring::npos, morning.find(L"08"));
}

TEST(DateTime, NowIsLocalAndNowUTCDiffersByTheZoneBias) {
  TIME_ZONE_INFORMATION zone{};
  const DWORD id = GetTimeZoneInformation(&zone);
  // Bias is in minutes with UTC = local + bias, so local - utc should be -bias minutes, within two
  // seconds.
  long bias = zone.Bias + (id == TIME_ZONE_ID_DAYLIGHT ? zone.DaylightBias : 0);
  const TDateTime local = Now();
  const TDateTime utc = NowUTC();
  EXPECT_NEAR(-bias / kMinutesPerDay, local - utc, 2.0 / kSecondsPerDay);
}

}  // namespace
