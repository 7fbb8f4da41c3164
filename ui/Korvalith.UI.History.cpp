// List rows bound to recorded registry changes.
#include "ui/Korvalith.UI.History.h"

#include "foundation/DateTime.h"
#include "registry/RegistryHelpers.h"
#include "ui/ListViewGroups.h"

// Each listed kind returns a fixed literal. A value outside the listed enumerators falls out of
// the switch and gets "unknown".
const wchar_t* RegistryChangeCaption(TRegistryChangeEvent event) {
  switch (event) {
    case rceKeyAdded: return L"key added";
    case rceKeyDeleted: return L"key deleted";
    case rceKeyRenamed: return L"key renamed";
    case rceKeyDuplicated: return L"key duplicated";
    case rceKeyCopied: return L"key copied";
    case rceKeyMoved: return L"key moved";
    case rceValueAdded: return L"value added";
    case rceValueDeleted: return L"value deleted";
    case rceValueModified: return L"value modified";
    case rceValueRenamed: return L"value renamed";
  }
  return L"unknown";
}

// Keys and values share a picture for the same kind of change: additions 0, deletions 1, renames
// 2. Duplications and copies share 4. Modification is 3 and moves are 5. Anything else gives -1.
int RegistryChangeImage(TRegistryChangeEvent event) {
  switch (event) {
    case rceKeyAdded:
    case rceValueAdded: return 0;
    case rceKeyDeleted:
    case rceValueDeleted: return 1;
    case rceKeyRenamed:
    case rceValueRenamed: return 2;
    case rceValueModified: return 3;
    case rceKeyDuplicated:
    case rceKeyCopied: return 4;
    case rceKeyMoved: return 5;
  }
  return -1;
}

void TRegistryChangeListItem::SetChange(const TRegistryChange& change) {
  // The pointer is stored before UpdateDisplay runs, because the derived UpdateDisplay reads
  // FChange.
  FChange = &change;
  UpdateDisplay();
}

void TRegistryChangeLogListItem::UpdateDisplay() {
  // Rows are grouped by the change's session id.
  SetListItemGroupId(this, FChange->SessionID);
  // An unknown kind yields -1. The row's current imageIndex is then left untouched.
  if (const int image = RegistryChangeImage(FChange->Event); image >= 0) imageIndex = image;
}

std::wstring TRegistryChangeLogListItem::ColumnText(int column) const {
  // Columns 4 to 9 come straight from the change's own strings, copied only here. Only columns 0
  // to 3 are worked out below.
  if (const std::wstring* kept = KeptColumnText(column)) return *kept;
  // A row with no change bound shows empty text in every column.
  if (!FChange) return {};
  const TRegistryChange& change = *FChange;
  switch (column) {
    case 0: return RegistryChangeCaption(change.Event);
    case 1: return FormatDateTime(L"hh:nn:ss", change.Time);  // the date is in the session's name
    case 2: return TRegistryBitnessHelper::ToDisplayText(change.Bitness);
    case 3: return RootKeyToShortName(change.RootKey);
    default: return {};
  }
}

const std::wstring* TRegistryChangeLogListItem::KeptColumnText(int column) const {
  // The returned pointers point into the bound change, so they stay valid only as long as that
  // change lives. Columns 0 to 3, and any past 9, return nullptr so that ColumnText computes them.
  if (!FChange) return nullptr;
  switch (column) {
    case 4: return &FChange->KeyPath;
    case 5: return &FChange->KeyPathOld;
    case 6: return &FChange->ValueName;
    case 7: return &FChange->ValueNameOld;
    case 8: return &FChange->DataHuman;
    case 9: return &FChange->DataHumanOld;
    default: return nullptr;
  }
}
