// Value rows: filling them from the registry or from a search or comparison, and the value commands.
#include "ui/Korvalith.UI.RegistryValueListItem.h"

#include <algorithm>
#include <optional>

#include "platform/Utf8.h"
#include "platform/win/Prompts.h"
#include "platform/win/WinUtil.h"
#include "registry/RegistryNames.h"
#include "store/Korvalith.FavoriteValues.h"
#include "store/Korvalith.History.h"
#include "ui/Korvalith.UI.FormEditInteger.h"
#include "ui/Korvalith.UI.FormEditMultiString.h"
#include "ui/Korvalith.UI.FormEditString.h"

namespace {

// The editors as dialogs shown to the user.
class TDialogValueEditors : public TValueEditors {
 public:
  bool EditStringData(const std::wstring& name, std::wstring& data, const TMeanings& meanings,
                      const std::wstring& notice) override {
    return ::EditStringData(name, data, meanings, notice);
  }
  bool EditDWordData(const std::wstring& name, std::int32_t& data, const TMeanings& meanings,
                     const std::wstring& notice) override {
    return ::EditDWordData(name, data, meanings, notice);
  }
  bool EditQWordData(const std::wstring& name, std::int64_t& data, const std::wstring& notice) override {
    return ::EditQWordData(name, data, {}, notice);
  }
  bool EditMultiStringData(const std::wstring& name, std::vector<std::wstring>& lines) override {
    return ::EditMultiStringData(name, lines);
  }
  bool NewStringData(std::wstring& name, std::wstring& data, const TValueNameCheck& check) override {
    return ::NewStringData(name, data, {}, check);
  }
  bool NewDWordData(std::wstring& name, std::int32_t& data, const TValueNameCheck& check) override {
    return ::NewDWordData(name, data, {}, check);
  }
  bool NewQWordData(std::wstring& name, std::int64_t& data, const TValueNameCheck& check) override {
    return ::NewQWordData(name, data, {}, check);
  }
  bool NewMultiStringData(std::wstring& name, std::vector<std::wstring>& lines, const TValueNameCheck& check) override {
    return ::NewMultiStringData(name, lines, check);
  }
};

TValueEditors* g_valueEditors = nullptr;

std::wstring LinesToText(const std::vector<std::wstring>& lines) {
  std::wstring text;
  for (const std::wstring& line : lines) text += line + L"\r\n";
  return text;
}

// A failed command must leave a reason in the last error even where the registry reported none.
void KeepLastError(DWORD fallback) {
  if (::GetLastError() == ERROR_SUCCESS) ::SetLastError(fallback);
}

}  // namespace

TValueEditors& CurrentValueEditors() {
  static TDialogValueEditors dialogs;
  return g_valueEditors ? *g_valueEditors : dialogs;
}

ScopedValueEditors::ScopedValueEditors(TValueEditors& editors) : previous_(g_valueEditors) {
  g_valueEditors = &editors;
}

ScopedValueEditors::~ScopedValueEditors() { g_valueEditors = previous_; }

void TRegistryValueListItem::EnsureSubItems(size_t count) {
  // In one step: a key's rows are made by the thousand.
  if (subItems.size() < count) subItems.resize(count, L"...");
}

const std::wstring* TRegistryValueListItem::KeptColumnText(int column) const {
  if (column == 0) return &caption;
  const auto at = static_cast<size_t>(column - 1);
  return column > 0 && at < subItems.size() ? &subItems[at] : nullptr;
}

void TRegistryValueListItem::SetValueName(const std::wstring& name) {
  FValueName = name;
  caption = name;
}

bool TRegistryValueListItem::OpenKey(REGSAM access, bool canCreate,
                                     std::unique_ptr<TRegistryEnhanced>& registry) const {
  registry = std::make_unique<TRegistryEnhanced>(access | TRegistryBitnessHelper::AccessFlag(FBitness));
  registry->SetRootKey(FRootKey);
  if (registry->OpenKey(FKeyPath, canCreate)) return true;
  const LONG error = registry->LastError();
  registry.reset();
  ::SetLastError(static_cast<DWORD>(error));
  return false;
}

void TRegistryValueListItem::LoadDocumentation() {
  // A row is filled again after its bytes were written; its entries must not pile up.
  FDocumentationEntries.clear();
  TRegistryDocumentation::Instance().FindEntries(FRootKey, FKeyPath, FValueName, FDocumentationEntries);
}

TMeanings DocumentedMeanings(const TRegistryInformationList& entries) {
  std::vector<std::string> lines;
  entries.CollectInterpretations(lines);
  TMeanings meanings;
  meanings.reserve(lines.size());
  for (const std::string& line : lines) meanings.push_back(platform::Utf8ToWide(line));
  return meanings;
}

TMeanings TRegistryValueListItem::DocumentedMeanings() const {
  return ::DocumentedMeanings(FDocumentationEntries);
}

template <typename Format>
std::wstring TRegistryValueListItem::WithDocumentedMeanings(Format format) const {
  if (FDocumentationEntries.empty()) return format(nullptr);
  const TMeanings meanings = DocumentedMeanings();
  return format(&meanings);
}

void TRegistryValueListItem::GetDataText(TRegistryEnhanced& registry, const std::wstring& valueName,
                                         const TRegDataInfo& info, std::wstring& text) const {
  text = WithDocumentedMeanings(
      [&](const TMeanings* meanings) { return registry.FormatValueData(valueName, info, meanings); });
}

void TRegistryValueListItem::LoadFromRegistry(TRegistryEnhanced& registry, const std::wstring& valueName) {
  // One query gives the type, the size and the bytes the data text is made of; a value that cannot be
  // read has none of them.
  TRegRawValue value;
  const bool readable = registry.ReadRawValue(valueName, value);
  Fill(valueName, readable ? &value : nullptr);
}

void TRegistryValueListItem::LoadFromRegistry(const TRegNamedValue& value) { Fill(value.Name, &value.Value); }

void TRegistryValueListItem::Fill(const std::wstring& valueName, const TRegRawValue* value) {
  SetValueName(valueName);
  EnsureSubItems(3);
  LoadDocumentation();
  if (!value) {
    subItems[0].clear();
    subItems[1] = L"-";
    subItems[2].clear();
    imageIndex = -1;
    FDataImageIndex = -1;
    return;
  }
  TRegDataInfo info;
  info.RegData = RegDataTypeFromRaw(value->RawType);
  info.DataSize = static_cast<int>(value->Data.size());
  subItems[0] = TRegistryEnhanced::DataTypeToText(valueName, info);
  subItems[1] = std::to_wstring(info.DataSize);
  // A number stored with more bytes than its type holds is still listed, and so is every value after it.
  subItems[2] = WithDocumentedMeanings(
      [&](const TMeanings* meanings) { return FormatListedValueData(valueName, *value, meanings); });
  FRawType = value->RawType;
  FDataType = info.RegData;
  switch (FDataType) {
    case rdString:
    case rdExpandString:
    case rdMultiString:
      imageIndex = kValueImageString;
      break;
    case rdInteger:
    case rdIntegerBigEndian:
      imageIndex = kValueImageInteger;
      break;
    default:
      imageIndex = kValueImageOther;
      break;
  }
  FDataImageIndex = FDocumentationEntries.empty() ? -1 : kValueImageDocumented;
}

void TRegistryValueListItem::LoadFromSearchResult(const std::wstring& valueName, const std::wstring& dataText,
                                                  const std::wstring& typeText, std::int32_t dataSize) {
  caption = valueName;
  EnsureSubItems(3);
  SetValueName(valueName);
  subItems[0] = typeText;
  subItems[1] = std::to_wstring(dataSize);
  subItems[2] = dataText;
}

void TRegistrySnapshotValueListItem::LoadFromComparison(const std::wstring& valueName, const std::wstring& dataText,
                                                        const std::wstring& oldDataText, const std::wstring& typeText,
                                                        const std::wstring& oldTypeText, std::int32_t dataSize,
                                                        std::int32_t oldDataSize) {
  caption = valueName;
  EnsureSubItems(4);
  std::wstring sizeText = std::to_wstring(oldDataSize);
  if (dataSize != oldDataSize) sizeText = std::to_wstring(oldDataSize) + L" > " + std::to_wstring(dataSize);
  std::wstring type;
  if (oldTypeText.empty()) {
    type = typeText;
    sizeText = std::to_wstring(dataSize);
  } else if (typeText.empty()) {
    type = oldTypeText;
    sizeText = std::to_wstring(oldDataSize);
  } else {
    type = oldTypeText;
    if (oldTypeText != typeText) type += L" > " + typeText;
  }
  SetValueName(valueName);
  subItems[0] = type;
  subItems[1] = sizeText;
  subItems[2] = dataText;
  subItems[3] = oldDataText;
}

std::wstring FullValuePath(TRootKey rootKey, const std::wstring& keyPath, const std::wstring& valueName) {
  // Made in one piece: every row of a listed key asks whether it is a favourite.
  const std::wstring root = TRegistryRootKeyHelper::ToLongName(rootKey);
  std::wstring path;
  path.reserve(root.size() + keyPath.size() + valueName.size() + 2);
  path += root;
  if (keyPath.empty() || keyPath.front() != L'\\') path += L'\\';
  path += keyPath;
  if (path.back() != L'\\') path += L'\\';
  path += valueName;
  return path;
}

std::wstring TRegistryValueListItem::GetFullPath() const { return FullValuePath(FRootKey, FKeyPath, FValueName); }

int TRegistryValueListItem::FavoriteGroup() const {
  return TFavoriteValueList::Instance().IsFavorite(GetFullPath()) ? kValueGroupSticky : kValueGroupValues;
}

void TRegistryValueListItem::UpdateFavoriteGroup() {
  if (Owner()) Owner()->SetItemGroupId(*this, FavoriteGroup());
}

void TRegistryValueListItem::AddToFavorites() {
  ChangeFavorites(&TFavoriteValueList::AddFavorite);
}

void TRegistryValueListItem::RemoveFromFavorites() {
  ChangeFavorites(&TFavoriteValueList::RemoveFavorite);
}

void TRegistryValueListItem::ChangeFavorites(bool (TFavoriteValueList::*change)(const std::wstring&)) {
  // The row's group follows the list also when the change failed: the list is then what the file holds, which
  // another running copy may have changed meanwhile.
  try {
    (TFavoriteValueList::Instance().*change)(GetFullPath());
  } catch (...) {
    UpdateFavoriteGroup();
    throw;
  }
  UpdateFavoriteGroup();
}

void TRegistryValueListItem::ReadRawData(std::vector<std::uint8_t>& stream) const {
  std::unique_ptr<TRegistryEnhanced> registry;
  if (!OpenKey(KEY_READ, false, registry)) return;
  TRegDataType type = rdUnknown;
  registry->ReadDataToStream(FValueName, stream, type);
}

bool TRegistryValueListItem::CanEditValue() const {
  return FDataType == rdString || FDataType == rdExpandString || FDataType == rdInteger ||
         FDataType == rdMultiString || FRawType == REG_QWORD;
}

TValueCommandResult TRegistryValueListItem::EditValue(std::wstring& oldData, std::wstring& newData) {
  switch (FDataType) {
    case rdString:
    case rdExpandString:
      return EditStringValue(oldData, newData);
    case rdInteger:
      return EditDWordValue(oldData, newData);
    case rdMultiString:
      return EditMultiStringValue(oldData, newData);
    case rdInt64:
      return EditQWordValue(oldData, newData);
    default:
      ::SetLastError(ERROR_UNSUPPORTED_TYPE);
      return vcrFailed;
  }
}

namespace {

// The value's bytes for an editor: its type must still be one the editor takes (a value whose type changed since
// the row was filled raises, and nothing is written); a value that cannot be read gives nothing and vcrFailed,
// with the reason in the last error.
std::optional<std::vector<std::uint8_t>> ReadForEdit(TRegistryEnhanced& registry, const std::wstring& name,
                                                     std::initializer_list<DWORD> types, TValueCommandResult& unread) {
  TRegRawValue value;
  if (!registry.ReadRawValue(name, value)) {
    ::SetLastError(static_cast<DWORD>(registry.LastError()));
    KeepLastError(ERROR_FILE_NOT_FOUND);
    unread = vcrFailed;
    return std::nullopt;
  }
  if (std::find(types.begin(), types.end(), value.RawType) == types.end())
    throw ERegistryException(TRegistry::InvalidDataTypeMessage(name));
  return std::move(value.Data);
}

// Says why an editor does not open for a value: nothing was changed, and no error follows.
void Refuse(const std::wstring& text) {
  platform::win::MessageDlg(text, platform::win::MessageKind::Warning);
}

}  // namespace

template <typename Read, typename Ask, typename Write>
TValueCommandResult TRegistryValueListItem::RunEdit(const TMeanings* columnMeanings, Read read, Ask ask,
                                                    Write write) {
  TValueEditors& editors = CurrentValueEditors();
  // Opened without creating: a key deleted meanwhile must not come back through an edit.
  std::unique_ptr<TRegistryEnhanced> registry;
  if (!OpenKey(kValueCommandAccess, false, registry)) return vcrFailed;
  // A value whose type changed since the row was filled raises here; nothing has been written. A value that is gone
  // fails; one that the editor cannot show whole was refused in words.
  TValueCommandResult unread = vcrCancelled;
  auto data = read(*registry, unread);
  if (!data) return unread;
  if (!ask(editors, *data)) return vcrCancelled;
  try {
    // Nothing is written for data left as it was, nor when the user declines what writing it would change.
    if (const TValueCommandResult written = write(*registry, *data); written != vcrDone) return written;
    TRegDataInfo info;
    if (!registry->GetDataInfo(FValueName, info)) {
      KeepLastError(ERROR_FILE_NOT_FOUND);
      return vcrFailed;
    }
    EnsureSubItems(3);
    subItems[2] = registry->FormatValueData(FValueName, info, columnMeanings);
    Update();
    return vcrDone;
  } catch (const ERegistryException& e) {
    platform::win::Trace(L"[!] " + e.Message());
    ::SetLastError(e.Code() ? static_cast<DWORD>(e.Code()) : ERROR_WRITE_FAULT);
    return vcrFailed;
  }
}

TValueCommandResult TRegistryValueListItem::EditStringValue(std::wstring& oldData, std::wstring& newData) {
  const TMeanings meanings = DocumentedMeanings();
  const DWORD type = FDataType == rdExpandString ? REG_EXPAND_SZ : REG_SZ;
  std::optional<TStringEditData> value;
  return RunEdit(
      nullptr,
      [&](TRegistryEnhanced& r, TValueCommandResult& unread) -> std::optional<std::wstring> {
        auto bytes = ReadForEdit(r, FValueName, {REG_SZ, REG_EXPAND_SZ}, unread);
        if (!bytes) return std::nullopt;
        oldData = newData = RegValueToString(FValueName, {type, *bytes});
        value.emplace(*bytes);
        return value->Text();
      },
      [&](TValueEditors& e, std::wstring& text) {
        return e.EditStringData(FValueName, text, meanings, value->Notice());
      },
      [&](TRegistryEnhanced& r, const std::wstring& text) {
        if (text == value->Text()) return vcrUnchanged;
        // The bytes the editor did not show follow the new text as they were.
        const std::vector<std::uint8_t> bytes = value->BytesFor(text);
        newData = RegValueToString(FValueName, {type, bytes});
        r.WriteRawValue(FValueName, type, bytes.data(), static_cast<DWORD>(bytes.size()));
        return vcrDone;
      });
}

template <typename Number>
TValueCommandResult TRegistryValueListItem::EditNumberValue(std::wstring& oldData, std::wstring& newData,
                                                            const TMeanings* meanings) {
  constexpr int width = sizeof(Number);
  constexpr DWORD type = width == 4 ? REG_DWORD : REG_QWORD;
  std::optional<TIntegerEditData> value;
  return RunEdit(
      meanings,
      [&](TRegistryEnhanced& r, TValueCommandResult& unread) -> std::optional<Number> {
        auto bytes = ReadForEdit(r, FValueName, {type}, unread);
        if (!bytes) return std::nullopt;
        value.emplace(width, *bytes);
        if (!value->Shown()) {
          Refuse(value->Refusal(FValueName));
          return std::nullopt;
        }
        oldData = newData = std::to_wstring(static_cast<Number>(value->Number()));
        return static_cast<Number>(value->Number());
      },
      [&](TValueEditors& e, Number& number) {
        if constexpr (width == 4)
          return e.EditDWordData(FValueName, number, *meanings, value->Notice());
        else
          return e.EditQWordData(FValueName, number, value->Notice());
      },
      [&](TRegistryEnhanced& r, Number number) {
        if (number == static_cast<Number>(value->Number())) return vcrUnchanged;
        if (value->SizeDiffers() && !platform::win::Confirm(value->SizeChangeQuestion(FValueName))) return vcrCancelled;
        newData = std::to_wstring(number);
        r.WriteRawValue(FValueName, type, &number, sizeof(number));
        return vcrDone;
      });
}

TValueCommandResult TRegistryValueListItem::EditDWordValue(std::wstring& oldData, std::wstring& newData) {
  const TMeanings meanings = DocumentedMeanings();
  return EditNumberValue<std::int32_t>(oldData, newData, &meanings);
}

TValueCommandResult TRegistryValueListItem::EditQWordValue(std::wstring& oldData, std::wstring& newData) {
  return EditNumberValue<std::int64_t>(oldData, newData, nullptr);
}

TValueCommandResult TRegistryValueListItem::EditMultiStringValue(std::wstring& oldData, std::wstring& newData) {
  std::optional<TMultiStringEditData> value;
  return RunEdit(
      nullptr,
      [&](TRegistryEnhanced& r, TValueCommandResult& unread) -> std::optional<std::vector<std::wstring>> {
        auto bytes = ReadForEdit(r, FValueName, {REG_MULTI_SZ}, unread);
        if (!bytes) return std::nullopt;
        value.emplace(*bytes);
        if (!value->Shown()) {
          Refuse(value->Refusal(FValueName));
          return std::nullopt;
        }
        oldData = newData = LinesToText(value->Lines());
        return value->Lines();
      },
      [&](TValueEditors& e, std::vector<std::wstring>& lines) { return e.EditMultiStringData(FValueName, lines); },
      [&](TRegistryEnhanced& r, const std::vector<std::wstring>& lines) {
        if (lines == value->Lines()) return vcrUnchanged;
        newData = LinesToText(lines);
        r.WriteMultiString(FValueName, lines);
        return vcrDone;
      });
}

TValueCommandResult TRegistryValueListItem::DeleteValue() {
  const std::wstring question = L"Are you sure you want to delete the value \"" + FValueName + L"\"?";
  if (platform::win::CurrentPrompts().MessageBox(nullptr, question, L"Delete value", MB_ICONQUESTION | MB_YESNO) !=
      IDYES)
    return vcrCancelled;
  std::unique_ptr<TRegistryEnhanced> registry;
  if (!OpenKey(kValueCommandAccess, false, registry)) return vcrFailed;
  if (registry->DeleteValue(FValueName)) return vcrDone;
  KeepLastError(ERROR_FILE_NOT_FOUND);
  return vcrFailed;
}

TValueCommandResult TRegistryValueListItem::Rename(std::wstring& oldName, std::wstring& newName) {
  return RenameOrDuplicate(true, oldName, newName);
}

bool TRegistryValueListItem::CopyValueVerified(TRegistryEnhanced& registry, const std::wstring& from,
                                               const std::wstring& to) {
  // The raw type travels with the bytes, so types the registry class cannot name survive a copy.
  TRegRawValue source, copy;
  if (!registry.ReadRawValue(from, source)) return false;
  try {
    registry.WriteRawValue(to, source.RawType, source.Data.data(), static_cast<DWORD>(source.Data.size()));
  } catch (const ERegistryException& e) {
    platform::win::Trace(L"[!] " + e.Message());
    ::SetLastError(e.Code() ? static_cast<DWORD>(e.Code()) : ERROR_WRITE_FAULT);
    return false;
  }
  if (!registry.ReadRawValue(to, copy)) return false;
  if (!(copy == source)) {
    ::SetLastError(ERROR_WRITE_FAULT);
    return false;
  }
  return true;
}

TValueCommandResult TRegistryValueListItem::RenameOrDuplicate(bool rename, std::wstring& oldName,
                                                              std::wstring& resultName) {
  oldName = FValueName;
  resultName.clear();
  std::wstring name = FValueName;
  // A name the registry would refuse is refused here, saying why, and asked for again with what was typed.
  for (;;) {
    const bool answered = rename ? platform::win::CurrentPrompts().InputQuery(L"Rename registry value",
                                                                              L"Please enter the new name:", name)
                                 : platform::win::CurrentPrompts().InputQuery(
                                       L"Duplicate registry value", L"Please enter the name for the copy:", name);
    if (!answered) return vcrCancelled;
    const std::wstring refusal = ValueNameLengthRefusal(name);
    if (refusal.empty()) break;
    platform::win::ShowError(
        (rename ? L"Unable to rename the registry value: " : L"Unable to duplicate the registry value: ") + refusal +
        L".");
  }
  if (rename && name == FValueName) return vcrCancelled;
  std::unique_ptr<TRegistryEnhanced> registry;
  if (!OpenKey(kValueCommandAccess, false, registry)) return vcrFailed;
  ::SetLastError(ERROR_SUCCESS);
  // Another value of that name is never replaced: the command is refused, naming it.
  if (!SameRegistryName(name, FValueName) && registry->ValueExists(name)) {
    resultName = name;
    ::SetLastError(ERROR_ALREADY_EXISTS);
    return vcrFailed;
  }

  if (SameRegistryName(name, FValueName)) {
    if (!rename) {
      // A copy under the same name (in any case) would be the value itself: refused as any other name that
      // is taken.
      resultName = name;
      ::SetLastError(ERROR_ALREADY_EXISTS);
      return vcrFailed;
    }
    // Value names ignore case: the value goes to a temporary name first, so it is never lost.
    std::wstring temporary;
    for (unsigned n = 0;; ++n) {
      temporary = FValueName + L".rename-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(n);
      if (!registry->ValueExists(temporary)) break;
    }
    if (!CopyValueVerified(*registry, FValueName, temporary)) {
      registry->DeleteValue(temporary);
      KeepLastError(ERROR_WRITE_FAULT);
      return vcrFailed;
    }
    if (!registry->DeleteValue(FValueName) || !CopyValueVerified(*registry, temporary, name)) {
      const DWORD error = ::GetLastError();
      // Put the value back under its old name before giving up.
      if (CopyValueVerified(*registry, temporary, FValueName)) registry->DeleteValue(temporary);
      ::SetLastError(error ? error : ERROR_WRITE_FAULT);
      return vcrFailed;
    }
    registry->DeleteValue(temporary);
  } else {
    // The old value goes only once its copy was written and read back unchanged.
    if (!CopyValueVerified(*registry, FValueName, name)) {
      KeepLastError(ERROR_WRITE_FAULT);
      return vcrFailed;
    }
    if (rename && !registry->DeleteValue(FValueName)) {
      KeepLastError(ERROR_ACCESS_DENIED);
      return vcrFailed;
    }
  }

  if (rename) {
    SetValueName(name);
    Update();
    RegistryChanges().AddValueRenamed(FRootKey, FKeyPath, oldName, name, FBitness);
  } else {
    RegistryChanges().AddValueDuplicated(FRootKey, FKeyPath, FValueName, name, FBitness);
  }
  resultName = FValueName;
  return vcrDone;
}
