// The string editor's rules.
#include "ui/Korvalith.UI.FormEditString.h"

#include <cstring>
#include <string_view>

TStringEditData::TStringEditData(const std::vector<std::uint8_t>& bytes) {
  // Bytes are taken as whole characters; 7 bytes give 3 characters, and the odd last byte ends up
  // in rest below.
  std::wstring all(bytes.size() / sizeof(wchar_t), L'\0');
  std::memcpy(all.data(), bytes.data(), all.size() * sizeof(wchar_t));
  // A one-line field can hold neither a NUL character nor a line break.
  const size_t stop = all.find_first_of(std::wstring_view(L"\0\r\n", 3));
  // With no stop character found, substr with npos keeps all the characters.
  FText = all.substr(0, stop);
  const size_t shown = FText.size() * sizeof(wchar_t);
  // rest is every byte past the shown text: for the characters a, b, NUL, c, NUL (10 bytes), FText
  // is "ab", shown is 4, and rest is 6 bytes, more than a terminating NUL, so they are hidden.
  std::vector<std::uint8_t> rest(bytes.begin() + static_cast<std::ptrdiff_t>(shown), bytes.end());
  // Nothing after the text, or just its terminating NUL: the text is the whole value.
  if (rest.empty() || (rest.size() == 2 && rest[0] == 0 && rest[1] == 0)) return;
  FHidden = std::move(rest);
  // npos means the text ran to the end of all, so the hidden bytes can only be the single odd last
  // byte.
  FStop = stop == std::wstring::npos ? Stop::OddByte : all[stop] == L'\0' ? Stop::Nul : Stop::LineBreak;
}

std::vector<std::uint8_t> TStringEditData::BytesFor(const std::wstring& text) const {
  const auto* chars = reinterpret_cast<const std::uint8_t*>(text.data());
  std::vector<std::uint8_t> bytes(chars, chars + text.size() * sizeof(wchar_t));
  // A value read whole is stored as the text plus one NUL character, so a value that had no NUL
  // gains one; otherwise the hidden bytes follow the text as read, so "xy" with the 6 hidden bytes
  // of the example above is stored as "xy" and those same bytes.
  if (FHidden.empty()) {
    bytes.insert(bytes.end(), sizeof(wchar_t), 0);
  } else {
    bytes.insert(bytes.end(), FHidden.begin(), FHidden.end());
  }
  return bytes;
}

std::wstring TStringEditData::Notice() const {
  const std::wstring where = L" The \"Binary\" tab below the values shows every byte.";
  // Nul and LineBreak fall through to the shared sentence below; its byte count includes the stop
  // character itself.
  switch (FStop) {
    case Stop::None:
      return {};
    case Stop::OddByte:
      return L"The value's last byte is half a character and is not shown here; changing the text keeps it as it "
             L"is." +
             where;
    case Stop::Nul:
    case Stop::LineBreak:
      break;
  }
  return std::wstring(L"Only the text before the first ") + (FStop == Stop::Nul ? L"NUL character" : L"line break") +
         L" is shown. The " + std::to_wstring(FHidden.size()) +
         L" bytes from there on are not shown here; changing the text keeps them "
         L"as they are." +
         where;
}

TStringEditModel::TStringEditModel(const std::wstring& name, bool nameEditable, const std::wstring& data,
                                   const std::vector<std::wstring>& meanings)
    : FName(name), FNameEditable(nameEditable), FInitialData(data), FData(data) {
  int remembered = -1;  // a later line with the same data wins
  for (const std::wstring& line : meanings) {
    const size_t equals = line.find(L'=');
    // A line without '=' still takes a place, with an empty meaning and the whole line as data, so
    // each index matches its meaning line.
    FConstants.push_back(equals == std::wstring::npos ? std::wstring() : line.substr(equals + 1));
    FConstantData.push_back(line.substr(0, equals));
    // A line is remembered only when its part before '=' is exactly data; a line without '=' never
    // matches.
    if (equals != std::wstring::npos && line.compare(0, equals, data) == 0 && equals == data.size())
      remembered = static_cast<int>(FConstants.size()) - 1;
  }
  if (remembered < 0) return;
  const std::wstring& meaning = FConstants[remembered];
  // The selection is the first entry with the matched line's meaning: with 1=On, 2=Off, 3=On and
  // data "3", remembered is 2 but FSelected becomes 0, and the data stays "3".
  for (size_t i = 0; i < FConstants.size(); ++i)
    if (FConstants[i] == meaning) {
      FSelected = static_cast<int>(i);
      break;
    }
}

void TStringEditModel::ChooseConstant(int index) {
  // An index out of range, such as -1 when the combo box has no selection, changes neither the
  // selection nor the data.
  if (index < 0 || index >= static_cast<int>(FConstants.size())) return;
  FSelected = index;
  FData = FConstantData[index];
}

TFormRegistryEditString::TFormRegistryEditString() {
  CreateShell(L"Change string data", L"Registry Value");
  AddConstants(labelConstant, cbConstant);
  AddLabel(labelData, L"Value data:");
  AddEdit(editData);
  AddNotice();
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
                                   const TMeanings& meanings, const std::wstring& notice) {
  FModel.reset();  // the texts set below are the opening state, not edits
  editValue.SetText(name);
  SetNameEditable(isNew);
  editData.SetText(data);
  // The model is built after the controls hold the opening texts, so FInitialData is the data
  // passed in.
  FModel = std::make_unique<TStringEditModel>(name, isNew, data, meanings);
  ShowConstants(labelConstant, cbConstant, FModel->Constants(), FModel->SelectedConstant());
  ShowNotice(notice);
  UpdateOK();
  FitToContents();
}

// FModel is dereferenced without a check; the handlers and Open call this only once the model
// exists.
void TFormRegistryEditString::UpdateOK() { buttonOK.SetEnabled(FModel->OkEnabled()); }

namespace {

bool RunStringEditor(std::wstring* name, std::wstring& data, const std::wstring& shownName, const TMeanings& meanings,
                     const TValueNameCheck& check, const std::wstring& notice = {}) {
  TFormRegistryEditString form;
  // A name pointer marks a new value and makes the name editable.
  form.Open(shownName, name != nullptr, data, meanings, notice);
  form.nameCheck = check;
  if (form.ShowModal() != IDOK) return false;
  data = form.Model().Data();
  if (name) *name = form.Model().Name();
  return true;
}

}  // namespace

bool EditStringData(const std::wstring& name, std::wstring& data, const TMeanings& meanings,
                    const std::wstring& notice) {
  // Only an existing value gets a notice; NewStringData leaves it empty.
  return RunStringEditor(nullptr, data, name, meanings, {}, notice);
}

bool NewStringData(std::wstring& name, std::wstring& data, const TMeanings& meanings, const TValueNameCheck& check) {
  return RunStringEditor(&name, data, name, meanings, check);
}
