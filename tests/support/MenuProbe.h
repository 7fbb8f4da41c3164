// Menus as the user meets them: a menu-bar entry clicked, a context menu opened by the mouse or the keyboard.
// While the menu is open, what it shows (its items, their states, where it is) is read from the system's own
// menu window; then the menu is closed, or an item of a menu bar is chosen as a click on it would.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

struct ShownMenuItem {
  std::wstring text;  // caption, then a tab and the shortcut when there is one
  bool enabled = false;
  bool checked = false;
  bool separator = false;
  UINT id = 0;
};

struct ShownMenu {
  bool shown = false;
  RECT rect{};  // screen
  std::vector<ShownMenuItem> items;
  // The captions (without shortcuts), separators as "-".
  std::vector<std::wstring> Captions() const;
  // The item whose caption (without shortcut) is this one; nullptr when there is none.
  const ShownMenuItem* Find(const std::wstring& caption) const;
};

// Runs open(), which opens a menu as a click or a key of the user does, and reads the first menu that shows
// while open() runs or the messages it posted are handled. The menu is then closed; with choose set, the bar's item of that caption is chosen instead
// (its command reaches owner as the click's would). A menu that never shows gives shown false.
ShownMenu CaptureShownMenu(const std::function<void()>& open, const std::wstring& choose = {}, HWND owner = nullptr);

// The captions of the entries a form's menu bar shows (with their '&').
std::vector<std::wstring> MenuBarEntries(HWND form);
// Clicks the entry of a form's menu bar with this caption (with its '&', if any), as the mouse does, and reads
// the drop-down it opens; with choose set, chooses that item of the drop-down.
ShownMenu OpenMenuBarEntry(HWND form, const std::wstring& caption, const std::wstring& choose = {});

}  // namespace testsupport
