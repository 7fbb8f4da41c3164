// Installs the program's identity before the main window exists.
#include "app/ApplicationIdentity.h"

#include "platform/AppConfig.h"

std::wstring KorvalithVendorName() { return L"Calder-Softworks Ltd."; }

std::wstring KorvalithApplicationName() { return L"Korvalith"; }

void InitializeApplicationIdentity() {
  platform::SetVendorNameHook(KorvalithVendorName);
  platform::SetApplicationNameHook(KorvalithApplicationName);
  platform::SetApplicationTitle(KorvalithApplicationName());
}
