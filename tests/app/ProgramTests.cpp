// The real program under Wine: it starts, shows its main window and ends cleanly when closed.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <string>
#include <utility>
#include <vector>

#include "platform/AppConfig.h"
#include "platform/FileIO.h"
#include "platform/Utf8.h"
#include "support/Displaced.h"
#include "support/ProgramSettings.h"

namespace {

int VisibleTabCount(HWND window) {
  HWND tabs = FindWindowExW(window, nullptr, WC_TABCONTROLW, nullptr);
  for (HWND child = nullptr; !tabs && (child = FindWindowExW(window, child, nullptr, nullptr));)
    tabs = FindWindowExW(child, nullptr, WC_TABCONTROLW, nullptr);
  return tabs ? static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0)) : -1;
}

struct FoundWindow {
  DWORD processId;
  HWND window;
};

HWND FindMainWindow(DWORD processId) {
  FoundWindow found{processId, nullptr};
  EnumWindows(
      [](HWND window, LPARAM parameter) -> BOOL {
        auto* search = reinterpret_cast<FoundWindow*>(parameter);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t caption[256] = {};
        GetWindowTextW(window, caption, 256);
        const std::wstring text = caption;
        const bool mainCaption = text == L"Korvalith" || text.rfind(L"Korvalith 3", 0) == 0;
        if (owner == search->processId && mainCaption && IsWindowVisible(window)) {
          search->window = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found.window;
}

// The program started from its folder, ended by force when a test leaves it running.
class ProgramProcess {
 public:
  ProgramProcess() = default;
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;
  ~ProgramProcess() {
    if (!info.hProcess) return;
    if (WaitForSingleObject(info.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(info.hProcess, 1);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
  // The arguments follow the program's path; false with the last error set when it does not start.
  bool Start(const std::wstring& arguments) {
    const std::wstring exe = platform::ProgramFolder() + KORVALITH_PROGRAM_EXE;
    std::wstring commandLine = L"\"" + exe + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    STARTUPINFOW startup{sizeof(startup)};
    return CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          platform::ProgramFolder().c_str(), &startup, &info);
  }
  PROCESS_INFORMATION info{};
};

HWND WaitForMainWindow(const PROCESS_INFORMATION& process) {
  HWND window = nullptr;
  for (int i = 0; i < 300 && !window; ++i) {
    if (WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0) break;
    window = FindMainWindow(process.dwProcessId);
  }
  return window;
}

// The names of the DLLs a process has loaded, in lower case.
std::vector<std::wstring> LoadedDlls(HANDLE process) {
  std::vector<HMODULE> modules(512);
  DWORD needed = 0;
  if (!K32EnumProcessModules(process, modules.data(), static_cast<DWORD>(modules.size() * sizeof(HMODULE)), &needed))
    return {};
  modules.resize(std::min<size_t>(modules.size(), needed / sizeof(HMODULE)));
  std::vector<std::wstring> names;
  for (HMODULE module : modules) {
    wchar_t name[MAX_PATH] = {};
    if (!K32GetModuleBaseNameW(process, module, name, MAX_PATH)) continue;
    std::wstring lower = name;
    for (wchar_t& c : lower) c = static_cast<wchar_t>(towlower(c));
    names.push_back(lower);
  }
  return names;
}

}  // namespace

TEST(Program, StartsShowsItsWindowAndClosesCleanly) {
  testsupport::ProgramSettings settings;
  std::wstring exe = platform::ProgramFolder() + KORVALITH_PROGRAM_EXE;
  std::wstring commandLine = L"\"" + exe + L"\"";
  // Every start removes the log file named like the program with ".log" appended.
  const std::wstring oldLog = exe + L".log";
  HANDLE log = CreateFileW(oldLog.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(log, INVALID_HANDLE_VALUE);
  CloseHandle(log);
  STARTUPINFOW startup{sizeof(startup)};
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             platform::ProgramFolder().c_str(), &startup, &process))
      << "error " << GetLastError();
  HWND window = WaitForMainWindow(process);
  ASSERT_NE(window, nullptr) << "the main window did not appear";
  EXPECT_EQ(GetFileAttributesW(oldLog.c_str()), INVALID_FILE_ATTRIBUTES);
  wchar_t caption[256] = {};
  GetWindowTextW(window, caption, 256);
  EXPECT_EQ(std::wstring(caption).rfind(L"Korvalith", 0), 0u) << "caption: " << caption;
  // Bookmarks, change log and the two default browser tabs (the manual's tab is hidden).
  for (int i = 0; i < 50 && VisibleTabCount(window) < 4; ++i) Sleep(100);
  EXPECT_EQ(VisibleTabCount(window), 4);
  // What only some commands need is not loaded to show all that: the shell, the imaging component (the program's
  // own pictures need no decoding) and the database engine (the change log opens when it is first used).
  WaitForInputIdle(process.hProcess, 10000);
  const std::vector<std::wstring> loaded = LoadedDlls(process.hProcess);
  EXPECT_NE(std::find(loaded.begin(), loaded.end(), L"comctl32.dll"), loaded.end()) << "no list of DLLs";
  for (const wchar_t* dll : {L"shell32.dll", L"shlwapi.dll", L"windowscodecs.dll", L"sqlite3.dll"})
    EXPECT_EQ(std::find(loaded.begin(), loaded.end(), dll), loaded.end()) << testing::PrintToString(std::wstring(dll));

  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
  DWORD exitCode = 1;
  GetExitCodeProcess(process.hProcess, &exitCode);
  EXPECT_EQ(exitCode, 0u);
  if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

// A close request ends the program whatever its menus are doing. The system's menu loop (a menu dropped down, or
// the bar kept active after Escape) would otherwise take the request, hide the window and keep the program running
// for good, holding its databases.
TEST(Program, EndsWhenAskedToCloseWhileItsMenuIsActive) {
  testsupport::ProgramSettings settings;
  const struct {
    const char* what;
    LPARAM menuKey;  // 0: the bar made active, as Alt or Escape in an open menu leaves it; else the menu opened
    UINT message;
    WPARAM command;
    bool sent;
  } cases[] = {
      {"bar active, WM_CLOSE posted (taskkill)", 0, WM_CLOSE, 0, false},
      {"File menu open, WM_CLOSE sent", 'f', WM_CLOSE, 0, true},
      {"bar active, the close command (Alt+F4, the close box)", 0, WM_SYSCOMMAND, SC_CLOSE, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramProcess program;
    ASSERT_TRUE(program.Start(L"")) << "error " << GetLastError();
    const PROCESS_INFORMATION& process = program.info;
    const HWND window = WaitForMainWindow(process);
    EXPECT_NE(window, nullptr) << "the main window did not appear";
    if (window) {
      WaitForInputIdle(process.hProcess, 10000);
      PostMessageW(window, WM_SYSCOMMAND, SC_KEYMENU, c.menuKey);
      const DWORD thread = GetWindowThreadProcessId(window, nullptr);
      GUITHREADINFO gui{sizeof(gui)};
      for (int i = 0; i < 100 && !(GetGUIThreadInfo(thread, &gui) && (gui.flags & GUI_INMENUMODE)); ++i) Sleep(50);
      EXPECT_TRUE(gui.flags & GUI_INMENUMODE) << "the menu did not become active";
      if (c.sent) {
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(window, c.message, c.command, 0, SMTO_NORMAL, 10000, &answer);
      } else {
        PostMessageW(window, c.message, c.command, 0);
      }
    }
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0) << "the program did not end";
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u);
  }
}

// "-debugconsole" writes to the console (here the inherited output pipe) and, with "-pause", the program
// waits for Enter after its window has closed.
TEST(Program, DebugConsoleWithPauseWaitsForEnterAtExit) {
  testsupport::ProgramSettings settings;
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE outputRead = nullptr, outputWrite = nullptr, inputRead = nullptr, inputWrite = nullptr;
  ASSERT_TRUE(CreatePipe(&outputRead, &outputWrite, &inherit, 1 << 20));
  ASSERT_TRUE(CreatePipe(&inputRead, &inputWrite, &inherit, 0));
  SetHandleInformation(outputRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(inputWrite, HANDLE_FLAG_INHERIT, 0);

  std::wstring exe = platform::ProgramFolder() + KORVALITH_PROGRAM_EXE;
  std::wstring commandLine = L"\"" + exe + L"\" -debugconsole -pause";
  STARTUPINFOW startup{sizeof(startup)};
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inputRead;
  startup.hStdOutput = outputWrite;
  startup.hStdError = outputWrite;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             platform::ProgramFolder().c_str(), &startup, &process))
      << "error " << GetLastError();
  CloseHandle(outputWrite);
  CloseHandle(inputRead);

  HWND window = WaitForMainWindow(process);
  EXPECT_NE(window, nullptr) << "the main window did not appear";
  if (window) PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 3000), static_cast<DWORD>(WAIT_TIMEOUT)) << "no wait for Enter";
  DWORD written = 0;
  WriteFile(inputWrite, "\r\n", 2, &written, nullptr);
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
  DWORD exitCode = 1;
  GetExitCodeProcess(process.hProcess, &exitCode);
  EXPECT_EQ(exitCode, 0u);
  if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);

  std::string output;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(outputRead, buffer, sizeof(buffer), &read, nullptr) && read > 0) output.append(buffer, read);
  EXPECT_NE(output.find("Allocating debug console..."), std::string::npos) << output;
  CloseHandle(inputWrite);
  CloseHandle(outputRead);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

namespace {

// The checksum a debug link carries (the one of zip files, reflected 0xEDB88320).
std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

}  // namespace

// The program and the SQLite library ship without their debug information, which lies beside each in a file that
// its debug link names with that file's checksum, so that a debugger or addr2line finds it and crash addresses
// still resolve.
TEST(Program, ShipsStrippedWithADebugLinkToItsDebugInformation) {
#ifdef _WIN64
  const std::wstring library = L"x64\\sqlite3.dll";
#else
  const std::wstring library = L"x86\\sqlite3.dll";
#endif
  for (const std::wstring& file : {std::wstring(KORVALITH_PROGRAM_EXE), library}) {
    SCOPED_TRACE(std::string(file.begin(), file.end()));
    const std::wstring path = platform::ProgramFolder() + file;
    const std::string program = platform::ReadWholeFile(path);
    const std::string debug = platform::ReadWholeFile(path + L".debug");
    ASSERT_FALSE(program.empty());
    ASSERT_FALSE(debug.empty()) << "no debug file beside it";
    EXPECT_EQ(program.find(".debug_info"), std::string::npos) << "it still holds its debug information";
    EXPECT_NE(debug.find(".debug_info"), std::string::npos);
    EXPECT_LT(program.size(), debug.size());

    const std::wstring wideName = file.substr(file.find_last_of(L'\\') + 1) + L".debug";
    const std::string name(wideName.begin(), wideName.end());
    const size_t link = program.find(name + '\0');
    ASSERT_NE(link, std::string::npos) << "no debug link";
    const size_t crcAt = (link + name.size() + 1 + 3) & ~static_cast<size_t>(3);
    ASSERT_LE(crcAt + 4, program.size());
    std::uint32_t crc = 0;
    for (int i = 3; i >= 0; --i) crc = (crc << 8) | static_cast<unsigned char>(program[crcAt + static_cast<size_t>(i)]);
    EXPECT_EQ(crc, Crc32(debug)) << "the debug link names another build's debug file";
  }
}

// The DLLs that only some commands need are not among the program's imports: they load when first called.
TEST(Program, LoadsTheDllsOfSomeCommandsWhenFirstCalled) {
  HMODULE image = LoadLibraryExW((platform::ProgramFolder() + KORVALITH_PROGRAM_EXE).c_str(), nullptr,
                                 DONT_RESOLVE_DLL_REFERENCES);
  ASSERT_NE(image, nullptr);
  const auto* base = reinterpret_cast<const BYTE*>(image);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  std::vector<std::string> dlls;
  for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       imports.VirtualAddress && entry->Name; ++entry) {
    std::string dll = reinterpret_cast<const char*>(base + entry->Name);
    for (char& c : dll) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    dlls.push_back(dll);
  }
  FreeLibrary(image);
  EXPECT_EQ(std::count(dlls.begin(), dlls.end(), "user32.dll"), 1);
  for (const char* dll : {"aclui.dll", "bcrypt.dll", "comdlg32.dll", "netapi32.dll", "winhttp.dll", "gdiplus.dll",
                          "shell32.dll", "shlwapi.dll", "windowscodecs.dll"})
    EXPECT_EQ(std::count(dlls.begin(), dlls.end(), dll), 0) << dll;
}

namespace {

// Answers with OK every message box the process shows, until the process has a visible main window.
HWND WaitForMainWindowAnsweringBoxes(const PROCESS_INFORMATION& process) {
  HWND window = nullptr;
  for (int i = 0; i < 300 && !window; ++i) {
    if (WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0) break;
    for (HWND box = nullptr; (box = FindWindowExW(nullptr, box, L"#32770", nullptr));) {
      DWORD owner = 0;
      GetWindowThreadProcessId(box, &owner);
      if (owner == process.dwProcessId) PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
    window = FindMainWindow(process.dwProcessId);
  }
  return window;
}

// The rows of the value list of the shown browser tab: the visible list whose header has the four value columns.
int ShownValueRows(HWND window) {
  struct Search {
    int rows = -1;
  } search;
  EnumChildWindows(
      window,
      [](HWND child, LPARAM parameter) -> BOOL {
        wchar_t name[64] = {};
        GetClassNameW(child, name, 64);
        if (std::wstring(name) != WC_LISTVIEWW || !IsWindowVisible(child)) return TRUE;
        const HWND header = reinterpret_cast<HWND>(SendMessageW(child, LVM_GETHEADER, 0, 0));
        if (!header || SendMessageW(header, HDM_GETITEMCOUNT, 0, 0) != 4) return TRUE;
        reinterpret_cast<Search*>(parameter)->rows = static_cast<int>(SendMessageW(child, LVM_GETITEMCOUNT, 0, 0));
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.rows;
}

}  // namespace

// A data folder that cannot be made, or a database in it that cannot be opened, costs its own files (the change
// log, the bookmarks, the sticky values) and no more: with read-only mode remembered, the program starts with every
// tab, and the browser lists the values of the key it opens.
TEST(Program, ADataFolderOrDatabaseThatCannotBeOpenedLeavesTheStartWhole) {
  testsupport::ProgramSettings settings;
  const DWORD one = 1;
  RegSetValueExW(settings.Key(), L"ReadOnlyMode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\KorvalithTests\\ProgramDataFolder", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, L"First", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
  RegSetValueExW(key, L"Second", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
  RegCloseKey(key);
  wchar_t local[MAX_PATH] = {};
  GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH);
  const std::wstring folder = std::wstring(local) + L"\\Calder-Softworks Ltd.\\Korvalith";
  using testsupport::Displaced;
  const struct {
    std::wstring path;
    Displaced::By by;
  } cases[] = {
      {folder, Displaced::By::File},
      {folder + L"\\changelog.sqlite3", Displaced::By::Folder},
      {folder + L"\\bookmarks.sqlite3", Displaced::By::Folder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::WideToUtf8(c.path));
    Displaced displaced(c.path, c.by);
    RegDeleteValueW(settings.Key(), L"LastUsed");  // the tabs the start before left open
    ProgramProcess program;
    ASSERT_TRUE(program.Start(L"HKCU\\Software\\KorvalithTests\\ProgramDataFolder\\First"))
        << "error " << GetLastError();
    const PROCESS_INFORMATION& process = program.info;
    const HWND window = WaitForMainWindowAnsweringBoxes(process);
    EXPECT_NE(window, nullptr) << "the main window did not appear";
    int rows = -1;
    for (int i = 0; window && i < 50 && rows < 2; ++i, Sleep(100)) rows = ShownValueRows(window);
    EXPECT_GE(rows, 2) << "the values of the key are not listed";
    if (window) {
      // Bookmarks, change log and the browser tab of the command line.
      EXPECT_EQ(VisibleTabCount(window), 3);
      PostMessageW(window, WM_CLOSE, 0, 0);
    }
    WaitForSingleObject(process.hProcess, 30000);
  }
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\KorvalithTests\\ProgramDataFolder");
}
