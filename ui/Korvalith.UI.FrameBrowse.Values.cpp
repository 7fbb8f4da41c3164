// The value half of the browser page: listing and grouping the values of the shown key, the documentation and
// binary panes of the selected value, writing edited bytes back, adding values, and turning the outcome of the
// row commands into error boxes, change-log records and reloads.
#include <algorithm>
#include <exception>
#include <functional>
#include <string_view>

#include "platform/Utf8.h"
#include "platform/FileIO.h"
#include "platform/win/Prompts.h"
#include "platform/win/WinUtil.h"
#include "registry/Registry.Enhanced.h"
#include "registry/RegistryNames.h"
#include "store/Korvalith.ChangeLog.h"
#include "store/Korvalith.FavoriteValues.h"
#include "store/Korvalith.RegistryDocumentation.h"
#include "ui/Korvalith.UI.FrameBrowse.h"
#include "ui/Korvalith.UI.RegistryValueListItem.h"
#include "ui/ListViewGroups.h"
#include "ui/RegistryExportRun.h"

using platform::win::Align;
using platform::win::ListItem;

namespace {

TRegistryValueListItem* ValueRow(ListItem* item) {
  return dynamic_cast<TRegistryValueListItem*>(item);
}

// The data column's text, as the change log keeps it.
std::wstring DataColumnText(const TRegistryValueListItem& row) {
  return row.ColumnText(3);
}

std::wstring LinesToText(const std::vector<std::wstring>& lines) {
  std::wstring text;
  for (const std::wstring& line : lines) text += line + L"\r\n";
  return text;
}

// The order of the value names: by the user's locale, ignoring case.
bool NameLess(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), static_cast<int>(a.size()), b.c_str(),
                          static_cast<int>(b.size())) == CSTR_LESS_THAN;
}

// The same order from sort keys made once per name, so that sorting a key of many values compares bytes instead
// of asking the locale about every pair (which costs as much as reading the values).
class NameOrder {
 public:
  void Add(const std::wstring& name) {
    const size_t at = keys_.size();
    // The empty name (the default value) has no key and comes before every other.
    if (!name.empty() && usable_) {
      const int length = static_cast<int>(name.size());
      int size = static_cast<int>(name.size() * 6 + 16);  // enough for most names: asked again when not
      keys_.resize(at + static_cast<size_t>(size));
      size = Map(name, length, &keys_[at], size);
      if (size == 0 && ::GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        size = Map(name, length, nullptr, 0);
        keys_.resize(at + static_cast<size_t>(size));
        if (size > 0) size = Map(name, length, &keys_[at], size);
      }
      if (size == 0) usable_ = false;  // compared name by name instead
      keys_.resize(at + static_cast<size_t>(size));
    }
    spans_.push_back({at, keys_.size() - at});
  }

  // The positions of the names added, in order; equal names keep the order they were added in. name(i) is the
  // i-th name added.
  std::vector<size_t> Sorted(const std::function<const std::wstring&(size_t)>& name) const {
    std::vector<size_t> positions(spans_.size());
    for (size_t i = 0; i < positions.size(); ++i) positions[i] = i;
    if (usable_) {
      std::stable_sort(positions.begin(), positions.end(), [&](size_t a, size_t b) { return Key(a) < Key(b); });
    } else {
      std::stable_sort(positions.begin(), positions.end(),
                       [&](size_t a, size_t b) { return NameLess(name(a), name(b)); });
    }
    return positions;
  }

 private:
  static int Map(const std::wstring& name, int length, char* key, int size) {
    return ::LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | NORM_IGNORECASE, name.c_str(), length,
                          reinterpret_cast<LPWSTR>(key), size);
  }
  std::string_view Key(size_t i) const { return std::string_view(keys_).substr(spans_[i].first, spans_[i].second); }

  std::string keys_;  // every name's key, one after another
  std::vector<std::pair<size_t, size_t>> spans_;
  bool usable_ = true;
};

// Why a value cannot be written under a name that another value of the key has.
std::wstring ValueExistsText(const std::wstring& name) {
  return name.empty() ? L"the key has a default value already." : L"a value named \"" + name + L"\" exists already.";
}

// The error box of a command that failed with a system error; a key that is gone is named, since the
// system's text alone ("file not found") does not tell which, and so is a value that was in the way. True when
// the key is gone.
bool ShowCommandError(const std::wstring& prefix, DWORD code, TRootKey root, const std::wstring& keyPath,
                      TRegistryBitness bitness, const std::wstring& takenName = {}) {
  if (code == ERROR_ALREADY_EXISTS) {
    platform::win::ShowError(prefix + ValueExistsText(takenName));
    return false;
  }
  std::wstring text = prefix + platform::SystemErrorText(code);
  const bool missing = KeyIsMissing(root, keyPath, bitness);
  if (missing) text += L"\r\n\r\n" + KeyMissingText(root, keyPath);
  platform::win::ShowError(text);
  return missing;
}

}  // namespace

// What follows a row command: done runs after a change, a failure shows the command's error box with the
// system's text for the error the command left (and the tree lets go of a key that is gone), a cancelled
// command does nothing more.
template <typename Done>
void TFrameRegistryBrowser::FollowRowCommand(TValueCommandResult result, const TRegistryValueListItem& row,
                                             const wchar_t* errorPrefix, Done done, const std::wstring& resultName) {
  const DWORD error = ::GetLastError();
  if (result == vcrDone) {
    done();
  } else if (result == vcrFailed) {
    // Copies: forgetting the key lists the values anew, and the row goes with them.
    const TRootKey root = row.FRootKey;
    const std::wstring keyPath = row.FKeyPath;
    const TRegistryBitness bitness = row.FBitness;
    if (ShowCommandError(errorPrefix, error, root, keyPath, bitness, resultName))
      ForgetMissingKey(root, keyPath, bitness);
  }
}

// Controls and bindings ------------------------------------------------------------------------------------

void TFrameRegistryBrowser::CreateValueControls() {
  platform::html::HtmlPanel::CreateArgs html;
  html.parent = tabDoc;
  html.align = Align::Client;
  html.fonts.face = L"Work Sans";
  html.fonts.fixedFace = L"Courier New";
  html.fonts.pointSize = 11;
  htmlDocumentation.Create(html);

  // The button goes first so that it keeps the bottom edge and the hex view fills the rest above it.
  bnSaveChanges.Create({.parent = tabBinary, .caption = L"Save changes", .align = Align::Bottom});
  bnSaveChanges.SetEnabled(false);
  bnSaveChanges.onClick = [this] { bnSaveChangesClick(); };
  khex.Create({.parent = tabBinary,
               .align = Align::Client,
               .readOnly = FReadOnly,
               .boldFont = true,
               .minimumOffsetDigits = 4});
  khex.onChange = [this] { khexChange(); };
}

void TFrameRegistryBrowser::BindValueActions() {
  aValueAddString.onExecute = [this] { aValueAddStringExecute(); };
  aValueAddExpandedString.onExecute = [this] { aValueAddExpandedStringExecute(); };
  aValueAddMultiString.onExecute = [this] { aValueAddMultiStringExecute(); };
  aValueAddInteger.onExecute = [this] { aValueAddIntegerExecute(); };
  aValueAddInt64.onExecute = [this] { aValueAddInt64Execute(); };
  aValueModify.onExecute = [this] { ModifyValue(lvValues.Selected()); };
  aValueRename.onExecute = [this] { RenameValue(lvValues.Selected()); };
  aValueDuplicate.onExecute = [this] { DuplicateValue(lvValues.Selected()); };
  aValueDelete.onExecute = [this] { DeleteSelectedValue(lvValues.Selected()); };
  aValueExport.onAccept = [this](const std::wstring& fileName) { ExportSelectedValue(lvValues.Selected(), fileName); };
  aValueFavoriteAdd.onExecute = [this] { ChangeStickyValue(&TRegistryValueListItem::AddToFavorites); };
  aValueFavoriteRemove.onExecute = [this] { ChangeStickyValue(&TRegistryValueListItem::RemoveFromFavorites); };
  aValueSaveBookmark.onExecute = [this] { BookmarkValue(lvValues.Selected()); };

  lvValues.onSelectItem = [this](ListItem& item, bool selected) { lvValuesSelectItem(item, selected); };
  lvValues.onDoubleClick = [this] { lvValuesDblClick(); };
  lvValues.onKeyUp = [this](WORD key) { lvValuesKeyUp(key); };
}

void TFrameRegistryBrowser::ChangeStickyValue(void (TRegistryValueListItem::*change)()) {
  TRegistryValueListItem* row = ValueRow(lvValues.Selected());
  if (!row) return;
  try {
    (row->*change)();
  } catch (const EFavoriteValueException& error) {
    platform::win::ShowError(platform::Utf8ToWide(error.what()));
  }
  UpdateValueActions();
}

// Listing ----------------------------------------------------------------------------------------------------

void TFrameRegistryBrowser::LoadValues(TRootKey rootKey, const std::wstring& keyPath, TRegistryBitness bitness) {
  SetGroupViewEnabled(&lvValues, true);
  InsertListViewGroup(&lvValues, L"Keys", kValueGroupKeys);
  InsertListViewGroup(&lvValues, L"Sticky Values", kValueGroupSticky);
  InsertListViewGroup(&lvValues, L"Values", kValueGroupValues);
  StopMonitor();
  bool askedFavorites = false;
  try {
    platform::win::ListUpdateScope update(lvValues);
    std::vector<std::unique_ptr<TRegistryValueListItem>> made;
    std::vector<int> groups;  // of each row made
    NameOrder order;
    try {
      lvValues.Clear();
      TRegistryBitnessHelper::Resolve(bitness);
      TRegistryEnhanced registry(KEY_READ | TRegistryBitnessHelper::AccessFlag(bitness));
      registry.SetRootKey(rootKey);
      if (registry.OpenKey(keyPath, false)) {
        // Names, types and data in one pass over the key: one registry call per value.
        const auto values = registry.GetValues();
        // Most keys hold no favourite: then no row needs to look itself up. A key without values needs no list
        // of favourites at all (read from the data folder when first asked for).
        askedFavorites = !values.empty();
        const bool mayHoldFavorites = askedFavorites && TFavoriteValueList::Instance().MayHaveItemsStartingWith(
                                                            FullValuePath(rootKey, keyPath, L""));
        for (const TRegNamedValue& value : values) {
          auto row = std::make_unique<TRegistryValueListItem>();
          row->FBitness = bitness;
          row->FRootKey = rootKey;
          row->FKeyPath = keyPath;
          row->LoadFromRegistry(value);
          groups.push_back(mayHoldFavorites ? row->FavoriteGroup() : kValueGroupValues);
          made.push_back(std::move(row));
          order.Add(value.Name);
        }
      }
    } catch (const std::exception& e) {
      // What was listed so far stays.
      platform::win::Trace(L"[!] " + platform::Utf8ToWide(e.what()));
    }
    std::vector<std::pair<ListItem*, int>> listed;
    for (size_t i : order.Sorted([&](size_t i) -> const std::wstring& { return made[i]->FValueName; }))
      listed.emplace_back(&lvValues.Add(std::move(made[i])), groups[i]);
    // Grouped once all rows exist: every row goes to "Values", the sticky ones to "Sticky Values".
    for (const auto& [row, group] : listed) lvValues.SetItemGroupId(*row, group);
  } catch (const std::exception& e) {
    platform::win::Trace(L"[!] " + platform::Utf8ToWide(e.what()));
  }
  // Clearing the list drops its selection without a selection event: the panes follow the list.
  if (!lvValues.Selected()) {
    UpdateValueActions();
    ShowDataPanes(false);
  }
  // While a location opens, its end starts the monitor: one thread per opening rather than two, the first of
  // which would only be stopped again.
  if (!FLoading) StartMonitor();
  // Where sticky values would show, the user learns once why there are none, not at every listing.
  if (askedFavorites) {
    const std::wstring failure = TFavoriteValueList::Instance().TakeUnreportedLoadFailure();
    if (!failure.empty())
      platform::win::ShowError(failure + L" No value is shown as sticky, and the file is left as it is.");
  }
}

void TFrameRegistryBrowser::ReloadValues(const std::wstring& valueName, bool focusList) {
  // The listing has put the sticky values into their group already.
  LoadValues(FRootKey, FKeyPath, FBitness);
  if (!valueName.empty()) SelectValue(valueName, focusList);
  // The value whose bytes the user changed is no longer shown.
  if (!lvValues.Selected()) SaveOrDropEditedBytes();
}

void TFrameRegistryBrowser::SelectValue(const std::wstring& valueName, bool focusList) {
  for (const auto& item : lvValues.Items()) {
    if (item->caption != valueName) continue;
    lvValues.SelectItem(item.get(), true);
    if (focusList) lvValues.SetFocus();
    item->MakeVisible();
    return;
  }
}

void TFrameRegistryBrowser::UpdateStickyGroups() {
  for (const auto& item : lvValues.Items()) {
    TRegistryValueListItem* row = ValueRow(item.get());
    const int group = GetListItemGroupId(item.get());
    if (row && (group == kValueGroupSticky || group == kValueGroupValues)) row->UpdateFavoriteGroup();
  }
}

bool TFrameRegistryBrowser::SelectedValueEditable() const {
  const TRegistryValueListItem* row = ValueRow(lvValues.Selected());
  return row && row->CanEditValue();
}

// Selection and panes ------------------------------------------------------------------------------------------

void TFrameRegistryBrowser::lvValuesSelectItem(ListItem& item, bool selected) {
  UpdateValueActions();
  ShowDataPanes(selected);
  if (!selected) return;
  if (TRegistryValueListItem* row = ValueRow(&item)) ShowValueData(*row);
}

bool TFrameRegistryBrowser::TShownBytes::ReadNow(TRegRawValue& value) const {
  TRegistry registry(KEY_READ | TRegistryBitnessHelper::AccessFlag(Bitness));
  registry.SetRootKey(RootKey);
  return registry.OpenKey(KeyPath, false) && registry.ReadRawValue(ValueName, value);
}

bool TFrameRegistryBrowser::TShownBytes::ChangedElsewhere() const {
  TRegRawValue now;
  return !ReadNow(now) || !(now == Read);
}

std::wstring TFrameRegistryBrowser::TShownBytes::Caption() const {
  return ValueName.empty() ? std::wstring(L"(default)") : ValueName;
}

void TFrameRegistryBrowser::ShowValueData(TRegistryValueListItem& row) {
  const bool sameValue = FShownBytes.RootKey == row.FRootKey && FShownBytes.Bitness == row.FBitness &&
                         FShownBytes.KeyPath == row.FKeyPath && FShownBytes.ValueName == row.FValueName;
  // The user's changes to the bytes survive a reload of the list (another value of the key changed); another
  // value is shown only once the user decided what becomes of them.
  bool keepEdits = sameValue && FShownBytes.Edited;
  if (keepEdits && FShownBytes.ChangedElsewhere()) {
    // The value itself changed under the unsaved bytes: neither the user's bytes nor the other program's data
    // goes without the user's word.
    TRowsHeld held(*this);
    if (platform::win::MessageDlg(L"Another program changed the value \"" + FShownBytes.Caption() +
                                      L"\" while you were changing its bytes here.\r\n\r\nDo you want to keep your "
                                      L"changes? Saving them replaces what the other program wrote; No shows its data "
                                      L"and drops your changes.",
                                  platform::win::MessageKind::Confirmation, MB_YESNO) == IDYES) {
      // Chosen over the other program's data: saving asks no more, unless the value changes again.
      FShownBytes.ReadNow(FShownBytes.Read);
    } else {
      FShownBytes.Edited = false;
      keepEdits = false;
    }
  }
  if (!keepEdits) {
    SaveOrDropEditedBytes();
    TShownBytes shown{row.FRootKey, row.FKeyPath, row.FBitness, row.FValueName};
    // The bytes and their type as they are now; a value that cannot be read shows none.
    if (!shown.ReadNow(shown.Read)) shown.Read = {row.FRawType, {}};
    FShownBytes = std::move(shown);
    FDataStream = FShownBytes.Read.Data;
    // Loading the bytes is no edit: only the user's changes may offer to save.
    khex.onChange = nullptr;
    bnSaveChanges.SetEnabled(false);
    khex.LoadFromBytes(FDataStream);
    khex.onChange = [this] { khexChange(); };
  }

  htmlDocumentation.LoadHtmlBytes(DocumentationPaneHtml(row, TRegistryDocumentation::Instance()));
}

std::string DocumentationPaneHtml(const TRegistryValueListItem& row, const TRegistryDocumentation& documentation) {
  std::string html = "<html>";
  if (!row.FDocumentationEntries.empty()) {
    for (const auto& entry : row.FDocumentationEntries) html += entry->GetHTML(false);
  } else if (const std::string failure = documentation.LoadFailureHtml(); !failure.empty()) {
    // An empty documentation is no answer about the value: the user learns why it is empty.
    html += failure;
  } else {
    html += "<html><p>No match found in " + std::to_string(documentation.FEntries.size()) +
            " documentation database entries.</p></html>";
  }
  return html + "</html>";
}

void TFrameRegistryBrowser::khexChange() {
  FShownBytes.Edited = true;
  bnSaveChanges.SetEnabled(!FReadOnly);
}

void TFrameRegistryBrowser::SaveOrDropEditedBytes() {
  if (!FShownBytes.Edited) return;
  FShownBytes.Edited = false;
  if (FReadOnly) return;
  // Asked while a row may be in the middle of being shown.
  TRowsHeld held(*this);
  std::wstring question = L"The bytes of the value \"" + FShownBytes.Caption() + L"\" were changed but not saved.";
  if (FShownBytes.ChangedElsewhere())
    question += L" Another program changed the value meanwhile: saving them replaces what it wrote.";
  if (platform::win::MessageDlg(question + L" Save them now?", platform::win::MessageKind::Confirmation, MB_YESNO) ==
      IDYES)
    WriteShownBytes(false);
}

// Before read-only mode: the user saves or drops changed bytes while writing is still allowed, since once
// read-only they could only be dropped without a word. Dropped, the pane shows the value's bytes again.
void TFrameRegistryBrowser::SettleEditedBytes() {
  if (!FShownBytes.Edited) return;
  SaveOrDropEditedBytes();
  if (TRegistryValueListItem* row = ValueRow(lvValues.Selected())) ShowValueData(*row);
}

bool TFrameRegistryBrowser::WriteShownBytes(bool askWhenChangedElsewhere) {
  // Saving bytes changes the registry without a command: what a command readies first is readied here too.
  platform::win::Action::BeforeCommand();
  const TShownBytes shown = FShownBytes;
  TRegistryEnhanced registry(kValueCommandAccess | TRegistryBitnessHelper::AccessFlag(shown.Bitness));
  registry.SetRootKey(shown.RootKey);
  // Opened without creating: bytes edited for a key that was deleted meanwhile must not bring it back.
  if (!registry.OpenKey(shown.KeyPath, false)) {
    ShowCommandError(L"Unable to write the registry value: ", static_cast<DWORD>(registry.LastError()), shown.RootKey,
                     shown.KeyPath, shown.Bitness);
    return false;
  }
  // Another program wrote the value since its bytes were read here (its change may not even have been reported
  // yet): its data is replaced only when the user says so.
  if (askWhenChangedElsewhere && shown.ChangedElsewhere() &&
      platform::win::MessageDlg(L"Another program changed the value \"" + shown.Caption() +
                                    L"\" since its bytes were read here.\r\n\r\nAre you sure you want to replace what "
                                    L"it wrote with your bytes?",
                                platform::win::MessageKind::Confirmation, MB_YESNO) != IDYES)
    return false;
  registry.WriteRawDataFromStream(shown.ValueName, khex.Bytes(), shown.Read.RawType);
  FShownBytes.Edited = false;
  FShownBytes.Read = {shown.Read.RawType, khex.Bytes()};
  // The value's row shows what was written.
  for (const auto& item : lvValues.Items())
    if (TRegistryValueListItem* row = ValueRow(item.get());
        row && row->FValueName == shown.ValueName && row->FKeyPath == shown.KeyPath && row->FRootKey == shown.RootKey) {
      row->LoadFromRegistry(registry, row->FValueName);
      row->Update();
    }
  return true;
}

void TFrameRegistryBrowser::bnSaveChangesClick() {
  SaveBinaryData();
}

void TFrameRegistryBrowser::SaveBinaryData() {
  // The bytes shown are those of the selected value (under its own raw type).
  if (!ValueRow(lvValues.Selected()) || FReadOnly) return;
  if (WriteShownBytes(true)) return;
  const TShownBytes shown = FShownBytes;
  if (!KeyIsMissing(shown.RootKey, shown.KeyPath, shown.Bitness)) return;
  // Bytes of a value whose key is gone have nowhere to go (the user was told): nothing is left to save.
  FShownBytes.Edited = false;
  ForgetMissingKey(shown.RootKey, shown.KeyPath, shown.Bitness);
}

// Adding values -------------------------------------------------------------------------------------------

std::unique_ptr<TRegistryEnhanced> TFrameRegistryBrowser::OpenCurrentKey() {
  auto registry =
      std::make_unique<TRegistryEnhanced>(kValueCommandAccess | TRegistryBitnessHelper::AccessFlag(FBitness));
  registry->SetRootKey(FRootKey);
  // Never created: a key that is gone (deleted by another program, moved by a drop) must not come back.
  if (registry->OpenKey(FKeyPath, false)) return registry;
  ::SetLastError(static_cast<DWORD>(registry->LastError()));
  return nullptr;
}

namespace {

constexpr wchar_t kAddValueError[] = L"Unable to add the registry value: ";

}  // namespace

// ask(editors, name, check) runs the dialog and answers whether the user confirmed; write(registry, name) writes
// the value and answers the data text to record.
template <typename Ask, typename Write>
void TFrameRegistryBrowser::AddValue(Ask ask, Write write) {
  if (ReportMissingKey(kAddValueError, FRootKey, FKeyPath, FBitness)) return;
  // A value of that name is never replaced by adding one. The name is checked when OK is pressed, so that a
  // refused name keeps the dialog with what the user typed.
  const TValueNameCheck check = [this](const std::wstring& name) {
    // The registry would refuse the name only once the dialog had closed, saying nothing of why.
    if (std::wstring refusal = ValueNameLengthRefusal(name); !refusal.empty()) return kAddValueError + refusal + L".";
    TRegistry registry(KEY_READ | TRegistryBitnessHelper::AccessFlag(FBitness));
    registry.SetRootKey(FRootKey);
    return registry.OpenKey(FKeyPath, false) && registry.ValueExists(name) ? kAddValueError + ValueExistsText(name)
                                                                           : std::wstring();
  };
  std::wstring name;
  if (!ask(CurrentValueEditors(), name, check)) return;
  std::unique_ptr<TRegistryEnhanced> registry = OpenCurrentKey();
  if (!registry) {
    // Gone or out of reach while the dialog was open.
    const DWORD error = ::GetLastError();
    if (!ReportMissingKey(kAddValueError, FRootKey, FKeyPath, FBitness))
      ShowCommandError(kAddValueError, error, FRootKey, FKeyPath, FBitness);
    return;
  }
  // Another program may have added it while the dialog was open.
  if (const std::wstring refusal = check(name); !refusal.empty()) {
    platform::win::ShowError(refusal);
    return;
  }
  const std::wstring dataText = write(*registry, name);
  registry.reset();
  RecordChange([&](TRegistryChangeLog& log) { log.LogValueAdded(FRootKey, FKeyPath, name, dataText, FBitness); });
  ReloadValues(name);
}

void TFrameRegistryBrowser::aValueAddStringExecute() {
  std::wstring data;
  AddValue([&](TValueEditors& editors, std::wstring& name,
               const TValueNameCheck& check) { return editors.NewStringData(name, data, check); },
           [&](TRegistryEnhanced& registry, const std::wstring& name) {
             registry.WriteString(name, data);
             return data;
           });
}

void TFrameRegistryBrowser::aValueAddExpandedStringExecute() {
  std::wstring data;
  AddValue([&](TValueEditors& editors, std::wstring& name,
               const TValueNameCheck& check) { return editors.NewStringData(name, data, check); },
           [&](TRegistryEnhanced& registry, const std::wstring& name) {
             registry.WriteExpandString(name, data);
             return data;
           });
}

void TFrameRegistryBrowser::aValueAddMultiStringExecute() {
  std::vector<std::wstring> lines;
  AddValue([&](TValueEditors& editors, std::wstring& name,
               const TValueNameCheck& check) { return editors.NewMultiStringData(name, lines, check); },
           [&](TRegistryEnhanced& registry, const std::wstring& name) {
             registry.WriteMultiString(name, lines);
             return LinesToText(lines);
           });
}

void TFrameRegistryBrowser::aValueAddIntegerExecute() {
  std::int32_t number = 0;
  AddValue([&](TValueEditors& editors, std::wstring& name,
               const TValueNameCheck& check) { return editors.NewDWordData(name, number, check); },
           [&](TRegistryEnhanced& registry, const std::wstring& name) {
             registry.WriteInteger(name, number);
             return std::to_wstring(number);
           });
}

void TFrameRegistryBrowser::aValueAddInt64Execute() {
  std::int64_t number = 0;
  AddValue([&](TValueEditors& editors, std::wstring& name,
               const TValueNameCheck& check) { return editors.NewQWordData(name, number, check); },
           [&](TRegistryEnhanced& registry, const std::wstring& name) {
             registry.WriteInt64(name, number);
             return std::to_wstring(number);
           });
}

// Row commands ---------------------------------------------------------------------------------------------

TValueCommandResult TFrameRegistryBrowser::ModifyValue(ListItem* item, bool record) {
  TRegistryValueListItem* row = ValueRow(item);
  if (!row) return vcrCancelled;
  TRowsHeld held(*this);
  std::wstring oldData, newData;
  const TValueCommandResult result = row->EditValue(oldData, newData);
  FollowRowCommand(result, *row, L"Unable to modify the registry value: ", [&] {
    // The binary pane shows what was written, as the row does (bytes the user changed there stay).
    if (row == ValueRow(lvValues.Selected()) && !FShownBytes.Edited) ShowValueData(*row);
    if (record)
      RecordChange([&](TRegistryChangeLog& log) {
        log.LogValueModified(FRootKey, FKeyPath, row->FValueName, oldData, newData, FBitness);
      });
  });
  return result;
}

void TFrameRegistryBrowser::RenameValue(ListItem* item) {
  TRegistryValueListItem* row = ValueRow(item);
  if (!row) return;
  TRowsHeld held(*this);
  std::wstring oldName, newName;
  const TValueCommandResult result = row->Rename(oldName, newName);
  FollowRowCommand(
      result, *row, L"Unable to rename the registry value: ",
      [&] {
        if (FShownBytes.ValueName == oldName) FShownBytes.ValueName = newName;
        RecordChange([&](TRegistryChangeLog& log) {
          log.LogValueRenamed(row->FRootKey, row->FKeyPath, oldName, newName, DataColumnText(*row), row->FBitness);
        });
      },
      newName);
}

void TFrameRegistryBrowser::DuplicateValue(ListItem* item) {
  TRegistryValueListItem* row = ValueRow(item);
  if (!row) return;
  TRowsHeld held(*this);
  std::wstring sourceName, copyName;
  const TValueCommandResult result = row->RenameOrDuplicate(false, sourceName, copyName);
  FollowRowCommand(
      result, *row, L"Unable to duplicate the registry value: ", [&] { ReloadValues(std::wstring()); }, copyName);
}

void TFrameRegistryBrowser::DeleteSelectedValue(ListItem* item) {
  TRegistryValueListItem* row = ValueRow(item);
  if (!row) return;
  TRowsHeld held(*this);
  FollowRowCommand(row->DeleteValue(), *row, L"Unable to delete the registry value: ", [&] {
    // Changed bytes of a value that is gone are nothing to save.
    if (FShownBytes.ValueName == row->FValueName) FShownBytes.Edited = false;
    RecordChange([&](TRegistryChangeLog& log) {
      log.LogValueDeleted(row->FRootKey, row->FKeyPath, row->FValueName, DataColumnText(*row), row->FBitness);
    });
    lvValues.Delete(row);
    // The list drops the row without a selection event.
    if (!lvValues.Selected()) {
      UpdateValueActions();
      ShowDataPanes(false);
    }
  });
}

void TFrameRegistryBrowser::ExportSelectedValue(ListItem* item, const std::wstring& fileName) {
  TRegistryValueListItem* row = ValueRow(item);
  if (!row) return;
  // Copied: the list may be filled again while the export runs.
  const TRootKey root = row->FRootKey;
  const std::wstring keyPath = row->FKeyPath, valueName = row->FValueName;
  const bool use64BitView = row->FBitness == rb64Bit;
  TRegistryEnhancedVersion5File file;
  RunRegistryExport(file, fileName, L"Export value", [&] { file.ExportValue(root, keyPath, valueName, use64BitView); });
}

void TFrameRegistryBrowser::BookmarkValue(ListItem* item) {
  TRegistryValueListItem* row = ValueRow(item);
  TRowsHeld held(*this);  // the bookmark editor asks while the row's texts are in use
  if (row && OnBookmark) OnBookmark(row->FRootKey, row->FKeyPath, row->FValueName, row->FBitness);
}

// List events -----------------------------------------------------------------------------------------------

void TFrameRegistryBrowser::lvValuesDblClick() {
  aValueModify.Execute();
}

void TFrameRegistryBrowser::lvValuesKeyUp(WORD key) {
  // F5 is the page's Refresh shortcut already, run when the key goes down.
  switch (key) {
    case VK_DELETE:
      aValueDelete.Execute();
      break;
    case VK_F2:
      aValueRename.Execute();
      break;
    default:
      break;
  }
}
