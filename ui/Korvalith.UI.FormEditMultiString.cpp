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
  FModel = std::make_unique<TMultiStringEditModel>(name, isNew, lines);
  UpdateOK();
  FitToContents();
}

void TFormRegistryEditMultiString::UpdateOK() { buttonOK.SetEnabled(FModel->OkEnabled()); }

namespace {

bool RunMultiStringEditor(std::wstring* name, std::vector<std::wstring>& lines, const std::wstring& shownName,
                          const TValueNameCheck& check) {
  TFormRegistryEditMultiString form;
  form.Open(shownName, name != nullptr, lines);
  form.nameCheck = check;
  if (form.ShowModal() != IDOK) return false;
  lines = form.Model().Lines();
  if (name) *name = form.Model().Name();
  return true;
}

}  // namespace

bool EditMultiStringData(const std::wstring& name, std::vector<std::wstring>& lines) {
  return RunMultiStringEditor(nullptr, lines, name, {});
}

bool NewMultiStringData(std::wstring& name, std::vector<std::wstring>& lines, const TValueNameCheck& check) {
  return RunMultiStringEditor(&name, lines, name, check);
}
