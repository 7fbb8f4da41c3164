// A form built from every control of the window layer: creation, layout by alignment, splitters, fonts, the
// controls' own state, and a picture of it for a person to look at (KORVALITH_SCREENSHOT_PAUSE_MS keeps it up).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <tuple>

#include <windows.h>
#include <shellapi.h>

#include "platform/win/Action.h"
#include "platform/win/Application.h"
#include "platform/win/Button.h"
#include "platform/win/CheckBox.h"
#include "platform/win/Clipboard.h"
#include "platform/win/ComboBox.h"
#include "platform/win/ComboBoxEx.h"
#include "platform/win/Edit.h"
#include "platform/win/Form.h"
#include "platform/win/ImageList.h"
#include "platform/win/Label.h"
#include "platform/win/LinkLabel.h"
#include "platform/win/ListView.h"
#include "platform/win/Memo.h"
#include "platform/win/Menu.h"
#include "platform/win/Notebook.h"
#include "platform/win/PageControl.h"
#include "platform/win/Panel.h"
#include "platform/win/Picture.h"
#include "platform/win/ResourceFile.h"
#include "platform/win/Splitter.h"
#include "platform/win/StatusBar.h"
#include "platform/win/ToolBar.h"
#include "platform/win/TreeView.h"
#include "platform/win/WinUtil.h"
#include "support/ScriptedPrompts.h"

using namespace platform::win;

namespace {

// A 2x2 PNG (red, green / blue, half-transparent white).
const unsigned char kTinyPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xb6, 0x0d, 0x24, 0x00, 0x00, 0x00,
    0x13, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x0c, 0x81, 0x34, 0x08, 0x34,
    0x00, 0x00, 0x49, 0x49, 0x09, 0x78, 0x28, 0xa0, 0xdb, 0x77, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44,
    0xae, 0x42, 0x60, 0x82};

class SampleSheet : public TabSheet {};

// Everything a page of the program is made of, laid out as the browser page is: a tool bar on top, a tree
// on the left with a splitter, a grouped list in the client area, a page control below it, a status bar.
struct SampleForm {
  Form form;
  MainMenu menu;
  ActionList actions;
  Action aRefresh{L"Refresh", 0, ShortCut::Plain(VK_F5)};
  Action aAdd{L"Add key...", 1};
  Action aRename{L"Rename key...", 2};
  ImageList images{ScaleByDpi(16)};
  ImageList toolImages{ScaleByDpi(24)};
  ToolBar toolbar;
  StatusBar status;
  Panel left, right, bottom;
  TreeView tree;
  Splitter splitter;
  ListView list;
  PageControl pages;
  Label label;
  Edit edit;
  Memo memo;
  ComboBox combo;
  ComboBoxEx comboEx;
  CheckBox check;
  Button button;
  LinkLabel link;
  Notebook notebook;
  Picture picture;
  int refreshed = 0;

  SampleForm() {
    for (ImageList* il : {&images, &toolImages}) {
      il->AddPicture(L"folder");
      il->AddPicture(L"value_string");
      il->AddPicture(L"rename");
    }
    form.Create({L"Korvalith control sampler", 760, 520});
    menu.SetImages(&images);
    MenuItem& file = menu.Add(L"&File");
    file.Add(aRefresh);
    file.Add(aAdd);
    file.AddSeparator();
    file.Add(aRename);
    menu.Add(L"&View").Add(L"Tab toolbars").SetChecked(true);
    form.SetMenu(&menu);
    actions.SetImages(&toolImages);
    actions.Add({&aRefresh, &aAdd, &aRename});
    form.AddActionList(&actions);
    aRefresh.onExecute = [this] { ++refreshed; };
    aRename.SetEnabled(false);

    toolbar.Create({&form, Align::Top, &toolImages, true});
    toolbar.AddButton(aAdd);
    toolbar.AddButton(aRename);
    toolbar.AddSeparator();
    toolbar.AddButton(aRefresh);
    status.Create({&form, {200, -1}});
    status.SetPanelText(0, L"3 values");
    status.SetPanelText(1, L"HKEY_CURRENT_USER\\Software");

    left.Create({&form, {0, 0, 220, 100}, Align::Left});
    left.SetPadding(Margins::All(ScaleByDpi(6)));
    splitter.Create({&form, Align::Left});
    right.Create({&form, {}, Align::Client});
    right.SetPadding(Margins::All(ScaleByDpi(6)));

    tree.Create({&left, {}, Align::Client, &images});
    TreeNode& root = tree.AddNode(nullptr, L"HKEY_CURRENT_USER", 0);
    tree.AddNode(&root, L"Software", 0);
    tree.AddNode(&root, L"Environment", 0).SetHasChildren(true);
    root.Expand();

    bottom.Create({&right, {0, 0, 100, 190}, Align::Bottom});
    list.Create({&right, {}, Align::Client, {{L"Name", 150}, {L"Type", 110}, {L"Data", 200}}, &images});
    list.InsertGroup(1, L"Sticky Values");
    list.InsertGroup(2, L"Values");
    list.EnableGroupView(true);
    for (auto [name, type, data, group] : {std::tuple{L"Path", L"REG_EXPAND_SZ", L"%USERPROFILE%", 1},
                                           std::tuple{L"Count", L"REG_DWORD", L"0x0000002a (42)", 2},
                                           std::tuple{L"Name", L"REG_SZ", L"Korvalith", 2}}) {
      ListItem& row = list.AddItem(name, {type, data}, 1);
      list.SetItemGroupId(row, group);
    }

    pages.Create({&bottom, {}, Align::Client, &images});
    auto& controls = pages.AddPage<SampleSheet>();
    controls.SetCaption(L"Controls");
    controls.SetImageIndex(0);
    auto& text = pages.AddPage<SampleSheet>();
    text.SetCaption(L"Text");
    pages.SetActivePage(&controls);

    label.Create({&controls, L"Value name:", {8, 10, 80, 15}});
    edit.Create({&controls, L"New value #1", {90, 7, 160, 23}});
    combo.Create({&controls, {260, 7, 120, 23}});
    combo.AddItem(L"REG_SZ");
    combo.AddItem(L"REG_DWORD");
    combo.SetItemIndex(1);
    comboEx.Create({&controls, {390, 7, 160, 23}, Align::None, &images});
    comboEx.AddItem(L"HKEY_CURRENT_USER", 0, 0);
    comboEx.AddItem(L"Software", 0, 1);
    comboEx.SetItemIndex(1);
    check.Create({&controls, L"Remember decision?", {8, 40, 160, 19}, Align::None, true});
    button.Create({&controls, L"Save changes", {180, 38, 100, 25}});
    link.Create({&controls, L"See <a href=\"https://example.invalid/\">the manual</a>", {300, 42, 200, 17}});
    picture.Create({&controls, {8, 70, 48, 48}, Align::None, true});
    picture.LoadPng(kTinyPng, sizeof kTinyPng);
    notebook.Create({&controls, {70, 70, 200, 48}});
    pageLabel.Create({&notebook.AddPage(), L"Notebook page", {4, 4, 120, 15}});
    notebook.AddPage();
    memo.Create({&text, {}, Align::Client});
    memo.SetLines({L"first line", L"second line"});
  }
  Label pageLabel;
};

class WinControls : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::TestApplication(); }
};

// Pictures and fonts are copied out of the program file (into image lists, to the system): inside a scope they
// are read from a mapping of the file that is given back when the scope ends, so that the pages read do not
// stay in the working set as the running image's would.
TEST(ProgramResources, AScopeReadsFromAMappingOfTheProgramFileThatItGivesBack) {
  testsupport::TestApplication();
  const HMODULE image = ::GetModuleHandleW(nullptr);
  const auto bytes = [](HMODULE module) {
    HRSRC found = ::FindResourceW(module, L"PIC_16_FOLDER", MAKEINTRESOURCEW(10));
    if (!found) return std::string();
    const auto* data = static_cast<const char*>(::LockResource(::LoadResource(module, found)));
    return data ? std::string(data, ::SizeofResource(module, found)) : std::string();
  };
  ASSERT_EQ(ResourceFileScope::ProgramResources(), image);
  HMODULE mapped = nullptr;
  {
    ResourceFileScope outer;
    mapped = ResourceFileScope::ProgramResources();
    EXPECT_NE(mapped, image);
    {
      ResourceFileScope inner;  // the scopes of one thread share one mapping
      EXPECT_EQ(ResourceFileScope::ProgramResources(), mapped);
    }
    EXPECT_EQ(ResourceFileScope::ProgramResources(), mapped);
    EXPECT_FALSE(bytes(mapped).empty());
    EXPECT_EQ(bytes(mapped), bytes(image));
    HMODULE elsewhere = nullptr;
    std::thread([&] { elsewhere = ResourceFileScope::ProgramResources(); }).join();
    EXPECT_EQ(elsewhere, image) << "another thread read through this thread's mapping";
    ImageList pictures{16};
    EXPECT_EQ(pictures.AddPicture(L"folder"), 0);
  }
  EXPECT_EQ(ResourceFileScope::ProgramResources(), image);
  MEMORY_BASIC_INFORMATION region{};
  ASSERT_NE(::VirtualQuery(mapped, &region, sizeof region), 0u);
  EXPECT_EQ(region.State, static_cast<DWORD>(MEM_FREE)) << "the mapping was not given back";
}

TEST_F(WinControls, FormOfEveryControlIsLaidOutByAlignment) {
  SampleForm s;
  s.form.Show();
  Application::Instance().ProcessMessages();

  RECT client{};
  ::GetClientRect(s.form.Handle(), &client);
  RECT tb = s.toolbar.BoundsInParent(), sb = s.status.BoundsInParent(), l = s.left.BoundsInParent(),
       sp = s.splitter.BoundsInParent(), r = s.right.BoundsInParent();
  // Top, bottom, left, splitter, client: each takes its side of what the others left.
  EXPECT_EQ(tb.top, 0);
  EXPECT_EQ(tb.right - tb.left, client.right);
  EXPECT_GT(tb.bottom - tb.top, 0);
  EXPECT_EQ(sb.bottom, client.bottom);
  EXPECT_EQ(l.top, tb.bottom);
  EXPECT_EQ(l.bottom, sb.top);
  EXPECT_EQ(l.right - l.left, ScaleByDpi(220));
  EXPECT_EQ(sp.left, l.right);
  EXPECT_EQ(r.left, sp.right);
  EXPECT_EQ(r.right, client.right);
  // Padding keeps the tree 6 pixels inside its panel.
  RECT t = s.tree.BoundsInParent();
  EXPECT_EQ(t.left, ScaleByDpi(6));

  // Dragging the splitter resizes the panel before it, within limits.
  s.splitter.MoveBy(ScaleByDpi(40));
  Application::Instance().ProcessMessages();
  EXPECT_EQ(s.left.Width(), ScaleByDpi(260));
  EXPECT_EQ(s.right.BoundsInParent().left, s.splitter.BoundsInParent().right);
  s.splitter.MoveBy(-10000);
  EXPECT_GE(s.left.Width(), ScaleByDpi(30) - 1);

  // Hiding an aligned control gives its room to the others.
  s.bottom.SetVisible(false);
  Application::Instance().ProcessMessages();
  EXPECT_EQ(s.list.BoundsInParent().bottom, s.right.BoundsInParent().bottom - s.right.BoundsInParent().top -
                                                ScaleByDpi(6));
}

TEST_F(WinControls, ControlsKeepWhatTheyAreGiven) {
  SampleForm s;
  EXPECT_EQ(s.edit.Text(), L"New value #1");
  EXPECT_EQ(s.combo.ItemIndex(), 1);
  EXPECT_EQ(s.combo.ItemText(1), L"REG_DWORD");
  EXPECT_EQ(s.combo.IndexOf(L"REG_SZ"), 0);
  EXPECT_EQ(s.comboEx.ItemText(1), L"Software");
  EXPECT_TRUE(s.check.Checked());
  EXPECT_EQ(s.memo.Lines(), (std::vector<std::wstring>{L"first line", L"second line"}));
  s.memo.SetText(L"a\r\n\r\nb\r\n");
  EXPECT_EQ(s.memo.Lines(), (std::vector<std::wstring>{L"a", L"", L"b"}));
  EXPECT_EQ(s.picture.PictureSize().cx, 2);
  EXPECT_EQ(s.status.PanelText(1), L"HKEY_CURRENT_USER\\Software");
  EXPECT_EQ(s.notebook.PageIndex(), 0);
  s.notebook.SetPageIndex(1);
  EXPECT_FALSE(s.notebook.Page(0)->Visible());
  EXPECT_TRUE(s.notebook.Page(1)->Visible());

  int changes = 0;
  s.edit.onChange = [&] { ++changes; };
  s.edit.SetText(L"renamed");
  EXPECT_EQ(changes, 1);

  int clicks = 0;
  s.button.onClick = [&] { ++clicks; };
  ::SendMessageW(s.button.Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(clicks, 1);
}

TEST_F(WinControls, FontOfTheFormReachesEveryChildWithoutAFontOfItsOwn) {
  SampleForm s;
  FontPtr big = MakeFont(L"Tahoma", 12);
  FontPtr own = MakeFont(L"Courier New", 9);
  s.memo.SetFont(own);
  s.form.SetFont(big);
  auto fontOf = [](Window& w) { return reinterpret_cast<HFONT>(::SendMessageW(w.Handle(), WM_GETFONT, 0, 0)); };
  EXPECT_EQ(fontOf(s.edit), FontHandleOf(big));
  EXPECT_EQ(fontOf(s.list), FontHandleOf(big));
  EXPECT_EQ(fontOf(s.memo), FontHandleOf(own));
  // A control created afterwards inherits it as well.
  Edit late;
  late.Create({&s.right, L"late"});
  EXPECT_EQ(fontOf(late), FontHandleOf(big));
  // A font that draws as the one the form has changes nothing: the controls keep the handle they were given,
  // which the form keeps alive. Another size does reach them.
  s.form.SetFont(MakeFont(L"Tahoma", 12));
  EXPECT_EQ(fontOf(s.edit), FontHandleOf(big));
  EXPECT_NE(::GetObjectType(fontOf(s.edit)), 0u) << "the font the controls use is gone";
  FontPtr bigger = MakeFont(L"Tahoma", 14);
  s.form.SetFont(bigger);
  EXPECT_EQ(fontOf(s.edit), FontHandleOf(bigger));
  EXPECT_EQ(fontOf(s.memo), FontHandleOf(own));
}

TEST_F(WinControls, ClipboardHoldsUnicodeText) {
  const std::wstring text = L"HKEY_CURRENT_USER\\Software\\\u00c9t\u00e9\\\U0001F511";
  ASSERT_TRUE(SetClipboardText(text));
  EXPECT_EQ(GetClipboardText(), text);
}

TEST_F(WinControls, ModalFormAnsweredByAHandlerReturnsItsResult) {
  Form dialog;
  dialog.Create({L"Edit string", 300, 120, FormPosition::MainFormCenter, false, true});
  Edit name;
  name.Create({&dialog, L"", {8, 8, 200, 23}});
  Button ok, cancel;
  ok.Create({&dialog, L"OK", {140, 80, 75, 25}, Align::None, true, IDOK});
  cancel.Create({&dialog, L"Cancel", {220, 80, 75, 25}, Align::None, false, IDCANCEL});
  dialog.defaultButton = &ok;
  dialog.cancelButton = &cancel;
  {
    ScopedModalHandler answer([&](Form& f) {
      EXPECT_EQ(&f, &dialog);
      EXPECT_TRUE(f.Modal());
      name.SetText(L"typed");
      ok.Click();
      return 0;
    });
    EXPECT_EQ(dialog.ShowModal(), IDOK);
  }
  EXPECT_EQ(name.Text(), L"typed");
  EXPECT_FALSE(dialog.Visible());
  // A real modal loop, ended by the close box: Cancel.
  ::PostMessageW(dialog.Handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(dialog.ShowModal(), IDCANCEL);
}

TEST_F(WinControls, CloseQueryCanKeepAFormOpen) {
  Form form;
  form.Create({L"Closing"});
  form.Show();
  bool allow = false;
  int closed = 0;
  form.onCloseQuery = [&](bool& canClose) { canClose = allow; };
  form.onClose = [&](CloseAction& action) {
    ++closed;
    EXPECT_EQ(action, CloseAction::Hide);
  };
  form.Close();
  EXPECT_TRUE(form.Visible());
  EXPECT_EQ(closed, 0);
  allow = true;
  ::SendMessageW(form.Handle(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(form.Visible());
  EXPECT_EQ(closed, 1);
}

namespace {

WNDPROC g_layerProc = nullptr;
int g_seenInFront = 0;

LRESULT CALLBACK InFrontOfTheLayer(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_KEYUP) ++g_seenInFront;
  return ::CallWindowProcW(g_layerProc, hwnd, msg, wp, lp);
}

}  // namespace

// The layer finds a window's object by its handle while the window lives, reflects the notifications of its
// controls to them, keeps working behind a procedure that someone else puts in front of it, and forgets the
// window once it is gone.
TEST_F(WinControls, ObjectsAreFoundByHandleUntilTheirWindowsAreGone) {
  Form form;
  form.Create({L"Routing", 300, 200});
  Panel panel;
  panel.Create({&form, {}, Align::Client});
  ListView list;
  list.Create({&panel, {}, Align::Client, {{L"Name", 100}}});
  EXPECT_EQ(Window::FromHandle(form.Handle()), &form);
  EXPECT_EQ(Window::FromHandle(panel.Handle()), &panel);
  EXPECT_EQ(Window::FromHandle(list.Handle()), &list);
  EXPECT_EQ(Window::FromHandle(nullptr), nullptr);

  int doubleClicks = 0;
  list.onDoubleClick = [&] { ++doubleClicks; };
  NMHDR header{list.Handle(), 0, static_cast<UINT>(NM_DBLCLK)};
  ::SendMessageW(panel.Handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
  EXPECT_EQ(doubleClicks, 1);

  int keysUp = 0;
  list.onKeyUp = [&](WORD) { ++keysUp; };
  g_seenInFront = 0;
  g_layerProc = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(list.Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&InFrontOfTheLayer)));
  ::SendMessageW(list.Handle(), WM_KEYUP, VK_F5, 0);
  EXPECT_EQ(g_seenInFront, 1);
  EXPECT_EQ(keysUp, 1);
  EXPECT_EQ(::SendMessageW(list.Handle(), LVM_GETITEMCOUNT, 0, 0), 0);  // the control still answers

  const HWND listHandle = list.Handle(), panelHandle = panel.Handle();
  panel.Destroy();  // takes the list's window with it
  EXPECT_FALSE(list.HandleAllocated());
  EXPECT_EQ(Window::FromHandle(listHandle), nullptr);
  EXPECT_EQ(Window::FromHandle(panelHandle), nullptr);
  EXPECT_EQ(Window::FromHandle(form.Handle()), &form);
}

TEST_F(WinControls, ScreenshotOfTheSampleForm) {
  SampleForm s;
  s.form.Show();
  ::SetForegroundWindow(s.form.Handle());
  s.list.SelectItem(s.list.Item(1));
  Application::Instance().ProcessMessages();
  if (const char* pause = std::getenv("KORVALITH_SCREENSHOT_PAUSE_MS")) {
    DWORD until = ::GetTickCount() + static_cast<DWORD>(std::atoi(pause));
    while (::GetTickCount() < until) {
      Application::Instance().ProcessMessages();
      ::Sleep(20);
    }
  }
  // Something was painted: the client area is not one flat colour.
  HDC dc = ::GetDC(s.list.Handle());
  COLORREF a = ::GetPixel(dc, 2, 2);
  bool varied = false;
  RECT r{};
  ::GetClientRect(s.list.Handle(), &r);
  for (int y = 0; y < r.bottom && !varied; y += 3)
    for (int x = 0; x < r.right && !varied; x += 3) varied = ::GetPixel(dc, x, y) != a;
  ::ReleaseDC(s.list.Handle(), dc);
  EXPECT_TRUE(varied);
}

}  // namespace
