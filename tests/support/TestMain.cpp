// Entry of every test program: the same process set-up as the program (STA COM, library folder).
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include "app/DllDirectorySetup.h"
#include "platform/DelayLoad.h"

int wmain(int argc, wchar_t** argv) {
  platform::InstallLibraryBindingHooks();
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_LINK_CLASS};
  InitCommonControlsEx(&controls);
  InitializeDllDirectorySetup();
  testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
  CoUninitialize();
  return result;
}
