// The program's picture lists.
#include "ui/Korvalith.UI.Pictures.h"

#include <map>
#include <utility>

#include "platform/win/ResourceFile.h"
#include "platform/win/WinUtil.h"

const std::vector<const wchar_t*>& PictureNames(TPictureList list) {
  // Index by index, as the pages use them; a list's unused indexes hold pictures that fit the list all the same.
  static const std::map<TPictureList, std::vector<const wchar_t*>> names{
      // 0 browser, 1 bookmarks, 2 search, 3 new browser, 4 tweaks and a running search, 5 hives, 6 comparison,
      // 7 manual, 9 remote browser, 10 change log; 8 is what the File menu shows for the browser's "Export key..."
      // (its image in the browser's own list)
      {TPictureList::Tabs,
       {L"registry", L"bookmarks", L"search", L"new_browser", L"tweaks", L"hives", L"compare", L"manual", L"export",
        L"remote", L"change_log"}},
      // 0 a key, 4 string values, 5 number values, 6 other values, 7 documented data
      {TPictureList::Registry,
       {L"folder", L"folder_open", L"computer", L"key", L"value_string", L"value_number", L"value_other",
        L"documented"}},
      // 0 edit, 2 bookmark, 3 find, 4 copy, 5 add, 6 delete, 7 refresh, 8 export, 9 permissions
      {TPictureList::RegistryActions,
       {L"edit", L"rename", L"bookmark_add", L"search", L"copy", L"add", L"delete", L"refresh", L"export",
        L"permissions"}},
      // 0 folder, 1 bookmark
      {TPictureList::Bookmarks, {L"folder", L"bookmark"}},
      // 0 open, 1 copy, 2 add folder, 3 add bookmark, 4 edit, 5 delete
      {TPictureList::BookmarkActions, {L"open", L"copy", L"folder_add", L"bookmark_add", L"edit", L"delete"}},
      // 0 a hive of the running system, 1 save a copy, 2 save a snapshot, 3 add a hive, 4 open, 5 mount and a
      // mounted hive, 6 unmount and a hive not mounted, 7 under HKEY_LOCAL_MACHINE, 8 under a user, 9 a snapshot
      {TPictureList::Hives,
       {L"hive", L"save_copy", L"snapshot", L"hive_add", L"open", L"mount", L"unmount", L"computer", L"user",
        L"snapshot"}},
      // 0 added, 1 changed, 2 removed
      {TPictureList::CompareResults, {L"add", L"edit", L"removed"}},
      // 0 added, 1 deleted, 2 renamed, 3 modified, 4 duplicated or copied, 5 moved
      {TPictureList::ChangeKinds, {L"add", L"delete", L"rename", L"edit", L"copy", L"moved"}},
      // 0 folder, 1 documented value
      {TPictureList::TweakTree, {L"folder", L"documented"}},
  };
  return names.at(list);
}

const std::vector<TPictureList>& AllPictureLists() {
  static const std::vector<TPictureList> lists{
      TPictureList::Tabs,     TPictureList::Registry,       TPictureList::RegistryActions,
      TPictureList::Bookmarks, TPictureList::BookmarkActions, TPictureList::Hives,
      TPictureList::CompareResults, TPictureList::ChangeKinds, TPictureList::TweakTree};
  return lists;
}

platform::win::ImageList& PictureList(TPictureList list, int size) {
  // Kept for the program's life: windows hold the lists' handles until they are gone.
  static auto& lists = *new std::map<std::pair<TPictureList, int>, platform::win::ImageList*>;
  platform::win::ImageList*& slot = lists[{list, size}];
  if (!slot) {
    platform::win::ResourceFileScope pictures;  // copied into the list: read from a mapping given back after
    slot = new platform::win::ImageList(platform::win::ScaleByDpi(size));
    for (const wchar_t* name : PictureNames(list)) slot->AddPicture(name);
  }
  return *slot;
}
