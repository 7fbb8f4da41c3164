// The bookmark editor.
#include "ui/Korvalith.UI.FormEditBookmark.h"

#include "platform/win/WinUtil.h"
#include "store/Korvalith.Bookmarks.h"

using namespace platform::win;

namespace {

// Minimum dialog width in unscaled pixels; the constructor scales it with ScaleByDpi and leaves
// the height free.
constexpr int kMinimumWidth = 400;
constexpr int kCommentsHeight = 145;
// The panel is exactly one radio row high, and each of the three left-aligned buttons is this
// wide, so they fill one line of 210 unscaled pixels.
constexpr int kRadioWidth = 70;
constexpr int kRadioRowHeight = 21;
// The roots always offered; Open appends the bookmark's own root as a fourth item when it is none
// of these.
const wchar_t* const kRootKeyItems[] = {L"HKEY_CURRENT_USER", L"HKEY_LOCAL_MACHINE", L"HKEY_CLASSES_ROOT"};

}  // namespace

// Two passes over the same folder list: the first keeps folders with ParentID <= 0 at indent 0,
// the second the rest at indent 1, and read-only folders are skipped in both. For example, A
// (parent 0), B (child of A) and C (parent 0) list as A, C, B. The items hold raw pointers into
// the store, so they are valid only while the store keeps those folders.
std::vector<TBookmarkFolderItem> BookmarkFolderItems(const TRegistryBookmarks& store) {
  std::vector<TBookmarkFolderItem> items;
  for (bool topLevel : {true, false})
    for (const auto& folder : store.Folders.List())
      if (!folder->ReadOnly && (folder->ParentID <= 0) == topLevel) items.push_back({folder.get(), topLevel ? 0 : 1});
  return items;
}

// Linear search, so with duplicate ids the earlier item wins.
int FindBookmarkFolderItem(const std::vector<TBookmarkFolderItem>& items, int32_t folderID) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].Folder->FolderID == folderID) return static_cast<int>(i);
  return -1;
}

TFormEditRegistryBookmark::TFormEditRegistryBookmark() {
  CreateShell(L"Edit bookmark", L"Bookmark");
  SetMinSize(ScaleByDpi(kMinimumWidth), 0);

  // The folder comes before the name, which the shell makes first.
  AddLabel(labelBookmarkFolder, L"Bookmark folder:");
  cbBookmarkFolders.Create({.parent = &groupValue, .bounds = {0, 0, 100, 23}});
  AddField(cbBookmarkFolders);
  // Moving the label first and then the list keeps them in that order, both ahead of the name's
  // label.
  labelBookmarkFolder.PlaceBefore(&labelValue);
  cbBookmarkFolders.PlaceBefore(&labelValue);
  // The first label has no gap above it; the name's label now starts a section, as every later label does.
  const Margins first = labelValue.GetMargins();
  labelValue.SetMargins(labelBookmarkFolder.GetMargins());
  labelBookmarkFolder.SetMargins(first);

  // Fields stack in the order they are added, so the view's radio row sits between the root key's
  // label and its list.
  AddLabel(labelRootKey, L"Root key:");
  panelBitness.Create({.parent = &groupValue, .bounds = {0, 0, 100, kRadioRowHeight}});
  AddField(panelBitness);
  // Only the first button starts a group, so the three act as one set of radio buttons.
  for (auto [button, caption] : {std::pair{&rbBitnessSystem, L"System"}, std::pair{&rbBitness32, L"32 bit"},
                                 std::pair{&rbBitness64, L"64 bit"}}) {
    button->Create({.parent = &panelBitness,
                    .caption = caption,
                    .bounds = {0, 0, kRadioWidth, kRadioRowHeight},
                    .align = Align::Left,
                    .startsGroup = button == &rbBitnessSystem});
  }
  rbBitnessSystem.SetChecked(true);
  cbRootKey.Create({.parent = &groupValue, .bounds = {0, 0, 100, 23}});
  AddField(cbRootKey);

  AddLabel(labelKeyPath, L"Key path:");
  AddEdit(editKeyPath);
  AddLabel(labelValueName, L"Value Name:");
  AddEdit(editValueName);
  AddLabel(labelComments, L"Comments:");
  memoComments.Create({.parent = &groupValue, .bounds = {0, 0, 100, kCommentsHeight}, .wordWrap = false});
  AddField(memoComments);
  // Focus goes to the name even though the folder list sits above it.
  onShow = [this] { editEntryName.SetFocus(); };
}

// The folder items and both lists are rebuilt on every call. Each folder item also carries its
// folder pointer as item data.
void TFormEditRegistryBookmark::Open(const TRegistryBookmarks& store, const TBookmarkFields& fields) {
  FFolderItems = BookmarkFolderItems(store);
  cbBookmarkFolders.Clear();
  for (const TBookmarkFolderItem& item : FFolderItems)
    cbBookmarkFolders.AddItem(item.Folder->FolderName, -1, item.Indent, reinterpret_cast<LPARAM>(item.Folder));
  // An id that no listed folder has gives -1, so nothing is selected and Fields then reports
  // folder 0.
  cbBookmarkFolders.SetItemIndex(FindBookmarkFolderItem(FFolderItems, fields.FolderID));
  editEntryName.SetText(fields.EntryName);

  cbRootKey.Clear();
  for (const wchar_t* root : kRootKeyItems) cbRootKey.AddItem(root);
  const std::wstring rootName = RootKeyToLongName(fields.RootKey);
  int rootIndex = cbRootKey.IndexOf(rootName);
  // A root outside the three fixed names is appended and selected, so the bookmark keeps its root
  // instead of showing an empty list.
  if (rootIndex < 0) rootIndex = cbRootKey.AddItem(rootName);
  cbRootKey.SetItemIndex(rootIndex);

  editKeyPath.SetText(fields.KeyPath);
  editValueName.SetText(fields.ValueName);
  memoComments.SetText(fields.Comments);
  // Any bitness other than 32 or 64 bit shows System.
  switch (fields.Bitness) {
    case rb32Bit:
      rbBitness32.SetChecked(true);
      break;
    case rb64Bit:
      rbBitness64.SetChecked(true);
      break;
    default:
      rbBitnessSystem.SetChecked(true);
      break;
  }
  FitToContents();
}

TBookmarkFields TFormEditRegistryBookmark::Fields() const {
  TBookmarkFields fields;
  const int folder = cbBookmarkFolders.ItemIndex();
  // The index is checked against FFolderItems as well as against -1; no selection gives folder 0.
  fields.FolderID = folder >= 0 && static_cast<size_t>(folder) < FFolderItems.size()
                        ? FFolderItems[static_cast<size_t>(folder)].Folder->FolderID
                        : 0;
  fields.EntryName = editEntryName.Text();
  const int root = cbRootKey.ItemIndex();
  // The root is read back from the selected item's text, which also works for an appended root; no
  // selection gives 0.
  fields.RootKey = root >= 0 ? RootKeyFromName(cbRootKey.ItemText(root)) : 0;
  fields.KeyPath = editKeyPath.Text();
  fields.ValueName = editValueName.Text();
  fields.Comments = memoComments.Text();
  fields.Bitness = rbBitness32.Checked() ? rb32Bit : rbBitness64.Checked() ? rb64Bit : rbSystem;
  return fields;
}

namespace {

// On Cancel, fields is left exactly as it was passed in.
bool RunBookmarkEditor(const TRegistryBookmarks& store, TBookmarkFields& fields) {
  TFormEditRegistryBookmark form;
  form.Open(store, fields);
  if (form.ShowModal() != IDOK) return false;
  fields = form.Fields();
  return true;
}

}  // namespace

// The arguments are written only on OK; on Cancel all seven keep their values.
bool EditNewBookmark(const TRegistryBookmarks& store, int32_t& folderID, std::wstring& name, TRootKey& rootKey,
                     std::wstring& keyPath, std::wstring& valueName, std::wstring& comments,
                     TRegistryBitness& bitness) {
  TBookmarkFields fields{folderID, name, rootKey, keyPath, valueName, comments, bitness};
  if (!RunBookmarkEditor(store, fields)) return false;
  folderID = fields.FolderID;
  name = fields.EntryName;
  rootKey = fields.RootKey;
  keyPath = fields.KeyPath;
  valueName = fields.ValueName;
  comments = fields.Comments;
  bitness = fields.Bitness;
  return true;
}

bool EditBookmark(const TRegistryBookmarks& store, TRegistryBookmarkEntry& entry, bool* allStored) {
  TBookmarkFields fields{entry.FolderID,  entry.EntryName, entry.RootKey, entry.KeyPath,
                         entry.ValueName, entry.Comments,  entry.Bitness};
  if (!RunBookmarkEditor(store, fields)) return false;
  // Every setter runs, also after one failed, so each field that can be stored is.
  bool stored = entry.SetFolderID(fields.FolderID);
  stored = entry.SetEntryName(fields.EntryName) && stored;
  // The root key and the bitness are assigned without a result, so they never clear allStored.
  entry.RootKey = fields.RootKey;
  stored = entry.SetKeyPath(fields.KeyPath) && stored;
  stored = entry.SetValueName(fields.ValueName) && stored;
  stored = entry.SetComments(fields.Comments) && stored;
  entry.SetBitness(fields.Bitness);
  // allStored is optional and is left untouched when the dialog is cancelled.
  if (allStored) *allStored = stored;
  return true;
}
