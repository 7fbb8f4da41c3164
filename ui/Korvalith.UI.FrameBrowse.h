// The registry browser page: a key tree with the permissions of the current key on the left, the values of
// that key with their documentation and raw bytes on the right, the page's actions and its menus.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/hex/HexEditor.h"
#include "platform/html/HtmlPanel.h"
#include "platform/win/Action.h"
#include "platform/win/Button.h"
#include "platform/win/Dispatcher.h"
#include "platform/win/ImageList.h"
#include "platform/win/ListView.h"
#include "platform/win/Menu.h"
#include "platform/win/PageControl.h"
#include "platform/win/Panel.h"
#include "platform/win/Splitter.h"
#include "platform/win/ToolBar.h"
#include "registry/RegistryHelpers.h"
#include "ui/Korvalith.UI.KeyDrop.h"
#include "ui/Korvalith.UI.RegistryValueListItem.h"
#include "ui/RegistryKeyTree.h"

class TRegistryChangeLog;
class TRegistryInformation;
class TRegistryDocumentation;
class TRegistryChangeMonitorThread;
class TRegistryEnhanced;
class TRegistryValueListItem;

// Which key actions are enabled for a focused node of a kind (0: no node) in or out of read-only mode.
struct TKeyActionState {
  bool Create = false, Rename = false, Delete = false, Duplicate = false, Export = false, Security = false,
       Search = false, CompareSnapshot = false, CopyToClipboard = false;
};
TKeyActionState KeyActionState(std::int32_t focusedKind, bool readOnly);

// Which value actions are enabled (and which sticky action is shown) for the selected row's group
// (0: no value row; 1 sticky values, 2 values), whether its value can be edited, and whether anything takes
// bookmarks (a page's bookmark event is installed only once there is a bookmarks page).
struct TValueActionState {
  bool AddValue = false, FavoriteAdd = false, FavoriteRemove = false, Rename = false, Duplicate = false,
       Delete = false, Export = false, SaveBookmark = false, Modify = false;
  // Only decided while a value row is selected; otherwise the actions keep their visibility.
  bool DecidesFavoriteVisibility = false, FavoriteAddVisible = false, FavoriteRemoveVisible = false;
};
TValueActionState ValueActionState(int valueRowGroup, bool canEditValue, bool readOnly, bool canBookmark);

// What the documentation pane shows for a value row: the pages of its entries; for a value without any, that
// none matched, or why the documentation could not be read.
std::string DocumentationPaneHtml(const TRegistryValueListItem& row, const TRegistryDocumentation& documentation);

// 'The registry key "HKEY_CURRENT_USER\Software\Demo" does not exist.'
std::wstring KeyMissingText(TRootKey root, const std::wstring& keyPath);
// A location whose key is not there, and the key on its path shown in its place.
std::wstring MissingLocationText(TRootKey root, const std::wstring& missingPath, const std::wstring& shownPath);
// Splits a location the user typed (a full value path: the last name is a value unless the text ends with a
// backslash). False when it names none; refusal then says why, naming what it does not know (empty for an empty
// text).
bool SplitTypedLocation(const std::wstring& text, TRootKey& root, std::wstring& keyPath, std::wstring& valueName,
                        std::wstring& refusal);
// A location as the window remembers its tabs ("64;HKEY_LOCAL_MACHINE;\SOFTWARE\").
std::wstring BrowserLocationText(TRegistryBitness view, TRootKey root, const std::wstring& keyPath);

// What opening a location made that was not there: the keys (outermost first) and the value.
struct TCreatedEntries {
  std::vector<std::wstring> keys;
  bool value = false;
  bool keyDeclined = false;  // the user was told that the key is missing and chose not to make it
  bool Any() const { return value || !keys.empty(); }
};

class TFrameRegistryBrowser : public platform::win::Frame {
 public:
  // Root key, key path, value name (always empty), view.
  using TPathChangeEvent =
      std::function<void(TRootKey root, const std::wstring& keyPath, const std::wstring& valueName,
                         TRegistryBitness bitness)>;
  // Sender, root key, key path, view.
  using TKeyRequestEvent = std::function<void(TFrameRegistryBrowser& sender, TRootKey root,
                                              const std::wstring& keyPath, TRegistryBitness bitness)>;
  // Root key, key path, value name, view.
  using TBookmarkEvent = TPathChangeEvent;

  // Builds the page as a child of its owner (a tab sheet), which it fills.
  explicit TFrameRegistryBrowser(platform::win::Window* owner);
  ~TFrameRegistryBrowser() override;

  // Shows a location; on request creates the key and a documented value first; selects the named value.
  void OpenLocation(TRootKey Root, const std::wstring& KeyPath, const std::wstring& ValueName,
                    TRegistryBitness Bitness, bool CreateKey, bool CreateValue);
  // Makes the page browse another computer's HKEY_LOCAL_MACHINE and HKEY_USERS.
  void SetRemoteComputer(const std::wstring& computerName);
  void SetReadOnly(bool readOnly);
  // "64;HKEY_LOCAL_MACHINE;\SOFTWARE\": the line the main window keeps for the tab.
  std::wstring GetLocationText() const;
  void UpdateKeyActions();
  void UpdateValueActions();

  // Key tree.
  void FillRootNodes();
  TRegistryKeyNode& AddRootNode(TRootKey rootKey);
  TRegistryKeyNode& AddRemoteRootNode(TRootKey rootHandle, const std::wstring& caption);
  TRegistryKeyNode& AddKeyNode(platform::win::TreeNode* parent, std::int32_t kind, TRootKey rootKey,
                               const std::wstring& keyPath, const std::wstring& keyName,
                               TRegistryBitness bitness);
  // Walks the tree to a key, loading children on the way, and focuses its node; nullptr when the walk
  // stopped short (nothing is then selected).
  platform::win::TreeNode* ExpandToPath(TRootKey rootKey, const std::wstring& keyPath);
  platform::win::TreeNode* FindChildNode(platform::win::TreeNode* parent, TRootKey rootKey,
                                         const std::wstring& name) const;
  // The top-level node of a root key (a remote root's by its handle); nullptr when the tree has none.
  platform::win::TreeNode* RootNodeOf(TRootKey rootKey) const;
  // The node of a key among the nodes loaded so far (nothing is read); nullptr when it has none.
  platform::win::TreeNode* LoadedNodeOf(TRootKey rootKey, const std::wstring& keyPath) const;
  // A key that is gone (deleted or moved behind the tree's back): the nearest key above it that is still there
  // reads its subkeys again, so that the nodes of keys that are gone go; answers that key's path.
  std::wstring RefreshAboveMissingKey(TRootKey root, const std::wstring& keyPath, TRegistryBitness bitness);
  // The same, and a page that showed a key that is gone shows the nearest key above it that is still there; the
  // tree selects the key the page shows.
  void ForgetMissingKey(TRootKey root, const std::wstring& keyPath, TRegistryBitness bitness);
  // Before a command writes into a key: when the key is gone, says so with the command's error prefix,
  // forgets its node and answers true, so that the command creates nothing.
  bool ReportMissingKey(const std::wstring& errorPrefix, TRootKey root, const std::wstring& keyPath,
                        TRegistryBitness bitness);
  // When the key of a node the user selected or expanded is gone: says so and forgets its node as the commands
  // do, once the tree's event is over, and answers true. A root node is never gone.
  bool ReportMissingNodeKey(platform::win::TreeNode* node);
  // Reads the node's subkeys again (asking anew whether it has any), keeping it open or closed.
  void RefreshKeyNode(platform::win::TreeNode* node);
  // After keys were added or deleted behind the tree's back (an import): the loaded nodes above them read
  // their children again, and the shown location is opened anew.
  void RefreshKeys(const std::vector<std::pair<TRootKey, std::wstring>>& keys);
  // Makes the missing key and documented value that a location asks for, once the user agreed; nothing in
  // read-only mode.
  TCreatedEntries CreateMissingEntries(const std::wstring& valueName, bool createKey, bool createValue);
  // Takes back what CreateMissingEntries made: the value, then the keys from the innermost out (a key that got
  // something else meanwhile stays).
  void RemoveCreatedEntries(const TCreatedEntries& created, const std::wstring& valueName);
  // Opens a full value path typed by the user. Answers why nothing was opened when the text names no location
  // this page shows (empty when it opened one, or when the text is empty).
  std::wstring GoToValuePath(const std::wstring& text);
  void ReloadPermissions();
  void ShowPermissionsPane(bool show);
  void ShowDataPanes(bool show);

  // Value list and value commands (rows: TRegistryValueListItem; a null row does nothing).
  void LoadValues(TRootKey rootKey, const std::wstring& keyPath, TRegistryBitness bitness);
  // focusList false: the row is selected without taking the keyboard focus (a reload the user did not ask for).
  void ReloadValues(const std::wstring& valueName, bool focusList = true);
  void SelectValue(const std::wstring& valueName, bool focusList = true);
  // The values again after the monitor reported a change: the selected row stays selected, the focus stays put.
  void ReloadChangedValues();
  void UpdateStickyGroups();
  // record false: the change log is not told (the caller records the change itself).
  TValueCommandResult ModifyValue(platform::win::ListItem* row, bool record = true);
  void RenameValue(platform::win::ListItem* row);
  void DuplicateValue(platform::win::ListItem* row);
  void DeleteSelectedValue(platform::win::ListItem* row);
  void ExportSelectedValue(platform::win::ListItem* row, const std::wstring& fileName);
  void BookmarkValue(platform::win::ListItem* row);
  void SaveBinaryData();
  // Bytes the user changed in the hex pane and did not save, before they would be dropped (another value
  // shown, the tab or the program closed): asks whether to save them.
  void SaveOrDropEditedBytes();
  // Asks about changed bytes before read-only mode takes over; dropped, the pane shows the value's bytes again.
  void SettleEditedBytes();
  // Change monitor of the shown key.
  void StartMonitor();
  void StopMonitor();
  // The report of a monitor and its termination notice, on the UI thread; only the current monitor counts.
  void MonitorNotified(TRegistryChangeMonitorThread& sender);
  void MonitorTerminated(TRegistryChangeMonitorThread& sender);

  // Key commands; each acts on the focused node and does nothing without one.
  void CreateSubkey();
  void DeleteSelectedKey();
  void RenameSelectedKey();
  void DuplicateSelectedKey();
  void CopyKeyPath();
  void ExportSelectedKey(const std::wstring& fileName);
  void SearchInKey();
  void CompareKeyToSnapshot();
  void aKeyCreateExecute();
  void aKeyDeleteExecute();
  void aKeyRenameExecute();
  void aKeyDuplicateExecute();
  void aKeyCopyToClipboardExecute();
  void aKeyExportAccept(const std::wstring& fileName);
  void aKeySecurityExecute();
  void aKeySearchExecute();
  void aKeyCompareSnapshotExecute();

  // Key tree keyboard and mouse, drag and drop of keys and values onto the tree.
  void vstPathKeyDown(WORD key);
  void vstPathKeyUp(WORD key);
  void vstPathMouseDown(POINT client);
  void lvValuesMouseDown(POINT client);
  void vstPathDragOver(platform::win::Window& source, POINT client, bool& accept);
  void vstPathDragDrop(platform::win::Window& source, POINT client);
  // What dropping source's dragged item onto a node would run; the rules refuse drops onto their own source.
  TKeyTreeDropAction DropActionFor(platform::win::Window& source, platform::win::TreeNode* target,
                                   bool ctrlHeld);
  // Drops source's dragged item (the focused node, the selected value row) onto a node, copying with Ctrl and
  // moving without; false when the drop is refused and nothing was done.
  bool DropOnNode(platform::win::Window& source, platform::win::TreeNode* target, bool ctrlHeld);
  void CopyValueToNode(platform::win::ListItem* row, platform::win::TreeNode* target, bool move);
  void MoveValueToNode(platform::win::ListItem* row, platform::win::TreeNode* target);
  void CopyKeyToNode(platform::win::TreeNode* source, platform::win::TreeNode* target);
  void MoveKeyToNode(platform::win::TreeNode* source, platform::win::TreeNode* target);

  // Handlers.
  void vstPathFocusChanged(platform::win::TreeNode* node);
  void vstPathExpanding(platform::win::TreeNode& node, bool& allow);
  void vstPathExpanded(platform::win::TreeNode& node);
  void pmKeysPopup();
  void pmValuesPopup();
  void aRefreshExecute();
  void aGoToExecute();
  void lvValuesSelectItem(platform::win::ListItem& item, bool selected);
  void lvValuesDblClick();
  void lvValuesKeyUp(WORD key);
  void aValueAddStringExecute();
  void aValueAddExpandedStringExecute();
  void aValueAddMultiStringExecute();
  void aValueAddIntegerExecute();
  void aValueAddInt64Execute();
  void khexChange();
  void bnSaveChangesClick();

  // State.
  bool FLoading = false;
  TRegistryChangeLog* FChangeLog = nullptr;  // not owned; set by the owner
  std::vector<std::uint8_t> FDataStream;     // raw bytes of the selected value for the hex pane
  TRegistryBitness FBitness = rb32Bit;
  TRegistryInformation* FDocumentationEntry = nullptr;  // not owned; used by the next OpenLocation
  std::wstring FKeyPath;
  TPathChangeEvent OnPathChange;
  TKeyRequestEvent OnSearch;
  TKeyRequestEvent OnCompareSnapshot;
  TBookmarkEvent OnBookmark;
  bool FReadOnly = false;
  TRootKey FRootKey = 0;
  std::wstring FRemoteComputer;
  TRegistryChangeMonitorThread* FMonitor = nullptr;

  // Images (shared by every page) and actions (before the controls that show them, which go first).
  platform::win::ImageList& ilRegistry;
  platform::win::ImageList& ilRegistryActions;
  platform::win::ActionList alRegistry;
  platform::win::Action aRefresh;
  platform::win::Action aGoTo;
  platform::win::Action aKeyCreate;
  platform::win::Action aKeyRename;
  platform::win::Action aKeyDelete;
  platform::win::Action aKeyDuplicate;
  platform::win::Action aKeyCopyToClipboard;
  platform::win::FileAction aKeyExport;
  platform::win::Action aKeySecurity;
  platform::win::Action aKeySearch;
  platform::win::Action aKeyCompareSnapshot;
  platform::win::Action aValueFavoriteAdd;
  platform::win::Action aValueFavoriteRemove;
  platform::win::Action aValueSaveBookmark;
  platform::win::Action aValueAddString;
  platform::win::Action aValueAddExpandedString;
  platform::win::Action aValueAddMultiString;
  platform::win::Action aValueAddInteger;
  platform::win::Action aValueAddInt64;
  platform::win::Action aValueModify;
  platform::win::Action aValueRename;
  platform::win::Action aValueDuplicate;
  platform::win::Action aValueDelete;
  platform::win::FileAction aValueExport;
  platform::win::PopupMenu pmKeys;
  platform::win::PopupMenu pmValues;

  // Controls.
  platform::win::Panel panelKeys;
  platform::win::ToolBar toolbarKeys;
  platform::win::ListView lvPermissions;
  platform::win::Splitter splitterPermissions;
  TRegistryKeyTreeView vstPath;
  platform::win::Splitter splitterPath;
  platform::win::Panel panelValues;
  platform::win::ToolBar toolbarValues;
  platform::win::PageControl PageControl1;
  platform::win::TabSheet* tabDoc = nullptr;
  platform::win::TabSheet* tabBinary = nullptr;
  platform::html::HtmlPanel htmlDocumentation;
  platform::hex::HexEditor khex;
  platform::win::Button bnSaveChanges;
  platform::win::Splitter splitterDocumentation;
  platform::win::ListView lvValues;

 private:
  void CreateActions();
  void CreateControls();
  // Walks the tree to the shown key and focuses its node. A key that is not there gives way to the nearest key on
  // its path that is: the page shows that one, and the missing key's path is answered (empty when none was
  // missing). A key the tree cannot reach leaves no node focused, so that no key command acts on another key.
  std::wstring FocusShownKey();
  // Whether the tree has (or, still empty, will have) a root node for the root key.
  bool ShowsRoot(TRootKey root) const;
  void CreateMenus();
  // The value half: the documentation and binary panes and the value actions' handlers.
  void CreateValueControls();
  void BindValueActions();
  // Adds the selected value to the sticky values or removes it; a change that cannot be made shows its error box.
  void ChangeStickyValue(void (TRegistryValueListItem::*change)());
  // The shown key opened for writing values, never created; nullptr (the reason in the last error) when it does
  // not open.
  std::unique_ptr<TRegistryEnhanced> OpenCurrentKey();
  // Records a change the page has made in the change log, when it has one. A change the log cannot record is
  // still made: the user learns that, and why the log failed.
  void RecordChange(const std::function<void(TRegistryChangeLog& log)>& record);
  // What follows a row command: done after a change, the command's error box after a failure.
  template <typename Done>
  void FollowRowCommand(TValueCommandResult result, const TRegistryValueListItem& row, const wchar_t* errorPrefix,
                        Done done, const std::wstring& resultName = {});
  // Writes a new value with one of the add dialogs, records it and reloads the list.
  template <typename Ask, typename Write>
  void AddValue(Ask ask, Write write);
  // The selected row's bytes into the hex pane and its documentation into the documentation pane.
  void ShowValueData(TRegistryValueListItem& row);
  // Writes the hex pane's bytes to the value they were read from, under its raw type; asks first, when asked to,
  // if another program changed the value since.
  bool WriteShownBytes(bool askWhenChangedElsewhere);
  // Binds the key actions and the key tree's keyboard, mouse and drop events to their handlers.
  void ConnectKeyCommands();
  // The key and value a drag from source carries: the focused node, the selected value row.
  TKeyTreeDragItem DragItem(platform::win::Window& source);
  void RenameOrDuplicateSelectedKey(bool rename);
  void CopyOrMoveKeyToNode(platform::win::TreeNode* source, platform::win::TreeNode* target, bool move);
  // Whether the selected value row's value can be edited in a dialog.
  bool SelectedValueEditable() const;
  // The value whose bytes the hex pane shows, and whether the user changed them since they were read.
  struct TShownBytes {
    TRootKey RootKey = 0;
    std::wstring KeyPath;
    TRegistryBitness Bitness = rb32Bit;
    std::wstring ValueName;
    TRegRawValue Read;  // the type and bytes as they were read (or last written) here
    bool Edited = false;
    // The value as the registry holds it now; false when it cannot be read.
    bool ReadNow(TRegRawValue& value) const;
    // Whether another program changed (or deleted) the value since it was read here.
    bool ChangedElsewhere() const;
    std::wstring Caption() const;  // the value's name for messages
  } FShownBytes;
  // Roots connected on another computer; closed with the page.
  std::vector<HKEY> FRemoteRoots;
  // The key that went down in the tree: a key's release acts only when its press reached the tree, so a
  // shortcut that already ran on the press (F5) does not run twice.
  WORD FTreeKeyDown = 0;
  // What the monitors report through; detached when the page goes, so nothing reaches a page that is gone.
  platform::win::DispatchTarget FMonitorTarget;
  // What the page leaves to run once an event of its key tree is over; detached when the page goes.
  platform::win::DispatchTarget FTreeEventTarget;
  // A key that is gone is being reported: one user action gets one message.
  bool FMissingKeyReport = false;
  // While a value command holds a row and waits for the user (an editor, a question, a name prompt), a change
  // the monitor reports must not rebuild the rows under it: the reload waits until the command is done.
  class TRowsHeld {
   public:
    explicit TRowsHeld(TFrameRegistryBrowser& page);
    ~TRowsHeld();
    TRowsHeld(const TRowsHeld&) = delete;
    TRowsHeld& operator=(const TRowsHeld&) = delete;

   private:
    TFrameRegistryBrowser& FPage;
  };
  int FRowsHeld = 0;
  bool FReloadDeferred = false;
};
