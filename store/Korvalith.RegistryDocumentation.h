// What the program knows about registry keys and values: names, HTML descriptions, links and documented
// meanings, read from the documentation database beside the program and from group-policy templates.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/Velmor.Algorithms.StringCompare.h"
#include "registry/RegistryHelpers.h"

namespace platform {
class SQLiteTable;
}

// Plain text (a registry path, a pattern such as "<wc>\Software\*", a policy's explanation) made safe to put
// into an entry's HTML.
std::string EscapeHtml(std::string_view text);

// One documentation entry. Texts are UTF-8 as the database holds them.
class TRegistryInformation {
 public:
  virtual ~TRegistryInformation() = default;

  void AssignTo(TRegistryInformation& destination) const { destination = *this; }
  // The entry's page: with location (tweaks page) Location, Interpretation, Description; without it
  // (browser page) Description, Interpretation; then Links.
  std::string GetHTML(bool withLocation) const;
  // Whether the filter occurs (ASCII letters without regard to case) in the name, description, path, value
  // or meanings. An empty filter is never found.
  bool MatchesFilter(const std::string& filter) const;
  // What MatchesFilter looks in: the name, description, path, value and meanings (joined by line breaks),
  // lower-cased, each field after the first behind a NUL. A caller that filters often keeps it and asks
  // MatchesFilterText with the filter in lower case, for the same answer.
  std::string FilterText() const;
  static bool MatchesFilterText(std::string_view filterText, std::string_view lowerCaseFilter);
  // Fills the entry from the table's current row; false when a column is missing.
  bool LoadFromTable(const platform::SQLiteTable& table);

  std::string FParentCategory;
  uint8_t FOrigin = 0;     // 1 database row, 2 group-policy template
  uint8_t FEntryType = 0;  // 0 none, 1 key, 2 string value, 3 DWORD value
  bool FLoaded = false;
  std::string FEntryName;
  int32_t FFolderID = 0;
  std::string FDescription;
  std::vector<std::string> FInterpretations;  // data=meaning lines
  std::string FPath;
  std::string FPathJump;
  std::vector<std::string> FLinks;
  TRootKey FRootKey = 0;
  std::string FValue;
  std::string FValueJump;
};

class TRegistryInformationList : public std::vector<std::unique_ptr<TRegistryInformation>> {
 public:
  void LoadFromTable(platform::SQLiteTable& table);
  // Appends the meaning lines of every entry, in list order.
  void CollectInterpretations(std::vector<std::string>& target) const;
};

class TRegistryInformationFolder {
 public:
  bool LoadFromTable(const platform::SQLiteTable& table);

  bool FLoaded = false;
  int32_t FFolderID = 0;
  std::string FFolderName;
  int32_t FParentID = -1;  // an id that names no folder makes a top-level folder
  std::string FParentKey;  // group-policy folders: the parent category's name
  uint8_t FOrigin = 0;     // 0 made by the program, 1 database row, 2 group-policy category
  std::string FKey;        // group-policy folders: the category's name
};

class TRegistryInformationFolderList : public std::vector<std::unique_ptr<TRegistryInformationFolder>> {
 public:
  void LoadFromTable(platform::SQLiteTable& table);
  TRegistryInformationFolder* FindByID(int32_t id) const;
  // ASCII letters compared without regard to case.
  TRegistryInformationFolder* FindByKey(std::string_view key) const;
  TRegistryInformationFolder* AddFolder(int32_t parentID, const std::string& name, uint8_t origin,
                                        const std::string& key);
  // Puts any folder that is its own ancestor at the top level, so that walking up always ends.
  void BreakParentCycles();
};

class TRegistryDocumentation {
 public:
  static constexpr wchar_t kDatabaseFile[] = L"registry-documentation.sqlite3";

  // The process-wide store, loaded on first use (main thread only).
  static TRegistryDocumentation& Instance();

  // Reads the database beside the program, then the group-policy templates.
  void LoadFromDatabase();
  // Reads the given database, then (when both tables were read) the templates below the given folders.
  void LoadFromDatabase(const std::wstring& fileName, const std::vector<std::wstring>& policyFolders);

  // Appends a copy of every entry that documents the value (the root key takes no part) and returns
  // whether one was found. Results keep the order of the entries.
  bool FindEntries(TRootKey rootKey, std::wstring_view keyPath, std::wstring_view valueName,
                   TRegistryInformationList& results) const;

  TRegistryInformationList FEntries;
  TRegistryInformationFolderList FFolders;
  // Why the database could not be read, for the pages to say in place of an empty store ("The documentation
  // database "..." could not be read: the file is not a database."); empty when it was read.
  std::wstring FLoadFailure;
  // FLoadFailure as a page of HTML; empty when the database was read.
  std::string LoadFailureHtml() const;

 private:
  friend class TGroupPolicyImporter;
  struct CompiledPattern {
    TCompareStyle style = csIdentical;
    std::string text;  // the pattern without its tag
  };
  struct EntryPatterns {
    CompiledPattern value;
    CompiledPattern path;
  };
  // Parses every pattern once and indexes the entries whose value pattern is a plain name, so that a look-up
  // compares a value only with the entries that can document it.
  void BuildIndex();
  // The entries whose value pattern is no plain name and whose path pattern matches the path, in entry order.
  const std::vector<size_t>& PathMatchedEntries(const std::string& path) const;

  std::vector<EntryPatterns> FPatterns;                           // parallel to FEntries
  std::unordered_map<std::string, std::vector<size_t>> FByValue;  // plain value names, ASCII-lowercased
  std::unordered_map<std::string, std::vector<size_t>> FByPath;   // tagged value, plain path (lowercased)
  // Tagged value, and a path pattern that only paths starting with its literal part can match (wildcards,
  // starting bytes): by that part, lowercased, and the lengths such parts have.
  std::unordered_map<std::string, std::vector<size_t>> FByPathPrefix;
  std::vector<size_t> FPathPrefixLengths;
  std::vector<size_t> FPatternEntries;                            // tagged value and any other tagged path
  uint64_t FGeneration = 0;                                       // tells this index from any other
};
