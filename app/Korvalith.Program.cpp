// The program's main body: start-up steps in order, the documentation download, the two forms, the loop.
#include "app/Korvalith.Program.h"

#include <commctrl.h>
#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <objbase.h>

#include "BuildSettings.h"
#include "app/ApplicationIdentity.h"
#include "app/DllDirectorySetup.h"
#include "platform/Utf8.h"
#include "foundation/FoundationUnits.h"
#include "platform/AppConfig.h"
#include "platform/DelayLoad.h"
#include "platform/FileIO.h"
#include "platform/HttpClient.h"
#include "platform/win/Application.h"
#include "platform/win/Prompts.h"
#include "platform/win/ResourceFile.h"
#include "ui/EmbeddedFonts.h"
#include "ui/Korvalith.UI.FormFeatureGuide.h"
#include "ui/Korvalith.UI.FormMain.h"

namespace {

constexpr char kSqliteHeader[] = "SQLite format 3";  // the first 16 bytes of every database, with its NUL

void Trace(const std::wstring& text) { OutputDebugStringW(text.c_str()); }

}  // namespace

bool DownloadDocumentationDatabaseTo(const std::wstring& url, const std::wstring& targetFile, DWORD timeoutMs) {
  if (url.empty()) return false;  // no address configured: the database built with the program stays
  platform::HttpResponse response = platform::HttpGet(url, timeoutMs);
  if (!response.completed) {
    Trace(L"[-] Documentation download from " + url + L": " + response.error);
    return false;
  }
  if (response.status != 200) {
    Trace(L"[-] Documentation download from " + url + L" answered HTTP " + std::to_wstring(response.status));
    return false;
  }
  if (response.body.size() < sizeof(kSqliteHeader) ||
      response.body.compare(0, sizeof(kSqliteHeader), kSqliteHeader, sizeof(kSqliteHeader)) != 0) {
    Trace(L"[-] Documentation download from " + url + L" is not an SQLite database");
    return false;
  }
  try {
    platform::WriteFileAtomically(targetFile, response.body);  // the old file stays whole if this fails
  } catch (const std::exception& error) {
    Trace(L"[-] Unable to replace " + targetFile + L": " + platform::Utf8ToWide(error.what()));
    return false;
  }
  Trace(L"[+] Documentation database updated from " + url);
  return true;
}

void DownloadDocumentationDatabase() {
  DownloadDocumentationDatabaseTo(KORVALITH_DOCUMENTATION_URL, platform::ProgramFolder() + kDocumentationDatabaseFile);
}

void InitializeUnits() {
  InitializeDllDirectorySetup();
  InitializeFoundationUnits();  // debug switches and logger, option registry, system version, credits
  InitializeApplicationIdentity();
  InitializeEmbeddedFonts();  // last, so every form created afterwards can use the fonts
}

namespace {

int RunKorvalith(HINSTANCE, int) {
  // Common controls, and OLE in a single-threaded apartment on this thread (clipboard, pickers, shell dialogs).
  platform::win::Application& application = platform::win::Application::Instance();
  application.Initialize();

  // The start reads its font and the pictures of its first page through one mapping of the program file: mapping
  // the file costs as much as reading a picture list from it. The mapping is given back as soon as the page is
  // built, before the window is first drawn: its pages, and those the system maps around each one read, would
  // otherwise add to the working set at its largest, when the window's surface and controls are drawn.
  std::optional<platform::win::ResourceFileScope> startResources(std::in_place);
  InitializeUnits();
  DownloadDocumentationDatabase();

  {
    TFormKorvalith2 mainForm;
    mainForm.CreateWindowAndControls();
    mainForm.OnStartupBuilt = [&startResources] { startResources.reset(); };
    application.SetMainForm(&mainForm);
    TFormFeatureGuide guide;
    guide.CreateWhenNeeded(&mainForm);  // its window is made when it is first shown
    mainForm.Show();  // runs the start-up sequence
    startResources.reset();  // a start-up sequence that did not run to its end
    application.Run();
  }
  FinalizeFoundationUnits();
  application.Finalize();
  return 0;
}

}  // namespace

int KorvalithMain(HINSTANCE instance, int showCommand) {
  // Before anything can call a library that is bound at its first call: one that cannot be bound fails the command
  // that needed it, not the program.
  platform::InstallLibraryBindingHooks();
  // Nothing may unwind out of the program's entry: what no command caught is shown, then the program ends.
  try {
    return RunKorvalith(instance, showCommand);
  } catch (const std::exception& error) {
    const std::wstring text = platform::Utf8ToWide(error.what());  // the program's exception texts are UTF-8
    OutputDebugStringW((L"[!] " + text).c_str());
    MessageBoxW(nullptr, platform::win::FitMessageForScreen(text).c_str(), L"Korvalith", MB_OK | MB_ICONERROR);
  }
  return 1;
}
