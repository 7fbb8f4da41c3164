// Prepares the process before anything else runs: the folder that run-time loaded libraries come from
// (the program folder + "x64" or "x86") and the current directory (the program folder).
#pragma once
#include <string>

// The library folder for a program folder given with its trailing backslash.
std::wstring DllDirectoryFor(const std::wstring& programFolder);
std::wstring DllDirectoryTraceLine(const std::wstring& libraryFolder);

// Runs once, first of the program's start-up steps.
void InitializeDllDirectorySetup();
