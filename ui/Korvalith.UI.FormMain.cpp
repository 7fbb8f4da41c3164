// The main window: for now a bare top-level window whose closing ends the message loop.
#include "ui/Korvalith.UI.FormMain.h"

#include "platform/AppConfig.h"

TFormKorvalith2* FormKorvalith2 = nullptr;

namespace {
constexpr wchar_t kClassName[] = L"TFormKorvalith2";
}

TFormKorvalith2::TFormKorvalith2(HINSTANCE instance) {
  WNDCLASSEXW windowClass{sizeof(windowClass)};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kClassName;
  RegisterClassExW(&windowClass);
  const std::wstring& title = platform::ApplicationTitle();
  FHandle = CreateWindowExW(0, kClassName, title.empty() ? L"Korvalith" : title.c_str(), WS_OVERLAPPEDWINDOW,
                            CW_USEDEFAULT, CW_USEDEFAULT, 1000, 700, nullptr, nullptr, instance, this);
}

TFormKorvalith2::~TFormKorvalith2() {
  if (FHandle) DestroyWindow(FHandle);
}

void TFormKorvalith2::Show(int showCommand) {
  ShowWindow(FHandle, showCommand);
  UpdateWindow(FHandle);
}

LRESULT CALLBACK TFormKorvalith2::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<TFormKorvalith2*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<TFormKorvalith2*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_DESTROY) {
    if (form) form->FHandle = nullptr;
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
