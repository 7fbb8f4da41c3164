// Hive mounting: privileges, RegLoadKeyW and RegUnLoadKeyW.
#include "registry/HiveLoadHelpers.h"

#include "registry/Registry.h"
#include "registry/Security.Dialogs.h"

namespace {

LONG LastErrorOr(LONG fallback) {
  const DWORD error = ::GetLastError();
  return error != ERROR_SUCCESS ? static_cast<LONG>(error) : fallback;
}

}  // namespace

LONG EnableHivePrivileges() {
  if (!EnableBackupPrivilege()) return LastErrorOr(ERROR_PRIVILEGE_NOT_HELD);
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
  if (!load) return ::RegUnLoadKeyW(root, keyName.c_str());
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
