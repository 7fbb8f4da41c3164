// The registry hive files of this machine (the running system's, other accounts', other Windows installations'
// and mounted snapshots), one process-wide list of them, their mounting and the names of their snapshot files.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "registry/RegistryHelpers.h"

// One hive file and where it is or would be mounted.
class TRegistryHive {
 public:
  std::wstring FFileName;         // full path of the hive file
  bool FLoaded = false;           // mounted (see UpdateLoaded)
  TRootKey FRootKey = 0;          // HKEY_LOCAL_MACHINE, HKEY_USERS, or HKEY_CURRENT_USER for the user's own
  bool FIsSnapshot = false;       // a saved snapshot mounted by a page
  std::wstring FKeyName;          // the key below FRootKey; empty for the current user's hive
  bool FIsRunningSystem = false;  // a configuration or profile hive of the running system

  // FLoaded := whether the mount key exists (an empty key name is the root itself, always there).
  void UpdateLoaded();
  // Mount and unmount: ERROR_SUCCESS or the Windows error code. FLoaded is read again from the registry
  // afterwards, so a hive whose mounting failed never counts as mounted.
  LONG Load();
  LONG Unload();
  // A hive the running system keeps mounted (its configuration hives, the default user's and the current
  // user's profile): it is neither mounted nor unmounted here; Unload refuses it with ERROR_BUSY.
  bool InUseBySystem() const;
  // Whether a key (a path with a leading backslash, below a root) lies in this hive: its top key or one below.
  bool HoldsKey(TRootKey rootKey, const std::wstring& keyPath) const;

  // A snapshot file name (no folder) for the local time now: SHA-1 of the hive's path, "-yyyymmdd-hhnnss".
  std::wstring GetSnapshotFileName() const;
  std::wstring GetSnapshotFileName(const SYSTEMTIME& localTime) const;
  // The mask (no folder) of every snapshot file name of this hive, including those that carry a "-n" suffix
  // because another snapshot was taken in the same second.
  std::wstring GetSnapshotFileMask() const;
  // Whether a file name (no folder) is one of those: the mask also finds what the system writes beside a hive
  // file once it has been mounted (its ".LOG1" and ".LOG2" transaction logs, its "{guid}.TM.blf" files).
  bool IsSnapshotFileName(std::wstring_view name) const;
};

// The time stamp part of a snapshot file name or path: everything after the first "-" of the file name.
std::wstring SnapshotTimeStamp(const std::wstring& snapshotFile);

// Where the searches look for hives. RunningSystem() gives this machine's places; tests point them elsewhere.
struct THiveSearchPlaces {
  std::wstring SystemConfigFolder;  // with a trailing backslash; empty: not searched
  TRootKey ProfileListRoot = kHkeyLocalMachine;
  std::wstring ProfileListPath;           // subkeys named by account SIDs give "ProfileImagePath"
  std::wstring CurrentUserProfileFolder;  // with a trailing backslash; empty: not searched
  wchar_t SystemDrive = L'C';             // never searched for other installations

  static THiveSearchPlaces RunningSystem();
};

class TRegistryHives {
 public:
  explicit TRegistryHives(THiveSearchPlaces places = THiveSearchPlaces::RunningSystem());
  TRegistryHives(const TRegistryHives&) = delete;
  TRegistryHives& operator=(const TRegistryHives&) = delete;

  // The process-wide list, searched on the first call and kept for the rest of the run.
  static TRegistryHives& Instance();

  // The five searches, in order; each hive file is listed once, by the first search that finds it.
  void FindAllHives();
  void FindCurrentSystemHives();
  void FindCurrentSystemOtherUserHives();
  void FindCurrentSystemCurrentUserHive();
  void FindOtherSystemHives();
  void FindOtherSystemUserHives();

  // The listed hive of that file (returned unchanged, whatever root and key were asked for), else a new one
  // appended to the list.
  TRegistryHive& AddHive(const std::wstring& fileName, TRootKey rootKey, const std::wstring& keyName);
  // A snapshot file of a hive as a hive of its own, to be mounted beside it (the hive's key name + "_Snap" +
  // the snapshot's time stamp, same root); listed when first asked for, and marked as a snapshot.
  TRegistryHive& AddSnapshotHive(const TRegistryHive& hive, const std::wstring& snapshotFile);
  // File names compare ignoring case.
  bool ContainsFile(const std::wstring& fileName) const;
  TRegistryHive* FindByFileName(const std::wstring& fileName) const;
  // The first hive of that root whose key name is the key path or the start of it up to a backslash (an empty
  // key name holds every path of its root); a leading backslash of the path is ignored.
  TRegistryHive* FindByKeyPath(TRootKey rootKey, const std::wstring& keyPath) const;
  // The hive that holds a key as the running system shows it: FindByKeyPath, where a key of HKEY_CURRENT_USER is
  // also found in the current user's hive when that is listed under HKEY_USERS with the user's SID. hiveRoot and
  // hivePath name the key below the root that hive is mounted at (the path without a leading backslash).
  TRegistryHive* FindHiveOfKey(TRootKey rootKey, const std::wstring& keyPath, TRootKey& hiveRoot,
                               std::wstring& hivePath) const;

  const std::vector<std::unique_ptr<TRegistryHive>>& Items() const { return FItems; }
  size_t Count() const { return FItems.size(); }
  const THiveSearchPlaces& Places() const { return FPlaces; }

  // The search steps (folders end with a backslash).
  void AddConfigFolderHives(const std::wstring& folder, bool runningSystem, const std::wstring& keyPrefix);
  void AddUserHive(const std::wstring& folder, bool runningSystem, const std::wstring& keyName);
  void AddUserFolderHives(const std::wstring& folder, bool runningSystem, const std::wstring& keyPrefix);
  void AddProfileHive(const std::wstring& sidText);

 private:
  // Drive letters C to W of other installations: fixed drives other than the system's.
  std::vector<wchar_t> OtherSystemDrives() const;

  THiveSearchPlaces FPlaces;
  std::vector<std::unique_ptr<TRegistryHive>> FItems;
};

// Makes another list the process-wide one while it lives (tests point the pages at fixture hives); the list
// that was in use before comes back afterwards.
class TScopedHiveList {
 public:
  explicit TScopedHiveList(TRegistryHives& list);
  TScopedHiveList(const TScopedHiveList&) = delete;
  TScopedHiveList& operator=(const TScopedHiveList&) = delete;
  ~TScopedHiveList();

 private:
  TRegistryHives* previous_;
};
