// Forms.
#include "platform/win/Form.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/win/Action.h"
#include "platform/win/Application.h"
#include "platform/win/Button.h"
#include "platform/win/Menu.h"
#include "platform/win/WinUtil.h"

namespace platform::win {

namespace {

ModalHandler* g_modalHandler = nullptr;

bool IsTextInput(HWND focus) {
  if (!focus) return false;
  wchar_t cls[32]{};
  ::GetClassNameW(focus, cls, 32);
  return lstrcmpiW(cls, L"Edit") == 0 || lstrcmpiW(cls, L"RICHEDIT50W") == 0;
}

struct ShortCutSearch {
  ShortCut shortCut;
  bool found = false;
};

BOOL CALLBACK SearchChildShortCut(HWND child, LPARAM lp) {
  auto* search = reinterpret_cast<ShortCutSearch*>(lp);
  Window* w = Window::FromHandle(child);
  if (!w || w->ActionLists().empty() || !::IsWindowVisible(child)) return TRUE;
  for (ActionList* list : w->ActionLists()) {
    if (list->IsShortCut(search->shortCut)) {
      search->found = true;
      return FALSE;
    }
  }
  return TRUE;
}

struct ModalCollect {
  HWND self;
  std::vector<HWND>* list;
};

BOOL CALLBACK CollectEnabledWindow(HWND h, LPARAM lp) {
  auto* c = reinterpret_cast<ModalCollect*>(lp);
  if (h != c->self && ::IsWindowVisible(h) && ::IsWindowEnabled(h)) c->list->push_back(h);
  return TRUE;
}

}  // namespace

ScopedModalHandler::ScopedModalHandler(ModalHandler handler) : handler_(std::move(handler)), previous_(g_modalHandler) {
  g_modalHandler = &handler_;
}
ScopedModalHandler::~ScopedModalHandler() { g_modalHandler = previous_; }

Form::Form() = default;

Form::~Form() {
  if (menu_) menu_->Detach();
  if (Application::Instance().MainForm() == this) Application::Instance().SetMainForm(nullptr);
}

void Form::CreateParams(DWORD& style, DWORD& exStyle) { (void)style; (void)exStyle; }

HWND Form::Create(const CreateArgs& args) {
  owner_ = args.owner;
  position = args.position;
  DWORD style = WS_CLIPCHILDREN;
  DWORD exStyle = WS_EX_CONTROLPARENT;
  if (args.dialog) {
    style |= WS_POPUP | WS_CAPTION | WS_SYSMENU | (args.sizeable ? WS_THICKFRAME : 0);
    exStyle |= WS_EX_DLGMODALFRAME;
  } else {
    style |= WS_OVERLAPPEDWINDOW;
    if (!args.sizeable) style &= ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
  }
  CreateParams(style, exStyle);
  HMENU bar = nullptr;
  if (args.menu && !args.dialog) {
    if (menu_) menu_->Detach();
    menu_ = args.menu;
    bar = menu_->BuildBar();
  }
  RECT r{0, 0, ScaleByDpi(args.clientWidth), ScaleByDpi(args.clientHeight)};
  ::AdjustWindowRectEx(&r, style, bar != nullptr, exStyle);
  RECT bounds{CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};
  bounds.left = 0;
  bounds.top = 0;
  bounds.right = r.right - r.left;
  bounds.bottom = r.bottom - r.top;
  const HWND h = CreateOwn(nullptr, style, exStyle, args.caption, bounds, owner_ ? owner_->Handle() : nullptr, bar);
  if (h && bar) menu_->AttachTo(h);
  return h;
}

CloseAction Form::DefaultCloseAction() const {
  return Application::Instance().MainForm() == this ? CloseAction::Free : CloseAction::Hide;
}

void Form::SetClientSize(int width, int height) {
  if (!Handle()) return;
  RECT r{0, 0, width, height};
  ::AdjustWindowRectEx(&r, static_cast<DWORD>(::GetWindowLongW(Handle(), GWL_STYLE)), ::GetMenu(Handle()) != nullptr,
                       static_cast<DWORD>(::GetWindowLongW(Handle(), GWL_EXSTYLE)));
  ::SetWindowPos(Handle(), nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form::SetMenu(MainMenu* menu) {
  if (menu_) menu_->Detach();
  menu_ = menu;
  if (!Handle()) return;
  RECT client{};
  ::GetClientRect(Handle(), &client);
  if (menu_) menu_->AttachTo(Handle());
  // The client area keeps its size; the bar is added to the frame.
  SetClientSize(client.right, client.bottom);
}

void Form::PlaceOnScreen() {
  switch (position) {
    case FormPosition::Default: break;
    case FormPosition::ScreenCenter: CenterWindow(Handle(), nullptr); break;
    case FormPosition::MainFormCenter: CenterWindow(Handle(), Application::Instance().MainFormHandle()); break;
    case FormPosition::OwnerFormCenter: CenterWindow(Handle(), owner_ ? owner_->Handle() : nullptr); break;
  }
}

void Form::Show() {
  if (!Handle()) return;
  if (!shownOnce_) PlaceOnScreen();
  ::ShowWindow(Handle(), SW_SHOW);
  ::UpdateWindow(Handle());
}

void Form::Hide() {
  if (Handle()) ::ShowWindow(Handle(), SW_HIDE);
}

void Form::DoShow() {
  if (!shownOnce_) {
    shownOnce_ = true;
    if (onFirstShow) onFirstShow();
  }
  if (onShow) onShow();
}

void Form::Activate() {
  if (onActivate) onActivate();
}

bool Form::CloseQuery() {
  bool canClose = true;
  if (onCloseQuery) onCloseQuery(canClose);
  return canClose;
}

void Form::Close() {
  if (!CloseQuery()) return;
  CloseAction action = modal_ ? CloseAction::Hide : DefaultCloseAction();
  if (onClose) onClose(action);
  if (action == CloseAction::None) return;
  if (modal_) {
    if (modalResult_ == 0) modalResult_ = IDCANCEL;
    return;
  }
  if (Application::Instance().MainForm() == this) {
    Hide();
    Application::Instance().Terminate();
    return;
  }
  switch (action) {
    case CloseAction::Hide: Hide(); break;
    case CloseAction::Minimize: ::ShowWindow(Handle(), SW_MINIMIZE); break;
    case CloseAction::Free: Destroy(); break;
    case CloseAction::None: break;
  }
}

int Form::ShowModal() {
  if (!Handle()) return IDCANCEL;
  HWND owner = owner_ ? owner_->Handle() : ::GetActiveWindow();
  if (owner == Handle() || !owner) owner = Application::Instance().MainFormHandle();
  if (owner == Handle()) owner = nullptr;
  if (owner) ::SetWindowLongPtrW(Handle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
  if (!owner_ && position == FormPosition::OwnerFormCenter && owner) CenterWindow(Handle(), owner);
  modal_ = true;
  modalResult_ = 0;
  ScopeExit endModal([this] { modal_ = false; });

  if (g_modalHandler && *g_modalHandler) {
    // A test answers the dialog as a user would, with the form shown.
    Show();
    int r = (*g_modalHandler)(*this);
    if (r != 0) modalResult_ = r;
    Hide();
    return modalResult_ ? modalResult_ : IDCANCEL;
  }

  // Every other window of the thread is disabled while the form is up.
  std::vector<HWND> disabled;
  ModalCollect collect{Handle(), &disabled};
  ::EnumThreadWindows(::GetCurrentThreadId(), CollectEnabledWindow, reinterpret_cast<LPARAM>(&collect));
  for (HWND h : disabled) ::EnableWindow(h, FALSE);

  Show();
  MSG msg{};
  while (modalResult_ == 0 && ::IsWindow(Handle())) {
    BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));  // the outer loop must see it too
      break;
    }
    if (got == -1) break;
    if (Application::PreTranslate(msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  for (HWND h : disabled)
    if (::IsWindow(h)) ::EnableWindow(h, TRUE);
  Hide();
  if (owner && ::IsWindow(owner)) ::SetActiveWindow(owner);
  return modalResult_ ? modalResult_ : IDCANCEL;
}

bool Form::IsShortCut(const ShortCut& shortCut) {
  for (ActionList* list : ActionLists())
    if (list->IsShortCut(shortCut)) return true;
  ShortCutSearch search{shortCut};
  ::EnumChildWindows(Handle(), SearchChildShortCut, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool Form::HandleDialogKey(MSG& msg) {
  WORD key = static_cast<WORD>(msg.wParam);
  if (key != VK_TAB && key != VK_RETURN && key != VK_ESCAPE) return false;
  if (::GetKeyState(VK_CONTROL) & 0x8000 || ::GetKeyState(VK_MENU) & 0x8000) return false;
  HWND focus = ::GetFocus();
  LRESULT code = focus ? ::SendMessageW(focus, WM_GETDLGCODE, key, reinterpret_cast<LPARAM>(&msg)) : 0;
  if (code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) return false;
  switch (key) {
    case VK_TAB: {
      if (code & DLGC_WANTTAB) return false;
      bool back = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
      HWND next = ::GetNextDlgTabItem(Handle(), focus, back ? TRUE : FALSE);
      if (!next) return false;
      ::SetFocus(next);
      if (code & DLGC_HASSETSEL || IsTextInput(next)) ::SendMessageW(next, EM_SETSEL, 0, -1);
      return true;
    }
    case VK_RETURN:
      if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
        ::SendMessageW(focus, BM_CLICK, 0, 0);
        return true;
      }
      if (defaultButton && defaultButton->Enabled() && defaultButton->Visible()) {
        defaultButton->Click();
        return true;
      }
      return false;
    case VK_ESCAPE:
      if (cancelButton && cancelButton->Enabled()) {
        cancelButton->Click();
        return true;
      }
      return false;
  }
  return false;
}

bool Form::PreTranslateMessage(MSG& msg) {
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
  WORD key = static_cast<WORD>(msg.wParam);
  if (key == VK_CONTROL || key == VK_SHIFT || key == VK_MENU) return false;
  ShortCut shortCut = ShortCutFromKey(key);
  // Plain keys typed into a text box belong to the text box (Delete deletes text, not a key).
  bool plain = !shortCut.ctrl && !shortCut.alt && !(key >= VK_F1 && key <= VK_F24);
  if (!(plain && IsTextInput(::GetFocus())) && IsShortCut(shortCut)) return true;
  return HandleDialogKey(msg);
}

bool Form::OnMenuCommand(WORD id) { return menu_ && menu_->HandleCommand(id); }

// A close request (the close box, Alt+F4, another program's WM_CLOSE) that arrives while this thread runs a loop
// other than the program's own is posted again, to be handled once that loop has ended:
// - the system's menu loop (a menu dropped down, or the bar kept active after Escape) is ended first. Closed from
//   inside it, the program would hide its window and ask its own loop to end, but the menu's loop swallows that
//   request (Wine's does) and goes on waiting for input the hidden window never gets;
// - long work (RunWhileRepainting) handles the messages others send while its work runs, and the close path
//   (saving the tabs, questions, stopping searches) must not run in the middle of that work.
bool Form::PutOffCloseRequest() {
  GUITHREADINFO gui{sizeof gui};
  const bool inMenu = ::GetGUIThreadInfo(::GetCurrentThreadId(), &gui) && (gui.flags & GUI_INMENUMODE);
  if (!inMenu) {
    closeAfterMenu_ = false;
    if (!RunningLongWork()) return false;
  } else {
    // A menu still there when the request comes back did not end: the window closes from inside it rather than
    // put the request off for ever.
    if (std::exchange(closeAfterMenu_, false)) return false;
    closeAfterMenu_ = true;
    ::EndMenu();
  }
  ::PostMessageW(Handle(), WM_CLOSE, 0, 0);
  return true;
}

LRESULT Form::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CLOSE:
      if (!PutOffCloseRequest()) Close();
      return 0;
    case WM_SHOWWINDOW:
      if (wp) DoShow();
      break;
    case WM_ACTIVATE:
      if (LOWORD(wp) == WA_INACTIVE) {
        HWND focus = ::GetFocus();
        if (focus && ::IsChild(Handle(), focus)) lastFocus_ = focus;
      } else {
        LRESULT r = Window::WndProc(msg, wp, lp);
        if (lastFocus_ && ::IsWindow(lastFocus_) && ::IsChild(Handle(), lastFocus_)) ::SetFocus(lastFocus_);
        Activate();
        return r;
      }
      break;
    case WM_DESTROY:
      if (menu_) menu_->Detach();
      break;
  }
  return Window::WndProc(msg, wp, lp);
}

}  // namespace platform::win
