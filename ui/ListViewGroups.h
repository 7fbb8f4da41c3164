// Groups of the program's list views: the operations the pages use to make groups, put rows into them and
// read a row's group back. The group of a row lives in the row itself; the list view shows the groups
// natively where the control can and as header rows where it cannot.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "platform/win/ListView.h"

// Adds a group; nothing when the list has no window yet or already has the group. The group id is also the
// insertion position (the pages insert 0, 1, 2, ... in that order). An empty footer gives no footer.
void InsertListViewGroup(platform::win::ListView* listView, const std::wstring& header, int groupId,
                         const std::wstring& footer);
void InsertListViewGroup(platform::win::ListView* listView, const std::wstring& header, int groupId);
// Adds a group after the existing ones, for lists whose group ids are not positions (the change log's sessions).
void AppendListViewGroup(platform::win::ListView* listView, const std::wstring& header, int groupId);
// Removes every group; the rows keep their group ids.
void RemoveListViewGroups(platform::win::ListView* listView);
// Changes the header and, when the footer is not empty, the footer of an existing group.
void SetListViewGroupText(platform::win::ListView* listView, const std::wstring& header, int groupId,
                          const std::wstring& footer);
void SetGroupViewEnabled(platform::win::ListView* listView, bool on);
// Puts a row into a group; answers the control's result.
LRESULT SetListItemGroupId(platform::win::ListItem* item, int groupId);
// The row's group, from the row itself (never read back from the control).
int GetListItemGroupId(const platform::win::ListItem* item);

// The messages underneath, by window handle.
LRESULT SetListViewGroupInfo(HWND listView, int groupId, const LVGROUP& group);
LRESULT GetListViewGroupInfo(HWND listView, int groupId, LVGROUP& group);
LRESULT EnableListViewGroupView(HWND listView, WPARAM wParam);
