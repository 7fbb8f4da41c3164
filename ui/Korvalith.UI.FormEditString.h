// The string editor: the data of a string or expandable-string value, and the name of a new one.
#pragma once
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

  // An edit can only be confirmed once the data changed; a new value always can, even without a name.
  bool OkEnabled() const { return FNameEditable || FData != FInitialData; }

 private:
  std::wstring FName;
  bool FNameEditable;
  std::wstring FInitialData;
  std::wstring FData;
  std::vector<std::wstring> FConstants;
  int FSelected = -1;
};
