// The registry browser page: layout, actions and menus, opening locations, driving the key tree, Refresh and
// Go to, read-only mode and the enabling of the actions.
#include "ui/Korvalith.UI.FrameBrowse.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <memory>
#include <utility>

#include "platform/Utf8.h"
#include "platform/FileIO.h"
#include "platform/win/Handles.h"
#include "platform/win/Prompts.h"
#include "platform/win/WinUtil.h"
#include "registry/Registry.Enhanced.h"
#include "registry/RegistryNames.h"
#include "registry/RegistryValuePaths.h"
#include "store/Korvalith.ChangeLog.h"
#include "store/Korvalith.Portable.h"
#include "store/Korvalith.RegistryDocumentation.h"
#include "ui/Korvalith.UI.Pictures.h"
#include "ui/Korvalith.UI.RegistryChangeMonitor.h"
#include "ui/Korvalith.UI.RegistryValueListItem.h"
#include "ui/Korvalith.UI.RegistrySecurityListItem.h"

using platform::win::Action;
using platform::win::Align;
using platform::win::Bounds;
using platform::win::FileAction;
using platform::win::InitAction;
using platform::win::ListItem;
using platform::win::ListView;
using platform::win::Margins;
using platform::win::ShortCut;
using platform::win::TreeNode;

namespace {

constexpr int kDocumentedStringType = 2;
constexpr int kDocumentedDWordType = 3;

const wchar_t kExportFilter[] = L"Registry export file (v5)|*.reg";

constexpr DWORD kMonitorEndWaitMs = 150;

// How many rows the key tree and the value list keep when the window is small: the panes below them give way.
constexpr int kRowsKeptInSmallWindows = 12;

// The roots a local page shows, in the order of its tree.
constexpr TRootKey kLocalRoots[] = {kHkeyLocalMachine, kHkeyCurrentUser, kHkeyClassesRoot, kHkeyCurrentConfig,
                                    kHkeyUsers};

// The page's trace lines go to the debugger output as 8-bit (UTF-8) text.
void TraceLine(const std::string& line) { ::OutputDebugStringA(line.c_str()); }

// A documented number as a DWORD: decimal, signed or up to 4294967295; anything else is 0.
std::int32_t DocumentedDWord(std::string_view text) {
  long long number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number < INT32_MIN || number > UINT32_MAX)
    return 0;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
}

// The data a missing documented value is made with: the data part of its first documented meaning.
std::string DocumentedData(const TRegistryInformation& entry) {
  if (entry.FInterpretations.empty()) return {};
  const std::string& first = entry.FInterpretations.front();
  return first.substr(0, first.find('='));
}

bool CanWriteDocumentedValue(const TRegistryInformation& entry) {
  return entry.FEntryType == kDocumentedStringType || entry.FEntryType == kDocumentedDWordType;
}

// Writes a missing documented value with the data of its first documented meaning.
void WriteDocumentedValue(TRegistry& registry, const std::wstring& valueName, const TRegistryInformation& entry) {
  const std::string data = DocumentedData(entry);
  if (entry.FEntryType == kDocumentedStringType)
    registry.WriteString(valueName, platform::Utf8ToWide(data));
  else if (entry.FEntryType == kDocumentedDWordType)
    registry.WriteInteger(valueName, DocumentedDWord(data));
}

// The keys on the way to a key path below its root ("\\A\\B\\" gives A and B; "\\" none).
std::vector<std::wstring> PathComponents(const std::wstring& keyPath) {
  std::vector<std::wstring> components;
  const std::wstring path = TRegistryPathHelper::ExcludeBackslashes(keyPath);
  for (size_t start = 0; !path.empty() && start <= path.size();) {
    size_t end = path.find(L'\\', start);
    if (end == std::wstring::npos) end = path.size();
    components.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

// The question before a documented location is made: what will be created, with which data.
std::wstring CreateQuestion(const std::wstring& key, const std::wstring* missingKey, const std::wstring& valueName,
                            const TRegistryInformation* valueEntry) {
  std::wstring value;
  if (valueEntry) {
    const std::string data = DocumentedData(*valueEntry);
    value = L"the value \"" + valueName + L"\" (" +
            (valueEntry->FEntryType == kDocumentedStringType ? L"REG_SZ) with the data \"" + platform::Utf8ToWide(data) + L"\""
                                                             : L"REG_DWORD) with the data " +
                                                                   std::to_wstring(static_cast<std::uint32_t>(
                                                                       DocumentedDWord(data))));
  }
  if (missingKey)
    return L"The registry key \"" + key + L"\" does not exist.\r\n\r\nDo you want to create it" +
           (valueEntry ? L" and " + value : std::wstring()) + L"?";
  return L"The registry key \"" + key + L"\" has no value \"" + valueName + L"\".\r\n\r\nDo you want to create " +
         value + L"?";
}

}  // namespace

TKeyActionState KeyActionState(std::int32_t focusedKind, bool readOnly) {
  const bool node = focusedKind != 0;
  const bool keyNode = focusedKind == kKeyNodeTested;
  TKeyActionState s;
  // A new key goes below the focused node: without one there is nowhere to add it.
  s.Create = node && !readOnly;
  s.Rename = s.Delete = s.Duplicate = keyNode && !readOnly;
  s.Export = s.Security = keyNode;
  s.Search = s.CompareSnapshot = s.CopyToClipboard = node;
  return s;
}

TValueActionState ValueActionState(int valueRowGroup, bool canEditValue, bool readOnly, bool canBookmark) {
  const bool row = valueRowGroup > 0;
  TValueActionState s;
  s.AddValue = !readOnly;
  s.FavoriteAdd = s.FavoriteRemove = row;
  s.Rename = s.Duplicate = s.Delete = row && !readOnly;
  s.Export = row;
  s.SaveBookmark = row && canBookmark;
  s.Modify = row && canEditValue && !readOnly;
  s.DecidesFavoriteVisibility = row;
  s.FavoriteAddVisible = valueRowGroup == 2;
  s.FavoriteRemoveVisible = valueRowGroup == 1;
  return s;
}

// Page -------------------------------------------------------------------------------------------------------

TFrameRegistryBrowser::TFrameRegistryBrowser(platform::win::Window* owner)
    : ilRegistry(PictureList(TPictureList::Registry, 16)),
      ilRegistryActions(PictureList(TPictureList::RegistryActions, 24)),
      aKeyExport(FileAction::Kind::Save),
      aValueExport(FileAction::Kind::Save) {
  Create(owner);
  SetFont(platform::win::MakeFont(L"Work Sans", 9));
  CreateActions();
  CreateMenus();
  CreateControls();
  ConnectKeyCommands();
}

TFrameRegistryBrowser::~TFrameRegistryBrowser() {
  const std::shared_ptr<void> monitorEnded = FMonitor ? FMonitor->EndedEvent() : nullptr;
  // Asked to stop first, then cut off: a monitor whose notice can no longer be delivered frees itself
  // only when it was asked to stop. Nothing it reports reaches the page after this.
  StopMonitor();
  FMonitorTarget.Detach();
  FTreeEventTarget.Detach();
  FDataStream.clear();
  // Give the monitor its moment to end (one wait slice) so that it does not outlive the page for long.
  if (monitorEnded) ::WaitForSingleObject(monitorEnded.get(), kMonitorEndWaitMs);
  // The controls go before the remote roots their nodes refer to.
  Destroy();
  for (HKEY root : FRemoteRoots) ::RegCloseKey(root);
}

void TFrameRegistryBrowser::CreateActions() {
  InitAction(aRefresh, L"Refresh", L"", 7, true, ShortCut::Plain(VK_F5));
  InitAction(aGoTo, L"Go to...", L"", -1, true, ShortCut::Ctrl('G'));
  InitAction(aKeyCreate, L"Add key...", L"Keys", 5, true);
  InitAction(aKeyRename, L"Rename key...", L"Keys", 0, false);
  InitAction(aKeyDelete, L"Delete key...", L"Keys", 6, false);
  InitAction(aKeyDuplicate, L"Duplicate key...", L"Keys", -1, true);
  InitAction(aKeyCopyToClipboard, L"Copy key path to clipboard", L"Keys", 4, false);
  InitAction(aKeyExport, L"Export key...", L"Keys", 8, false);
  InitAction(aKeySecurity, L"Permissions...", L"Keys", 9, false);
  InitAction(aKeySearch, L"Find in key...", L"Keys", 3, false);
  InitAction(aKeyCompareSnapshot, L"Compare to snapshot...", L"Keys", 3, false);
  InitAction(aValueFavoriteAdd, L"Add as sticky value", L"Values", -1, false);
  InitAction(aValueFavoriteRemove, L"Remove sticky value", L"Values", -1, false);
  InitAction(aValueSaveBookmark, L"Add bookmark...", L"Values", 2, false);
  InitAction(aValueAddString, L"Add string...", L"Values", 5, true);
  InitAction(aValueAddExpandedString, L"Add expanded string...", L"Values", 5, true);
  InitAction(aValueAddMultiString, L"Add multi-line string...", L"Values", 5, true);
  InitAction(aValueAddInteger, L"Add integer (32 bit)...", L"Values", 5, true);
  InitAction(aValueAddInt64, L"Add integer (64 bit)...", L"Values", 5, true);
  InitAction(aValueModify, L"Modify value...", L"Values", 0, false);
  InitAction(aValueRename, L"Rename value...", L"Values", -1, false);
  InitAction(aValueDuplicate, L"Duplicate value...", L"Values", -1, false);
  InitAction(aValueDelete, L"Delete value...", L"Values", 6, false);
  InitAction(aValueExport, L"Export value...", L"Values", 8, false);

  aKeyExport.dialog.title = L"Export registry keys as";
  for (FileAction* action : {&aKeyExport, &aValueExport}) {
    action->dialog.defaultExt = L".reg";
    action->dialog.filter = kExportFilter;
  }
  aValueExport.SetHint(L"Save As");

  aRefresh.onExecute = [this] { aRefreshExecute(); };
  aGoTo.onExecute = [this] { aGoToExecute(); };

  alRegistry.SetImages(&ilRegistryActions);
  alRegistry.Add({&aRefresh, &aGoTo, &aKeyCreate, &aKeyRename, &aKeyDelete, &aKeyDuplicate,
                  &aKeyCopyToClipboard, &aKeyExport, &aKeySecurity, &aKeySearch, &aKeyCompareSnapshot,
                  &aValueFavoriteAdd, &aValueFavoriteRemove, &aValueSaveBookmark, &aValueAddString,
                  &aValueAddExpandedString, &aValueAddMultiString, &aValueAddInteger, &aValueAddInt64,
                  &aValueModify, &aValueRename, &aValueDuplicate, &aValueDelete, &aValueExport});
  AddActionList(&alRegistry);
}

void TFrameRegistryBrowser::CreateMenus() {
  for (Action* action : {&aValueFavoriteAdd, &aValueFavoriteRemove, &aValueSaveBookmark}) pmValues.Add(*action);
  pmValues.AddSeparator();
  for (Action* action : {&aValueAddString, &aValueAddExpandedString, &aValueAddMultiString, &aValueAddInteger,
                         &aValueAddInt64})
    pmValues.Add(*action);
  pmValues.AddSeparator();
  for (Action* action : {&aValueModify, &aValueRename, &aValueDuplicate, &aValueDelete}) pmValues.Add(*action);
  pmValues.AddSeparator();
  pmValues.Add(aValueExport);
  pmValues.AddSeparator();
  pmValues.Add(aRefresh);
  pmValues.SetImages(&ilRegistryActions);
  pmValues.onPopup = [this] { pmValuesPopup(); };

  for (Action* action : {&aKeyCreate, &aKeyDuplicate, &aKeyRename, &aKeyDelete}) pmKeys.Add(*action);
  pmKeys.AddSeparator();
  for (Action* action : std::initializer_list<Action*>{&aKeySearch, &aKeyCompareSnapshot, &aKeyExport, &aKeySecurity}) pmKeys.Add(*action);
  pmKeys.AddSeparator();
  pmKeys.Add(aKeyCopyToClipboard);
  pmKeys.AddSeparator();
  pmKeys.Add(aRefresh);
  pmKeys.SetImages(&ilRegistryActions);
  pmKeys.onPopup = [this] { pmKeysPopup(); };
}

void TFrameRegistryBrowser::CreateControls() {
  const Margins spacing = Margins::All(platform::win::ScaleByDpi(6));

  panelKeys.Create({.parent = this, .bounds = Bounds{0, 0, 322, 400}, .align = Align::Left});
  panelKeys.SetWidth(platform::win::ScaleByDpi(322));
  panelKeys.SetPadding(spacing);

  toolbarKeys.Create({.parent = &panelKeys, .align = Align::Top, .images = &ilRegistryActions});
  // The buttons carry short captions of their own; the actions' captions are their hints.
  toolbarKeys.AddButton(aKeyCreate, L"Add");
  toolbarKeys.AddButton(aKeyRename, L"Rename");
  toolbarKeys.AddButton(aKeySearch, L"Find");
  toolbarKeys.AddButton(aKeyCompareSnapshot, L"Compare");

  // Bottom-aligned controls are stacked from the bottom in creation order: the list, then its splitter.
  lvPermissions.Create({.parent = &panelKeys,
                        .bounds = Bounds{0, 0, 300, 150},
                        .align = Align::Bottom,
                        .columns = {{kSecurityListColumns[0], 80, 50, true},
                                    {kSecurityListColumns[1], 50, 50, true},
                                    {kSecurityListColumns[2], 50, 50, true},
                                    {kSecurityListColumns[3], 50, 50, true},
                                    {kSecurityListColumns[4], 54, 50, true},
                                    {kSecurityListColumns[5], 57, 40, true}}});
  lvPermissions.SetVisible(false);
  // A small window keeps its room for the keys: the permissions give way first.
  lvPermissions.SetGivesWay(true);
  splitterPermissions.Create({.parent = &panelKeys, .align = Align::Bottom});
  splitterPermissions.SetVisible(false);

  // A closed key that the mouse rests on during a drag opens, so that a key or value can be dropped deep into the
  // tree without opening the way first; a drag that only passes over a key leaves it as it is.
  // No label tips: the tree scrolls to show a long name, and a tip window is a cost every start would pay.
  vstPath.Create({.parent = &panelKeys,
                  .align = Align::Client,
                  .images = &ilRegistry,
                  .expandOnDragHover = true,
                  .labelTips = false});
  vstPath.SetPopupMenu(&pmKeys);
  vstPath.SetMinSize(0, kRowsKeptInSmallWindows * TreeView_GetItemHeight(vstPath.Handle()));
  vstPath.onSelectionChanged = [this](TreeNode* node) { vstPathFocusChanged(node); };
  vstPath.onExpanding = [this](TreeNode& node, bool& allow) { vstPathExpanding(node, allow); };
  vstPath.onExpanded = [this](TreeNode& node) { vstPathExpanded(node); };

  splitterPath.Create({.parent = this, .align = Align::Left});

  panelValues.Create({.parent = this, .align = Align::Client});
  panelValues.SetPadding(spacing);

  toolbarValues.Create({.parent = &panelValues, .align = Align::Top, .images = &ilRegistryActions});
  toolbarValues.AddButton(aValueSaveBookmark, L"Add bookmark");
  toolbarValues.AddButton(aValueModify, L"Modify");

  // The documentation and binary panes are made when a value is first selected (ShowDataPanes).

  lvValues.Create({.parent = &panelValues,
                   .align = Align::Client,
                   .columns = {{L"Name", 150, 0, true},
                               {L"Type", 120, 0, true},
                               {L"Size", 60, 50, true, true},
                               {L"Data", 200, 0, true}},
                   .smallImages = &ilRegistry,
                   .virtualRows = true,  // a key may hold tens of thousands of values
                   .subItemImages = true});
  lvValues.SetPopupMenu(&pmValues);
  // The list's rows are as high as the tree's: the same font.
  lvValues.SetMinSize(0, kRowsKeptInSmallWindows * TreeView_GetItemHeight(vstPath.Handle()));
  BindValueActions();
  Realign();
}

// Locations ------------------------------------------------------------------------------------------------

std::wstring KeyMissingText(TRootKey root, const std::wstring& keyPath) {
  return L"The registry key \"" + KeyDisplayPath(root, keyPath) + L"\" does not exist.";
}

std::wstring MissingLocationText(TRootKey root, const std::wstring& missingPath, const std::wstring& shownPath) {
  return KeyMissingText(root, missingPath) + L" The nearest key on its path that does, \"" +
         KeyDisplayPath(root, shownPath) + L"\", is shown.";
}

namespace {

std::wstring GoToRefusal(const std::wstring& text, const std::wstring& reason) {
  return L"Unable to go to \"" + text + L"\": " + reason;
}

}  // namespace

bool SplitTypedLocation(const std::wstring& text, TRootKey& root, std::wstring& keyPath, std::wstring& valueName,
                        std::wstring& refusal) {
  refusal.clear();
  if (SplitRegistryValuePath(text, root, keyPath, valueName) && root != 0) return true;
  if (text.empty()) return false;
  const std::wstring rootName = text.substr(0, text.find(L'\\'));
  if (RootKeyFromName(rootName) != 0) {
    refusal = GoToRefusal(text, L"a backslash and a path follow the root key, as in " + rootName +
                                    L"\\SOFTWARE\\ for a key (the last name is taken as a value unless the text ends "
                                    L"with a backslash).");
    return false;
  }
  std::wstring roots;
  for (TRootKey known = kHkeyClassesRoot; known <= kHkeyDynData; ++known)
    roots += (known == kHkeyClassesRoot ? L"" : known == kHkeyDynData ? L" and " : L", ") + RootKeyToLongName(known) +
             L" (" + RootKeyToShortName(known) + L")";
  refusal = GoToRefusal(text, L"there is no registry root key named \"" + rootName + L"\". The root keys are " + roots +
                                  L", written in capitals.");
  return false;
}

void TFrameRegistryBrowser::OpenLocation(TRootKey Root, const std::wstring& KeyPath, const std::wstring& ValueName,
                                         TRegistryBitness Bitness, bool CreateKey, bool CreateValue) {
  TRegistryBitnessHelper::Resolve(Bitness);
  FBitness = Bitness;
  FillRootNodes();
  FLoading = true;
  TCreatedEntries created;
  bool takenBack = false;
  std::wstring missingKey;  // the location's key, when it was not there
  try {
    FRootKey = Root;
    FKeyPath = KeyPath;
    created = CreateMissingEntries(ValueName, CreateKey, CreateValue);
    missingKey = FocusShownKey();
    // A value of a key that is not there is not looked for in the key shown in its place, nor edited there.
    const std::wstring valueName = missingKey.empty() ? ValueName : std::wstring();
    if (!missingKey.empty()) FDocumentationEntry = nullptr;
    ReloadValues(valueName);
    ReloadPermissions();
    ShowPermissionsPane(true);
    if (OnPathChange) OnPathChange(FRootKey, FKeyPath, std::wstring(), FBitness);
    if (FDocumentationEntry && !valueName.empty()) {
      // Changes other programs make while the editor waits for the user are shown as usual.
      StartMonitor();
      // The editor writes: in read-only mode the documented value is only shown.
      TValueCommandResult edited = vcrDone;
      if (ListItem* row = lvValues.Selected(); row && !FReadOnly) edited = ModifyValue(row, !created.value);
      FDocumentationEntry = nullptr;
      // A cancelled editor leaves the registry as it was before the location was opened.
      takenBack = created.Any() && edited == vcrCancelled;
    }
    if (takenBack) {
      RemoveCreatedEntries(created, ValueName);
      if (created.keys.empty()) ReloadValues(std::wstring());
    } else if (created.Any()) {
      RecordChange([&](TRegistryChangeLog& log) {
        for (const std::wstring& key : created.keys) log.LogKeyAdded(FRootKey, key, FBitness);
        if (auto* row = dynamic_cast<TRegistryValueListItem*>(lvValues.Selected()); row && created.value)
          log.LogValueAdded(FRootKey, FKeyPath, valueName, row->ColumnText(3), FBitness);
      });
    }
  } catch (...) {
    // The key keeps being watched whatever went wrong; the caller still learns of the failure.
    FLoading = false;
    StartMonitor();
    throw;
  }
  FLoading = false;
  if (takenBack && !created.keys.empty()) {
    // The keys are gone again: the page shows the key that holds them, with its subkeys read anew.
    OpenLocation(FRootKey, ParentKeyPath(created.keys.front()), std::wstring(), FBitness, false, false);
    if (TreeNode* node = vstPath.Selected()) RefreshKeyNode(node);
    return;
  }
  StartMonitor();
  // Said once the page shows the key in its place; not again to a user who was just asked whether to make it.
  if (!missingKey.empty() && !created.keyDeclined)
    platform::win::ShowError(MissingLocationText(FRootKey, missingKey, FKeyPath));
}

std::wstring TFrameRegistryBrowser::FocusShownKey() {
  TreeNode* node = ExpandToPath(FRootKey, FKeyPath);
  const TRegistryKeyNodeData* data = KeyNodeData(node);
  if (data && data->Kind == kKeyNodeRoot) return {};
  // A node the tree kept for a key that another program deleted is no proof that the key is there.
  const bool missing = RootNodeOf(FRootKey) && KeyIsMissing(FRootKey, FKeyPath, FBitness);
  if (node && !missing) return {};
  std::wstring missingPath;
  if (missing) {
    missingPath = FKeyPath;
    // The nearest key on the way that is there, whose node reads its subkeys again: no node of a key that is gone
    // stays below it.
    FKeyPath = RefreshAboveMissingKey(FRootKey, FKeyPath, FBitness);
    node = ExpandToPath(FRootKey, FKeyPath);
  }
  if (!node) vstPath.Select(nullptr);
  // Reading the subkeys again may have moved the selection without a word: the actions follow the node now focused.
  UpdateKeyActions();
  return missingPath;
}

TCreatedEntries TFrameRegistryBrowser::CreateMissingEntries(const std::wstring& valueName, bool createKey,
                                                            bool createValue) {
  TCreatedEntries created;
  // Read-only mode writes nothing, also not a documented location: it is shown as far as it exists.
  if (FReadOnly || (!createKey && !createValue) || FRootKey == 0) return created;
  TRegistryEnhanced registry(KEY_ALL_ACCESS | TRegistryBitnessHelper::AccessFlag(FBitness));
  registry.SetRootKey(FRootKey);
  // The keys on the way that are missing, outermost first.
  std::vector<std::wstring> missing;
  std::wstring path;
  for (const std::wstring& component : PathComponents(FKeyPath)) {
    path += L"\\" + component;
    if (!missing.empty() || !registry.KeyExists(path)) missing.push_back(path + L"\\");
  }
  if (!missing.empty() && !createKey) return created;
  // An entry whose value name is a pattern opens its key with no value: its key's default value is not the
  // documented value and must not be made up.
  const TRegistryInformation* valueEntry =
      createValue && !valueName.empty() && FDocumentationEntry && CanWriteDocumentedValue(*FDocumentationEntry)
          ? FDocumentationEntry
          : nullptr;
  if (valueEntry && missing.empty()) {
    if (!registry.OpenKey(FKeyPath, false)) return created;
    if (registry.ValueExists(valueName)) valueEntry = nullptr;  // a value that exists is never touched
    registry.CloseKey();
  }
  if (missing.empty() && !valueEntry) return created;
  // The data comes from a downloaded database: nothing is made without the user's word.
  const std::wstring key = KeyDisplayPath(FRootKey, FKeyPath);
  if (!platform::win::Confirm(CreateQuestion(key, missing.empty() ? nullptr : &missing.front(), valueName, valueEntry))) {
    created.keyDeclined = !missing.empty();
    return created;
  }
  if (!registry.OpenKey(FKeyPath, true)) return created;
  created.keys = std::move(missing);
  if (valueEntry) {
    WriteDocumentedValue(registry, valueName, *valueEntry);
    created.value = true;
  }
  return created;
}

void TFrameRegistryBrowser::RemoveCreatedEntries(const TCreatedEntries& created, const std::wstring& valueName) {
  const REGSAM view = TRegistryBitnessHelper::AccessFlag(FBitness);
  if (created.value) {
    TRegistry registry(KEY_SET_VALUE | view);
    registry.SetRootKey(FRootKey);
    if (registry.OpenKey(FKeyPath, false)) registry.DeleteValue(valueName);
  }
  // One by one and never a whole tree: a key that got a subkey meanwhile (from another program) stays.
  for (auto key = created.keys.rbegin(); key != created.keys.rend(); ++key)
    ::RegDeleteKeyExW(RootKeyHandle(FRootKey), ExcludeLeadingAndTrailingBackslash(*key).c_str(), view, 0);
}

std::wstring TFrameRegistryBrowser::GoToValuePath(const std::wstring& text) {
  TRootKey root = 0;
  std::wstring keyPath, valueName, refusal;
  if (!SplitTypedLocation(text, root, keyPath, valueName, refusal)) return refusal;
  if (!ShowsRoot(root))
    return GoToRefusal(text, L"this tab does not show " + RootKeyToLongName(root) + L".");
  TRegistryBitness bitness = rbSystem;
  if (!vstPath.Roots().empty()) {
    // The page stays on what its tree shows: the connection of a remote page, the view of its root nodes.
    for (const auto& node : vstPath.Roots())
      if (TRegistryKeyNodeData* data = KeyNodeData(node.get());
          data && SameRegistryName(data->KeyName, RootKeyToLongName(root))) {
        root = data->RootKey;
        bitness = data->Bitness;
        break;
      }
  }
  OpenLocation(root, keyPath, valueName, bitness, false, false);
  return {};
}

bool TFrameRegistryBrowser::ShowsRoot(TRootKey root) const {
  if (vstPath.Roots().empty())
    return FRemoteComputer.empty() && std::find(std::begin(kLocalRoots), std::end(kLocalRoots), root) != std::end(kLocalRoots);
  return std::any_of(vstPath.Roots().begin(), vstPath.Roots().end(), [&](const auto& node) {
    const TRegistryKeyNodeData* data = KeyNodeData(node.get());
    return data && SameRegistryName(data->KeyName, RootKeyToLongName(root));
  });
}

std::wstring BrowserLocationText(TRegistryBitness view, TRootKey root, const std::wstring& keyPath) {
  return TRegistryBitnessHelper::ToWideText(view) + L";" + RootKeyToLongName(root) + L";" + keyPath;
}

std::wstring TFrameRegistryBrowser::GetLocationText() const { return BrowserLocationText(FBitness, FRootKey, FKeyPath); }

void TFrameRegistryBrowser::SetRemoteComputer(const std::wstring& computerName) {
  FRemoteComputer = computerName;
  FillRootNodes();
}

void TFrameRegistryBrowser::SetReadOnly(bool readOnly) {
  // Read-only means that the page writes nothing at all: besides the actions that write, the hex pane only
  // shows the bytes, drops are refused, the permissions editor only shows, and nothing is created on opening.
  if (readOnly && !FReadOnly) SettleEditedBytes();
  FReadOnly = readOnly;
  khex.SetReadOnly(readOnly);
  if (readOnly) bnSaveChanges.SetEnabled(false);
  UpdateKeyActions();
  UpdateValueActions();
}

// Key tree -------------------------------------------------------------------------------------------------

void TFrameRegistryBrowser::FillRootNodes() {
  if (!vstPath.Roots().empty()) return;
  if (FRemoteComputer.empty()) {
    for (TRootKey root : kLocalRoots) AddRootNode(root);
    return;
  }
  struct RemoteRoot {
    HKEY key;
    const wchar_t* errorCaption;
    const wchar_t* caption;
  };
  for (const RemoteRoot& remote : {RemoteRoot{HKEY_LOCAL_MACHINE, L"Connecting remote HKEY_LOCAL_MACHINE",
                                              L"HKEY_LOCAL_MACHINE"},
                                   RemoteRoot{HKEY_USERS, L"Connecting remote HKEY_USERS0", L"HKEY_USERS"}}) {
    HKEY connected = nullptr;
    const LONG code = ::RegConnectRegistryW(FRemoteComputer.c_str(), remote.key, &connected);
    if (code != ERROR_SUCCESS) {
      platform::win::CurrentPrompts().MessageBox(Handle(), platform::SystemErrorText(static_cast<DWORD>(code)),
                                                 remote.errorCaption, MB_ICONERROR | MB_OK);
      continue;
    }
    FRemoteRoots.push_back(connected);
    AddRemoteRootNode(RootKeyFromHandle(connected), remote.caption);
  }
}

TRegistryKeyNode& TFrameRegistryBrowser::AddRootNode(TRootKey rootKey) {
  return AddRemoteRootNode(rootKey, RootKeyToLongName(rootKey));
}

TRegistryKeyNode& TFrameRegistryBrowser::AddRemoteRootNode(TRootKey rootHandle, const std::wstring& caption) {
  TRegistryKeyNode& node = AddKeyNode(nullptr, kKeyNodeRoot, rootHandle, L"\\", caption, FBitness);
  node.SetHasChildren(true);
  return node;
}

TRegistryKeyNode& TFrameRegistryBrowser::AddKeyNode(TreeNode* parent, std::int32_t kind, TRootKey rootKey,
                                                    const std::wstring& keyPath, const std::wstring& keyName,
                                                    TRegistryBitness bitness) {
  TRegistryKeyNode& node = AppendKeyNode(vstPath, parent, kind, rootKey, keyPath, keyName, bitness);
  if (kind == kKeyNodeTested) TestNodeChildren(vstPath, &node);
  return node;
}

TreeNode* TFrameRegistryBrowser::FindChildNode(TreeNode* parent, TRootKey rootKey, const std::wstring& name) const {
  const auto& nodes = parent ? parent->Children() : vstPath.Roots();
  for (const auto& node : nodes) {
    const TRegistryKeyNodeData* data = KeyNodeData(node.get());
    if (data && data->RootKey == rootKey && data->Kind >= kKeyNodeRoot && data->Kind <= kKeyNodeUntested &&
        SameRegistryName(data->KeyName, name))
      return node.get();
  }
  return nullptr;
}

TreeNode* TFrameRegistryBrowser::ExpandToPath(TRootKey rootKey, const std::wstring& keyPath) {
  TreeNode* node = RootNodeOf(rootKey);
  if (!node) return nullptr;
  for (const std::wstring& component : PathComponents(keyPath)) {
    TestNodeChildren(vstPath, node);
    FillNodeChildren(vstPath, node);
    TreeNode* child = FindChildNode(node, rootKey, component);
    if (!child) {
      // Created behind the tree's back: read the children once more.
      vstPath.DeleteChildren(node);
      TestNodeChildren(vstPath, node);
      FillNodeChildren(vstPath, node);
      child = FindChildNode(node, rootKey, component);
    }
    if (!child) return nullptr;
    node = child;
  }
  // A key the user sees already stays where it is: a click on it must not move it away from the pointer.
  if (!node->InView()) node->MakeVisible(true);
  vstPath.Select(node);
  return node;
}

void TFrameRegistryBrowser::RefreshKeyNode(TreeNode* node) {
  TRegistryKeyNodeData* data = KeyNodeData(node);
  if (!data) return;
  const bool expanded = node->Expanded();
  vstPath.DeleteChildren(node);
  // Asked again: a key without subkeys may have got some since it was first asked.
  data->Tested = false;
  TestNodeChildren(vstPath, node);
  node->SetExpanded(expanded);
}

void TFrameRegistryBrowser::RefreshKeys(const std::vector<std::pair<TRootKey, std::wstring>>& keys) {
  // The loaded node nearest above each key, whose children may now be others; a key whose parent was never
  // loaded is read when it is opened. Kept as paths: refreshing one node frees the nodes below it.
  std::vector<std::pair<TRootKey, std::wstring>> stale;
  for (const auto& [root, keyPath] : keys) {
    TreeNode* node = RootNodeOf(root);
    if (!node) continue;
    const std::vector<std::wstring> components = PathComponents(keyPath);
    for (size_t i = 0; i + 1 < components.size() && !node->Children().empty(); ++i) {
      TreeNode* child = FindChildNode(node, root, components[i]);
      if (!child) break;
      node = child;
    }
    stale.emplace_back(root, KeyNodeData(node)->KeyPath);
  }
  // Shallow nodes first; a node below one refreshed already was read again with it.
  std::sort(stale.begin(), stale.end(), [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
  std::vector<std::pair<TRootKey, std::wstring>> refreshed;
  for (const auto& [root, keyPath] : stale) {
    if (std::any_of(refreshed.begin(), refreshed.end(), [&](const auto& done) {
          return done.first == root && IsSameOrBelowRegistryPath(keyPath, done.second);
        }))
      continue;
    refreshed.emplace_back(root, keyPath);
    RefreshKeyNode(LoadedNodeOf(root, keyPath));
  }
  if (refreshed.empty() || FRootKey == 0) return;
  // A shown key that went with the change gives way to the nearest key above it without a word, as when another
  // program deletes it: the user did not ask for it now.
  if (KeyIsMissing(FRootKey, FKeyPath, FBitness)) {
    ForgetMissingKey(FRootKey, FKeyPath, FBitness);
    return;
  }
  // The shown location again, with the value that was selected: it may be gone, or hold other values now.
  std::wstring valueName;
  if (auto* row = dynamic_cast<TRegistryValueListItem*>(lvValues.Selected())) valueName = row->FValueName;
  OpenLocation(FRootKey, FKeyPath, valueName, FBitness, false, false);
}

TreeNode* TFrameRegistryBrowser::LoadedNodeOf(TRootKey rootKey, const std::wstring& keyPath) const {
  TreeNode* node = RootNodeOf(rootKey);
  for (const std::wstring& component : PathComponents(keyPath))
    if (node) node = FindChildNode(node, rootKey, component);
  return node;
}

std::wstring TFrameRegistryBrowser::RefreshAboveMissingKey(TRootKey root, const std::wstring& keyPath,
                                                           TRegistryBitness bitness) {
  std::wstring existing = IncludeLeadingAndTrailingBackslash(keyPath);
  while (!ExcludeLeadingAndTrailingBackslash(existing).empty() && KeyIsMissing(root, existing, bitness))
    existing = ParentKeyPath(existing);
  if (TreeNode* node = LoadedNodeOf(root, existing)) RefreshKeyNode(node);
  return existing;
}

void TFrameRegistryBrowser::ForgetMissingKey(TRootKey root, const std::wstring& keyPath, TRegistryBitness bitness) {
  const std::wstring existing = RefreshAboveMissingKey(root, keyPath, bitness);
  if (FRootKey == 0) {
    // A page that shows no key yet (a remote page before the first one picked) shows where the tree is left.
    OpenLocation(root, existing, std::wstring(), bitness, false, false);
    return;
  }
  if (KeyIsMissing(FRootKey, FKeyPath, FBitness)) {
    const std::wstring shown = RefreshAboveMissingKey(FRootKey, FKeyPath, FBitness);
    OpenLocation(FRootKey, shown, std::wstring(), FBitness, false, false);
    return;
  }
  // Reading a key's subkeys again closes its node first, which takes the selection from below up to it: the tree
  // selects the shown key again, so that the key commands act on the key whose values the page shows.
  if (LoadedNodeOf(FRootKey, FKeyPath) == vstPath.Selected()) return;
  const bool loading = std::exchange(FLoading, true);
  platform::win::ScopeExit restore([this, loading] { FLoading = loading; });
  ExpandToPath(FRootKey, FKeyPath);
}

bool TFrameRegistryBrowser::ReportMissingKey(const std::wstring& errorPrefix, TRootKey root,
                                             const std::wstring& keyPath, TRegistryBitness bitness) {
  if (!KeyIsMissing(root, keyPath, bitness)) return false;
  platform::win::ShowError(errorPrefix + KeyMissingText(root, keyPath));
  ForgetMissingKey(root, keyPath, bitness);
  return true;
}

bool TFrameRegistryBrowser::ReportMissingNodeKey(TreeNode* node) {
  const TRegistryKeyNodeData* data = KeyNodeData(node);
  if (!data || data->Kind == kKeyNodeRoot || !KeyIsMissing(data->RootKey, data->KeyPath, data->Bitness)) return false;
  // A click that selects and expands the node, or a node met while the message is up, adds no second message.
  if (FMissingKeyReport) return true;
  // The control still holds the node while it reports its selection or expansion: the node goes after that.
  FMissingKeyReport =
      FTreeEventTarget.Token().Queue([this, root = data->RootKey, keyPath = data->KeyPath, bitness = data->Bitness] {
        platform::win::ScopeExit reported([this] { FMissingKeyReport = false; });
        ReportMissingKey(std::wstring(), root, keyPath, bitness);
      });
  return true;
}

TreeNode* TFrameRegistryBrowser::RootNodeOf(TRootKey rootKey) const {
  // A remote page's root node is captioned with the long name but holds the connection's handle.
  for (const auto& root : vstPath.Roots())
    if (const TRegistryKeyNodeData* data = KeyNodeData(root.get()); data && data->RootKey == rootKey) return root.get();
  return nullptr;
}

void TFrameRegistryBrowser::vstPathFocusChanged(TreeNode* node) {
  TRegistryKeyNodeData* data = KeyNodeData(node);
  // A node is asked for subkeys when it is shown; one reached by the keyboard may not have been yet.
  if (data && data->Kind == kKeyNodeUntested) TestNodeChildren(vstPath, node);
  UpdateKeyActions();
  if (!node) {
    lvValues.Clear();
    lvPermissions.Clear();
    return;
  }
  if (!data || FLoading || (data->Kind != kKeyNodeRoot && data->Kind != kKeyNodeTested)) return;
  // A key that another program deleted is not shown as an empty key: the user learns that it is gone.
  if (ReportMissingNodeKey(node)) return;
  // Each node opens its key in the view its tree was made with. Copies: opening may rebuild the node.
  const TRootKey root = data->RootKey;
  const std::wstring keyPath = data->KeyPath;
  const TRegistryBitness bitness = data->Bitness;
  OpenLocation(root, keyPath, std::wstring(), bitness, false, false);
}

void TFrameRegistryBrowser::vstPathExpanding(TreeNode& node, bool& allow) {
  FillNodeChildren(vstPath, &node);
  // Nothing below a key that showed an expand button: it may be gone. (Only then is the key asked: expanding a key
  // that lists its subkeys costs nothing more.)
  if (node.Children().empty() && !FLoading) ReportMissingNodeKey(&node);
  allow = true;
}

void TFrameRegistryBrowser::vstPathExpanded(TreeNode& node) { vstPath.TestShownChildren(node); }

// Commands -------------------------------------------------------------------------------------------------

void TFrameRegistryBrowser::aRefreshExecute() {
  if (lvValues.Focused()) {
    ReloadValues(std::wstring());
  } else if (vstPath.Focused()) {
    TreeNode* node = vstPath.Selected();
    const TRegistryKeyNodeData* data = KeyNodeData(node);
    if (!data) return;
    // The key of a node that another program deleted: the user learns so, as when selecting the node, and the node
    // goes. (A root node is never gone.)
    if (data->Kind != kKeyNodeRoot &&
        ReportMissingKey(std::wstring(), data->RootKey, data->KeyPath, data->Bitness))
      return;
    RefreshKeyNode(node);
  }
}

void TFrameRegistryBrowser::aGoToExecute() {
  std::wstring text;
  // A text that names no location here is refused in words and offered again, so that the user can mend it.
  while (platform::win::InputQuery(L"Go to registry location...", L"Please enter target location:", text)) {
    const std::wstring refusal = GoToValuePath(text);
    if (refusal.empty()) return;
    platform::win::ShowError(refusal);
  }
}

void TFrameRegistryBrowser::pmKeysPopup() { UpdateKeyActions(); }

void TFrameRegistryBrowser::pmValuesPopup() { UpdateValueActions(); }

// Enabling -------------------------------------------------------------------------------------------------

void TFrameRegistryBrowser::UpdateKeyActions() {
  TreeNode* node = vstPath.Selected();
  const TRegistryKeyNodeData* data = KeyNodeData(node);
  // A key that is being deleted takes no command, as if no key were focused.
  const TKeyActionState s = KeyActionState(node && !KeyNodeBusy(node) ? (data ? data->Kind : -1) : 0, FReadOnly);
  aKeyCreate.SetEnabled(s.Create);
  aKeyRename.SetEnabled(s.Rename);
  aKeyDelete.SetEnabled(s.Delete);
  aKeyDuplicate.SetEnabled(s.Duplicate);
  aKeyExport.SetEnabled(s.Export);
  aKeySecurity.SetEnabled(s.Security);
  aKeySearch.SetEnabled(s.Search);
  aKeyCompareSnapshot.SetEnabled(s.CompareSnapshot);
  aKeyCopyToClipboard.SetEnabled(s.CopyToClipboard);
}

void TFrameRegistryBrowser::UpdateValueActions() {
  ListItem* row = lvValues.Selected();
  const int group = row ? lvValues.ItemGroupId(*row) : 0;
  const TValueActionState s = ValueActionState(group, row && SelectedValueEditable(), FReadOnly, OnBookmark != nullptr);
  for (Action* action : {&aValueAddString, &aValueAddExpandedString, &aValueAddMultiString, &aValueAddInteger,
                         &aValueAddInt64})
    action->SetEnabled(s.AddValue);
  aValueFavoriteAdd.SetEnabled(s.FavoriteAdd);
  aValueFavoriteRemove.SetEnabled(s.FavoriteRemove);
  if (s.DecidesFavoriteVisibility) {
    aValueFavoriteAdd.SetVisible(s.FavoriteAddVisible);
    aValueFavoriteRemove.SetVisible(s.FavoriteRemoveVisible);
  }
  aValueRename.SetEnabled(s.Rename);
  aValueDuplicate.SetEnabled(s.Duplicate);
  aValueDelete.SetEnabled(s.Delete);
  aValueExport.SetEnabled(s.Export);
  aValueSaveBookmark.SetEnabled(s.SaveBookmark);
  aValueModify.SetEnabled(s.Modify);
}

// Panes ----------------------------------------------------------------------------------------------------

void TFrameRegistryBrowser::ShowPermissionsPane(bool show) {
  lvPermissions.SetVisible(show);
  splitterPermissions.SetVisible(show);
  panelKeys.Realign();
}

void TFrameRegistryBrowser::ShowDataPanes(bool show) {
  // They show only while a value is selected, which most starts never come to: their windows are made when
  // first shown rather than with the page, which spares every start of the program their cost.
  if (!show && !PageControl1.Handle()) return;
  if (!PageControl1.Handle()) {
    PageControl1.Create({.parent = &panelValues, .bounds = Bounds{0, 0, 300, 200}, .align = Align::Bottom});
    PageControl1.SetGivesWay(true);  // after the values, as the permissions after the keys
    tabDoc = &PageControl1.AddPage(std::make_unique<platform::win::TabSheet>(), L"Documentation");
    tabBinary = &PageControl1.AddPage(std::make_unique<platform::win::TabSheet>(), L"Binary");
    PageControl1.SetActivePage(tabDoc);
    CreateValueControls();
    splitterDocumentation.Create({.parent = &panelValues, .align = Align::Bottom});
  }
  bnSaveChanges.SetVisible(show);
  PageControl1.SetVisible(show);
  splitterDocumentation.SetVisible(show);
  panelValues.Realign();
}

void TFrameRegistryBrowser::RecordChange(const std::function<void(TRegistryChangeLog& log)>& record) {
  if (!FChangeLog) return;
  try {
    record(*FChangeLog);
  } catch (const std::exception& error) {
    // The statement and SQLite's words are for the debug log; the user learns what it means for the change.
    platform::win::Trace(L"[!] " + platform::Utf8ToWide(error.what()));
    platform::win::ShowError(L"The change was made, but it could not be recorded in the change log: " +
                             DataFileFailureText(error) + L".");
  }
}

void TFrameRegistryBrowser::ReloadPermissions() {
  // An unreadable key empties the list rather than showing the rules of the location before.
  LoadKeySecurityList(lvPermissions, FRootKey, FKeyPath, FBitness);
}

// Change monitor -----------------------------------------------------------------------------------------

void TFrameRegistryBrowser::StartMonitor() {
  if (FMonitor) {
    TraceLine("Killing old registry key monitor");
    FMonitor->Terminate();
  }
  TraceLine("Creating registry key monitor for " + TRegistryRootKeyHelper::ToLongNameUTF8(FRootKey) +
            TRegistryPathHelper::ToUTF8(FKeyPath));
  auto* monitor = new TRegistryChangeMonitorThread();  // frees itself when it ends
  monitor->FreeOnTerminate = true;
  monitor->FRootKey = FRootKey;
  monitor->FKeyPath = FKeyPath;
  monitor->FBitness = FBitness;
  monitor->FOnNotify = [this](TRegistryChangeMonitorThread& sender) { MonitorNotified(sender); };
  monitor->OnTerminate = [this](TRegistryChangeMonitorThread& sender) { MonitorTerminated(sender); };
  // The report and the notice go through the page's dispatch target: once the page is gone they are dropped.
  monitor->Synchronize = [token = FMonitorTarget.Token()](const std::function<void()>& call) {
    return token.Synchronize(call);
  };
  FMonitor = monitor;
  monitor->Start();
}

void TFrameRegistryBrowser::StopMonitor() {
  if (!FMonitor) return;
  TraceLine("Killing old registry key monitor");
  FMonitor->Terminate();
  FMonitor = nullptr;
}

TFrameRegistryBrowser::TRowsHeld::TRowsHeld(TFrameRegistryBrowser& page) : FPage(page) { ++FPage.FRowsHeld; }

TFrameRegistryBrowser::TRowsHeld::~TRowsHeld() {
  if (--FPage.FRowsHeld > 0 || !FPage.FReloadDeferred) return;
  FPage.FReloadDeferred = false;
  // The change reported meanwhile, shown now that no command holds a row.
  FPage.ReloadChangedValues();
}

void TFrameRegistryBrowser::ReloadChangedValues() {
  // Another program's change is no reason to move the keyboard: F5, Delete or the arrows pressed in the key
  // tree afterwards must still act on the keys.
  std::wstring valueName;
  if (auto* row = dynamic_cast<TRegistryValueListItem*>(lvValues.Selected())) valueName = row->FValueName;
  ReloadValues(valueName, false);
}

void TFrameRegistryBrowser::MonitorNotified(TRegistryChangeMonitorThread& sender) {
  // A monitor that was replaced may still report a change the page has already shown.
  if (&sender != FMonitor) return;
  if (FRowsHeld > 0) {
    FReloadDeferred = true;
    return;
  }
  // The shown key itself went: its node goes and the page shows the nearest key above it, as when the user meets
  // a key that is gone, but without a word, since the user did nothing.
  if (KeyIsMissing(FRootKey, FKeyPath, FBitness)) {
    ForgetMissingKey(FRootKey, FKeyPath, FBitness);
    return;
  }
  ReloadChangedValues();
  StartMonitor();
}

void TFrameRegistryBrowser::MonitorTerminated(TRegistryChangeMonitorThread& sender) {
  if (&sender == FMonitor) FMonitor = nullptr;
}
