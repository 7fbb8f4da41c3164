// The multi-string editor's rules.
#include "ui/Korvalith.UI.FormEditMultiString.h"

TMultiStringEditModel::TMultiStringEditModel(const std::wstring& name, bool nameEditable,
                                             const std::vector<std::wstring>& lines)
    : FName(name), FNameEditable(nameEditable), FInitialLines(lines), FLines(lines) {}

std::wstring TMultiStringEditModel::Text() const {
  std::wstring text;
  for (size_t i = 0; i < FLines.size(); ++i) {
    if (i) text += L"\r\n";
    text += FLines[i];
  }
  return text;
}

void TMultiStringEditModel::SetText(const std::wstring& text) { FLines = SplitLines(text); }

// Lines as a memo holds them: CR LF, LF or CR ends a line, and a final line break adds no empty line.
std::vector<std::wstring> TMultiStringEditModel::SplitLines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  std::wstring line;
  for (size_t i = 0; i < text.size(); ++i) {
    wchar_t c = text[i];
    if (c == L'\r' || c == L'\n') {
      lines.push_back(std::move(line));
      line.clear();
      if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}
