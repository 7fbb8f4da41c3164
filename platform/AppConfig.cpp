// Per-user configuration folder and program identity.
#include "platform/AppConfig.h"

#include <windows.h>
#include <shlobj.h>

#include <vector>

namespace platform {
namespace {

// Function-local statics, so the hooks and the title exist before any start-up code sets them.
NameHook& VendorHook() {
  static NameHook hook;
  return hook;
}
NameHook& ApplicationHook() {
  static NameHook hook;
  return hook;
}
std::wstring& Title() {
  static std::wstring title;
  return title;
}

std::wstring LocalAppDataFolder() {
  PWSTR path = nullptr;
  std::wstring result;
  // KF_FLAG_CREATE creates the folder if it is missing; on failure the result is empty, and
  // GetAppConfigDir then yields a relative path.
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &path))) result = path;
  // path is freed whether or not the call succeeded.
  CoTaskMemFree(path);
  return result;
}

}  // namespace

void SetVendorNameHook(NameHook hook) { VendorHook() = std::move(hook); }
void SetApplicationNameHook(NameHook hook) { ApplicationHook() = std::move(hook); }

std::wstring VendorName() { return VendorHook() ? VendorHook()() : std::wstring(); }

std::wstring ApplicationName() {
  if (ApplicationHook()) return ApplicationHook()();
  std::wstring name = ProgramFileName();
  // With no separator, npos + 1 wraps to 0 and the whole name is kept; "C:\Apps\Tool.exe" gives
  // "Tool", and a name without a dot stays whole.
  name = name.substr(name.find_last_of(L"\\/") + 1);
  return name.substr(0, name.find_last_of(L'.'));
}

void SetApplicationTitle(std::wstring title) { Title() = std::move(title); }
const std::wstring& ApplicationTitle() { return Title(); }

std::wstring GetAppConfigDir() {
  std::wstring dir = LocalAppDataFolder();
  // Example: folder "C:\Local", vendor "V" and application "Tool" give "C:\Local\V\Tool\".
  if (!dir.empty() && dir.back() != L'\\') dir += L'\\';
  std::wstring vendor = VendorName();
  if (!vendor.empty()) dir += vendor + L'\\';
  dir += ApplicationName() + L'\\';
  return dir;
}

std::wstring ProgramFileName() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // A length equal to the buffer size means the path was truncated, so the buffer doubles (260,
    // 520, ...) and the call repeats.
    if (length < buffer.size()) return std::wstring(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

std::wstring ProgramFolder() {
  std::wstring path = ProgramFileName();
  // The trailing separator is kept; a path without one gives an empty string.
  return path.substr(0, path.find_last_of(L"\\/") + 1);
}

}  // namespace platform
