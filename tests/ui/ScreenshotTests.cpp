// Pictures of the program as a user sees it, saved under build/screenshots/ for a person to look at: the main
// window on a scratch key with a value of every type selected in turn, each value editor, and a menu. Their
// pixels are checked where drawing faults showed before: black squares behind menu pictures, a key tree that is
// not on the window colour, an unfocused selection that cannot be seen, remains of a longer tab caption, a
// selected row with gaps or boxes (with the focus and without), a type name, a size or a name drawn from
// fallback fonts cut short and a last column that does not reach the edge.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "foundation/CommandLineArguments.h"
#include "platform/win/Application.h"
#include "platform/win/FontFallback.h"
#include "platform/win/Form.h"
#include "platform/win/ImageList.h"
#include "platform/win/WinUtil.h"
#include "support/ProgramSettings.h"
#include "support/RegistryFixture.h"
#include "support/ScriptedPrompts.h"
#include "support/WindowCapture.h"
#include "ui/Korvalith.UI.FormMain.h"
#include "ui/Korvalith.UI.FrameBrowse.h"

using namespace platform::win;
using testsupport::WindowCapture;

namespace {

// One value of each kind the list shows differently, in the order the list sorts them.
struct ScratchValue {
  const wchar_t* name;
  DWORD type;
  std::vector<BYTE> data;
};

std::vector<BYTE> Utf16(const std::wstring& text) {
  const auto* p = reinterpret_cast<const BYTE*>(text.c_str());
  return {p, p + (text.size() + 1) * sizeof(wchar_t)};
}

const std::vector<ScratchValue>& ScratchValues() {
  static const std::vector<ScratchValue> values{
      {L"Big binary", REG_BINARY, std::vector<BYTE>(2 * 1024 * 1024, 0xA5)},  // a size of seven digits
      {L"BigEndian", REG_DWORD_BIG_ENDIAN, {0x00, 0x00, 0x01, 0x00}},
      {L"Binary", REG_BINARY, {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x01, 0x02, 0x03, 0x41, 0x42, 0x43}},
      // Drawn from fallback fonts, wider than the list's font's boxes for them.
      {L"Check \u2713 \u65e5\u672c\u8a9e\u306e\u540d\u524d\u306e\u5024", REG_SZ, Utf16(L"\u5b8c\u4e86 \u2713 done")},
      {L"Dword", REG_DWORD, {0x2A, 0x00, 0x00, 0x00}},
      {L"Expandable", REG_EXPAND_SZ, Utf16(L"%SystemRoot%\\system32")},
      {L"Lines", REG_MULTI_SZ, Utf16(std::wstring(L"first\0second\0", 13))},
      {L"None", REG_NONE, {}},
      {L"Qword", REG_QWORD, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}},
      {L"Text", REG_SZ, Utf16(L"A plain string value")},
  };
  return values;
}

class Screenshots : public testsupport::RegistryTest {
 protected:
  void SetUp() override {
    testsupport::RegistryTest::SetUp();
    testsupport::TestApplication();
    for (const ScratchValue& v : ScratchValues())
      WriteValue(HKEY_CURRENT_USER, UserPath(), v.name, v.type, v.data.data(), static_cast<DWORD>(v.data.size()));
    MakeKey(HKEY_CURRENT_USER, UserPath() + L"\\Sub key");
  }
  void TearDown() override {
    if (form.Handle()) form.Destroy();
    testsupport::RegistryTest::TearDown();
  }
  static void Pump() {
    for (int i = 0; i < 3; ++i) {
      Application::Instance().ProcessMessages();
      ::Sleep(10);
    }
  }
  static void Save(const WindowCapture& shot, const std::wstring& name) {
    EXPECT_TRUE(shot.SavePng(testsupport::ScreenshotFolder() + name + L".png")) << name;
  }
  // A rectangle of a child window in the coordinates of the form's client area.
  RECT InForm(HWND child, RECT r) const {
    ::MapWindowPoints(child, form.Handle(), reinterpret_cast<POINT*>(&r), 2);
    return r;
  }

  testsupport::ProgramSettings settings;
  testsupport::ScriptedPrompts prompts;
  TFormKorvalith2 form;
};

// The picture column of an open menu holds no black square: no block of black pixels anywhere in the left part of
// its items (captions draw only thin black strokes there).
void ExpectNoBlackBehindMenuPictures(const WindowCapture& menu) {
  const int pictureColumn = ScaleByDpi(40), block = ScaleByDpi(4);
  EXPECT_GT(menu.Width(), pictureColumn);
  for (int y = 0; y + block <= menu.Height(); ++y) {
    for (int x = 0; x + block <= pictureColumn; ++x) {
      ASSERT_LT(menu.Count({x, y, x + block, y + block}, RGB(0, 0, 0)), block * block)
          << "black behind a menu picture at " << x << "," << y;
    }
  }
}

}  // namespace

TEST_F(Screenshots, MainWindowEditorsAndAMenuDrawAsWindowsDoes) {
  const TCommandLineArguments saved = ProgramArguments();
  SetProgramArguments({L"HKEY_CURRENT_USER\\" + UserPath() + L"\\"});
  form.CreateWindowAndControls();
  form.Show();
  ::SetForegroundWindow(form.Handle());
  Pump();
  SetProgramArguments(saved);
  TRegistryBrowserTabSheet* tab = form.ActiveBrowserTab();
  ASSERT_NE(tab, nullptr);
  TFrameRegistryBrowser& page = tab->Frame();
  ListView& values = page.lvValues;
  ASSERT_EQ(values.Count(), static_cast<int>(ScratchValues().size()));

  // Every value selected in turn, the list having the focus.
  values.SetFocus();
  for (const auto& row : values.Items()) {
    values.SelectItem(row.get());
    Pump();
    Save(WindowCapture(form.Handle(), true), L"browser-" + row->caption.substr(0, row->caption.find(L' ')));
  }
  WindowCapture shot(form.Handle());

  // The key tree: on the window colour, its selected key in grey while the list has the focus.
  HWND tree = page.vstPath.Handle();
  platform::win::TreeNode* key = page.vstPath.Selected();
  ASSERT_NE(key, nullptr);
  RECT label{};
  TreeView_GetItemRect(tree, key->Handle(), &label, TRUE);
  label = InForm(tree, label);
  RECT treeClient{};
  ::GetClientRect(tree, &treeClient);
  const RECT treeArea = InForm(tree, treeClient);
  EXPECT_EQ(shot.Pixel(treeArea.right - 4, treeArea.bottom - 4), ::GetSysColor(COLOR_WINDOW));
  ::IntersectRect(&label, &label, &treeArea);  // a long name runs past the tree's edge
  EXPECT_GT(shot.Count(label, InactiveSelectionColor()), (label.right - label.left) * (label.bottom - label.top) / 2)
      << "the selected key cannot be seen without the focus";

  // The value list: the selected row without gaps, the type names whole, the last column to the edge.
  const int last = static_cast<int>(values.Items().size()) - 1;
  RECT row{};
  ListView_GetItemRect(values.Handle(), last + 1, &row, LVIR_BOUNDS);  // below the group's header row
  RECT listClient{};
  ::GetClientRect(values.Handle(), &listClient);
  row.right = listClient.right;
  row.top += 1;
  row.bottom -= 1;
  const RECT rowInForm = InForm(values.Handle(), row);
  const auto expectWholeRow = [&](const WindowCapture& capture, COLORREF selection) {
    int start = 0;
    for (int c = 0; c < values.ColumnCount(); ++c) {
      // Where one column ends and the next begins (the room a column keeps for an image included), no text.
      if (c > 0) {
        RECT seam{rowInForm.left + start - ScaleByDpi(3), rowInForm.top, rowInForm.left + start + ScaleByDpi(12),
                  rowInForm.bottom};
        EXPECT_EQ(capture.Count(seam, selection), (seam.right - seam.left) * (seam.bottom - seam.top))
            << "a gap or a box in the selected row at column " << c;
      }
      start += values.ColumnWidth(c);
    }
  };
  expectWholeRow(shot, ::GetSysColor(COLOR_HIGHLIGHT));
  int icon = 0, unused = 0;
  ImageList_GetIconSize(ListView_GetImageList(values.Handle(), LVSIL_SMALL), &icon, &unused);
  for (const wchar_t* type : {L"REG_EXPAND_SZ", L"REG_DWORD_BIG_ENDIAN"})
    EXPECT_GE(values.ColumnWidth(1), ListView_GetStringWidth(values.Handle(), type) + icon) << type;
  // Seven digits of size, beside the room the column keeps for a picture, with the label's margins.
  EXPECT_GE(values.ColumnWidth(2), ListView_GetStringWidth(values.Handle(), L"2097152") + icon + ScaleByDpi(12));
  // Names drawn from fallback fonts fit their label whole, as drawn (2 pixels in from either edge).
  {
    HDC dc = ::GetDC(values.Handle());
    const HFONT font = reinterpret_cast<HFONT>(::SendMessageW(values.Handle(), WM_GETFONT, 0, 0));
    int fallbackNames = 0;
    for (const auto& r : values.Items()) {
      if (!NeedsFallback(dc, font, r->caption)) continue;
      ++fallbackNames;
      RECT name{};
      ListView_GetSubItemRect(values.Handle(), r->Index() + 1, 0, LVIR_LABEL, &name);
      EXPECT_GE(name.right - name.left - ScaleByDpi(4), TextWidthWithFallback(dc, font, r->caption))
          << "the name is cut short";
    }
    ::ReleaseDC(values.Handle(), dc);
    EXPECT_GT(fallbackNames, 0);
  }
  // Without the focus, the same row in the inactive selection's colour.
  page.vstPath.SetFocus();
  Pump();
  expectWholeRow(WindowCapture(form.Handle()), InactiveSelectionColor());
  values.SetFocus();
  int columns = 0;
  for (int c = 0; c < values.ColumnCount(); ++c) columns += values.ColumnWidth(c);
  EXPECT_GE(columns, listClient.right);

  // A shorter caption leaves nothing of the longer one beside the last tab.
  tab->OpenLocation(kHkeyCurrentUser, L"\\", L"", rb64Bit, false, false);
  Pump();
  HWND tabs = form.pcMain.Handle();
  RECT lastTab{};
  TabCtrl_GetItemRect(tabs, TabCtrl_GetItemCount(tabs) - 1, &lastTab);
  RECT beside{lastTab.right + ScaleByDpi(4), lastTab.top + ScaleByDpi(3), lastTab.right + ScaleByDpi(200),
              lastTab.bottom - ScaleByDpi(3)};
  beside = InForm(tabs, beside);
  WindowCapture afterCaption(form.Handle());
  const COLORREF strip = afterCaption.Pixel(beside.left, beside.top);
  EXPECT_EQ(afterCaption.Count(beside, strip), (beside.right - beside.left) * (beside.bottom - beside.top))
      << "remains of the longer caption beside the last tab";
  Save(WindowCapture(form.Handle(), true), L"browser-shorter-caption");
  tab->OpenLocation(kHkeyCurrentUser, L"\\" + UserPath() + L"\\", L"", rb64Bit, false, false);
  Pump();

  // Each value editor, opened on a value of its kind.
  std::wstring editing;
  int editors = 0;
  {
    ScopedModalHandler answer([&](Form& editor) {
      Pump();
      Save(WindowCapture(editor.Handle(), true), L"editor-" + editing);
      ++editors;
      return IDCANCEL;
    });
    for (const wchar_t* name : {L"Text", L"Dword", L"Lines", L"Qword"}) {
      editing = name;
      for (const auto& r : values.Items())
        if (r->caption == name) values.SelectItem(r.get());
      Pump();
      ASSERT_TRUE(page.aValueModify.Enabled()) << name;
      page.aValueModify.Execute();
    }
  }
  EXPECT_EQ(editors, 4);

  // A popup menu, read while it is open.
  static WindowCapture* menuShot = nullptr;
  WindowCapture* captured = nullptr;
  menuShot = nullptr;
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR, DWORD) {
    if (menuShot) return;
    if (HWND menu = ::FindWindowW(L"#32768", nullptr); menu && ::IsWindowVisible(menu)) {
      menuShot = new WindowCapture(menu, true);
      ::EndMenu();
    }
  });
  RECT listRect{};
  ::GetWindowRect(values.Handle(), &listRect);
  values.GetPopupMenu()->Popup(listRect.left + ScaleByDpi(40), listRect.top + ScaleByDpi(60), values.Handle());
  ::KillTimer(nullptr, timer);
  captured = menuShot;
  ASSERT_NE(captured, nullptr) << "the menu did not open";
  Save(*captured, L"menu-values");
  ExpectNoBlackBehindMenuPictures(*captured);
  delete captured;
}
