// Importing a large ".reg" file: this program's reader against Wine's "reg import" of the same file, in
// alternating pairs, each into an empty scratch key. The file is the export of HKEY_LOCAL_MACHINE\Software (by
// regedit), moved below a scratch key of HKEY_CURRENT_USER so that nothing real is overwritten. reg.exe's own
// start is left out of its time: each of its imports is paired with an import of a file that holds only the
// header, whose time is taken off.
//   bench_RegFileImport [root-path] [pairs]   default HKEY_LOCAL_MACHINE\Software, 11 pairs
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/PairedRuns.h"
#include "registry/Registry.RegFile.Import.h"
#include "registry/Registry.RegFile.Reader.h"
#include "registry/RegistryNames.h"

namespace {

// The scratch key below HKEY_CURRENT_USER. Both imports write below it, and DeleteScratch empties
// it before each timed import and at the end.
constexpr wchar_t kScratch[] = L"Software\\KorvalithBench";

// Returns the process's exit code. When the process cannot start, it returns the start error with
// the high bit set, so the result is never 0 and reads as a failure to callers that compare with
// 0.
DWORD RunAndWait(std::wstring commandLine) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &process))
    return GetLastError() | 0x80000000u;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return exitCode;
}

// Reads the raw bytes as UTF-16 in machine order, with any byte-order mark kept as the first
// character. An odd trailing byte is dropped by the division by two. A failed ftell (-1) is
// clamped to an empty read.
std::wstring ReadUtf16File(const std::wstring& name) {
  std::wstring text;
  FILE* file = _wfopen(name.c_str(), L"rb");
  if (!file) return text;
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  std::string bytes(static_cast<size_t>(std::max(size, 0L)), '\0');
  const size_t read = std::fread(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  text.resize(read / 2);
  std::memcpy(text.data(), bytes.data(), text.size() * 2);
  return text;
}

// Writes the characters verbatim, including any byte-order mark carried in the text. Returns true
// only if every character was written and the close succeeded.
bool WriteUtf16File(const std::wstring& name, const std::wstring& text) {
  FILE* file = _wfopen(name.c_str(), L"wb");
  if (!file) return false;
  const bool ok = std::fwrite(text.data(), 2, text.size(), file) == text.size();
  return std::fclose(file) == 0 && ok;
}

// Moves every key line from below the exported key to below the given target path.
std::wstring Retarget(const std::wstring& text, const std::wstring& exported, const std::wstring& target) {
  std::wstring out;
  out.reserve(text.size() + text.size() / 8);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(L'\n', start);
    // The end position includes the '\n', so each line keeps its own line break and the output
    // reproduces the file apart from the moved key paths.
    end = end == std::wstring::npos ? text.size() : end + 1;
    const std::wstring_view line(text.data() + start, end - start);
    // A deletion line such as "[-HKEY_...]" has its path after two characters; an ordinary key
    // line has it after one.
    const size_t prefix = line.size() > 1 && line[1] == L'-' ? 2 : 1;
    // Only key lines under the exported path are moved. For example,
    // "[HKEY_LOCAL_MACHINE\Software\Classes]" with target base\Reader becomes
    // "[HKEY_CURRENT_USER\Software\KorvalithBench\Reader\Classes]". Value lines pass through
    // unchanged.
    if (!line.empty() && line[0] == L'[' && line.size() >= prefix + exported.size() &&
        SameRegistryName(line.substr(prefix, exported.size()), exported)) {
      out.append(line.substr(0, prefix));
      out.append(target);
      out.append(line.substr(prefix + exported.size()));
    } else {
      out.append(line);
    }
    start = end;
  }
  return out;
}

void DeleteScratch() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kScratch, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  // RegDeleteTreeW with no subkey name removes the key's subkeys and values but not the key
  // itself, so RegDeleteKeyW follows to remove it.
  RegDeleteTreeW(key, nullptr);
  RegCloseKey(key);
  RegDeleteKeyW(HKEY_CURRENT_USER, kScratch);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring exported = argc > 1 ? argv[1] : L"HKEY_LOCAL_MACHINE\\Software";
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  wchar_t windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  const std::wstring exportFile = std::wstring(folder) + L"korvalith-bench-export.reg";
  const std::wstring readerFile = std::wstring(folder) + L"korvalith-bench-reader.reg";
  const std::wstring regFile = std::wstring(folder) + L"korvalith-bench-reg.reg";
  const std::wstring emptyFile = std::wstring(folder) + L"korvalith-bench-header.reg";
  // At least 5 pairs, even when the argument is smaller or not a number (_wtoi then gives 0).
  const int pairs = argc > 2 ? std::max(5, _wtoi(argv[2])) : 11;

  DeleteFileW(exportFile.c_str());
  if (RunAndWait(L"\"" + std::wstring(windows) + L"\\regedit.exe\" /e \"" + exportFile + L"\" \"" + exported + L"\"") !=
      0) {
    std::printf("regedit /e failed\n");
    return 1;
  }
  const std::wstring text = ReadUtf16File(exportFile);
  const std::wstring base = L"HKEY_CURRENT_USER\\" + std::wstring(kScratch);
  // The header-only file is the text before the first '[', so reg.exe importing it measures mostly
  // its own start and the header check.
  if (!WriteUtf16File(readerFile, Retarget(text, exported, base + L"\\Reader")) ||
      !WriteUtf16File(regFile, Retarget(text, exported, base + L"\\RegImport")) ||
      !WriteUtf16File(emptyFile, text.substr(0, text.find(L'[')))) {
    std::printf("cannot write the import files\n");
    return 1;
  }
  // Counts every '[' in the file, including any inside value data, so the key count is
  // approximate.
  const size_t keys = static_cast<size_t>(std::count(text.begin(), text.end(), L'['));
  std::printf("file: %zu characters, about %zu keys\n", text.size(), keys);

  // The reader's own share: parsing the whole file without touching the registry.
  std::vector<double> parse;
  // Dry runs with registry writes turned off, so only parsing is timed.
  for (int run = 0; run < 3; ++run)
    parse.push_back(bench::TimeMs([&] {
      TRegistryReader parser;
      parser.SetWriteToRegistry(false);
      parser.LoadFromFile(readerFile);
    }));
  std::printf("reader parse only (dry run), median of 3: %.1f ms\n", bench::Median(parse));

  const std::wstring reg = L"\"" + std::wstring(windows) + L"\\system32\\reg.exe\" import \"";
  const auto readerImport = [&] {
    // The scratch key is deleted outside the timed part, so every import starts from an empty key
    // without paying for the deletion.
    DeleteScratch();
    return bench::TimeMs([&] {
      // Exceptions are caught inside the timed block, so a failed run still returns a time and the
      // pairs stay aligned.
      try {
        // As File > Import runs it.
        TRegistryFileImport importer(readerFile);
        if (!importer.Run()) std::printf("reader: not a .reg file\n");
      } catch (const std::exception& e) {
        std::printf("reader failed: %s\n", e.what());
      }
    });
  };
  std::vector<double> regStarts;
  const auto regImport = [&] {
    DeleteScratch();
    DWORD code = 0;
    // The two runs' times are subtracted to remove reg.exe's start. For example, a whole import of
    // 900 ms with a header-only run of 60 ms counts as 840 ms.
    const double start = bench::TimeMs([&] { RunAndWait(reg + emptyFile + L"\""); });
    const double whole = bench::TimeMs([&] { code = RunAndWait(reg + regFile + L"\""); });
    if (code != 0) std::printf("reg import exited with %lu\n", code);
    regStarts.push_back(start);
    return whole - start;
  };
  const bench::PairedTimes times = bench::RunPairs(pairs, readerImport, regImport);
  std::printf("import of the file into an empty key, against reg import without its process start:\n");
  bench::PrintPairs("reader", "reg import", times);
  std::printf("  reg.exe importing the header alone (its start, taken off), median: %.1f ms\n",
              bench::Median(regStarts));
  DeleteScratch();
  DeleteFileW(exportFile.c_str());
  DeleteFileW(readerFile.c_str());
  DeleteFileW(regFile.c_str());
  DeleteFileW(emptyFile.c_str());
  bench::PrintRatio("import-vs-reg", times.Ratio(), 0.95);
  return 0;
}
