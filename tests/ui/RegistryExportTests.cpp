// The exports as the user runs them from the menus: off the window's thread, with how far they have got and
// Cancel, the window answering meanwhile, and an old file of the chosen name kept whole when an export is
// cancelled or fails.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/Application.h"
#include "support/ImportSlot.h"
#include "support/MenuProbe.h"
#include "support/MessagePump.h"
#include "support/ProgramSettings.h"
#include "support/RegistryFixture.h"
#include "support/ScriptedPrompts.h"
#include "support/TempFolder.h"
#include "support/ThreadWindows.h"
#include "ui/Korvalith.UI.FormMain.h"

using testsupport::ScriptedPrompts;
using testsupport::TempFolder;

namespace {

// The registry as a slow one would be: the first listing of a key's values on a thread other than the window's
// waits until the test releases it, so that an export stays at its first key for as long as the test needs.
class HeldValueListing {
 public:
  HeldValueListing()
      : redirect_(testsupport::ImportSlot(::GetModuleHandleW(nullptr), "advapi32.dll", "RegEnumValueW"),
                  reinterpret_cast<const void*>(&Listing)) {
    original = redirect_.Original<RegEnumValueFunction>();
    window = ::GetCurrentThreadId();
    held = false;
    release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  ~HeldValueListing() {
    Release();
    ::CloseHandle(release);
  }
  bool Installed() const { return redirect_.Installed(); }
  // Waits (on any thread) until the listing is held; false when it never was.
  static bool WaitUntilHeld() {
    for (int i = 0; i < 3000 && !held.load(); ++i) ::Sleep(10);
    return held.load();
  }
  static void Release() { ::SetEvent(release); }

 private:
  using RegEnumValueFunction = LONG(WINAPI*)(HKEY, DWORD, LPWSTR, LPDWORD, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
  static LONG WINAPI Listing(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved, LPDWORD type,
                             LPBYTE data, LPDWORD dataLength) {
    if (::GetCurrentThreadId() != window && !held.exchange(true)) ::WaitForSingleObject(release, 30000);
    return original(key, index, name, nameLength, reserved, type, data, dataLength);
  }
  static inline RegEnumValueFunction original = nullptr;
  static inline DWORD window = 0;
  static inline std::atomic<bool> held{false};
  static inline HANDLE release = nullptr;
  testsupport::ImportRedirect redirect_;
};

// A full disk, for the program's writes into files.
class FullDisk {
 public:
  FullDisk()
      : redirect_(testsupport::ImportSlot(::GetModuleHandleW(nullptr), "kernel32.dll", "WriteFile"),
                  reinterpret_cast<const void*>(&Writing)) {}
  bool Installed() const { return redirect_.Installed(); }

 private:
  static BOOL WINAPI Writing(HANDLE, LPCVOID, DWORD, LPDWORD written, LPOVERLAPPED) {
    if (written) *written = 0;
    ::SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  testsupport::ImportRedirect redirect_;
};

// The texts of a window's children, in their order.
std::vector<std::wstring> ChildTexts(HWND window) {
  std::vector<std::wstring> texts;
  ::EnumChildWindows(
      window,
      [](HWND child, LPARAM parameter) -> BOOL {
        wchar_t text[512] = {};
        ::GetWindowTextW(child, text, 512);
        reinterpret_cast<std::vector<std::wstring>*>(parameter)->push_back(text);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texts));
  return texts;
}

class RegistryExport : public testsupport::RegistryTest {
 protected:
  void SetUp() override {
    testsupport::RegistryTest::SetUp();
    testsupport::TestApplication();
    for (const wchar_t* key : {L"\\Tree\\A", L"\\Tree\\B"})
      WriteString(HKEY_CURRENT_USER, UserPath() + key, L"v", L"x");
    WriteString(HKEY_CURRENT_USER, UserPath() + L"\\Tree", L"Value", L"data");
    form.CreateWindowAndControls();
    form.Show();
    form.OpenBrowserTab(kHkeyCurrentUser, L"\\" + UserPath() + L"\\Tree\\", L"Value", rb64Bit, false, false, nullptr);
    platform::win::Application::Instance().ProcessMessages();
    TempFolder::WriteFile(fileName, "old contents");
  }
  void TearDown() override {
    if (form.Handle()) form.Destroy();
    testsupport::RegistryTest::TearDown();
  }

  testsupport::ProgramSettings settings;
  ScriptedPrompts prompts;
  TFormKorvalith2 form;
  TempFolder temp;
  const std::wstring fileName = temp.File(L"tree.reg");
};

}  // namespace

// File > Export key... of a key that takes a while: the window keeps answering, a progress window names the key
// the export is at, and Cancel ends the export with the file of the chosen name as it was.
TEST_F(RegistryExport, ALongExportShowsHowFarItHasGotAndCancelLeavesTheOldFile) {
  HeldValueListing slowRegistry;
  ASSERT_TRUE(slowRegistry.Installed());
  prompts.fileAnswers = {fileName};
  const DWORD windowThread = ::GetCurrentThreadId();
  bool answered = false;
  std::vector<std::wstring> shown, cancelling;
  std::thread user([&] {
    ASSERT_TRUE(HeldValueListing::WaitUntilHeld());
    const HWND progress = testsupport::WaitForThreadWindow(windowThread, L"Export key");
    DWORD_PTR result = 0;
    answered = ::SendMessageTimeoutW(form.Handle(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result) != 0;
    if (progress) {
      // The window refreshes its texts a few times a second.
      for (int i = 0; i < 100 && (shown = ChildTexts(progress)).size() == 3 && shown[1].empty(); ++i) ::Sleep(10);
      const HWND cancel = ::FindWindowExW(progress, nullptr, WC_BUTTONW, L"Cancel");
      ::SendMessageTimeoutW(cancel, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 1000, &result);
      cancelling = ChildTexts(progress);
    }
    HeldValueListing::Release();
  });
  testsupport::OpenMenuBarEntry(form.Handle(), L"&File", L"Export key...");
  user.join();

  EXPECT_TRUE(answered) << "the window did not answer while the export ran";
  ASSERT_EQ(shown.size(), 3u) << "no progress window";
  EXPECT_EQ(shown[0], L"Exporting key 1 (0.0 MB written)");
  EXPECT_EQ(shown[1], L"HKEY_CURRENT_USER\\" + UserPath() + L"\\Tree");
  EXPECT_EQ(shown[2], L"Cancel");
  ASSERT_FALSE(cancelling.empty());
  EXPECT_EQ(cancelling[0], L"Cancelling...");
  EXPECT_EQ(TempFolder::ReadFile(fileName), "old contents");
  EXPECT_EQ(temp.FileNames(), std::vector<std::wstring>{L"tree.reg"});
  EXPECT_TRUE(prompts.Errors().empty());
}

// Every export command: one that fails (the disk is full) says why, naming the file, and leaves the file of the
// chosen name as it was.
TEST_F(RegistryExport, AFailedExportSaysWhyAndLeavesTheOldFile) {
  FullDisk fullDisk;
  ASSERT_TRUE(fullDisk.Installed());
  const struct {
    const wchar_t* menu;
    const wchar_t* item;
  } commands[] = {{L"&File", L"Export key..."}, {L"Key", L"Export key..."}, {L"Value", L"Export value..."}};
  for (const auto& command : commands) {
    SCOPED_TRACE(ScriptedPrompts::Narrow(std::wstring(command.menu) + L" > " + command.item));
    prompts.asked.clear();
    prompts.fileAnswers = {fileName};
    testsupport::OpenMenuBarEntry(form.Handle(), command.menu, command.item);
    const auto errors = prompts.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind(L"Unable to write the file \"" + fileName + L"\": ", 0), 0u)
        << ScriptedPrompts::Narrow(errors[0]);
    EXPECT_EQ(TempFolder::ReadFile(fileName), "old contents");
    EXPECT_EQ(temp.FileNames(), std::vector<std::wstring>{L"tree.reg"});
  }
}
