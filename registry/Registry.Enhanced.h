// The registry object of the whole program: raw typed reads and writes, copying and moving of
// values and key trees, multi-strings, value texts with documented meanings, and the version-5
// ".reg" writer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "registry/Registry.h"

// Documented meanings: lines "data=meaning"; nullptr where none are given.
using TMeanings = std::vector<std::wstring>;

// What kept a move's source: the part of the source found changed while it was being moved.
struct TCopyKeyReport {
  // The key found changed, as the user reads it ("HKEY_CURRENT_USER\Software\Demo\Sub"); empty when the move
  // was not held back by a change.
  std::wstring ChangedKey;
  // The same in words that name the changed key, the source that was kept and its copy, for an error box after
  // "Unable to move the registry key: " or "Unable to rename the registry key: "; empty as ChangedKey (but for a
  // registry link that could not be made again, which it names).
  std::wstring Message;
  // The change was found while the source was being deleted: what did not change went, so that the source holds
  // only the changed keys and the keys above them, and the copy is the only whole one.
  bool PartlyDeleted = false;
};

class TRegistryEnhanced : public TRegistry {
 public:
  using TRegistry::TRegistry;

  // The value's bytes into the stream (sized to the value) and its data type; a value that
  // cannot be read leaves dataType untouched and raises nothing.
  void ReadDataToStream(std::wstring_view name, std::vector<std::uint8_t>& stream,
                        TRegDataType& dataType);
  // Writes the whole stream under the data type; failures pass silently.
  void WriteDataFromStream(std::wstring_view name, const std::vector<std::uint8_t>& stream,
                           TRegDataType dataType);
  // Writes the whole stream under any raw REG_* type; raises "Failed to set data for value".
  void WriteRawDataFromStream(std::wstring_view name, const std::vector<std::uint8_t>& stream,
                              DWORD rawType);
  static REGSAM ViewAccessFlag(bool use64BitView);

  // Appends the open key's path and, breadth-first, the path of every key below it (each
  // with a leading and a trailing backslash).
  void GetKeyPathsRecursive(std::vector<std::wstring>& paths);

  // Copy values from the open key to the target's open key, keeping raw types. A move deletes a
  // source value only after its copy was read back unchanged from the target. False when any
  // value failed.
  bool CopyValues(TRegistry& target, bool move);
  bool CopyValue(TRegistry& target, std::wstring_view name, bool move);
  // Copies the open key with its whole subtree to the target path below the target root,
  // seen through the target view (by default this object's view). A move deletes the source
  // tree only when every key and value arrived and the source is still, at every depth, what was
  // copied; a source that changed meanwhile is kept (false, with the report filled in). A move is
  // refused (false, nothing done) when the target is the source or lies inside it.
  bool CopyKey(TRootKey targetRoot, std::wstring_view targetPath, bool move);
  bool CopyKey(TRootKey targetRoot, std::wstring_view targetPath, bool move, REGSAM targetView,
               TCopyKeyReport* report = nullptr);

  // A REG_MULTI_SZ value as lines; a missing or empty value gives no lines.
  void ReadMultiString(std::wstring_view name, std::vector<std::wstring>& lines);
  void WriteMultiString(std::wstring_view name, const std::vector<std::wstring>& lines);

  // Type name of a data type ("REG_SZ" ...; "?" for REG_NONE and unknown raw types).
  static std::wstring DataTypeToText(std::wstring_view name, const TRegDataInfo& info);
  // The value as display text, enriched by documented meanings for strings and numbers.
  std::wstring FormatValueData(std::wstring_view name, const TRegDataInfo& info,
                               const TMeanings* meanings = nullptr);

  // The value's line of a ".reg" file, without line end. Raises ERegistryException when the
  // value cannot be read.
  std::wstring ValueToRegFileLine(std::wstring_view name);
};

// FormatValueData of a value already read (an enumeration's bytes): the same texts, raising the same
// errors for a number of the wrong type or size.
std::wstring FormatRawValueData(std::wstring_view name, const TRegDataInfo& info, const TRegRawValue& value,
                                const TMeanings* meanings = nullptr);
// The same text for a value that is listed or recorded: a number stored with more bytes than its type holds
// (any program may write one) has the text "failure to read data" instead of an error.
std::wstring FormatListedValueData(std::wstring_view name, const TRegRawValue& value,
                                   const TMeanings* meanings = nullptr);
// The bytes WriteMultiString stores for the lines (a line break inside a line starts another string).
std::vector<std::uint8_t> MultiStringBytes(const std::vector<std::wstring>& lines);
// ReadMultiString's lines of a value already read.
void RegValueToLines(std::wstring_view name, const TRegRawValue& value, std::vector<std::wstring>& lines);
std::wstring FormatStringData(const TMeanings* meanings, std::wstring_view data);
std::wstring FormatDWordData(std::int32_t value, const TMeanings* meanings = nullptr);
std::wstring FormatQWordData(std::int64_t value, const TMeanings* meanings = nullptr);
// While one lives on a thread, the indirect strings resolved on that thread are remembered and each module is
// loaded once, for as long as the scope lives: a walk over thousands of keys (a search) reads each string once
// instead of loading and freeing a module per value. Without a scope every resolution reads anew.
class TIndirectStringScope {
 public:
  TIndirectStringScope();
  TIndirectStringScope(const TIndirectStringScope&) = delete;
  TIndirectStringScope& operator=(const TIndirectStringScope&) = delete;
  ~TIndirectStringScope();

  struct Cache;  // what was read, and the modules loaded

 private:
  friend bool ResolveMuiStringReference(std::wstring& text, std::wstring_view data);
  std::unique_ptr<Cache> FCache;
  TIndirectStringScope* FOuter;
};

// An indirect string of a module's string table ("@module,-id"): on success text becomes the
// resource string in double quotes followed by the text so far in parentheses.
bool ResolveMuiStringReference(std::wstring& text, std::wstring_view data);
// An indirect string of an INF file ("@file.inf,%key%;default"): on success text becomes the
// string read followed by the text so far in parentheses.
bool ResolveInfStringReference(std::wstring_view data, std::wstring& text);

// Appends the ".reg" line of one value given its name, raw type and bytes, in a form that every
// reader stores as exactly those bytes.
void FormatRegFileLine(std::wstring_view name, DWORD rawType, const std::uint8_t* data,
                       size_t size, std::wstring& line);

// How far an export has got, and the request to end it early: the exporting thread writes it, any other thread
// reads it and may cancel.
class TRegistryExportProgress {
 public:
  // The export ends at its next key; what it wrote so far stays to be thrown away.
  void Cancel() { FCancelled.store(true, std::memory_order_relaxed); }
  bool Cancelled() const { return FCancelled.load(std::memory_order_relaxed); }
  // The keys begun so far.
  size_t Keys() const { return FKeys.load(std::memory_order_relaxed); }
  // The size of the file so far, in bytes.
  unsigned long long Bytes() const { return FBytes.load(std::memory_order_relaxed); }
  // The key being read, as the file names it: where the export was when this was last asked (empty the first
  // time), so that a key is named only for someone who reads it.
  std::wstring Key() const;

 private:
  friend class TRegistryEnhancedVersion5File;
  void KeyBegun(const std::wstring& rootName, const std::wstring& path, unsigned long long bytes);

  std::atomic<bool> FCancelled{false};
  std::atomic<size_t> FKeys{0};
  std::atomic<unsigned long long> FBytes{0};
  mutable std::atomic<bool> FKeyWanted{true};
  mutable std::mutex FKeyLock;
  std::wstring FKey;
};

// A version-5 ".reg" file: UTF-16LE with byte-order mark, collected in memory, or written as it grows into a
// file beside the one it is to replace (BeginFile).
class TRegistryEnhancedVersion5File {
 public:
  TRegistryEnhancedVersion5File() = default;
  TRegistryEnhancedVersion5File(const TRegistryEnhancedVersion5File&) = delete;
  TRegistryEnhancedVersion5File& operator=(const TRegistryEnhancedVersion5File&) = delete;
  // A file begun and not saved is deleted: the file it was to replace stays as it was.
  ~TRegistryEnhancedVersion5File();

  void WriteHeader();
  void WriteBOMAndHeader();
  // Key header, value line and empty line. Raises when the value cannot be read, so that no
  // file holding a wrong line is saved.
  void ExportValue(TRootKey root, std::wstring_view keyPath, std::wstring_view valueName,
                   bool use64BitView);
  // The key (and, when recursive, its subtree, depth first) with all its values. Whatever cannot
  // be read is left out and listed in Failures(); the result is whether nothing was left out and the export was
  // not cancelled. What lies behind a registry link is written under the link's path, as the tree shows it; a link
  // that leads back to a key on the way down to it, which would never end, or that cannot be opened is written as
  // a comment line naming it and where it leads (a ".reg" file cannot make a link; every reader skips the line).
  bool ExportKey(TRootKey root, std::wstring_view keyPath, bool use64BitView, bool recursive);
  void WriteKeyHeader(TRootKey root, std::wstring_view keyPath);
  void WriteValueLine(std::wstring_view valueName, TRegistryEnhanced& registry);
  void WriteEmptyLine();

  // What was left out of the file: one text per key or value, naming it and the reason.
  const std::vector<std::wstring>& Failures() const { return FFailures; }
  // How far the export has got; cancelling it ends ExportKey at its next key.
  TRegistryExportProgress& Progress() { return FProgress; }
  // The text (starting with U+FEFF once the header is written) and its bytes; once a file was begun, only what
  // has not been written into it yet.
  std::vector<std::uint8_t> Bytes() const;
  const std::wstring& Text() const { return FText; }
  // From now on the text goes, as it grows, into a new file beside fileName, so that a large export keeps only a
  // little of it in memory; SaveToFile puts that file in place of fileName. Raises ERegistryException naming
  // fileName when the file cannot be made.
  void BeginFile(const std::wstring& fileName);
  // Writes the text into a file beside fileName (the one begun, if any) and moves it over fileName, so a failed
  // save never damages an existing file. Raises ERegistryException naming the file.
  void SaveToFile(const std::wstring& fileName);

 private:
  class Exporter;
  // Writes the text into the begun file once it has grown large, or whatever there is when `all` is set.
  void Flush(bool all);
  // Closes the begun file and deletes it.
  void Discard();

  std::wstring FText;  // starts with U+FEFF once the header is written
  std::vector<std::wstring> FFailures;
  TRegistryExportProgress FProgress;
  // The file begun beside the one it is to replace, and the bytes written into it.
  HANDLE FFile = INVALID_HANDLE_VALUE;
  std::wstring FFileName;
  std::wstring FPartialName;
  unsigned long long FWritten = 0;
};
