// The directory object picker of the system, asked for one computer.
#pragma once
#include <windows.h>

#include <string>

namespace platform::win {

// Shows the picker for computers of the joined domain, the global catalog and the workgroup, single
// selection; true with the chosen computer's name, false (and an empty name) when nothing was chosen or the
// picker is not available.
bool PickComputer(HWND owner, std::wstring& computer);

}  // namespace platform::win
