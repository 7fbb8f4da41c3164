// The real program under Wine: it starts, shows its main window and ends cleanly when closed.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/AppConfig.h"

namespace {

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
        wchar_t className[64] = {};
        GetClassNameW(window, className, 64);
        if (owner == search->processId && std::wstring(className) == L"TFormKorvalith2" && IsWindowVisible(window)) {
          search->window = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found.window;
}

}  // namespace

TEST(Program, StartsShowsItsWindowAndClosesCleanly) {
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
  HWND window = nullptr;
  for (int i = 0; i < 300 && !window; ++i) {
    if (WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0) break;
    window = FindMainWindow(process.dwProcessId);
  }
  ASSERT_NE(window, nullptr) << "the main window did not appear";
  EXPECT_EQ(GetFileAttributesW(oldLog.c_str()), INVALID_FILE_ATTRIBUTES);
  wchar_t caption[256] = {};
  GetWindowTextW(window, caption, 256);
  EXPECT_EQ(std::wstring(caption).rfind(L"Korvalith", 0), 0u) << "caption: " << caption;

  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
  DWORD exitCode = 1;
  GetExitCodeProcess(process.hProcess, &exitCode);
  EXPECT_EQ(exitCode, 0u);
  if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}
