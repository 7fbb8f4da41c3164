// The rules of the string, integer and multi-string editors, without their dialogs.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ui/Korvalith.UI.FormEditInteger.h"
#include "ui/Korvalith.UI.FormEditMultiString.h"
#include "ui/Korvalith.UI.FormEditString.h"

namespace {

// The field a table case types into; the test calls the matching setter and then reads all three
// fields back.
enum Field { Decimal, Hex, Binary };

// One scenario for the integer model: it opens at a width of size bytes holding opened, one field
// gets the typed text, and the three field texts, the OK state and the number are what should
// follow.
struct IntegerCase {
  const char* what;
  int size;
  int64_t opened;
  Field field;
  const wchar_t* typed;
  const wchar_t* decimal;
  const wchar_t* hex;
  const wchar_t* binary;
  bool ok;
  int64_t result;  // checked only when ok
};

// Worked rows: hex 80000000 at 4 bytes is the top bit alone, so decimal reads it signed as
// -2147483648. Decimal 2147483648 gives that same bit pattern, so Number is INT32_MIN while the
// typed text stays as typed. Hex 123456789 keeps its last eight digits: 0x23456789 = 591751049. In
// every row hex is padded to two digits per byte (binary 101 shows hex 00000005), binary has no
// leading zeros, and the field typed into keeps its text even when refused.
const IntegerCase kIntegerCases[] = {
    {"all bits set opens as -1", 4, -1, Decimal, L"-1", L"-1", L"FFFFFFFF", L"11111111111111111111111111111111", true,
     -1},
    {"hex 80000000 is the lowest number", 4, 0, Hex, L"80000000", L"-2147483648", L"80000000",
     L"10000000000000000000000000000000", true, INT32_MIN},
    {"hex 10", 4, 0, Hex, L"10", L"16", L"10", L"10000", true, 16},
    {"cleared hex reads 0", 4, 5, Hex, L"", L"0", L"", L"0", true, 0},
    {"decimal above the signed range is the unsigned number", 4, 0, Decimal, L"2147483648", L"2147483648", L"80000000",
     L"10000000000000000000000000000000", true, INT32_MIN},
    {"decimal 4294967295", 4, 0, Decimal, L"4294967295", L"4294967295", L"FFFFFFFF",
     L"11111111111111111111111111111111", true, -1},
    // A number that does not fit leaves the other fields empty: showing the last number that did would pass it for
    // the one typed.
    {"decimal beyond 32 bits empties the others", 4, 7, Decimal, L"4294967296", L"4294967296", L"", L"", false, 0},
    {"negative decimal", 4, 0, Decimal, L"-2", L"-2", L"FFFFFFFE", L"11111111111111111111111111111110", true, -2},
    {"foreign hex digit is refused", 4, 7, Hex, L"1G", L"", L"1G", L"", false, 0},
    {"hex longer than the width counts its last digits", 4, 0, Hex, L"123456789", L"591751049", L"123456789",
     L"100011010001010110011110001001", true, 0x23456789},
    {"binary", 4, 0, Binary, L"101", L"5", L"00000005", L"101", true, 5},
    {"foreign binary digit is refused", 4, 1, Binary, L"102", L"", L"", L"102", false, 0},
    {"empty decimal is refused", 4, 3, Decimal, L"", L"", L"", L"", false, 0},
    {"a minus sign alone is no number yet", 4, 3, Decimal, L"-", L"-", L"", L"", false, 0},
    {"qword decimal", 8, 0, Decimal, L"-1", L"-1", L"FFFFFFFFFFFFFFFF",
     L"1111111111111111111111111111111111111111111111111111111111111111", true, -1},
    {"qword unsigned maximum", 8, 0, Decimal, L"18446744073709551615", L"18446744073709551615", L"FFFFFFFFFFFFFFFF",
     L"1111111111111111111111111111111111111111111111111111111111111111", true, -1},
    {"qword beyond 64 bits", 8, 2, Decimal, L"18446744073709551616", L"18446744073709551616", L"", L"", false, 0},
    {"qword hex", 8, 0, Hex, L"100000000", L"4294967296", L"100000000", L"100000000000000000000000000000000", true,
     4294967296ll},
};

}  // namespace

TEST(IntegerEditor, FieldsFollowEachOther) {
  // Each case builds its own model, so no case sees text left by another; SCOPED_TRACE puts the
  // case's description on any failure.
  for (const IntegerCase& c : kIntegerCases) {
    SCOPED_TRACE(c.what);
    // The model gets the width, a name, a flag, the number it opens with and no meanings, so
    // constants play no part in these cases.
    TIntegerEditModel model(c.size, L"v", false, c.opened, {});
    if (c.field == Decimal) model.SetDecimalText(c.typed);
    if (c.field == Hex) model.SetHexText(c.typed);
    if (c.field == Binary) model.SetBinaryText(c.typed);
    EXPECT_EQ(model.DecimalText(), c.decimal);
    EXPECT_EQ(model.HexText(), c.hex);
    EXPECT_EQ(model.BinaryText(), c.binary);
    EXPECT_EQ(model.OkEnabled(), c.ok);
    if (c.ok) {
      EXPECT_EQ(model.Number(), c.result);
    }
  }
}

// A number too wide for 4 bytes empties hex and binary and disables OK. A fitting number typed
// into the same field fills them again: 429496729 is 0x19999999, which is 29 binary digits, and OK
// and Number follow.
TEST(IntegerEditor, AFieldTypedRightAgainAfterNoNumberFillsTheOthers) {
  TIntegerEditModel model(4, L"v", false, 7, {});
  model.SetDecimalText(L"4294967296");
  EXPECT_FALSE(model.OkEnabled());
  model.SetDecimalText(L"429496729");
  EXPECT_EQ(model.HexText(), L"19999999");
  EXPECT_EQ(model.BinaryText(), L"11001100110011001100110011001");
  EXPECT_TRUE(model.OkEnabled());
  EXPECT_EQ(model.Number(), 429496729);
}

// Opening fills all three fields at once. Hex is padded to two digits per byte (255 as 000000FF, 0
// as sixteen zeros at 8 bytes), and binary has no leading zeros but at least one digit. The binary
// length limit is eight digits per byte.
TEST(IntegerEditor, OpensWithTheNumberInThreeForms) {
  TIntegerEditModel dword(4, L"v", false, 255, {});
  EXPECT_EQ(dword.DecimalText(), L"255");
  EXPECT_EQ(dword.HexText(), L"000000FF");
  EXPECT_EQ(dword.BinaryText(), L"11111111");
  EXPECT_EQ(dword.BinaryMaxLength(), 32);
  EXPECT_TRUE(dword.OkEnabled());
  TIntegerEditModel qword(8, L"", true, 0, {});
  EXPECT_EQ(qword.HexText(), L"0000000000000000");
  EXPECT_EQ(qword.BinaryText(), L"0");
  EXPECT_EQ(qword.BinaryMaxLength(), 64);
}

// Each meaning is a number=name line, and Constants keeps the names in line order, duplicates
// included. The opened number 1 selects index 1, although index 4 carries the same name. The line
// $10 is matched by the number 16, as the hex entry below shows.
TEST(IntegerEditor, ConstantsFollowTheNumberAndSetIt) {
  const std::vector<std::wstring> meanings = {L"0=Off", L"1=On", L"4294967295=Huge", L"$10=Sixteen", L"2=On"};
  TIntegerEditModel model(4, L"v", false, 1, meanings);
  ASSERT_TRUE(model.ConstantsVisible());
  EXPECT_EQ(model.Constants(), (std::vector<std::wstring>{L"Off", L"On", L"Huge", L"Sixteen", L"On"}));
  EXPECT_EQ(model.SelectedConstant(), 1);

  model.SetHexText(L"10");
  EXPECT_EQ(model.SelectedConstant(), 3) << "typing a documented number selects its constant";
  model.SetDecimalText(L"77");
  EXPECT_EQ(model.SelectedConstant(), 3) << "a number without a constant keeps the selection";

  // Choosing a constant writes its number into every field: index 0 sets decimal 0, hex 00000000
  // and Number 0.
  model.ChooseConstant(0);
  EXPECT_EQ(model.DecimalText(), L"0");
  EXPECT_EQ(model.HexText(), L"00000000");
  EXPECT_EQ(model.Number(), 0);

  model.ChooseConstant(4);  // the first line with that meaning gives the number
  EXPECT_EQ(model.DecimalText(), L"1");

  model.ChooseConstant(2);  // a constant that is no 32-bit number
  // The digits 4294967295 on that line are not taken as a number here, although the same digits
  // typed into the decimal field are accepted at 4 bytes. The fields empty, OK is disabled and the
  // chosen index stays selected.
  EXPECT_EQ(model.DecimalText(), L"");
  EXPECT_FALSE(model.OkEnabled());
  EXPECT_EQ(model.SelectedConstant(), 2);

  // Without meanings the constant list is hidden and SelectedConstant reports -1.
  TIntegerEditModel plain(4, L"v", false, 1, {});
  EXPECT_FALSE(plain.ConstantsVisible());
  EXPECT_EQ(plain.SelectedConstant(), -1);
}

// The filters are static and need no model: decimal takes digits and the minus sign, hex takes
// lowercase f but not g, and binary takes 1 but not 2.
TEST(IntegerEditor, KeyFilters) {
  EXPECT_TRUE(TIntegerEditModel::AcceptsDecimalChar(L'-'));
  EXPECT_TRUE(TIntegerEditModel::AcceptsDecimalChar(L'7'));
  EXPECT_FALSE(TIntegerEditModel::AcceptsDecimalChar(L'a'));
  EXPECT_TRUE(TIntegerEditModel::AcceptsHexChar(L'f'));
  EXPECT_FALSE(TIntegerEditModel::AcceptsHexChar(L'g'));
  EXPECT_TRUE(TIntegerEditModel::AcceptsBinaryChar(L'1'));
  EXPECT_FALSE(TIntegerEditModel::AcceptsBinaryChar(L'2'));
  // Each of these control codes passes every filter, so the filtered fields still receive them.
  for (wchar_t control : {3, 8, 9, 13, 22, 24}) {
    EXPECT_TRUE(TIntegerEditModel::AcceptsDecimalChar(control));
    EXPECT_TRUE(TIntegerEditModel::AcceptsHexChar(control));
    EXPECT_TRUE(TIntegerEditModel::AcceptsBinaryChar(control));
  }
}

// OK follows whether the data differs from what the model opened with, by exact comparison: abcd
// enables it, abc disables it again, and ABC enables it because case counts.
TEST(StringEditor, OkFollowsTheData) {
  TStringEditModel edit(L"Name", false, L"abc", {});
  EXPECT_FALSE(edit.OkEnabled());
  edit.SetData(L"abcd");
  EXPECT_TRUE(edit.OkEnabled());
  edit.SetData(L"abc");
  EXPECT_FALSE(edit.OkEnabled()) << "typing the data back disables OK again";
  edit.SetData(L"ABC");
  EXPECT_TRUE(edit.OkEnabled()) << "the comparison is exact";

  // A model made with the flag set and empty data has OK enabled from the start, and with no
  // meanings it shows no constant list.
  TStringEditModel created(L"", true, L"", {});
  EXPECT_TRUE(created.OkEnabled()) << "a new value can be confirmed even without a name";
  EXPECT_FALSE(created.ConstantsVisible());
}

// A line without = gives an empty name. With two lines for data b, the later one, index 3, is
// selected.
TEST(StringEditor, SelectsTheConstantOfTheData) {
  TStringEditModel model(L"v", false, L"b", {L"a=First", L"b=Second", L"c", L"b=Third"});
  EXPECT_EQ(model.Constants(), (std::vector<std::wstring>{L"First", L"Second", L"", L"Third"}));
  EXPECT_EQ(model.SelectedConstant(), 3) << "the later of two lines with the same data";
  TStringEditModel none(L"v", false, L"B", {L"b=Second"});
  EXPECT_EQ(none.SelectedConstant(), -1) << "data compare exactly";
}

// Choosing a constant sets the data to the text before the first =, so x=y=Third gives x. Going
// back to b matches the opened data and disables OK. Index 7, past the three lines, leaves the
// data b unchanged.
TEST(StringEditor, ChoosingAConstantTakesItsData) {
  TStringEditModel model(L"v", false, L"b", {L"a=First", L"b=Second", L"x=y=Third"});
  model.ChooseConstant(0);
  EXPECT_EQ(model.Data(), L"a");
  EXPECT_EQ(model.SelectedConstant(), 0);
  EXPECT_TRUE(model.OkEnabled());
  model.ChooseConstant(2);
  EXPECT_EQ(model.Data(), L"x") << "the data ends at the first =";
  model.ChooseConstant(1);
  EXPECT_FALSE(model.OkEnabled()) << "back to the data it opened with";
  model.ChooseConstant(7);
  EXPECT_EQ(model.Data(), L"b");
}

// Text joins the lines with CRLF and no break after the last. OK compares the lines split from the
// text with the opened lines, so a trailing CRLF or a bare LF separator leaves OK disabled. An
// extra line, a missing line or an empty text enables it.
TEST(MultiStringEditor, OkFollowsTheLines) {
  TMultiStringEditModel edit(L"v", false, {L"one", L"two"});
  EXPECT_EQ(edit.Text(), L"one\r\ntwo");
  EXPECT_FALSE(edit.OkEnabled());
  edit.SetText(L"one\r\ntwo\r\n");
  EXPECT_FALSE(edit.OkEnabled()) << "a trailing line break is no change";
  edit.SetText(L"one\r\ntwo\r\nthree");
  EXPECT_TRUE(edit.OkEnabled());
  edit.SetText(L"one");
  EXPECT_TRUE(edit.OkEnabled());
  edit.SetText(L"one\ntwo");
  EXPECT_FALSE(edit.OkEnabled()) << "lines put back as they were";
  edit.SetText(L"");
  EXPECT_TRUE(edit.OkEnabled());
  EXPECT_TRUE(edit.Lines().empty());

  // A model made with the flag set and no lines can be confirmed as it is.
  TMultiStringEditModel created(L"", true, {});
  EXPECT_TRUE(created.OkEnabled());
}

TEST(MultiStringEditor, SplitsLinesAsAMemoHoldsThem) {
  using Lines = std::vector<std::wstring>;
  // A final CRLF ends the last line instead of starting another, so a\r\n is one line and \r\n is
  // one empty line; two CRLFs in a row put an empty line between.
  EXPECT_EQ(TMultiStringEditModel::SplitLines(L""), Lines{});
  EXPECT_EQ(TMultiStringEditModel::SplitLines(L"a\r\n\r\nb"), (Lines{L"a", L"", L"b"}));
  EXPECT_EQ(TMultiStringEditModel::SplitLines(L"a\r\n"), (Lines{L"a"}));
  EXPECT_EQ(TMultiStringEditModel::SplitLines(L"\r\n"), (Lines{L""}));
}

// The bytes of values as the editors take them ------------------------------------------------------------------

namespace {

using Bytes = std::vector<std::uint8_t>;

// The text's characters as the registry stores them, without a NUL added.
Bytes Utf16(const std::wstring& text) {
  // The bytes are the characters in memory order; the byte tables in the cases take wchar_t as two
  // bytes, low byte first.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  return Bytes(bytes, bytes + text.size() * sizeof(wchar_t));
}

// a is taken by value, so the sum is a new vector: Utf16(L"ab") + Bytes{0x63} is five bytes.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

// The string editor shows the text up to the first NUL character or line break; what follows it (or a last odd byte)
// is never dropped: a changed text is stored with those bytes after it as they were, and the editor says so.
TEST(StringEditData, ShowsTheTextAndKeepsWhatItCannotShow) {
  // hidden is what the editor keeps out of view and stores after the text, and noticeSays is a
  // phrase the notice must contain. Worked: data after a NUL has 12 bytes (a b NUL c d NUL); the
  // text is the first four, and hidden starts at the first NUL and runs 8 bytes, so the notice
  // counts 8 bytes. A single closing NUL is not hidden, but two are (4 bytes), and an odd last
  // byte is hidden on its own.
  const struct {
    const char* what;
    Bytes bytes;
    std::wstring text;
    Bytes hidden;
    const wchar_t* noticeSays;  // nullptr: no notice
  } cases[] = {
      {"a plain string", Utf16(std::wstring(L"ab\0", 3)), L"ab", {}, nullptr},
      {"a string without its NUL", Utf16(L"ab"), L"ab", {}, nullptr},
      {"no bytes at all", {}, L"", {}, nullptr},
      {"only a NUL", Utf16(std::wstring(L"\0", 1)), L"", {}, nullptr},
      {"data after a NUL",
       {0x61, 0, 0x62, 0, 0, 0, 0x63, 0, 0x64, 0, 0, 0},
       L"ab",
       {0, 0, 0x63, 0, 0x64, 0, 0, 0},
       L"8 bytes"},
      {"NULs after the NUL", Utf16(std::wstring(L"ab\0\0", 4)), L"ab", {0, 0, 0, 0}, L"NUL character"},
      {"nothing but NULs", Utf16(std::wstring(L"\0\0", 2)), L"", {0, 0, 0, 0}, L"4 bytes"},
      {"an odd last byte", Utf16(L"ab") + Bytes{0x63}, L"ab", {0x63}, L"half a character"},
      {"an odd byte after the NUL", Utf16(std::wstring(L"ab\0", 3)) + Bytes{7}, L"ab", {0, 0, 7}, L"3 bytes"},
      {"a line break", Utf16(std::wstring(L"a\r\nb\0", 5)), L"a", Utf16(std::wstring(L"\r\nb\0", 4)), L"line break"},
      {"a lone line feed", Utf16(L"a\nb"), L"a", Utf16(L"\nb"), L"line break"},
  };
  // Each case reads its own bytes. Where a notice is expected, it must name the hex pane, and
  // storing the shown text unchanged must rebuild the original bytes exactly.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TStringEditData data(c.bytes);
    EXPECT_EQ(data.Text(), c.text);
    EXPECT_EQ(data.Hidden(), c.hidden);
    if (c.noticeSays) {
      EXPECT_NE(data.Notice().find(c.noticeSays), std::wstring::npos);
      EXPECT_NE(data.Notice().find(L"\"Binary\" tab"), std::wstring::npos) << "it points at the hex pane";
      EXPECT_EQ(data.BytesFor(data.Text()), c.bytes) << "the text stored unchanged gives the same bytes";
    } else {
      EXPECT_EQ(data.Notice(), L"");
    }
    // A changed text is stored with the bytes it does not show after it, or with its NUL when there are none.
    EXPECT_EQ(data.BytesFor(c.text + L"X"), Utf16(c.text + L"X") + (c.hidden.empty() ? Bytes{0, 0} : c.hidden));
  }
  // Worked: abX is 6 bytes and the hidden part is 8 (NUL, c, d, NUL), so 14 bytes in all. The NUL
  // after X comes from the hidden part, not from one added.
  const Bytes abXNulCd{0x61, 0, 0x62, 0, 0x58, 0, 0, 0, 0x63, 0, 0x64, 0, 0, 0};
  EXPECT_EQ(TStringEditData({0x61, 0, 0x62, 0, 0, 0, 0x63, 0, 0x64, 0, 0, 0}).BytesFor(L"abX"), abXNulCd)
      << "typing X after ab keeps cd";
}

// The multi-string editor opens only a value whose lines, stored again unchanged, give its bytes (terminating NULs
// aside): anything else would be lost by a change of any line.
TEST(MultiStringEditData, OpensOnlyWhatItsLinesHoldWhole) {
  using Lines = std::vector<std::wstring>;
  // shown tells whether the editor may open the value, lines is what was read (checked even when
  // refused), and why is a phrase the refusal must contain. Worked: a\0\0\0 holds the one line a,
  // but a stores back as a\0\0 and loses a NUL, so it is refused. NULs missing at the end are
  // accepted.
  const struct {
    const char* what;
    Bytes bytes;
    bool shown;
    Lines lines;
    const wchar_t* why;  // part of the refusal
  } cases[] = {
      {"two strings", Utf16(std::wstring(L"a\0b\0\0", 5)), true, {L"a", L"b"}, nullptr},
      {"an empty string between two", Utf16(std::wstring(L"a\0\0b\0\0", 6)), true, {L"a", L"", L"b"}, nullptr},
      {"no bytes", {}, true, {}, nullptr},
      {"an empty list", Utf16(std::wstring(L"\0\0", 2)), true, {}, nullptr},
      {"without the list's end", Utf16(std::wstring(L"a\0b\0", 4)), true, {L"a", L"b"}, nullptr},
      {"without any NUL", Utf16(L"a"), true, {L"a"}, nullptr},
      {"an odd last byte", Utf16(std::wstring(L"a\0\0", 3)) + Bytes{1}, false, {L"a"}, L"half a character"},
      {"a NUL after the list's end", Utf16(std::wstring(L"a\0\0\0", 4)), false, {L"a"}, L"end of the list"},
      {"an empty string at the end", Utf16(std::wstring(L"a\0\0\0\0", 5)), false, {L"a", L""}, L"end of the list"},
      {"one empty string", Utf16(std::wstring(L"\0\0\0", 3)), false, {L""}, L"end of the list"},
      {"a line break in a string", Utf16(std::wstring(L"x\r\ny\0\0", 6)), false, {L"x\r\ny"}, L"line break"},
  };
  // Each refusal is built for a value named List; alongside its reason it must quote that name and
  // point at the Binary tab.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TMultiStringEditData data(c.bytes);
    EXPECT_EQ(data.Shown(), c.shown);
    EXPECT_EQ(data.Lines(), c.lines);
    if (c.why) {
      const std::wstring refusal = data.Refusal(L"List");
      EXPECT_NE(refusal.find(c.why), std::wstring::npos);
      EXPECT_NE(refusal.find(L"\"List\""), std::wstring::npos) << "it names the value";
      EXPECT_NE(refusal.find(L"\"Binary\" tab"), std::wstring::npos) << "it points at the hex pane";
    }
  }
}

// A number of fewer bytes than its type opens with the missing bytes read as 0 and a notice; one of more bytes is
// not opened.
TEST(IntegerEditData, ReadsValuesOfEverySize) {
  // Missing bytes read as zero at the high end: 01 02 03 gives 0x030201 = 197121, and four FF
  // bytes at width 8 give 0xFFFFFFFF. More bytes than the width are not shown and read as 0.
  // SizeDiffers is true for every size but the width.
  const struct {
    const char* what;
    int width;
    Bytes bytes;
    bool shown;
    std::int64_t number;
    bool sizeDiffers;
  } cases[] = {
      {"a DWORD", 4, {0xFF, 0xFF, 0xFF, 0xFF}, true, -1, false},
      {"a DWORD of 3 bytes", 4, {1, 2, 3}, true, 0x030201, true},
      {"a DWORD of no bytes", 4, {}, true, 0, true},
      {"a DWORD of 5 bytes", 4, {1, 2, 3, 4, 5}, false, 0, true},
      {"a QWORD", 8, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, true, -1, false},
      {"a QWORD of 4 bytes", 8, {0xFF, 0xFF, 0xFF, 0xFF}, true, 0xFFFFFFFFll, true},
      {"a QWORD of 9 bytes", 8, {1, 2, 3, 4, 5, 6, 7, 8, 9}, false, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TIntegerEditData data(c.width, c.bytes);
    EXPECT_EQ(data.Shown(), c.shown);
    EXPECT_EQ(data.Number(), c.number);
    EXPECT_EQ(data.SizeDiffers(), c.sizeDiffers);
    // A notice is expected only for a shown value whose size differs; a refused value gets a
    // refusal instead.
    EXPECT_EQ(data.Notice().empty(), !c.sizeDiffers || !c.shown);
  }
  // The whole notice text is pinned: it gives the size held, the width and how a changed number is
  // stored.
  const TIntegerEditData shorter(4, {1, 2, 3});
  EXPECT_EQ(shorter.Notice(),
            L"This REG_DWORD value holds 3 bytes, not 4: the number shown reads the missing byte as 0. "
            L"A changed number is stored in 4 bytes.");
  // The question asked before storing names the value and both sizes.
  EXPECT_NE(shorter.SizeChangeQuestion(L"Odd").find(L"\"Odd\" holds 3 bytes"), std::wstring::npos);
  EXPECT_NE(shorter.SizeChangeQuestion(L"Odd").find(L"changes from 3 to 4 bytes"), std::wstring::npos);
  // A QWORD of 9 zero bytes gets a refusal naming the value and its size.
  const std::wstring refusal = TIntegerEditData(8, Bytes(9, 0)).Refusal(L"Long");
  EXPECT_NE(refusal.find(L"\"Long\""), std::wstring::npos);
  EXPECT_NE(refusal.find(L"9 bytes"), std::wstring::npos);
  EXPECT_NE(refusal.find(L"\"Binary\" tab"), std::wstring::npos);
}
