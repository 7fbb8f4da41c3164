/*
 * Checks how Windows versions become sets of operating-system flags and optional log text, and how
 * helpers built on them behave. ClassifyOperatingSystem is fed fixed versions, with and without a
 * registry version text; IsXPOrLater and IsVistaOrLater take a version and arguments whose
 * simulate switches can force them false. Start-up tests then run InitializeWindowsUnit,
 * InitializeShareDenyNoneSetup and InitializeNativeApiLoader on the running system and compare
 * what they record with the system's own answers. Tests that change program-wide state save it
 * first and put it back afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "foundation/NativeApiLoader.h"
#include "foundation/ShareDenyNoneSetup.h"
#include "foundation/Velmor.Debug.h"
#include "platform/FileIO.h"
#include "foundation/Velmor.Windows.h"

namespace {

// Each row gives a version, the flags it must yield and the log text; major 4 is split by minor
// and build (a build outside the listed ones keeps only osWin40), minors 10 and 90 get the series
// flags without osWin41 or osWin49, and 5.2 is XP64 only for build 3790.
TEST(OperatingSystem, ClassifiesEveryListedVersion) {
  const struct {
    DWORD major, minor, build;
    TOperatingSystems systems;
    const wchar_t* log;
  } cases[] = {
      {3, 51, 1057, {osWinNTSeries, osWinNT351}, L"MyOperatingSystem: Win 3.51"},
      {4, 0, 950, {osWin40, osWin9xSeries, osWin95Series, osWin95}, L"MyOperatingSystem: Win 4.0.950"},
      {4, 0, 1111, {osWin40, osWin9xSeries, osWin95Series, osWin952}, L"MyOperatingSystem: Win 4.0.1111"},
      {4, 0, 1212, {osWin40, osWin9xSeries, osWin95Series, osWin9525}, L"MyOperatingSystem: Win 4.0.1212"},
      {4, 0, 1381, {osWin40, osWinNTSeries, osWinNT40}, L"MyOperatingSystem: Win 4.0.1381"},
      {4, 0, 7, {osWin40}, L"MyOperatingSystem: Win 4.0.7"},
      {4, 1, 1998, {osWin41, osWin9xSeries, osWin98Series, osWin98}, L"MyOperatingSystem: Win 4.1.1998"},
      {4, 1, 2222, {osWin41, osWin9xSeries, osWin98Series, osWin98SE}, L"MyOperatingSystem: Win 4.1.2222"},
      {4, 1, 5, {osWin41}, L"MyOperatingSystem: Win 4.1.5"},
      {4, 9, 3000, {osWin49, osWin9xSeries, osWinME}, L"MyOperatingSystem: Win 4.9.3000"},
      {4, 9, 1, {osWin49}, L"MyOperatingSystem: Win 4.9.1"},
      {4, 10, 1998, {osWin9xSeries, osWin98Series, osWin98}, L"MyOperatingSystem: Win 4.10.1998"},
      {4, 90, 3000, {osWin9xSeries, osWinME}, L"MyOperatingSystem: Win 4.90.3000"},
      {5, 0, 2195, {osWinNTSeries, osWin2000}, L"MyOperatingSystem: Win 5.0.2195"},
      {5, 1, 2600, {osWinNTSeries, osWinXPSeries, osWinXP32}, L"MyOperatingSystem: Win 5.1.2600"},
      {5, 2, 3790, {osWinNTSeries, osWin2003Series, osWinXPSeries, osWinXP64}, L"MyOperatingSystem: Win 5.2.3790"},
      {5, 2, 3791, {osWinNTSeries, osWin2003Series, osWin2003}, L"MyOperatingSystem: Win 5.2.3791"},
      {6, 0, 6002, {osWinNTSeries, osVista}, L"MyOperatingSystem: Win 6.0.6002"},
      {6, 1, 7601, {osWinNTSeries, osWindows7}, L"MyOperatingSystem: Win 6.1.7601"},
      {6, 2, 9200, {osWinNTSeries, osWindows8}, L""},
      {6, 3, 9600, {osWinNTSeries, osWindows81}, L""},
      {10, 0, 19045, {osWinNTSeries, osWindows10}, L""},
      {11, 0, 22000, {}, L"MyOperatingSystem: Win 11.0.22000"},
      {6, 4, 1, {}, L"MyOperatingSystem: Win 6.4.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor) + "." + std::to_string(c.build));
    // std::nullopt passes no registry version text, so only the reported version decides.
    const TOperatingSystemClassification result = ClassifyOperatingSystem({c.major, c.minor, c.build}, std::nullopt);
    EXPECT_EQ(c.systems.Bits(), result.Systems.Bits());
    EXPECT_EQ(c.log, result.LogMessage);
  }
}

// A registry text of exactly "6.3" turns a version below 10 into 6.3 with its build kept, while
// version 10 and texts such as "6.2" or "6.3 " with a trailing space leave it unchanged.
TEST(OperatingSystem, RegistryVersionCorrectsOnlyBelowTen) {
  const TOperatingSystemClassification eight = ClassifyOperatingSystem({6, 2, 9200}, L"6.3");
  EXPECT_EQ((TOperatingSystems{osWinNTSeries, osWindows81}), eight.Systems);
  EXPECT_EQ(6u, eight.Version.Major);
  EXPECT_EQ(3u, eight.Version.Minor);
  EXPECT_EQ(9200u, eight.Version.Build);

  const TOperatingSystemClassification ten = ClassifyOperatingSystem({10, 0, 19045}, L"6.3");
  EXPECT_EQ((TOperatingSystems{osWinNTSeries, osWindows10}), ten.Systems);
  EXPECT_EQ(10u, ten.Version.Major);

  EXPECT_EQ((TOperatingSystems{osWinNTSeries, osWindows8}), ClassifyOperatingSystem({6, 2, 9200}, L"6.2").Systems);
  EXPECT_EQ((TOperatingSystems{osWinNTSeries, osWindows8}), ClassifyOperatingSystem({6, 2, 9200}, L"6.3 ").Systems);
  // A 5.1 system with a registry text of 6.3 is moved as well: only the major version is looked at.
  EXPECT_EQ((TOperatingSystems{osWinNTSeries, osWindows81}), ClassifyOperatingSystem({5, 1, 2600}, L"6.3").Systems);
}

// Plain version comparisons: 5.1 or later is XP or later, 6.0 or later is Vista or later.
TEST(OperatingSystem, VersionTestsAndTheirSwitches) {
  const TWindowsVersion win2000{5, 0, 2195}, xp{5, 1, 2600}, vista{6, 0, 6002}, win10{10, 0, 19045};
  const TCommandLineArguments none;
  EXPECT_FALSE(IsXPOrLater(win2000, none));
  EXPECT_FALSE(IsVistaOrLater(win2000, none));
  EXPECT_TRUE(IsXPOrLater(xp, none));
  EXPECT_FALSE(IsVistaOrLater(xp, none));
  EXPECT_TRUE(IsXPOrLater(vista, none));
  EXPECT_TRUE(IsVistaOrLater(vista, none));

  // Each simulate switch, with '-' or '/', makes only its own test false, even on version 10.
  const TCommandLineArguments beforeVista{L"-simulate-before-vista"};
  EXPECT_FALSE(IsVistaOrLater(win10, beforeVista));
  EXPECT_TRUE(IsXPOrLater(win10, beforeVista));
  const TCommandLineArguments beforeXP{L"/simulate-before-xp"};
  EXPECT_FALSE(IsXPOrLater(win10, beforeXP));
  EXPECT_TRUE(IsVistaOrLater(win10, beforeXP));
  // Switch names in another letter case have no effect.
  const TCommandLineArguments otherCase{L"-Simulate-Before-XP", L"-Simulate-Before-Vista"};
  EXPECT_TRUE(IsXPOrLater(win10, otherCase));
  EXPECT_TRUE(IsVistaOrLater(win10, otherCase));
}

TEST(OperatingSystem, RunningSystemTestsFollowTheProgramArguments) {
  // The no-argument forms read the program-wide arguments, which are saved here and restored at
  // the end.
  const TCommandLineArguments saved = ProgramArguments();
  const TWindowsVersion running = ReportedWindowsVersion();
  EXPECT_NE(0u, running.Major);
  SetProgramArguments({});
  // With no arguments they agree with the forms given the reported version.
  EXPECT_EQ(IsVistaOrLater(running, {}), IsVistaOrLater());
  EXPECT_EQ(IsXPOrLater(running, {}), IsXPOrLater());
  SetProgramArguments({L"-simulate-before-vista", L"-simulate-before-xp"});
  EXPECT_FALSE(IsVistaOrLater());
  EXPECT_FALSE(IsXPOrLater());
  SetProgramArguments(saved);
}

TEST(OperatingSystem, StartUpRecordsAndClassifiesTheRunningSystem) {
  std::vector<std::wstring> lines;
  auto registration = RegisterDebugLineHandler([&](const std::wstring& line) { lines.push_back(line); });
  // Classifies the running system once; its log line, if any, reaches the handler registered just
  // before.
  InitializeWindowsUnit();
  // What each system a Wine prefix (or Windows) can report is known to be; a 6.2 whose registry names 6.3 is
  // Windows 8.1 told an older version.
  wchar_t text[64] = L"";
  // RegGetValueW takes the buffer size in bytes, hence sizeof rather than a character count.
  DWORD size = sizeof text;
  // RRF_RT_REG_SZ accepts only a string value; any failure leaves says63 false.
  const bool says63 = RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                                   L"CurrentVersion", RRF_RT_REG_SZ, nullptr, text, &size) == ERROR_SUCCESS &&
                      std::wstring(text) == L"6.3";
  const TWindowsVersion running = ReportedWindowsVersion();
  // Systems this test can run on: 6.2 follows the registry text as in the classification test, and
  // only 6.1, 6.0 and 5.1 write a log line, with the build number appended.
  const struct {
    DWORD major, minor;
    TOperatingSystems systems;
    DWORD recordedMinor;
    const wchar_t* log;  // followed by the build number
  } known[] = {
      {10, 0, {osWinNTSeries, osWindows10}, 0, nullptr},
      {6, 3, {osWinNTSeries, osWindows81}, 3, nullptr},
      {6, 2, says63 ? TOperatingSystems{osWinNTSeries, osWindows81} : TOperatingSystems{osWinNTSeries, osWindows8},
       says63 ? 3u : 2u, nullptr},
      {6, 1, {osWinNTSeries, osWindows7}, 1, L"MyOperatingSystem: Win 6.1."},
      {6, 0, {osWinNTSeries, osVista}, 0, L"MyOperatingSystem: Win 6.0."},
      {5, 1, {osWinNTSeries, osWinXPSeries, osWinXP32}, 1, L"MyOperatingSystem: Win 5.1."},
  };
  const auto* expected = std::find_if(std::begin(known), std::end(known), [&](const auto& k) {
    return k.major == running.Major && k.minor == running.Minor;
  });
  ASSERT_NE(expected, std::end(known)) << running.Major << "." << running.Minor << " is no known system";
  EXPECT_EQ(expected->systems, RunningOperatingSystems());
  EXPECT_EQ(expected->major, WindowsVersion().Major);
  // The recorded minor is the corrected one: 3 for a 6.2 whose registry text is "6.3".
  EXPECT_EQ(expected->recordedMinor, WindowsVersion().Minor);
  if (!expected->log) {
    EXPECT_TRUE(lines.empty());
  } else {
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::wstring::npos,
              lines[0].find(L"] i " + std::wstring(expected->log) + std::to_wstring(running.Build)));
  }
  EXPECT_NE(nullptr, OptionalWindowsFunctions().MoveFileExW);
  // EndMenu is found exactly when user32.dll is loaded in the process.
  EXPECT_EQ(GetModuleHandleA("user32.dll") != nullptr, OptionalWindowsFunctions().EndMenu != nullptr);
}

// On the NT platform from major 4 the flags add FILE_SHARE_DELETE, so files opened without
// restriction can still be deleted; NT 3 and the 9x platform share reading and writing only.
TEST(StartUpUnits, FilesOpenedWithoutRestrictionsMayBeDeletedOnNtFromVersionFour) {
  const struct {
    DWORD platformId, major, flags;
  } cases[] = {
      {VER_PLATFORM_WIN32_NT, 10, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
      {VER_PLATFORM_WIN32_NT, 4, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
      {VER_PLATFORM_WIN32_NT, 3, FILE_SHARE_READ | FILE_SHARE_WRITE},
      {VER_PLATFORM_WIN32_WINDOWS, 4, FILE_SHARE_READ | FILE_SHARE_WRITE},
  };
  // The major version goes into the failure message to tell the rows apart.
  for (const auto& c : cases) EXPECT_EQ(ShareDenyNoneFlagsFor(c.platformId, c.major), c.flags) << c.major;
  const DWORD saved = platform::ShareDenyNoneFlags();
  InitializeShareDenyNoneSetup();
  // The test expects the running system to be NT 4 or later, so the program-wide flags include
  // delete sharing; the old value is put back after.
  EXPECT_EQ(platform::ShareDenyNoneFlags(), static_cast<DWORD>(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
  platform::SetShareDenyNoneFlags(saved);
}

TEST(StartUpUnits, NativeFunctionsAreBoundByName) {
  // Loads the version record and the table of native functions that Find looks up.
  InitializeNativeApiLoader();
  const TNativeApi& api = NativeApi();
  EXPECT_EQ(api.Version.dwOSVersionInfoSize, 148u);
  EXPECT_EQ(api.Version.dwMajorVersion, ReportedWindowsVersion().Major);
  // Find returns the same addresses GetProcAddress gives for ntdll.dll and kernel32.dll.
  EXPECT_EQ(api.Functions.size(), 33u);
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  for (const char* name : {"NtOpenKey", "NtQueryValueKey", "RtlNtStatusToDosError", "NtClose"})
    EXPECT_EQ(api.Find(name), GetProcAddress(ntdll, name)) << name;
  EXPECT_EQ(api.Find("IsWow64Process"), GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsWow64Process"));
  EXPECT_NE(api.Find("IsWow64Process"), nullptr);
  // Lookup is case-sensitive: "ntopenkey" finds nothing.
  EXPECT_EQ(api.Find("ntopenkey"), nullptr) << "names are exact";
}

}  // namespace
