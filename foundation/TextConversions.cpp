// Binary, hexadecimal and date texts.
#include "foundation/TextConversions.h"

#include <optional>

namespace {

// Upper-case digits only, so every hex text written here is upper case.
constexpr char kHexDigits[] = "0123456789ABCDEF";

bool QueryDaylightSavingTime() {
  TIME_ZONE_INFORMATION zone{};
  // Only daylight time in effect counts; standard time, an unknown zone and a failed call all give
  // false.
  return GetTimeZoneInformation(&zone) == TIME_ZONE_ID_DAYLIGHT;
}

std::string BinaryDigits(uint64_t value, size_t width) {
  std::string text;
  // The loop runs at least once, so 0 gives "0"; width adds leading zeros but never cuts, e.g. 5
  // with width 0 is "101" and with width 32 has 29 zeros before it.
  do {
    text.insert(text.begin(), (value & 1) != 0 ? '1' : '0');
    value >>= 1;
  } while (value != 0);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

template <class Char>
uint64_t ReadBinary(std::basic_string_view<Char> text, unsigned bits) {
  uint64_t value = 0;
  unsigned bit = 0;
  // Reads from the right, at most bits characters; any character other than '1' counts as a 0 bit,
  // e.g. "1x1" gives 5.
  for (auto it = text.rbegin(); it != text.rend() && bit < bits; ++it, ++bit) {
    if (*it == Char('1')) value |= uint64_t{1} << bit;
  }
  return value;
}

template <class String>
String HexDigits(uint64_t value, int digits) {
  String text(static_cast<size_t>(digits), typename String::value_type('0'));
  // Writes exactly digits characters from the right; higher digits are dropped, e.g. 0x1234 with 2
  // digits gives "34".
  for (int i = digits - 1; i >= 0; --i, value >>= 4)
    text[static_cast<size_t>(i)] = static_cast<typename String::value_type>(kHexDigits[value & 15]);
  return text;
}

template <class Char>
uint8_t DigitValue(Char character) {
  // '0' and every character that is not a hex digit give 0.
  if (character >= Char('1') && character <= Char('9')) return static_cast<uint8_t>(character - Char('0'));
  if (character >= Char('a') && character <= Char('f')) return static_cast<uint8_t>(character - Char('a') + 10);
  if (character >= Char('A') && character <= Char('F')) return static_cast<uint8_t>(character - Char('A') + 10);
  return 0;
}

template <class Char>
uint64_t ReadHex(std::basic_string_view<Char> text, unsigned digits) {
  uint64_t value = 0;
  unsigned place = 0;
  // Takes the rightmost digits characters; a non-hex character reads as 0 but keeps its place, so
  // "1G2" gives 0x102.
  for (auto it = text.rbegin(); it != text.rend() && place < digits; ++it, ++place)
    value |= uint64_t{DigitValue(*it)} << (4 * place);
  return value;
}

template <class Char>
uint32_t ReadDWord(std::basic_string_view<Char> text) {
  // Only a lower-case "0x" prefix is removed.
  if (text.size() >= 2 && text[0] == Char('0') && text[1] == Char('x')) text.remove_prefix(2);
  return static_cast<uint32_t>(ReadHex(text, 8));
}

// A decimal number with an optional sign, leading blanks allowed; anything else is no number.
template <class Char>
std::optional<int> ReadDecimal(std::basic_string_view<Char> text) {
  size_t i = 0;
  while (i < text.size() && text[i] == Char(' ')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == Char('-') || text[i] == Char('+'))) negative = text[i++] == Char('-');
  // An empty text or a sign alone is no number; so is a trailing blank, since every character
  // after the sign must be a digit.
  if (i == text.size()) return std::nullopt;
  int value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < Char('0') || text[i] > Char('9')) return std::nullopt;
    value = value * 10 + static_cast<int>(text[i] - Char('0'));
  }
  return negative ? -value : value;
}

// Characters [start, start + count) of the text, as much of them as there is.
template <class Char>
std::basic_string_view<Char> Slice(std::basic_string_view<Char> text, size_t start, size_t count) {
  // A start past the end gives an empty view instead of the exception substr would raise.
  return start >= text.size() ? std::basic_string_view<Char>() : text.substr(start, count);
}

template <class Char>
TDateTime ReadISOText(std::basic_string_view<Char> text) {
  // Fixed positions of "YYYY-MM-DD hh:mm:ss" with unchecked separators; a missing or unreadable
  // field falls back to year 1899, month 1 or day 1.
  const int year = ReadDecimal(Slice(text, 0, 4)).value_or(1899);
  const int month = ReadDecimal(Slice(text, 5, 2)).value_or(1);
  const int day = ReadDecimal(Slice(text, 8, 2)).value_or(1);
  std::basic_string_view<Char> rest = Slice(text, 11, std::basic_string_view<Char>::npos);
  int time[3] = {0, 0, 0};
  for (int& part : time) {
    // Each time field takes two characters and skips one separator; fewer than two characters end
    // the reading, leaving that field and the later ones 0.
    if (rest.size() < 2) break;
    part = ReadDecimal(rest.substr(0, 2)).value_or(0);
    rest = Slice(rest, 3, std::basic_string_view<Char>::npos);
  }
  // Milliseconds are always 0; a field out of range, such as month 13, raises EConvertError.
  return EncodeDateTime(year, month, day, time[0], time[1], time[2], 0);
}

}  // namespace

// Read once during static initialization, so a later switch between standard and daylight time
// does not show here.
const bool StartupDaylightSavingTime = QueryDaylightSavingTime();

std::string IntToBin(uint32_t value) {
  return BinaryDigits(value, 0);
}

std::string IntToBin32(uint32_t value, bool noPadding) {
  return BinaryDigits(value, noPadding ? 0 : 32);
}

// A negative value appears as its two's complement, e.g. -1 gives 64 ones.
std::string Int64ToBin(bool noPadding, int64_t value) {
  return BinaryDigits(static_cast<uint64_t>(value), noPadding ? 0 : 64);
}

uint32_t BinToInt(std::string_view text) {
  // A longer text keeps only its last 32 characters.
  return static_cast<uint32_t>(ReadBinary(text, 32));
}

uint32_t BinToInt(std::wstring_view text) {
  return static_cast<uint32_t>(ReadBinary(text, 32));
}

int64_t BinToInt64(std::string_view text) {
  return static_cast<int64_t>(ReadBinary(text, 64));
}

int64_t BinToInt64(std::wstring_view text) {
  return static_cast<int64_t>(ReadBinary(text, 64));
}

std::string ByteToHex(uint8_t value) {
  return HexDigits<std::string>(value, 2);
}

std::wstring ByteToHexW(uint8_t value) {
  return HexDigits<std::wstring>(value, 2);
}

std::string WordToHex(uint16_t value) {
  return HexDigits<std::string>(value, 4);
}

std::wstring WordToHexW(uint16_t value) {
  return HexDigits<std::wstring>(value, 4);
}

std::string DWordToHex(uint32_t value) {
  return HexDigits<std::string>(value, 8);
}

std::string Int64ToHex(uint64_t value) {
  // Sixteen digits, the high half first.
  return DWordToHex(static_cast<uint32_t>(value >> 32)) + DWordToHex(static_cast<uint32_t>(value));
}

uint8_t HexDigitValue(char character) {
  return DigitValue(character);
}

uint8_t HexDigitValue(wchar_t character) {
  return DigitValue(character);
}

uint32_t HexToDWord(std::string_view text) {
  return ReadDWord(text);
}

uint32_t HexToDWord(std::wstring_view text) {
  return ReadDWord(text);
}

int32_t HexToInt(std::string_view text) {
  // Eight hex digits taken as signed, so "FFFFFFFF" gives -1.
  return static_cast<int32_t>(ReadHex(text, 8));
}

int32_t HexToInt(std::wstring_view text) {
  return static_cast<int32_t>(ReadHex(text, 8));
}

int64_t HexToInt64(std::string_view text) {
  return static_cast<int64_t>(ReadHex(text, 16));
}

int64_t HexToInt64(std::wstring_view text) {
  return static_cast<int64_t>(ReadHex(text, 16));
}

TDateTime ISOTextToDateTime(std::string_view text) {
  return ReadISOText(text);
}

TDateTime ISOTextToDateTime(std::wstring_view text) {
  return ReadISOText(text);
}

TDateTime FileTimeToLocalDateTime(const FILETIME& fileTime) {
  // A zero file time, and every failure below, yields 0, the value of 1899-12-30 at midnight.
  if (fileTime.dwLowDateTime == 0 && fileTime.dwHighDateTime == 0) return 0;
  FILETIME local{};
  WORD dosDate = 0;
  WORD dosTime = 0;
  SYSTEMTIME localTime{};
  // Converts to local time first and then through the DOS format, which holds only the years 1980
  // to 2107 and seconds in steps of two.
  if (!FileTimeToLocalFileTime(&fileTime, &local) || !FileTimeToSystemTime(&local, &localTime)) return 0;
  // Wine's DOS conversion wraps years after 2107 round to 1980 instead of failing.
  if (localTime.wYear < 1980 || localTime.wYear > 2107 || !FileTimeToDosDateTime(&local, &dosDate, &dosTime)) return 0;
  TDateTime result = 0;
  TDateTime time = 0;
  // DOS date bits: years since 1980 in 9 to 15, month in 5 to 8, day in 0 to 4; time: hour in 11
  // to 15, minute in 5 to 10, halved seconds in 0 to 4.
  if (!TryEncodeDate(1980 + (dosDate >> 9), (dosDate >> 5) & 15, dosDate & 31, result) ||
      !TryEncodeTime(dosTime >> 11, (dosTime >> 5) & 63, (dosTime & 31) * 2, 0, time))
    return 0;
  // Every date here lies after 1899-12-30, so the time is simply added.
  return result + time;
}
