// Binary, hexadecimal and date texts: the integer editor's fields, the version reader's
// translation paths, the change log's stored times and the file lists' file times.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/DateTime.h"

// Whether the system reported daylight-saving time when the program started.
extern const bool StartupDaylightSavingTime;

// Binary digits, most significant first, without leading zeros ("0" for 0); the 32- and 64-digit
// forms pad with zeros unless noPadding is set.
std::string IntToBin(uint32_t value);
std::string IntToBin32(uint32_t value, bool noPadding);
std::string Int64ToBin(bool noPadding, int64_t value);

// The last character is bit 0; "1" sets a bit, any other character counts as 0, and characters
// beyond the 32nd (64th) from the right count for nothing.
uint32_t BinToInt(std::string_view text);
uint32_t BinToInt(std::wstring_view text);
int64_t BinToInt64(std::string_view text);
int64_t BinToInt64(std::wstring_view text);

// Upper-case hex digits of a fixed width.
std::string ByteToHex(uint8_t value);
std::wstring ByteToHexW(uint8_t value);
std::string WordToHex(uint16_t value);
std::wstring WordToHexW(uint16_t value);
std::string DWordToHex(uint32_t value);
std::string Int64ToHex(uint64_t value);

// 0 to 15 for a hex digit of either case, 0 for any other character.
uint8_t HexDigitValue(char character);
uint8_t HexDigitValue(wchar_t character);

// The last character is the lowest four bits; only the last 8 (16) characters count and a
// character that is no hex digit counts as 0 but keeps its place. HexToDWord skips a leading "0x".
uint32_t HexToDWord(std::string_view text);
uint32_t HexToDWord(std::wstring_view text);
int32_t HexToInt(std::string_view text);
int32_t HexToInt(std::wstring_view text);
int64_t HexToInt64(std::string_view text);
int64_t HexToInt64(std::wstring_view text);

// Reads 'YYYY-MM-DD hh:nn:ss' with any single characters as separators; unreadable date parts
// fall back to 1899-01-01, missing or unreadable time parts to 0. A date or time that does not
// exist, or a part that reads as a negative number, raises EConvertError.
TDateTime ISOTextToDateTime(std::string_view text);
TDateTime ISOTextToDateTime(std::wstring_view text);

// Local date-time of a UTC file time in the two-second steps of a DOS time; 0 for an empty file
// time and for any time outside the years 1980 to 2107.
TDateTime FileTimeToLocalDateTime(const FILETIME& fileTime);
