// The bookmark editor: a bookmark's folder, name, root key, registry view, key path, value name and comments,
// for a new bookmark or an existing one. It checks nothing; its callers store what it collects.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/ComboBox.h"
#include "platform/win/ComboBoxEx.h"
#include "platform/win/Memo.h"
#include "platform/win/Panel.h"
#include "platform/win/RadioButton.h"
#include "registry/RegistryHelpers.h"
#include "ui/Korvalith.UI.ValueEditorForm.h"

class TRegistryBookmarks;
class TRegistryBookmarkEntry;
class TRegistryBookmarkFolder;

// The fields the editor shows and gives back.
struct TBookmarkFields {
  int32_t FolderID = 0;
  std::wstring EntryName;
  TRootKey RootKey = kHkeyCurrentUser;
  std::wstring KeyPath;
  std::wstring ValueName;
  std::wstring Comments;
  TRegistryBitness Bitness = rbSystem;

  bool operator==(const TBookmarkFields&) const = default;
};

// One item of the folder list: the folder and its indent.
struct TBookmarkFolderItem {
  TRegistryBookmarkFolder* Folder = nullptr;
  int Indent = 0;
  bool operator==(const TBookmarkFolderItem&) const = default;
};

// The folders a bookmark can be put in, in list order: the top-level folders first, then every sub-folder
// indented by one, whatever its depth. Only the user's own folders: a bookmark is stored in the user's
// database, where the id of a default folder would name another folder or none.
std::vector<TBookmarkFolderItem> BookmarkFolderItems(const TRegistryBookmarks& store);
// The first item whose folder has the id; -1 when none has it.
int FindBookmarkFolderItem(const std::vector<TBookmarkFolderItem>& items, int32_t folderID);

class TFormEditRegistryBookmark : public TValueEditorForm {
 public:
  TFormEditRegistryBookmark();
  // Fills the fields from a bookmark's values.
  void Open(const TRegistryBookmarks& store, const TBookmarkFields& fields);
  // The values as the fields hold them now.
  TBookmarkFields Fields() const;

  platform::win::Label labelBookmarkFolder;
  platform::win::ComboBoxEx cbBookmarkFolders;
  platform::win::Label& labelEntryName = labelValue;
  platform::win::Edit& editEntryName = editValue;
  platform::win::Label labelRootKey;
  platform::win::Panel panelBitness;
  platform::win::RadioButton rbBitnessSystem;
  platform::win::RadioButton rbBitness32;
  platform::win::RadioButton rbBitness64;
  platform::win::ComboBox cbRootKey;
  platform::win::Label labelKeyPath;
  platform::win::Edit editKeyPath;
  platform::win::Label labelValueName;
  platform::win::Edit editValueName;
  platform::win::Label labelComments;
  platform::win::Memo memoComments;

 private:
  std::vector<TBookmarkFolderItem> FFolderItems;
};

// Each shows the editor modally and answers true on OK. EditNewBookmark gives back the entered values in its
// arguments; EditBookmark puts them into the entry through its setters (the folder, name, key path, value name
// and comments are written at once, the root key and the view when the caller saves the entry), and sets
// allStored to false when one of those writes failed.
bool EditNewBookmark(const TRegistryBookmarks& store, int32_t& folderID, std::wstring& name, TRootKey& rootKey,
                     std::wstring& keyPath, std::wstring& valueName, std::wstring& comments, TRegistryBitness& bitness);
bool EditBookmark(const TRegistryBookmarks& store, TRegistryBookmarkEntry& entry, bool* allStored = nullptr);
