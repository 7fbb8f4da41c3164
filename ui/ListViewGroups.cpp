// Groups of the program's list views.
#include "ui/ListViewGroups.h"

using platform::win::ListItem;
using platform::win::ListView;
using platform::win::Window;

namespace {

// The handle's wrapper as a ListView, or null when the handle has no wrapper or belongs to another
// kind of window; the by-handle functions below fall back to sending the raw message when this is
// null.
ListView* ListOf(HWND hwnd) { return dynamic_cast<ListView*>(Window::FromHandle(hwnd)); }

}  // namespace

void InsertListViewGroup(ListView* listView, const std::wstring& header, int groupId, const std::wstring& footer) {
  if (!listView || !listView->Handle()) return;
  listView->InsertGroup(groupId, header, footer);
}

void InsertListViewGroup(ListView* listView, const std::wstring& header, int groupId) {
  InsertListViewGroup(listView, header, groupId, std::wstring());
}

void AppendListViewGroup(ListView* listView, const std::wstring& header, int groupId) {
  if (!listView || !listView->Handle()) return;
  listView->AppendGroup(groupId, header);
}

void RemoveListViewGroups(ListView* listView) {
  if (listView) listView->RemoveAllGroups();
}

void SetListViewGroupText(ListView* listView, const std::wstring& header, int groupId, const std::wstring& footer) {
  if (!listView || !listView->Handle()) return;
  listView->SetGroupText(groupId, header, footer);
}

void SetGroupViewEnabled(ListView* listView, bool on) {
  if (listView) listView->EnableGroupView(on);
}

LRESULT SetListItemGroupId(ListItem* item, int groupId) {
  // A row that belongs to no list has no control to tell, so 0 is answered without touching the
  // control.
  if (!item || !item->Owner()) return 0;
  return item->Owner()->SetItemGroupId(*item, groupId);
}

// -1 stands for no row.
int GetListItemGroupId(const ListItem* item) { return item ? item->GroupId() : -1; }

LRESULT SetListViewGroupInfo(HWND listView, int groupId, const LVGROUP& group) {
  // A wrapped list goes through its wrapper, so that the wrapper's own handling of the group is
  // not bypassed; a bare handle gets the message directly.
  if (ListView* list = ListOf(listView)) return list->SetGroupInfo(groupId, group);
  // The message takes a writable pointer, so a local copy is sent rather than casting away the
  // const of the argument.
  LVGROUP copy = group;
  return ::SendMessageW(listView, LVM_SETGROUPINFO, static_cast<WPARAM>(groupId), reinterpret_cast<LPARAM>(&copy));
}

LRESULT GetListViewGroupInfo(HWND listView, int groupId, LVGROUP& group) {
  if (ListView* list = ListOf(listView)) return list->GetGroupInfo(groupId, group);
  return ::SendMessageW(listView, LVM_GETGROUPINFO, static_cast<WPARAM>(groupId), reinterpret_cast<LPARAM>(&group));
}

LRESULT EnableListViewGroupView(HWND listView, WPARAM wParam) {
  if (ListView* list = ListOf(listView)) {
    // Any nonzero wParam turns group view on; the wrapper gives no result, so 0 is answered.
    list->EnableGroupView(wParam != 0);
    return 0;
  }
  return ::SendMessageW(listView, LVM_ENABLEGROUPVIEW, wParam, 0);
}
