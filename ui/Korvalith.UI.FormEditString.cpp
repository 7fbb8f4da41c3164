// The string editor's rules.
#include "ui/Korvalith.UI.FormEditString.h"

TStringEditModel::TStringEditModel(const std::wstring& name, bool nameEditable, const std::wstring& data,
                                   const std::vector<std::wstring>& meanings)
    : FName(name), FNameEditable(nameEditable), FInitialData(data), FData(data) {
  int remembered = -1;  // a later line with the same data wins
  for (const std::wstring& line : meanings) {
    const size_t equals = line.find(L'=');
    FConstants.push_back(equals == std::wstring::npos ? std::wstring() : line.substr(equals + 1));
    FConstantData.push_back(line.substr(0, equals));
    if (equals != std::wstring::npos && line.compare(0, equals, data) == 0 && equals == data.size())
      remembered = static_cast<int>(FConstants.size()) - 1;
  }
  if (remembered < 0) return;
  const std::wstring& meaning = FConstants[remembered];
  for (size_t i = 0; i < FConstants.size(); ++i)
    if (FConstants[i] == meaning) {
      FSelected = static_cast<int>(i);
      break;
    }
}

void TStringEditModel::ChooseConstant(int index) {
  if (index < 0 || index >= static_cast<int>(FConstants.size())) return;
  FSelected = index;
  FData = FConstantData[index];
}

TFormRegistryEditString::TFormRegistryEditString() {
  CreateShell(L"Change string data", L"Registry Value");
  AddConstants(labelConstant, cbConstant);
  AddLabel(labelData, L"Value data:");
  AddEdit(editData);
  editValue.onChange = [this] {
    if (!FModel) return;
    FModel->SetName(editValue.Text());
    UpdateOK();
  };
  editData.onChange = [this] {
    if (!FModel) return;
    FModel->SetData(editData.Text());
    UpdateOK();
  };
  cbConstant.onChange = [this] { cbConstantChange(); };
  FocusOnShow(editData);
}

void TFormRegistryEditString::cbConstantChange() {
  if (!FModel) return;
  FModel->ChooseConstant(cbConstant.ItemIndex());
  editData.SetText(FModel->Data());  // its change handler updates OK
}

void TFormRegistryEditString::Open(const std::wstring& name, bool isNew, const std::wstring& data,
                                   const TMeanings& meanings) {
  FModel.reset();  // the texts set below are the opening state, not edits
  editValue.SetText(name);
  SetNameEditable(isNew);
  editData.SetText(data);
  FModel = std::make_unique<TStringEditModel>(name, isNew, data, meanings);
  ShowConstants(labelConstant, cbConstant, FModel->Constants(), FModel->SelectedConstant());
  UpdateOK();
  FitToContents();
}

void TFormRegistryEditString::UpdateOK() { buttonOK.SetEnabled(FModel->OkEnabled()); }

namespace {

bool RunStringEditor(std::wstring* name, std::wstring& data, const std::wstring& shownName, const TMeanings& meanings,
                     const TValueNameCheck& check) {
  TFormRegistryEditString form;
  form.Open(shownName, name != nullptr, data, meanings);
  form.nameCheck = check;
  if (form.ShowModal() != IDOK) return false;
  data = form.Model().Data();
  if (name) *name = form.Model().Name();
  return true;
}

}  // namespace

bool EditStringData(const std::wstring& name, std::wstring& data, const TMeanings& meanings) {
  return RunStringEditor(nullptr, data, name, meanings, {});
}

bool NewStringData(std::wstring& name, std::wstring& data, const TMeanings& meanings, const TValueNameCheck& check) {
  return RunStringEditor(&name, data, name, meanings, check);
}
