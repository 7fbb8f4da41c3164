// The feature guide: for now a bare hidden window that hides instead of closing.
#include "ui/Korvalith.UI.FormFeatureGuide.h"

TFormFeatureGuide* FormFeatureGuide = nullptr;

namespace {

constexpr wchar_t kClassName[] = L"TFormFeatureGuide";

LRESULT CALLBACK GuideWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    ShowWindow(window, SW_HIDE);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

TFormFeatureGuide::TFormFeatureGuide(HINSTANCE instance) {
  WNDCLASSEXW windowClass{sizeof(windowClass)};
  windowClass.lpfnWndProc = GuideWindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kClassName;
  RegisterClassExW(&windowClass);
  FHandle = CreateWindowExW(0, kClassName, L"Korvalith Feature Guide", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                            CW_USEDEFAULT, CW_USEDEFAULT, 689, 530, nullptr, nullptr, instance, nullptr);
}

TFormFeatureGuide::~TFormFeatureGuide() {
  if (FHandle) DestroyWindow(FHandle);
}
