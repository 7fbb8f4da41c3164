// Native registry, file and process functions of "ntdll.dll" (and two of "kernel32.dll"), bound by name at
// start-up for code that needs what the documented functions do not offer. Nothing calls them yet.
#pragma once
#include <windows.h>

#include <string_view>
#include <vector>

struct TNativeApiFunction {
  const char* Module;
  const char* Name;
  FARPROC Address;  // nullptr when the module or the function is missing
};

struct TNativeApi {
  OSVERSIONINFOA Version{};  // GetVersionExA's record, filled at start-up
  std::vector<TNativeApiFunction> Functions;
  // The address bound for a function name (exact case); nullptr when missing or not among the names.
  FARPROC Find(std::string_view name) const;
};

// Fills the version record and binds every function; the modules are taken as loaded, never loaded here.
void InitializeNativeApiLoader();
const TNativeApi& NativeApi();
