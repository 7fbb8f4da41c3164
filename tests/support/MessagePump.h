// Waiting in a window test for what arrives through the message loop (a worker's reports, posted updates).
#pragma once
#include <windows.h>

#include "platform/win/Application.h"

namespace testsupport {

// Pumps the UI thread's messages until the condition holds; false when a generous time passed first.
template <typename Condition>
bool PumpUntil(Condition done, DWORD milliseconds = 30000) {
  const DWORD start = ::GetTickCount();
  while (!done()) {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    platform::win::Application::Instance().ProcessMessages();
    if (::GetTickCount() - start > milliseconds) return false;
  }
  return true;
}

}  // namespace testsupport
