// Sharing of files opened without restrictions.
#include "foundation/ShareDenyNoneSetup.h"

#include "platform/FileIO.h"

DWORD ShareDenyNoneFlagsFor(DWORD platformId, DWORD majorVersion) {
  // E.g. an NT platform with major version 5 gets all three flags, NT version 3 only reading and
  // writing.
  if (platformId == VER_PLATFORM_WIN32_NT && majorVersion >= 4)
    return FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  return FILE_SHARE_READ | FILE_SHARE_WRITE;
}

void InitializeShareDenyNoneSetup() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  // When the version cannot be read, the run time's flags are left unchanged.
  if (!::GetVersionExW(&info)) return;
  platform::SetShareDenyNoneFlags(ShareDenyNoneFlagsFor(info.dwPlatformId, info.dwMajorVersion));
}
