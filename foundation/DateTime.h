// The program's date-time value: days since 1899-12-30 in the integral part, the time of day in
// the fraction, as the change log, the file lists and the debug log keep it.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>
#include <string_view>

using TDateTime = double;

// Raised when a date or time does not exist (month 13, hour 24) or a value lies outside the
// years 1 to 9999.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr double kHoursPerDay = 24.0;
inline constexpr double kMinutesPerDay = 24.0 * 60.0;
inline constexpr double kSecondsPerDay = 24.0 * 60.0 * 60.0;
inline constexpr double kMSecsPerDay = 24.0 * 60.0 * 60.0 * 1000.0;

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result);
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
// A date before 1899-12-30 carries its time of day as a negative fraction, so that the integral
// part still names the day.
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond);

// Decoding rounds to the nearest millisecond; a value outside the years 1 to 9999 (or not a
// number) raises EConvertError.
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& millisecond);

TDateTime SystemTimeToDateTime(const SYSTEMTIME& time);
SYSTEMTIME DateTimeToSystemTime(TDateTime value);

// Local time of the machine, and the same moment in UTC.
TDateTime Now();
TDateTime NowUTC();

// Formats with the letters y (yy or yyyy), m/mm (month; minutes right after an hour), d/dd, h/hh,
// n/nn (minutes), s/ss, z/zzz (milliseconds) and c (the user's short date and long time, the time
// left out at midnight); text in single or double quotes and every other character is copied as it
// is. Letters are read in either case.
std::wstring FormatDateTime(std::wstring_view format, TDateTime value);
std::string FormatDateTime(std::string_view format, TDateTime value);
