// Reading menus while they are open, from a timer of the test's thread: the menu's modal loop dispatches it.
#include "support/MenuProbe.h"

#include <gtest/gtest.h>

#include "platform/win/Application.h"

namespace testsupport {

namespace {

// The system's class of a shown menu and its message for the menu it shows.
constexpr wchar_t kMenuWindowClass[] = L"#32768";
constexpr UINT kGetMenuHandle = 0x01E1;  // MN_GETHMENU
constexpr UINT kTickMs = 30;
constexpr int kTicksWithoutMenu = 30;  // a bar entry without a drop-down leaves the loop waiting: end it

struct Probe {
  ShownMenu menu;
  std::wstring choose;
  HWND owner = nullptr;
  int ticks = 0;
  bool done = false;
};
Probe* g_probe = nullptr;

std::wstring WithoutShortcut(const std::wstring& text) { return text.substr(0, text.find(L'\t')); }

BOOL CALLBACK FindMenuWindow(HWND window, LPARAM found) {
  wchar_t name[32]{};
  ::GetClassNameW(window, name, 32);
  if (std::wstring(name) == kMenuWindowClass && ::IsWindowVisible(window)) {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

void ReadItems(HMENU handle, ShownMenu& menu) {
  const int count = ::GetMenuItemCount(handle);
  for (int i = 0; i < count; ++i) {
    wchar_t text[256]{};
    MENUITEMINFOW info{sizeof info};
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_STRING | MIIM_ID;
    info.dwTypeData = text;
    info.cch = 255;
    if (!::GetMenuItemInfoW(handle, static_cast<UINT>(i), TRUE, &info)) continue;
    ShownMenuItem item;
    item.separator = (info.fType & MFT_SEPARATOR) != 0;
    item.text = item.separator ? L"-" : text;
    item.enabled = !(info.fState & MFS_DISABLED);
    item.checked = (info.fState & MFS_CHECKED) != 0;
    item.id = info.wID;
    menu.items.push_back(item);
  }
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
  Probe* probe = g_probe;
  if (!probe || probe->done) return;
  HWND window = nullptr;
  ::EnumThreadWindows(::GetCurrentThreadId(), FindMenuWindow, reinterpret_cast<LPARAM>(&window));
  if (!window) {
    if (++probe->ticks >= kTicksWithoutMenu) {
      probe->done = true;
      ::EndMenu();
    }
    return;
  }
  probe->done = true;
  probe->menu.shown = true;
  ::GetWindowRect(window, &probe->menu.rect);
  if (auto handle = reinterpret_cast<HMENU>(::SendMessageW(window, kGetMenuHandle, 0, 0))) ReadItems(handle, probe->menu);
  if (!probe->choose.empty() && probe->owner) {
    // What a click on the item sends its owner once the menu has closed.
    if (const ShownMenuItem* item = probe->menu.Find(probe->choose); item && item->enabled)
      ::PostMessageW(probe->owner, WM_COMMAND, MAKEWPARAM(item->id, 0), 0);
    else
      ADD_FAILURE() << "no enabled item to choose";
  }
  ::EndMenu();
}

}  // namespace

std::vector<std::wstring> ShownMenu::Captions() const {
  std::vector<std::wstring> captions;
  for (const ShownMenuItem& item : items) captions.push_back(WithoutShortcut(item.text));
  return captions;
}

const ShownMenuItem* ShownMenu::Find(const std::wstring& caption) const {
  for (const ShownMenuItem& item : items)
    if (!item.separator && WithoutShortcut(item.text) == caption) return &item;
  return nullptr;
}

ShownMenu CaptureShownMenu(const std::function<void()>& open, const std::wstring& choose, HWND owner) {
  Probe probe;
  probe.choose = choose;
  probe.owner = owner;
  g_probe = &probe;
  const UINT_PTR timer = ::SetTimer(nullptr, 0, kTickMs, Tick);
  open();
  // What the menu's end left behind (a chosen command, the closing) is handled before anything else happens.
  platform::win::Application::Instance().ProcessMessages();
  ::KillTimer(nullptr, timer);
  g_probe = nullptr;
  return probe.menu;
}

std::vector<std::wstring> MenuBarEntries(HWND form) {
  std::vector<std::wstring> entries;
  HMENU bar = ::GetMenu(form);
  for (int i = 0; bar && i < ::GetMenuItemCount(bar); ++i) {
    wchar_t text[128]{};
    ::GetMenuStringW(bar, static_cast<UINT>(i), text, 127, MF_BYPOSITION);
    entries.push_back(text);
  }
  return entries;
}

ShownMenu OpenMenuBarEntry(HWND form, const std::wstring& caption, const std::wstring& choose) {
  const std::vector<std::wstring> entries = MenuBarEntries(form);
  int index = -1;
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i] == caption) index = static_cast<int>(i);
  if (index < 0) {
    ADD_FAILURE() << "the menu bar shows no such entry";
    return {};
  }
  RECT rect{};
  ::GetMenuItemRect(form, ::GetMenu(form), static_cast<UINT>(index), &rect);
  const POINT click{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  // The button going down on the bar: the system tracks the menu from there, as for the user's click.
  return CaptureShownMenu(
      [&] { ::SendMessageW(form, WM_NCLBUTTONDOWN, HTMENU, MAKELPARAM(click.x, click.y)); }, choose, form);
}

}  // namespace testsupport
