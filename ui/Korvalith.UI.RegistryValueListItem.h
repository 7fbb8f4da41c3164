// The rows of the value lists (browser, search results, snapshot comparison): where a value lives, its
// columns and documentation, and the value commands the browser runs on the selected row.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/ListView.h"
#include "registry/Registry.Enhanced.h"
#include "registry/RegistryHelpers.h"
#include "store/Korvalith.RegistryDocumentation.h"
#include "ui/Korvalith.UI.ValueEditorForm.h"

class TFavoriteValueList;

// vcrUnchanged: the user confirmed an editor without changing the data, so nothing was written (unlike a
// cancel, it keeps whatever was made to open the editor on).
enum TValueCommandResult { vcrDone, vcrCancelled, vcrFailed, vcrUnchanged };

// The value editor dialogs: in edit mode with a fixed name (the rows' edit commands) and in new-value mode,
// where the name is typed too (the browser's add commands). The dialogs are used unless a test installs its
// own answers. Each returns false when the user cancelled.
class TValueEditors {
 public:
  virtual ~TValueEditors() = default;
  // notice: what the editor tells about the value besides its data (bytes it does not show, a size other than its
  // type's); empty when there is nothing to tell.
  virtual bool EditStringData(const std::wstring& name, std::wstring& data, const TMeanings& meanings,
                              const std::wstring& notice) = 0;
  virtual bool EditDWordData(const std::wstring& name, std::int32_t& data, const TMeanings& meanings,
                             const std::wstring& notice) = 0;
  virtual bool EditQWordData(const std::wstring& name, std::int64_t& data, const std::wstring& notice) = 0;
  virtual bool EditMultiStringData(const std::wstring& name, std::vector<std::wstring>& lines) = 0;
  // check: why a typed name cannot be taken; a refused name keeps the dialog open (TValueEditorForm::nameCheck).
  virtual bool NewStringData(std::wstring& name, std::wstring& data, const TValueNameCheck& check) = 0;
  virtual bool NewDWordData(std::wstring& name, std::int32_t& data, const TValueNameCheck& check) = 0;
  virtual bool NewQWordData(std::wstring& name, std::int64_t& data, const TValueNameCheck& check) = 0;
  virtual bool NewMultiStringData(std::wstring& name, std::vector<std::wstring>& lines,
                                  const TValueNameCheck& check) = 0;
};

// The documented meaning lines ("data=meaning") of every entry, entry by entry, as the value texts use them.
TMeanings DocumentedMeanings(const TRegistryInformationList& entries);

// The editors in use: the dialogs unless a test installed its own.
TValueEditors& CurrentValueEditors();
class ScopedValueEditors {
 public:
  explicit ScopedValueEditors(TValueEditors& editors);
  ScopedValueEditors(const ScopedValueEditors&) = delete;
  ScopedValueEditors& operator=(const ScopedValueEditors&) = delete;
  ~ScopedValueEditors();

 private:
  TValueEditors* previous_;
};

// Row images of the browser's small-image list.
inline constexpr int kValueImageString = 4;
inline constexpr int kValueImageInteger = 5;
inline constexpr int kValueImageOther = 6;
inline constexpr int kValueImageDocumented = 7;
// Groups of the browser's value list.
inline constexpr int kValueGroupKeys = 0;
inline constexpr int kValueGroupSticky = 1;
inline constexpr int kValueGroupValues = 2;
// A value's full path as the favourites keep it: long root name, key path with its backslashes, value name. With
// an empty name, the start that every value of the key shares.
std::wstring FullValuePath(TRootKey rootKey, const std::wstring& keyPath, const std::wstring& valueName);
// Access of the value commands: KEY_READ with KEY_SET_VALUE and KEY_CREATE_SUB_KEY.
inline constexpr REGSAM kValueCommandAccess = 0x2001F;

class TRegistryValueListItem : public platform::win::ListItem {
 public:
  TRegistryValueListItem() = default;

  // Fill operations; the page sets FBitness, FRootKey and FKeyPath first.
  void LoadFromRegistry(TRegistryEnhanced& registry, const std::wstring& valueName);
  // The same fill from a value that an enumeration of the row's key read (TRegistry::GetValues): a whole
  // key is listed with one registry call per value.
  void LoadFromRegistry(const TRegNamedValue& value);
  void LoadFromSearchResult(const std::wstring& valueName, const std::wstring& dataText, const std::wstring& typeText,
                            std::int32_t dataSize);

  void SetValueName(const std::wstring& name);
  // Opens the row's key with the access mask and the row's view; nullptr when it does not open.
  bool OpenKey(REGSAM access, bool canCreate, std::unique_ptr<TRegistryEnhanced>& registry) const;
  void LoadDocumentation();
  // The documented meanings of every entry, in list order.
  TMeanings DocumentedMeanings() const;
  void GetDataText(TRegistryEnhanced& registry, const std::wstring& valueName, const TRegDataInfo& info,
                   std::wstring& text) const;
  // The value's bytes into the stream; an unreadable key leaves the stream as it was.
  void ReadRawData(std::vector<std::uint8_t>& stream) const;
  std::wstring GetFullPath() const;
  // The group the row belongs in: kValueGroupSticky for a favourite value, else kValueGroupValues.
  int FavoriteGroup() const;
  void UpdateFavoriteGroup();
  // Both raise EFavoriteValueException when the change cannot be made; the row's group is updated either way.
  void AddToFavorites();
  void RemoveFromFavorites();
  bool CanEditValue() const;

  // Commands; vcrFailed leaves the reason in the thread's last error. A rename or duplicate onto the name of
  // another value (a duplicate also onto its own) fails with ERROR_ALREADY_EXISTS and gives that name as the
  // resulting name.
  TValueCommandResult EditValue(std::wstring& oldData, std::wstring& newData);
  TValueCommandResult EditStringValue(std::wstring& oldData, std::wstring& newData);
  TValueCommandResult EditMultiStringValue(std::wstring& oldData, std::wstring& newData);
  TValueCommandResult EditDWordValue(std::wstring& oldData, std::wstring& newData);
  TValueCommandResult EditQWordValue(std::wstring& oldData, std::wstring& newData);
  TValueCommandResult DeleteValue();
  TValueCommandResult Rename(std::wstring& oldName, std::wstring& newName);
  TValueCommandResult RenameOrDuplicate(bool rename, std::wstring& oldName, std::wstring& resultName);

  // The data column's image (kValueImageDocumented or -1).
  int DataImageIndex() const { return FDataImageIndex; }
  // The texts as the row keeps them: showing and measuring the many rows of a large key copy none.
  const std::wstring* KeptColumnText(int column) const override;
  // The data column (sub-item 2) marks a documented value.
  int ColumnImage(int column) const override { return column == 3 ? FDataImageIndex : ListItem::ColumnImage(column); }

  TRegistryBitness FBitness = rb64Bit;
  TRegistryInformationList FDocumentationEntries;
  std::wstring FKeyPath;
  TRootKey FRootKey = kHkeyCurrentUser;
  std::wstring FValueName;
  TRegDataType FDataType = rdUnknown;
  DWORD FRawType = REG_NONE;

 protected:
  // Makes sure the sub-items up to count exist ("..." until filled).
  void EnsureSubItems(size_t count);

 private:
  // Fills a browser row from the value's bytes; nullptr: the value could not be read.
  void Fill(const std::wstring& valueName, const TRegRawValue* value);
  // The format's text with the documented meanings of the row's entries (nullptr when it has none).
  template <typename Format>
  std::wstring WithDocumentedMeanings(Format format) const;
  // Runs one of the editors: opens the key, reads (nothing: not opened), asks, writes (vcrDone: written; else
  // nothing was, and that is the result) and reads back.
  template <typename Read, typename Ask, typename Write>
  TValueCommandResult RunEdit(const TMeanings* columnMeanings, Read read, Ask ask, Write write);
  // The DWORD (std::int32_t) or QWORD (std::int64_t) edit; meanings only for a DWORD.
  template <typename Number>
  TValueCommandResult EditNumberValue(std::wstring& oldData, std::wstring& newData, const TMeanings* meanings);
  // Copies the value under a new name and verifies the copy before anything is deleted.
  bool CopyValueVerified(TRegistryEnhanced& registry, const std::wstring& from, const std::wstring& to);
  // Adds or removes the row's full path, then puts the row into the group the list says.
  void ChangeFavorites(bool (TFavoriteValueList::*change)(const std::wstring&));

  int FDataImageIndex = -1;
};

class TRegistrySnapshotValueListItem : public TRegistryValueListItem {
 public:
  void LoadFromComparison(const std::wstring& valueName, const std::wstring& dataText, const std::wstring& oldDataText,
                          const std::wstring& typeText, const std::wstring& oldTypeText, std::int32_t dataSize,
                          std::int32_t oldDataSize);
};
