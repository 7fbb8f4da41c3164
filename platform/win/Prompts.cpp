// The system's dialogs behind the prompt services, and the program's usual boxes on top of them.
#include "platform/win/Prompts.h"

#include <commdlg.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/AppConfig.h"
#include "platform/DelayLoad.h"
#include "platform/win/Application.h"
#include "platform/win/Form.h"
#include "platform/win/ObjectPicker.h"
#include "platform/win/WinUtil.h"

namespace platform::win {

namespace {

// The prompts installed by the innermost ScopedPrompts; null makes CurrentPrompts use the system
// dialogs.
Prompts* g_prompts = nullptr;

// A given owner is used as is; otherwise this thread's active window, and failing that the main
// form. A caption left empty becomes the application's title.
HWND DefaultOwner(HWND owner) {
  if (owner) return owner;
  HWND active = ::GetActiveWindow();
  return active ? active : Application::Instance().MainFormHandle();
}

std::wstring CaptionOr(const std::wstring& caption) {
  return caption.empty() ? ApplicationTitle() : caption;
}

// The question icon never reaches here, because TaskDialog loads it as an HICON; any other value
// not listed maps to null.
PCWSTR TaskIconResource(TaskIcon icon) {
  switch (icon) {
    case TaskIcon::Information: return TD_INFORMATION_ICON;
    case TaskIcon::Warning: return TD_WARNING_ICON;
    case TaskIcon::Error: return TD_ERROR_ICON;
    case TaskIcon::Shield: return TD_SHIELD_ICON;
    default: return nullptr;
  }
}

// Passed as lpCallbackData so the static callback reaches the caller's arguments; it lives on
// TaskDialog's stack for the whole modal call.
struct TaskDialogCall {
  const TaskDialogArgs* args;
};

// No exception may cross the system's callback: a failing onCreated is reported and the dialog
// carries on. Every notification returns S_OK.
HRESULT CALLBACK TaskDialogCallback(HWND hwnd, UINT msg, WPARAM, LPARAM, LONG_PTR ref) {
  auto* call = reinterpret_cast<TaskDialogCall*>(ref);
  if (msg == TDN_CREATED && call->args->onCreated) {
    try {
      call->args->onCreated(TaskDialogControl(hwnd));
    } catch (...) {
      Application::Instance().HandleCurrentException(L"TaskDialog callback");
    }
  }
  return S_OK;
}

// The one-line text prompt: an in-memory dialog template with a label, an edit box, OK and Cancel.
struct InputQueryState {
  // Pointers to strings that stay valid only while DialogBoxIndirectParamW runs.
  const std::wstring* caption;
  const std::wstring* prompt;
  std::wstring* value;
};

// Ids of the label and edit box in the in-memory template; the buttons use IDOK and IDCANCEL.
constexpr WORD kPromptLabelId = 100;
constexpr WORD kPromptEditId = 101;

// Builds a DLGTEMPLATE in memory: the header words first, then each item, in the order the dialog
// manager reads them.
class DialogTemplateWriter {
 public:
  // Pads with zero bytes to a multiple of 4, as each item template must start on a DWORD boundary.
  void Align() {
    while (bytes_.size() % 4) bytes_.push_back(0);
  }
  void Word(WORD w) { Raw(&w, sizeof w); }
  void Dword(DWORD d) { Raw(&d, sizeof d); }
  void Text(const wchar_t* s) { Raw(s, (std::wcslen(s) + 1) * sizeof(wchar_t)); }
  void Raw(const void* p, size_t n) {
    auto* b = static_cast<const BYTE*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
  }
  // Item layout: style, extended style, then x, y, cx and cy in dialog units, the id, 0xFFFF with
  // a predefined class atom (0x0080 button, 0x0081 edit, 0x0082 static), the title, and a zero
  // word for no creation data.
  void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD cls, const wchar_t* text) {
    Align();
    Dword(style | WS_CHILD | WS_VISIBLE);
    Dword(0);
    Word(static_cast<WORD>(x)); Word(static_cast<WORD>(y));
    Word(static_cast<WORD>(cx)); Word(static_cast<WORD>(cy));
    Word(id);
    Word(0xFFFF); Word(cls);
    Text(text);
    Word(0);
  }
  // The pointer holds only until the next write, which may reallocate the vector.
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }

 private:
  std::vector<BYTE> bytes_;
};

// WM_INITDIALOG's lParam is the InputQueryState given to DialogBoxIndirectParamW; DWLP_USER keeps
// it for WM_COMMAND.
INT_PTR CALLBACK InputQueryProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  try {
    switch (msg) {
      case WM_INITDIALOG: {
        auto* state = reinterpret_cast<InputQueryState*>(lp);
        ::SetWindowLongPtrW(dlg, DWLP_USER, lp);
        ::SetWindowTextW(dlg, state->caption->c_str());
        ::SetDlgItemTextW(dlg, kPromptLabelId, state->prompt->c_str());
        ::SetDlgItemTextW(dlg, kPromptEditId, state->value->c_str());
        ::SendDlgItemMessageW(dlg, kPromptEditId, EM_SETSEL, 0, -1);
        // Centred on the owner; the whole initial value is selected, so typing replaces it.
        CenterWindow(dlg, ::GetWindow(dlg, GW_OWNER));
        ::SetFocus(::GetDlgItem(dlg, kPromptEditId));
        // FALSE because focus was set to the edit box here; TRUE would let the dialog manager
        // choose the focus.
        return FALSE;
      }
      case WM_COMMAND:
        // Only OK copies the edit box's text into the state's value; Cancel and the close box
        // (IDCANCEL) leave it unchanged.
        if (LOWORD(wp) == IDOK) {
          auto* state = reinterpret_cast<InputQueryState*>(::GetWindowLongPtrW(dlg, DWLP_USER));
          *state->value = GetWindowTextString(::GetDlgItem(dlg, kPromptEditId));
          ::EndDialog(dlg, IDOK);
          return TRUE;
        }
        if (LOWORD(wp) == IDCANCEL) {
          ::EndDialog(dlg, IDCANCEL);
          return TRUE;
        }
        break;
    }
  } catch (...) {
    // No exception may leave a dialog procedure: it is reported and the message counts as
    // unhandled.
    Application::Instance().HandleCurrentException(L"InputQuery");
  }
  return FALSE;
}

// The file dialogs live in comdlg32, which brings the printing libraries along and costs Wine some 5 MB of memory
// at start: it is loaded when a file is first asked for. A library that cannot be loaded (it needs the shell's)
// fails the command that asked, and says which library it is.
using FileDialogFunction = BOOL(WINAPI*)(OPENFILENAMEW*);
// comdlg32 is loaded once and kept; a failed load is remembered with its error code, so each later
// call throws the same error without trying again. The function is looked up on each call.
FileDialogFunction FileDialog(bool save) {
  struct Library {
    HMODULE module;
    DWORD errorCode;
  };
  static const Library comdlg32 = [] {
    const HMODULE module = ::LoadLibraryW(L"comdlg32.dll");
    return Library{module, module ? ERROR_SUCCESS : ::GetLastError()};
  }();
  if (!comdlg32.module) throw LibraryBindingError("comdlg32.dll", std::string(), comdlg32.errorCode);
  const char* name = save ? "GetSaveFileNameW" : "GetOpenFileNameW";
  const FARPROC dialog = ::GetProcAddress(comdlg32.module, name);
  if (!dialog) throw LibraryBindingError("comdlg32.dll", name, ::GetLastError());
  // The cast goes through void* rather than straight between unrelated function pointer types.
  return reinterpret_cast<FileDialogFunction>(reinterpret_cast<void*>(dialog));
}

// Returns false when the user cancels or the dialog fails; args.fileName and filterIndex change
// only on success.
bool RunFileDialog(FileDialogArgs& args, bool save) {
  const FileDialogFunction dialog = FileDialog(save);
  std::wstring filter = FileDialogFilter(args.filter);
  // 32768 characters hold the longest extended-length path; the copy stops one short, and the
  // zero-filled buffer keeps its terminator.
  std::vector<wchar_t> buffer(32768, L'\0');
  args.fileName.copy(buffer.data(), std::min(args.fileName.size(), buffer.size() - 1));
  std::wstring ext = args.defaultExt;
  // lpstrDefExt takes the extension without its dot: ".txt" becomes "txt".
  if (!ext.empty() && ext[0] == L'.') ext.erase(0, 1);

  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = DefaultOwner(args.owner);
  ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
  ofn.nFilterIndex = static_cast<DWORD>(args.filterIndex);
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.lpstrInitialDir = args.initialDir.empty() ? nullptr : args.initialDir.c_str();
  ofn.lpstrTitle = args.title.empty() ? nullptr : args.title.c_str();
  ofn.lpstrDefExt = ext.empty() ? nullptr : ext.c_str();
  // OFN_NOCHANGEDIR keeps the process's current directory where it was; OFN_PATHMUSTEXIST refuses
  // names in folders that do not exist.
  ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_NOCHANGEDIR | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
  if (args.fileMustExist) ofn.Flags |= OFN_FILEMUSTEXIST;
  if (save && args.overwritePrompt) ofn.Flags |= OFN_OVERWRITEPROMPT;
  BOOL ok = dialog(&ofn);
  if (!ok) return false;
  args.fileName = buffer.data();
  args.filterIndex = static_cast<int>(ofn.nFilterIndex);
  return true;
}

}  // namespace

void TaskDialogControl::ClickButton(int id) const {
  // Posted, so that a caller may click from inside the dialog's creation notification.
  ::PostMessageW(hwnd_, TDM_CLICK_BUTTON, static_cast<WPARAM>(id), 0);
}

void TaskDialogControl::ClickVerification(bool checked) const {
  ::PostMessageW(hwnd_, TDM_CLICK_VERIFICATION, checked ? TRUE : FALSE, FALSE);
}

// Returns a default result whose shown stays false when TaskDialogIndirect is not found or fails.
TaskDialogResult SystemPrompts::TaskDialog(const TaskDialogArgs& args) {
  using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
  TaskDialogResult result;
  // Bound by name: only the version 6 common controls (selected by the manifest) have task dialogs.
  auto fn = reinterpret_cast<TaskDialogIndirectFn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"comctl32.dll"), "TaskDialogIndirect")));
  if (!fn) return result;

  std::vector<TASKDIALOG_BUTTON> buttons;
  for (const auto& b : args.buttons) buttons.push_back({b.id, b.text.c_str()});
  std::wstring caption = CaptionOr(args.caption);
  TaskDialogCall call{&args};

  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = DefaultOwner(args.owner);
  config.dwCommonButtons = args.commonButtons;
  config.pszWindowTitle = caption.c_str();
  // The question icon has no TD_ resource, so the system icon is loaded as an HICON and flagged as
  // one.
  if (args.mainIcon == TaskIcon::Question) {
    config.dwFlags |= TDF_USE_HICON_MAIN;
    config.hMainIcon = ::LoadIconW(nullptr, IDI_QUESTION);
  } else {
    config.pszMainIcon = TaskIconResource(args.mainIcon);
  }
  // The fitted strings are kept here because config holds only their pointers until the dialog
  // returns.
  const std::wstring title = FitMessageForScreen(args.title);
  const std::wstring text = FitMessageForScreen(args.text);
  const std::wstring footer = FitMessageForScreen(args.footer);
  config.pszMainInstruction = title.empty() ? nullptr : title.c_str();
  config.pszContent = text.empty() ? nullptr : text.c_str();
  config.cButtons = static_cast<UINT>(buttons.size());
  config.pButtons = buttons.empty() ? nullptr : buttons.data();
  config.nDefaultButton = args.defaultButton;
  config.pszVerificationText = args.verificationText.empty() ? nullptr : args.verificationText.c_str();
  if (args.footerIcon == TaskIcon::Question) {
    config.dwFlags |= TDF_USE_HICON_FOOTER;
    config.hFooterIcon = ::LoadIconW(nullptr, IDI_QUESTION);
  } else {
    config.pszFooterIcon = TaskIconResource(args.footerIcon);
  }
  config.pszFooter = footer.empty() ? nullptr : footer.c_str();
  if (args.commandLinks) config.dwFlags |= TDF_USE_COMMAND_LINKS;
  if (args.allowCancel) config.dwFlags |= TDF_ALLOW_DIALOG_CANCELLATION;
  if (args.expandedByDefault) config.dwFlags |= TDF_EXPANDED_BY_DEFAULT;
  if (args.verificationChecked) config.dwFlags |= TDF_VERIFICATION_FLAG_CHECKED;
  config.dwFlags |= TDF_POSITION_RELATIVE_TO_WINDOW;
  config.pfCallback = TaskDialogCallback;
  config.lpCallbackData = reinterpret_cast<LONG_PTR>(&call);

  int button = 0;
  BOOL verified = FALSE;
  // Only the button and the verification box are asked for; the radio button result is not.
  if (FAILED(fn(&config, &button, nullptr, &verified))) return result;
  result.shown = true;
  result.button = button;
  result.verificationChecked = verified != FALSE;
  return result;
}

// The text is first shortened to fit the screen.
int SystemPrompts::MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) {
  return ::MessageBoxW(DefaultOwner(owner), FitMessageForScreen(text).c_str(), CaptionOr(caption).c_str(), type);
}

bool SystemPrompts::InputQuery(const std::wstring& caption, const std::wstring& prompt, std::wstring& value) {
  DialogTemplateWriter t;
  // Header: style, extended style, 4 items, x, y, a size of 240 by 64 dialog units. DS_SETFONT
  // requires the point size and face written after the title.
  t.Dword(DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
  t.Dword(0);
  t.Word(4);
  t.Word(0); t.Word(0); t.Word(240); t.Word(64);
  t.Word(0);  // no menu
  t.Word(0);  // standard class
  t.Text(L"");
  // The prompt speaks in the main window's typeface, so the program's own dialogs look alike.
  std::wstring face = L"MS Shell Dlg";
  WORD pointSize = 8;
  if (Form* main = Application::Instance().MainForm(); main && main->Font()) {
    LOGFONTW lf{};
    if (::GetObjectW(FontHandleOf(main->Font()), sizeof(lf), &lf) && lf.lfFaceName[0]) {
      face = lf.lfFaceName;
      HDC screen = ::GetDC(nullptr);
      // lfHeight is in pixels and may be negative; -11 at 96 dpi gives MulDiv(11, 72, 96) = 8
      // points.
      pointSize = static_cast<WORD>(::MulDiv(std::abs(lf.lfHeight), 72, ::GetDeviceCaps(screen, LOGPIXELSY)));
      ::ReleaseDC(nullptr, screen);
    }
  }
  t.Word(pointSize);
  t.Text(face.c_str());
  // Dialog units: the label and edit box end at 233 (7 + 226), as does Cancel (183 + 50), so the
  // buttons line up on the right.
  t.Item(SS_LEFT | SS_NOPREFIX, 7, 7, 226, 10, kPromptLabelId, 0x0082, L"");
  t.Item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 19, 226, 14, kPromptEditId, 0x0081, L"");
  t.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, 129, 42, 50, 14, IDOK, 0x0080, L"OK");
  t.Item(BS_PUSHBUTTON | WS_TABSTOP, 183, 42, 50, 14, IDCANCEL, 0x0080, L"Cancel");

  // The dialog edits a copy, so value changes only when OK is chosen.
  std::wstring edited = value;
  InputQueryState state{&caption, &prompt, &edited};
  // Owned by the active window or the main form; the call runs a modal loop until InputQueryProc
  // calls EndDialog.
  INT_PTR r = ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), t.Get(), DefaultOwner(nullptr),
                                        InputQueryProc, reinterpret_cast<LPARAM>(&state));
  if (r != IDOK) return false;
  value = edited;
  return true;
}

bool SystemPrompts::OpenFile(FileDialogArgs& args) { return RunFileDialog(args, false); }
bool SystemPrompts::SaveFile(FileDialogArgs& args) { return RunFileDialog(args, true); }
bool SystemPrompts::SelectComputer(HWND owner, std::wstring& computer) { return PickComputer(owner, computer); }

namespace {

constexpr wchar_t kEllipsis = L'\u2026';
// What a message box shows on a small screen with its buttons: about 40 lines of about 80 characters.
constexpr size_t kMostCharacters = 3000;
constexpr size_t kMostLines = 40;

// Runs are split only at spaces, tabs and line ends; other whitespace stays inside a run.
bool IsBreak(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

// A cut never falls inside a character of two code units, nor between CR and LF.
size_t HeadEnd(std::wstring_view text, size_t end) {
  // Stepping back one keeps a surrogate pair or a CR-LF whole: a cut at 5 after a CR at 4 moves to
  // 4, leaving CR-LF to the tail.
  if (end > 0 && end < text.size() && (IS_HIGH_SURROGATE(text[end - 1]) || text[end - 1] == L'\r')) --end;
  return end;
}
size_t TailStart(std::wstring_view text, size_t start) {
  // Stepping forward one leaves a low surrogate or an LF with what precedes it.
  if (start > 0 && start < text.size() && (IS_LOW_SURROGATE(text[start]) || text[start] == L'\n')) ++start;
  return start;
}

// The longest start of the text within half of the message's room, and the longest end (as its start index).
size_t HeadLength(std::wstring_view text) {
  // Walks up to 1500 characters or until the 20th line feed, which is left out, so the head holds
  // at most 20 lines.
  size_t lines = 1;
  size_t end = 0;
  while (end < text.size() && end < kMostCharacters / 2) {
    if (text[end] == L'\n' && ++lines > kMostLines / 2) break;
    ++end;
  }
  return HeadEnd(text, end);
}
size_t TailStart(std::wstring_view text) {
  // The mirror of HeadLength from the end: at most 1500 characters, stopping after the 20th line
  // feed counted back, which is left out.
  size_t lines = 1;
  size_t start = text.size();
  while (start > 0 && text.size() - start < kMostCharacters / 2) {
    if (text[start - 1] == L'\n' && ++lines > kMostLines / 2) break;
    --start;
  }
  return TailStart(text, start);
}

// A run too wide for a line: as much of its start and of its end as fit with the ellipsis, as many characters of
// each.
std::wstring ShortenedRun(std::wstring_view run, const std::function<int(std::wstring_view)>& runWidth, int widestRun) {
  // Keeps keep characters of each end, moved off any split pair or CR-LF, around an ellipsis.
  const auto shortened = [&](size_t keep) {
    std::wstring text(run.substr(0, HeadEnd(run, keep)));
    text += kEllipsis;
    text += run.substr(TailStart(run, run.size() - keep));
    return text;
  };
  size_t fits = 0;  // the most kept at each end that fits; binary search, as widths grow with what is kept
  // Keep ranges over 1 to (size-1)/2, so the ends never overlap: a run of 9 tries 1 to 4. If even
  // 1 is too wide, fits stays 0 and only the ellipsis is left.
  for (size_t low = 1, high = (run.size() - 1) / 2; low <= high;) {
    const size_t keep = (low + high) / 2;
    if (runWidth(shortened(keep)) <= widestRun) {
      fits = keep;
      low = keep + 1;
    } else {
      high = keep - 1;
    }
  }
  return shortened(fits);
}

// Widths on the screen, in the font of message boxes.
class MessageFontMeasure {
 public:
  // A screen DC with the message font selected. A call that fails leaves its handle null, and the
  // methods then fall back to estimates.
  MessageFontMeasure() : dc_(::GetDC(nullptr)) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
      font_ = ::CreateFontIndirectW(&metrics.lfMessageFont);
    if (dc_ && font_) old_ = ::SelectObject(dc_, font_);
  }
  ~MessageFontMeasure() {
    if (old_) ::SelectObject(dc_, old_);
    if (font_) ::DeleteObject(font_);
    if (dc_) ::ReleaseDC(nullptr, dc_);
  }
  MessageFontMeasure(const MessageFontMeasure&) = delete;
  MessageFontMeasure& operator=(const MessageFontMeasure&) = delete;
  // The widest a character of the font can be.
  int MaxCharWidth() const {
    TEXTMETRICW metrics{};
    return dc_ && ::GetTextMetricsW(dc_, &metrics) ? metrics.tmMaxCharWidth : 16;
  }
  int Width(std::wstring_view text) const {
    SIZE size{};
    if (!dc_ || !::GetTextExtentPoint32W(dc_, text.data(), static_cast<int>(text.size()), &size))
      return static_cast<int>(text.size()) * 8;  // an average character, should the screen not answer
    return size.cx;
  }

 private:
  HDC dc_;
  HFONT font_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

}  // namespace

// Shortens each run wider than widestRun and keeps the breaks between runs as they were. If the
// result has more than 3000 characters or 40 or more line feeds, it keeps a head and a tail around
// a line holding an ellipsis.
std::wstring FitMessageText(std::wstring_view text, const std::function<int(std::wstring_view)>& runWidth,
                            int widestRun) {
  std::wstring fitted;
  fitted.reserve(std::min(text.size(), kMostCharacters + 8));
  for (size_t at = 0; at < text.size();) {
    size_t end = at;
    while (end < text.size() && !IsBreak(text[end])) ++end;
    const std::wstring_view run = text.substr(at, end - at);
    // Runs of one or two characters are never shortened, since an ellipsis would save nothing.
    if (run.size() > 2 && runWidth(run) > widestRun)
      fitted += ShortenedRun(run, runWidth, widestRun);
    else
      fitted += run;
    // The breaks after a run are copied unchanged, so the text keeps its lines.
    for (at = end; at < text.size() && IsBreak(text[at]); ++at) fitted += text[at];
  }
  if (fitted.size() <= kMostCharacters &&
      static_cast<size_t>(std::count(fitted.begin(), fitted.end(), L'\n')) < kMostLines)
    return fitted;
  const std::wstring_view whole(fitted);
  const size_t head = HeadLength(whole);
  // max keeps the tail from starting before the head ends; 3500 characters without line feeds give
  // a head of 1500 and a tail from 2000, dropping the 500 between.
  const size_t tail = std::max(head, TailStart(whole));
  return std::wstring(whole.substr(0, head)) + L"\r\n" + kEllipsis + L"\r\n" + std::wstring(whole.substr(tail));
}

std::wstring FitMessageForScreen(std::wstring_view text) {
  if (text.empty()) return {};
  const MessageFontMeasure measure;
  // Half the screen's width: the box adds its icon and margins, and stays clear of the screen's edges.
  RECT work{};
  if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) work = {0, 0, 1024, 768};
  // At least 200 pixels; a work area 1920 wide allows runs of 960.
  const int widestRun = std::max(200, static_cast<int>(work.right - work.left) / 2);
  // Runs short enough to fit whatever their characters, as nearly all are, need not be measured.
  const size_t surelyFitting = static_cast<size_t>(widestRun / std::max(1, measure.MaxCharWidth()));
  return FitMessageText(
      text, [&](std::wstring_view run) { return run.size() <= surelyFitting ? 0 : measure.Width(run); }, widestRun);
}

Prompts& CurrentPrompts() {
  static SystemPrompts system;
  // The innermost ScopedPrompts wins; without one, the system dialogs, made on first use.
  return g_prompts ? *g_prompts : system;
}

// Each scope restores the prompts it replaced, so scopes nest but must end in the reverse order of
// their creation.
ScopedPrompts::ScopedPrompts(Prompts& prompts) : previous_(g_prompts) { g_prompts = &prompts; }
ScopedPrompts::~ScopedPrompts() { g_prompts = previous_; }

int MessageDlg(const std::wstring& text, MessageKind kind, UINT buttons) {
  // Error gives the icon and caption used when the kind is Error or not listed.
  UINT icon = MB_ICONERROR;
  const wchar_t* caption = L"Error";
  switch (kind) {
    case MessageKind::Error: break;
    case MessageKind::Warning: icon = MB_ICONWARNING; caption = L"Warning"; break;
    case MessageKind::Information: icon = MB_ICONINFORMATION; caption = L"Information"; break;
    case MessageKind::Confirmation: icon = MB_ICONQUESTION; caption = L"Confirmation"; break;
  }
  // The icon is combined with the caller's button flags: Confirm asks with MB_ICONQUESTION |
  // MB_YESNO.
  return CurrentPrompts().MessageBox(nullptr, text, caption, icon | buttons);
}

void ShowError(const std::wstring& text) { MessageDlg(text, MessageKind::Error, MB_OK); }

bool Confirm(const std::wstring& text) {
  return MessageDlg(text, MessageKind::Confirmation, MB_YESNO) == IDYES;
}

void ShowMessage(const std::wstring& text) {
  CurrentPrompts().MessageBox(nullptr, text, ApplicationTitle(), MB_OK);
}

bool InputQuery(const std::wstring& caption, const std::wstring& prompt, std::wstring& value) {
  return CurrentPrompts().InputQuery(caption, prompt, value);
}

// Turns "Text (*.txt)|*.txt" into the null-separated pairs the file dialogs expect, ending in two
// nulls; an empty filter stays empty, and RunFileDialog then passes null.
std::wstring FileDialogFilter(const std::wstring& filter) {
  if (filter.empty()) return {};
  std::wstring r = filter;
  for (auto& c : r)
    if (c == L'|') c = L'\0';
  r.push_back(L'\0');
  r.push_back(L'\0');
  return r;
}

}  // namespace platform::win
