// The hives page, the hive manager: every hive file the hive list knows, where it is or would be mounted and
// whether it is; opening, mounting and unmounting hives, saving copies and dated snapshots with comments, and
// mounting a snapshot beside its hive.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/win/Action.h"
#include "platform/win/ImageList.h"
#include "platform/win/ListView.h"
#include "platform/win/Menu.h"
#include "platform/win/Panel.h"
#include "platform/win/Splitter.h"
#include "platform/win/ToolBar.h"
#include "registry/RegistryHelpers.h"

class TRegistryHive;
class TRegistryHives;

// The groups of the hive list, by id.
enum THiveGroup : int { hgSystem = 0, hgUsers = 1, hgExternal = 2, hgSnapshots = 3 };

// Which of the page's actions are enabled for the selected hive (nullptr: no hive row) and whether a snapshot
// row is selected. The hive's mounted state must be fresh.
struct THiveActionState {
  bool SaveSnapshot = false, SaveHiveCopyAs = false, Open = false, Mount = false, Unmount = false,
       MountSnapshot = false;
  bool operator==(const THiveActionState&) const = default;
};
THiveActionState HiveActionState(const TRegistryHive* hive, bool snapshotSelected);

// Where a hive's row goes and the picture it shows.
THiveGroup HiveGroup(const TRegistryHive& hive);

// A row of the hive list; the hive belongs to the process-wide hive list.
class TRegistryHiveListItem : public platform::win::ListItem {
 public:
  TRegistryHive* FHive = nullptr;
  std::vector<std::wstring> FSnapshots;  // full paths of the hive's snapshots, as last listed

  void SetHive(TRegistryHive& hive);
  // Reads the hive's mounted state and snapshots again and shows them.
  void UpdateRow();
  void UpdateSnapshotCount();
  // Mount and unmount, each with its error box on failure; the row is refreshed either way.
  void Mount();
  void Unmount();

  int ColumnImage(int column) const override;

 private:
  int FKeyImage = -1;  // the picture of the "Key" column
};

// A row of the snapshot list.
class TRegistryHiveSnapshotListItem : public platform::win::ListItem {
 public:
  std::wstring FFileName;  // full path of the snapshot file
  std::wstring FName;      // its file name part

  void SetFileName(const std::wstring& fileName);
};

class TFrameHiveList : public platform::win::Frame {
 public:
  // Root key, key path, value name, view.
  using TOpenLocationEvent = std::function<void(TRootKey root, const std::wstring& keyPath,
                                                const std::wstring& valueName, TRegistryBitness bitness)>;

  // Builds the page as a child of its owner (a tab sheet), which it fills.
  explicit TFrameHiveList(platform::win::Window* owner);
  ~TFrameHiveList() override;

  // Rebuilds the hive list from the process-wide hive list; the selected hive stays selected.
  void RefreshHives();
  void UpdateActions();
  void FillSnapshotList(TRegistryHiveListItem* hiveRow, const std::vector<std::wstring>& paths,
                        platform::win::ListView& target);
  // Each does nothing without its row(s).
  void OpenHive(TRegistryHiveListItem* row);
  void DoOpenLocation(TRootKey root, const std::wstring& keyPath, const std::wstring& valueName,
                      TRegistryBitness bitness);
  void MountHiveItem(TRegistryHiveListItem* row);
  void UnmountHiveItem(TRegistryHiveListItem* row);
  // Saves the hive to a file; false (after an error box) when that failed.
  bool SaveHiveFile(TRegistryHiveListItem* row, const std::wstring& fileName);
  // Saves a new snapshot of the hive and, once it is saved, asks for its comment.
  void SaveSnapshot(TRegistryHiveListItem* row);
  void MountSnapshot(TRegistryHiveListItem* hiveRow, TRegistryHiveSnapshotListItem* snapshotRow);
  // Lists a hive file the user chose (under HKEY_USERS, named after the file) and mounts it.
  void AddHiveFile(const std::wstring& fileName);

  TRegistryHiveListItem* SelectedHiveRow() const;
  TRegistryHiveSnapshotListItem* SelectedSnapshotRow() const;
  TRegistryHiveListItem* FindHiveRow(const TRegistryHive& hive) const;

  // Handlers.
  void lvHivesSelectItem(platform::win::ListItem& item, bool selected);
  void lvHivesDblClick();
  void lvSnapshotsSelectItem(platform::win::ListItem& item, bool selected);

  TOpenLocationEvent OnOpenLocation;
  // Around an unmount: the program's own handles on the hive's keys go before (the system refuses to unmount a
  // hive while a handle to its top key is open), and the pages that showed its keys follow after.
  std::function<void(const TRegistryHive& hive)> OnUnmounting, OnUnmounted;

  // Images: rows and menus, and the same pictures larger for the tool bar.
  platform::win::ImageList& ilHives;
  platform::win::ImageList& ilHivesToolbar;
  platform::win::ActionList alHives;
  platform::win::FileAction aSaveHiveCopyAs;
  platform::win::Action aSaveSnapshot;
  platform::win::FileAction aFileMountNewHive;
  platform::win::Action aOpen;
  platform::win::Action aMount;
  platform::win::Action aUnmount;
  platform::win::Action aMountSnapshot;
  platform::win::PopupMenu pmHives;
  platform::win::PopupMenu pmSnapshots;

  platform::win::ToolBar toolbarBookmarks;
  platform::win::ListView lvSnapshots;
  platform::win::Splitter splitterSnapshots;
  platform::win::ListView lvHives;

 private:
  void CreateActions();
  void CreateMenus();
  void CreateControls();
  // Shows the selected row's snapshots below the list, or hides the list when it has none (or no row).
  void ShowSnapshotsOf(TRegistryHiveListItem* row);
  TRegistryHiveListItem& AddHiveRow(TRegistryHive& hive);
  // The "Key" column, sized to its texts, is at most 300 pixels wide.
  void LimitKeyColumn();
  // An error box of this page: error icon, OK.
  void ShowErrorBox(const std::wstring& text, const std::wstring& caption) const;
};

// The error box captions of mounting and unmounting.
inline constexpr wchar_t kHiveMountingErrorCaption[] = L"Registry Hive Mounting Error";
inline constexpr wchar_t kHiveUnmountingErrorCaption[] = L"Registry Hive Unmounting Error";
