// Which Windows the program runs on.
#include "foundation/Velmor.Windows.h"

#include "foundation/Velmor.Debug.h"

namespace {

struct TWindowsUnitState {
  TWindowsVersion Version;
  bool VersionRecorded = false;
  TOperatingSystems Systems;
  TOptionalWindowsFunctions Functions;
};

// A function-local static is built on first use, whatever order the start-up code runs in.
TWindowsUnitState& State() {
  static TWindowsUnitState state;
  return state;
}

std::optional<std::wstring> RegistryCurrentVersion() {
  wchar_t text[64];
  // RegGetValueW takes the buffer size in bytes; a value longer than 63 characters, a missing key
  // or a non-string type each give nullopt.
  DWORD size = sizeof text;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", L"CurrentVersion",
                   RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return std::wstring(text);
}

void RecordVersion() {
  TWindowsUnitState& state = State();
  // The version is recorded only once; InitializeWindowsUnit sets the flag itself, and
  // MyOperatingSystem may later correct the stored version.
  if (!state.VersionRecorded) {
    state.Version = ReportedWindowsVersion();
    state.VersionRecorded = true;
  }
}

template <class Function>
void Bind(HMODULE module, const char* name, Function& function) {
  // A null module, or a name the module does not export, leaves the pointer null.
  function = module != nullptr ? reinterpret_cast<Function>(GetProcAddress(module, name)) : nullptr;
}

}  // namespace

TOperatingSystemClassification ClassifyOperatingSystem(const TWindowsVersion& reported,
                                                       const std::optional<std::wstring>& registryCurrentVersion) {
  TOperatingSystemClassification result;
  result.Version = reported;
  // Example: a reported 6.2 build 9200 with registry "6.3" is classified as 6.3 (osWindows81),
  // while a reported 10.0 with "6.3" stays 10.0.
  if (registryCurrentVersion == L"6.3" && reported.Major < 10) {
    result.Version.Major = 6;
    result.Version.Minor = 3;
  }
  const DWORD major = result.Version.Major;
  const DWORD minor = result.Version.Minor;
  const DWORD build = result.Version.Build;
  const std::wstring buildText = std::to_wstring(build);
  const std::wstring prefix = L"MyOperatingSystem: Win ";
  // Appends the build number, so 4.0 build 1381 traces "MyOperatingSystem: Win 4.0.1381".
  auto logged = [&](const wchar_t* version) { result.LogMessage = prefix + version + buildText; };

  TOperatingSystems& systems = result.Systems;
  if (major == 3 && minor == 51) {
    systems = {osWinNTSeries, osWinNT351};
    // 3.51 is the only case traced without a build number.
    result.LogMessage = prefix + L"3.51";
  } else if (major == 4 && minor == 0) {
    switch (build) {
      case 950:
        systems = {osWin40, osWin9xSeries, osWin95Series, osWin95};
        break;
      case 1111:
        systems = {osWin40, osWin9xSeries, osWin95Series, osWin952};
        break;
      case 1212:
        systems = {osWin40, osWin9xSeries, osWin95Series, osWin9525};
        break;
      case 1381:
        systems = {osWin40, osWinNTSeries, osWinNT40};
        break;
      default:
        // An unknown 4.0 build keeps only osWin40 and is still traced.
        systems = {osWin40};
        break;
    }
    logged(L"4.0.");
  } else if (major == 4 && minor == 1) {
    if (build == 1998)
      systems = {osWin41, osWin9xSeries, osWin98Series, osWin98};
    else if (build == 2222)
      systems = {osWin41, osWin9xSeries, osWin98Series, osWin98SE};
    else
      systems = {osWin41};
    logged(L"4.1.");
  } else if (major == 4 && minor == 9) {
    systems = build == 3000 ? TOperatingSystems{osWin49, osWin9xSeries, osWinME} : TOperatingSystems{osWin49};
    logged(L"4.9.");
  } else if (major == 4 && minor == 10) {
    // Minor 10 and 90 are compared as numbers, so 4.10 and 4.90 are distinct from 4.1 and 4.9.
    systems = {osWin9xSeries, osWin98Series, osWin98};
    logged(L"4.10.");
  } else if (major == 4 && minor == 90) {
    systems = {osWin9xSeries, osWinME};
    logged(L"4.90.");
  } else if (major == 5 && minor == 0) {
    systems = {osWinNTSeries, osWin2000};
    logged(L"5.0.");
  } else if (major == 5 && minor == 1) {
    systems = {osWinNTSeries, osWinXPSeries, osWinXP32};
    logged(L"5.1.");
  } else if (major == 5 && minor == 2) {
    // Build 3790 counts as osWinXP64 and any other 5.2 build as osWin2003; both share the NT and
    // 2003 series flags.
    systems = build == 3790 ? TOperatingSystems{osWinNTSeries, osWin2003Series, osWinXPSeries, osWinXP64}
                            : TOperatingSystems{osWinNTSeries, osWin2003Series, osWin2003};
    logged(L"5.2.");
  } else if (major == 6 && minor == 0) {
    systems = {osWinNTSeries, osVista};
    logged(L"6.0.");
  } else if (major == 6 && minor == 1) {
    systems = {osWinNTSeries, osWindows7};
    logged(L"6.1.");
  } else if (major == 6 && minor == 2) {
    // From 6.2 on, no message is set, so MyOperatingSystem traces nothing.
    systems = {osWinNTSeries, osWindows8};
  } else if (major == 6 && minor == 3) {
    systems = {osWinNTSeries, osWindows81};
  } else if (major == 10 && minor == 0) {
    systems = {osWinNTSeries, osWindows10};
  } else {
    // Unknown versions leave Systems empty; for example, 11.0.5 traces "MyOperatingSystem: Win
    // 11.0.5".
    result.LogMessage = prefix + std::to_wstring(major) + L"." + std::to_wstring(minor) + L"." + buildText;
  }
  return result;
}

TWindowsVersion ReportedWindowsVersion() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  // On failure all three fields are 0, which classifies as unknown and traces "Win 0.0.0".
  if (!GetVersionExW(&info)) return {};
  return {info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber};
}

bool IsVistaOrLater(const TWindowsVersion& version, const TCommandLineArguments& arguments) {
  // 6.0 and later pass unless the switch is given; every 5.x version fails.
  return version.Major > 5 && !FindCmdLineSwitch(arguments, L"simulate-before-vista");
}

bool IsXPOrLater(const TWindowsVersion& version, const TCommandLineArguments& arguments) {
  // 5.0 fails, while 5.1, 5.2 and any major version above 5 pass.
  return (version.Major > 5 || (version.Major == 5 && version.Minor != 0)) &&
         !FindCmdLineSwitch(arguments, L"simulate-before-xp");
}

bool IsVistaOrLater() {
  return IsVistaOrLater(ReportedWindowsVersion(), ProgramArguments());
}

bool IsXPOrLater() {
  return IsXPOrLater(ReportedWindowsVersion(), ProgramArguments());
}

TOperatingSystems MyOperatingSystem() {
  RecordVersion();
  TWindowsUnitState& state = State();
  const TOperatingSystemClassification classification =
      ClassifyOperatingSystem(state.Version, RegistryCurrentVersion());
  // The corrected version is written back, so WindowsVersion afterwards returns 6.3 rather than
  // the reported 6.2; the registry is read and the message traced on every call.
  state.Version = classification.Version;
  if (!classification.LogMessage.empty()) DebugLogMessage(classification.LogMessage, 8);
  return classification.Systems;
}

const TWindowsVersion& WindowsVersion() {
  RecordVersion();
  return State().Version;
}

TOperatingSystems RunningOperatingSystems() {
  // Empty until InitializeWindowsUnit has stored the classification; nothing is recomputed here.
  return State().Systems;
}

void LoadOptionalWindowsFunctions() {
  // Only modules already in the process are asked; nothing is loaded for this.
  const HMODULE kernel = GetModuleHandleA("kernel32.dll");
  const HMODULE user = GetModuleHandleA("user32.dll");
  TOptionalWindowsFunctions& functions = State().Functions;
  Bind(kernel, "GetProcessAffinityMask", functions.GetProcessAffinityMask);
  Bind(kernel, "SetProcessAffinityMask", functions.SetProcessAffinityMask);
  Bind(kernel, "SetThreadAffinityMask", functions.SetThreadAffinityMask);
  Bind(kernel, "MoveFileExA", functions.MoveFileExA);
  Bind(kernel, "MoveFileExW", functions.MoveFileExW);
  Bind(user, "EndMenu", functions.EndMenu);
}

const TOptionalWindowsFunctions& OptionalWindowsFunctions() {
  return State().Functions;
}

void InitializeWindowsUnit() {
  LoadOptionalWindowsFunctions();
  TWindowsUnitState& state = State();
  // Set before MyOperatingSystem so that its RecordVersion does nothing and the freshly reported
  // version is the one classified; this also overwrites any earlier correction.
  state.Version = ReportedWindowsVersion();
  state.VersionRecorded = true;
  state.Systems = MyOperatingSystem();
}
