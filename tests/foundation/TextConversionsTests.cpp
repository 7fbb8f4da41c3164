/*
 * Checks the text helpers against fixed tables of inputs and expected results: percent decoding,
 * binary and hexadecimal texts, ISO date parsing, file-time conversion, and splitting and
 * searching text. Table-driven tests run both the narrow and the wide overload on the same input,
 * so the two forms must agree. Decoding is always checked through both of its entry points.
 * FromLocal builds file times in local time, so the file-time expectations hold in any time zone.
 * The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "foundation/PercentDecoding.h"
#include "foundation/TextConversions.h"
#include "foundation/TextSplitting.h"

namespace {

// PercentDecode and ReplacePercentCodes must give the same result for every row, so a change to
// one entry point has to be made in the other as well.
TEST(PercentDecoding, DecodesTheCodeRangeWithEachCaseRule) {
  const struct {
    const char* text;
    const char* decoded;
  } cases[] = {
      {"a%20b", "a b"},       {"%2f", "/"},           {"%2F", "/"},  {"%09", "%09"},  // codes below 10 stay
      {"%00", "%00"},         {"%0A", "\n"},          {"%0a", "\n"}, {"%aB", "%aB"},  // mixed-case digits stay
      {"%Ab", "%Ab"},         {"%2541", "A"},  // the "%" that %25 yields starts a new escape of a higher code
      {"%2520", "%20"},                        // ... but not of a code already done
      {"%25", "%"},           {"100%", "100%"},       {"%4", "%4"},  {"%%41", "%A"},
      {"%C3%A4", "\xC3\xA4"}, {"%ff%FF", "\xFF\xFF"}, {"", ""},
  };
  for (const auto& c : cases) {
    // Labels any failure with the input, because the expected values alone do not show which row
    // failed.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.decoded, PercentDecode(std::string(c.text)));
    EXPECT_EQ(c.decoded, ReplacePercentCodes(std::string(c.text)));
  }
}

// In the wide form each code becomes one character of that value, not a byte, so "%C3%A4" gives
// two characters rather than one decoded sequence.
TEST(PercentDecoding, WideFormYieldsTheCharacterOfTheCode) {
  EXPECT_EQ(L"\u00E4", PercentDecode(std::wstring(L"%E4")));
  EXPECT_EQ(L"\u00C3\u00A4", PercentDecode(std::wstring(L"%C3%A4")));
  EXPECT_EQ(L"C:\\a b\\x.log", PercentDecode(std::wstring(L"C:\\a%20b\\x.log")));
  // Traced: "%09" stays, "%20" becomes a space, and "%25" yields "%", which joins "41" into a new
  // escape that gives "A".
  EXPECT_EQ(L"%09 A", ReplacePercentCodes(std::wstring(L"%09%20%2541")));
}

// Covers both padding modes and the limits of each width. Input longer than the width is cut from
// the left.
TEST(TextConversions, BinaryTexts) {
  EXPECT_EQ("0", IntToBin(0));
  EXPECT_EQ("101", IntToBin(5));
  EXPECT_EQ("11111111111111111111111111111111", IntToBin(0xFFFFFFFFu));
  // With false the result is always padded to the full 32 digits. With true, leading zeros are
  // dropped.
  EXPECT_EQ(std::string(29, '0') + "101", IntToBin32(5, false));
  EXPECT_EQ("101", IntToBin32(5, true));
  EXPECT_EQ(std::string(32, '0'), IntToBin32(0, false));
  EXPECT_EQ(std::string(64, '1'), Int64ToBin(true, -1));
  // -1 has all 64 bits set, so dropping leading zeros leaves nothing to drop and both modes give
  // 64 ones.
  EXPECT_EQ(std::string(64, '1'), Int64ToBin(false, -1));
  EXPECT_EQ("1" + std::string(63, '0'), Int64ToBin(true, INT64_MIN));
  EXPECT_EQ("0", Int64ToBin(true, 0));
  EXPECT_EQ(std::string(61, '0') + "110", Int64ToBin(false, 6));

  EXPECT_EQ(0u, BinToInt(""));
  EXPECT_EQ(5u, BinToInt("101"));
  EXPECT_EQ(5u, BinToInt("1x1"));  // any character but "1" counts as 0
  EXPECT_EQ(5u, BinToInt(L"1 1"));
  // Thirty-three ones: only the last 32 count, which gives the largest 32-bit value rather than an
  // overflow.
  EXPECT_EQ(4294967295u, BinToInt(std::string(33, '1')));
  EXPECT_EQ(1u, BinToInt("1" + std::string(32, '0') + "1"));  // beyond the 32nd digit counts for nothing
  EXPECT_EQ(-1, BinToInt64(Int64ToBin(false, -1)));
  EXPECT_EQ(INT64_MIN, BinToInt64("1" + std::string(63, '0')));
  // Sixty-seven digits. The last 64 are 62 zeros and "11", so the result is 3.
  EXPECT_EQ(3, BinToInt64(L"1" + std::wstring(64, L'0') + L"11"));
}

// Fixed-width hexadecimal output in upper case, the value of each digit, and parsing with its
// rules for width and prefix.
TEST(TextConversions, HexTexts) {
  EXPECT_EQ("0F", ByteToHex(15));
  EXPECT_EQ(L"FF", ByteToHexW(255));
  EXPECT_EQ("04B0", WordToHex(0x04B0));
  EXPECT_EQ(L"0409", WordToHexW(0x0409));
  EXPECT_EQ("000000FF", DWordToHex(255));
  EXPECT_EQ("DEADBEEF", DWordToHex(0xDEADBEEF));
  EXPECT_EQ(std::string(15, '0') + "1", Int64ToHex(1));
  EXPECT_EQ("FFFFFFFFFFFFFFFF", Int64ToHex(static_cast<uint64_t>(-1)));
  EXPECT_EQ("0123456789ABCDEF", Int64ToHex(0x0123456789ABCDEFull));

  const struct {
    char character;
    int value;
  } digits[] = {{'0', 0}, {'1', 1}, {'9', 9}, {'a', 10}, {'A', 10}, {'f', 15}, {'F', 15}, {'g', 0}, {' ', 0}};
  for (const auto& d : digits) {
    // Both the char and wchar_t overloads must map a non-digit to 0, not to an error value.
    EXPECT_EQ(d.value, HexDigitValue(d.character)) << d.character;
    EXPECT_EQ(d.value, HexDigitValue(static_cast<wchar_t>(d.character))) << d.character;
  }

  // Eight F digits fill all 32 bits, and read as a signed int that is -1.
  EXPECT_EQ(-1, HexToInt("FFFFFFFF"));
  EXPECT_EQ(255, HexToInt(L"ff"));
  EXPECT_EQ(0, HexToInt(""));
  EXPECT_EQ(255u, HexToDWord("0x00FF"));
  EXPECT_EQ(4294967295u, HexToDWord("FFFFFFFF"));
  // Only a lower-case "0x" is a prefix. Here "0XFF" is read as the digits 0, 0, F, F, which is
  // 0xFF.
  EXPECT_EQ(255u, HexToDWord("0XFF"));     // the capital X counts as a zero digit
  EXPECT_EQ(0u, HexToDWord("100000000"));  // only the last eight digits count
  EXPECT_EQ(16u, HexToDWord("1G"));        // no digit, but it keeps its place
  EXPECT_EQ(255u, HexToDWord(L"0xff"));
  // The leading x is not a prefix, so the digits are x, 0, x, 1, 0. Each x counts as 0, which
  // gives 0x10.
  EXPECT_EQ(0x10u, HexToDWord("x0x10"));  // "0x" is only skipped at the start
  EXPECT_EQ(-1, HexToInt64("FFFFFFFFFFFFFFFF"));
  // Seventeen digits: the leading 1 falls outside the last sixteen and is dropped.
  EXPECT_EQ(0x123456789ABCDEFll, HexToInt64(L"10123456789ABCDEF"));
  EXPECT_EQ(INT64_MIN, HexToInt64("8000000000000000"));
  // "0x" is skipped by HexToDWord only; elsewhere the x is a zero digit in its place.
  EXPECT_EQ(0x0F, HexToInt64("0x0F"));
}

// Missing or unreadable parts fall back to a default (year 1899, month and day 1, time 0), while
// readable values out of range raise EConvertError.
TEST(TextConversions, ISODatesWithTheirFallbacks) {
  const struct {
    const char* text;
    int year, month, day, hour, minute, second;
  } cases[] = {
      {"2023-05-06 07:08:09", 2023, 5, 6, 7, 8, 9},
      {"2023-05-06 07:08", 2023, 5, 6, 7, 8, 0},
      {"2023-05-06", 2023, 5, 6, 0, 0, 0},
      {"2023-05-06 07", 2023, 5, 6, 7, 0, 0},
      {"2023-05-06 7", 2023, 5, 6, 0, 0, 0},             // a single time digit is not read
      {"2023-05-06 07:08:09.123", 2023, 5, 6, 7, 8, 9},  // a fraction is ignored
      {"2023/05/06T07.08.09", 2023, 5, 6, 7, 8, 9},      // any separators
      {"abcd-05-06", 1899, 5, 6, 0, 0, 0},
      {"2023-xx-yy", 2023, 1, 1, 0, 0, 0},
      {"2023-05-06 ab:cd:ef", 2023, 5, 6, 0, 0, 0},
      {"", 1899, 1, 1, 0, 0, 0},
      {"2023", 2023, 1, 1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Each row is turned into a TDateTime through EncodeDateTime, so the comparison does not
    // depend on how dates are stored.
    const TDateTime expected = EncodeDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second, 0);
    EXPECT_DOUBLE_EQ(expected, ISOTextToDateTime(std::string_view(c.text)));
    const std::string text(c.text);
    // The wide text is built by widening each char, which keeps these ASCII inputs unchanged.
    EXPECT_DOUBLE_EQ(expected, ISOTextToDateTime(std::wstring(text.begin(), text.end())));
  }
  // Fields that parse but give no valid date or time throw, unlike the unreadable fields above,
  // which quietly fall back.
  for (const char* text :
       {"2023-13-01", "2023-02-30", "2023-05-06 24:00:00", "2023-05-06 07:60", "2023--5-06", "2023-05-06 -1:00"}) {
    EXPECT_THROW(ISOTextToDateTime(std::string_view(text)), EConvertError) << text;
  }
}

// Returns the UTC file time for a local wall-clock time. It uses EXPECT rather than ASSERT because
// gtest's ASSERT macros cannot be used in a function that returns a value.
FILETIME FromLocal(int year, int month, int day, int hour, int minute, int second) {
  SYSTEMTIME local{};
  local.wYear = static_cast<WORD>(year);
  local.wMonth = static_cast<WORD>(month);
  local.wDay = static_cast<WORD>(day);
  local.wHour = static_cast<WORD>(hour);
  local.wMinute = static_cast<WORD>(minute);
  local.wSecond = static_cast<WORD>(second);
  FILETIME localTime{}, utc{};
  EXPECT_TRUE(SystemTimeToFileTime(&local, &localTime));
  // The conversion back to local time under test then gives back exactly these fields.
  EXPECT_TRUE(LocalFileTimeToFileTime(&localTime, &utc));
  return utc;
}

TEST(TextConversions, FileTimesInDosSteps) {
  // A zero file time and times outside the DOS range of 1980 to 2107 all give 0.0 rather than a
  // date.
  EXPECT_EQ(0.0, FileTimeToLocalDateTime(FILETIME{0, 0}));
  EXPECT_EQ(0.0, FileTimeToLocalDateTime(FromLocal(1979, 12, 31, 12, 0, 0)));
  EXPECT_EQ(0.0, FileTimeToLocalDateTime(FromLocal(1700, 1, 2, 0, 0, 0)));
  EXPECT_EQ(0.0, FileTimeToLocalDateTime(FromLocal(2108, 1, 1, 12, 0, 0)));
  EXPECT_DOUBLE_EQ(EncodeDateTime(1980, 1, 1, 12, 0, 0, 0), FileTimeToLocalDateTime(FromLocal(1980, 1, 1, 12, 0, 0)));
  // Odd seconds fall to the even second below.
  EXPECT_DOUBLE_EQ(EncodeDateTime(2023, 5, 6, 7, 8, 8, 0), FileTimeToLocalDateTime(FromLocal(2023, 5, 6, 7, 8, 9)));
  // The time is kept in two-second steps, so an even second passes through unchanged.
  EXPECT_DOUBLE_EQ(EncodeDateTime(2023, 5, 6, 7, 8, 10, 0), FileTimeToLocalDateTime(FromLocal(2023, 5, 6, 7, 8, 10)));
}

// The parts are appended to the list and never replace it. Empty text and a separator at either
// end give empty parts.
TEST(TextSplitting, SplitsAtEveryOccurrence) {
  const struct {
    const char* text;
    std::vector<std::string> parts;
  } cases[] = {
      {"a,b,", {"a", "b", ""}}, {"", {""}}, {",", {"", ""}}, {"abc", {"abc"}}, {"S-1-5-32", {"S", "1", "5", "32"}},
  };
  for (const auto& c : cases) {
    // The "kept" entry proves that SplitTextAtChar appends without clearing the list first.
    std::vector<std::string> list{"kept"};
    // Only the SID-like row starts with 'S', so only that row splits at '-'. Every other row
    // splits at ','.
    SplitTextAtChar(c.text, c.text[0] == 'S' ? '-' : ',', &list);
    std::vector<std::string> expected{"kept"};
    expected.insert(expected.end(), c.parts.begin(), c.parts.end());
    EXPECT_EQ(expected, list) << c.text;
  }
  SplitTextAtChar("a,b", ',', nullptr);  // no list: nothing to do, no crash
}

// The result is 1-based and points at the first match, so 0 is free to mean "not found", including
// in empty text.
TEST(TextSplitting, CharPosIsOneBased) {
  EXPECT_EQ(0, CharPos('x', "abc"));
  EXPECT_EQ(1, CharPos('a', "abc"));
  EXPECT_EQ(3, CharPos('c', "abcc"));
  EXPECT_EQ(0, CharPos('a', ""));
}

}  // namespace
