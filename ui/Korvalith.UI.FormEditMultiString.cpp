// The multi-string editor's rules.
#include "ui/Korvalith.UI.FormEditMultiString.h"

#include <algorithm>

#include "registry/Registry.Enhanced.h"

TMultiStringEditData::TMultiStringEditData(const std::vector<std::uint8_t>& bytes) {
  RegValueToLines(L"", TRegRawValue{REG_MULTI_SZ, bytes}, FLines);
  // On this platform a character is two bytes, so a value of 7 bytes leaves one byte after three
  // characters; no line can carry that byte, and the value is refused.
  if (bytes.size() % sizeof(wchar_t) != 0) {
    FWhy = L"its last byte is half a character";
    return;
  }
  // SplitLines would cut a string holding CR or LF into two strings, so such a value could not
  // come back unchanged through the memo.
  for (const std::wstring& line : FLines)
    if (line.find_first_of(L"\r\n") != std::wstring::npos) {
      FWhy = L"one of its strings holds a line break, which the editor would take for the start of another string";
      return;
    }
  // What the memo gives back for these lines, and what storing them again writes: the bytes read must be all of
  // it but terminating NULs.
  const std::vector<std::uint8_t> stored = MultiStringBytes(FLines);
  // prefix holds when the value's bytes match the start of what storing the unchanged lines would
  // write, so that storing adds bytes only after them.
  const bool prefix = bytes.size() <= stored.size() && std::equal(bytes.begin(), bytes.end(), stored.begin());
  // The lines also go through the memo's text and back: lines {"a", ""} give text "a\r\n", which
  // SplitLines returns as {"a"}, so a trailing empty string would be lost.
  if (TMultiStringEditModel::SplitLines(TMultiStringEditModel(L"", false, FLines).Text()) != FLines || !prefix)
    FWhy = L"it ends in empty strings or NUL characters that the editor cannot tell from the end of the list";
}

std::wstring TMultiStringEditData::Refusal(const std::wstring& name) const {
  // Meant for a value whose Shown() is false; with FWhy empty, the sentence would give an empty
  // reason.
  return L"The multi-string editor cannot show the value \"" + name + L"\" whole: " + FWhy +
         L". It was left as it is; the \"Binary\" tab below the values shows and changes every byte.";
}

TMultiStringEditModel::TMultiStringEditModel(const std::wstring& name, bool nameEditable,
                                             const std::vector<std::wstring>& lines)
    : FName(name), FNameEditable(nameEditable), FInitialLines(lines), FLines(lines) {}

std::wstring TMultiStringEditModel::Text() const {
  std::wstring text;
  for (size_t i = 0; i < FLines.size(); ++i) {
    // Separators go only between lines, so there is no trailing CR LF, and both {} and {""} give
    // empty text.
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
      // CR LF counts as one break, so "a\r\nb" gives {"a", "b"} and not {"a", "", "b"}.
      if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
    } else {
      line += c;
    }
  }
  // A final break leaves line empty and adds nothing, so "a\n" and "a" both give {"a"}; an empty
  // line in the middle, as in "a\n\nb", is kept.
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

TFormRegistryEditMultiString::TFormRegistryEditMultiString() {
  CreateShell(L"Change multi-string value", L"Registry value");
  AddLabel(labelData, L"Value data:");
  platform::win::Memo::CreateArgs args;
  args.parent = &groupValue;
  args.bounds = {0, 0, 100, 145};
  args.wordWrap = false;  // both scroll bars: a long string stays on its line
  memoData.Create(args);
  AddField(memoData);
  editValue.onChange = [this] {
    // Open resets FModel before it fills the controls, so these handlers ignore the opening texts,
    // and UpdateOK is never reached without a model.
    if (!FModel) return;
    FModel->SetName(editValue.Text());
    UpdateOK();
  };
  memoData.onChange = [this] {
    if (!FModel) return;
    FModel->SetText(memoData.Text());
    UpdateOK();
  };
  FocusOnShow(memoData);
}

void TFormRegistryEditMultiString::Open(const std::wstring& name, bool isNew, const std::vector<std::wstring>& lines) {
  FModel.reset();  // the texts set below are the opening state, not edits
  editValue.SetText(name);
  SetNameEditable(isNew);
  memoData.SetLines(lines);
  // The model is built after the controls hold the opening texts, so its initial lines are exactly
  // the lines passed in, not the memo's reading of them.
  FModel = std::make_unique<TMultiStringEditModel>(name, isNew, lines);
  UpdateOK();
  FitToContents();
}

// FModel is dereferenced without a check; the handlers and Open call this only once the model
// exists.
void TFormRegistryEditMultiString::UpdateOK() { buttonOK.SetEnabled(FModel->OkEnabled()); }

namespace {

bool RunMultiStringEditor(std::wstring* name, std::vector<std::wstring>& lines, const std::wstring& shownName,
                          const TValueNameCheck& check) {
  TFormRegistryEditMultiString form;
  // A name pointer marks a new value: the name field becomes editable, and OK is enabled from the
  // start because OkEnabled is true for an editable name.
  form.Open(shownName, name != nullptr, lines);
  form.nameCheck = check;
  if (form.ShowModal() != IDOK) return false;
  // The lines are the model's, that is, the memo's text as SplitLines cut it.
  lines = form.Model().Lines();
  if (name) *name = form.Model().Name();
  return true;
}

}  // namespace

bool EditMultiStringData(const std::wstring& name, std::vector<std::wstring>& lines) {
  // With no name pointer, the name stays fixed, and OK enables only once the lines differ from the
  // opening ones.
  return RunMultiStringEditor(nullptr, lines, name, {});
}

bool NewMultiStringData(std::wstring& name, std::vector<std::wstring>& lines, const TValueNameCheck& check) {
  return RunMultiStringEditor(&name, lines, name, check);
}
