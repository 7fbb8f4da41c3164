// Importing a large ".reg" file: this program's reader against Wine's "reg import" of the same
// file. The file is the export of HKEY_LOCAL_MACHINE\Software (by regedit), moved below a scratch
// key of HKEY_CURRENT_USER so that nothing real is overwritten.
//   bench_RegFileImport [root-path]   default HKEY_LOCAL_MACHINE\Software
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "registry/Registry.RegFile.Reader.h"

namespace {

constexpr wchar_t kScratch[] = L"Software\\KorvalithBench";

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
    end = end == std::wstring::npos ? text.size() : end + 1;
    const std::wstring_view line(text.data() + start, end - start);
    const size_t prefix = line.size() > 1 && line[1] == L'-' ? 2 : 1;
    if (!line.empty() && line[0] == L'[' && line.size() >= prefix + exported.size() &&
        CompareStringOrdinal(line.data() + prefix, static_cast<int>(exported.size()), exported.c_str(),
                             static_cast<int>(exported.size()), TRUE) == CSTR_EQUAL) {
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
  RegDeleteTreeW(key, nullptr);
  RegCloseKey(key);
  RegDeleteKeyW(HKEY_CURRENT_USER, kScratch);
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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

  DeleteFileW(exportFile.c_str());
  if (RunAndWait(L"\"" + std::wstring(windows) + L"\\regedit.exe\" /e \"" + exportFile + L"\" \"" + exported + L"\"") !=
      0) {
    std::printf("regedit /e failed\n");
    return 1;
  }
  const std::wstring text = ReadUtf16File(exportFile);
  const std::wstring base = L"HKEY_CURRENT_USER\\" + std::wstring(kScratch);
  if (!WriteUtf16File(readerFile, Retarget(text, exported, base + L"\\Reader")) ||
      !WriteUtf16File(regFile, Retarget(text, exported, base + L"\\RegImport"))) {
    std::printf("cannot write the import files\n");
    return 1;
  }
  const size_t keys = static_cast<size_t>(std::count(text.begin(), text.end(), L'['));
  std::printf("file: %zu characters, about %zu keys\n", text.size(), keys);

  // The reader's own share: parsing the whole file without touching the registry.
  double parse = 1e9;
  for (int round = 0; round < 3; ++round) {
    const auto start = std::chrono::steady_clock::now();
    TRegistryReader parser;
    parser.SetWriteToRegistry(false);
    parser.LoadFromFile(readerFile);
    parse = std::min(parse, Seconds(start));
  }
  std::printf("reader parse only (dry run): %.3f s\n", parse);
  // Two rounds, alternating which import runs first; the best time of each counts.
  double reader = 1e9;
  double reg = 1e9;
  for (int round = 0; round < 2; ++round) {
    DeleteScratch();
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn == 0) == (round == 0)) {
        const auto start = std::chrono::steady_clock::now();
        try {
          TRegistryReader importer;
          if (!importer.LoadFromFile(readerFile)) std::printf("reader: not a .reg file\n");
        } catch (const std::exception& e) {
          std::printf("reader failed: %s\n", e.what());
        }
        reader = std::min(reader, Seconds(start));
      } else {
        const auto start = std::chrono::steady_clock::now();
        const DWORD code =
            RunAndWait(L"\"" + std::wstring(windows) + L"\\system32\\reg.exe\" import \"" + regFile + L"\"");
        reg = std::min(reg, Seconds(start));
        if (code != 0) std::printf("reg import exited with %lu\n", code);
      }
    }
  }
  DeleteScratch();
  DeleteFileW(exportFile.c_str());
  DeleteFileW(readerFile.c_str());
  DeleteFileW(regFile.c_str());
  std::printf("reader import: %.3f s\nreg import:    %.3f s\nratio reader/reg: %.2f\n", reader, reg, reader / reg);
  return 0;
}
