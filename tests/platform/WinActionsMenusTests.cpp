// Actions bound to menu items, tool buttons and shortcuts: enabling, visibility, re-binding, popup events.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include "platform/win/Action.h"
#include "platform/win/Application.h"
#include "platform/win/Edit.h"
#include "platform/win/Form.h"
#include "platform/win/Menu.h"
#include "platform/win/Panel.h"
#include "platform/win/ToolBar.h"
#include "platform/win/WinUtil.h"
#include "support/ImportSlot.h"
#include "support/ScriptedPrompts.h"

using namespace platform::win;

namespace {

// What the native menu shows for an item: present, and its state.
struct NativeItem {
  bool present = false;
  bool enabled = false;
  bool checked = false;
  std::wstring text;
};

NativeItem Inspect(HMENU menu, const MenuItem& item) {
  NativeItem r;
  MENUITEMINFOW mii{sizeof mii};
  wchar_t text[256]{};
  mii.fMask = MIIM_STATE | MIIM_STRING;
  mii.dwTypeData = text;
  mii.cch = 255;
  if (!::GetMenuItemInfoW(menu, item.Id(), FALSE, &mii)) return r;
  r.present = true;
  r.enabled = !(mii.fState & MFS_DISABLED);
  r.checked = (mii.fState & MFS_CHECKED) != 0;
  r.text = text;
  return r;
}

class WinActions : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::TestApplication();
    form.Create({L"Actions"});
    page.Create({&form, {}, Align::Client});
    fileMenu = &menu.Add(L"&File");
    itemCreate = &fileMenu->Add(aCreate);
    itemRefresh = &fileMenu->Add(aRefresh);
    fileMenu->AddSeparator();
    itemReadOnly = &fileMenu->Add(aReadOnly);
    form.SetMenu(&menu);
    aReadOnly.SetAutoCheck(true);
    pageActions.Add({&aCreate, &aRefresh, &aReadOnly});
    page.AddActionList(&pageActions);
    aCreate.onExecute = [this] { ++created; };
    aRefresh.onExecute = [this] { ++refreshed; };
  }
  // Opens the File menu as the user would: the form gets WM_INITMENUPOPUP for it.
  void OpenFileMenu() { ::SendMessageW(form.Handle(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(FileHandle()), 0); }
  HMENU FileHandle() { return fileMenu->NativeMenu(); }

  Form form;
  Panel page;
  MainMenu menu;
  ActionList pageActions;
  Action aCreate{L"Add key...", -1, ShortCut::Ctrl('N')};
  Action aRefresh{L"Refresh", -1, ShortCut::Plain(VK_F5)};
  Action aReadOnly{L"Read-only mode"};
  MenuItem* fileMenu = nullptr;
  MenuItem *itemCreate = nullptr, *itemRefresh = nullptr, *itemReadOnly = nullptr;
  int created = 0, refreshed = 0;
};

TEST_F(WinActions, MenuItemsFollowTheirActions) {
  OpenFileMenu();
  EXPECT_TRUE(Inspect(FileHandle(), *itemCreate).enabled);
  EXPECT_EQ(Inspect(FileHandle(), *itemCreate).text, L"Add key...\tCtrl+N");
  aCreate.SetEnabled(false);
  aRefresh.SetVisible(false);
  aCreate.SetCaption(L"New key...");
  OpenFileMenu();
  NativeItem create = Inspect(FileHandle(), *itemCreate);
  EXPECT_FALSE(create.enabled);
  EXPECT_EQ(create.text, L"New key...\tCtrl+N");
  EXPECT_FALSE(Inspect(FileHandle(), *itemRefresh).present);
  aRefresh.SetVisible(true);
  OpenFileMenu();
  EXPECT_TRUE(Inspect(FileHandle(), *itemRefresh).present);
}

TEST_F(WinActions, ClickingRunsTheActionOnlyWhileEnabled) {
  ::SendMessageW(form.Handle(), WM_COMMAND, itemCreate->Id(), 0);
  EXPECT_EQ(created, 1);
  aCreate.SetEnabled(false);
  ::SendMessageW(form.Handle(), WM_COMMAND, itemCreate->Id(), 0);
  EXPECT_EQ(created, 1);
  // An auto-check action toggles its check mark, and the menu shows it.
  itemReadOnly->Click();
  EXPECT_TRUE(aReadOnly.Checked());
  OpenFileMenu();
  EXPECT_TRUE(Inspect(FileHandle(), *itemReadOnly).checked);
}

TEST_F(WinActions, ShortcutsComeFromVisiblePagesAndRespectEnabling) {
  form.Show();
  EXPECT_TRUE(form.IsShortCut(ShortCut::Ctrl('N')));
  EXPECT_EQ(created, 1);
  aCreate.SetEnabled(false);
  EXPECT_TRUE(form.IsShortCut(ShortCut::Ctrl('N')));  // the key is taken, the command does not run
  EXPECT_EQ(created, 1);
  // A hidden page's actions have no keys.
  page.SetVisible(false);
  EXPECT_FALSE(form.IsShortCut(ShortCut::Plain(VK_F5)));
  page.SetVisible(true);
  // A key that reaches the message loop runs the action (F5 needs no modifier state).
  page.SetFocus();
  ::PostMessageW(page.Handle(), WM_KEYDOWN, VK_F5, 0);
  Application::Instance().ProcessMessages();
  EXPECT_EQ(refreshed, 1);
}

TEST_F(WinActions, PlainKeysTypedIntoATextBoxStayThere) {
  Action aDelete{L"Delete", -1, ShortCut::Plain(VK_DELETE)};
  int deleted = 0;
  aDelete.onExecute = [&] { ++deleted; };
  pageActions.Add(aDelete);
  Edit edit;
  edit.Create({&page, L"abc"});
  form.Show();
  edit.SetFocus();
  ::PostMessageW(edit.Handle(), WM_KEYDOWN, VK_DELETE, 0);
  Application::Instance().ProcessMessages();
  EXPECT_EQ(deleted, 0);
  page.SetFocus();
  ::PostMessageW(page.Handle(), WM_KEYDOWN, VK_DELETE, 0);
  Application::Instance().ProcessMessages();
  EXPECT_EQ(deleted, 1);
}

TEST_F(WinActions, ItemsAreReboundAndHiddenWhenTheirMenuOpens) {
  Action other{L"Go to..."};
  MenuItem& go = fileMenu->Add(L"(Go to...)");
  int opened = 0;
  fileMenu->onClick = [&] {
    ++opened;
    go.SetAction(&other);
    itemReadOnly->SetVisible(false);
  };
  OpenFileMenu();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(Inspect(FileHandle(), go).text, L"Go to...");
  EXPECT_FALSE(Inspect(FileHandle(), *itemReadOnly).present);
  // The action going away leaves the item without it, not with a dangling reference.
  {
    Action temporary{L"Temporary"};
    go.SetAction(&temporary);
  }
  EXPECT_EQ(go.GetAction(), nullptr);
  go.Click();  // nothing to run, nothing breaks
}

TEST_F(WinActions, PopupMenuRaisesItsEventAndRunsTheChosenItem) {
  PopupMenu popup;
  popup.Add(aRefresh);
  popup.AddSeparator();
  popup.Add(aCreate);
  int popups = 0;
  popup.onPopup = [&] { ++popups; };
  form.Show();
  // The menu's own loop is ended by choosing its first item with the keyboard.
  ::PostMessageW(form.Handle(), WM_KEYDOWN, VK_DOWN, 0);
  ::PostMessageW(form.Handle(), WM_KEYDOWN, VK_RETURN, 0);
  RECT r{};
  ::GetWindowRect(form.Handle(), &r);
  popup.Popup(r.left + 20, r.top + 40, form.Handle());
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(refreshed + created, 1);
}

TEST_F(WinActions, ToolButtonsFollowTheirActions) {
  ToolBar bar;
  bar.Create({&page});
  bar.AddButton(aCreate);
  bar.AddButton(aRefresh);
  EXPECT_EQ(bar.ButtonCount(), 2);
  EXPECT_TRUE(bar.ButtonEnabled(aCreate));
  aCreate.SetEnabled(false);
  EXPECT_FALSE(bar.ButtonEnabled(aCreate));
  bar.ClickButton(aCreate);
  EXPECT_EQ(created, 0);
  aRefresh.SetVisible(false);
  EXPECT_FALSE(bar.ButtonVisible(aRefresh));
  aRefresh.SetVisible(true);
  bar.ClickButton(aRefresh);
  EXPECT_EQ(refreshed, 1);
}

// Counts the pictures the theme draws, by pointing the theme module's import of CreateCompatibleDC, with which it
// takes up each picture it copies, at a counter for as long as it lives.
class ThemePictures {
 public:
  ThemePictures()
      : redirect_(testsupport::ImportSlot(::GetModuleHandleW(L"uxtheme.dll"), "gdi32.dll", "CreateCompatibleDC"),
                  reinterpret_cast<const void*>(&Counted)) {
    original = redirect_.Original<CreateCompatibleDCFunction>();
    count = 0;
  }
  bool Installed() const { return redirect_.Installed(); }
  static inline int count = 0;

 private:
  using CreateCompatibleDCFunction = HDC(WINAPI*)(HDC);
  static inline CreateCompatibleDCFunction original = nullptr;
  static HDC WINAPI Counted(HDC dc) {
    ++count;
    return original(dc);
  }
  testsupport::ImportRedirect redirect_;
};

// A button at rest has no background in the theme: it is drawn without the theme's picture for it, which Wine
// loads and copies through a transparency mask at some cost. Under the pointer it is drawn as the theme has it.
TEST_F(WinActions, ToolButtonsAtRestAreDrawnWithoutTheThemesPictureAndLightUpUnderThePointer) {
  ToolBar bar;
  bar.Create({&page, Align::Top});
  bar.AddButton(aCreate);
  bar.AddButton(aRefresh);
  aRefresh.SetEnabled(false);
  form.Show();
  Application::Instance().ProcessMessages();
  const auto redraw = [&] {
    ::RedrawWindow(bar.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    Application::Instance().ProcessMessages();
  };
  ThemePictures pictures;
  ASSERT_TRUE(pictures.Installed());
  redraw();
  EXPECT_EQ(ThemePictures::count, 0) << "a button at rest was drawn with the theme's picture";
  ::SendMessageW(bar.Handle(), TB_SETHOTITEM, 0, 0);
  redraw();
  EXPECT_GT(ThemePictures::count, 0) << "the button under the pointer was not drawn as the theme has it";
}

TEST_F(WinActions, FileActionHandsTheChosenFileOver) {
  testsupport::ScriptedPrompts prompts;
  FileAction import(FileAction::Kind::Open, L"Import...", -1, ShortCut::Ctrl('O'));
  import.dialog.filter = L"Registry files (*.reg)|*.reg";
  import.dialog.defaultExt = L".reg";
  std::wstring accepted;
  import.onAccept = [&](const std::wstring& file) { accepted = file; };
  prompts.fileAnswers = {std::wstring(L"C:\\x.reg"), std::nullopt};
  import.Execute();
  EXPECT_EQ(accepted, L"C:\\x.reg");
  accepted.clear();
  import.Execute();
  EXPECT_TRUE(accepted.empty());
  ASSERT_EQ(prompts.asked.size(), 2u);
  EXPECT_EQ(prompts.asked[0].kind, testsupport::AskedPrompt::Kind::OpenFile);
  EXPECT_EQ(prompts.asked[0].text, L"Registry files (*.reg)|*.reg");
}

namespace {

// Draws one item as the menu would and counts the pixels of the colour its caption should have.
int CaptionPixels(HWND owner, const MenuItem& item, UINT state, COLORREF colour, int width) {
  HDC screen = ::GetDC(nullptr);
  HDC dc = ::CreateCompatibleDC(screen);
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, 24);
  HGDIOBJ old = ::SelectObject(dc, bitmap);
  DRAWITEMSTRUCT draw{};
  draw.CtlType = ODT_MENU;
  draw.itemID = item.Id();
  draw.itemState = state;
  draw.hwndItem = owner;
  draw.hDC = dc;
  draw.rcItem = {0, 0, width, 24};
  draw.itemData = reinterpret_cast<ULONG_PTR>(&item);
  ::SendMessageW(owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw));
  int count = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < width; ++x)
      if (::GetPixel(dc, x, y) == colour) ++count;
  ::SelectObject(dc, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(dc);
  ::ReleaseDC(nullptr, screen);
  return count;
}

UINT MeasuredWidth(HWND owner, const MenuItem& item) {
  MEASUREITEMSTRUCT measure{};
  measure.CtlType = ODT_MENU;
  measure.itemID = item.Id();
  measure.itemData = reinterpret_cast<ULONG_PTR>(&item);
  ::SendMessageW(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure));
  return measure.itemWidth;
}

}  // namespace

TEST_F(WinActions, AMenuFontOfItsOwnDrawsEveryItemAndKeepsMnemonics) {
  aRefresh.SetEnabled(false);
  SetMenuFont(MakeFont(L"Courier New", 14));
  ScopeExit restore([] { SetMenuFont(nullptr); });
  OpenFileMenu();
  for (const MenuItem* item : {fileMenu, itemCreate, itemRefresh}) {
    MENUITEMINFOW mii{sizeof mii};
    wchar_t text[64]{};
    mii.fMask = MIIM_FTYPE | MIIM_STRING;
    mii.dwTypeData = text;
    mii.cch = 63;
    HMENU native = item == fileMenu ? menu.Handle() : FileHandle();
    ASSERT_TRUE(::GetMenuItemInfoW(native, item->Id(), FALSE, &mii));
    EXPECT_TRUE(mii.fType & MFT_OWNERDRAW) << "the system would draw it in the desktop's menu font";
    EXPECT_EQ(std::wstring(text).substr(0, item->Caption().size()), item->Caption()) << "the caption stays";
  }
  // The menu's own font measures the caption, and the shortcut has its column.
  EXPECT_GT(MeasuredWidth(form.Handle(), *itemCreate), MeasuredWidth(form.Handle(), *fileMenu));
  aCreate.SetCaption(L"Add a key with a much longer caption...");
  EXPECT_GT(MeasuredWidth(form.Handle(), *itemCreate), MeasuredWidth(form.Handle(), *itemRefresh) + 100);

  // Enabled captions in the menu's text colour, disabled ones grey, selected ones in the highlight's.
  EXPECT_GT(CaptionPixels(form.Handle(), *itemCreate, 0, ::GetSysColor(COLOR_MENUTEXT), 300), 20);
  EXPECT_GT(CaptionPixels(form.Handle(), *itemRefresh, ODS_GRAYED, ::GetSysColor(COLOR_GRAYTEXT), 300), 20);
  EXPECT_EQ(CaptionPixels(form.Handle(), *itemRefresh, ODS_GRAYED, ::GetSysColor(COLOR_MENUTEXT), 300), 0);
  EXPECT_GT(CaptionPixels(form.Handle(), *itemCreate, ODS_SELECTED, ::GetSysColor(COLOR_HIGHLIGHT), 300), 1000);

  // The key after "&" finds its item, as the system does for the items it draws itself.
  LRESULT found = ::SendMessageW(form.Handle(), WM_MENUCHAR, MAKEWPARAM(L'f', MF_POPUP),
                                 reinterpret_cast<LPARAM>(menu.Handle()));
  EXPECT_EQ(HIWORD(found), MNC_SELECT);
  EXPECT_EQ(LOWORD(found), 0);
  itemReadOnly->SetCaption(L"Read-&only mode");
  OpenFileMenu();
  found = ::SendMessageW(form.Handle(), WM_MENUCHAR, MAKEWPARAM(L'O', MF_POPUP),
                         reinterpret_cast<LPARAM>(FileHandle()));
  EXPECT_EQ(HIWORD(found), MNC_EXECUTE);
  EXPECT_EQ(LOWORD(found), 3) << "the separator counts as a position";
  EXPECT_EQ(HIWORD(::SendMessageW(form.Handle(), WM_MENUCHAR, MAKEWPARAM(L'q', MF_POPUP),
                                  reinterpret_cast<LPARAM>(FileHandle()))),
            MNC_IGNORE);
}

TEST_F(WinActions, TheMenuFontGivenAgainLeavesTheBarAndItsWindowAsTheyAre) {
  SetMenuFont(MakeFont(L"Courier New", 14));
  ScopeExit restore([] { SetMenuFont(nullptr); });
  // A bar built again makes its window lay out its frame anew.
  int layouts = 0;
  const SUBCLASSPROC count = [](HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
    if (msg == WM_NCCALCSIZE) ++*reinterpret_cast<int*>(data);
    return ::DefSubclassProc(hwnd, msg, wp, lp);
  };
  ASSERT_TRUE(::SetWindowSubclass(form.Handle(), count, 1, reinterpret_cast<DWORD_PTR>(&layouts)));
  ScopeExit unhook([&] { ::RemoveWindowSubclass(form.Handle(), count, 1); });
  SetMenuFont(MakeFont(L"Courier New", 14));
  EXPECT_EQ(layouts, 0) << "the same face and size again rebuilt the bar";
  SetMenuFont(MakeFont(L"Courier New", 16));
  EXPECT_GT(layouts, 0) << "another size left the bar as it was";
}

// A form made with its bar has it from the start, at the client size asked for: it is sized once, as it is made,
// where a bar set afterwards has the window lay out its frame and be sized again.
TEST(WinMenuBar, AFormMadeWithItsBarIsSizedOnceWithTheBarInPlace) {
  testsupport::TestApplication();
  class SizeCountingForm : public Form {
   public:
    int sizes = 0;
    SIZE last{};

   protected:
    LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override {
      if (msg == WM_SIZE) {
        ++sizes;
        last = {LOWORD(lp), HIWORD(lp)};
      }
      return Form::WndProc(msg, wp, lp);
    }
  };
  MainMenu bar;
  bar.Add(L"&File").Add(L"E&xit");
  bar.Add(L"&Help");
  SizeCountingForm form;
  Form::CreateArgs args;
  args.caption = L"Bar";
  args.clientWidth = 400;
  args.clientHeight = 300;
  args.menu = &bar;
  ASSERT_TRUE(form.Create(args));
  EXPECT_EQ(::GetMenu(form.Handle()), bar.Handle());
  EXPECT_EQ(::GetMenuItemCount(bar.Handle()), 2);
  RECT client{};
  ::GetClientRect(form.Handle(), &client);
  EXPECT_EQ(client.right, ScaleByDpi(400));
  EXPECT_EQ(client.bottom, ScaleByDpi(300));
  EXPECT_LE(form.sizes, 1);
  if (form.sizes == 1) {
    EXPECT_EQ(form.last.cy, ScaleByDpi(300));
  }
  // Given to the window it was made with, the bar is not set again.
  bar.AttachTo(form.Handle());
  EXPECT_LE(form.sizes, 1);
}

// A bar that changes while its window is hidden has the system lay out the window's frame again only when the bar
// may change its height; in one row it is laid out when it is first drawn, and the client area stays as it is.
TEST(WinMenuBar, AHiddenFormLaysItsFrameOutAgainOnlyWhenItsBarMayNoLongerLieInOneRow) {
  testsupport::TestApplication();
  SetMenuFont(MakeFont(L"Tahoma", 9));
  ScopeExit restoreFont([] { SetMenuFont(nullptr); });
  constexpr wchar_t kLong[] = L"&A caption far too long for this narrow window";
  struct Case {
    int clientWidth;
    const wchar_t* entry;  // the entry that appears on the bar, or leaves it
    bool appears;
    bool oneRow;  // before and after
  } cases[] = {{400, L"&Key", true, true}, {140, kLong, true, false}, {140, kLong, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.clientWidth << (c.appears ? " appears" : " leaves"));
    MainMenu bar;
    bar.Add(L"&File").Add(L"E&xit");
    MenuItem& added = bar.Add(c.entry);
    added.Add(L"&Create");
    added.SetVisible(!c.appears);
    bar.Add(L"&Help").Add(L"&About");
    Form form;
    Form::CreateArgs args;
    args.caption = L"Bar";
    args.clientWidth = c.clientWidth;
    args.clientHeight = 300;
    args.menu = &bar;
    ASSERT_TRUE(form.Create(args));
    RECT before{};
    ::GetClientRect(form.Handle(), &before);
    int layouts = 0;
    const SUBCLASSPROC count = [](HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
      if (msg == WM_NCCALCSIZE) ++*reinterpret_cast<int*>(data);
      return ::DefSubclassProc(hwnd, msg, wp, lp);
    };
    ASSERT_TRUE(::SetWindowSubclass(form.Handle(), count, 1, reinterpret_cast<DWORD_PTR>(&layouts)));
    added.SetVisible(c.appears);
    ::RemoveWindowSubclass(form.Handle(), count, 1);
    ASSERT_EQ(::GetMenuItemCount(bar.Handle()), c.appears ? 3 : 2);
    RECT after{};
    ::GetClientRect(form.Handle(), &after);
    if (c.oneRow) {
      EXPECT_EQ(layouts, 0) << "the frame was laid out again for a bar that keeps its height";
      EXPECT_EQ(after.bottom, before.bottom);
      // Shown, the bar lays the new entry out in its row, between the others.
      form.Show();
      ::UpdateWindow(form.Handle());
      RECT file{}, key{}, help{};
      ASSERT_TRUE(::GetMenuItemRect(form.Handle(), bar.Handle(), 0, &file));
      ASSERT_TRUE(::GetMenuItemRect(form.Handle(), bar.Handle(), 1, &key));
      ASSERT_TRUE(::GetMenuItemRect(form.Handle(), bar.Handle(), 2, &help));
      EXPECT_GE(key.left, file.right);
      EXPECT_GE(help.left, key.right);
      EXPECT_EQ(key.top, file.top);
      EXPECT_EQ(help.top, file.top);
      ::GetClientRect(form.Handle(), &after);
      EXPECT_EQ(after.bottom, before.bottom);
    } else {
      // The bar wraps into a second row, or back into one: the window keeps its size and its client area gives
      // the row up or takes it.
      EXPECT_GT(layouts, 0);
      if (c.appears) {
        EXPECT_LT(after.bottom, before.bottom);
      } else {
        EXPECT_GT(after.bottom, before.bottom);
      }
    }
  }
}

TEST(WinShortCut, Texts) {
  EXPECT_EQ(ShortCut::Ctrl('G').Text(), L"Ctrl+G");
  EXPECT_EQ(ShortCut::Plain(VK_F5).Text(), L"F5");
  EXPECT_EQ(ShortCut::Plain(VK_DELETE).Text(), L"Del");
  EXPECT_EQ((ShortCut{'S', true, true, false}).Text(), L"Ctrl+Shift+S");
  EXPECT_EQ(ShortCut{}.Text(), L"");
}

}  // namespace
