// The documentation store: loaded once on the main thread, looked up for every value row and search hit.
#include "store/Korvalith.RegistryDocumentation.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <unordered_map>

#include "platform/Utf8.h"
#include "platform/AppConfig.h"
#include "platform/sqlite/SQLiteDatabase.h"
#include "sqlite3.h"
#include "store/Korvalith.RegistryDocumentation.GPImport.h"

namespace {

void Trace(const std::string& text) { OutputDebugStringA(text.c_str()); }

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// The part of a path pattern that every path it matches starts with: the text before the first wildcard of a
// wildcard pattern, a starting-bytes pattern whole; empty for every other style.
template <typename Compiled>
std::string LiteralPrefix(const Compiled& pattern) {
  if (pattern.style == csStartingBytes) return pattern.text;
  if (pattern.style != csWildcards) return {};
  return pattern.text.substr(0, pattern.text.find_first_of("*?"));
}

// The database keeps ids as text: a decimal integer, anything else counts as -1.
int32_t DecimalOrMinusOne(const std::string& text) {
  int32_t value = -1;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end ? value : -1;
}

// A whole table of the documentation database. A file without the table (an empty database, another program's)
// holds no documentation, which is what the user is told; SQLite's own words, with the statement, go to the
// debug log.
platform::SQLiteTable ReadDocumentationTable(platform::SQLiteDatabase& database, std::string_view table,
                                             std::string_view sql) {
  try {
    return database.GetTable(sql);
  } catch (const platform::SQLiteException& error) {
    // Only SQLite's plain error can mean a missing table; asking after any other (a busy file) would wait again.
    if ((error.Code() & 0xFF) != SQLITE_ERROR || database.TableExists(table)) throw;
    Trace(std::string("[!] ") + error.what());
    throw std::runtime_error("the file holds no documentation");
  }
}

// Lines as a string list reads a text: CR LF, LF or CR ends a line; a final line break adds no empty line.
std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += "\r\n";
    text += lines[i];
  }
  return text;
}

// The first `limit` bytes of a UTF-8 text, not cutting a character in two.
std::string Utf8Prefix(const std::string& text, size_t limit) {
  size_t end = std::min(limit, text.size());
  while (end > 0 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// ---- TRegistryInformation ----

std::string TRegistryInformation::GetHTML(bool withLocation) const {
  std::string location = "<h3>Location</h3><dl><dt>Root</dt><dd><tt>" +
                         EscapeHtml(platform::WideToUtf8(RootKeyToLongName(FRootKey))) + "</tt></dd><dt>Path</dt><dd><tt>" +
                         EscapeHtml(FPath) + "</tt></dd><dt>Value</dt><dd><tt>" + EscapeHtml(FValue) +
                         "</tt></dd></dl>";
  std::string interpretation;
  if (!FInterpretations.empty()) {
    const char* typeText = FEntryType == 2 ? "REG_SZ" : FEntryType == 3 ? "REG_DWORD" : "?";
    interpretation = "<h3>Interpretation</h3><dl>";
    for (const std::string& line : FInterpretations) {
      if (line.empty()) continue;
      const size_t equals = line.find('=');
      const std::string data = equals == std::string::npos ? std::string() : line.substr(0, equals);
      const std::string meaning = equals == std::string::npos ? line : line.substr(equals + 1);
      interpretation += "<dt><tt>" + data + "</tt> <small>(" + typeText + ")</small></dt><dd>" + meaning + "</dd>";
    }
    interpretation += "</dl>";
  }
  const std::string description = "<h3>Description</h3>" + FDescription;
  std::string links;
  if (!FLinks.empty()) {
    links = "<h3>Links</h3><ul>";
    for (const std::string& link : FLinks) {
      const std::string caption = link.size() > 40 ? Utf8Prefix(link, 40) + "..." : link;
      links += "<li><a href=\"" + EscapeHtml(link) + "\">" + EscapeHtml(caption) + "</a></li>";
    }
    links += "</ul>";
  }
  if (withLocation) return "<html>" + location + interpretation + description + links + "</html>";
  return "<html>" + description + interpretation + links + "</html>";
}

std::string TRegistryInformation::FilterText() const {
  std::string text;
  for (const std::string* field : {&FEntryName, &FDescription, &FPath, &FValue}) {
    text += AsciiLower(*field);
    text += '\0';
  }
  return text + AsciiLower(JoinLines(FInterpretations));
}

bool TRegistryInformation::MatchesFilter(const std::string& filter) const {
  return MatchesFilterText(FilterText(), AsciiLower(filter));
}

bool TRegistryInformation::MatchesFilterText(std::string_view filterText, std::string_view lowerCaseFilter) {
  // A NUL would reach across the separators of the fields; no field holds one.
  if (lowerCaseFilter.empty() || lowerCaseFilter.find('\0') != std::string_view::npos) return false;
  return filterText.find(lowerCaseFilter) != std::string_view::npos;
}

bool TRegistryInformation::LoadFromTable(const platform::SQLiteTable& table) {
  try {
    FLoaded = table.RowCount() > 0;
    if (!FLoaded) return true;
    FEntryName = table.FieldAsString("entryname");
    FDescription = table.FieldAsString("description");
    FLinks = TextLines(table.FieldAsString("links"));
    FInterpretations = TextLines(table.FieldAsString("value_interpretations"));
    FRootKey = RootKeyFromName(platform::Utf8ToWide(table.FieldAsString("rootkey")));
    FPath = table.FieldAsString("path");
    FPathJump = table.FieldAsString("path_jump");
    FValue = table.FieldAsString("value");
    FValueJump = table.FieldAsString("value_jump");
    FFolderID = DecimalOrMinusOne(table.FieldAsString("folderid"));
    FOrigin = 1;
    const std::string& type = table.FieldAsString("entry_type");
    if (type == "key") FEntryType = 1;
    else if (type == "string") FEntryType = 2;
    else if (type == "dword") FEntryType = 3;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// ---- lists ----

void TRegistryInformationList::LoadFromTable(platform::SQLiteTable& table) {
  clear();
  for (table.MoveFirst(); !table.Eof(); table.Next()) {
    auto entry = std::make_unique<TRegistryInformation>();
    if (entry->LoadFromTable(table))
      push_back(std::move(entry));
    else
      Trace("[-] TRegistryInformation.LoadFromTable failed");
  }
}

void TRegistryInformationList::CollectInterpretations(std::vector<std::string>& target) const {
  for (const auto& entry : *this) target.insert(target.end(), entry->FInterpretations.begin(), entry->FInterpretations.end());
}

bool TRegistryInformationFolder::LoadFromTable(const platform::SQLiteTable& table) {
  try {
    FFolderID = DecimalOrMinusOne(table.FieldAsString("folderid"));
    FParentID = DecimalOrMinusOne(table.FieldAsString("parentid"));
    FFolderName = table.FieldAsString("foldername");
    FOrigin = 1;
    FLoaded = true;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TRegistryInformationFolderList::LoadFromTable(platform::SQLiteTable& table) {
  clear();
  for (table.MoveFirst(); !table.Eof(); table.Next()) {
    auto folder = std::make_unique<TRegistryInformationFolder>();
    if (folder->LoadFromTable(table))
      push_back(std::move(folder));
    else
      Trace("[-] TRegistryInformationFolderList.LoadFromTable failed");
  }
}

TRegistryInformationFolder* TRegistryInformationFolderList::FindByID(int32_t id) const {
  for (const auto& folder : *this)
    if (folder->FFolderID == id) return folder.get();
  return nullptr;
}

TRegistryInformationFolder* TRegistryInformationFolderList::FindByKey(std::string_view key) const {
  const std::string wanted = AsciiLower(key);
  for (const auto& folder : *this)
    if (AsciiLower(folder->FKey) == wanted) return folder.get();
  return nullptr;
}

TRegistryInformationFolder* TRegistryInformationFolderList::AddFolder(int32_t parentID, const std::string& name,
                                                                      uint8_t origin, const std::string& key) {
  int32_t id = 1;
  while (FindByID(id)) ++id;
  auto folder = std::make_unique<TRegistryInformationFolder>();
  folder->FFolderID = id;
  folder->FParentID = parentID;
  folder->FFolderName = name;
  folder->FOrigin = origin;
  folder->FKey = key;
  push_back(std::move(folder));
  return back().get();
}

void TRegistryInformationFolderList::BreakParentCycles() {
  // One pass over the parent chains: each folder is walked once. A walk that meets a folder of its own
  // chain has found a ring, which is broken at the ring's first folder in list order, so that a folder
  // merely hanging below a ring keeps its parent.
  std::unordered_map<int32_t, size_t> indexOfId;
  indexOfId.reserve(size());
  for (size_t i = 0; i < size(); ++i) indexOfId.emplace((*this)[i]->FFolderID, i);
  constexpr size_t kNone = static_cast<size_t>(-1);
  const auto parentIndex = [&](size_t i) {
    const auto found = indexOfId.find((*this)[i]->FParentID);
    return found == indexOfId.end() ? kNone : found->second;
  };
  int32_t topLevel = -1;  // a parent id that names no folder
  while (indexOfId.count(topLevel)) --topLevel;

  enum : uint8_t { kUnseen, kOnWalk, kDone };
  std::vector<uint8_t> state(size(), kUnseen);
  std::vector<size_t> walk;
  for (size_t start = 0; start < size(); ++start) {
    walk.clear();
    for (size_t i = start; i != kNone && state[i] != kDone; i = parentIndex(i)) {
      if (state[i] == kOnWalk) {
        const auto ringStart = std::find(walk.begin(), walk.end(), i);
        auto& first = (*this)[*std::min_element(ringStart, walk.end())];
        Trace("[-] Documentation folder " + std::to_string(first->FFolderID) + " is its own ancestor");
        first->FParentID = topLevel;
        break;
      }
      state[i] = kOnWalk;
      walk.push_back(i);
    }
    for (size_t i : walk) state[i] = kDone;
  }
}

// ---- the store ----

TRegistryDocumentation& TRegistryDocumentation::Instance() {
  static std::unique_ptr<TRegistryDocumentation> instance = [] {
    auto documentation = std::make_unique<TRegistryDocumentation>();
    documentation->LoadFromDatabase();
    return documentation;
  }();
  return *instance;
}

void TRegistryDocumentation::LoadFromDatabase() {
  LoadFromDatabase(platform::ProgramFolder() + kDatabaseFile, TGroupPolicyImporter::DefaultFolders());
}

void TRegistryDocumentation::LoadFromDatabase(const std::wstring& fileName,
                                              const std::vector<std::wstring>& policyFolders) {
  bool tablesRead = false;
  FLoadFailure.clear();
  try {
    {
      // The file comes from a download: read-only, and nothing in it may run with side effects. It is read on the
      // window's thread, which waits for another program's lock only briefly.
      platform::SQLiteDatabase database(fileName, platform::SQLiteDatabase::OpenMode::ReadOnly,
                                        platform::SQLiteDatabase::kWindowThreadBusyTimeoutMs);
      database.ConfigureForUntrustedFile();
      platform::SQLiteTable folders = ReadDocumentationTable(database, "folders", "SELECT * FROM folders;");
      FFolders.LoadFromTable(folders);
      platform::SQLiteTable entries = ReadDocumentationTable(database, "valuedoc", "SELECT * FROM valuedoc;");
      FEntries.LoadFromTable(entries);
      tablesRead = true;
    }
    if (tablesRead) {
      TGroupPolicyImporter importer(*this);
      importer.Import(policyFolders);
    }
  } catch (const std::exception& error) {
    Trace(std::string("[!] ") + error.what());
    if (!tablesRead)
      FLoadFailure = L"The documentation database \"" + fileName + L"\" could not be read: " +
                     platform::DatabaseFailureText(error) + L".";
  }
  FFolders.BreakParentCycles();
  BuildIndex();
}

std::string TRegistryDocumentation::LoadFailureHtml() const {
  if (FLoadFailure.empty()) return {};
  return "<html><p>" + EscapeHtml(platform::WideToUtf8(FLoadFailure)) + "</p></html>";
}

void TRegistryDocumentation::BuildIndex() {
  // A new number for every index, so that no look-up keeps what it learnt from an earlier one.
  static std::atomic<uint64_t> generations{0};
  FGeneration = ++generations;
  FPatterns.clear();
  FByValue.clear();
  FByPath.clear();
  FByPathPrefix.clear();
  FPathPrefixLengths.clear();
  FPatternEntries.clear();
  FPatterns.reserve(FEntries.size());
  auto compile = [](const std::string& pattern) {
    CompiledPattern compiled;
    std::string_view text = pattern;
    ParseCompareStyleTag(text, compiled.style, csIdentical);
    compiled.text = std::string(text);
    return compiled;
  };
  for (size_t i = 0; i < FEntries.size(); ++i) {
    const TRegistryInformation& entry = *FEntries[i];
    FPatterns.push_back({compile(entry.FValue), compile(entry.FPath)});
    if (entry.FValue.empty()) continue;  // key entries document no value
    if (FPatterns[i].value.style == csIdentical)
      FByValue[AsciiLower(FPatterns[i].value.text)].push_back(i);
    else if (FPatterns[i].path.style == csIdentical)
      FByPath[AsciiLower(FPatterns[i].path.text)].push_back(i);
    else if (const std::string prefix = LiteralPrefix(FPatterns[i].path); !prefix.empty())
      FByPathPrefix[AsciiLower(prefix)].push_back(i);
    else
      FPatternEntries.push_back(i);
  }
  for (const auto& [prefix, entries] : FByPathPrefix) FPathPrefixLengths.push_back(prefix.size());
  std::sort(FPathPrefixLengths.begin(), FPathPrefixLengths.end());
  FPathPrefixLengths.erase(std::unique(FPathPrefixLengths.begin(), FPathPrefixLengths.end()), FPathPrefixLengths.end());
}

const std::vector<size_t>& TRegistryDocumentation::PathMatchedEntries(const std::string& path) const {
  // A list asks for every value of one key in a row: the path side of the patterns is worked out once
  // per key (per thread, so that a search may look up beside the page).
  struct Cache {
    uint64_t generation = 0;
    std::string path;
    std::vector<size_t> entries;
  };
  thread_local Cache cache;
  if (cache.generation == FGeneration && cache.path == path) return cache.entries;
  cache.generation = 0;
  cache.path = path;
  cache.entries = FPatternEntries;
  const std::string lowered = AsciiLower(path);
  auto add = [&](const std::vector<size_t>& more) {
    cache.entries.insert(cache.entries.end(), more.begin(), more.end());
  };
  if (auto plain = FByPath.find(lowered); plain != FByPath.end()) add(plain->second);
  // Only patterns whose literal start the path begins with can match it.
  for (size_t length : FPathPrefixLengths) {
    if (length > lowered.size()) break;
    if (auto prefixed = FByPathPrefix.find(lowered.substr(0, length)); prefixed != FByPathPrefix.end())
      add(prefixed->second);
  }
  std::sort(cache.entries.begin(), cache.entries.end());
  std::erase_if(cache.entries, [&](size_t i) {
    return !MatchWithStyle(path, FPatterns[i].path.text, FPatterns[i].path.style, true);
  });
  cache.generation = FGeneration;
  return cache.entries;
}

bool TRegistryDocumentation::FindEntries(TRootKey, std::wstring_view keyPath, std::wstring_view valueName,
                                         TRegistryInformationList& results) const {
  const std::string value = TRegistryPathHelper::ToUTF8(valueName);
  // Every value of a listed key asks with the same path: it is converted once.
  thread_local std::wstring convertedKeyPath;
  thread_local std::string convertedPath;
  if (keyPath != convertedKeyPath) {
    convertedPath = TRegistryPathHelper::ToUTF8(keyPath);
    convertedKeyPath.assign(keyPath);
  }
  const std::string& path = convertedPath;
  // Only entries that can match: those naming this value, and those whose path pattern matches this path
  // (plain paths and patterns); merged back into the entries' order, which the results keep.
  const std::vector<size_t>& pathMatched = PathMatchedEntries(path);
  static const std::vector<size_t> kNone;
  auto named = FByValue.find(AsciiLower(value));
  const std::vector<size_t>& valueNamed = named == FByValue.end() ? kNone : named->second;
  bool found = false;
  auto p = pathMatched.begin(), v = valueNamed.begin();
  while (p != pathMatched.end() || v != valueNamed.end()) {
    const bool fromPath = v == valueNamed.end() || (p != pathMatched.end() && *p < *v);
    const size_t i = fromPath ? *p++ : *v++;
    const EntryPatterns& patterns = FPatterns[i];
    if (!MatchWithStyle(value, patterns.value.text, patterns.value.style, true)) continue;
    if (!fromPath && !MatchWithStyle(path, patterns.path.text, patterns.path.style, true)) continue;
    auto copy = std::make_unique<TRegistryInformation>();
    FEntries[i]->AssignTo(*copy);
    results.push_back(std::move(copy));
    found = true;
  }
  return found;
}
