// Start-up of the program against Wine's regedit in the same prefix: each started as a whole process until its
// main window is shown with everything the start opens and the process waits for input, in alternating pairs;
// then each one's peak working set. The program starts as a returning user's does: no start-up question, no
// guide, the two default browser tabs.
//   bench_StartUp [pairs]        default 7 pairs; prints `ratio startup-vs-regedit R 1.3`
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "bench/PairedRuns.h"
#include "tests/support/ProgramSettings.h"

namespace {

struct Started {
  double ms = -1;              // from the process's creation until its window is up and it waits for input
  double peakMegabytes = -1;   // its peak working set by then
};

struct WindowSearch {
  DWORD process;
  const std::function<bool(HWND)>* wanted;
  HWND found = nullptr;
};

BOOL CALLBACK FindProcessWindow(HWND hwnd, LPARAM lp) {
  auto* search = reinterpret_cast<WindowSearch*>(lp);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(hwnd, &owner);
  if (owner != search->process || !::IsWindowVisible(hwnd) || !(*search->wanted)(hwnd)) return TRUE;
  search->found = hwnd;
  return FALSE;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[64]{};
  ::GetClassNameW(hwnd, name, 64);
  return name;
}

std::wstring TextOf(HWND hwnd) {
  wchar_t text[256]{};
  ::GetWindowTextW(hwnd, text, 256);
  return text;
}

// Starts a program, waits for its window, reads its peak working set and closes it again.
Started Start(std::wstring commandLine, const std::function<bool(HWND)>& ready) {
  Started result;
  STARTUPINFOW startup{sizeof startup};
  PROCESS_INFORMATION process{};
  const auto begin = std::chrono::steady_clock::now();
  if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
    return result;
  WindowSearch search{process.dwProcessId, &ready};
  for (int waited = 0; !search.found && waited < 60000; waited += 5) {
    ::EnumWindows(FindProcessWindow, reinterpret_cast<LPARAM>(&search));
    if (!search.found) ::Sleep(5);
  }
  if (search.found) {
    ::WaitForInputIdle(process.hProcess, 30000);
    result.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    PROCESS_MEMORY_COUNTERS memory{sizeof memory};
    if (::GetProcessMemoryInfo(process.hProcess, &memory, sizeof memory))
      result.peakMegabytes = static_cast<double>(memory.PeakWorkingSetSize) / (1024.0 * 1024.0);
    ::PostMessageW(search.found, WM_CLOSE, 0, 0);
  }
  if (::WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0) ::TerminateProcess(process.hProcess, 1);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return result;
}

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH]{};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path);
  return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int pairs = argc > 1 ? std::max(5, _wtoi(argv[1])) : 7;
  testsupport::ProgramSettings settings;  // a returning user's settings, put back afterwards
  wchar_t windows[MAX_PATH]{};
  ::GetWindowsDirectoryW(windows, MAX_PATH);
  const std::wstring program = L"\"" + ProgramFolder() + L"Korvalith64.exe\"";
  const std::wstring regedit = L"\"" + std::wstring(windows) + L"\\regedit.exe\"";
  // The program's window is up when its caption carries the file version: the last step of its start.
  const std::function<bool(HWND)> programReady = [](HWND hwnd) {
    return ClassOf(hwnd) == L"KorvalithForm" && TextOf(hwnd).rfind(L"Korvalith ", 0) == 0;
  };
  const std::function<bool(HWND)> regeditReady = [](HWND hwnd) { return ClassOf(hwnd) == L"RegEdit_RegEdit"; };

  std::vector<double> programPeaks, regeditPeaks;
  const auto run = [&](const std::wstring& command, const std::function<bool(HWND)>& ready,
                       std::vector<double>& peaks) {
    ::RegDeleteValueW(settings.Key(), L"LastUsed");  // the two default tabs every time
    const Started started = Start(command, ready);
    if (started.ms < 0) std::printf("  %ls did not show its window\n", command.c_str());
    peaks.push_back(started.peakMegabytes);
    return started.ms;
  };
  run(program, programReady, programPeaks);  // the first start of each pays for the disk cache
  run(regedit, regeditReady, regeditPeaks);
  programPeaks.clear();
  regeditPeaks.clear();
  const bench::PairedTimes times = bench::RunPairs(
      pairs, [&] { return run(program, programReady, programPeaks); },
      [&] { return run(regedit, regeditReady, regeditPeaks); });

  std::printf("start-up until the main window is shown and waits for input, whole process, same prefix:\n");
  bench::PrintPairs("Korvalith64", "regedit", times);
  std::printf("peak working set after start, median: Korvalith64 %.1f MB, regedit %.1f MB\n",
              bench::Median(programPeaks), bench::Median(regeditPeaks));
  bench::PrintRatio("startup-vs-regedit", times.Ratio(), 1.3);
  std::printf("peak-working-set Korvalith64 %.1f MB regedit %.1f MB goal 45 MB\n", bench::Median(programPeaks),
              bench::Median(regeditPeaks));
  return 0;
}
