// Change records and the in-memory history of value renames and duplicates.
#include "store/Korvalith.History.h"

#include <windows.h>

#include "registry/Registry.Enhanced.h"

namespace {

std::unique_ptr<TRegistryChanges>& HistoryHolder() {
  static std::unique_ptr<TRegistryChanges> history;
  return history;
}

}  // namespace

// A value outside the listed members falls through the switch and gives an empty text.
const wchar_t* RegistryChangeEventName(TRegistryChangeEvent event) {
  switch (event) {
    case rceKeyAdded:
      return L"rceKeyAdded";
    case rceKeyDeleted:
      return L"rceKeyDeleted";
    case rceKeyRenamed:
      return L"rceKeyRenamed";
    case rceKeyDuplicated:
      return L"rceKeyDuplicated";
    case rceKeyCopied:
      return L"rceKeyCopied";
    case rceKeyMoved:
      return L"rceKeyMoved";
    case rceValueAdded:
      return L"rceValueAdded";
    case rceValueDeleted:
      return L"rceValueDeleted";
    case rceValueModified:
      return L"rceValueModified";
    case rceValueRenamed:
      return L"rceValueRenamed";
  }
  return L"";
}

// Each location joins the root's long name, the key path and the value name; the old fields come
// first in each pair, so a rename traces as old location, then new.
std::vector<std::wstring> TRegistryChange::DebugDumpLines() const {
  const std::wstring root = RootKeyToLongName(RootKey);
  const std::wstring event = RegistryChangeEventName(Event);
  return {root + IncludeLeadingAndTrailingBackslash(KeyPathOld) + ValueNameOld,
          root + IncludeLeadingAndTrailingBackslash(KeyPath) + ValueName,
          event + L": " + DataHumanOld + L" -> " + DataHuman, event + L": " + DataTechOld + L" -> " + DataTech};
}

void TRegistryChange::DebugDump() const {
  for (const std::wstring& line : DebugDumpLines()) OutputDebugStringW(line.c_str());
}

// The list takes ownership; the returned reference stays valid while the record is in the list,
// since growth moves only the pointers, not the records.
TRegistryChange& TRegistryChanges::Add(std::unique_ptr<TRegistryChange> change) {
  items_.push_back(std::move(change));
  return *items_.back();
}

TRegistryChange& TRegistryChanges::AddValueRenamed(TRootKey rootKey, const std::wstring& keyPath,
                                                   const std::wstring& oldValueName, const std::wstring& newValueName,
                                                   TRegistryBitness bitness) {
  auto change = std::make_unique<TRegistryChange>();
  change->Event = rceValueRenamed;
  change->RootKey = rootKey;
  change->KeyPath = keyPath;
  // A value rename leaves its key where it is, so both key paths are the same.
  change->KeyPathOld = keyPath;
  change->ValueNameOld = oldValueName;
  change->ValueName = newValueName;

  // Read-only access in the caller's view, so the data is read where the rename was made.
  TRegistryEnhanced registry(KEY_READ | TRegistryBitnessHelper::AccessFlag(bitness));
  registry.SetRootKey(rootKey);
  TRegRawValue value;
  // When the key cannot be opened or the value not read, the record keeps empty texts and zero
  // type and size.
  if (registry.OpenKey(keyPath, false) && registry.ReadRawValue(newValueName, value)) {
    change->ValueType = value.RawType;
    change->DataSize = static_cast<std::uint32_t>(value.Data.size());
    // The record follows a change already made: a value the list shows must not make it fail.
    change->DataHuman = FormatListedValueData(newValueName, value);
    // A rename leaves the data as it was, so the old texts equal the new.
    change->DataHumanOld = change->DataHuman;
    try {
      change->DataTech = registry.ValueToRegFileLine(newValueName);
      change->DataTechOld = change->DataTech;
    } catch (const ERegistryException&) {
      // The value vanished or cannot be written as a line: the record keeps no line, as for an unreadable value.
    }
  }
  // The key is closed before the record is stored and traced.
  registry.CloseKey();

  TRegistryChange& added = Add(std::move(change));
  added.DebugDump();
  return added;
}

TRegistryChange& TRegistryChanges::AddValueDuplicated(TRootKey rootKey, const std::wstring& keyPath,
                                                      const std::wstring& sourceValueName,
                                                      const std::wstring& copyValueName, TRegistryBitness bitness) {
  // The rename record is rewritten in place as an addition, so it is traced twice. For source "A"
  // and copy "B" it first traces A to B as a rename, then B to B as an added value.
  TRegistryChange& change = AddValueRenamed(rootKey, keyPath, sourceValueName, copyValueName, bitness);
  change.ValueNameOld = change.ValueName;
  change.Event = rceValueAdded;
  change.DebugDump();
  return change;
}

// The first call creates the history; every later call returns the same list.
TRegistryChanges& RegistryChanges() {
  std::unique_ptr<TRegistryChanges>& history = HistoryHolder();
  if (!history) history = std::make_unique<TRegistryChanges>();
  return *history;
}
