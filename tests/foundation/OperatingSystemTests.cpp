#include <gtest/gtest.h>

#include "foundation/Velmor.Debug.h"
#include "foundation/Velmor.Windows.h"

namespace {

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
    const TOperatingSystemClassification result = ClassifyOperatingSystem({c.major, c.minor, c.build}, std::nullopt);
    EXPECT_EQ(c.systems.Bits(), result.Systems.Bits());
    EXPECT_EQ(c.log, result.LogMessage);
  }
}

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

TEST(OperatingSystem, VersionTestsAndTheirSwitches) {
  const TWindowsVersion win2000{5, 0, 2195}, xp{5, 1, 2600}, vista{6, 0, 6002}, win10{10, 0, 19045};
  const TCommandLineArguments none;
  EXPECT_FALSE(IsXPOrLater(win2000, none));
  EXPECT_FALSE(IsVistaOrLater(win2000, none));
  EXPECT_TRUE(IsXPOrLater(xp, none));
  EXPECT_FALSE(IsVistaOrLater(xp, none));
  EXPECT_TRUE(IsXPOrLater(vista, none));
  EXPECT_TRUE(IsVistaOrLater(vista, none));

  const TCommandLineArguments beforeVista{L"-simulate-before-vista"};
  EXPECT_FALSE(IsVistaOrLater(win10, beforeVista));
  EXPECT_TRUE(IsXPOrLater(win10, beforeVista));
  const TCommandLineArguments beforeXP{L"/simulate-before-xp"};
  EXPECT_FALSE(IsXPOrLater(win10, beforeXP));
  EXPECT_TRUE(IsVistaOrLater(win10, beforeXP));
  const TCommandLineArguments otherCase{L"-Simulate-Before-XP", L"-Simulate-Before-Vista"};
  EXPECT_TRUE(IsXPOrLater(win10, otherCase));
  EXPECT_TRUE(IsVistaOrLater(win10, otherCase));
}

TEST(OperatingSystem, RunningSystemTestsFollowTheProgramArguments) {
  const TCommandLineArguments saved = ProgramArguments();
  const TWindowsVersion running = ReportedWindowsVersion();
  EXPECT_NE(0u, running.Major);
  SetProgramArguments({});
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
  InitializeWindowsUnit();
  const TWindowsVersion running = ReportedWindowsVersion();
  wchar_t text[64] = L"";
  DWORD size = sizeof text;
  const bool hasText = RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                                    L"CurrentVersion", RRF_RT_REG_SZ, nullptr, text, &size) == ERROR_SUCCESS;
  const TOperatingSystemClassification expected =
      ClassifyOperatingSystem(running, hasText ? std::optional<std::wstring>(text) : std::nullopt);
  EXPECT_EQ(expected.Systems, RunningOperatingSystems());
  EXPECT_EQ(expected.Version.Major, WindowsVersion().Major);
  EXPECT_EQ(expected.Version.Minor, WindowsVersion().Minor);
  if (expected.LogMessage.empty()) {
    EXPECT_TRUE(lines.empty());
  } else {
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::wstring::npos, lines[0].find(L"] i " + expected.LogMessage));
  }
  EXPECT_NE(nullptr, OptionalWindowsFunctions().MoveFileExW);
  EXPECT_EQ(GetModuleHandleA("user32.dll") != nullptr, OptionalWindowsFunctions().EndMenu != nullptr);
}

}  // namespace
