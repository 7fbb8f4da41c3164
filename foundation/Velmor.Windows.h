// Which Windows the program runs on: the classification of a version and build, and two quick
// tests that a command-line switch can make report an older system.
#pragma once

#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "foundation/CommandLineArguments.h"

enum TOperatingSystem {
  osWin40,
  osWin41,
  osWin49,
  osWin9xSeries,
  osWin95Series,
  osWin95,
  osWin952,
  osWin9525,
  osWin98Series,
  osWin98,
  osWin98SE,
  osWinME,
  osWinNTSeries,
  osWinNT351,
  osWinNT40,
  osWin2000,
  osWinXPSeries,
  osWinXP32,
  osWin2003Series,
  osWin2003,
  osWinXP64,
  osVista,
  osWindows7,
  osWindows8,
  osWindows81,
  osWindows10,
  osLinux,
  osMacOS
};

// A set of TOperatingSystem members, member n at bit n.
class TOperatingSystems {
 public:
  constexpr TOperatingSystems() = default;
  constexpr TOperatingSystems(std::initializer_list<TOperatingSystem> members) {
    for (TOperatingSystem member : members) Include(member);
  }
  constexpr void Include(TOperatingSystem member) { FBits |= uint32_t{1} << member; }
  constexpr bool Contains(TOperatingSystem member) const { return (FBits & (uint32_t{1} << member)) != 0; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr uint32_t Bits() const { return FBits; }
  friend constexpr bool operator==(TOperatingSystems, TOperatingSystems) = default;

 private:
  uint32_t FBits = 0;
};

struct TWindowsVersion {
  DWORD Major = 0;
  DWORD Minor = 0;
  DWORD Build = 0;
};

struct TOperatingSystemClassification {
  // The version classified: the reported one, or 6.3 when the registry says "6.3" and the
  // reported major version is below 10 (a program without a compatibility manifest is told 6.2).
  TWindowsVersion Version;
  TOperatingSystems Systems;
  // The trace line for the older and unknown versions, empty for the rest.
  std::wstring LogMessage;
};

// The pure classification of a reported version and the registry's "CurrentVersion" text.
TOperatingSystemClassification ClassifyOperatingSystem(const TWindowsVersion& reported,
                                                       const std::optional<std::wstring>& registryCurrentVersion);

// The version GetVersionExW reports now.
TWindowsVersion ReportedWindowsVersion();

// The tests on a given version and argument list, and on the running system and the program's
// own arguments ("simulate-before-vista", "simulate-before-xp", exact case).
bool IsVistaOrLater(const TWindowsVersion& version, const TCommandLineArguments& arguments);
bool IsXPOrLater(const TWindowsVersion& version, const TCommandLineArguments& arguments);
bool IsVistaOrLater();
bool IsXPOrLater();

// Classifies the running system from the version recorded at start-up and the registry, corrects
// the recorded version as the classification says, and traces the older and unknown versions.
TOperatingSystems MyOperatingSystem();

// The version recorded at start-up (after MyOperatingSystem's correction) and its classification.
const TWindowsVersion& WindowsVersion();
TOperatingSystems RunningOperatingSystems();

// Functions older systems may lack, bound by name; each null when missing.
struct TOptionalWindowsFunctions {
  decltype(&::GetProcessAffinityMask) GetProcessAffinityMask = nullptr;
  decltype(&::SetProcessAffinityMask) SetProcessAffinityMask = nullptr;
  decltype(&::SetThreadAffinityMask) SetThreadAffinityMask = nullptr;
  decltype(&::MoveFileExA) MoveFileExA = nullptr;
  decltype(&::MoveFileExW) MoveFileExW = nullptr;
  decltype(&::EndMenu) EndMenu = nullptr;
};

void LoadOptionalWindowsFunctions();
const TOptionalWindowsFunctions& OptionalWindowsFunctions();

// Start-up: binds the optional functions, records the version and classifies the system.
void InitializeWindowsUnit();
