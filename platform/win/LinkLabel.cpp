// Link labels.
#include "platform/win/LinkLabel.h"

namespace platform::win {

HWND LinkLabel::Create(const CreateArgs& args) {
  HWND h = CreateControl(args.parent, WC_LINK, WS_VISIBLE | WS_TABSTOP, 0, args.markup, args.bounds.Scaled());
  SetAlign(args.align);
  return h;
}

bool LinkLabel::OnNotify(NMHDR* header, LRESULT& result) {
  // Other notifications return false and go to the base handling.
  if (header->code != NM_CLICK && header->code != NM_RETURN) return false;
  auto* link = reinterpret_cast<NMLINK*>(header);
  // The link's href when it has one, else its id.
  std::wstring url = link->item.szUrl[0] ? link->item.szUrl : link->item.szID;
  if (onLinkClick) onLinkClick(url);
  result = 0;
  return true;
}

}  // namespace platform::win
