// The string, integer and multi-string dialogs shown under Xvfb and answered as a user would, through their
// entry functions. KORVALITH_SCREENSHOT_PAUSE_MS keeps each dialog up for a person to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "platform/win/Application.h"
#include "platform/win/WinUtil.h"
#include "support/ModalAnswer.h"
#include "support/ScriptedPrompts.h"
#include "ui/Korvalith.UI.FormEditInteger.h"
#include "ui/Korvalith.UI.FormEditMultiString.h"
#include "ui/Korvalith.UI.FormEditString.h"

using namespace platform::win;
using testsupport::Answer;

namespace {

void PauseForScreenshot() {
  Application::Instance().ProcessMessages();
  const char* pause = std::getenv("KORVALITH_SCREENSHOT_PAUSE_MS");
  if (!pause) return;
  const DWORD until = ::GetTickCount() + static_cast<DWORD>(std::atoi(pause));
  while (::GetTickCount() < until) {
    Application::Instance().ProcessMessages();
    ::Sleep(20);
  }
}

// Types text into a control key by key, as the keyboard would, so the key filters apply.
void Type(Window& control, const std::wstring& text) {
  for (wchar_t c : text) ::SendMessageW(control.Handle(), WM_CHAR, c, 0);
}

// Replaces the whole text as a paste over a selection would (a multi-line edit reports no change for
// WM_SETTEXT).
void Paste(Window& control, const std::wstring& text) {
  ::SendMessageW(control.Handle(), EM_SETSEL, 0, -1);
  ::SendMessageW(control.Handle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
}

void Clear(Window& control) { Paste(control, L""); }

bool ReadOnly(const Edit& edit) { return (::GetWindowLongW(edit.Handle(), GWL_STYLE) & ES_READONLY) != 0; }

bool HasFocus(const Window& window) { return ::GetFocus() == window.Handle(); }

// Every visible field lies inside the group, and the group above the buttons.
void ExpectLaidOut(TValueEditorForm& form) {
  RECT client{};
  ::GetClientRect(form.groupValue.Handle(), &client);
  for (Window* child : form.groupValue.Children()) {
    if (!child->Visible()) continue;
    RECT r = child->BoundsInParent();
    EXPECT_GT(r.bottom - r.top, 0);
    EXPECT_LE(r.bottom, client.bottom);
    EXPECT_GT(r.right - r.left, client.right / 2);
  }
  EXPECT_LE(form.groupValue.BoundsInParent().bottom, form.ButtonPanel1.BoundsInParent().top);
  RECT formClient{};
  ::GetClientRect(form.Handle(), &formClient);
  EXPECT_EQ(form.ButtonPanel1.BoundsInParent().bottom, formClient.bottom);
  RECT window{};
  ::GetWindowRect(form.Handle(), &window);
  EXPECT_GE(window.right - window.left, 300);
}

class ValueEditorDialog : public testing::Test {
 protected:
  void SetUp() override { testsupport::TestApplication(); }
};

}  // namespace

TEST_F(ValueEditorDialog, StringEditConfirmsOnlyChangedData) {
  const TMeanings meanings{L"0=Off", L"1=On", L"1=Enabled"};
  std::wstring data = L"1";
  ScopedModalHandler handler(Answer<TFormRegistryEditString>([](TFormRegistryEditString& f) {
    EXPECT_EQ(f.Text(), L"Change string data");
    EXPECT_EQ(f.groupValue.Text(), L"Registry Value");
    EXPECT_EQ(f.editValue.Text(), L"Mode");
    EXPECT_TRUE(ReadOnly(f.editValue));
    EXPECT_TRUE(HasFocus(f.editData));
    EXPECT_TRUE(f.cbConstant.Visible());
    EXPECT_EQ(f.cbConstant.Count(), 3);
    EXPECT_EQ(f.cbConstant.ItemIndex(), 2);  // the later line with the same data
    ExpectLaidOut(f);
    PauseForScreenshot();
    EXPECT_FALSE(f.buttonOK.Enabled());
    Type(f.editData, L"0");
    EXPECT_TRUE(f.buttonOK.Enabled());
    f.editData.SetText(L"1");
    EXPECT_FALSE(f.buttonOK.Enabled());
    f.buttonOK.Click();  // refused while disabled
    EXPECT_EQ(f.ModalResult(), 0);
    f.cbConstant.SetItemIndex(0);  // choosing a constant puts in its data
    f.cbConstant.onChange();
    EXPECT_EQ(f.editData.Text(), L"0");
    EXPECT_TRUE(f.buttonOK.Enabled());
    f.editData.SetText(L"typed");
    f.buttonOK.Click();
    return 0;
  }));
  EXPECT_TRUE(EditStringData(L"Mode", data, meanings));
  EXPECT_EQ(data, L"typed");
}

TEST_F(ValueEditorDialog, StringCancelLeavesTheData) {
  std::wstring data = L"kept";
  ScopedModalHandler handler(Answer<TFormRegistryEditString>([](TFormRegistryEditString& f) {
    EXPECT_FALSE(f.cbConstant.Visible());
    EXPECT_FALSE(f.labelConstant.Visible());
    f.editData.SetText(L"changed");
    f.buttonCancel.Click();
    return 0;
  }));
  EXPECT_FALSE(EditStringData(L"v", data));
  EXPECT_EQ(data, L"kept");
}

// A string value longer than the text box's default limit (about 30,000 characters) is shown whole; a key typed
// into it must reach the data, not be dropped.
TEST_F(ValueEditorDialog, StringLongerThanTheTextBoxDefaultTakesWhatIsTyped) {
  const std::wstring original(40000, L'x');
  std::wstring data = original;
  ScopedModalHandler handler(Answer<TFormRegistryEditString>([&](TFormRegistryEditString& f) {
    EXPECT_EQ(f.editData.Text().size(), original.size());
    const auto end = static_cast<WPARAM>(original.size());
    ::SendMessageW(f.editData.Handle(), EM_SETSEL, end, static_cast<LPARAM>(end));
    Type(f.editData, L"!");
    f.buttonOK.Click();
    return 0;
  }));
  EXPECT_TRUE(EditStringData(L"Long", data));
  EXPECT_EQ(data.size(), original.size() + 1);  // compared by parts: a failure would print 40,000 characters
  EXPECT_EQ(data.back(), L'!');
}

TEST_F(ValueEditorDialog, NewStringTakesNameAndDataEvenEmpty) {
  std::wstring name, data;
  ScopedModalHandler handler(Answer<TFormRegistryEditString>([](TFormRegistryEditString& f) {
    EXPECT_FALSE(ReadOnly(f.editValue));
    EXPECT_TRUE(HasFocus(f.editValue));
    EXPECT_TRUE(f.buttonOK.Enabled());
    ExpectLaidOut(f);
    Type(f.editValue, L"NewName");
    Type(f.editData, L"text");
    f.buttonOK.Click();
    return 0;
  }));
  EXPECT_TRUE(NewStringData(name, data));
  EXPECT_EQ(name, L"NewName");
  EXPECT_EQ(data, L"text");

  std::wstring emptyName, emptyData;
  ScopedModalHandler confirm(Answer<TFormRegistryEditString>([](TFormRegistryEditString&) { return IDOK; }));
  EXPECT_TRUE(NewStringData(emptyName, emptyData));
  EXPECT_EQ(emptyName, L"");
}

TEST_F(ValueEditorDialog, DWordFieldsFollowTypingAndFilterKeys) {
  const TMeanings meanings{L"0=Off", L"1=On", L"4294967295=Too big"};
  int32_t number = 1;
  int constantsShownHeight = 0;
  ScopedModalHandler handler(Answer<TFormRegistryEditInteger>([&](TFormRegistryEditInteger& f) {
    EXPECT_EQ(f.Text(), L"Change numeric data");
    EXPECT_TRUE(ReadOnly(f.editValue));
    EXPECT_TRUE(HasFocus(f.editDataDecimal));
    EXPECT_EQ(f.editDataDecimal.Text(), L"1");
    EXPECT_EQ(f.editDataHex.Text(), L"00000001");
    EXPECT_EQ(f.editDataBinary.Text(), L"1");
    EXPECT_EQ(::SendMessageW(f.editDataBinary.Handle(), EM_GETLIMITTEXT, 0, 0), 32);
    EXPECT_EQ(f.cbConstant.ItemIndex(), 1);
    EXPECT_TRUE(f.buttonOK.Enabled());
    ExpectLaidOut(f);
    RECT r{};
    ::GetClientRect(f.Handle(), &r);
    constantsShownHeight = r.bottom;
    PauseForScreenshot();

    Clear(f.editDataDecimal);
    Type(f.editDataDecimal, L"-5x");  // the letter is dropped
    EXPECT_EQ(f.editDataDecimal.Text(), L"-5");
    EXPECT_EQ(f.editDataHex.Text(), L"FFFFFFFB");
    EXPECT_EQ(f.editDataBinary.Text(), L"11111111111111111111111111111011");

    Clear(f.editDataHex);
    Type(f.editDataHex, L"1G0");  // G is no hex digit
    EXPECT_EQ(f.editDataHex.Text(), L"10");
    EXPECT_EQ(f.editDataDecimal.Text(), L"16");
    EXPECT_EQ(f.editDataBinary.Text(), L"10000");
    f.editDataHex.SetText(L"1G");  // pasted: shown, but nothing to store, and the other fields show no number
    EXPECT_FALSE(f.buttonOK.Enabled());
    EXPECT_EQ(f.editDataDecimal.Text(), L"");
    EXPECT_EQ(f.editDataBinary.Text(), L"");

    Clear(f.editDataBinary);
    Type(f.editDataBinary, L"1201");
    EXPECT_EQ(f.editDataBinary.Text(), L"101");
    EXPECT_EQ(f.editDataDecimal.Text(), L"5");
    EXPECT_TRUE(f.buttonOK.Enabled());

    f.cbConstant.SetItemIndex(0);
    f.cbConstant.onChange();
    EXPECT_EQ(f.editDataDecimal.Text(), L"0");
    EXPECT_EQ(f.editDataHex.Text(), L"00000000");
    Clear(f.editDataDecimal);
    Type(f.editDataDecimal, L"1");
    EXPECT_EQ(f.cbConstant.ItemIndex(), 1);
    Type(f.editDataDecimal, L"7");  // 17 matches nothing: the constant stays
    EXPECT_EQ(f.cbConstant.ItemIndex(), 1);

    // Above the signed range: the number typed is the number stored.
    Clear(f.editDataDecimal);
    Type(f.editDataDecimal, L"3000000000");
    EXPECT_EQ(f.editDataHex.Text(), L"B2D05E00");
    f.buttonOK.Click();
    return 0;
  }));
  EXPECT_TRUE(EditDWordData(L"Flags", number, meanings));
  EXPECT_EQ(number, static_cast<int32_t>(3000000000u));

  // Without meanings the constants are hidden and the dialog is shorter.
  ScopedModalHandler noConstants(Answer<TFormRegistryEditInteger>([&](TFormRegistryEditInteger& f) {
    EXPECT_FALSE(f.cbConstant.Visible());
    ExpectLaidOut(f);
    RECT r{};
    ::GetClientRect(f.Handle(), &r);
    EXPECT_LT(r.bottom, constantsShownHeight);
    return IDCANCEL;
  }));
  EXPECT_FALSE(EditDWordData(L"Flags", number));
  EXPECT_EQ(number, static_cast<int32_t>(3000000000u));
}

// A decimal number too large for the value greys OK out, and the hex and binary fields show no number rather than
// the one of the keystroke before; typing a number that fits fills them again.
TEST_F(ValueEditorDialog, ANumberTooLargeLeavesTheOtherFieldsEmpty) {
  int32_t number = 7;
  ScopedModalHandler handler(Answer<TFormRegistryEditInteger>([](TFormRegistryEditInteger& f) {
    Clear(f.editDataDecimal);
    Type(f.editDataDecimal, L"429496729");
    EXPECT_EQ(f.editDataHex.Text(), L"19999999");
    EXPECT_TRUE(f.buttonOK.Enabled());
    Type(f.editDataDecimal, L"6");  // 4294967296: one more than 32 bits hold
    EXPECT_EQ(f.editDataDecimal.Text(), L"4294967296");
    EXPECT_FALSE(f.buttonOK.Enabled());
    EXPECT_EQ(f.editDataHex.Text(), L"");
    EXPECT_EQ(f.editDataBinary.Text(), L"");
    PauseForScreenshot();
    ::SendMessageW(f.editDataDecimal.Handle(), WM_CHAR, VK_BACK, 0);
    EXPECT_EQ(f.editDataHex.Text(), L"19999999");
    EXPECT_EQ(f.editDataBinary.Text(), L"11001100110011001100110011001");
    EXPECT_TRUE(f.buttonOK.Enabled());
    f.buttonOK.Click();
    return 0;
  }));
  EXPECT_TRUE(EditDWordData(L"Flags", number));
  EXPECT_EQ(number, 429496729);
}

// A notice (what the editor does not show of a value) stands below the fields, inside the dialog, wrapped.
TEST_F(ValueEditorDialog, ANoticeIsShownBelowTheDataOnlyWhenGiven) {
  const std::wstring notice =
      L"Only the text before the first NUL character is shown. The 8 bytes from there on are not shown here; "
      L"changing the text keeps them as they are. The \"Binary\" tab below the values shows every byte.";
  std::wstring data = L"ab";
  int bottomWithout = 0;
  ScopedModalHandler plain(Answer<TFormRegistryEditString>([&](TFormRegistryEditString& f) {
    EXPECT_FALSE(f.labelNotice.Visible());
    bottomWithout = f.editData.BoundsInParent().bottom;
    return IDCANCEL;
  }));
  EXPECT_FALSE(EditStringData(L"v", data));
  ScopedModalHandler handler(Answer<TFormRegistryEditString>([&](TFormRegistryEditString& f) {
    EXPECT_TRUE(f.labelNotice.Visible());
    EXPECT_EQ(f.labelNotice.Text(), notice);
    const RECT r = f.labelNotice.BoundsInParent();
    EXPECT_GE(r.top, f.editData.BoundsInParent().bottom);
    EXPECT_GT(r.bottom - r.top, f.editData.BoundsInParent().bottom - f.editData.BoundsInParent().top)
        << "wrapped over several lines";
    ExpectLaidOut(f);
    PauseForScreenshot();
    return IDCANCEL;
  }));
  EXPECT_FALSE(EditStringData(L"v", data, {}, notice));
  EXPECT_GT(bottomWithout, 0);

  int32_t number = 0x030201;
  ScopedModalHandler integer(Answer<TFormRegistryEditInteger>([&](TFormRegistryEditInteger& f) {
    EXPECT_TRUE(f.labelNotice.Visible());
    EXPECT_GE(f.labelNotice.BoundsInParent().top, f.editDataBinary.BoundsInParent().bottom);
    ExpectLaidOut(f);
    PauseForScreenshot();
    return IDCANCEL;
  }));
  EXPECT_FALSE(EditDWordData(L"Odd", number, {}, TIntegerEditData(4, {1, 2, 3}).Notice()));
}

// Every number the editor shows is one it takes back unchanged, in each of its three fields: OK without an edit,
// or after the text of a field was typed again key by key, gives the bits it opened with. (The dialog is not shown:
// its fields and their key filters work all the same.)
TEST_F(ValueEditorDialog, EveryNumberShownIsTakenBackUnchanged) {
  const struct {
    int size;
    uint64_t bits;
  } cases[] = {{4, 0},
               {4, 1},
               {4, 0x7FFFFFFF},
               {4, 0x80000000},
               {4, 0xFFFFFFFF},
               {8, 0},
               {8, 1},
               {8, 0x7FFFFFFFFFFFFFFFull},
               {8, 0x8000000000000000ull},
               {8, 0xFFFFFFFFFFFFFFFFull}};
  for (const auto& c : cases) {
    const int64_t opened =
        c.size == 4 ? static_cast<int32_t>(static_cast<uint32_t>(c.bits)) : static_cast<int64_t>(c.bits);
    SCOPED_TRACE(std::to_string(c.size) + " bytes, " + std::to_string(opened));
    TFormRegistryEditInteger f;
    f.Open(c.size, L"v", false, opened, {});
    EXPECT_TRUE(f.buttonOK.Enabled());
    EXPECT_EQ(f.Model().Number(), opened);
    const std::wstring shown[] = {f.editDataDecimal.Text(), f.editDataHex.Text(), f.editDataBinary.Text()};
    Edit* fields[] = {&f.editDataDecimal, &f.editDataHex, &f.editDataBinary};
    for (size_t i = 0; i < 3; ++i) {
      Clear(*fields[i]);
      Type(*fields[i], shown[i]);
      EXPECT_EQ(fields[i]->Text(), shown[i]) << "every key of the text is taken";
      EXPECT_TRUE(f.buttonOK.Enabled());
      EXPECT_EQ(f.Model().Number(), opened);
      EXPECT_EQ((std::vector<std::wstring>{f.editDataDecimal.Text(), f.editDataHex.Text(), f.editDataBinary.Text()}),
                (std::vector<std::wstring>(std::begin(shown), std::end(shown))));
    }
  }
}

// Each number field shows the longest text it can hold whole, without scrolling: a QWORD's 64 binary digits too.
TEST_F(ValueEditorDialog, TheNumberFieldsShowTheirLongestTextsWhole) {
  const struct {
    int size;
    int64_t number;
  } cases[] = {{4, INT32_MIN}, {4, -1}, {8, INT64_MIN}, {8, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes, " + std::to_string(c.number));
    TFormRegistryEditInteger f;
    f.Open(c.size, L"v", false, c.number, {});
    for (Edit* field : {&f.editDataDecimal, &f.editDataHex, &f.editDataBinary}) {
      const int length = static_cast<int>(field->Text().size());
      // The caret at the end: a text wider than the field would scroll its start out of view.
      ::SendMessageW(field->Handle(), EM_SETSEL, length, length);
      ::SendMessageW(field->Handle(), EM_SCROLLCARET, 0, 0);
      const auto first = static_cast<DWORD>(::SendMessageW(field->Handle(), EM_POSFROMCHAR, 0, 0));
      const auto last = static_cast<DWORD>(::SendMessageW(field->Handle(), EM_POSFROMCHAR, length - 1, 0));
      RECT client{};
      ::GetClientRect(field->Handle(), &client);
      EXPECT_GE(static_cast<short>(LOWORD(first)), 0) << testsupport::ScriptedPrompts::Narrow(field->Text());
      EXPECT_LT(static_cast<short>(LOWORD(last)) + ScaleByDpi(6), client.right)
          << testsupport::ScriptedPrompts::Narrow(field->Text());
    }
  }
}

TEST_F(ValueEditorDialog, NewAndEditedQWord) {
  std::wstring name;
  int64_t number = 0;
  ScopedModalHandler handler(Answer<TFormRegistryEditInteger>([](TFormRegistryEditInteger& f) {
    EXPECT_FALSE(ReadOnly(f.editValue));
    EXPECT_TRUE(HasFocus(f.editValue));
    EXPECT_EQ(f.editDataHex.Text(), L"0000000000000000");
    EXPECT_EQ(::SendMessageW(f.editDataBinary.Handle(), EM_GETLIMITTEXT, 0, 0), 64);
    Type(f.editValue, L"Big");
    Clear(f.editDataDecimal);
    Type(f.editDataDecimal, L"4294967296");
    EXPECT_EQ(f.editDataHex.Text(), L"0000000100000000");
    f.buttonOK.Click();
    return 0;
  }));
  EXPECT_TRUE(NewQWordData(name, number));
  EXPECT_EQ(name, L"Big");
  EXPECT_EQ(number, 4294967296ll);

  ScopedModalHandler edit(Answer<TFormRegistryEditInteger>([](TFormRegistryEditInteger& f) {
    EXPECT_EQ(f.editDataDecimal.Text(), L"4294967296");
    f.editDataHex.SetText(L"FFFFFFFFFFFFFFFF");
    EXPECT_EQ(f.editDataDecimal.Text(), L"-1");
    return IDOK;
  }));
  EXPECT_TRUE(EditQWordData(L"Big", number));
  EXPECT_EQ(number, -1);

  std::wstring dwordName;
  int32_t dword = 0;
  ScopedModalHandler newDword(Answer<TFormRegistryEditInteger>([](TFormRegistryEditInteger&) { return IDOK; }));
  EXPECT_TRUE(NewDWordData(dwordName, dword));
  EXPECT_EQ(dwordName, L"");
  EXPECT_EQ(dword, 0);
}

TEST_F(ValueEditorDialog, MultiStringConfirmsOnlyChangedLines) {
  std::vector<std::wstring> lines{L"first", L"second"};
  ScopedModalHandler handler(Answer<TFormRegistryEditMultiString>([](TFormRegistryEditMultiString& f) {
    EXPECT_EQ(f.Text(), L"Change multi-string value");
    EXPECT_EQ(f.groupValue.Text(), L"Registry value");
    EXPECT_TRUE(ReadOnly(f.editValue));
    EXPECT_TRUE(HasFocus(f.memoData));
    EXPECT_EQ(f.memoData.Lines(), (std::vector<std::wstring>{L"first", L"second"}));
    EXPECT_FALSE(f.buttonOK.Enabled());
    ExpectLaidOut(f);
    PauseForScreenshot();
    Paste(f.memoData, L"first\r\nsecond\r\n");  // a final line break adds no line
    EXPECT_FALSE(f.buttonOK.Enabled());
    Paste(f.memoData, L"first\r\nsecond\r\nthird");
    EXPECT_TRUE(f.buttonOK.Enabled());
    Paste(f.memoData, L"first\r\nsecond");
    EXPECT_FALSE(f.buttonOK.Enabled());
    Paste(f.memoData, L"first\r\n\r\nthird");
    f.buttonOK.Click();
    return 0;
  }));
  EXPECT_TRUE(EditMultiStringData(L"List", lines));
  EXPECT_EQ(lines, (std::vector<std::wstring>{L"first", L"", L"third"}));

  ScopedModalHandler emptied(Answer<TFormRegistryEditMultiString>([](TFormRegistryEditMultiString& f) {
    Clear(f.memoData);
    return IDOK;
  }));
  EXPECT_TRUE(EditMultiStringData(L"List", lines));
  EXPECT_TRUE(lines.empty());
}

TEST_F(ValueEditorDialog, NewMultiStringWithoutNameOrLines) {
  std::wstring name;
  std::vector<std::wstring> lines;
  ScopedModalHandler handler(Answer<TFormRegistryEditMultiString>([](TFormRegistryEditMultiString& f) {
    EXPECT_FALSE(ReadOnly(f.editValue));
    EXPECT_TRUE(HasFocus(f.editValue));
    EXPECT_TRUE(f.buttonOK.Enabled());
    f.buttonOK.Click();
    return 0;
  }));
  EXPECT_TRUE(NewMultiStringData(name, lines));
  EXPECT_EQ(name, L"");
  EXPECT_TRUE(lines.empty());
}
