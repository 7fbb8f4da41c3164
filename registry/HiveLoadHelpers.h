// Mounting a hive file at a key of HKEY_LOCAL_MACHINE or HKEY_USERS and unmounting it again, with the token
// privileges that both need, and the one that saving a hive needs.
#pragma once
#include <windows.h>

#include <string>

#include "registry/RegistryHelpers.h"

// Enables the backup and the restore privilege of the process, which mounting and unmounting need; ERROR_SUCCESS,
// or the system's error code of the privilege that could not be enabled (ERROR_NOT_ALL_ASSIGNED when the account
// does not hold it).
LONG EnableHivePrivileges();
// Enables the backup privilege alone, which is all that saving a hive to a file needs: an account that may back
// up but not restore can still save copies and snapshots. Results as above.
LONG EnableHiveSavePrivilege();

// Each gives ERROR_SUCCESS or the Windows error code of the failed step: enabling the privileges, or the
// registry call itself. The file name is not needed for unloading.
LONG LoadHiveKey(TRootKey rootKey, const std::wstring& keyName, const std::wstring& fileName);
LONG UnloadHiveKey(TRootKey rootKey, const std::wstring& keyName, const std::wstring& fileName);
LONG LoadOrUnloadHiveKey(TRootKey rootKey, const std::wstring& keyName, const std::wstring& fileName, bool load);

// Whether a key exists under a root (default access, the process's own view); an empty name is the root.
bool HiveKeyExists(TRootKey rootKey, const std::wstring& keyName);
