// Run-time binding of the native functions.
#include "foundation/NativeApiLoader.h"

namespace {

// Each name gets one entry in TNativeApi::Functions, in this order, whether or not its address is
// found.
constexpr const char* kNtdllFunctions[] = {
    "RtlCreateRegistryKey",    "RtlDeleteRegistryValue",     "RtlCheckRegistryKey",
    "RtlQueryRegistryValues",  "RtlWriteRegistryValue",      "NtCreateKey",
    "NtOpenKey",               "NtQueryValueKey",            "NtEnumerateKey",
    "NtEnumerateValueKey",     "NtSetValueKey",              "NtDeleteValueKey",
    "ZwDeleteKey",             "ZwQueryValueKey",            "ZwQueryKey",
    "NtClose",                 "NtQuerySystemInformation",   "NtQueryObject",
    "NtQueryDirectoryFile",    "NtQueryInformationThread",   "NtQueryInformationFile",
    "NtQueryInformationProcess", "NtSetInformationFile",     "NtOpenFile",
    "NtCreateFile",            "NtReadFile",                 "NtWriteFile",
    "RtlNtStatusToDosError",   "RtlInitUnicodeString",       "RtlFreeUnicodeString",
    "RtlUnicodeStringToAnsiString"};
constexpr const char* kKernel32Functions[] = {"IsWow64Process", "GetNativeSystemInfo"};

// Created on first use and shared by InitializeNativeApiLoader and NativeApi.
TNativeApi& State() {
  static TNativeApi api;
  return api;
}

template <size_t N>
void BindAll(std::vector<TNativeApiFunction>& functions, const char* moduleName, const char* const (&names)[N]) {
  // GetModuleHandleA only finds modules already in the process; when one is missing, each of its
  // names is still added with a null address.
  const HMODULE module = ::GetModuleHandleA(moduleName);
  for (const char* name : names)
    functions.push_back({moduleName, name, module ? ::GetProcAddress(module, name) : nullptr});
}

}  // namespace

// A linear search that compares names only, not modules, and returns the first match.
FARPROC TNativeApi::Find(std::string_view name) const {
  for (const TNativeApiFunction& function : Functions)
    if (name == function.Name) return function.Address;
  return nullptr;
}

void InitializeNativeApiLoader() {
  TNativeApi& api = State();
  api.Version = {};
  api.Version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
  ::GetVersionExA(&api.Version);
  // Clearing first lets a second call bind again without duplicate entries.
  api.Functions.clear();
  BindAll(api.Functions, "ntdll.dll", kNtdllFunctions);
  BindAll(api.Functions, "kernel32.dll", kKernel32Functions);
}

const TNativeApi& NativeApi() { return State(); }
