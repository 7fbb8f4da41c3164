// Where the program keeps its per-user configuration: derived from a vendor and an application name
// that the program installs at start-up, as the platform's configuration-folder functions expect.
#pragma once
#include <functional>
#include <string>

namespace platform {

using NameHook = std::function<std::wstring()>;

void SetVendorNameHook(NameHook hook);
void SetApplicationNameHook(NameHook hook);
std::wstring VendorName();       // empty when no hook is installed
std::wstring ApplicationName();  // the program file's base name when no hook is installed

void SetApplicationTitle(std::wstring title);
const std::wstring& ApplicationTitle();

// Local application-data folder + vendor + "\" + application + "\" (vendor part left out when empty).
std::wstring GetAppConfigDir();

// The program file's full path, and its folder with a trailing backslash.
std::wstring ProgramFileName();
std::wstring ProgramFolder();

}  // namespace platform
