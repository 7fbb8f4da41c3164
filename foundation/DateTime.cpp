// Calendar arithmetic for the program's date-time value (proleptic Gregorian, years 1 to 9999).
#include "foundation/DateTime.h"

#include <cmath>
#include <cstdint>
#include <cwchar>
#include <cwctype>

#include "platform/Utf8.h"

namespace {

// The integer form of kMSecsPerDay, so that SplitDateTime divides exactly, with no rounding of a
// double.
constexpr int64_t kMSecsPerDayInt = 86400000;
// Day number of 1899-12-30 counted from 1970-01-01, the origin of DaysFromCivil.
constexpr int64_t kDateDelta = -25569;
constexpr int kMinYear = 1;
constexpr int kMaxYear = 9999;

// Days since 1970-01-01 of a proleptic Gregorian date (valid for any year).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count as the last months of the previous year, so the year starts in
  // March and a leap day falls at its very end, where it shifts no other month.
  y -= m <= 2;
  // Rounds down for negative years too, so yoe stays in 0..399; a 400-year era has exactly 146097
  // days.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Day of the shifted year from March 1: (153 * month index + 2) / 5 sums the months before it,
  // e.g. May has index 2 and (306 + 2) / 5 = 61, the 31 days of March and 30 of April.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the same sum for 1970-01-01, so that date becomes day 0; e.g. 2000-03-01 gives era
  // 5, doe 0 and 5 * 146097 - 719468 = 11017.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil: day 11017 yields 2000, 3, 1 again, with the origin first moved
// back to March 1 of year 0, where eras begin.
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // The corrections remove the leap days before the day, so dividing by 365 gives the year within
  // the era (0..399), the last day of an era included.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the next calendar year, undoing the shift of DaysFromCivil.
  year = static_cast<int>(y + (month <= 2));
}

// Subtracting kDateDelta adds 25569 days, moving the origin to 1899-12-30; the maximum is the day
// after 9999-12-31, so every moment of that last day is in range.
const TDateTime kMinDateTime = static_cast<double>(DaysFromCivil(kMinYear, 1, 1) - kDateDelta);
const TDateTime kMaxDateTime = static_cast<double>(DaysFromCivil(kMaxYear, 12, 31) - kDateDelta) + 1.0;

// Splits a value into its day number (relative to 1899-12-30) and the milliseconds of its day.
void SplitDateTime(TDateTime value, int64_t& days, int64_t& msecs) {
  // Dates before 1899-12-30 are stored as day minus time, so the first day's times lie between
  // kMinDateTime - 1 and kMinDateTime; the lower bound is one day below it.
  if (!std::isfinite(value) || value <= kMinDateTime - 1.0 || value >= kMaxDateTime)
    throw EConvertError("Invalid date-time value: " + std::to_string(value));
  // Before 1899-12-30 the fraction counts forward from the start of the day although the value
  // is negative, so the magnitude is split and the sign put back on the day.
  const auto total = static_cast<int64_t>(std::llround(std::fabs(value) * kMSecsPerDay));
  // Rounding comes before the split, so a value less than half a millisecond before midnight
  // carries to the next day with msecs 0.
  days = total / kMSecsPerDayInt;
  msecs = total % kMSecsPerDayInt;
  // E.g. -1.25 gives total 108000000, days 1 and msecs 21600000, then days -1: the day before
  // 1899-12-30 at 06:00.
  if (value < 0) days = -days;
}

std::string DateText(int year, int month, int day) {
  return std::to_string(year) + "-" + std::to_string(month) + "-" + std::to_string(day);
}

// Pads with leading zeros up to width but never cuts: Padded(7, 2) is "07" and Padded(12345, 4)
// stays "12345".
std::wstring Padded(int number, size_t width) {
  std::wstring text = std::to_wstring(number);
  if (text.size() < width) text.insert(0, width - text.size(), L'0');
  return text;
}

std::wstring LocaleText(const SYSTEMTIME& time, bool date) {
  wchar_t buffer[128];
  const int length =
      date ? GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, buffer,
                             static_cast<int>(std::size(buffer)), nullptr)
           : GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &time, nullptr, buffer, static_cast<int>(std::size(buffer)));
  // The returned length counts the terminating null, hence length - 1; a failed call returns 0 and
  // yields an empty text.
  return length > 0 ? std::wstring(buffer, static_cast<size_t>(length - 1)) : std::wstring();
}

}  // namespace

bool IsLeapYear(int year) {
  return (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 0 for a month out of range, so no day passes TryEncodeDate's check for it.
  if (month < 1 || month > 12) return 0;
  return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  if (year < kMinYear || year > kMaxYear || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return false;
  result =
      static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kDateDelta);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
      millisecond > 999)
    return false;
  // Integer arithmetic up to 86399999, which fits an int, then divided as a double: 12:00:00.000
  // gives 43200000 / 86400000 = 0.5.
  result = (((hour * 60 + minute) * 60 + second) * 1000 + millisecond) / kMSecsPerDay;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime result = 0;
  if (!TryEncodeDate(year, month, day, result)) throw EConvertError("Invalid date: " + DateText(year, month, day));
  return result;
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  TDateTime result = 0;
  if (!TryEncodeTime(hour, minute, second, millisecond, result))
    throw EConvertError("Invalid time: " + std::to_string(hour) + ":" + std::to_string(minute) + ":" +
                        std::to_string(second) + "." + std::to_string(millisecond));
  return result;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  const TDateTime date = EncodeDate(year, month, day);
  const TDateTime time = EncodeTime(hour, minute, second, millisecond);
  // For a negative date the time is subtracted, e.g. the day before 1899-12-30 at 06:00 is -1 -
  // 0.25 = -1.25; day 0 itself is not negative and adds.
  return date < 0 ? date - time : date + time;
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& millisecond) {
  int64_t days = 0;
  int64_t msecs = 0;
  SplitDateTime(value, days, msecs);
  // Adding kDateDelta moves the day number back to the 1970 origin of CivilFromDays.
  CivilFromDays(days + kDateDelta, year, month, day);
  millisecond = static_cast<int>(msecs % 1000);
  second = static_cast<int>(msecs / 1000 % 60);
  minute = static_cast<int>(msecs / 60000 % 60);
  hour = static_cast<int>(msecs / 3600000);
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  DecodeDateTime(value, year, month, day, hour, minute, second, millisecond);
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond) {
  int year = 0, month = 0, day = 0;
  DecodeDateTime(value, year, month, day, hour, minute, second, millisecond);
}

TDateTime SystemTimeToDateTime(const SYSTEMTIME& time) {
  // wDayOfWeek is not read; a record naming no real date or time raises EConvertError.
  return EncodeDateTime(time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond, time.wMilliseconds);
}

SYSTEMTIME DateTimeToSystemTime(TDateTime value) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
  DecodeDateTime(value, year, month, day, hour, minute, second, millisecond);
  SYSTEMTIME time{};
  time.wYear = static_cast<WORD>(year);
  time.wMonth = static_cast<WORD>(month);
  time.wDay = static_cast<WORD>(day);
  // 1899-12-30 was a Saturday; the day of the week keeps GetDateFormat's long formats right.
  int64_t days = 0;
  int64_t msecs = 0;
  SplitDateTime(value, days, msecs);
  // Day 0 was a Saturday, 6 where Sunday is 0; the second modulo keeps negative days in 0..6, e.g.
  // day -1 gives (5 % 7 + 7) % 7 = 5, a Friday.
  time.wDayOfWeek = static_cast<WORD>(((days + 6) % 7 + 7) % 7);
  time.wHour = static_cast<WORD>(hour);
  time.wMinute = static_cast<WORD>(minute);
  time.wSecond = static_cast<WORD>(second);
  time.wMilliseconds = static_cast<WORD>(millisecond);
  return time;
}

TDateTime Now() {
  SYSTEMTIME time{};
  GetLocalTime(&time);
  return SystemTimeToDateTime(time);
}

TDateTime NowUTC() {
  SYSTEMTIME time{};
  GetSystemTime(&time);
  return SystemTimeToDateTime(time);
}

std::wstring FormatDateTime(std::wstring_view format, TDateTime value) {
  const SYSTEMTIME time = DateTimeToSystemTime(value);
  std::wstring result;
  // As in the formats users know from other tools, "m" right after an hour means minutes.
  bool afterHour = false;
  size_t i = 0;
  while (i < format.size()) {
    const wchar_t c = format[i];
    // Quoted text is copied without its quotes; a quote with no closing partner copies the rest of
    // the format.
    if (c == L'\'' || c == L'"') {
      const size_t end = format.find(c, i + 1);
      const size_t stop = end == std::wstring_view::npos ? format.size() : end;
      result.append(format.substr(i + 1, stop - i - 1));
      i = stop == format.size() ? stop : stop + 1;
      continue;
    }
    const wchar_t lower = static_cast<wchar_t>(std::towlower(c));
    size_t run = 1;
    while (i + run < format.size() && std::towlower(format[i + run]) == lower) ++run;
    const bool minutes = lower == L'm' && afterHour;
    // Only the date and time letters change afterHour, so separators keep it: in "hh:mm" the "mm"
    // is minutes, while after any other letter of the set "mm" is the month.
    if (std::wcschr(L"ymdhnszc", lower) != nullptr) afterHour = lower == L'h';
    switch (minutes ? L'n' : lower) {
      case L'y':
        // One or two y's give the last two digits of the year, three or more all four.
        result += run <= 2 ? Padded(time.wYear % 100, 2) : Padded(time.wYear, 4);
        break;
      case L'm':
        result += Padded(time.wMonth, run >= 2 ? 2 : 1);
        break;
      case L'd':
        result += Padded(time.wDay, run >= 2 ? 2 : 1);
        break;
      case L'h':
        result += Padded(time.wHour, run >= 2 ? 2 : 1);
        break;
      case L'n':
        result += Padded(time.wMinute, run >= 2 ? 2 : 1);
        break;
      case L's':
        result += Padded(time.wSecond, run >= 2 ? 2 : 1);
        break;
      case L'z':
        // One or two z's give the milliseconds unpadded, three or more pad to three digits.
        result += Padded(time.wMilliseconds, run >= 3 ? 3 : 1);
        break;
      case L'c':
        result += LocaleText(time, true);
        if (time.wHour != 0 || time.wMinute != 0 || time.wSecond != 0 || time.wMilliseconds != 0)
          result += L' ' + LocaleText(time, false);
        break;
      default:
        // Any other run, letters included, is copied as it stands.
        result.append(format.substr(i, run));
        break;
    }
    i += run;
  }
  return result;
}

std::string FormatDateTime(std::string_view format, TDateTime value) {
  return platform::WideToUtf8(FormatDateTime(platform::Utf8ToWide(format), value));
}
