// The string editor: the data of a string or expandable-string value, and the name of a new one.
#pragma once
#include <memory>
#include <string>
#include <vector>

// The editor's state and rules, driven by the dialog and by tests alike.
class TStringEditModel {
 public:
  // meanings are data=meaning lines (may be empty).
  TStringEditModel(const std::wstring& name, bool nameEditable, const std::wstring& data,
                   const std::vector<std::wstring>& meanings);

  const std::wstring& Name() const { return FName; }
  bool NameEditable() const { return FNameEditable; }
  const std::wstring& Data() const { return FData; }
  void SetName(const std::wstring& name) { FName = name; }
  void SetData(const std::wstring& data) { FData = data; }

  bool ConstantsVisible() const { return !FConstants.empty(); }
  const std::vector<std::wstring>& Constants() const { return FConstants; }
  int SelectedConstant() const { return FSelected; }  // -1: none
  // Choosing a constant puts its documented data into the data field, as the integer editor does.
  void ChooseConstant(int index);

  // An edit can only be confirmed once the data changed; a new value always can, even without a name.
  bool OkEnabled() const { return FNameEditable || FData != FInitialData; }

 private:
  std::wstring FName;
  bool FNameEditable;
  std::wstring FInitialData;
  std::wstring FData;
  std::vector<std::wstring> FConstants;
  std::vector<std::wstring> FConstantData;  // the data of each constant, in the same order
  int FSelected = -1;
};

#include "platform/win/ComboBox.h"
#include "registry/Registry.Enhanced.h"
#include "ui/Korvalith.UI.ValueEditorForm.h"

// The dialog: the value's name, the documented constants and the data, confirmed with OK.
class TFormRegistryEditString : public TValueEditorForm {
 public:
  TFormRegistryEditString();
  // Opens for an existing value (the name read-only) or a new one (the name editable).
  void Open(const std::wstring& name, bool isNew, const std::wstring& data, const TMeanings& meanings);
  const TStringEditModel& Model() const { return *FModel; }

  platform::win::Label labelConstant;
  platform::win::ComboBox cbConstant;
  platform::win::Label labelData;
  platform::win::Edit editData;

 private:
  void UpdateOK();
  void cbConstantChange();
  std::unique_ptr<TStringEditModel> FModel;
};

// Each shows the dialog modally; true on OK, and then the data (and for a new value the name) hold the
// edited texts. Meanings are the value's documented data=meaning lines.
bool EditStringData(const std::wstring& name, std::wstring& data, const TMeanings& meanings = {});
// check: why a typed name cannot be taken, asked when OK is pressed (see TValueEditorForm::nameCheck).
bool NewStringData(std::wstring& name, std::wstring& data, const TMeanings& meanings = {},
                   const TValueNameCheck& check = {});
