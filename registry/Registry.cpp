// The basic registry object.
#include "registry/Registry.h"

#include <winternl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/Parts.h"
#include "registry/RegistryNames.h"

namespace {

constexpr DWORD kInitialValueBuffer = 256;
constexpr size_t kLargestValue = size_t{1} << 30;

std::wstring QuotedMessage(std::wstring_view prefix, std::wstring_view name) {
  std::wstring message(prefix);
  message += L'"';
  message += name;
  message += L'"';
  return message;
}

}  // namespace

TRegDataType RegDataTypeFromRaw(DWORD rawType) {
  return rawType <= REG_QWORD ? static_cast<TRegDataType>(rawType) : rdUnknown;
}

ERegistryException::ERegistryException(std::wstring message, LONG code)
    : std::runtime_error(TRegistryPathHelper::ToUTF8(message)),
      FMessage(std::move(message)),
      FCode(code) {}

bool IsRelativeRegistryPath(std::wstring_view key) { return key.empty() || key.front() != L'\\'; }

TRegistry::TRegistry() : TRegistry(KEY_ALL_ACCESS) {}

TRegistry::TRegistry(REGSAM access) : FAccess(access) {}

TRegistry::~TRegistry() { CloseKey(); }

std::wstring TRegistry::FailedToGetDataMessage(std::wstring_view name) {
  return QuotedMessage(L"Failed to get data for value ", name);
}

std::wstring TRegistry::FailedToSetDataMessage(std::wstring_view name) {
  return QuotedMessage(L"Failed to set data for value ", name);
}

std::wstring TRegistry::InvalidDataTypeMessage(std::wstring_view name) {
  return QuotedMessage(L"Invalid registry data type: ", name);
}

void TRegistry::SetRootKey(TRootKey root) {
  CloseKey();
  FRootKey = root;
}

HKEY TRegistry::BaseKey(bool relative) const {
  return (relative && FCurrentKey) ? FCurrentKey : RootKeyHandle(FRootKey);
}

bool TRegistry::Check(LONG code) {
  FLastError = code;
  if (code != ERROR_SUCCESS) SetLastError(static_cast<DWORD>(code));
  return code == ERROR_SUCCESS;
}

void TRegistry::ChangeKey(HKEY key, std::wstring path) {
  CloseKey();
  FCurrentKey = key;
  FCurrentPath = std::move(path);
}

void TRegistry::CloseKey() {
  // Opening the empty path may hand back the root's own handle, which is not ours to close.
  if (FCurrentKey && FCurrentKey != RootKeyHandle(FRootKey)) RegCloseKey(FCurrentKey);
  FCurrentKey = nullptr;
  FCurrentKeyCreated = false;
  FCurrentPath.clear();
}

bool TRegistry::OpenKey(std::wstring_view key, bool canCreate) { return OpenKey(key, canCreate, 0); }

bool TRegistry::OpenKeyItself(std::wstring_view key) { return OpenKey(key, false, REG_OPTION_OPEN_LINK); }

bool TRegistry::OpenKey(std::wstring_view key, bool canCreate, DWORD options) {
  const bool relative = IsRelativeRegistryPath(key);
  const std::wstring subKey(relative ? key : key.substr(1));
  HKEY handle = nullptr;
  DWORD disposition = REG_OPENED_EXISTING_KEY;
  const LONG code = canCreate ? RegCreateKeyExW(BaseKey(relative), subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                                FAccess, nullptr, &handle, &disposition)
                              : RegOpenKeyExW(BaseKey(relative), subKey.c_str(), options, FAccess, &handle);
  if (!Check(code)) return false;
  std::wstring path;
  if (relative) {
    path = FCurrentPath;
    if (!subKey.empty() && !path.empty() && path.back() != L'\\') path += L'\\';
    path += subKey;
  } else {
    path = subKey;
  }
  ChangeKey(handle, std::move(path));
  FCurrentKeyCreated = disposition == REG_CREATED_NEW_KEY;
  return true;
}

bool TRegistry::OpenKeyReadOnly(std::wstring_view key) {
  const REGSAM saved = FAccess;
  FAccess = KEY_READ | ViewFlags();
  const bool opened = OpenKey(key, false);
  FAccess = saved;
  return opened;
}

bool TRegistry::CreateKey(std::wstring_view key) {
  const bool relative = IsRelativeRegistryPath(key);
  const std::wstring subKey(relative ? key : key.substr(1));
  HKEY handle = nullptr;
  if (!Check(RegCreateKeyExW(BaseKey(relative), subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                             FAccess, nullptr, &handle, nullptr)))
    return false;
  if (handle != BaseKey(relative)) RegCloseKey(handle);
  return true;
}

bool TRegistry::DeleteKey(std::wstring_view key) {
  const bool relative = IsRelativeRegistryPath(key);
  std::wstring subKey(relative ? key : key.substr(1));
  while (!subKey.empty() && subKey.back() == L'\\') subKey.pop_back();
  // The empty path would name the base key itself, which is never meant here.
  if (subKey.empty()) return Check(ERROR_INVALID_PARAMETER);
  const HKEY base = BaseKey(relative);
  HKEY handle = nullptr;
  if (!Check(RegOpenKeyExW(base, subKey.c_str(), 0, KEY_READ | KEY_SET_VALUE | DELETE | ViewFlags(),
                           &handle)))
    return false;
  const LONG treeCode = RegDeleteTreeW(handle, nullptr);
  RegCloseKey(handle);
  if (!Check(treeCode)) return false;
  return Check(RegDeleteKeyExW(base, subKey.c_str(), ViewFlags(), 0));
}

bool TRegistry::KeyExists(std::wstring_view key) {
  const bool relative = IsRelativeRegistryPath(key);
  const std::wstring subKey(relative ? key : key.substr(1));
  const HKEY base = BaseKey(relative);
  HKEY handle = nullptr;
  const LONG code = RegOpenKeyExW(base, subKey.c_str(), 0, KEY_QUERY_VALUE | ViewFlags(), &handle);
  if (code == ERROR_SUCCESS && handle != base) RegCloseKey(handle);
  // A key we may not read still exists.
  return code == ERROR_SUCCESS || code == ERROR_ACCESS_DENIED;
}

bool TRegistry::HasSubKeys() {
  DWORD subKeys = 0;
  if (!Check(RegQueryInfoKeyW(FCurrentKey, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr)))
    return false;
  return subKeys > 0;
}

bool TRegistry::ValueExists(std::wstring_view name) {
  const std::wstring valueName(name);
  return RegQueryValueExW(FCurrentKey, valueName.c_str(), nullptr, nullptr, nullptr, nullptr) ==
         ERROR_SUCCESS;
}

bool TRegistry::DeleteValue(std::wstring_view name) {
  const std::wstring valueName(name);
  return Check(RegDeleteValueW(FCurrentKey, valueName.c_str()));
}

namespace {

// The names [first, last) of an open key's subkeys (or values), in enumeration order, appended to names; error is
// the first failure (ERROR_SUCCESS when the names ran out or last was reached).
void EnumerateNameRange(HKEY key, bool valueNames, DWORD first, DWORD last, std::vector<std::wstring>& names,
                        LONG& error) {
  // Buffers of the longest name the registry allows spare a size query per key, which under
  // Wine is one more round trip to the registry server.
  error = ERROR_SUCCESS;
  std::vector<wchar_t> buffer(valueNames ? 16384 : 256);
  for (DWORD index = first; index < last;) {
    DWORD length = static_cast<DWORD>(buffer.size());
    const LONG code =
        valueNames
            ? RegEnumValueW(key, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr)
            : RegEnumKeyExW(key, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (code == ERROR_MORE_DATA && buffer.size() < 65536) {  // beyond the documented limits
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (code != ERROR_SUCCESS) {
      if (code != ERROR_NO_MORE_ITEMS) error = code;
      break;
    }
    names.emplace_back(buffer.data(), length);
    ++index;
  }
}

// A key is asked how many subkeys it has only once this many were listed: most keys have fewer, and each ask is
// one more round trip to the registry.
constexpr DWORD kNamesBeforeCounting = 64;
// A key of this many subkeys or more is listed in parts on threads of their own.
constexpr DWORD kSubKeysListedInParts = 2000;
constexpr unsigned kMostListingThreads = 3;

unsigned ListingThreads() {
  // Asked once: under Wine every ask is a round trip to the server, as many as the keys a search walks.
  static const unsigned threads = std::min(kMostListingThreads, std::thread::hardware_concurrency());
  return threads;
}

// Whether the names follow each other strictly in the order the registry keeps them in, so that none is listed
// twice.
bool InRegistryOrder(const std::vector<std::wstring>& names) {
  return std::adjacent_find(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
           return CompareRegistryNames(a, b) >= 0;
         }) == names.end();
}

}  // namespace

TRegistryKeyWatch::TRegistryKeyWatch(HKEY key, bool values) {
  // A handle of the watch's own, so that closing it ends the watch: the key's own handle may be kept open for
  // long, and a root's handle is not one that the program can close.
  HKEY own = nullptr;
  if (!key || RegOpenKeyExW(key, L"", 0, KEY_NOTIFY, &own) != ERROR_SUCCESS) return;
  if (own == key) return;
  FKey = own;
  FEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The whole subtree: Wine tells a watch on the key itself nothing of a subkey renamed, only watches above it.
  const DWORD filter = REG_NOTIFY_CHANGE_NAME | (values ? REG_NOTIFY_CHANGE_LAST_SET : 0);
  if (!FEvent || RegNotifyChangeKeyValue(FKey, TRUE, filter, FEvent, TRUE) != ERROR_SUCCESS) {
    if (FEvent) CloseHandle(FEvent);
    FEvent = nullptr;
  }
}

TRegistryKeyWatch::~TRegistryKeyWatch() {
  if (FKey) RegCloseKey(FKey);  // ends the watch
  if (FEvent) CloseHandle(FEvent);
}

bool TRegistryKeyWatch::Changed() const {
  return FEvent && WaitForSingleObject(FEvent, 0) == WAIT_OBJECT_0;
}

std::vector<std::wstring> EnumerateRegistryNames(HKEY key, bool valueNames, LONG& error) {
  std::vector<std::wstring> names;
  EnumerateNameRange(key, valueNames, 0, MAXDWORD, names, error);
  return names;
}

std::vector<std::wstring> EnumerateSubKeyNames(HKEY key, LONG& error, const std::function<void()>& afterFirstPart) {
  // Most keys have a few subkeys: they are listed in one run, without asking the registry anything else.
  std::vector<std::wstring> names;
  EnumerateNameRange(key, false, 0, kNamesBeforeCounting, names, error);
  if (error != ERROR_SUCCESS || names.size() < kNamesBeforeCounting) return names;
  const unsigned threads = ListingThreads();
  DWORD subKeys = 0;
  std::unique_ptr<TRegistryKeyWatch> watch;
  if (threads >= 2 &&
      RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr) == ERROR_SUCCESS &&
      subKeys >= kSubKeysListedInParts)
    watch = std::make_unique<TRegistryKeyWatch>(key, false);
  if (!watch || !watch->Watching()) {
    EnumerateNameRange(key, false, static_cast<DWORD>(names.size()), MAXDWORD, names, error);
    return names;
  }
  // Each name is one round trip to the registry; threads that each ask for a part of the names keep the registry
  // busy while the others wait for their answers. Parts listed while subkeys come, go or are renamed do not fit
  // together (a name listed twice, an untouched one missed, one that is gone listed), and neither the number of
  // subkeys nor the key's time tells a rename. So the whole key is listed again in parts under a watch on its
  // subkeys' names, and the parts are joined only when nothing was added, deleted or renamed meanwhile: then they
  // are the list of the key as it stood, the one a single enumeration gives (in the registry's order, no name
  // twice, as many as the key has, which is checked as well). Otherwise the key is listed again in one run.
  const DWORD share = subKeys / threads;
  std::vector<std::vector<std::wstring>> parts(threads);
  std::vector<LONG> errors(threads, ERROR_SUCCESS);
  platform::RunInParts(threads, [&](unsigned part) {
    const DWORD last = part + 1 < threads ? (part + 1) * share : MAXDWORD;
    parts[part].reserve(share + 1);
    EnumerateNameRange(key, false, part * share, last, parts[part], errors[part]);
    if (part == 0 && afterFirstPart) afterFirstPart();
  });
  names.clear();
  names.reserve(subKeys);
  for (std::vector<std::wstring>& part : parts)
    for (std::wstring& name : part) names.push_back(std::move(name));
  if (watch->Changed() || names.size() != subKeys || !InRegistryOrder(names) ||
      !std::all_of(errors.begin(), errors.end(), [](LONG code) { return code == ERROR_SUCCESS; }))
    return EnumerateRegistryNames(key, false, error);
  error = ERROR_SUCCESS;
  return names;
}

std::vector<TRegNamedValue> EnumerateRegistryValues(HKEY key, LONG& error) {
  return EnumerateRegistryValues(key, error, kLargestValue);
}

std::vector<TRegNamedValue> EnumerateRegistryValues(HKEY key, LONG& error, size_t largestValue) {
  // One call per value gives its name, type and bytes; the buffers start at sizes that hold most
  // values and grow (for the same index) when one does not fit. They are kept per thread: a walk
  // over thousands of keys would otherwise spend much of its time clearing new buffers.
  constexpr size_t kNameBuffer = 16384, kDataBuffer = size_t{1} << 16;
  thread_local std::vector<wchar_t> name(kNameBuffer);
  thread_local std::vector<std::uint8_t> data(kDataBuffer);
  struct Shrink {  // a huge value must not keep its buffer for the thread's life
    ~Shrink() {
      if (name.size() > kNameBuffer) std::vector<wchar_t>(kNameBuffer).swap(name);
      if (data.size() > kDataBuffer) std::vector<std::uint8_t>(kDataBuffer).swap(data);
    }
  } shrink;
  std::vector<TRegNamedValue> values;
  error = ERROR_SUCCESS;
  constexpr DWORD kUnknown = static_cast<DWORD>(-1);
  DWORD valueCount = kUnknown;
  for (DWORD index = 0;;) {
    DWORD nameLength = static_cast<DWORD>(name.size());
    DWORD size = static_cast<DWORD>(data.size());
    DWORD rawType = REG_NONE;
    const LONG code =
        RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &rawType, data.data(), &size);
    if (code == ERROR_MORE_DATA) {
      // The data buffer reports the size it needs; otherwise the name did not fit (beyond the
      // documented limit), or a value that does not report its size needs a larger data buffer.
      if (size > data.size() && size <= largestValue) {
        data.resize(size);
        continue;
      }
      if (name.size() < 65536) {
        name.resize(name.size() * 2);
        continue;
      }
      if (data.size() < largestValue) {
        data.resize(std::min(data.size() * 2, largestValue));
        continue;
      }
    }
    if (code == ERROR_NO_MORE_ITEMS) break;
    if (code != ERROR_SUCCESS) {
      if (error == ERROR_SUCCESS) error = code;
      // One value that cannot be read (larger than anything read here) is left out and the ones after it are
      // read still. A failure of the key itself fails every index: the number of values it holds, asked once,
      // bounds the tries.
      if (valueCount == kUnknown && RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                     &valueCount, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        valueCount = 0;
      if (++index < valueCount) continue;
      break;
    }
    TRegNamedValue& value = values.emplace_back();
    value.Name.assign(name.data(), nameLength);
    value.Value.RawType = rawType;
    value.Value.Data.assign(data.begin(), data.begin() + size);
    ++index;
  }
  return values;
}

std::vector<std::wstring> TRegistry::GetKeyNames() {
  LONG error = ERROR_SUCCESS;
  std::vector<std::wstring> names = EnumerateSubKeyNames(FCurrentKey, error);
  Check(error);
  return names;
}

std::vector<std::wstring> TRegistry::GetValueNames() {
  LONG error = ERROR_SUCCESS;
  std::vector<std::wstring> names = EnumerateRegistryNames(FCurrentKey, true, error);
  Check(error);
  return names;
}

std::vector<TRegNamedValue> TRegistry::GetValues() {
  LONG error = ERROR_SUCCESS;
  std::vector<TRegNamedValue> values = EnumerateRegistryValues(FCurrentKey, error);
  Check(error);
  return values;
}

bool TRegistry::GetRawDataInfo(std::wstring_view name, DWORD& rawType, DWORD& size) {
  const std::wstring valueName(name);
  rawType = REG_NONE;
  size = 0;
  if (Check(RegQueryValueExW(FCurrentKey, valueName.c_str(), nullptr, &rawType, nullptr, &size)))
    return true;
  rawType = REG_NONE;
  size = 0;
  return false;
}

bool TRegistry::GetDataInfo(std::wstring_view name, TRegDataInfo& info) {
  DWORD rawType = 0, size = 0;
  const bool found = GetRawDataInfo(name, rawType, size);
  info.RegData = RegDataTypeFromRaw(rawType);
  info.DataSize = static_cast<int>(size);
  return found;
}

int TRegistry::GetDataSize(std::wstring_view name) {
  DWORD rawType = 0, size = 0;
  return GetRawDataInfo(name, rawType, size) ? static_cast<int>(size) : -1;
}

TRegDataType TRegistry::GetDataType(std::wstring_view name) {
  TRegDataInfo info;
  GetDataInfo(name, info);
  return info.RegData;
}

int TRegistry::GetData(std::wstring_view name, void* buffer, int bufferSize,
                       TRegDataType& dataType) {
  const std::wstring valueName(name);
  DWORD rawType = 0;
  DWORD size = static_cast<DWORD>(std::max(bufferSize, 0));
  const LONG code = RegQueryValueExW(FCurrentKey, valueName.c_str(), nullptr, &rawType,
                                     static_cast<BYTE*>(buffer), &size);
  if (!Check(code)) throw ERegistryException(FailedToGetDataMessage(name), code);
  dataType = RegDataTypeFromRaw(rawType);
  return static_cast<int>(size);
}

void TRegistry::PutData(std::wstring_view name, const void* buffer, int size,
                        TRegDataType dataType) {
  WriteRawValue(name, static_cast<DWORD>(dataType), buffer, static_cast<DWORD>(std::max(size, 0)));
}

bool TRegistry::ReadRawValue(std::wstring_view name, TRegRawValue& value) {
  const std::wstring valueName(name);
  if (value.Data.size() < kInitialValueBuffer) value.Data.resize(kInitialValueBuffer);
  for (;;) {
    DWORD size = static_cast<DWORD>(value.Data.size());
    const LONG code = RegQueryValueExW(FCurrentKey, valueName.c_str(), nullptr, &value.RawType,
                                       value.Data.data(), &size);
    // Performance data does not report its size, hence the doubling, within reason.
    if (code == ERROR_MORE_DATA && value.Data.size() < kLargestValue) {
      value.Data.resize(std::min<size_t>(std::max<size_t>(size, value.Data.size() * 2), kLargestValue));
      continue;
    }
    if (!Check(code)) {
      value.Data.clear();
      value.RawType = REG_NONE;
      return false;
    }
    value.Data.resize(size);
    return true;
  }
}

void TRegistry::WriteRawValue(std::wstring_view name, DWORD rawType, const void* data, DWORD size) {
  const std::wstring valueName(name);
  const LONG code = RegSetValueExW(FCurrentKey, valueName.c_str(), 0, rawType,
                                   static_cast<const BYTE*>(data), size);
  if (!Check(code)) throw ERegistryException(FailedToSetDataMessage(name), code);
}

std::wstring RegValueToString(std::wstring_view name, const TRegRawValue& value) {
  if (value.Data.empty()) return {};
  if (value.RawType != REG_SZ && value.RawType != REG_EXPAND_SZ)
    throw ERegistryException(TRegistry::InvalidDataTypeMessage(name));
  std::wstring text(value.Data.size() / sizeof(wchar_t), L'\0');
  std::memcpy(text.data(), value.Data.data(), text.size() * sizeof(wchar_t));
  if (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

std::wstring TRegistry::ReadString(std::wstring_view name) {
  TRegRawValue value;
  if (!ReadRawValue(name, value)) return {};
  return RegValueToString(name, value);
}

namespace {

// A fixed-size number from a value of the expected type; a shorter value is zero-extended, a
// longer one cannot be read as that number.
template <typename T>
T RegValueToNumber(std::wstring_view name, const TRegRawValue& value, DWORD expectedType) {
  if (value.RawType != expectedType)
    throw ERegistryException(TRegistry::InvalidDataTypeMessage(name));
  if (value.Data.size() > sizeof(T))
    throw ERegistryException(TRegistry::FailedToGetDataMessage(name), ERROR_MORE_DATA);
  T number = 0;
  std::memcpy(&number, value.Data.data(), value.Data.size());
  return number;
}

template <typename T>
T ReadNumber(TRegistry& registry, std::wstring_view name, DWORD expectedType) {
  TRegRawValue value;
  if (!registry.ReadRawValue(name, value))
    throw ERegistryException(TRegistry::FailedToGetDataMessage(name), registry.LastError());
  return RegValueToNumber<T>(name, value, expectedType);
}

}  // namespace

std::int32_t RegValueToInteger(std::wstring_view name, const TRegRawValue& value) {
  return RegValueToNumber<std::int32_t>(name, value, REG_DWORD);
}

std::int64_t RegValueToInt64(std::wstring_view name, const TRegRawValue& value) {
  return RegValueToNumber<std::int64_t>(name, value, REG_QWORD);
}

std::int32_t TRegistry::ReadInteger(std::wstring_view name) {
  return ReadNumber<std::int32_t>(*this, name, REG_DWORD);
}

std::int64_t TRegistry::ReadInt64(std::wstring_view name) {
  return ReadNumber<std::int64_t>(*this, name, REG_QWORD);
}

bool TRegistry::ReadBool(std::wstring_view name) { return ReadInteger(name) != 0; }

void TRegistry::WriteString(std::wstring_view name, std::wstring_view value) {
  const std::wstring text(value);  // with its terminating NUL
  WriteRawValue(name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void TRegistry::WriteExpandString(std::wstring_view name, std::wstring_view value) {
  const std::wstring text(value);
  WriteRawValue(name, REG_EXPAND_SZ, text.c_str(),
                static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void TRegistry::WriteInteger(std::wstring_view name, std::int32_t value) {
  WriteRawValue(name, REG_DWORD, &value, sizeof(value));
}

void TRegistry::WriteInt64(std::wstring_view name, std::int64_t value) {
  WriteRawValue(name, REG_QWORD, &value, sizeof(value));
}

void TRegistry::WriteBool(std::wstring_view name, bool value) { WriteInteger(name, value ? 1 : 0); }

void TRegistry::WriteBinaryData(std::wstring_view name, const void* data, int size) {
  WriteRawValue(name, REG_BINARY, data, static_cast<DWORD>(std::max(size, 0)));
}

// ---- where a key lies

namespace {

std::vector<std::wstring> PathComponents(std::wstring_view path) {
  std::vector<std::wstring> components;
  for (size_t start = 0; start < path.size();) {
    const size_t end = std::min(path.find(L'\\', start), path.size());
    if (end > start) components.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

std::wstring JoinedPath(const std::vector<std::wstring>& components, size_t first, size_t last) {
  std::wstring path;
  for (size_t i = first; i < last; ++i) {
    if (!path.empty()) path += L'\\';
    path += components[i];
  }
  return path;
}

// The object name of the key at a path, opened through a view; empty when it does not open.
std::wstring ObjectNameOf(TRootKey root, const std::wstring& path, REGSAM viewFlag) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(RootKeyHandle(root), path.c_str(), 0, KEY_READ | viewFlag, &key) != ERROR_SUCCESS) return {};
  std::wstring name = RegistryKeyObjectName(key);
  if (key != RootKeyHandle(root)) RegCloseKey(key);
  return name;
}

}  // namespace

std::wstring RegistryKeyObjectName(HKEY key) {
  // The one place the documented functions give no answer: the native query of the key's name.
  using NtQueryKeyFunction = LONG(NTAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  static const auto query = reinterpret_cast<NtQueryKeyFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryKey")));
  constexpr int kKeyNameInformation = 3;
  if (!query || !key) return {};
  std::vector<std::uint8_t> buffer(1024);
  for (;;) {
    ULONG needed = 0;
    const LONG status = query(key, kKeyNameInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if ((status == static_cast<LONG>(0x80000005) || status == static_cast<LONG>(0xC0000023)) &&
        needed > buffer.size() && needed < (1u << 20)) {  // buffer overflow, buffer too small
      buffer.resize(needed);
      continue;
    }
    if (status != 0 || buffer.size() < sizeof(ULONG)) return {};
    ULONG length = 0;
    std::memcpy(&length, buffer.data(), sizeof(length));
    length = std::min<ULONG>(length, static_cast<ULONG>(buffer.size() - sizeof(ULONG)));
    std::wstring name(length / sizeof(wchar_t), L'\0');
    std::memcpy(name.data(), buffer.data() + sizeof(ULONG), name.size() * sizeof(wchar_t));
    return name;
  }
}

std::wstring UnredirectedKeyPath(TRootKey root, std::wstring_view keyPath, REGSAM viewFlag) {
  const std::wstring unchanged = IncludeLeadingAndTrailingBackslash(keyPath);
  if (viewFlag == KEY_WOW64_64KEY) return unchanged;
  const std::vector<std::wstring> components = PathComponents(keyPath);
  // The deepest key of the path that exists, as both views see it.
  for (size_t depth = components.size() + 1; depth-- > 0;) {
    const std::wstring path = JoinedPath(components, 0, depth);
    const std::wstring inView = ObjectNameOf(root, path, viewFlag);
    const std::wstring unredirected = ObjectNameOf(root, path, KEY_WOW64_64KEY);
    if (inView.empty() || unredirected.empty()) continue;
    if (SameRegistryName(inView, unredirected)) return unchanged;
    // The root's own name: the unredirected name without the path's components.
    std::vector<std::wstring> rootComponents = PathComponents(unredirected);
    if (rootComponents.size() < depth) return unchanged;
    const std::wstring rootName = L"\\" + JoinedPath(rootComponents, 0, rootComponents.size() - depth);
    if (inView.size() <= rootName.size() + 1 || inView[rootName.size()] != L'\\' ||
        !SameRegistryName(std::wstring_view(inView).substr(0, rootName.size()), rootName))
      return unchanged;  // the view leads below another root
    std::wstring result = inView.substr(rootName.size() + 1);
    if (depth < components.size()) result += L'\\' + JoinedPath(components, depth, components.size());
    result = IncludeLeadingAndTrailingBackslash(result);
    // Only a path that leads to the same key through the 64-bit view is the answer.
    if (!SameRegistryName(
            ObjectNameOf(root, ExcludeLeadingAndTrailingBackslash(inView.substr(rootName.size())), KEY_WOW64_64KEY),
            inView))
      return unchanged;
    return result;
  }
  return unchanged;
}
