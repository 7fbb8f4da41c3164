// Multi-line text boxes.
#include "platform/win/Memo.h"

namespace platform::win {

HWND Memo::Create(const CreateArgs& args) {
  DWORD style = WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL |
                (args.readOnly ? ES_READONLY : 0) | (args.wordWrap ? 0 : (ES_AUTOHSCROLL | WS_HSCROLL));
  HWND h = CreateControl(args.parent, WC_EDITW, style, WS_EX_CLIENTEDGE, L"", args.bounds.Scaled());
  // The edit control's default limit (32K characters) is far too small for multi-string values.
  ::SendMessageW(h, EM_SETLIMITTEXT, 0, 0);
  SetAlign(args.align);
  return h;
}

std::vector<std::wstring> Memo::Lines() const {
  std::vector<std::wstring> lines;
  std::wstring text = Text();
  if (text.empty()) return lines;
  std::wstring line;
  for (size_t i = 0; i < text.size(); ++i) {
    wchar_t c = text[i];
    if (c == L'\r' || c == L'\n') {
      lines.push_back(std::move(line));
      line.clear();
      if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
    } else {
      line.push_back(c);
    }
  }
  // A text that ends with a line break has no further, empty line (as a string list reads it).
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

void Memo::SetLines(const std::vector<std::wstring>& lines) {
  std::wstring text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += L"\r\n";
    text += lines[i];
  }
  SetText(text);
}

void Memo::SetReadOnly(bool readOnly) { ::SendMessageW(Handle(), EM_SETREADONLY, readOnly, 0); }

bool Memo::OnCommand(WORD code, WORD) {
  if (code != EN_CHANGE) return false;
  if (onChange) onChange();
  return true;
}

LRESULT Memo::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_GETDLGCODE: {
      // A multi-line box wants every key, Escape included, and answers Escape by closing its parent: the
      // group box it sits in would go, leaving the dialog open with its fields gone. Escape belongs to the
      // dialog, which cancels.
      const LRESULT code = Window::WndProc(msg, wp, lp);
      const auto* key = reinterpret_cast<const MSG*>(lp);
      if (key && key->message == WM_KEYDOWN && key->wParam == VK_ESCAPE)
        return code & ~static_cast<LRESULT>(DLGC_WANTALLKEYS | DLGC_WANTMESSAGE);
      return code;
    }
    case WM_KEYDOWN:
    case WM_CHAR:
      // An Escape the dialog did not take (it has no Cancel) never reaches the box either.
      if (wp == VK_ESCAPE) return 0;
      break;
  }
  return Window::WndProc(msg, wp, lp);
}

}  // namespace platform::win
