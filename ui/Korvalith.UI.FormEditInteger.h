// The integer editor: a DWORD's or QWORD's number in decimal, hex and binary fields that follow each other,
// with the documented meanings offered as constants.
#pragma once
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A DWORD's or QWORD's bytes as the integer editor takes them. A value of fewer bytes than its type holds (any
// program may store one) is shown with the missing bytes read as 0, and storing a changed number changes its size,
// which the editor says first; a value of more bytes cannot be shown as a number, and is left to the hex pane.
class TIntegerEditData {
 public:
  // width is 4 (DWORD) or 8 (QWORD).
  TIntegerEditData(int width, const std::vector<std::uint8_t>& bytes);

  // Whether the number holds every byte of the value.
  bool Shown() const { return FSize <= static_cast<size_t>(FWidth); }
  // The number the editor opens with (a DWORD's 32 bits sign-extended); 0 when it is not shown.
  std::int64_t Number() const { return FNumber; }
  // Whether the value's size differs from its type's, so that storing a number changes it.
  bool SizeDiffers() const { return FSize != static_cast<size_t>(FWidth); }
  // What the editor tells about a value of fewer bytes; empty for a value of its type's size.
  std::wstring Notice() const;
  // Why a value of more bytes is not opened.
  std::wstring Refusal(const std::wstring& name) const;
  // Asked before a changed number is stored in a value of another size.
  std::wstring SizeChangeQuestion(const std::wstring& name) const;

 private:
  std::wstring TypeName() const;
  int FWidth;
  size_t FSize;
  std::int64_t FNumber = 0;
};

// The editor's state and rules, driven by the dialog and by tests alike.
class TIntegerEditModel {
 public:
  // size is 4 (DWORD) or 8 (QWORD); meanings are data=meaning lines.
  TIntegerEditModel(int size, const std::wstring& name, bool nameEditable, int64_t number,
                    const std::vector<std::wstring>& meanings);

  int Size() const { return FSize; }
  const std::wstring& Name() const { return FName; }
  bool NameEditable() const { return FNameEditable; }
  void SetName(const std::wstring& name) { FName = name; }

  const std::wstring& DecimalText() const { return FDecimal; }
  const std::wstring& HexText() const { return FHex; }
  const std::wstring& BinaryText() const { return FBinary; }
  int BinaryMaxLength() const { return FSize * 8; }

  // Each writes the two other fields when the text reads as a number of the field's width, and empties them when
  // it does not: they hold no number then, and OK is disabled.
  void SetDecimalText(const std::wstring& text);
  void SetHexText(const std::wstring& text);
  void SetBinaryText(const std::wstring& text);

  // The constants list: hidden when there are no meanings.
  bool ConstantsVisible() const { return !FConstants.empty(); }
  const std::vector<std::wstring>& Constants() const { return FConstants; }
  int SelectedConstant() const { return FSelected; }  // -1: none
  void ChooseConstant(int index);

  // OK is possible while the fields hold a number the editor can store.
  bool OkEnabled() const { return FValid; }
  // The number to store: the one the user entered, in the value's width (a DWORD's bits sign-extended).
  int64_t Number() const { return FNumber; }

  // Whether a typed character is kept in a field (control characters always are).
  static bool AcceptsDecimalChar(wchar_t c);
  static bool AcceptsHexChar(wchar_t c);
  static bool AcceptsBinaryChar(wchar_t c);

 private:
  void ShowNumber(uint64_t bits, bool decimal, bool hex, bool binary);
  // The fields named hold no number: they are emptied, and OK is disabled.
  void ShowNoNumber(bool decimal, bool hex, bool binary);
  void SelectConstantForDecimal();

  int FSize;
  std::wstring FName;
  bool FNameEditable;
  std::wstring FDecimal, FHex, FBinary;
  int64_t FNumber = 0;
  bool FValid = true;
  std::vector<std::wstring> FConstants;                        // meanings, in order
  std::vector<std::pair<std::wstring, std::wstring>> FByNumber;  // number text -> meaning
  int FSelected = -1;
};

#include "platform/win/ComboBox.h"
#include "registry/Registry.Enhanced.h"
#include "ui/Korvalith.UI.ValueEditorForm.h"

// The dialog: the value's name, the documented constants and the number in decimal, hex and binary.
class TFormRegistryEditInteger : public TValueEditorForm {
 public:
  TFormRegistryEditInteger();
  // size is 4 (DWORD) or 8 (QWORD).
  // notice: what the editor tells about the value (TIntegerEditData::Notice), shown below the fields.
  void Open(int size, const std::wstring& name, bool isNew, int64_t number, const TMeanings& meanings,
            const std::wstring& notice = {});
  const TIntegerEditModel& Model() const { return *FModel; }

  platform::win::Label labelConstant;
  platform::win::ComboBox cbConstant;
  platform::win::Label labelDataDecimal;
  TFilteredEdit editDataDecimal;
  platform::win::Label labelDataHex;
  TFilteredEdit editDataHex;
  platform::win::Label labelDataBinary;
  TFilteredEdit editDataBinary;

 private:
  // Runs one field's change into the model and shows the result in the other fields.
  void FieldChanged(platform::win::Edit& source, void (TIntegerEditModel::*set)(const std::wstring&));
  void cbConstantChange();
  void ShowModel(const platform::win::Edit* except);
  std::unique_ptr<TIntegerEditModel> FModel;
  bool FUpdating = false;
};

// Each shows the dialog modally; true on OK, and then the number (and for a new value the name) hold the
// edited values. Meanings are the value's documented data=meaning lines; notice is shown below the fields.
bool EditDWordData(const std::wstring& name, int32_t& number, const TMeanings& meanings = {},
                   const std::wstring& notice = {});
bool EditQWordData(const std::wstring& name, int64_t& number, const TMeanings& meanings = {},
                   const std::wstring& notice = {});
// check: why a typed name cannot be taken, asked when OK is pressed (see TValueEditorForm::nameCheck).
bool NewDWordData(std::wstring& name, int32_t& number, const TMeanings& meanings = {},
                  const TValueNameCheck& check = {});
bool NewQWordData(std::wstring& name, int64_t& number, const TMeanings& meanings = {},
                  const TValueNameCheck& check = {});
