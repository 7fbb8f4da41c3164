// One recorded registry change, its kind, and the owning list of them; plus the process-wide change history
// that keeps the value renames and duplicates made in the value list (in memory only, read by its trace).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/DateTime.h"
#include "registry/RegistryHelpers.h"

enum TRegistryChangeEvent : uint8_t {
  rceKeyAdded,
  rceKeyDeleted,
  rceKeyRenamed,
  rceKeyDuplicated,
  rceKeyCopied,
  rceKeyMoved,
  rceValueAdded,
  rceValueDeleted,
  rceValueModified,
  rceValueRenamed,
};

// The member's own name ("rceValueRenamed"), as the trace shows it.
const wchar_t* RegistryChangeEventName(TRegistryChangeEvent event);

struct TRegistryChange {
  TRegistryBitness Bitness = rb32Bit;  // set by the change log's loader
  std::wstring DataHuman;              // display text of the data after the change
  std::wstring DataHumanOld;           // ... before it
  std::wstring DataTech;               // the value's ".reg" line after the change
  std::wstring DataTechOld;            // ... before it
  uint32_t DataSize = 0;
  uint32_t ValueType = 0;
  TRegistryChangeEvent Event = rceKeyAdded;
  std::wstring KeyPath;     // after the change: the new or copy path of a renamed or duplicated key
  std::wstring KeyPathOld;  // former or source path
  TRootKey RootKey = 0;
  int32_t SessionID = 0;  // change log only
  int32_t ChangeID = 0;   // change log only
  TDateTime Time = 0;     // change log only: when it was stored, in local time
  std::wstring ValueName;
  std::wstring ValueNameOld;

  // The four trace lines: old location, new location, display texts, ".reg" lines.
  std::vector<std::wstring> DebugDumpLines() const;
  // Writes the trace lines to the debugger output.
  void DebugDump() const;
};

// An owning list of changes: clearing or destroying it frees the records.
class TRegistryChanges {
 public:
  TRegistryChange& Add(std::unique_ptr<TRegistryChange> change);
  int Count() const { return static_cast<int>(items_.size()); }
  TRegistryChange& operator[](int index) const { return *items_.at(static_cast<size_t>(index)); }
  void Clear() { items_.clear(); }
  void Swap(TRegistryChanges& other) noexcept { items_.swap(other.items_); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  // Records that a value of the key was renamed; called once the value exists under its new name.
  TRegistryChange& AddValueRenamed(TRootKey rootKey, const std::wstring& keyPath, const std::wstring& oldValueName,
                                   const std::wstring& newValueName, TRegistryBitness bitness);
  // Records a copy of a value under a new name as a value added under that name; called once the copy exists.
  TRegistryChange& AddValueDuplicated(TRootKey rootKey, const std::wstring& keyPath,
                                      const std::wstring& sourceValueName, const std::wstring& copyValueName,
                                      TRegistryBitness bitness);

 private:
  std::vector<std::unique_ptr<TRegistryChange>> items_;
};

// The process-wide change history, created on first use.
TRegistryChanges& RegistryChanges();
