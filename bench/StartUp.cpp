// Start-up of the program against Wine's regedit in the same prefix, both started in the same run in
// alternating pairs: the time from creating the process until its main window is shown, the process waits for
// input and its UI thread has come back to its message loop, and the process's peak working set once start-up
// has settled. The program
// starts as a returning user's would: no start-up question, no guide, no remembered tabs (so the two default
// browser tabs open); its settings and regedit's are put back as they were afterwards.
//   bench_StartUp [pairs [program [peer]]]   default 11 pairs of Korvalith64.exe beside the benchmark and the
//                           prefix's regedit.exe; prints both sides' figures, `ratio startup-vs-regedit R 1.05`
//                           and `ratio startup-peak-mb M 29`
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "bench/PairedRuns.h"
#include "platform/AppConfig.h"
#include "tests/support/ProgramSettings.h"

namespace {

#ifdef _WIN64
constexpr wchar_t kProgram[] = L"Korvalith64.exe";
#else
constexpr wchar_t kProgram[] = L"Korvalith.exe";
#endif
constexpr wchar_t kRegeditSettings[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Regedit";
constexpr DWORD kShowTimeoutMs = 60000;
// Work that a program defers until after its window is shown still counts towards its peak: the peak is read
// once the working set has stayed put this long.
constexpr DWORD kSettleMs = 1500;

// The values of one key, put back as they were (regedit remembers its last key and window on exit).
class SavedValues {
 public:
  explicit SavedValues(const wchar_t* path) : path_(path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    existed_ = true;
    for (DWORD i = 0;; ++i) {
      wchar_t name[16384];
      DWORD nameLength = 16384, type = 0, size = 0;
      if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
      Value value{std::wstring(name, nameLength), type, std::string(size, '\0')};
      RegQueryValueExW(key, value.name.c_str(), nullptr, &value.type, reinterpret_cast<BYTE*>(value.data.data()),
                       &size);
      value.data.resize(size);
      values_.push_back(std::move(value));
    }
    RegCloseKey(key);
  }
  ~SavedValues() {
    if (!existed_) {
      RegDeleteKeyW(HKEY_CURRENT_USER, path_);  // only when a start created it, so with no sub-keys
      return;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path_, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    std::vector<std::wstring> added;
    for (DWORD i = 0;; ++i) {
      wchar_t name[16384];
      DWORD nameLength = 16384;
      if (RegEnumValueW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      added.emplace_back(name, nameLength);
    }
    for (const std::wstring& name : added) RegDeleteValueW(key, name.c_str());
    for (const Value& value : values_)
      RegSetValueExW(key, value.name.c_str(), 0, value.type, reinterpret_cast<const BYTE*>(value.data.data()),
                     static_cast<DWORD>(value.data.size()));
    RegCloseKey(key);
  }

 private:
  struct Value {
    std::wstring name;
    DWORD type;
    std::string data;
  };
  const wchar_t* path_;
  bool existed_ = false;
  std::vector<Value> values_;
};

// The process's shown top-level window that no other window owns: its main window, not a dialog or the guide.
HWND FindShownMainWindow(DWORD processId) {
  struct Search {
    DWORD processId;
    HWND found;
  } search{processId, nullptr};
  EnumWindows(
      [](HWND window, LPARAM parameter) -> BOOL {
        auto* search = reinterpret_cast<Search*>(parameter);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        RECT bounds{};
        if (owner != search->processId || !IsWindowVisible(window) || GetWindow(window, GW_OWNER) ||
            !GetWindowRect(window, &bounds) || bounds.right - bounds.left < 100)
          return TRUE;
        search->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

struct Start {
  double shownMs = 0;     // process created until the main window is shown and its thread answers
  double peakMb = 0;      // peak working set once start-up has settled
  double settledMb = 0;   // working set at that moment
  bool ok = false;
};

double Megabytes(SIZE_T bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

Start StartAndClose(const std::wstring& exe, const std::wstring& folder) {
  Start result;
  std::wstring commandLine = L"\"" + exe + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  const LARGE_INTEGER begin = [] {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now;
  }();
  if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                      &process)) {
    std::fwprintf(stderr, L"cannot start %ls: error %lu\n", exe.c_str(), GetLastError());
    return result;
  }
  HWND window = nullptr;
  const ULONGLONG deadline = GetTickCount64() + kShowTimeoutMs;
  while (!window && GetTickCount64() < deadline) {
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) break;
    window = FindShownMainWindow(process.dwProcessId);
    if (!window) Sleep(1);
  }
  DWORD_PTR answer = 0;
  if (window) WaitForInputIdle(process.hProcess, kShowTimeoutMs);
  if (window && SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, kShowTimeoutMs, &answer)) {
    LARGE_INTEGER end, frequency;
    QueryPerformanceCounter(&end);
    QueryPerformanceFrequency(&frequency);
    result.shownMs = 1000.0 * static_cast<double>(end.QuadPart - begin.QuadPart) / static_cast<double>(frequency.QuadPart);
    // Settled: the working set has not moved by more than a page or two for kSettleMs.
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    SIZE_T last = 0;
    ULONGLONG stableSince = GetTickCount64();
    for (ULONGLONG stop = GetTickCount64() + 20000; GetTickCount64() < stop;) {
      Sleep(100);
      if (!GetProcessMemoryInfo(process.hProcess, &counters, sizeof(counters))) break;
      const SIZE_T now = counters.WorkingSetSize;
      if ((now > last ? now - last : last - now) > 16384) {
        last = now;
        stableSince = GetTickCount64();
      } else if (GetTickCount64() - stableSince >= kSettleMs) {
        break;
      }
    }
    if (GetProcessMemoryInfo(process.hProcess, &counters, sizeof(counters))) {
      result.peakMb = Megabytes(counters.PeakWorkingSetSize);
      result.settledMb = Megabytes(counters.WorkingSetSize);
      result.ok = true;
    }
    PostMessageW(window, WM_CLOSE, 0, 0);
  }
  if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
    std::fwprintf(stderr, L"%ls did not end when closed\n", exe.c_str());
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, 5000);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (!window) std::fwprintf(stderr, L"%ls showed no main window\n", exe.c_str());
  return result;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int pairs = argc > 1 ? std::max(5, _wtoi(argv[1])) : 11;
  const std::wstring folder = platform::ProgramFolder();
  wchar_t windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  const std::wstring program = argc > 2 ? argv[2] : folder + kProgram;
  const std::wstring regedit = argc > 3 ? argv[3] : std::wstring(windows) + L"\\regedit.exe";

  // A window of the benchmark's own keeps the prefix's desktop process up for the whole run, so that no start
  // pays for starting it.
  HWND desktopUser = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  testsupport::ProgramSettings settings;  // returning user: no question, no guide
  SavedValues regeditSettings(kRegeditSettings);
  std::vector<double> programPeak, regeditPeak, programSettled, regeditSettled;
  bool failed = false;
  auto run = [&](const std::wstring& exe, std::vector<double>& peak, std::vector<double>& settled) {
    // Every start of the program is a first start of the day: no tabs remembered from the one before.
    RegDeleteValueW(settings.Key(), L"LastUsed");
    const Start start = StartAndClose(exe, folder);
    failed = failed || !start.ok;
    peak.push_back(start.peakMb);
    settled.push_back(start.settledMb);
    return start.shownMs;
  };
  // One start of each, not counted, so that both find their files in the system's cache.
  run(program, programPeak, programSettled);
  run(regedit, regeditPeak, regeditSettled);
  programPeak.clear(), regeditPeak.clear(), programSettled.clear(), regeditSettled.clear();

  const bench::PairedTimes times = bench::RunPairs(pairs, [&] { return run(program, programPeak, programSettled); },
                                                   [&] { return run(regedit, regeditPeak, regeditSettled); });
  RegDeleteValueW(settings.Key(), L"LastUsed");
  DestroyWindow(desktopUser);
  if (failed) {
    std::printf("a start failed: no figures\n");
    return 1;
  }
  std::printf("time until the main window is shown (process start included):\n");
  bench::PrintPairs("Korvalith", "regedit", times);
  for (size_t i = 0; i < programPeak.size(); ++i)
    std::printf("  pair %zu: peak working set Korvalith %.1f MB (settled %.1f MB), regedit %.1f MB (settled %.1f MB)\n",
                i + 1, programPeak[i], programSettled[i], regeditPeak[i], regeditSettled[i]);
  std::printf("peak working set, medians: Korvalith %.1f MB, regedit %.1f MB\n", bench::Median(programPeak),
              bench::Median(regeditPeak));
  bench::PrintRatio("startup-vs-regedit", times.Ratio(), 1.05);
  bench::PrintRatio("startup-peak-mb", bench::Median(programPeak), 29);
  return 0;
}
