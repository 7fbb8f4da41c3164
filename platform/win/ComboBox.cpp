// Combo boxes.
#include "platform/win/ComboBox.h"

#include "platform/win/WinUtil.h"

namespace platform::win {

HWND ComboBox::Create(const CreateArgs& args) {
  RECT r = args.bounds.Scaled();
  // The height of a combo box's window includes its dropped list.
  r.bottom = r.top + ScaleByDpi(args.bounds.height) + ScaleByDpi(16) * args.dropDownCount;
  // With the default bounds and no DPI scaling, the window is 23 + 16 * 12 = 215 pixels tall. An
  // editable box is CBS_DROPDOWN with horizontal scrolling, and a plain one is a pick-only
  // CBS_DROPDOWNLIST.
  HWND h = CreateControl(args.parent, WC_COMBOBOXW,
                         WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | (args.editable ? CBS_DROPDOWN | CBS_AUTOHSCROLL
                                                                               : CBS_DROPDOWNLIST),
                         0, L"", r);
  SetAlign(args.align);
  return h;
}

int ComboBox::AddItem(const std::wstring& text) {
  // Without CBS_SORT the item is appended. The result is its index, or a negative CB_ERR or
  // CB_ERRSPACE on failure.
  return static_cast<int>(::SendMessageW(Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
}

void ComboBox::SetItems(const std::vector<std::wstring>& texts) {
  ::SendMessageW(Handle(), WM_SETREDRAW, FALSE, 0);
  Clear();
  // The storage hint counts each text plus its null: {"ab", "c"} gives 3 + 2 = 5 characters, which
  // is 10 bytes.
  size_t characters = 0;
  for (const std::wstring& text : texts) characters += text.size() + 1;
  ::SendMessageW(Handle(), CB_INITSTORAGE, texts.size(), static_cast<LPARAM>(characters * sizeof(wchar_t)));
  // Redraw was turned off before Clear, so neither the empty list nor any partial list is painted.
  // One invalidate after the last item repaints it once.
  for (const std::wstring& text : texts) AddItem(text);
  ::SendMessageW(Handle(), WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(Handle(), nullptr, TRUE);
}

void ComboBox::Clear() { ::SendMessageW(Handle(), CB_RESETCONTENT, 0, 0); }
int ComboBox::Count() const { return static_cast<int>(::SendMessageW(Handle(), CB_GETCOUNT, 0, 0)); }

std::wstring ComboBox::ItemText(int index) const {
  LRESULT n = ::SendMessageW(Handle(), CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  // An index out of range gives an empty string, the same as an empty item.
  if (n == CB_ERR) return {};
  // One extra character for the null that CB_GETLBTEXT writes; the resize drops it again.
  std::wstring s(static_cast<size_t>(n) + 1, L'\0');
  ::SendMessageW(Handle(), CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(s.data()));
  s.resize(static_cast<size_t>(n));
  return s;
}

int ComboBox::ItemIndex() const { return static_cast<int>(::SendMessageW(Handle(), CB_GETCURSEL, 0, 0)); }
void ComboBox::SetItemIndex(int index) { ::SendMessageW(Handle(), CB_SETCURSEL, static_cast<WPARAM>(index), 0); }

int ComboBox::IndexOf(const std::wstring& text) const {
  // A case-sensitive linear scan that reads each item's text from the control; with repeated
  // texts, the first index wins.
  for (int i = 0, n = Count(); i < n; ++i)
    if (ItemText(i) == text) return i;
  return -1;
}

bool ComboBox::OnCommand(WORD code, WORD) {
  // Reported before the list opens, so the handler can still replace the items. A drop-down never
  // also fires onChange.
  if (code == CBN_DROPDOWN) {
    if (onDropDown) onDropDown();
    return true;
  }
  if (code != CBN_SELCHANGE && code != CBN_EDITCHANGE) return false;
  if (onChange) onChange();
  return true;
}

}  // namespace platform::win
