// The string editor: the data of a string or expandable-string value, and the name of a new one.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A string value's bytes as the string editor takes them. Its one-line field shows the text up to the first NUL
// character or line break; what follows (and a last odd byte, half a character) it cannot show. Those bytes are
// never dropped: a changed text is stored with them after it, as they were, and the editor says so.
class TStringEditData {
 public:
  explicit TStringEditData(const std::vector<std::uint8_t>& bytes);

  // The text the editor shows.
  const std::wstring& Text() const { return FText; }
  // The bytes after the text that the editor cannot show; empty when the text is all there is, with or without
  // its terminating NUL.
  const std::vector<std::uint8_t>& Hidden() const { return FHidden; }
  // The bytes to store for a text: the text with its NUL, or with the hidden bytes as they were.
  std::vector<std::uint8_t> BytesFor(const std::wstring& text) const;
  // What the editor tells about the bytes it does not show; empty when there are none.
  std::wstring Notice() const;

 private:
  enum class Stop { None, Nul, LineBreak, OddByte };
  std::wstring FText;
  std::vector<std::uint8_t> FHidden;
  Stop FStop = Stop::None;
};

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
  // Opens for an existing value (the name read-only) or a new one (the name editable); a notice (what the
  // editor does not show of the value) is shown below the data.
  void Open(const std::wstring& name, bool isNew, const std::wstring& data, const TMeanings& meanings,
            const std::wstring& notice = {});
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
// edited texts. Meanings are the value's documented data=meaning lines; notice is what the editor does not show
// of the value (TStringEditData::Notice), shown below the data.
bool EditStringData(const std::wstring& name, std::wstring& data, const TMeanings& meanings = {},
                    const std::wstring& notice = {});
// check: why a typed name cannot be taken, asked when OK is pressed (see TValueEditorForm::nameCheck).
bool NewStringData(std::wstring& name, std::wstring& data, const TMeanings& meanings = {},
                   const TValueNameCheck& check = {});
