// The value half of the browser page: listing and grouping the values of the shown key, the documentation and
// binary panes of the selected value, writing edited bytes back, adding values, and turning the outcome of the
// row commands into error boxes, change-log records and reloads.
#include <algorithm>
#include <exception>

#include "platform/Utf8.h"
#include "platform/FileIO.h"
#include "platform/win/Prompts.h"
#include "platform/win/WinUtil.h"
#include "registry/Registry.Enhanced.h"
#include "store/Korvalith.ChangeLog.h"
#include "store/Korvalith.RegistryDocumentation.h"
#include "ui/Korvalith.UI.FrameBrowse.h"
#include "ui/Korvalith.UI.RegistryValueListItem.h"
#include "ui/ListViewGroups.h"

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

// "HKEY_CURRENT_USER\Software\Demo": the key as the user reads it.
std::wstring KeyDisplayPath(TRootKey root, const std::wstring& keyPath) {
  return RootKeyToLongName(root) + ExcludeTrailingBackslash(IncludeLeadingAndTrailingBackslash(keyPath));
}

bool KeyIsMissing(TRootKey root, const std::wstring& keyPath, TRegistryBitness bitness) {
  TRegistry registry(KEY_READ | TRegistryBitnessHelper::AccessFlag(bitness));
  registry.SetRootKey(root);
  return !registry.OpenKey(keyPath, false) && registry.LastError() == ERROR_FILE_NOT_FOUND;
}

// The error box of a command that failed with a system error; a key that is gone is named, since the
// system's text alone ("file not found") does not tell which.
void ShowCommandError(const std::wstring& prefix, DWORD code, const TRegistryValueListItem& row) {
  std::wstring text = prefix + platform::SystemErrorText(code);
  if (KeyIsMissing(row.FRootKey, row.FKeyPath, row.FBitness))
    text += L"\r\n\r\nThe registry key \"" + KeyDisplayPath(row.FRootKey, row.FKeyPath) + L"\" does not exist.";
  platform::win::ShowError(text);
}

// What follows a row command: done runs after a change, a failure shows the command's error box with the
// system's text for the error the command left, a cancelled command does nothing more.
template <typename Done>
void FollowRowCommand(TValueCommandResult result, const TRegistryValueListItem& row, const wchar_t* errorPrefix,
                      Done done) {
  const DWORD error = ::GetLastError();
  if (result == vcrDone)
    done();
  else if (result == vcrFailed)
    ShowCommandError(errorPrefix, error, row);
}

}  // namespace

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
  khex.Create({.parent = tabBinary, .align = Align::Client, .boldFont = true, .minimumOffsetDigits = 4});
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
  aValueFavoriteAdd.onExecute = [this] {
    if (TRegistryValueListItem* row = ValueRow(lvValues.Selected())) row->AddToFavorites();
    UpdateValueActions();
  };
  aValueFavoriteRemove.onExecute = [this] {
    if (TRegistryValueListItem* row = ValueRow(lvValues.Selected())) row->RemoveFromFavorites();
    UpdateValueActions();
  };
  aValueSaveBookmark.onExecute = [this] { BookmarkValue(lvValues.Selected()); };

  lvValues.onSelectItem = [this](ListItem& item, bool selected) { lvValuesSelectItem(item, selected); };
  lvValues.onDoubleClick = [this] { lvValuesDblClick(); };
  lvValues.onKeyUp = [this](WORD key) { lvValuesKeyUp(key); };
}

// Listing ----------------------------------------------------------------------------------------------------

void TFrameRegistryBrowser::LoadValues(TRootKey rootKey, const std::wstring& keyPath, TRegistryBitness bitness) {
  SetGroupViewEnabled(&lvValues, true);
  InsertListViewGroup(&lvValues, L"Keys", kValueGroupKeys);
  InsertListViewGroup(&lvValues, L"Sticky Values", kValueGroupSticky);
  InsertListViewGroup(&lvValues, L"Values", kValueGroupValues);
  StopMonitor();
  try {
    platform::win::ListUpdateScope update(lvValues);
    try {
      lvValues.Clear();
      TRegistryBitnessHelper::Resolve(bitness);
      TRegistryEnhanced registry(KEY_READ | TRegistryBitnessHelper::AccessFlag(bitness));
      registry.SetRootKey(rootKey);
      if (registry.OpenKey(keyPath, false)) {
        // Names, types and data in one pass over the key: one registry call per value.
        std::vector<TRegNamedValue> values = registry.GetValues();
        std::stable_sort(values.begin(), values.end(),
                         [](const TRegNamedValue& a, const TRegNamedValue& b) { return NameLess(a.Name, b.Name); });
        for (const TRegNamedValue& value : values) {
          auto created = std::make_unique<TRegistryValueListItem>();
          created->caption = L"...";
          created->FBitness = bitness;
          created->FRootKey = rootKey;
          created->FKeyPath = keyPath;
          auto& row = static_cast<TRegistryValueListItem&>(lvValues.Add(std::move(created)));
          row.LoadFromRegistry(value);
        }
      }
    } catch (const std::exception& e) {
      // What was listed so far stays.
      platform::win::Trace(L"[!] " + platform::Utf8ToWide(e.what()));
    }
    // Grouped once all rows exist: every row goes to "Values", the sticky ones to "Sticky Values".
    for (const auto& item : lvValues.Items())
      if (TRegistryValueListItem* row = ValueRow(item.get())) row->UpdateFavoriteGroup();
  } catch (const std::exception& e) {
    platform::win::Trace(L"[!] " + platform::Utf8ToWide(e.what()));
  }
  // Clearing the list drops its selection without a selection event: the panes follow the list.
  if (!lvValues.Selected()) {
    UpdateValueActions();
    ShowDataPanes(false);
  }
  StartMonitor();
}

void TFrameRegistryBrowser::ReloadValues(const std::wstring& valueName) {
  // The listing has put the sticky values into their group already.
  LoadValues(FRootKey, FKeyPath, FBitness);
  if (!valueName.empty()) SelectValue(valueName);
}

void TFrameRegistryBrowser::SelectValue(const std::wstring& valueName) {
  for (const auto& item : lvValues.Items()) {
    if (item->caption != valueName) continue;
    lvValues.SelectItem(item.get(), true);
    lvValues.SetFocus();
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

void TFrameRegistryBrowser::ShowValueData(TRegistryValueListItem& row) {
  FDataStream.clear();
  row.ReadRawData(FDataStream);
  // Loading the bytes is no edit: only the user's changes may offer to save.
  khex.onChange = nullptr;
  bnSaveChanges.SetEnabled(false);
  khex.LoadFromBytes(FDataStream);
  khex.onChange = [this] { khexChange(); };

  std::string html = "<html>";
  if (row.FDocumentationEntries.empty()) {
    html += "<html><p>No match found in " + std::to_string(TRegistryDocumentation::Instance().FEntries.size()) +
            " documentation database entries.</p></html>";
  } else {
    for (const auto& entry : row.FDocumentationEntries) html += entry->GetHTML(false);
  }
  html += "</html>";
  htmlDocumentation.LoadHtmlBytes(html);
}

void TFrameRegistryBrowser::khexChange() {
  bnSaveChanges.SetEnabled(true);
}

void TFrameRegistryBrowser::bnSaveChangesClick() {
  SaveBinaryData();
}

void TFrameRegistryBrowser::SaveBinaryData() {
  TRegistryValueListItem* row = ValueRow(lvValues.Selected());
  if (!row) return;
  const std::vector<std::uint8_t> bytes = khex.Bytes();
  // Opened without creating: bytes edited for a key that was deleted meanwhile must not bring it back.
  std::unique_ptr<TRegistryEnhanced> registry;
  if (!row->OpenKey(kValueCommandAccess, false, registry)) {
    ShowCommandError(L"Unable to write the registry value: ", ::GetLastError(), *row);
    return;
  }
  registry->WriteRawDataFromStream(row->FValueName, bytes, row->FRawType);
  row->LoadFromRegistry(*registry, row->FValueName);
  row->Update();
}

// Adding values -------------------------------------------------------------------------------------------

std::unique_ptr<TRegistryEnhanced> TFrameRegistryBrowser::OpenCurrentKey() {
  auto registry =
      std::make_unique<TRegistryEnhanced>(kValueCommandAccess | TRegistryBitnessHelper::AccessFlag(FBitness));
  registry->SetRootKey(FRootKey);
  if (!registry->OpenKey(FKeyPath, true)) return nullptr;
  return registry;
}

// ask(editors, name) runs the dialog and answers whether the user confirmed; write(registry, name) writes the
// value and answers the data text to record.
template <typename Ask, typename Write>
void TFrameRegistryBrowser::AddValue(Ask ask, Write write) {
  std::wstring name;
  if (!ask(CurrentValueEditors(), name)) return;
  if (std::unique_ptr<TRegistryEnhanced> registry = OpenCurrentKey()) {
    const std::wstring dataText = write(*registry, name);
    registry.reset();
    if (FChangeLog) FChangeLog->LogValueAdded(FRootKey, FKeyPath, name, dataText, FBitness);
  }
  ReloadValues(name);
}

void TFrameRegistryBrowser::aValueAddStringExecute() {
  std::wstring data;
  AddValue([&](TValueEditors& editors, std::wstring& name) { return editors.NewStringData(name, data); },
           [&](TRegistryEnhanced& registry, const std::wstring& name) {
             registry.WriteString(name, data);
             return data;
           });
}

void TFrameRegistryBrowser::aValueAddExpandedStringExecute() {
  std::wstring data;
  AddValue([&](TValueEditors& editors, std::wstring& name) { return editors.NewStringData(name, data); },
           [&](TRegistryEnhanced& registry, const std::wstring& name) {
             registry.WriteExpandString(name, data);
             return data;
           });
}

void TFrameRegistryBrowser::aValueAddMultiStringExecute() {
  std::vector<std::wstring> lines;
  AddValue([&](TValueEditors& editors, std::wstring& name) { return editors.NewMultiStringData(name, lines); },
           [&](TRegistryEnhanced& registry, const std::wstring& name) {
             registry.WriteMultiString(name, lines);
             return LinesToText(lines);
           });
}

void TFrameRegistryBrowser::aValueAddIntegerExecute() {
  std::int32_t number = 0;
  AddValue([&](TValueEditors& editors, std::wstring& name) { return editors.NewDWordData(name, number); },
           [&](TRegistryEnhanced& registry, const std::wstring& name) {
             registry.WriteInteger(name, number);
             return std::to_wstring(number);
           });
}

void TFrameRegistryBrowser::aValueAddInt64Execute() {
  std::int64_t number = 0;
  AddValue([&](TValueEditors& editors, std::wstring& name) { return editors.NewQWordData(name, number); },
           [&](TRegistryEnhanced& registry, const std::wstring& name) {
             registry.WriteInt64(name, number);
             return std::to_wstring(number);
           });
}

// Row commands ---------------------------------------------------------------------------------------------

void TFrameRegistryBrowser::ModifyValue(ListItem* item) {
  TRegistryValueListItem* row = ValueRow(item);
  if (!row) return;
  std::wstring oldData, newData;
  FollowRowCommand(row->EditValue(oldData, newData), *row, L"Unable to modify the registry value: ", [&] {
    if (FChangeLog) FChangeLog->LogValueModified(FRootKey, FKeyPath, row->FValueName, oldData, newData, FBitness);
  });
}

void TFrameRegistryBrowser::RenameValue(ListItem* item) {
  TRegistryValueListItem* row = ValueRow(item);
  if (!row) return;
  std::wstring oldName, newName;
  FollowRowCommand(row->Rename(oldName, newName), *row, L"Unable to rename the registry value: ", [&] {
    if (FChangeLog)
      FChangeLog->LogValueRenamed(row->FRootKey, row->FKeyPath, oldName, newName, DataColumnText(*row), row->FBitness);
  });
}

void TFrameRegistryBrowser::DuplicateValue(ListItem* item) {
  TRegistryValueListItem* row = ValueRow(item);
  if (!row) return;
  std::wstring sourceName, copyName;
  FollowRowCommand(row->RenameOrDuplicate(false, sourceName, copyName), *row,
                   L"Unable to duplicate the registry value: ", [&] { ReloadValues(std::wstring()); });
}

void TFrameRegistryBrowser::DeleteSelectedValue(ListItem* item) {
  TRegistryValueListItem* row = ValueRow(item);
  if (!row) return;
  FollowRowCommand(row->DeleteValue(), *row, L"Unable to delete the registry value: ", [&] {
    if (FChangeLog)
      FChangeLog->LogValueDeleted(row->FRootKey, row->FKeyPath, row->FValueName, DataColumnText(*row), row->FBitness);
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
  TRegistryEnhancedVersion5File file;
  file.WriteHeader();
  file.ExportValue(row->FRootKey, row->FKeyPath, row->FValueName, row->FBitness == rb64Bit);
  file.SaveToFile(fileName);
}

void TFrameRegistryBrowser::BookmarkValue(ListItem* item) {
  TRegistryValueListItem* row = ValueRow(item);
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
