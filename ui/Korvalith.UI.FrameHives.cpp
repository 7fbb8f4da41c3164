// The hives page: layout, actions and menus, the hive and snapshot rows, and the commands that mount,
// unmount, open and save hives and their snapshots.
#include "ui/Korvalith.UI.FrameHives.h"

#include <shellapi.h>

#include <algorithm>

#include "platform/FileIO.h"
#include "platform/Utf8.h"
#include "platform/win/Prompts.h"
#include "platform/win/WinUtil.h"
#include "registry/HiveLoadHelpers.h"
#include "registry/Registry.Enhanced.h"
#include "registry/Registry.Hives.List.h"
#include "store/SnapshotComments.h"
#include "ui/Korvalith.UI.Pictures.h"
#include "ui/ListViewGroups.h"

using platform::win::Action;
using platform::win::Align;
using platform::win::FileAction;
using platform::win::InitAction;
using platform::win::ListItem;

namespace {

// Pictures: 0 a hive of the running system, 1 save a copy, 2 save a snapshot, 3 add a hive, 4 open, 5 mounted
// (and mount), 6 not mounted (and unmount), 7 below HKEY_LOCAL_MACHINE, 8 below HKEY_CURRENT_USER or
// HKEY_USERS, 9 a snapshot.
constexpr int kImageRunningSystem = 0, kImageMounted = 5, kImageNotMounted = 6, kImageMachine = 7, kImageUsers = 8,
              kImageSnapshot = 9;

// Shows the error through the current prompts object, with an error icon and a single OK button; a
// null owner gives a box with no owner window.
void ErrorBox(HWND owner, const std::wstring& text, const std::wstring& caption) {
  platform::win::CurrentPrompts().MessageBox(owner, text, caption, MB_ICONERROR | MB_OK);
}

// A row that is not in a list yet has no owner, and its error boxes then get a null owner handle.
HWND OwnerOf(const ListItem& row) {
  return row.Owner() ? row.Owner()->Handle() : nullptr;
}

std::wstring FileNamePart(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Keeps the trailing separator, so "C:\Snaps\a.hiv" gives "C:\Snaps\"; a path with no separator
// gives an empty folder.
std::wstring FolderPart(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

}  // namespace

// Without a hive, every action except Mount snapshot is off. Mount and Unmount are never both on:
// an unloaded hive offers Mount, a loaded one Unmount. Mount snapshot depends only on whether a
// snapshot row is selected.
THiveActionState HiveActionState(const TRegistryHive* hive, bool snapshotSelected) {
  THiveActionState s;
  s.SaveSnapshot = s.SaveHiveCopyAs = s.Open = hive != nullptr;
  // The hives the running system keeps mounted are neither mounted nor unmounted here.
  if (hive && !hive->InUseBySystem()) {
    s.Mount = !hive->FLoaded;
    s.Unmount = !s.Mount;
  }
  s.MountSnapshot = snapshotSelected;
  return s;
}

// Running-system hives split by root: HKEY_LOCAL_MACHINE goes to System, any other root to Users.
// Every other hive is either a snapshot or external.
THiveGroup HiveGroup(const TRegistryHive& hive) {
  if (hive.FIsRunningSystem) return hive.FRootKey == kHkeyLocalMachine ? hgSystem : hgUsers;
  return hive.FIsSnapshot ? hgSnapshots : hgExternal;
}

// Hive rows ---------------------------------------------------------------------------------------------------

void TRegistryHiveListItem::SetHive(TRegistryHive& hive) {
  // The row keeps only a pointer to the hive and fills its texts and pictures from it at once.
  FHive = &hive;
  UpdateRow();
}

void TRegistryHiveListItem::UpdateRow() {
  if (!FHive) return;
  TRegistryHive& hive = *FHive;
  // Refreshes the loaded flag first, because the Mounted text and the row's picture below read it.
  hive.UpdateLoaded();
  caption = hive.FFileName;
  // Grows to at least four sub-items, so indexes 0 to 3 are valid, and never shrinks a longer
  // list.
  subItems.resize(std::max<size_t>(subItems.size(), 4));
  subItems[0] = RootKeyToLongName(hive.FRootKey);
  // An empty key name shows as "\"; otherwise the name is wrapped in backslashes, so "Foo" shows
  // as "\Foo\".
  subItems[1] = hive.FKeyName.empty() ? L"\\" : L"\\" + hive.FKeyName + L"\\";
  subItems[2] = hive.FLoaded ? L"True" : L"False";
  // Only a placeholder: UpdateSnapshotCount writes the real count on the next line.
  subItems[3] = L"0";
  UpdateSnapshotCount();
  // For any other root, FKeyImage keeps whatever value it had before.
  if (hive.FRootKey == kHkeyLocalMachine)
    FKeyImage = kImageMachine;
  else if (hive.FRootKey == kHkeyCurrentUser || hive.FRootKey == kHkeyUsers)
    FKeyImage = kImageUsers;
  // The running-system picture wins over the mounted state.
  if (hive.FIsRunningSystem)
    imageIndex = kImageRunningSystem;
  else
    imageIndex = hive.FLoaded ? kImageMounted : kImageNotMounted;
  // The row is moved only when its group differs from the hive's current one.
  if (GetListItemGroupId(this) != HiveGroup(hive)) SetListItemGroupId(this, HiveGroup(hive));
  Update();
}

void TRegistryHiveListItem::UpdateSnapshotCount() {
  // Lists the hive's snapshot files again. A row without a hive gets an empty list and a count of
  // "0".
  FSnapshots = FHive ? ListSnapshotFiles(*FHive) : std::vector<std::wstring>();
  subItems.resize(std::max<size_t>(subItems.size(), 4));
  subItems[3] = std::to_wstring(FSnapshots.size());
}

void TRegistryHiveListItem::Mount() {
  if (!FHive) return;
  // On failure the error text goes to a box. The row is updated either way, so it shows the hive's
  // real state afterwards.
  if (const LONG result = FHive->Load(); result != ERROR_SUCCESS)
    ErrorBox(OwnerOf(*this), platform::SystemErrorText(static_cast<DWORD>(result)), kHiveMountingErrorCaption);
  UpdateRow();
}

void TRegistryHiveListItem::Unmount() {
  if (!FHive) return;
  if (const LONG result = FHive->Unload(); result != ERROR_SUCCESS)
    ErrorBox(OwnerOf(*this), platform::SystemErrorText(static_cast<DWORD>(result)), kHiveUnmountingErrorCaption);
  UpdateRow();
}

// Column 2 is the Key column, which shows the root's picture; the other columns use the default.
int TRegistryHiveListItem::ColumnImage(int column) const {
  return column == 2 ? FKeyImage : ListItem::ColumnImage(column);
}

// Snapshot rows -----------------------------------------------------------------------------------------------

void TRegistryHiveSnapshotListItem::SetFileName(const std::wstring& fileName) {
  // The caption is a date text derived from the file name; the sub-items hold the bare file name
  // and its stored comment.
  FFileName = fileName;
  FName = FileNamePart(fileName);
  caption = SnapshotFileNameToDateText(fileName);
  subItems.resize(std::max<size_t>(subItems.size(), 2));
  subItems[0] = FName;
  subItems[1] = GetSnapshotComment(fileName);
}

// Page --------------------------------------------------------------------------------------------------------

TFrameHiveList::TFrameHiveList(platform::win::Window* owner)
    : ilHives(PictureList(TPictureList::Hives, 16)),
      ilHivesToolbar(PictureList(TPictureList::Hives, 24)),
      aSaveHiveCopyAs(FileAction::Kind::Save),
      aFileMountNewHive(FileAction::Kind::Open) {
  // Actions come before the menus and the toolbar, which add them as items and buttons.
  Create(owner);
  SetFont(platform::win::MakeFont(L"Work Sans", 9));
  CreateActions();
  CreateMenus();
  CreateControls();
}

TFrameHiveList::~TFrameHiveList() {
  // The lists go before the rows' actions and menus they refer to.
  Destroy();
}

void TFrameHiveList::CreateActions() {
  InitAction(aSaveHiveCopyAs, L"Save a copy as...", L"File", 1, false);
  InitAction(aSaveSnapshot, L"Save snapshot", L"File", 2, false);
  // Ctrl+O stays File > Import's: the window's shortcuts go first, so the key would never reach this action
  // while its menu item showed it.
  InitAction(aFileMountNewHive, L"Add hive...", L"File", 3, true);
  InitAction(aOpen, L"Open", L"File", 4, false);
  InitAction(aMount, L"Mount", L"File", 5, false);
  InitAction(aUnmount, L"Unmount", L"File", 6, true);
  // The snapshot action has no category and no picture; it is used only in the snapshot list's
  // menu.
  InitAction(aMountSnapshot, L"Mount snapshot", L"", -1, true);
  aSaveHiveCopyAs.SetHint(L"Save As");
  aSaveHiveCopyAs.dialog.filter = L"All files (*.*)|*.*";
  aFileMountNewHive.SetHint(L"Open");
  aFileMountNewHive.dialog.filter = L"All files (*.*)|*.*";

  // Presets the save dialog to the selected hive's file name. With no selection, the dialog keeps
  // the name it had before.
  aSaveHiveCopyAs.onBeforeExecute = [this] {
    if (TRegistryHiveListItem* row = SelectedHiveRow())
      aSaveHiveCopyAs.dialog.fileName = FileNamePart(row->FHive->FFileName);
  };
  // Without a selected row, SaveHiveFile returns false and nothing is saved.
  aSaveHiveCopyAs.onAccept = [this](const std::wstring& fileName) { SaveHiveFile(SelectedHiveRow(), fileName); };
  aSaveSnapshot.onExecute = [this] { SaveSnapshot(SelectedHiveRow()); };
  aFileMountNewHive.onAccept = [this](const std::wstring& fileName) { AddHiveFile(fileName); };
  aOpen.onExecute = [this] { OpenHive(SelectedHiveRow()); };
  aMount.onExecute = [this] { MountHiveItem(SelectedHiveRow()); };
  aUnmount.onExecute = [this] { UnmountHiveItem(SelectedHiveRow()); };
  aMountSnapshot.onExecute = [this] { MountSnapshot(SelectedHiveRow(), SelectedSnapshotRow()); };

  alHives.SetImages(&ilHives);
  alHives.Add({&aSaveHiveCopyAs, &aSaveSnapshot, &aFileMountNewHive, &aOpen, &aMount, &aUnmount, &aMountSnapshot});
  AddActionList(&alHives);
}

void TFrameHiveList::CreateMenus() {
  pmHives.Add(aOpen);
  pmHives.AddSeparator();
  pmHives.Add(aMount);
  pmHives.Add(aUnmount);
  pmHives.AddSeparator();
  pmHives.Add(aFileMountNewHive);
  pmHives.AddSeparator();
  pmHives.Add(aSaveSnapshot);
  pmHives.Add(aSaveHiveCopyAs);
  pmHives.SetImages(&ilHives);
  // Each menu refreshes the actions just before it opens, so their enabled state matches the
  // current selection and mounted state.
  pmHives.onPopup = [this] { UpdateActions(); };
  pmSnapshots.Add(aMountSnapshot);
  pmSnapshots.SetImages(&ilHives);
  pmSnapshots.onPopup = [this] { UpdateActions(); };
}

void TFrameHiveList::CreateControls() {
  toolbarBookmarks.Create({.parent = this, .align = Align::Top, .images = &ilHivesToolbar});
  toolbarBookmarks.AddButton(aSaveSnapshot);
  toolbarBookmarks.AddButton(aFileMountNewHive);
  toolbarBookmarks.AddButton(aSaveHiveCopyAs);
  toolbarBookmarks.AddSeparator();
  toolbarBookmarks.AddButton(aOpen);
  toolbarBookmarks.AddSeparator();
  toolbarBookmarks.AddButton(aMount);
  toolbarBookmarks.AddButton(aUnmount);

  // Bottom-aligned controls are stacked from the bottom in creation order: the list, then its splitter.
  lvSnapshots.Create(
      {.parent = this,
       .bounds = {0, 0, 300, 200},
       .align = Align::Bottom,
       .columns = {{L"Timestamp", 130, 0, true}, {L"Filename", 200, 0, true}, {L"Comment", 200, 0, true}},
       .smallImages = &ilHives,
       .border = false});
  // The snapshot list and its splitter stay hidden until a hive that has snapshots is selected
  // (see ShowSnapshotsOf).
  lvSnapshots.SetPopupMenu(&pmSnapshots);
  lvSnapshots.SetVisible(false);
  lvSnapshots.onSelectItem = [this](ListItem& item, bool selected) { lvSnapshotsSelectItem(item, selected); };
  splitterSnapshots.Create({.parent = this, .align = Align::Bottom});
  splitterSnapshots.SetVisible(false);

  // Created after the bottom-aligned controls, the hive list takes the remaining client area.
  lvHives.Create({.parent = this,
                  .align = Align::Client,
                  .columns = {{L"Filename", 350},
                              {L"Parent", 100, 0, true},
                              {L"Key", 100, 0, true},
                              {L"Mounted", 64, 64},
                              {L"Snapshots", 80, 72, false, true}},
                  .smallImages = &ilHives,
                  .border = false,
                  // The "Key" column shows a picture of its own.
                  .virtualRows = true,
                  .subItemImages = true});
  lvHives.SetPopupMenu(&pmHives);
  lvHives.onSelectItem = [this](ListItem& item, bool selected) { lvHivesSelectItem(item, selected); };
  lvHives.onDoubleClick = [this] { lvHivesDblClick(); };
  Realign();
}

// Rows and selection --------------------------------------------------------------------------------------------

TRegistryHiveListItem* TFrameHiveList::SelectedHiveRow() const {
  // Yields null when nothing is selected or the selected row is of another type.
  return dynamic_cast<TRegistryHiveListItem*>(lvHives.Selected());
}

TRegistryHiveSnapshotListItem* TFrameHiveList::SelectedSnapshotRow() const {
  // The snapshot list belongs to the selected hive; hidden, it offers nothing.
  if (!lvSnapshots.Visible()) return nullptr;
  return dynamic_cast<TRegistryHiveSnapshotListItem*>(lvSnapshots.Selected());
}

// A linear search by hive address; at most one row refers to a given hive.
TRegistryHiveListItem* TFrameHiveList::FindHiveRow(const TRegistryHive& hive) const {
  for (const auto& item : lvHives.Items())
    if (auto* row = dynamic_cast<TRegistryHiveListItem*>(item.get()); row && row->FHive == &hive) return row;
  return nullptr;
}

// The update scope closes before LimitKeyColumn, so the Key column has already been sized to the
// new texts when it is capped.
TRegistryHiveListItem& TFrameHiveList::AddHiveRow(TRegistryHive& hive) {
  TRegistryHiveListItem* row = nullptr;
  {
    // Filled inside the update: the columns sized to their texts take the new row's texts in when it ends.
    platform::win::ListUpdateScope update(lvHives);
    // The list takes ownership of the row; the returned reference stays valid while the row is
    // listed.
    row = &static_cast<TRegistryHiveListItem&>(lvHives.Add(std::make_unique<TRegistryHiveListItem>()));
    row->SetHive(hive);
  }
  LimitKeyColumn();
  return *row;
}

// Caps the Key column at 300 pixels, scaled by ScaleByDpi, so that long key names do not push the
// other columns aside.
void TFrameHiveList::LimitKeyColumn() {
  if (lvHives.ColumnWidth(2) > platform::win::ScaleByDpi(300))
    lvHives.SetColumnWidth(2, platform::win::ScaleByDpi(300));
}

// Clear destroys the rows, so the selection is remembered by hive address, not by row, and
// selected again once the list is rebuilt.
void TFrameHiveList::RefreshHives() {
  const TRegistryHiveListItem* selected = SelectedHiveRow();
  const TRegistryHive* selectedHive = selected ? selected->FHive : nullptr;
  {
    platform::win::ListUpdateScope update(lvHives);
    lvHives.Clear();
    // Group ids are the THiveGroup values that HiveGroup gives, so each row lands under its own
    // header.
    for (const auto& [id, header] :
         {std::pair{hgSystem, L"System"}, {hgUsers, L"Users"}, {hgExternal, L"External"}, {hgSnapshots, L"Snapshots"}})
      InsertListViewGroup(&lvHives, header, id);
    EnableListViewGroupView(lvHives.Handle(), static_cast<WPARAM>(-1));
    for (const auto& hive : TRegistryHives::Instance().Items()) AddHiveRow(*hive);
  }
  LimitKeyColumn();
  // A hive that is no longer listed leaves nothing selected, and the snapshot list then hides.
  TRegistryHiveListItem* row = selectedHive ? FindHiveRow(*selectedHive) : nullptr;
  if (row) lvHives.SelectItem(row);
  ShowSnapshotsOf(SelectedHiveRow());
  UpdateActions();
}

// UpdateRow refreshes the selected hive's loaded flag and snapshot files first, so the enabled
// states reflect the registry and the disk as they are now.
void TFrameHiveList::UpdateActions() {
  TRegistryHiveListItem* row = SelectedHiveRow();
  if (row) row->UpdateRow();
  const THiveActionState state = HiveActionState(row ? row->FHive : nullptr, SelectedSnapshotRow() != nullptr);
  aSaveSnapshot.SetEnabled(state.SaveSnapshot);
  aSaveHiveCopyAs.SetEnabled(state.SaveHiveCopyAs);
  aOpen.SetEnabled(state.Open);
  aMount.SetEnabled(state.Mount);
  aUnmount.SetEnabled(state.Unmount);
  aMountSnapshot.SetEnabled(state.MountSnapshot);
}

// Uses the snapshot files found at the row's last UpdateSnapshotCount. Visibility and layout
// change only when the list must appear or disappear; while it is hidden, SelectedSnapshotRow
// offers nothing.
void TFrameHiveList::ShowSnapshotsOf(TRegistryHiveListItem* row) {
  const bool show = row && !row->FSnapshots.empty();
  if (show) FillSnapshotList(row, row->FSnapshots, lvSnapshots);
  if (show == lvSnapshots.Visible()) return;
  lvSnapshots.SetVisible(show);
  splitterSnapshots.SetVisible(show);
  Realign();
}

// Clears the target and adds one snapshot row per path, in the given order, each with the snapshot
// picture.
void TFrameHiveList::FillSnapshotList(TRegistryHiveListItem* hiveRow, const std::vector<std::wstring>& paths,
                                      platform::win::ListView& target) {
  (void)hiveRow;
  platform::win::ListUpdateScope update(target);
  target.Clear();
  for (const std::wstring& path : paths) {
    auto& row =
        static_cast<TRegistryHiveSnapshotListItem&>(target.Add(std::make_unique<TRegistryHiveSnapshotListItem>()));
    row.SetFileName(path);
    row.imageIndex = kImageSnapshot;
  }
}

// UpdateActions runs first: its UpdateRow renews the row's snapshot files, which ShowSnapshotsOf
// then lists.
void TFrameHiveList::lvHivesSelectItem(ListItem&, bool) {
  UpdateActions();
  ShowSnapshotsOf(SelectedHiveRow());
}

void TFrameHiveList::lvSnapshotsSelectItem(ListItem&, bool) {
  UpdateActions();
}

// Opening does nothing when no hive row is selected.
void TFrameHiveList::lvHivesDblClick() {
  aOpen.Execute();
}

// Commands ------------------------------------------------------------------------------------------------------

void TFrameHiveList::DoOpenLocation(TRootKey root, const std::wstring& keyPath, const std::wstring& valueName,
                                    TRegistryBitness bitness) {
  // With no handler set, nothing happens.
  if (OnOpenLocation) OnOpenLocation(root, keyPath, valueName, bitness);
}

void TFrameHiveList::OpenHive(TRegistryHiveListItem* row) {
  if (!row || !row->FHive) return;
  const std::wstring& keyName = row->FHive->FKeyName;
  // Opens the hive's key in the same "\Key\" form as the row shows, in the system bitness.
  DoOpenLocation(row->FHive->FRootKey, keyName.empty() ? L"\\" : L"\\" + keyName + L"\\", L"", rbSystem);
}

void TFrameHiveList::MountHiveItem(TRegistryHiveListItem* row) {
  if (!row) return;
  row->Mount();
  UpdateActions();
}

void TFrameHiveList::UnmountHiveItem(TRegistryHiveListItem* row) {
  if (!row) return;
  // Both notifications fire around the unload, even when the unload fails.
  if (row->FHive && OnUnmounting) OnUnmounting(*row->FHive);
  row->Unmount();
  if (row->FHive && OnUnmounted) OnUnmounted(*row->FHive);
  UpdateActions();
}

void TFrameHiveList::ShowErrorBox(const std::wstring& text, const std::wstring& caption) const {
  ErrorBox(Handle(), text, caption);
}

// The save privilege is enabled first. A key name longer than one character is opened read-only in
// the 64-bit view and saved; otherwise the root key itself is saved. RegSaveKeyExW fails when the
// target file already exists.
bool TFrameHiveList::SaveHiveFile(TRegistryHiveListItem* row, const std::wstring& fileName) {
  if (!row || !row->FHive) return false;
  const TRegistryHive& hive = *row->FHive;
  const std::wstring saveError = L"Unable to save hive file:\r\n";
  if (const LONG privileges = EnableHiveSavePrivilege(); privileges != ERROR_SUCCESS) {
    ShowErrorBox(saveError + platform::SystemErrorText(static_cast<DWORD>(privileges)), L"Error");
    return false;
  }
  LONG result = ERROR_SUCCESS;
  if (hive.FKeyName.size() > 1) {
    TRegistryEnhanced registry(KEY_READ | KEY_WOW64_64KEY);
    registry.SetRootKey(hive.FRootKey);
    if (!registry.OpenKey(hive.FKeyName, false)) {
      ShowErrorBox(L"Unable to open key to create hive file.", L"Error");
      return false;
    }
    result = ::RegSaveKeyExW(registry.CurrentKey(), fileName.c_str(), nullptr, REG_LATEST_FORMAT);
  } else {
    result = ::RegSaveKeyExW(RootKeyHandle(hive.FRootKey), fileName.c_str(), nullptr, REG_LATEST_FORMAT);
  }
  if (result != ERROR_SUCCESS) {
    ShowErrorBox(saveError + platform::SystemErrorText(static_cast<DWORD>(result)), L"Error");
    return false;
  }
  return true;
}

// Gets a new snapshot path, creates its folder, saves the hive there, and only then asks for a
// comment. Cancelling the prompt leaves the snapshot without a comment.
void TFrameHiveList::SaveSnapshot(TRegistryHiveListItem* row) {
  if (!row || !row->FHive) return;
  const std::wstring path = GetNewSnapshotFilePath(*row->FHive);
  // ForceDirectories reports its failure through the last error, which supplies the message text.
  if (!platform::ForceDirectories(FolderPart(path))) {
    ShowErrorBox(L"Unable to create the snapshot folder \"" + FolderPart(path) + L"\":\r\n" +
                     platform::SystemErrorText(::GetLastError()),
                 L"Error");
    return;
  }
  if (!SaveHiveFile(row, path)) {
    // The name was free before: whatever a failed save left there is no snapshot.
    ::DeleteFileW(path.c_str());
    return;
  }
  std::wstring comment;
  if (platform::win::InputQuery(L"Snapshot comment", L"Please enter a comment to describe the snapshot:", comment)) {
    try {
      SetSnapshotComment(path, comment);
    } catch (const std::exception& error) {
      ShowErrorBox(L"Unable to save the snapshot comment:\r\n" + platform::Utf8ToWide(error.what()), L"Error");
    }
  }
  // Recounts the row's snapshots, and refreshes the visible list only when this row is the
  // selected one.
  row->UpdateRow();
  if (row->Selected()) ShowSnapshotsOf(row);
}

void TFrameHiveList::MountSnapshot(TRegistryHiveListItem* hiveRow, TRegistryHiveSnapshotListItem* snapshotRow) {
  if (!hiveRow || !hiveRow->FHive || !snapshotRow) return;
  // The snapshot's hive entry may already be listed if it was mounted before; FindHiveRow then
  // finds its existing row.
  TRegistryHive& snapshot = TRegistryHives::Instance().AddSnapshotHive(*hiveRow->FHive, snapshotRow->FFileName);
  // A snapshot mounted before has its row already; one row per hive.
  TRegistryHiveListItem* row = FindHiveRow(snapshot);
  if (!row) row = &AddHiveRow(snapshot);
  // Reads the loaded state from the registry. An already mounted snapshot is only refreshed, not
  // loaded a second time.
  snapshot.UpdateLoaded();
  if (snapshot.FLoaded) {
    row->UpdateRow();
    UpdateActions();
    return;
  }
  MountHiveItem(row);
}

void TFrameHiveList::AddHiveFile(const std::wstring& fileName) {
  TRegistryHives& hives = TRegistryHives::Instance();
  // A file that is already listed is not added again; its row is selected instead.
  if (TRegistryHive* listed = hives.FindByFileName(fileName)) {
    if (TRegistryHiveListItem* row = FindHiveRow(*listed)) lvHives.SelectItem(row);
    return;
  }
  // Mounted below HKEY_USERS under the file's name, made unique among the listed hives and the keys there.
  const std::wstring base = FileNamePart(fileName);
  std::wstring keyName = base;
  // Tries the bare name, then "_2", "_3" and so on, until no listed hive and no existing key under
  // HKEY_USERS uses it; "a.dat" taken gives "a.dat_2".
  for (int n = 2; hives.FindByKeyPath(kHkeyUsers, keyName) || HiveKeyExists(kHkeyUsers, keyName); ++n)
    keyName = base + L"_" + std::to_wstring(n);
  // Listed only once it is mounted: hives are never taken off the list, and a file that is no hive would stay
  // there for good.
  if (const LONG result = LoadHiveKey(kHkeyUsers, keyName, fileName); result != ERROR_SUCCESS) {
    ShowErrorBox(L"Unable to mount \"" + fileName + L"\":\r\n" + platform::SystemErrorText(static_cast<DWORD>(result)),
                 kHiveMountingErrorCaption);
    return;
  }
  // The list entry is created only after a successful load; its new row is then selected and the
  // actions updated.
  TRegistryHiveListItem& row = AddHiveRow(hives.AddHive(fileName, kHkeyUsers, keyName));
  lvHives.SelectItem(&row);
  UpdateActions();
}
