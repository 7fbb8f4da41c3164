// The browser page's key commands (add, delete, rename, duplicate, copy path, export, permissions, search
// and comparison requests), the key tree's keys and mouse, and drag and drop of keys and values onto the tree.
#include <windows.h>

#include <memory>
#include <string>

#include "platform/FileIO.h"
#include "platform/win/Clipboard.h"
#include "platform/win/DragDrop.h"
#include "platform/win/Prompts.h"
#include "platform/win/WinUtil.h"
#include "registry/Registry.Enhanced.h"
#include "registry/Security.Dialogs.h"
#include "store/Korvalith.ChangeLog.h"
#include "ui/Korvalith.UI.FrameBrowse.h"
#include "ui/Korvalith.UI.RegistryValueListItem.h"
#include "ui/RegistryExportRun.h"

using platform::win::ListItem;
using platform::win::TreeNode;
using platform::win::Window;

namespace {

// READ_CONTROL, KEY_SET_VALUE and KEY_CREATE_SUB_KEY: what creating a subkey needs.
constexpr REGSAM kCreateSubkeyAccess = 0x20006;
// KEY_READ with KEY_SET_VALUE and KEY_CREATE_SUB_KEY: reading a value and writing its copy.
constexpr REGSAM kCopyValueAccess = 0x2001F;
// A drag starts only after a long way with the button held, so that a click never moves a key by accident.
constexpr int kDragThreshold = 100;
// How many of the keys and values an export left out are named in its message.
constexpr size_t kListedExportFailures = 10;

// The system's text for a registry object's last error; empty when its calls all succeeded.
std::wstring RegistryErrorText(const TRegistry& registry) {
  const LONG code = registry.LastError();
  return code == ERROR_SUCCESS ? std::wstring() : platform::SystemErrorText(static_cast<DWORD>(code));
}

// Where a node's key is, copied out of the node: commands that rebuild the tree outlive the node.
struct NodeLocation {
  TRootKey RootKey = 0;
  TRegistryBitness Bitness = rb32Bit;
};

NodeLocation LocationOf(const TRegistryKeyNodeData& data) { return {data.RootKey, data.Bitness}; }

}  // namespace

void TFrameRegistryBrowser::ConnectKeyCommands() {
  aKeyCreate.onExecute = [this] { aKeyCreateExecute(); };
  aKeyDelete.onExecute = [this] { aKeyDeleteExecute(); };
  aKeyRename.onExecute = [this] { aKeyRenameExecute(); };
  aKeyDuplicate.onExecute = [this] { aKeyDuplicateExecute(); };
  aKeyCopyToClipboard.onExecute = [this] { aKeyCopyToClipboardExecute(); };
  aKeyExport.onAccept = [this](const std::wstring& fileName) { aKeyExportAccept(fileName); };
  aKeySecurity.onExecute = [this] { aKeySecurityExecute(); };
  aKeySearch.onExecute = [this] { aKeySearchExecute(); };
  aKeyCompareSnapshot.onExecute = [this] { aKeyCompareSnapshotExecute(); };

  vstPath.onKeyDown = [this](WORD key) { vstPathKeyDown(key); };
  vstPath.onKeyUp = [this](WORD key) { vstPathKeyUp(key); };
  vstPath.onMouseDown = [this](POINT client) { vstPathMouseDown(client); };
  lvValues.onMouseDown = [this](POINT client) { lvValuesMouseDown(client); };
  // A drag carries the focused node and the selected row: the key or value pressed on must become them
  // first, or a drag from another key would move the one selected before.
  vstPath.onBeginDrag = [this](TreeNode& node, POINT) {
    if (vstPath.Selected() != &node) vstPath.Select(&node);
  };
  lvValues.onBeginDrag = [this](ListItem& row, POINT) {
    if (lvValues.Selected() != &row) lvValues.SelectItem(&row);
  };
  vstPath.onDragOver = [this](Window& source, POINT client, bool& accept) {
    vstPathDragOver(source, client, accept);
  };
  vstPath.onDragDrop = [this](Window& source, POINT client) { vstPathDragDrop(source, client); };
}

// Handlers ---------------------------------------------------------------------------------------------------

void TFrameRegistryBrowser::aKeyCreateExecute() { CreateSubkey(); }
void TFrameRegistryBrowser::aKeyDeleteExecute() { DeleteSelectedKey(); }
void TFrameRegistryBrowser::aKeyRenameExecute() { RenameSelectedKey(); }
void TFrameRegistryBrowser::aKeyDuplicateExecute() { DuplicateSelectedKey(); }
void TFrameRegistryBrowser::aKeyCopyToClipboardExecute() { CopyKeyPath(); }
void TFrameRegistryBrowser::aKeyExportAccept(const std::wstring& fileName) { ExportSelectedKey(fileName); }
void TFrameRegistryBrowser::aKeySearchExecute() { SearchInKey(); }
void TFrameRegistryBrowser::aKeyCompareSnapshotExecute() { CompareKeyToSnapshot(); }

void TFrameRegistryBrowser::aKeySecurityExecute() {
  // The editor acts on the shown location; in read-only mode it only shows the permissions.
  EditRegistryKeySecurity(FRootKey, FKeyPath, FBitness == rb64Bit, std::wstring(), ::GetAncestor(Handle(), GA_ROOT),
                          FReadOnly);
  ReloadPermissions();
}

// Key commands -----------------------------------------------------------------------------------------------

// Each command records and opens its key in the node's own root and view: the page's location can lie
// elsewhere, for instance after a Go to whose walk stopped short left the old node focused.

void TFrameRegistryBrowser::CreateSubkey() {
  TreeNode* node = vstPath.Selected();
  const TRegistryKeyNodeData* data = KeyNodeData(node);
  if (!data) return;
  // A key that is gone is not made again by adding a subkey to its node.
  if (ReportMissingKey(L"Unable to create the registry key: ", data->RootKey, data->KeyPath, data->Bitness)) return;
  std::wstring name = L"New key";
  if (!platform::win::InputQuery(L"Enter new key name", L"Please specify a name for the new subkey:", name))
    return;
  const NodeLocation location = LocationOf(*data);
  const std::wstring newPath = TRegistryPathHelper::IncludeBackslashes(data->KeyPath) + name;
  auto registry = CreateKeyNodeRegistry(*data, kCreateSubkeyAccess);
  // A key of that name is there already: nothing is added, and the user learns why.
  if (registry->KeyExists(newPath)) {
    platform::win::ShowError(L"Unable to create the registry key: " + KeyExistsText(name) + L".");
    return;
  }
  if (!registry->OpenKey(newPath, true)) {
    platform::win::ShowError(L"Unable to create the registry key: " + RegistryErrorText(*registry));
    return;
  }
  vstPath.DeleteChildren(node);
  TestNodeChildren(vstPath, node);
  registry->CloseKey();
  OpenLocation(location.RootKey, newPath, std::wstring(), location.Bitness, false, false);
  RecordChange([&](TRegistryChangeLog& log) { log.LogKeyAdded(location.RootKey, newPath, location.Bitness); });
}

void TFrameRegistryBrowser::DeleteSelectedKey() {
  TreeNode* node = vstPath.Selected();
  const TRegistryKeyNodeData* data = KeyNodeData(node);
  if (!data) return;
  if (ReportMissingKey(L"Unable to delete the registry key: ", data->RootKey, data->KeyPath, data->Bitness)) return;
  const NodeLocation location = LocationOf(*data);
  std::wstring deletedPath, parentPath;
  if (!DeleteKeyNode(vstPath, node, deletedPath, parentPath, [this] { UpdateKeyActions(); })) return;
  RecordChange([&](TRegistryChangeLog& log) { log.LogKeyDeleted(location.RootKey, deletedPath, location.Bitness); });
  OpenLocation(location.RootKey, parentPath, std::wstring(), location.Bitness, false, false);
}

void TFrameRegistryBrowser::RenameSelectedKey() { RenameOrDuplicateSelectedKey(true); }

void TFrameRegistryBrowser::DuplicateSelectedKey() { RenameOrDuplicateSelectedKey(false); }

void TFrameRegistryBrowser::RenameOrDuplicateSelectedKey(bool rename) {
  TreeNode* node = vstPath.Selected();
  const TRegistryKeyNodeData* data = KeyNodeData(node);
  if (!data) return;
  if (ReportMissingKey(rename ? L"Unable to rename the registry key: " : L"Unable to duplicate the registry key: ",
                       data->RootKey, data->KeyPath, data->Bitness))
    return;
  const NodeLocation location = LocationOf(*data);
  TreeNode* parent = node->Parent();
  std::wstring oldPath, newPath;
  TCopyKeyReport kept;
  // A rename deletes the source only once all of it was copied; a cancelled prompt, a name that denotes the
  // key itself, a source that cannot be opened or a copy that was not fully written end here, unchanged.
  const bool done = RenameOrDuplicateKeyNode(vstPath, node, rename, oldPath, newPath, &kept);
  // A key that changed while it was being renamed stays, and its copy under the new name is shown beside it.
  if (!done && kept.ChangedKey.empty()) return;
  if (parent) {
    vstPath.DeleteChildren(parent);
    parent->SetHasChildren(false);
    FillNodeChildren(vstPath, parent);
  }
  if (!done) {
    OpenLocation(location.RootKey, oldPath + L"\\", std::wstring(), location.Bitness, false, false);
    return;
  }
  RecordChange([&](TRegistryChangeLog& log) {
    if (rename)
      log.LogKeyRenamed(location.RootKey, oldPath, newPath, location.Bitness);
    else
      log.LogKeyDuplicated(location.RootKey, oldPath, newPath, location.Bitness);
  });
  OpenLocation(location.RootKey, newPath + L"\\", std::wstring(), location.Bitness, false, false);
}

void TFrameRegistryBrowser::CopyKeyPath() {
  TreeNode* node = vstPath.Selected();
  const TRegistryKeyNodeData* data = KeyNodeData(node);
  if (!data) return;
  platform::win::SetClipboardText(KeyNodeRootCaption(node) + TRegistryPathHelper::IncludeBackslashes(data->KeyPath));
}

void TFrameRegistryBrowser::ExportSelectedKey(const std::wstring& fileName) {
  const TRegistryKeyNodeData* data = KeyNodeData(vstPath.Selected());
  if (!data) return;
  // Copied: the tree may be filled again while the export runs.
  const TRootKey root = data->RootKey;
  const std::wstring keyPath = data->KeyPath;
  const bool use64BitView = data->Bitness == rb64Bit;
  TRegistryEnhancedVersion5File file;
  bool complete = false;
  // Its errors reach the application's error box; a cancelled export shows nothing.
  if (!RunRegistryExport(file, fileName, L"Export key",
                         [&] { complete = file.ExportKey(root, keyPath, use64BitView, true); }))
    return;
  if (complete) return;
  // A file that silently lacks keys would pass for a full backup.
  const auto& failures = file.Failures();
  std::wstring text = L"The export to \"" + fileName + L"\" is incomplete. Left out:";
  for (size_t i = 0; i < failures.size() && i < kListedExportFailures; ++i) text += L"\n" + failures[i];
  if (failures.size() > kListedExportFailures)
    text += L"\n(and " + std::to_wstring(failures.size() - kListedExportFailures) + L" more)";
  platform::win::MessageDlg(text, platform::win::MessageKind::Warning, MB_OK);
}

void TFrameRegistryBrowser::SearchInKey() {
  const TRegistryKeyNodeData* data = KeyNodeData(vstPath.Selected());
  if (!data || !OnSearch) return;
  OnSearch(*this, data->RootKey, data->KeyPath, data->Bitness);
}

void TFrameRegistryBrowser::CompareKeyToSnapshot() {
  const TRegistryKeyNodeData* data = KeyNodeData(vstPath.Selected());
  if (!data || !OnCompareSnapshot) return;
  OnCompareSnapshot(*this, data->RootKey, TRegistryPathHelper::ExcludeBackslashes(data->KeyPath), data->Bitness);
}

// Key tree keyboard and mouse --------------------------------------------------------------------------------

void TFrameRegistryBrowser::vstPathKeyDown(WORD key) { FTreeKeyDown = key; }

void TFrameRegistryBrowser::vstPathKeyUp(WORD key) {
  const bool pressedHere = FTreeKeyDown == key;
  FTreeKeyDown = 0;
  if (!pressedHere) return;
  // Each key goes through its action, which runs only while enabled (read-only mode included).
  switch (key) {
    case VK_INSERT:
      aKeyCreate.Execute();
      break;
    case VK_DELETE:
      aKeyDelete.Execute();
      break;
    case VK_F2:
      aKeyRename.Execute();
      break;
    case VK_F5:
      aRefresh.Execute();
      break;
    default:
      break;
  }
}

void TFrameRegistryBrowser::vstPathMouseDown(POINT client) {
  platform::win::DragDrop::BeginDrag(vstPath, platform::win::ScaleByDpi(kDragThreshold), client);
}

void TFrameRegistryBrowser::lvValuesMouseDown(POINT client) {
  platform::win::DragDrop::BeginDrag(lvValues, platform::win::ScaleByDpi(kDragThreshold), client);
}

// Drag and drop ----------------------------------------------------------------------------------------------

TKeyTreeDragItem TFrameRegistryBrowser::DragItem(Window& source) {
  TKeyTreeDragItem item;
  if (&source == &vstPath) {
    if (const TRegistryKeyNodeData* data = KeyNodeData(vstPath.Selected()))
      item = {TKeyTreeDragSource::KeyTree, data->RootKey, data->KeyPath, data->KeyName};
  } else if (&source == &lvValues) {
    if (const auto* row = dynamic_cast<const TRegistryValueListItem*>(lvValues.Selected()))
      item = {TKeyTreeDragSource::ValueList, row->FRootKey, row->FKeyPath, row->FValueName};
  }
  return item;
}

TKeyTreeDropAction TFrameRegistryBrowser::DropActionFor(Window& source, TreeNode* target, bool ctrlHeld) {
  // A drop writes: in read-only mode the tree takes none.
  if (FReadOnly) return TKeyTreeDropAction::Refuse;
  const TRegistryKeyNodeData* data = KeyNodeData(target);
  if (!data) return KeyTreeDropAction(DragItem(source), ctrlHeld, 0, 0, std::wstring());
  return KeyTreeDropAction(DragItem(source), ctrlHeld, data->Kind, data->RootKey, data->KeyPath);
}

void TFrameRegistryBrowser::vstPathDragOver(Window& source, POINT client, bool& accept) {
  // Drops onto their own source are refused here already, so the mouse shows that nothing would happen.
  accept = DropActionFor(source, vstPath.NodeAt(client), false) != TKeyTreeDropAction::Refuse;
}

void TFrameRegistryBrowser::vstPathDragDrop(Window& source, POINT client) {
  TreeNode* target = vstPath.NodeAt(client);
  if (!target) return;
  DropOnNode(source, target, (::GetKeyState(VK_CONTROL) & 0x8000) != 0);
}

bool TFrameRegistryBrowser::DropOnNode(Window& source, TreeNode* target, bool ctrlHeld) {
  const TKeyTreeDropAction action = DropActionFor(source, target, ctrlHeld);
  // A drop changes the registry without a command: what a command readies first (the change log, which says
  // before the first change when it cannot be kept) is readied here too.
  if (action != TKeyTreeDropAction::Refuse) platform::win::Action::BeforeCommand();
  switch (action) {
    case TKeyTreeDropAction::Refuse:
      return false;
    case TKeyTreeDropAction::CopyValue:
      CopyValueToNode(lvValues.Selected(), target, false);
      break;
    case TKeyTreeDropAction::MoveValue:
      MoveValueToNode(lvValues.Selected(), target);
      break;
    case TKeyTreeDropAction::CopyKey:
      CopyKeyToNode(vstPath.Selected(), target);
      break;
    case TKeyTreeDropAction::MoveKey:
      MoveKeyToNode(vstPath.Selected(), target);
      break;
  }
  return true;
}

void TFrameRegistryBrowser::CopyValueToNode(ListItem* row, TreeNode* target, bool move) {
  const auto* value = dynamic_cast<const TRegistryValueListItem*>(row);
  const TRegistryKeyNodeData* targetData = KeyNodeData(target);
  if (!value || !targetData) return;
  std::unique_ptr<TRegistryEnhanced> source, destination;
  if (!value->OpenKey(kCopyValueAccess, false, source)) return;
  // A target key that is gone is not made again by a drop.
  if (ReportMissingKey(move ? L"Unable to move the registry value: " : L"Unable to copy the registry value: ",
                       targetData->RootKey, targetData->KeyPath, targetData->Bitness))
    return;
  if (!OpenKeyNodeRegistry(*targetData, kCopyValueAccess, false, destination)) return;
  // A value of that name in the target is never replaced by a drop.
  if (destination->ValueExists(value->FValueName)) {
    const std::wstring what = value->FValueName.empty() ? std::wstring(L"a default value")
                                                        : L"a value named \"" + value->FValueName + L"\"";
    platform::win::ShowError(std::wstring(move ? L"Unable to move" : L"Unable to copy") + L" the registry value: " + what +
                             L" exists already in \"" + targetData->KeyName + L"\".");
    return;
  }
  // Failures stay silent: the list shows what the registry holds once it is reloaded.
  source->CopyValue(*destination, value->FValueName, move);
}

void TFrameRegistryBrowser::MoveValueToNode(ListItem* row, TreeNode* target) {
  CopyValueToNode(row, target, true);
  ReloadValues(std::wstring());
}

void TFrameRegistryBrowser::CopyKeyToNode(TreeNode* source, TreeNode* target) {
  CopyOrMoveKeyToNode(source, target, false);
}

void TFrameRegistryBrowser::MoveKeyToNode(TreeNode* source, TreeNode* target) {
  CopyOrMoveKeyToNode(source, target, true);
}

void TFrameRegistryBrowser::CopyOrMoveKeyToNode(TreeNode* source, TreeNode* target, bool move) {
  const TRegistryKeyNodeData* sourceData = KeyNodeData(source);
  const TRegistryKeyNodeData* targetData = KeyNodeData(target);
  if (!sourceData || !targetData) return;
  const wchar_t* errorPrefix = move ? L"Unable to move the registry key: " : L"Unable to copy the registry key: ";
  if (ReportMissingKey(errorPrefix, targetData->RootKey, targetData->KeyPath, targetData->Bitness)) return;
  // Copies: the nodes are read again below.
  const NodeLocation location = LocationOf(*targetData);
  const NodeLocation sourceLocation = LocationOf(*sourceData);
  const std::wstring sourcePath = sourceData->KeyPath;
  const std::wstring newPath = DroppedKeyPath(targetData->KeyPath, sourceData->KeyName);
  // A key of that name in the target is never merged with or replaced by a drop.
  if (CreateKeyNodeRegistry(*targetData, KEY_READ)->KeyExists(newPath)) {
    platform::win::ShowError(errorPrefix + KeyExistsText(sourceData->KeyName) + L" in \"" + targetData->KeyName +
                             L"\".");
    return;
  }
  // A move deletes the source only once all of it arrived, and keeps a source that changed meanwhile; either
  // way the new key is shown.
  TCopyKeyReport kept;
  CopyOrMoveKeyNode(vstPath, source, location.RootKey, newPath, move, &kept);
  // The node of a key that moved away goes at once: acting on it would act on a key that is gone.
  if (move && KeyIsMissing(sourceLocation.RootKey, sourcePath, sourceLocation.Bitness))
    RefreshAboveMissingKey(sourceLocation.RootKey, sourcePath, sourceLocation.Bitness);
  OpenLocation(location.RootKey, newPath, std::wstring(), location.Bitness, false, false);
  if (!kept.Message.empty()) platform::win::ShowError(errorPrefix + kept.Message);
}
