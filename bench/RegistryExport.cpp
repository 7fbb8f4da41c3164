// Exporting a registry tree as a version-5 ".reg" file against the raw depth-first walk of the same tree
// (bench/RawWalk.h, the floor every export stands on), in alternating pairs in one process; Wine's own
// "regedit /e" is timed beside them as a whole process, start included.
//   bench_RegistryExport [root-path] [pairs]   default HKEY_LOCAL_MACHINE\Software, 7 pairs
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "bench/PairedRuns.h"
#include "bench/RawWalk.h"
#include "registry/Registry.Enhanced.h"

namespace {

// Runs a program to its end; false when it could not start.
bool Run(std::wstring commandLine) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &process))
    return false;
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring rootPath = argc > 1 ? argv[1] : L"HKEY_LOCAL_MACHINE\\Software";
  const int pairs = argc > 2 ? std::max(5, _wtoi(argv[2])) : 7;
  std::wstring walkPath;
  const HKEY walkRoot = bench::SplitRootPath(rootPath, walkPath);
  const size_t backslash = rootPath.find(L'\\');
  const TRootKey root = RootKeyFromName(rootPath.substr(0, backslash));
  const std::wstring keyPath = backslash == std::wstring::npos ? L"" : rootPath.substr(backslash);
  if (!root || !walkRoot) {
    std::fwprintf(stderr, L"unknown root in %ls\n", rootPath.c_str());
    return 2;
  }
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring ours = std::wstring(temp) + L"korvalith-bench-export.reg";
  const std::wstring theirs = std::wstring(temp) + L"korvalith-bench-regedit.reg";

  size_t failures = 0;
  // As the program exports: into a file beside the one it replaces, written as it grows.
  const auto exportTree = [&] {
    return bench::TimeMs([&] {
      TRegistryEnhancedVersion5File file;
      file.BeginFile(ours);
      file.WriteHeader();
      file.ExportKey(root, keyPath, true, true);
      file.SaveToFile(ours);
      failures = file.Failures().size();
    });
  };
  bench::WalkTotals totals;
  const auto walk = [&] { return bench::TimeMs([&] { totals = bench::RawWalker().Walk(walkRoot, walkPath); }); };
  exportTree();  // warm the registry server's caches
  const bench::PairedTimes times = bench::RunPairs(pairs, exportTree, walk);
  std::vector<double> regedit;
  for (int run = 0; run < 3; ++run)
    regedit.push_back(bench::TimeMs([&] { Run(L"regedit.exe /e \"" + theirs + L"\" \"" + rootPath + L"\""); }));
  WIN32_FILE_ATTRIBUTE_DATA written{};
  GetFileAttributesExW(ours.c_str(), GetFileExInfoStandard, &written);
  const unsigned long long characters =
      ((static_cast<unsigned long long>(written.nFileSizeHigh) << 32) | written.nFileSizeLow) / sizeof(wchar_t);
  DeleteFileW(ours.c_str());
  DeleteFileW(theirs.c_str());

  std::printf("export of %ls (%llu keys, %llu values, %llu bytes of data) against the depth-first walk:\n",
              rootPath.c_str(), totals.keys, totals.values, totals.bytes);
  bench::PrintPairs("export", "walk", times);
  std::printf("  the export wrote %llu characters and left out %zu keys or values\n", characters, failures);
  std::printf("regedit /e, whole process, median of %zu runs: %.1f ms\n", regedit.size(), bench::Median(regedit));
  bench::PrintRatio("export-vs-walk", times.Ratio(), 1.15);
  return 0;
}
