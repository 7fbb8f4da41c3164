// How far files that the program opens without sharing restrictions are shared: reading and writing by others
// everywhere, and on NT systems from version 4 on also deleting and renaming. Settled once at start-up.
#pragma once
#include <windows.h>

// The sharing flags for a system of the given platform id (VER_PLATFORM_*) and major version.
DWORD ShareDenyNoneFlagsFor(DWORD platformId, DWORD majorVersion);
// Sets the run time's flags (platform::SetShareDenyNoneFlags) for the running system.
void InitializeShareDenyNoneSetup();
