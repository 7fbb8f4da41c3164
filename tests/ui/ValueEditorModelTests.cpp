// The rules of the string, integer and multi-string editors, without their dialogs.
#include <gtest/gtest.h>

#include "ui/Korvalith.UI.FormEditInteger.h"
#include "ui/Korvalith.UI.FormEditMultiString.h"
#include "ui/Korvalith.UI.FormEditString.h"

namespace {

enum Field { Decimal, Hex, Binary };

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

const IntegerCase kIntegerCases[] = {
    {"all bits set opens as -1", 4, -1, Decimal, L"-1", L"-1", L"FFFFFFFF", L"11111111111111111111111111111111", true, -1},
    {"hex 80000000 is the lowest number", 4, 0, Hex, L"80000000", L"-2147483648", L"80000000",
     L"10000000000000000000000000000000", true, INT32_MIN},
    {"hex 10", 4, 0, Hex, L"10", L"16", L"10", L"10000", true, 16},
    {"cleared hex reads 0", 4, 5, Hex, L"", L"0", L"", L"0", true, 0},
    {"decimal above the signed range is the unsigned number", 4, 0, Decimal, L"2147483648", L"2147483648",
     L"80000000", L"10000000000000000000000000000000", true, INT32_MIN},
    {"decimal 4294967295", 4, 0, Decimal, L"4294967295", L"4294967295", L"FFFFFFFF",
     L"11111111111111111111111111111111", true, -1},
    {"decimal beyond 32 bits keeps the others", 4, 7, Decimal, L"4294967296", L"4294967296", L"00000007", L"111",
     false, 0},
    {"negative decimal", 4, 0, Decimal, L"-2", L"-2", L"FFFFFFFE", L"11111111111111111111111111111110", true, -2},
    {"foreign hex digit is refused", 4, 7, Hex, L"1G", L"7", L"1G", L"111", false, 0},
    {"hex longer than the width counts its last digits", 4, 0, Hex, L"123456789", L"591751049", L"123456789",
     L"100011010001010110011110001001", true, 0x23456789},
    {"binary", 4, 0, Binary, L"101", L"5", L"00000005", L"101", true, 5},
    {"foreign binary digit is refused", 4, 1, Binary, L"102", L"1", L"00000001", L"102", false, 0},
    {"empty decimal is refused", 4, 3, Decimal, L"", L"", L"00000003", L"11", false, 0},
    {"qword decimal", 8, 0, Decimal, L"-1", L"-1", L"FFFFFFFFFFFFFFFF",
     L"1111111111111111111111111111111111111111111111111111111111111111", true, -1},
    {"qword unsigned maximum", 8, 0, Decimal, L"18446744073709551615", L"18446744073709551615", L"FFFFFFFFFFFFFFFF",
     L"1111111111111111111111111111111111111111111111111111111111111111", true, -1},
    {"qword beyond 64 bits", 8, 2, Decimal, L"18446744073709551616", L"18446744073709551616", L"0000000000000002",
     L"10", false, 0},
    {"qword hex", 8, 0, Hex, L"100000000", L"4294967296", L"100000000", L"100000000000000000000000000000000", true,
     4294967296ll},
};

}  // namespace

TEST(IntegerEditor, FieldsFollowEachOther) {
  for (const IntegerCase& c : kIntegerCases) {
    SCOPED_TRACE(c.what);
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

  model.ChooseConstant(0);
  EXPECT_EQ(model.DecimalText(), L"0");
  EXPECT_EQ(model.HexText(), L"00000000");
  EXPECT_EQ(model.Number(), 0);

  model.ChooseConstant(4);  // the first line with that meaning gives the number
  EXPECT_EQ(model.DecimalText(), L"1");

  model.ChooseConstant(2);  // a constant that is no 32-bit number
  EXPECT_EQ(model.DecimalText(), L"");
  EXPECT_FALSE(model.OkEnabled());
  EXPECT_EQ(model.SelectedConstant(), 2);

  TIntegerEditModel plain(4, L"v", false, 1, {});
  EXPECT_FALSE(plain.ConstantsVisible());
  EXPECT_EQ(plain.SelectedConstant(), -1);
}

TEST(IntegerEditor, KeyFilters) {
  EXPECT_TRUE(TIntegerEditModel::AcceptsDecimalChar(L'-'));
  EXPECT_TRUE(TIntegerEditModel::AcceptsDecimalChar(L'7'));
  EXPECT_FALSE(TIntegerEditModel::AcceptsDecimalChar(L'a'));
  EXPECT_TRUE(TIntegerEditModel::AcceptsHexChar(L'f'));
  EXPECT_FALSE(TIntegerEditModel::AcceptsHexChar(L'g'));
  EXPECT_TRUE(TIntegerEditModel::AcceptsBinaryChar(L'1'));
  EXPECT_FALSE(TIntegerEditModel::AcceptsBinaryChar(L'2'));
  for (wchar_t control : {3, 8, 9, 13, 22, 24}) {
    EXPECT_TRUE(TIntegerEditModel::AcceptsDecimalChar(control));
    EXPECT_TRUE(TIntegerEditModel::AcceptsHexChar(control));
    EXPECT_TRUE(TIntegerEditModel::AcceptsBinaryChar(control));
  }
}

TEST(StringEditor, OkFollowsTheData) {
  TStringEditModel edit(L"Name", false, L"abc", {});
  EXPECT_FALSE(edit.OkEnabled());
  edit.SetData(L"abcd");
  EXPECT_TRUE(edit.OkEnabled());
  edit.SetData(L"abc");
  EXPECT_FALSE(edit.OkEnabled()) << "typing the data back disables OK again";
  edit.SetData(L"ABC");
  EXPECT_TRUE(edit.OkEnabled()) << "the comparison is exact";

  TStringEditModel created(L"", true, L"", {});
  EXPECT_TRUE(created.OkEnabled()) << "a new value can be confirmed even without a name";
  EXPECT_FALSE(created.ConstantsVisible());
}

TEST(StringEditor, SelectsTheConstantOfTheData) {
  TStringEditModel model(L"v", false, L"b", {L"a=First", L"b=Second", L"c", L"b=Third"});
  EXPECT_EQ(model.Constants(), (std::vector<std::wstring>{L"First", L"Second", L"", L"Third"}));
  EXPECT_EQ(model.SelectedConstant(), 3) << "the later of two lines with the same data";
  TStringEditModel none(L"v", false, L"B", {L"b=Second"});
  EXPECT_EQ(none.SelectedConstant(), -1) << "data compare exactly";
}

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

  TMultiStringEditModel created(L"", true, {});
  EXPECT_TRUE(created.OkEnabled());
}

TEST(MultiStringEditor, SplitsLinesAsAMemoHoldsThem) {
  using Lines = std::vector<std::wstring>;
  EXPECT_EQ(TMultiStringEditModel::SplitLines(L""), Lines{});
  EXPECT_EQ(TMultiStringEditModel::SplitLines(L"a\r\n\r\nb"), (Lines{L"a", L"", L"b"}));
  EXPECT_EQ(TMultiStringEditModel::SplitLines(L"a\r\n"), (Lines{L"a"}));
  EXPECT_EQ(TMultiStringEditModel::SplitLines(L"\r\n"), (Lines{L""}));
}
