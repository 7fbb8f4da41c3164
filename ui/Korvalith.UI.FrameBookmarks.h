// The bookmarks page: the user's bookmark folders and bookmarks and the read-only default ones as one tree
// whose columns give each bookmark's name, root key, key path, value name and the value's current data; from
// it the user adds, edits, moves and removes them, copies a bookmark's path and opens its location.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/win/Action.h"
#include "platform/win/ImageList.h"
#include "platform/win/Menu.h"
#include "platform/win/Panel.h"
#include "platform/win/ToolBar.h"
#include "platform/win/TreeList.h"
#include "registry/RegistryHelpers.h"

class TRegistryBookmarks;
class TRegistryBookmarkEntry;
class TRegistryBookmarkFolder;

// What a node of the tree holds: a folder (kind 0) or a bookmark (kind 1) of the store, not owned.
struct TBookmarkNodeData {
  std::uint8_t Kind = 0;
  void* Item = nullptr;
};

class TBookmarkNode : public platform::win::TreeListNode {
 public:
  static constexpr std::uint8_t kFolder = 0;
  static constexpr std::uint8_t kBookmark = 1;
  explicit TBookmarkNode(TBookmarkNodeData data) : Data(data) {}

  TRegistryBookmarkFolder* AsFolder() const;
  TRegistryBookmarkEntry* AsEntry() const;
  // Name, root key, path, value name and the value's data (a bookmark's preview, read when its row is painted).
  std::wstring CellText(int column) const override;
  int CellImage(int column) const override;

  TBookmarkNodeData Data;
};

// The page's enabling rules for the focused node.
enum class TBookmarkNodeKind { None, WritableFolder, ReadOnlyFolder, WritableBookmark, ReadOnlyBookmark };
struct TBookmarkActionState {
  bool Open = false, CopyToClipboard = false, Edit = false, Delete = false, FolderAdd = false, EntryAdd = false;
  bool operator==(const TBookmarkActionState&) const = default;
};
TBookmarkActionState BookmarkActionState(TBookmarkNodeKind focused);
TBookmarkNodeKind BookmarkNodeKind(const platform::win::TreeListNode* node);

class TFrameBookmarks : public platform::win::Frame {
 public:
  // Root key, key path, value name, view.
  using TOpenLocationEvent = std::function<void(TRootKey root, const std::wstring& keyPath,
                                                const std::wstring& valueName, TRegistryBitness bitness)>;

  // Builds the page in its owner (a tab sheet) over the user's and the default bookmarks. When they cannot be
  // opened the page says so, shows nothing and offers no command.
  explicit TFrameBookmarks(platform::win::Window* owner);
  // The same over a given store (nullptr: none could be opened).
  TFrameBookmarks(platform::win::Window* owner, std::unique_ptr<TRegistryBookmarks> bookmarks);
  ~TFrameBookmarks() override;

  // Builds the whole tree from the store.
  void LoadTree();
  // Asks for the details of a bookmark to a browser page's value and stores it.
  void AddBookmark(TRootKey root, const std::wstring& keyPath, const std::wstring& valueName, TRegistryBitness bitness);
  void UpdateActions();
  // Reads the bookmarked values again, so that the previews show what they hold now: each bookmark's preview is
  // read once more when its row is next painted. Run when the page is shown and on F5.
  void RefreshPreviews();

  // The node of a folder of the user's database (readOnly false) or of the default one; nullptr for the ids
  // that stand for the top level and for a folder that is gone.
  TBookmarkNode* FindFolderNode(std::int32_t folderID, bool readOnly) const;
  TBookmarkNode& AddFolderNode(TRegistryBookmarkFolder& folder);
  TBookmarkNode& AddEntryNode(TRegistryBookmarkEntry& entry);
  TBookmarkNode* FocusedNode() const;

  // Commands; each works on the focused node.
  void aBookmarkOpenExecute();
  void aBookmarkCopyToClipboardExecute();
  void aBookmarkFolderAddExecute();
  void aBookmarkEntryAddExecute();
  void aBookmarkEditExecute();
  void aBookmarkDeleteExecute();

  // Mouse, keys and drag and drop.
  void vstBookmarksMouseDown(POINT client);
  void vstBookmarksDblClick();
  void vstBookmarksKeyDown(WORD key);
  void vstBookmarksKeyUp(WORD key);
  void vstBookmarksDragOver(platform::win::Window& source, POINT client, bool& accept);
  void vstBookmarksDragDrop(platform::win::Window& source, POINT client);
  // Whether a node may be dropped onto another: only onto a folder, never into its own subtree, and a
  // writable item only into a writable folder that does not lie inside it.
  bool CanDrop(const TBookmarkNode* source, const TBookmarkNode* target) const;
  // Drops a node onto a folder node: a writable item is stored in the folder, a read-only one only moves on
  // screen. False when the drop is refused or could not be stored (nothing then moves).
  bool DropOnNode(TBookmarkNode* source, TBookmarkNode* target);

  TOpenLocationEvent OnOpenLocation;
  std::unique_ptr<TRegistryBookmarks> FBookmarks;

  // Images (0 folder, 1 bookmark) and the actions' images (shared by every page).
  platform::win::ImageList& ilBookmarks;
  platform::win::ImageList& ilBookmarkActions;
  platform::win::ActionList alBookmarks;
  platform::win::Action aBookmarkOpen;
  platform::win::Action aBookmarkCopyToClipboard;
  platform::win::Action aBookmarkFolderAdd;
  platform::win::Action aBookmarkEntryAdd;
  platform::win::Action aBookmarkEdit;
  platform::win::Action aBookmarkDelete;
  platform::win::PopupMenu pmBookmarks;

  platform::win::ToolBar toolbarBookmarks;
  platform::win::TreeList vstBookmarks;

 private:
  void CreateActions();
  void CreateControls();
  // The folder that new items go into for the focused node: the focused folder, or the folder a focused
  // bookmark hangs in; nullptr for the top level. Never a default folder: a user item cannot be stored there.
  TRegistryBookmarkFolder* TargetFolder() const;
  // Runs the editor for a new bookmark and stores it.
  void AddNewBookmark(std::int32_t folderID, const std::wstring& name, TRootKey root, const std::wstring& keyPath,
                      const std::wstring& valueName, TRegistryBitness bitness);
  void EditFocusedBookmark(TBookmarkNode& node, TRegistryBookmarkEntry& entry);
  void EditFocusedFolder(TRegistryBookmarkFolder& folder);

  // Folder nodes by database (read-only or not) and id.
  std::map<std::pair<bool, std::int32_t>, TBookmarkNode*> FFolderNodes;
  // A key's release acts only when its press reached the tree: a shortcut that ran on the press (Delete, F2)
  // must not run again.
  WORD FTreeKeyDown = 0;
};
