// Hive mounting: privileges, RegLoadKeyW and RegUnLoadKeyW.
#include "registry/HiveLoadHelpers.h"

#include "registry/Registry.h"
#include "registry/Security.Dialogs.h"

namespace {

// The system refuses to unmount a hive while any handle to its top key is open, and reports that as access
// denied. A key monitor told to stop lets go of its key within its wait slice (100 ms) and a worker's last
// probe within moments: the refusal is tried again for a while before it stands.
constexpr DWORD kUnloadRetryMs = 25;
constexpr int kUnloadTries = 20;

LONG UnloadOnceHandlesAreClosed(HKEY root, const std::wstring& keyName) {
  LONG result = ::RegUnLoadKeyW(root, keyName.c_str());
  for (int retry = 1; result == ERROR_ACCESS_DENIED && retry < kUnloadTries; ++retry) {
    ::Sleep(kUnloadRetryMs);
    result = ::RegUnLoadKeyW(root, keyName.c_str());
  }
  return result;
}

LONG LastErrorOr(LONG fallback) {
  const DWORD error = ::GetLastError();
  return error != ERROR_SUCCESS ? static_cast<LONG>(error) : fallback;
}

}  // namespace

LONG EnableHiveSavePrivilege() {
  return EnableBackupPrivilege() ? ERROR_SUCCESS : LastErrorOr(ERROR_PRIVILEGE_NOT_HELD);
}

LONG EnableHivePrivileges() {
  if (const LONG backup = EnableHiveSavePrivilege(); backup != ERROR_SUCCESS) return backup;
  if (!EnablePrivilege("SeRestorePrivilege")) return LastErrorOr(ERROR_PRIVILEGE_NOT_HELD);
  return ERROR_SUCCESS;
}

bool HiveKeyExists(TRootKey rootKey, const std::wstring& keyName) {
  TRegistry registry;
  registry.SetRootKey(rootKey);
  return registry.KeyExists(keyName);
}

LONG LoadOrUnloadHiveKey(TRootKey rootKey, const std::wstring& keyName, const std::wstring& fileName, bool load) {
  // A hive is always mounted below a root, never as the root itself; Wine would take an empty name for the
  // root and, when unloading, delete everything below it.
  if (keyName.empty()) return ERROR_INVALID_PARAMETER;
  if (const LONG privileges = EnableHivePrivileges(); privileges != ERROR_SUCCESS) return privileges;
  const HKEY root = RootKeyHandle(rootKey);
  if (!load) return UnloadOnceHandlesAreClosed(root, keyName);
  const bool existedBefore = HiveKeyExists(rootKey, keyName);
  const LONG result = ::RegLoadKeyW(root, keyName.c_str(), fileName.c_str());
  // Wine creates the mount key before it reads the file and keeps it when the file is no hive: an empty key
  // left behind by a failed load would pass for a mounted hive.
  if (result != ERROR_SUCCESS && !existedBefore && HiveKeyExists(rootKey, keyName))
    ::RegDeleteKeyW(root, keyName.c_str());
  return result;
}

LONG LoadHiveKey(TRootKey rootKey, const std::wstring& keyName, const std::wstring& fileName) {
  return LoadOrUnloadHiveKey(rootKey, keyName, fileName, true);
}

LONG UnloadHiveKey(TRootKey rootKey, const std::wstring& keyName, const std::wstring& fileName) {
  return LoadOrUnloadHiveKey(rootKey, keyName, fileName, false);
}
