// Registry links: opening, telling, deleting and making them as themselves.
#include "registry/RegistryLinks.h"

#include <cstring>

#include "registry/RegistryNames.h"

namespace {

// The documented functions offer no way to delete the key a handle stands for: a deletion by name opens the
// name again, which goes through a link. The native call takes the handle itself.
template <typename Function>
Function NtdllFunction(const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
}

std::wstring WithoutLeadingBackslash(std::wstring_view path) {
  if (!path.empty() && path.front() == L'\\') path.remove_prefix(1);
  return std::wstring(path);
}

}  // namespace

LONG OpenKeyItself(HKEY parent, std::wstring_view subKey, REGSAM access, HKEY& key) {
  key = nullptr;
  return RegOpenKeyExW(parent, WithoutLeadingBackslash(subKey).c_str(), REG_OPTION_OPEN_LINK, access, &key);
}

bool IsLinkTargetValue(const TRegNamedValue& value) {
  return value.Value.RawType == REG_LINK && SameRegistryName(value.Name, kRegistryLinkValueName);
}

std::wstring LinkTargetOf(const TRegRawValue& value) {
  std::wstring target(value.Data.size() / sizeof(wchar_t), L'\0');
  std::memcpy(target.data(), value.Data.data(), target.size() * sizeof(wchar_t));
  while (!target.empty() && target.back() == L'\0') target.pop_back();
  return target;
}

bool IsRegistryLink(HKEY itself, HKEY parent, std::wstring_view subKey, REGSAM viewFlags) {
  HKEY followed = nullptr;
  // A link that leads nowhere (or round in a circle) does not open the usual way; an ordinary key always does,
  // with the access that opened it as itself.
  if (RegOpenKeyExW(parent, WithoutLeadingBackslash(subKey).c_str(), 0, KEY_QUERY_VALUE | viewFlags, &followed) !=
      ERROR_SUCCESS)
    return true;
  const std::wstring ownName = RegistryKeyObjectName(itself), followedName = RegistryKeyObjectName(followed);
  RegCloseKey(followed);
  // Without the names nothing tells the two apart: taken for a link, it is never gone through.
  return ownName.empty() || followedName.empty() || !SameRegistryName(ownName, followedName);
}

std::wstring RegistryLinkTarget(HKEY parent, std::wstring_view subKey, REGSAM viewFlags) {
  HKEY key = nullptr;
  if (OpenKeyItself(parent, subKey, KEY_QUERY_VALUE | viewFlags, key) != ERROR_SUCCESS) return {};
  TRegNamedValue value{kRegistryLinkValueName, {}};
  DWORD size = 0;
  std::wstring target;
  if (RegQueryValueExW(key, kRegistryLinkValueName, nullptr, &value.Value.RawType, nullptr, &size) == ERROR_SUCCESS &&
      value.Value.RawType == REG_LINK) {
    value.Value.Data.resize(size);
    if (RegQueryValueExW(key, kRegistryLinkValueName, nullptr, &value.Value.RawType, value.Value.Data.data(), &size) ==
            ERROR_SUCCESS &&
        IsLinkTargetValue(value) && IsRegistryLink(key, parent, subKey, viewFlags)) {
      value.Value.Data.resize(size);
      target = LinkTargetOf(value.Value);
    }
  }
  RegCloseKey(key);
  return target;
}

LONG DeleteKeyItself(HKEY key) {
  using NtDeleteKeyFunction = LONG(NTAPI*)(HANDLE);
  using StatusToErrorFunction = ULONG(NTAPI*)(LONG);
  static const auto deleteKey = NtdllFunction<NtDeleteKeyFunction>("NtDeleteKey");
  static const auto toError = NtdllFunction<StatusToErrorFunction>("RtlNtStatusToDosError");
  if (!deleteKey || !toError) return ERROR_CALL_NOT_IMPLEMENTED;
  const LONG status = deleteKey(key);
  return status == 0 ? ERROR_SUCCESS : static_cast<LONG>(toError(status));
}

LONG CreateRegistryLink(HKEY parent, std::wstring_view subKey, REGSAM viewFlags, std::wstring_view target) {
  HKEY link = nullptr;
  DWORD disposition = 0;
  LONG code = RegCreateKeyExW(parent, WithoutLeadingBackslash(subKey).c_str(), 0, nullptr, REG_OPTION_CREATE_LINK,
                              KEY_SET_VALUE | KEY_CREATE_LINK | DELETE | viewFlags, nullptr, &link, &disposition);
  if (code != ERROR_SUCCESS) return code;
  if (disposition != REG_CREATED_NEW_KEY) {
    RegCloseKey(link);
    return ERROR_ALREADY_EXISTS;
  }
  code = RegSetValueExW(link, kRegistryLinkValueName, 0, REG_LINK, reinterpret_cast<const BYTE*>(target.data()),
                        static_cast<DWORD>(target.size() * sizeof(wchar_t)));
  // A link without its target would lead nowhere: it goes again.
  if (code != ERROR_SUCCESS) DeleteKeyItself(link);
  RegCloseKey(link);
  return code;
}

bool IsSameOrAncestorKeyObject(std::wstring_view ancestor, std::wstring_view name) {
  return !ancestor.empty() && IsSameOrBelowRegistryPath(name, ancestor);
}
