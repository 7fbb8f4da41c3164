// Library folder and current directory, set before any library is loaded at run time.
#include "app/DllDirectorySetup.h"

#include <windows.h>

#include "platform/AppConfig.h"

std::wstring DllDirectoryFor(const std::wstring& programFolder) {
#ifdef _WIN64
  return programFolder + L"x64";
#else
  return programFolder + L"x86";
#endif
}

std::wstring DllDirectoryTraceLine(const std::wstring& libraryFolder) {
  return L"Korvalith uses SetDllDirectoryW('" + libraryFolder + L"')";
}

void InitializeDllDirectorySetup() {
  const std::wstring programFolder = platform::ProgramFolder();
  const std::wstring libraryFolder = DllDirectoryFor(programFolder);
  SetDllDirectoryW(libraryFolder.c_str());  // a failure only means SQLite is not found later, which says so
  OutputDebugStringW(DllDirectoryTraceLine(libraryFolder).c_str());
  // Relative paths (the data folder named by portable.ini) resolve against the program folder.
  if (!SetCurrentDirectoryW(programFolder.c_str()))
    OutputDebugStringW((L"[-] SetCurrentDirectoryW failed for " + programFolder).c_str());
}
