// Exporting a registry tree as a version-5 ".reg" file, side by side in one run with the raw
// walk of the same tree (bench_RegistryWalk, the floor every export stands on) and with Wine's
// own "regedit /e".
//   bench_RegistryExport [root-path] [rounds]   default HKEY_LOCAL_MACHINE\Software, 3 rounds
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "registry/Registry.Enhanced.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

// Runs a program and gives its standard output; false when it could not run.
bool Run(std::wstring commandLine, std::string& output) {
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE readPipe = nullptr, writePipe = nullptr;
  if (!CreatePipe(&readPipe, &writePipe, &inherit, 0)) return false;
  SetHandleInformation(readPipe, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writePipe;
  startup.hStdError = writePipe;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process{};
  const bool started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
  CloseHandle(writePipe);
  if (started) {
    char buffer[4096];
    DWORD count = 0;
    while (ReadFile(readPipe, buffer, sizeof(buffer), &count, nullptr) && count)
      output.append(buffer, count);
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(readPipe);
  return started;
}

// The walk reports its own time, without the start of its process.
double RawWalk(const std::wstring& rootPath) {
  std::string output;
  if (!Run(L"\"" + ProgramFolder() + L"bench_RegistryWalk.exe\" \"" + rootPath + L"\"", output))
    return -1;
  const size_t comma = output.rfind(',');
  return comma == std::string::npos ? -1 : std::atof(output.c_str() + comma + 1);
}

double OurExport(TRootKey root, const std::wstring& keyPath, const std::wstring& fileName,
                 size_t& failures, size_t& characters) {
  const auto start = Clock::now();
  TRegistryEnhancedVersion5File file;
  file.WriteHeader();
  file.ExportKey(root, keyPath, true, true);
  file.SaveToFile(fileName);
  const double seconds = Seconds(start);
  failures = file.Failures().size();
  characters = file.Text().size();
  return seconds;
}

double WineExport(const std::wstring& rootPath, const std::wstring& fileName) {
  std::string output;
  const auto start = Clock::now();
  if (!Run(L"regedit.exe /e \"" + fileName + L"\" \"" + rootPath + L"\"", output)) return -1;
  return Seconds(start);
}

// Other work on the machine only ever adds time, so the fastest round shows the cost best;
// the median is printed beside it.
struct Summary {
  double fastest, median;
};

Summary Summarize(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values.front(), values[values.size() / 2]};
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring rootPath = argc > 1 ? argv[1] : L"HKEY_LOCAL_MACHINE\\Software";
  const int rounds = argc > 2 ? std::max(1, _wtoi(argv[2])) : 3;
  const size_t backslash = rootPath.find(L'\\');
  const TRootKey root = RootKeyFromName(rootPath.substr(0, backslash));
  const std::wstring keyPath = backslash == std::wstring::npos ? L"" : rootPath.substr(backslash);
  if (!root) {
    std::fwprintf(stderr, L"unknown root in %ls\n", rootPath.c_str());
    return 2;
  }
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring ours = std::wstring(temp) + L"korvalith-bench-export.reg";
  const std::wstring theirs = std::wstring(temp) + L"korvalith-bench-regedit.reg";

  std::vector<double> walk, exported, regedit;
  size_t failures = 0, characters = 0;
  OurExport(root, keyPath, ours, failures, characters);  // warm the registry server's caches
  for (int round = 0; round < rounds; ++round) {
    walk.push_back(RawWalk(rootPath));
    exported.push_back(OurExport(root, keyPath, ours, failures, characters));
    regedit.push_back(WineExport(rootPath, theirs));
  }
  DeleteFileW(ours.c_str());
  DeleteFileW(theirs.c_str());
  const Summary walkTime = Summarize(walk), exportTime = Summarize(exported),
                regeditTime = Summarize(regedit);
  const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  std::printf("registry export of %ls, %d rounds (fastest / median)\n", rootPath.c_str(), rounds);
  std::printf("  raw walk (bench_RegistryWalk): %.3f / %.3f s\n", walkTime.fastest, walkTime.median);
  std::printf("  TRegistryEnhancedVersion5File: %.3f / %.3f s = %.2f / %.2f x walk (%zu characters, "
              "%zu left out)\n",
              exportTime.fastest, exportTime.median, ratio(exportTime.fastest, walkTime.fastest),
              ratio(exportTime.median, walkTime.median), characters, failures);
  std::printf("  regedit /e:                    %.3f / %.3f s = %.2f / %.2f x walk\n",
              regeditTime.fastest, regeditTime.median, ratio(regeditTime.fastest, walkTime.fastest),
              ratio(regeditTime.median, walkTime.median));
  return 0;
}
