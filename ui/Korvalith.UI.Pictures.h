// The program's picture lists: which picture of the program's set stands at each index that the pages, tabs,
// menus and tool bars use. Each list is made once per size and kept for the program's life.
#pragma once
#include <vector>

#include "platform/win/ImageList.h"

enum class TPictureList {
  Tabs,             // the main window's tabs, menus and actions
  Registry,         // the key tree and the value rows
  RegistryActions,  // the browser page's actions
  Bookmarks,        // the bookmark tree
  BookmarkActions,  // the bookmarks page's actions
  Hives,            // the hives page's rows and actions
  CompareResults,   // the snapshot comparison's rows
  ChangeKinds,      // the change log's rows
  TweakTree,        // the tweaks page's tree
};

// The list at a size given at 96 dpi (16 for rows, tabs and menus, 24 for tool bars), scaled for the screen.
platform::win::ImageList& PictureList(TPictureList list, int size);
// The picture names of a list, by index.
const std::vector<const wchar_t*>& PictureNames(TPictureList list);
// Every list, for the tests that check each index has its picture.
const std::vector<TPictureList>& AllPictureLists();
