// The bookmarks page: its tree, actions, enabling rules, commands and drag and drop.
#include "ui/Korvalith.UI.FrameBookmarks.h"

#include <shellapi.h>

#include <vector>

#include "platform/win/Clipboard.h"
#include "platform/win/DragDrop.h"
#include "platform/win/Prompts.h"
#include "platform/win/WinUtil.h"
#include "store/Korvalith.Bookmarks.h"
#include "store/Korvalith.Portable.h"
#include "ui/Korvalith.UI.FormEditBookmark.h"
#include "ui/Korvalith.UI.Pictures.h"

using platform::win::Action;
using platform::win::Align;
using platform::win::CurrentPrompts;
using platform::win::ShortCut;
using platform::win::TreeList;
using platform::win::TreeListNode;

namespace {

// Column indices in the order CreateControls declares the columns: Name, Root Key, Path, Value,
// Data.
constexpr int kColumnName = 0, kColumnRootKey = 1, kColumnPath = 2, kColumnValue = 3, kColumnData = 4;
// Passed to DragDrop::BeginDrag together with the press point when a left-button press starts a
// possible drag.
constexpr int kDragThreshold = 10;

// Trees that hold only bookmark nodes; any other node is none of ours.
TBookmarkNode* BookmarkNode(TreeListNode* node) {
  // The cast is unchecked, and a null node stays null, so callers test the result before using it.
  return static_cast<TBookmarkNode*>(node);
}

// A confirmation with Yes and No under the command's own caption; true for Yes.
bool AskYesNo(const std::wstring& caption, const std::wstring& text) {
  // Any answer other than IDYES, including closing the box, counts as No.
  return CurrentPrompts().MessageBox(nullptr, text, caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// The box has no owner window and only an OK button.
void ShowErrorBox(const std::wstring& caption, const std::wstring& text) {
  CurrentPrompts().MessageBox(nullptr, text, caption, MB_OK | MB_ICONERROR);
}

// Runs a write to the bookmarks database; one that fails says so in the user's words under the command's
// caption (the statement goes to the debug log), and the caller leaves the tree as it is.
bool Stored(const std::wstring& caption, const std::wstring& what, const std::function<void()>& write) {
  // Only std::exception is caught; anything else thrown by the write passes to the caller.
  // Example: what = "Unable to add the folder" gives "Unable to add the folder: <failure text>."
  try {
    write();
    return true;
  } catch (const std::exception& error) {
    platform::win::Trace(L"[!] " + TRegistryPathHelper::FromUTF8(error.what()));
    ShowErrorBox(caption, what + L": " + DataFileFailureText(error) + L".");
    return false;
  }
}

// Every action goes into the "Bookmarks" category; without a shortcut argument the
// default-constructed ShortCut is set.
void InitAction(Action& action, const wchar_t* caption, int image, bool enabled, ShortCut shortCut = {}) {
  action.SetCaption(caption);
  action.SetCategory(L"Bookmarks");
  action.SetImageIndex(image);
  action.SetEnabled(enabled);
  action.SetShortCut(shortCut);
}

// The store of the user's data folder and the program's default bookmarks; nullptr, after telling the user,
// when it cannot be opened: the rest of the program works without it.
std::unique_ptr<TRegistryBookmarks> OpenStore() {
  // A failure is traced, shown once, and turned into nullptr, which the page checks before every
  // store access.
  try {
    return std::make_unique<TRegistryBookmarks>();
  } catch (const std::exception& error) {
    platform::win::Trace(L"[!] " + TRegistryPathHelper::FromUTF8(error.what()));
    ShowErrorBox(L"Bookmarks", L"Unable to open the bookmarks in \"" + DataFileNameForMessages(L"bookmarks.sqlite3") +
                                   L"\": " + DataFileFailureText(error) + L".");
    return nullptr;
  }
}

}  // namespace

// ---- nodes and rules ----

TRegistryBookmarkFolder* TBookmarkNode::AsFolder() const {
  // Data.Kind alone decides the type, so Item is cast without a check; a node of the other kind
  // yields nullptr.
  return Data.Kind == kFolder ? static_cast<TRegistryBookmarkFolder*>(Data.Item) : nullptr;
}

TRegistryBookmarkEntry* TBookmarkNode::AsEntry() const {
  return Data.Kind == kBookmark ? static_cast<TRegistryBookmarkEntry*>(Data.Item) : nullptr;
}

std::wstring TBookmarkNode::CellText(int column) const {
  // A folder fills only the Name column; every other column of its row is empty.
  if (TRegistryBookmarkFolder* folder = AsFolder()) return column == kColumnName ? folder->FolderName : std::wstring();
  TRegistryBookmarkEntry* entry = AsEntry();
  if (!entry) return {};
  switch (column) {
    case kColumnName:
      return entry->EntryName;
    case kColumnRootKey:
      return RootKeyToLongName(entry->RootKey);
    case kColumnPath:
      return entry->KeyPath;
    case kColumnValue:
      return entry->ValueName;
    case kColumnData:
      // The Data column shows the entry's preview; RefreshPreviews clears PreviewCached on every
      // entry before repainting.
      return entry->GetPreviewText();
  }
  return {};
}

int TBookmarkNode::CellImage(int column) const {
  // Image 0 marks a folder and 1 a bookmark, only in the Name column; other columns get -1.
  return column == kColumnName ? (Data.Kind == kFolder ? 0 : 1) : -1;
}

// A null node, or one holding neither a folder nor an entry, is None.
TBookmarkNodeKind BookmarkNodeKind(const TreeListNode* node) {
  auto* bookmarkNode = static_cast<const TBookmarkNode*>(node);
  if (!bookmarkNode) return TBookmarkNodeKind::None;
  if (const TRegistryBookmarkFolder* folder = bookmarkNode->AsFolder())
    return folder->ReadOnly ? TBookmarkNodeKind::ReadOnlyFolder : TBookmarkNodeKind::WritableFolder;
  if (const TRegistryBookmarkEntry* entry = bookmarkNode->AsEntry())
    return entry->ReadOnly ? TBookmarkNodeKind::ReadOnlyBookmark : TBookmarkNodeKind::WritableBookmark;
  return TBookmarkNodeKind::None;
}

// Maps the focused node's kind to the enabled actions; fields a case does not set keep the
// struct's defaults. Example: with nothing focused only FolderAdd is set, so a folder can be added
// at the top level.
TBookmarkActionState BookmarkActionState(TBookmarkNodeKind focused) {
  TBookmarkActionState s;
  switch (focused) {
    case TBookmarkNodeKind::None:
      s.FolderAdd = true;
      break;
    case TBookmarkNodeKind::WritableFolder:
      s.Open = s.Edit = s.Delete = s.FolderAdd = s.EntryAdd = true;
      break;
    case TBookmarkNodeKind::ReadOnlyFolder:
      s.Open = true;
      break;
    case TBookmarkNodeKind::WritableBookmark:
      s.Open = s.CopyToClipboard = s.Edit = s.Delete = s.EntryAdd = true;
      break;
    case TBookmarkNodeKind::ReadOnlyBookmark:
      s.Open = s.CopyToClipboard = s.EntryAdd = true;
      break;
  }
  return s;
}

// ---- the page ----

TFrameBookmarks::TFrameBookmarks(platform::win::Window* owner) : TFrameBookmarks(owner, OpenStore()) {}

// Order matters: the window exists before anything is parented to it, and the actions exist before
// the toolbar and popup menu that reference them.
TFrameBookmarks::TFrameBookmarks(platform::win::Window* owner, std::unique_ptr<TRegistryBookmarks> bookmarks)
    : FBookmarks(std::move(bookmarks)),
      ilBookmarks(PictureList(TPictureList::Bookmarks, 16)),
      ilBookmarkActions(PictureList(TPictureList::BookmarkActions, 24)) {
  Create(owner);
  CreateActions();
  CreateControls();
  // The tree is built once the page sits on its tab.
  LoadTree();
  // Without a store every action is switched off here, and UpdateActions keeps them off by using
  // an empty state.
  if (!FBookmarks)
    for (Action* action : alBookmarks.Actions()) action->SetEnabled(false);
}

TFrameBookmarks::~TFrameBookmarks() {
  // The tree's nodes point into the store: they go first.
  vstBookmarks.Clear();
}

void TFrameBookmarks::CreateActions() {
  // Open, Edit and Delete start disabled, and Copy, Add folder and Add bookmark enabled, until the
  // first focus change or popup calls UpdateActions.
  InitAction(aBookmarkOpen, L"Open", 0, false);
  InitAction(aBookmarkCopyToClipboard, L"Copy path to clipboard", 1, true);
  InitAction(aBookmarkFolderAdd, L"Add folder...", 2, true);
  InitAction(aBookmarkEntryAdd, L"Add bookmark...", 3, true);
  InitAction(aBookmarkEdit, L"Edit...", 4, false, ShortCut::Plain(VK_F2));
  InitAction(aBookmarkDelete, L"Delete", 5, false, ShortCut::Plain(VK_DELETE));
  // The handlers capture this; the frame owns both the actions and the handlers they run.
  aBookmarkOpen.onExecute = [this] { aBookmarkOpenExecute(); };
  aBookmarkCopyToClipboard.onExecute = [this] { aBookmarkCopyToClipboardExecute(); };
  aBookmarkFolderAdd.onExecute = [this] { aBookmarkFolderAddExecute(); };
  aBookmarkEntryAdd.onExecute = [this] { aBookmarkEntryAddExecute(); };
  aBookmarkEdit.onExecute = [this] { aBookmarkEditExecute(); };
  aBookmarkDelete.onExecute = [this] { aBookmarkDeleteExecute(); };
  alBookmarks.Add({&aBookmarkOpen, &aBookmarkCopyToClipboard, &aBookmarkFolderAdd, &aBookmarkEntryAdd, &aBookmarkEdit,
                   &aBookmarkDelete});
  alBookmarks.SetImages(&ilBookmarkActions);
  AddActionList(&alBookmarks);

  // The popup lists Open and Copy first, then a separator, unlike the toolbar, which starts with
  // the add commands.
  pmBookmarks.SetImages(&ilBookmarkActions);
  pmBookmarks.Add(aBookmarkOpen);
  pmBookmarks.Add(aBookmarkCopyToClipboard);
  pmBookmarks.AddSeparator();
  for (Action* action : {&aBookmarkFolderAdd, &aBookmarkEntryAdd, &aBookmarkEdit, &aBookmarkDelete})
    pmBookmarks.Add(*action);
  // The enabled states are recomputed just before the popup shows, so they match the node
  // right-clicked or focused.
  pmBookmarks.onPopup = [this] { UpdateActions(); };
}

void TFrameBookmarks::CreateControls() {
  toolbarBookmarks.Create({.parent = this, .align = Align::Top, .images = &ilBookmarkActions});
  for (Action* action : {&aBookmarkFolderAdd, &aBookmarkEntryAdd, &aBookmarkEdit, &aBookmarkDelete, &aBookmarkOpen,
                         &aBookmarkCopyToClipboard})
    toolbarBookmarks.AddButton(*action);
  toolbarBookmarks.AddSeparator();

  vstBookmarks.Create(
      {.parent = this,
       .align = Align::Client,
       .columns = {{L"Name", 180}, {L"Root Key", 150}, {L"Path", 10, 10, true}, {L"Value", 150}, {L"Data", 200}},
       .images = &ilBookmarks,
       .border = false,
       .expandOnDragHover = true});  // a folder opens when something is dragged onto it and rests there
  vstBookmarks.SetPopupMenu(&pmBookmarks);
  // Each change of focus re-derives which commands apply to the new node.
  vstBookmarks.onFocusChanged = [this](TreeListNode*) { UpdateActions(); };
  vstBookmarks.onDoubleClick = [this] { vstBookmarksDblClick(); };
  vstBookmarks.onKeyDown = [this](WORD key) { vstBookmarksKeyDown(key); };
  vstBookmarks.onKeyUp = [this](WORD key) { vstBookmarksKeyUp(key); };
  vstBookmarks.onMouseDown = [this](POINT client) { vstBookmarksMouseDown(client); };
  vstBookmarks.onDragOver = [this](platform::win::Window& source, POINT client, bool& accept) {
    vstBookmarksDragOver(source, client, accept);
  };
  vstBookmarks.onDragDrop = [this](platform::win::Window& source, POINT client) {
    vstBookmarksDragDrop(source, client);
  };
  Realign();
}

// ---- the tree ----

TBookmarkNode* TFrameBookmarks::FindFolderNode(std::int32_t folderID, bool readOnly) const {
  // Folders are keyed by (readOnly, FolderID), so a read-only folder and a writable one with the
  // same ID stay apart.
  auto found = FFolderNodes.find({readOnly, folderID});
  return found == FFolderNodes.end() ? nullptr : found->second;
}

// The parent is looked up when the folder is added; a parent not yet in the map gives nullptr and
// the folder lands at the top level until LoadTree moves it. On a duplicate key emplace keeps the
// earlier node in the map.
TBookmarkNode& TFrameBookmarks::AddFolderNode(TRegistryBookmarkFolder& folder) {
  auto& node = static_cast<TBookmarkNode&>(
      vstBookmarks.Add(FindFolderNode(folder.ParentID, folder.ReadOnly),
                       std::make_unique<TBookmarkNode>(TBookmarkNodeData{TBookmarkNode::kFolder, &folder})));
  FFolderNodes.emplace(std::pair{folder.ReadOnly, folder.FolderID}, &node);  // the first one stays
  return node;
}

// An entry whose folder has no node is added at the top level.
TBookmarkNode& TFrameBookmarks::AddEntryNode(TRegistryBookmarkEntry& entry) {
  return static_cast<TBookmarkNode&>(
      vstBookmarks.Add(FindFolderNode(entry.FolderID, entry.ReadOnly),
                       std::make_unique<TBookmarkNode>(TBookmarkNodeData{TBookmarkNode::kBookmark, &entry})));
}

TBookmarkNode* TFrameBookmarks::FocusedNode() const {
  return BookmarkNode(vstBookmarks.FocusedNode());
}

// Rebuilds the whole tree from the store; BeginUpdate is matched by EndUpdate on both the normal
// and the exception path.
void TFrameBookmarks::LoadTree() {
  vstBookmarks.BeginUpdate();
  try {
    vstBookmarks.Clear();
    // The map points at nodes that Clear has just destroyed, so it is emptied together with the
    // tree.
    FFolderNodes.clear();
    if (FBookmarks) {
      // All folders are added before any entry, so every entry whose folder exists finds its node.
      for (const auto& folder : FBookmarks->Folders.List()) AddFolderNode(*folder);
      for (const auto& entry : FBookmarks->Entries.List()) AddEntryNode(*entry);
      // A folder whose parent was made after it hangs at the top until now. From the last folder to the first,
      // each becomes the last child of its parent; a move into its own subtree (stored parents that loop) is
      // refused and leaves that folder where it is.
      std::vector<TBookmarkNode*> folders;
      vstBookmarks.ForEachNode([&folders](TreeListNode& node) {
        if (BookmarkNode(&node)->AsFolder()) folders.push_back(BookmarkNode(&node));
        return true;
      });
      // Example: folders stored as A (parent B), then B (top): A is added at the top because B has
      // no node yet; walking back, B stays at the top, then A is moved under B.
      for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        const TRegistryBookmarkFolder& folder = *(*it)->AsFolder();
        // A parent that is not found gives nullptr, which moves the folder to the top level.
        vstBookmarks.MoveTo(*it, FindFolderNode(folder.ParentID, folder.ReadOnly));
      }
      vstBookmarks.FullExpand();
    }
  } catch (...) {
    vstBookmarks.EndUpdate();
    throw;
  }
  vstBookmarks.EndUpdate();
}

// ---- actions ----

void TFrameBookmarks::UpdateActions() {
  // With no store the default-constructed state is used for every action.
  const TBookmarkActionState s =
      FBookmarks ? BookmarkActionState(BookmarkNodeKind(FocusedNode())) : TBookmarkActionState{};
  aBookmarkOpen.SetEnabled(s.Open);
  aBookmarkCopyToClipboard.SetEnabled(s.CopyToClipboard);
  aBookmarkEdit.SetEnabled(s.Edit);
  aBookmarkDelete.SetEnabled(s.Delete);
  aBookmarkFolderAdd.SetEnabled(s.FolderAdd);
  aBookmarkEntryAdd.SetEnabled(s.EntryAdd);
}

void TFrameBookmarks::RefreshPreviews() {
  if (!FBookmarks) return;
  // Only the cached flags are reset and the tree is repainted; the previews are worked out again
  // when cells are drawn.
  for (const auto& entry : FBookmarks->Entries.List()) entry->PreviewCached = false;
  vstBookmarks.Invalidate();
}

void TFrameBookmarks::aBookmarkOpenExecute() {
  TBookmarkNode* node = FocusedNode();
  TRegistryBookmarkEntry* entry = node ? node->AsEntry() : nullptr;
  // Folders are ignored, and nothing happens while no handler is set for OnOpenLocation.
  if (entry && OnOpenLocation) OnOpenLocation(entry->RootKey, entry->KeyPath, entry->ValueName, entry->Bitness);
}

void TFrameBookmarks::aBookmarkCopyToClipboardExecute() {
  TBookmarkNode* node = FocusedNode();
  TRegistryBookmarkEntry* entry = node ? node->AsEntry() : nullptr;
  if (!entry) return;
  // The copied text is the root key's long name, the key path with leading and trailing
  // backslashes ensured, then the value name.
  platform::win::SetClipboardText(RootKeyToLongName(entry->RootKey) +
                                  IncludeLeadingAndTrailingBackslash(entry->KeyPath) + entry->ValueName);
}

// A focused bookmark stands for its parent folder; a read-only folder, or no folder at all, gives
// nullptr, so new items never go into read-only folders.
TRegistryBookmarkFolder* TFrameBookmarks::TargetFolder() const {
  TBookmarkNode* node = FocusedNode();
  if (node && node->AsEntry()) node = BookmarkNode(node->Parent());
  TRegistryBookmarkFolder* folder = node ? node->AsFolder() : nullptr;
  return folder && !folder->ReadOnly ? folder : nullptr;
}

void TFrameBookmarks::aBookmarkFolderAddExecute() {
  if (!FBookmarks) return;
  std::wstring name = L"New folder";
  // Cancelling the prompt leaves everything unchanged.
  if (!CurrentPrompts().InputQuery(L"New folder", L"Please enter a new for the new folder:", name)) return;
  const TRegistryBookmarkFolder* parent = TargetFolder();
  TRegistryBookmarkFolder* folder = nullptr;
  if (!Stored(L"Add folder", L"Unable to add the folder",
              [&] { folder = &FBookmarks->Folders.AddFolder(parent ? parent->FolderID : -1, name); }))
    return;
  // The node is added only after the store has accepted the folder, and it points at the store's
  // own object.
  TBookmarkNode& node = AddFolderNode(*folder);
  vstBookmarks.Expand(&node);
  vstBookmarks.MakeVisible(&node);
}

void TFrameBookmarks::AddNewBookmark(std::int32_t folderID, const std::wstring& name, TRootKey root,
                                     const std::wstring& keyPath, const std::wstring& valueName,
                                     TRegistryBitness bitness) {
  if (!FBookmarks) return;
  std::wstring entryName = name, path = keyPath, value = valueName, comments;
  // The editor may change every field and the folder; cancelling stores nothing.
  if (!EditNewBookmark(*FBookmarks, folderID, entryName, root, path, value, comments, bitness)) return;
  TRegistryBookmarkEntry* entry = nullptr;
  if (!Stored(L"Add bookmark", L"Unable to add the bookmark", [&] {
        entry = &FBookmarks->Entries.AddEntry(folderID, entryName, root, path, value, comments, bitness);
      }))
    return;
  vstBookmarks.MakeVisible(&AddEntryNode(*entry));
}

void TFrameBookmarks::aBookmarkEntryAddExecute() {
  const TRegistryBookmarkFolder* folder = TargetFolder();
  // Without a writable target folder the bookmark starts in folder 0, under HKEY_CURRENT_USER at
  // the root path.
  AddNewBookmark(folder ? folder->FolderID : 0, L"", kHkeyCurrentUser, L"\\", L"", rbSystem);
}

void TFrameBookmarks::AddBookmark(TRootKey root, const std::wstring& keyPath, const std::wstring& valueName,
                                  TRegistryBitness bitness) {
  // Bookmarks requested from outside always start in folder 1 named "New bookmark", and the user
  // can change both in the editor.
  AddNewBookmark(1, L"New bookmark", root, keyPath, valueName, bitness);
}

void TFrameBookmarks::aBookmarkEditExecute() {
  TBookmarkNode* node = FocusedNode();
  if (!node || !FBookmarks) return;
  // A node holds either an entry or a folder, so at most one of the two edits runs; read-only
  // items are left alone.
  if (TRegistryBookmarkEntry* entry = node->AsEntry(); entry && !entry->ReadOnly) EditFocusedBookmark(*node, *entry);
  if (TRegistryBookmarkFolder* folder = node->AsFolder(); folder && !folder->ReadOnly) EditFocusedFolder(*folder);
}

void TFrameBookmarks::EditFocusedBookmark(TBookmarkNode& node, TRegistryBookmarkEntry& entry) {
  const std::int32_t oldFolderID = entry.FolderID;
  bool allStored = true;
  // False means the edit was cancelled; allStored reports whether the editor's own writes all
  // succeeded.
  if (!EditBookmark(*FBookmarks, entry, &allStored)) return;
  // The edit may have pointed the bookmark at another value: what was shown belonged to the old one.
  entry.PreviewCached = false;
  // The entry is saved and the tree updated even when a write failed; the error is reported
  // afterwards.
  const bool saved = entry.SaveToDatabase();
  if (entry.FolderID != oldFolderID) {
    // A folder that is gone, or none, is the top level, where the next load shows the bookmark too.
    vstBookmarks.MoveTo(&node, FindFolderNode(entry.FolderID, false));
    vstBookmarks.MakeVisible(&node);
  }
  vstBookmarks.Invalidate();
  if (!allStored || !saved) ShowErrorBox(L"Edit bookmark", L"An error occured while saving this bookmark!");
}

void TFrameBookmarks::EditFocusedFolder(TRegistryBookmarkFolder& folder) {
  std::wstring name = folder.FolderName;
  if (!CurrentPrompts().InputQuery(L"Edit folder", L"Please update the folder name:", name)) return;
  // The tree is repainted whether or not the rename was stored.
  if (!folder.SetFolderName(name)) ShowErrorBox(L"Edit folder", L"An error occured while renaming this folder!");
  vstBookmarks.Invalidate();
}

void TFrameBookmarks::aBookmarkDeleteExecute() {
  TBookmarkNode* node = FocusedNode();
  if (!node || !FBookmarks) return;
  if (TRegistryBookmarkEntry* entry = node->AsEntry(); entry && !entry->ReadOnly) {
    if (!AskYesNo(L"Remove bookmark", L"Are you sure you want to remove the bookmark \"" + entry->EntryName + L"\"?"))
      return;
    try {
      // The store is changed first; if it throws, the node stays in the tree.
      FBookmarks->Entries.Remove(entry);
      vstBookmarks.Delete(node);
    } catch (const std::exception& error) {
      platform::win::Trace(L"[!] " + TRegistryPathHelper::FromUTF8(error.what()));
      ShowErrorBox(L"Remove bookmark", L"An error occured while removing this bookmark!");
    }
    return;
  }
  if (TRegistryBookmarkFolder* folder = node->AsFolder(); folder && !folder->ReadOnly) {
    if (!AskYesNo(L"Remove folder", L"Are you sure you want to remove the folder \"" + folder->FolderName + L"\"?"))
      return;
    try {
      FBookmarks->Folders.Remove(folder);
      // After a folder is removed the whole tree is rebuilt from the store instead of deleting one
      // node.
      LoadTree();
    } catch (const std::exception& error) {
      platform::win::Trace(L"[!] " + TRegistryPathHelper::FromUTF8(error.what()));
      ShowErrorBox(L"Remove folder", L"An error occured while removing this folder!");
    }
  }
}

// ---- mouse, keys, drag and drop ----

void TFrameBookmarks::vstBookmarksMouseDown(POINT client) {
  // The high bit of GetKeyState means the left button is down now, so other buttons never start a
  // drag.
  if (::GetKeyState(VK_LBUTTON) & 0x8000) platform::win::DragDrop::BeginDrag(vstBookmarks, kDragThreshold, client);
}

void TFrameBookmarks::vstBookmarksDblClick() {
  aBookmarkOpen.Execute();
}

void TFrameBookmarks::vstBookmarksKeyDown(WORD key) {
  // Remembers the key so the key-up handler acts only on a key both pressed and released in the
  // tree.
  FTreeKeyDown = key;
}

void TFrameBookmarks::vstBookmarksKeyUp(WORD key) {
  // A release without its press here, such as the Enter that closed a dialog, is ignored; the
  // reset makes a second release do nothing.
  if (key != FTreeKeyDown) return;
  FTreeKeyDown = 0;
  switch (key) {
    case VK_RETURN:
      aBookmarkOpen.Execute();
      break;
    case VK_DELETE:
      aBookmarkDelete.Execute();
      break;
    case VK_F2:
      aBookmarkEdit.Execute();
      break;
    case VK_F5:
      RefreshPreviews();
      break;
  }
}

// The target must be a folder that is not inside the dragged node. A writable folder may go only
// into a writable folder that the store does not place inside it; a writable bookmark only into a
// writable folder.
bool TFrameBookmarks::CanDrop(const TBookmarkNode* source, const TBookmarkNode* target) const {
  if (!source || !target || !FBookmarks) return false;
  const TRegistryBookmarkFolder* targetFolder = target->AsFolder();
  if (!targetFolder || target->IsWithin(source)) return false;
  if (const TRegistryBookmarkFolder* folder = source->AsFolder(); folder && !folder->ReadOnly)
    return !targetFolder->ReadOnly && !FBookmarks->Folders.IsWithin(*targetFolder, *folder);
  if (const TRegistryBookmarkEntry* entry = source->AsEntry(); entry && !entry->ReadOnly)
    return !targetFolder->ReadOnly;
  // Read-only items fall through to here and are moved only in the tree, since DropOnNode stores
  // nothing for them.
  return true;  // a default item moves on screen only
}

bool TFrameBookmarks::DropOnNode(TBookmarkNode* source, TBookmarkNode* target) {
  if (!CanDrop(source, target)) return false;
  // CanDrop has already ensured that the target holds a folder.
  const std::int32_t targetID = target->AsFolder()->FolderID;
  if (TRegistryBookmarkFolder* folder = source->AsFolder(); folder && !folder->ReadOnly) {
    if (!folder->SetParentID(targetID)) {
      ShowErrorBox(L"Move folder", L"An error occured while moving this folder!");
      return false;
    }
  } else if (TRegistryBookmarkEntry* entry = source->AsEntry(); entry && !entry->ReadOnly) {
    if (!entry->SetFolderID(targetID)) {
      ShowErrorBox(L"Move bookmark", L"An error occured while moving this bookmark!");
      return false;
    }
  }
  // The tree moves only after the store accepted the change; the result is MoveTo's.
  return vstBookmarks.MoveTo(source, target);
}

void TFrameBookmarks::vstBookmarksDragOver(platform::win::Window& source, POINT client, bool& accept) {
  // Only a drop on a folder's row does something; the cursor says so before the button is let go.
  accept = &source == &vstBookmarks && vstBookmarks.DropModeAt(client) == TreeList::DropMode::OnNode &&
           CanDrop(FocusedNode(), BookmarkNode(vstBookmarks.NodeAt(client)));
}

void TFrameBookmarks::vstBookmarksDragDrop(platform::win::Window& source, POINT client) {
  // Repeats the checks of the drag-over handler, since a drop can arrive without a fresh
  // drag-over.
  if (&source != &vstBookmarks || vstBookmarks.DropModeAt(client) != TreeList::DropMode::OnNode) return;
  DropOnNode(FocusedNode(), BookmarkNode(vstBookmarks.NodeAt(client)));
}
