// Extended combo boxes.
#include "platform/win/ComboBoxEx.h"

#include "platform/win/ImageList.h"
#include "platform/win/WinUtil.h"

namespace platform::win {

// Built like ComboBox::Create, but with 18 units per row: the defaults give 23 + 18 * 12 = 239
// before scaling.
HWND ComboBoxEx::Create(const CreateArgs& args) {
  RECT r = args.bounds.Scaled();
  r.bottom = r.top + ScaleByDpi(args.bounds.height) + ScaleByDpi(18) * args.dropDownCount;
  HWND h = CreateControl(args.parent, WC_COMBOBOXEXW, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0,
                         L"", r);
  // The control keeps only the image list's handle, so the ImageList must outlive the control.
  // Without one, it is left without images.
  if (args.images) ::SendMessageW(h, CBEM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(args.images->Handle()));
  SetAlign(args.align);
  return h;
}

int ComboBoxEx::AddItem(const std::wstring& text, int imageIndex, int indent, LPARAM data) {
  COMBOBOXEXITEMW item{};
  item.mask = CBEIF_TEXT | CBEIF_INDENT | CBEIF_LPARAM | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE;
  // iItem -1 appends the item. The same image index serves for the selected state.
  item.iItem = -1;
  // The cast only satisfies the struct's non-const field; the control reads the text during the
  // call.
  item.pszText = const_cast<wchar_t*>(text.c_str());
  item.iImage = item.iSelectedImage = imageIndex;
  item.iIndent = indent;
  item.lParam = data;
  return static_cast<int>(::SendMessageW(Handle(), CBEM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

void ComboBoxEx::Clear() { ::SendMessageW(Handle(), CB_RESETCONTENT, 0, 0); }
int ComboBoxEx::Count() const { return static_cast<int>(::SendMessageW(Handle(), CB_GETCOUNT, 0, 0)); }

std::wstring ComboBoxEx::ItemText(int index) const {
  wchar_t buffer[1024]{};
  COMBOBOXEXITEMW item{};
  item.mask = CBEIF_TEXT;
  item.iItem = index;
  item.pszText = buffer;
  // Longer texts come back cut to fit the 1024-character buffer. An invalid index leaves the
  // zeroed buffer, so the result is empty.
  item.cchTextMax = 1024;
  ::SendMessageW(Handle(), CBEM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  return buffer;
}

LPARAM ComboBoxEx::ItemData(int index) const {
  COMBOBOXEXITEMW item{};
  item.mask = CBEIF_LPARAM;
  item.iItem = index;
  ::SendMessageW(Handle(), CBEM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  // An invalid index leaves lParam at 0, which is indistinguishable from an item added with the
  // default data.
  return item.lParam;
}

int ComboBoxEx::ItemIndex() const { return static_cast<int>(::SendMessageW(Handle(), CB_GETCURSEL, 0, 0)); }
void ComboBoxEx::SetItemIndex(int index) { ::SendMessageW(Handle(), CB_SETCURSEL, static_cast<WPARAM>(index), 0); }

bool ComboBoxEx::OnCommand(WORD code, WORD) {
  // Only a changed selection is reported: the box is always a drop-down list, so there is no typed
  // text.
  if (code != CBN_SELCHANGE) return false;
  if (onChange) onChange();
  return true;
}

}  // namespace platform::win
