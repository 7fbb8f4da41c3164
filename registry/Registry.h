// The basic registry object: one root key, one access mask, at most one open key with its
// path, typed reads and writes, recursive deletion and name lists.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "registry/RegistryHelpers.h"

// The registry class's own numbering of data types; 1 to 11 equal the REG_* codes, and a value
// whose raw type lies above REG_QWORD reports rdUnknown.
enum TRegDataType : int {
  rdUnknown = 0,
  rdString = 1,
  rdExpandString = 2,
  rdBinary = 3,
  rdInteger = 4,
  rdIntegerBigEndian = 5,
  rdLink = 6,
  rdMultiString = 7,
  rdResourceList = 8,
  rdFullResourceDescriptor = 9,
  rdResourceRequirementList = 10,
  rdInt64 = 11,
};

TRegDataType RegDataTypeFromRaw(DWORD rawType);

struct TRegDataInfo {
  TRegDataType RegData = rdUnknown;
  int DataSize = 0;
};

// One value as Windows stores it: the raw REG_* type (any 32-bit number) and its bytes.
struct TRegRawValue {
  DWORD RawType = REG_NONE;
  std::vector<std::uint8_t> Data;
  bool operator==(const TRegRawValue&) const = default;
};

// One value of a key as an enumeration reads it: its name, raw type and bytes.
struct TRegNamedValue {
  std::wstring Name;
  TRegRawValue Value;
};

// Raised by typed reads and writes. The message names the value; Code() is the Windows error
// (0 when the failure was not a failed call, such as a value of another type).
class ERegistryException : public std::runtime_error {
 public:
  ERegistryException(std::wstring message, LONG code = 0);
  const std::wstring& Message() const { return FMessage; }
  LONG Code() const { return FCode; }

 private:
  std::wstring FMessage;
  LONG FCode;
};

class TRegistry {
 public:
  TRegistry();  // KEY_ALL_ACCESS
  explicit TRegistry(REGSAM access);
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  // Changing the root closes the open key.
  TRootKey RootKey() const { return FRootKey; }
  void SetRootKey(TRootKey root);
  REGSAM Access() const { return FAccess; }
  void SetAccess(REGSAM access) { FAccess = access; }
  // The view bits (KEY_WOW64_32KEY/KEY_WOW64_64KEY) carried by the access mask.
  REGSAM ViewFlags() const { return FAccess & (KEY_WOW64_32KEY | KEY_WOW64_64KEY); }
  // The open key, or nullptr.
  HKEY CurrentKey() const { return FCurrentKey; }
  // The open key's path: after an absolute open without its leading backslash, otherwise the
  // previous path with the relative part appended.
  const std::wstring& CurrentPath() const { return FCurrentPath; }
  bool StringSizeIncludesNull() const { return true; }
  // The Windows error of the last failed call (also left in GetLastError()).
  LONG LastError() const { return FLastError; }

  // A path starting with a backslash is taken from the root, any other path relative to the
  // open key (or the root when none is open). canCreate creates missing keys (non-volatile).
  bool OpenKey(std::wstring_view key, bool canCreate);
  // Opens the key as OpenKey does without creating it, but a registry link as the link itself (its one value names
  // the key it leads to, it has no subkeys) instead of the key it leads to.
  bool OpenKeyItself(std::wstring_view key);
  // Whether the open key was made by the OpenKey that opened it, rather than found there.
  bool CurrentKeyCreated() const { return FCurrentKeyCreated; }
  // Opens with KEY_READ and the object's view bits; the access mask stays as it was.
  bool OpenKeyReadOnly(std::wstring_view key);
  void CloseKey();
  bool CreateKey(std::wstring_view key);
  // Deletes the key with all its subkeys; never raises.
  bool DeleteKey(std::wstring_view key);
  bool KeyExists(std::wstring_view key);
  bool HasSubKeys();
  bool ValueExists(std::wstring_view name);
  bool DeleteValue(std::wstring_view name);

  // Names of the open key's subkeys and values, in the order Windows enumerates them;
  // LastError() tells whether the list is complete.
  std::vector<std::wstring> GetKeyNames();
  std::vector<std::wstring> GetValueNames();
  // Every value of the open key with its raw type and bytes, in enumeration order, read in one pass
  // (one call per value instead of a name list and a query per name); LastError() as above.
  std::vector<TRegNamedValue> GetValues();

  // False (type rdUnknown, size 0) when the value cannot be queried.
  bool GetDataInfo(std::wstring_view name, TRegDataInfo& info);
  // Size in bytes, or -1 when the value cannot be queried.
  int GetDataSize(std::wstring_view name);
  TRegDataType GetDataType(std::wstring_view name);
  // Raw REG_* type and size in one query; false when the value cannot be queried.
  bool GetRawDataInfo(std::wstring_view name, DWORD& rawType, DWORD& size);
  // Reads at most bufferSize bytes; raises "Failed to get data for value" when that fails.
  int GetData(std::wstring_view name, void* buffer, int bufferSize, TRegDataType& dataType);
  // Raises "Failed to set data for value" when the write fails.
  void PutData(std::wstring_view name, const void* buffer, int size, TRegDataType dataType);
  // The raw type and all bytes of a value in one call (repeated only when the value grew
  // meanwhile); false with the error in LastError() when it cannot be read.
  bool ReadRawValue(std::wstring_view name, TRegRawValue& value);
  // Raises "Failed to set data for value" when the write fails.
  void WriteRawValue(std::wstring_view name, DWORD rawType, const void* data, DWORD size);

  // Typed reads raise "Invalid registry data type" for a value of another type and
  // "Failed to get data for value" when it cannot be read. ReadString gives the stored text of
  // both string kinds without one terminating NUL, unexpanded; a missing value gives "".
  std::wstring ReadString(std::wstring_view name);
  std::int32_t ReadInteger(std::wstring_view name);
  std::int64_t ReadInt64(std::wstring_view name);
  bool ReadBool(std::wstring_view name);

  void WriteString(std::wstring_view name, std::wstring_view value);
  void WriteExpandString(std::wstring_view name, std::wstring_view value);
  void WriteInteger(std::wstring_view name, std::int32_t value);
  void WriteInt64(std::wstring_view name, std::int64_t value);
  void WriteBool(std::wstring_view name, bool value);
  void WriteBinaryData(std::wstring_view name, const void* data, int size);

  // Registry texts of the platform class.
  static std::wstring FailedToGetDataMessage(std::wstring_view name);
  static std::wstring FailedToSetDataMessage(std::wstring_view name);
  static std::wstring InvalidDataTypeMessage(std::wstring_view name);

 protected:
  // Where a path is taken from: the root for absolute paths or when no key is open.
  HKEY BaseKey(bool relative) const;
  // Remembers a failed call's code, also for GetLastError(); returns whether code was success.
  bool Check(LONG code);

 private:
  void ChangeKey(HKEY key, std::wstring path);
  bool OpenKey(std::wstring_view key, bool canCreate, DWORD options);

  TRootKey FRootKey = kHkeyCurrentUser;
  REGSAM FAccess;
  HKEY FCurrentKey = nullptr;
  bool FCurrentKeyCreated = false;
  std::wstring FCurrentPath;
  LONG FLastError = ERROR_SUCCESS;
};

// Tells whether anything changed below an open key since the watch was set: a key added, deleted or renamed
// anywhere in its subtree, and with values also a value written or deleted there. Watching() is false for a key
// that cannot be watched (a root's own handle, a remote key), of which Changed() then tells nothing.
class TRegistryKeyWatch {
 public:
  TRegistryKeyWatch(HKEY key, bool values);
  ~TRegistryKeyWatch();
  TRegistryKeyWatch(const TRegistryKeyWatch&) = delete;
  TRegistryKeyWatch& operator=(const TRegistryKeyWatch&) = delete;
  bool Watching() const { return FEvent != nullptr; }
  bool Changed() const;

 private:
  HKEY FKey = nullptr;
  HANDLE FEvent = nullptr;
};

// The subkey names (or value names) of an open key in enumeration order; error is the first
// failure (ERROR_SUCCESS when the list is complete).
std::vector<std::wstring> EnumerateRegistryNames(HKEY key, bool valueNames, LONG& error);
// The subkey names of an open key in enumeration order, as EnumerateRegistryNames gives them; a key of thousands
// of subkeys is listed in parts on several threads at once under a TRegistryKeyWatch, and again in one run when
// a subkey was added, deleted or renamed meanwhile. afterFirstPart, when given, runs once the calling thread has
// listed its part of such a key (for tests).
std::vector<std::wstring> EnumerateSubKeyNames(HKEY key, LONG& error,
                                               const std::function<void()>& afterFirstPart = nullptr);
// The values of an open key with their raw types and bytes, in enumeration order; error as above. A value
// that cannot be read (larger than largestValue bytes) is left out, and the values after it are still read.
std::vector<TRegNamedValue> EnumerateRegistryValues(HKEY key, LONG& error);
std::vector<TRegNamedValue> EnumerateRegistryValues(HKEY key, LONG& error, size_t largestValue);

// The typed reads' view of a value that was read: ReadString's text, ReadInteger's and ReadInt64's
// numbers, raising as those reads raise for a value of another type or a number that does not fit.
std::wstring RegValueToString(std::wstring_view name, const TRegRawValue& value);
std::int32_t RegValueToInteger(std::wstring_view name, const TRegRawValue& value);
std::int64_t RegValueToInt64(std::wstring_view name, const TRegRawValue& value);

// The name the system knows an open key by, such as \REGISTRY\MACHINE\SOFTWARE\Wow6432Node\Example: where a view's
// redirection or a link has led. Empty when the system does not tell.
std::wstring RegistryKeyObjectName(HKEY key);
// The path below the same root through which the 64-bit view, which redirects nothing, reaches the key that
// keyPath names in the view of viewFlag (KEY_WOW64_32KEY or KEY_WOW64_64KEY): for HKEY_LOCAL_MACHINE and
// \SOFTWARE\Example in the 32-bit view, \SOFTWARE\Wow6432Node\Example\ (with a trailing backslash). A key that
// does not exist is placed where its nearest existing parent leads. The path itself, with a leading and a
// trailing backslash, where the view redirects nothing or where the system does not tell.
std::wstring UnredirectedKeyPath(TRootKey root, std::wstring_view keyPath, REGSAM viewFlag);

// Whether a key path is taken from the open key rather than the root (no leading backslash).
bool IsRelativeRegistryPath(std::wstring_view key);
