// The enhanced registry object, value texts and the version-5 ".reg" writer.
#include "registry/Registry.Enhanced.h"

#include <shlobj.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cwchar>
#include <deque>
#include <optional>
#include <unordered_map>
#include <utility>

#include "foundation/TextConversions.h"
#include "platform/FileIO.h"
#include "registry/RegistryLinks.h"
#include "registry/RegistryNames.h"

namespace {

constexpr wchar_t kLineEnd[] = L"\r\n";
constexpr REGSAM kWriteAccess = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | READ_CONTROL;  // 0x20006
constexpr wchar_t kLowerHexDigits[] = L"0123456789abcdef";

// Documented data and environment names are text, not registry names: they compare as the system compares text
// without case.
bool SameTextIgnoringCase(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

bool HasLineBreak(std::wstring_view text) {
  return text.find_first_of(L"\r\n") != std::wstring_view::npos;
}

// A name with a NUL has no ".reg" line that reads back: the readers refuse it (the registry would cut the name
// there and write another value than the line names).
bool HasNul(std::wstring_view text) {
  return text.find(L'\0') != std::wstring_view::npos;
}

// A NUL would end the text where a message box shows it: it is shown as its escape.
std::wstring ShownName(std::wstring_view name) {
  std::wstring shown;
  for (const wchar_t c : name) shown += c == L'\0' ? std::wstring_view(L"\\0") : std::wstring_view(&c, 1);
  return shown;
}

std::wstring WindowsFolder() {
  PWSTR path = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Windows, 0, nullptr, &path))) folder = path;
  CoTaskMemFree(path);
  return folder;
}

// The name and meaning of a documented-meaning line "data=meaning".
std::wstring_view MeaningName(std::wstring_view line) {
  const size_t equals = line.find(L'=');
  return equals == std::wstring_view::npos ? std::wstring_view() : line.substr(0, equals);
}

std::wstring_view MeaningText(std::wstring_view line) {
  const size_t equals = line.find(L'=');
  return equals == std::wstring_view::npos ? std::wstring_view() : line.substr(equals + 1);
}

// A documented number: optional sign and decimal digits, nothing else.
template <typename T>
bool ParseDecimal(std::wstring_view text, T& number) {
  std::string ascii;
  for (const wchar_t c : text) {
    if (c > 0x7F) return false;
    ascii += static_cast<char>(c);
  }
  if (!ascii.empty() && ascii.front() == '+') ascii.erase(0, 1);
  if (ascii.empty() || ascii.front() == '+') return false;
  const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), number);
  return error == std::errc() && end == ascii.data() + ascii.size();
}

// Number data with its documented meanings; every matching line wraps the text, the last one
// outermost. -99 is what documentation uses for "no number", so it never has a meaning.
template <typename T>
std::wstring ApplyNumberMeanings(T value, const TMeanings* meanings, std::wstring text) {
  if (!meanings || value == -99) return text;
  for (const std::wstring& line : *meanings) {
    T documented = 0;
    if (ParseDecimal(MeaningName(line), documented) && documented == value) {
      std::wstring wrapped(MeaningText(line));
      wrapped += L" - ";
      wrapped += text;
      text = std::move(wrapped);
    }
  }
  return text;
}

std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// A module path that reaches over the network: registry data must never make us load one.
bool IsNetworkPath(const std::wstring& path) {
  const auto isSeparator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) return true;
  if (path.size() >= 2 && path[1] == L':') {
    const wchar_t root[] = {path[0], L':', L'\\', L'\0'};
    return GetDriveTypeW(root) == DRIVE_REMOTE;
  }
  return false;
}

std::vector<std::wstring_view> SplitPath(std::wstring_view path) {
  std::vector<std::wstring_view> parts;
  while (!path.empty()) {
    const size_t backslash = path.find(L'\\');
    const std::wstring_view part = path.substr(0, backslash);
    if (!part.empty()) parts.push_back(part);
    if (backslash == std::wstring_view::npos) break;
    path.remove_prefix(backslash + 1);
  }
  return parts;
}

// The physical name a key path would have, also when it does not exist yet: the name of its
// nearest existing ancestor with the missing components appended. Empty when unknown.
std::wstring PhysicalKeyName(TRootKey root, REGSAM view, std::wstring_view path) {
  const std::vector<std::wstring_view> parts = SplitPath(path);
  for (size_t count = parts.size(); count > 0; --count) {
    std::wstring prefix;
    for (size_t i = 0; i < count; ++i) {
      if (i) prefix += L'\\';
      prefix += parts[i];
    }
    HKEY key = nullptr;
    if (RegOpenKeyExW(RootKeyHandle(root), prefix.c_str(), 0, KEY_QUERY_VALUE | view, &key) !=
        ERROR_SUCCESS)
      continue;
    std::wstring name = RegistryKeyObjectName(key);
    RegCloseKey(key);
    if (name.empty()) return {};
    for (size_t i = count; i < parts.size(); ++i) {
      name += L'\\';
      name += parts[i];
    }
    return name;
  }
  // Nothing below the root exists: the root's name is the parent of any of its subkeys.
  wchar_t subKey[256];
  DWORD length = 256;
  if (RegEnumKeyExW(RootKeyHandle(root), 0, subKey, &length, nullptr, nullptr, nullptr, nullptr) !=
      ERROR_SUCCESS)
    return {};
  HKEY key = nullptr;
  if (RegOpenKeyExW(RootKeyHandle(root), subKey, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS)
    return {};
  std::wstring name = RegistryKeyObjectName(key);
  RegCloseKey(key);
  const size_t backslash = name.rfind(L'\\');
  if (backslash == std::wstring::npos) return {};
  name.resize(backslash);
  for (const std::wstring_view part : parts) {
    name += L'\\';
    name += part;
  }
  return name;
}

bool SameOpenKey(const TRegistry& a, const TRegistry& b) {
  if (a.CurrentKey() == b.CurrentKey()) return true;
  const std::wstring nameA = RegistryKeyObjectName(a.CurrentKey());
  const std::wstring nameB = RegistryKeyObjectName(b.CurrentKey());
  if (!nameA.empty() && !nameB.empty()) return SameRegistryName(nameA, nameB);
  return a.RootKey() == b.RootKey() && a.ViewFlags() == b.ViewFlags() &&
         SameRegistryName(ExcludeLeadingAndTrailingBackslash(a.CurrentPath()),
                          ExcludeLeadingAndTrailingBackslash(b.CurrentPath()));
}

// A value that was read, written to the target's open key under its raw type; with verify, the copy is read
// back and must equal it.
bool WriteValueCopy(TRegistry& target, std::wstring_view name, const TRegRawValue& value, bool verify) {
  try {
    target.WriteRawValue(name, value.RawType, value.Data.data(),
                         static_cast<DWORD>(value.Data.size()));
  } catch (const ERegistryException&) {
    return false;
  }
  if (!verify) return true;
  TRegRawValue copy;
  return target.ReadRawValue(name, copy) && copy == value;
}

// The value from the source's open key to the target's open key under its raw type; with
// verify, the copy is read back and must equal what was read.
bool CopyRawValue(TRegistry& source, TRegistry& target, std::wstring_view name, bool verify) {
  TRegRawValue value;
  return source.ReadRawValue(name, value) && WriteValueCopy(target, name, value, verify);
}

// One key of a tree that is copied: its path and what was read of it.
struct TCopiedKey {
  std::wstring path;    // leading backslash; every key but the first with a trailing one
  bool listed = false;  // its subkeys were listed whole
  std::vector<std::wstring> subKeys;
  bool read = false;  // its values were read whole
  std::vector<TRegNamedValue> values;
  bool link = false;  // a registry link: its copy is a link again, never a copy of what it leads to
};

// The keys of the subtree below `start`, breadth-first, each with its subkeys' names; complete is false when a
// key could not be opened or listed, so that its subtree is missing. With `itself`, each key is opened as itself:
// a registry link is listed as a key without subkeys, and what lies behind it is not walked.
std::vector<TCopiedKey> ListKeyTree(TRootKey root, REGSAM access, const std::wstring& start, bool& complete,
                                    bool itself) {
  complete = true;
  std::vector<TCopiedKey> keys;
  std::deque<std::wstring> queue{start};
  TRegistry walker(access);
  walker.SetRootKey(root);
  while (!queue.empty()) {
    TCopiedKey& key = keys.emplace_back();
    key.path = std::move(queue.front());
    queue.pop_front();
    if (key.path.empty() || key.path.front() != L'\\') key.path.insert(key.path.begin(), L'\\');
    if (!(itself ? walker.OpenKeyItself(key.path) : walker.OpenKey(key.path, false))) {
      complete = false;
      continue;
    }
    key.subKeys = walker.GetKeyNames();
    key.listed = walker.LastError() == ERROR_SUCCESS;
    if (!key.listed) complete = false;
    const std::wstring parent = IncludeTrailingBackslash(key.path);
    for (const std::wstring& name : key.subKeys) queue.push_back(parent + name + L'\\');
    walker.CloseKey();
  }
  return keys;
}

// Values in an order of their own, so that two reads of a key compare alike whatever order each listed them in.
std::vector<TRegNamedValue> SortedByName(std::vector<TRegNamedValue> values) {
  std::sort(values.begin(), values.end(),
            [](const TRegNamedValue& a, const TRegNamedValue& b) { return a.Name < b.Name; });
  return values;
}

bool SameValues(const std::vector<TRegNamedValue>& a, const std::vector<TRegNamedValue>& b) {
  if (a.size() != b.size()) return false;
  const std::vector<TRegNamedValue> sortedA = SortedByName(a), sortedB = SortedByName(b);
  return std::equal(
      sortedA.begin(), sortedA.end(), sortedB.begin(),
      [](const TRegNamedValue& x, const TRegNamedValue& y) { return x.Name == y.Name && x.Value == y.Value; });
}

// The path of the first key of a copied tree that is no longer what was read of it: gone, with other subkeys (one
// added, deleted or renamed, even in case alone) or with other values (one written, added, deleted or renamed).
// Every key of the tree is compared with its own reading, so nothing at any depth goes unseen; a key added below
// shows in its parent's subkeys. Empty when the whole tree is still what was read of it.
std::wstring FirstChangedKey(TRootKey root, REGSAM access, const std::vector<TCopiedKey>& keys) {
  TRegistry reader(access);
  reader.SetRootKey(root);
  for (const TCopiedKey& key : keys) {
    if (!key.listed && !key.read) continue;  // never read: nothing to compare with
    if (!reader.OpenKeyItself(key.path)) return key.path;
    bool same = true;
    if (key.listed) {
      const std::vector<std::wstring> subKeys = reader.GetKeyNames();
      same = reader.LastError() == ERROR_SUCCESS && subKeys == key.subKeys;
    }
    if (same && key.read) {
      const std::vector<TRegNamedValue> values = reader.GetValues();
      same = reader.LastError() == ERROR_SUCCESS && SameValues(values, key.values);
    }
    reader.CloseKey();
    if (!same) return key.path;
  }
  return {};
}

// The source of a move once all of it was copied, deleted from the bottom up: each key goes only while it is still
// what was copied from it, read again just before it goes (its values; a subkey added meanwhile keeps it from
// going), so that a change another program makes meanwhile is lost at most in the one key being deleted at that
// moment. A key that changed stays with the keys above it, and Changed() names it.
class TMovedSourceDeletion : public TKeyTreeDeletion {
 public:
  TMovedSourceDeletion(const std::vector<TCopiedKey>& keys, REGSAM viewFlags)
      : TKeyTreeDeletion(viewFlags), FKeys(keys), FFirstSubKey(keys.size()) {
    // Listed breadth-first: the subkeys of a key follow each other, after those of the keys before it.
    size_t next = 1;
    for (size_t i = 0; i < keys.size(); ++i) {
      FFirstSubKey[i] = next;
      next += keys[i].subKeys.size();
    }
  }
  // The keys found changed, deepest first.
  const std::vector<TKeyId>& Changed() const { return FChanged; }

 protected:
  bool PlannedSubKeys(TKeyId key, TSubKeys& subKeys) override {
    const std::vector<std::wstring>& names = FKeys[key].subKeys;
    for (size_t i = 0; i < names.size(); ++i) subKeys.emplace_back(names[i], FFirstSubKey[key] + i);
    return true;
  }
  bool MayDelete(TKeyId key, HKEY handle) override {
    LONG error = ERROR_SUCCESS;
    const std::vector<TRegNamedValue> values = EnumerateRegistryValues(handle, error);
    if (error == ERROR_SUCCESS && SameValues(values, FKeys[key].values)) return true;
    FChanged.push_back(key);
    return false;
  }
  void Grew(TKeyId key) override { FChanged.push_back(key); }

 private:
  const std::vector<TCopiedKey>& FKeys;
  std::vector<size_t> FFirstSubKey;
  std::vector<TKeyId> FChanged;
};

// The target a link gets where its copy goes: the same, but for a move whose source holds the key the link leads to,
// which then lies in the moved key's new place.
std::wstring CopiedLinkTarget(const std::wstring& target, bool move, const std::wstring& sourceName,
                              const std::wstring& destinationName) {
  if (!move || sourceName.empty() || destinationName.empty() || !IsSameOrAncestorKeyObject(sourceName, target))
    return target;
  // Both name the key from the registry's top, with or without a leading backslash; what follows the source's name
  // is the way from the moved key down to the target.
  const std::wstring below =
      ExcludeLeadingAndTrailingBackslash(target).substr(ExcludeLeadingAndTrailingBackslash(sourceName).size());
  return ExcludeTrailingBackslash(destinationName) + below;
}

// Appends two hex digits per byte, separated by commas, wrapping long lines the way every
// ".reg" tool does. `column` is the length of the line so far.
void AppendRegFileBytes(std::wstring& out, size_t column, const std::uint8_t* data, size_t size) {
  out.reserve(out.size() + size * 3 + (size / 25 + 1) * 5);
  for (size_t i = 0; i < size; ++i) {
    if (column > 76) {
      out += L"\\\r\n  ";
      column = 2;
    }
    out += kLowerHexDigits[data[i] >> 4];
    out += kLowerHexDigits[data[i] & 0xF];
    column += 2;
    if (i + 1 < size) {
      out += L',';
      ++column;
    }
  }
}

// Quoted names and strings escape what would end the quote or the line.
void AppendEscaped(std::wstring& out, std::wstring_view text) {
  for (const wchar_t c : text) {
    switch (c) {
      case L'\\':
      case L'"':
        out += L'\\';
        out += c;
        break;
      case L'\n':
        out += L"\\n";
        break;
      case L'\r':
        out += L"\\r";
        break;
      default:
        out += c;
        break;
    }
  }
}

// String data that a quoted ".reg" string gives back unchanged: whole UTF-16 units ending in
// the one terminating NUL, which every reader adds to the quoted text, with no NUL before it and
// no line break (which the other tools read back in different ways).
bool StringDataAsText(const std::uint8_t* data, size_t size, std::wstring& text) {
  if (size < sizeof(wchar_t) || size % sizeof(wchar_t) != 0) return false;
  text.assign(size / sizeof(wchar_t), L'\0');
  std::memcpy(text.data(), data, size);
  if (text.back() != L'\0') return false;
  text.pop_back();
  return text.find_first_of(std::wstring_view(L"\0\r\n", 3)) == std::wstring::npos;
}

std::wstring KeyHeaderPath(std::wstring_view keyPath) {
  return ExcludeTrailingBackslash(IncludeLeadingBackslash(keyPath));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Raw values, views, key lists, copies and multi-strings

void TRegistryEnhanced::ReadDataToStream(std::wstring_view name, std::vector<std::uint8_t>& stream,
                                         TRegDataType& dataType) {
  TRegRawValue value;
  if (!ReadRawValue(name, value)) {
    stream.clear();
    return;
  }
  stream = std::move(value.Data);
  dataType = RegDataTypeFromRaw(value.RawType);
}

void TRegistryEnhanced::WriteDataFromStream(std::wstring_view name,
                                            const std::vector<std::uint8_t>& stream,
                                            TRegDataType dataType) {
  try {
    PutData(name, stream.data(), static_cast<int>(stream.size()), dataType);
  } catch (const ERegistryException&) {
    // Callers check the result by reading the value back where it matters.
  }
}

void TRegistryEnhanced::WriteRawDataFromStream(std::wstring_view name,
                                               const std::vector<std::uint8_t>& stream,
                                               DWORD rawType) {
  WriteRawValue(name, rawType, stream.data(), static_cast<DWORD>(stream.size()));
}

REGSAM TRegistryEnhanced::ViewAccessFlag(bool use64BitView) {
  return use64BitView ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
}

void TRegistryEnhanced::GetKeyPathsRecursive(std::vector<std::wstring>& paths) {
  bool complete = true;
  for (TCopiedKey& key : ListKeyTree(RootKey(), Access(), CurrentPath(), complete, false))
    paths.push_back(std::move(key.path));
}

bool TRegistryEnhanced::CopyValue(TRegistry& target, std::wstring_view name, bool move) {
  if (!CopyRawValue(*this, target, name, move)) return false;
  // Moving a value onto itself leaves it where it is.
  if (!move || SameOpenKey(*this, target)) return true;
  return DeleteValue(name);
}

bool TRegistryEnhanced::CopyValues(TRegistry& target, bool move) {
  const std::vector<std::wstring> names = GetValueNames();
  bool result = LastError() == ERROR_SUCCESS;
  for (const std::wstring& name : names)
    if (!CopyValue(target, name, move)) result = false;
  return result;
}

bool TRegistryEnhanced::CopyKey(TRootKey targetRoot, std::wstring_view targetPath, bool move) {
  return CopyKey(targetRoot, targetPath, move, ViewFlags());
}

bool TRegistryEnhanced::CopyKey(TRootKey targetRoot, std::wstring_view targetPath, bool move, REGSAM targetView,
                                TCopyKeyReport* report) {
  TCopyKeyReport unused;
  if (!report) report = &unused;
  *report = {};
  const std::wstring sourcePath = IncludeLeadingBackslash(CurrentPath());
  const std::wstring target = ExcludeTrailingBackslash(IncludeLeadingBackslash(targetPath));
  const size_t prefixLength = IncludeTrailingBackslash(sourcePath).size();
  targetView &= KEY_WOW64_32KEY | KEY_WOW64_64KEY;
  // The source as itself: a source that is a link is moved or copied as the link.
  TRegistry itself(KEY_READ | ViewFlags());
  itself.SetRootKey(RootKey());
  if (!itself.OpenKeyItself(sourcePath)) return false;
  const std::wstring sourceName = RegistryKeyObjectName(itself.CurrentKey());
  const std::wstring targetName = move ? PhysicalKeyName(targetRoot, targetView, target) : std::wstring();

  if (move) {
    // Deleting a source that holds its own copy would lose both; so would moving a root.
    if (ExcludeLeadingAndTrailingBackslash(sourcePath).empty()) return false;
    if (!sourceName.empty() && !targetName.empty()) {
      if (IsSameOrBelowRegistryPath(targetName, sourceName)) return false;
    } else if (targetRoot == RootKey() && targetView == ViewFlags() && IsSameOrBelowRegistryPath(target, sourcePath)) {
      return false;
    }
  }

  // Set before anything is read, so that whatever changes below the source from here on is seen, also what a
  // second reading could not tell from what was read first.
  const std::unique_ptr<TRegistryKeyWatch> watch =
      move ? std::make_unique<TRegistryKeyWatch>(itself.CurrentKey(), true) : nullptr;
  // Each key as itself: a link inside the source is copied as a link, and nothing behind it is walked.
  bool complete = true;
  std::vector<TCopiedKey> keys = ListKeyTree(RootKey(), Access(), sourcePath, complete, true);

  bool result = true;
  TRegistryEnhanced source(Access());
  source.SetRootKey(RootKey());
  for (TCopiedKey& key : keys) {
    if (!source.OpenKeyItself(key.path)) {
      complete = false;
      continue;
    }
    key.values = source.GetValues();
    key.read = source.LastError() == ERROR_SUCCESS;
    if (!key.read) result = false;
    const auto linkValue = std::find_if(key.values.begin(), key.values.end(), IsLinkTargetValue);
    key.link = linkValue != key.values.end() &&
               IsRegistryLink(source.CurrentKey(), RootKeyHandle(RootKey()), key.path, ViewFlags());
    TRegistryEnhanced destination(((Access() & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY)) | targetView) |
                                  kWriteAccess);
    destination.SetRootKey(targetRoot);
    const std::wstring copyPath = target + key.path.substr(prefixLength - 1);
    bool opened = false;
    if (key.link) {
      const LONG code =
          CreateRegistryLink(RootKeyHandle(targetRoot), ExcludeTrailingBackslash(copyPath), targetView,
                             CopiedLinkTarget(LinkTargetOf(linkValue->Value), move, sourceName, targetName));
      opened = code == ERROR_SUCCESS && destination.OpenKeyItself(copyPath);
      // Never a copy of what it leads to in its place: the copy lacks the link, and the user learns which.
      if (code != ERROR_SUCCESS) {
        result = false;
        if (report->Message.empty())
          report->Message = L"the registry link \"" + KeyDisplayPath(RootKey(), key.path) +
                            L"\" could not be made again at \"" + KeyDisplayPath(targetRoot, copyPath) + L"\": " +
                            platform::SystemErrorText(static_cast<DWORD>(code));
      }
    } else {
      opened = destination.OpenKey(copyPath, true);
    }
    if (opened) {
      for (const TRegNamedValue& value : key.values)
        if (!(key.link && &value == &*linkValue) && !WriteValueCopy(destination, value.Name, value.Value, move))
          result = false;
    } else {
      complete = false;
    }
    source.CloseKey();
  }

  if (!move) {
    // Keys that could not be made are skipped, but a copy of which not even the top key exists copied
    // nothing, and must not pass for a duplicate.
    TRegistry probe(KEY_READ | targetView);
    probe.SetRootKey(targetRoot);
    return result && probe.OpenKeyItself(target);
  }
  // The source goes only when what was copied is still the whole of it, and all of it arrived: another program
  // may have added, renamed, written or deleted something in it meanwhile, at any depth, which deleting the source
  // would lose. Then the source stays, beside what was copied, and the report says so (also when the change made
  // a key fail to copy). Only a watch that saw something (or none that could watch) needs the whole source read
  // again to name the key; the deletion below checks each key once more anyway.
  const bool seen = !watch->Watching() || watch->Changed();
  const std::wstring changed = seen ? FirstChangedKey(RootKey(), Access(), keys) : std::wstring();
  const bool somewhere = changed.empty() && watch->Changed();
  const std::wstring shownSource = KeyDisplayPath(RootKey(), sourcePath);
  const std::wstring shownTarget = KeyDisplayPath(targetRoot, target);
  if (!changed.empty() || somewhere) {
    // Said the same after a drop and after a rename: both copy the key before they delete it.
    const std::wstring copied = L" was being copied to \"" + shownTarget + L"\", so ";
    report->ChangedKey = KeyDisplayPath(RootKey(), somewhere ? sourcePath : changed);
    report->Message = somewhere ? L"something in \"" + shownSource + L"\" changed while it" + copied + L"it"
                      : report->ChangedKey == shownSource
                          ? L"\"" + shownSource + L"\" changed while it" + copied + L"it"
                          : L"\"" + report->ChangedKey + L"\" changed while \"" + shownSource + L"\"" + copied + L"\"" +
                                shownSource + L"\"";
    report->Message += L" was kept where it is; the copy may lack that change.";
    return false;
  }
  if (!result || !complete) return false;
  itself.CloseKey();
  TMovedSourceDeletion deletion(keys, ViewFlags());
  if (deletion.Run(RootKeyHandle(RootKey()), sourcePath)) return true;
  if (deletion.Changed().empty())
    return Check(deletion.Error() != ERROR_SUCCESS ? deletion.Error() : ERROR_ACCESS_DENIED);
  // What changed while the source was being deleted stays where it is, with the keys above it.
  report->PartlyDeleted = true;
  report->ChangedKey = KeyDisplayPath(RootKey(), keys[deletion.Changed().front()].path);
  const size_t others = deletion.Changed().size() - 1;
  const std::wstring moved = L" was being moved to \"" + shownTarget + L"\", so ";
  if (others == 0 && report->ChangedKey == shownSource)
    report->Message = L"\"" + shownSource + L"\" changed while it" + moved + L"it was kept where it is";
  else if (others == 0)
    report->Message = L"\"" + report->ChangedKey + L"\" changed while \"" + shownSource + L"\"" + moved +
                      L"it was kept where it is with the keys above it";
  else
    report->Message = L"\"" + report->ChangedKey + L"\" and " + std::to_wstring(others) +
                      (others == 1 ? L" other key" : L" other keys") + L" changed while \"" + shownSource + L"\"" +
                      moved + L"they were kept where they are with the keys above them";
  report->Message += L"; the copy may lack that change.";
  return false;
}

void RegValueToLines(std::wstring_view name, const TRegRawValue& value, std::vector<std::wstring>& lines) {
  lines.clear();
  if (value.Data.empty()) return;
  if (value.RawType != REG_MULTI_SZ) throw ERegistryException(TRegistry::InvalidDataTypeMessage(name));
  std::wstring text(value.Data.size() / sizeof(wchar_t), L'\0');
  std::memcpy(text.data(), value.Data.data(), text.size() * sizeof(wchar_t));
  // Two of the trailing NULs end the list; a remaining one ends the last line.
  for (int i = 0; i < 2 && !text.empty() && text.back() == L'\0'; ++i) text.pop_back();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(L'\0', start);
    if (end == std::wstring::npos) end = text.size();
    lines.emplace_back(text, start, end - start);
    start = end + 1;
  }
}

void TRegistryEnhanced::ReadMultiString(std::wstring_view name, std::vector<std::wstring>& lines) {
  lines.clear();
  TRegRawValue value;
  if (!ReadRawValue(name, value)) {
    // A missing value has no lines; any other failure must not pass for an empty value.
    if (LastError() == ERROR_FILE_NOT_FOUND) return;
    throw ERegistryException(FailedToGetDataMessage(name), LastError());
  }
  RegValueToLines(name, value, lines);
}

std::vector<std::uint8_t> MultiStringBytes(const std::vector<std::wstring>& lines) {
  // Every line ends with a NUL and one empty string ends the list, as every reader of the type expects;
  // no lines at all are the empty string twice.
  std::wstring data;
  for (const std::wstring& line : lines) {
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == L'\r' && i + 1 < line.size() && line[i + 1] == L'\n') {
        data += L'\0';  // a line break inside a line starts another string
        ++i;
      } else {
        data += line[i];
      }
    }
    data += L'\0';
  }
  data += L'\0';
  if (data.size() < 2) data += L'\0';
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  return std::vector<std::uint8_t>(bytes, bytes + data.size() * sizeof(wchar_t));
}

void TRegistryEnhanced::WriteMultiString(std::wstring_view name, const std::vector<std::wstring>& lines) {
  const std::vector<std::uint8_t> data = MultiStringBytes(lines);
  WriteRawValue(name, REG_MULTI_SZ, data.data(), static_cast<DWORD>(data.size()));
}

// ---------------------------------------------------------------------------------------------
// Value texts

std::wstring TRegistryEnhanced::DataTypeToText(std::wstring_view, const TRegDataInfo& info) {
  switch (info.RegData) {
    case rdString: return L"REG_SZ";
    case rdExpandString: return L"REG_EXPAND_SZ";
    case rdBinary: return L"REG_BINARY";
    case rdInteger: return L"REG_DWORD";
    case rdIntegerBigEndian: return L"REG_DWORD_BIG_ENDIAN";
    case rdLink: return L"REG_LINK";
    case rdMultiString: return L"REG_MULTI_SZ";
    case rdResourceList: return L"REG_RESOURCE_LIST";
    case rdFullResourceDescriptor: return L"REG_FULL_RESOURCE_DESCRIPTOR";
    case rdResourceRequirementList: return L"REG_RESOURCE_REQUIREMENTS_LIST";
    case rdInt64: return L"REG_QWORD";
    default: return L"?";
  }
}

std::wstring TRegistryEnhanced::FormatValueData(std::wstring_view name, const TRegDataInfo& info,
                                                const TMeanings* meanings) {
  TRegRawValue value;
  if (!ReadRawValue(name, value)) {
    // Texts and lines of a value that cannot be read are empty; a number cannot be had at all.
    switch (info.RegData) {
      case rdString:
      case rdExpandString:
      case rdMultiString: break;
      case rdInteger:
      case rdInt64: throw ERegistryException(FailedToGetDataMessage(name), LastError());
      default: return L"failure to read data";
    }
  }
  return FormatRawValueData(name, info, value, meanings);
}

std::wstring FormatRawValueData(std::wstring_view name, const TRegDataInfo& info, const TRegRawValue& value,
                                const TMeanings* meanings) {
  switch (info.RegData) {
    case rdString:
    case rdExpandString: return FormatStringData(meanings, RegValueToString(name, value));
    case rdInteger: return FormatDWordData(RegValueToInteger(name, value), meanings);
    case rdInt64: return FormatQWordData(RegValueToInt64(name, value), meanings);
    case rdMultiString: {
      std::vector<std::wstring> lines;
      RegValueToLines(name, value, lines);
      if (lines.size() == 1 && lines.front().empty()) return L"\"\"";
      std::wstring text;
      for (size_t i = 0; i < lines.size(); ++i) {
        if (i) text += L'\t';
        const std::wstring& line = lines[i];
        if (line.find_first_of(L"\"\t") == std::wstring::npos) {
          text += line;
          continue;
        }
        text += L'"';
        for (const wchar_t c : line) {
          if (c == L'"') text += L'"';
          text += c;
        }
        text += L'"';
      }
      return text;
    }
    default: {
      // The bytes are read into a buffer of the size the data info gave: a value that grew since does not fit.
      if (value.Data.size() > static_cast<size_t>(std::max(info.DataSize, 0))) return L"failure to read data";
      std::wstring text;
      text.reserve(value.Data.size() * 2);
      for (const std::uint8_t byte : value.Data) text += ByteToHexW(byte);
      return text;
    }
  }
}

std::wstring FormatListedValueData(std::wstring_view name, const TRegRawValue& value, const TMeanings* meanings) {
  TRegDataInfo info;
  info.RegData = RegDataTypeFromRaw(value.RawType);
  info.DataSize = static_cast<int>(value.Data.size());
  try {
    return FormatRawValueData(name, info, value, meanings);
  } catch (const ERegistryException&) {
    return L"failure to read data";
  }
}

std::wstring FormatStringData(const TMeanings* meanings, std::wstring_view data) {
  std::wstring text(data);
  if (meanings) {
    for (const std::wstring& line : *meanings) {
      if (SameTextIgnoringCase(MeaningName(line), data)) {
        text = std::wstring(MeaningText(line)) + L" - " + std::wstring(data);
        break;
      }
    }
  }
  ResolveMuiStringReference(text, data);
  ResolveInfStringReference(data, text);
  return text;
}

std::wstring FormatDWordData(std::int32_t value, const TMeanings* meanings) {
  return ApplyNumberMeanings(value, meanings,
                             L"0x" + Widen(DWordToHex(static_cast<std::uint32_t>(value))) + L" (" +
                                 std::to_wstring(value) + L")");
}

std::wstring FormatQWordData(std::int64_t value, const TMeanings* meanings) {
  return ApplyNumberMeanings(value, meanings,
                             L"0x" + Widen(Int64ToHex(static_cast<std::uint64_t>(value))) + L" (" +
                                 std::to_wstring(value) + L")");
}

struct TIndirectStringScope::Cache {
  std::unordered_map<std::wstring, std::optional<std::wstring>> strings;  // by the whole reference
  std::unordered_map<std::wstring, HMODULE> modules;                      // nullptr: did not load
};

namespace {

thread_local TIndirectStringScope* currentIndirectStrings = nullptr;

// The string table entry that "@module,-number" names; nothing when there is none.
std::optional<std::wstring> ReadMuiString(std::wstring_view data, size_t comma, std::wstring_view digits,
                                          TIndirectStringScope::Cache* cache) {
  try {
    std::wstring module(data.substr(1, comma - 1));
    constexpr std::wstring_view kSystemRoot = L"%SystemRoot%";
    for (size_t i = 0; i + kSystemRoot.size() <= module.size(); ++i) {
      if (SameTextIgnoringCase(std::wstring_view(module).substr(i, kSystemRoot.size()), kSystemRoot)) {
        module.replace(i, kSystemRoot.size(), WindowsFolder());
        break;
      }
    }
    std::int32_t number = 0;
    if (!ParseDecimal(digits, number)) return std::nullopt;
    if (IsNetworkPath(module)) return std::nullopt;
    HMODULE library = nullptr;
    bool known = false;
    if (cache) {
      if (auto loaded = cache->modules.find(module); loaded != cache->modules.end()) {
        library = loaded->second;
        known = true;
      }
    }
    if (!known) {
      // No "insert a disk" box for a module on a removable drive; per thread, as searches
      // format values on their own threads.
      DWORD oldMode = 0;
      SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode);
      library = LoadLibraryExW(module.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
      SetThreadErrorMode(oldMode, nullptr);
      if (cache) cache->modules.emplace(module, library);
    }
    if (!library) return std::nullopt;
    wchar_t buffer[1024];
    const int length = LoadStringW(library, static_cast<UINT>(number), buffer, 1024);
    if (!cache) FreeLibrary(library);
    if (length <= 0) return std::nullopt;
    return std::wstring(buffer, static_cast<size_t>(length));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

TIndirectStringScope::TIndirectStringScope()
    : FCache(std::make_unique<Cache>()), FOuter(currentIndirectStrings) {
  currentIndirectStrings = this;
}

TIndirectStringScope::~TIndirectStringScope() {
  currentIndirectStrings = FOuter;
  for (const auto& [path, module] : FCache->modules)
    if (module) FreeLibrary(module);
}

bool ResolveMuiStringReference(std::wstring& text, std::wstring_view data) {
  // "@module,-number": no comma in the module path, decimal digits to the end.
  if (data.empty() || data.front() != L'@') return false;
  const size_t comma = data.find(L',');
  if (comma == std::wstring_view::npos || comma + 1 >= data.size() || data[comma + 1] != L'-')
    return false;
  const std::wstring_view digits = data.substr(comma + 2);
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
    return false;
  std::optional<std::wstring> resource;
  if (TIndirectStringScope* scope = currentIndirectStrings) {
    auto& strings = scope->FCache->strings;
    auto found = strings.find(std::wstring(data));
    if (found == strings.end())
      found = strings.emplace(std::wstring(data), ReadMuiString(data, comma, digits, scope->FCache.get())).first;
    resource = found->second;
  } else {
    resource = ReadMuiString(data, comma, digits, nullptr);
  }
  if (!resource) return false;
  text = L"\"" + *resource + L"\" (" + text + L")";
  return true;
}

bool ResolveInfStringReference(std::wstring_view data, std::wstring& text) {
  // "@file.ext,%key%;anything without a dollar sign": the file name has neither backslash nor
  // dot, the extension is lower-case letters.
  if (data.empty() || data.front() != L'@') return false;
  const size_t dot = data.find(L'.', 1);
  if (dot == std::wstring_view::npos || dot == 1) return false;
  const std::wstring_view fileName = data.substr(1, dot - 1);
  if (fileName.find(L'\\') != std::wstring_view::npos) return false;
  size_t position = dot + 1;
  while (position < data.size() && data[position] >= L'a' && data[position] <= L'z') ++position;
  if (position == dot + 1 || position + 1 >= data.size() || data[position] != L',' ||
      data[position + 1] != L'%')
    return false;
  const std::wstring_view file = data.substr(1, position - 1);
  const size_t keyStart = position + 2;
  const size_t keyEnd = data.find(L'%', keyStart);
  if (keyEnd == std::wstring_view::npos || keyEnd == keyStart || keyEnd + 1 >= data.size() ||
      data[keyEnd + 1] != L';')
    return false;
  if (data.find(L'$', keyEnd + 2) != std::wstring_view::npos) return false;
  try {
    const std::wstring path = WindowsFolder() + L"\\inf\\" + std::wstring(file);
    const std::wstring key(data.substr(keyStart, keyEnd - keyStart));
    std::vector<wchar_t> buffer(1024);
    DWORD length = 0;
    for (;;) {
      length = GetPrivateProfileStringW(L"strings", key.c_str(), L"", buffer.data(),
                                        static_cast<DWORD>(buffer.size()), path.c_str());
      if (length + 1 < buffer.size() || buffer.size() >= 65536) break;
      buffer.resize(buffer.size() * 2);
    }
    text = std::wstring(buffer.data(), length) + L" (" + text + L")";
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// ---------------------------------------------------------------------------------------------
// The ".reg" writer

void FormatRegFileLine(std::wstring_view name, DWORD rawType, const std::uint8_t* data,
                       size_t size, std::wstring& line) {
  const size_t lineStart = line.size();
  line += L'"';
  AppendEscaped(line, name);
  line += L"\"=";
  std::wstring text;
  if (rawType == REG_SZ && StringDataAsText(data, size, text)) {
    line += L'"';
    AppendEscaped(line, text);
    line += L'"';
    return;
  }
  if (rawType == REG_DWORD && size == sizeof(DWORD)) {
    DWORD number = 0;
    std::memcpy(&number, data, sizeof(number));
    line += L"dword:";
    for (int shift = 28; shift >= 0; shift -= 4) line += kLowerHexDigits[(number >> shift) & 0xF];
    return;
  }
  if (rawType == REG_BINARY) {
    line += L"hex:";
  } else {
    line += L"hex(";
    wchar_t digits[9];
    int count = 0;
    DWORD type = rawType;
    do {
      digits[count++] = kLowerHexDigits[type & 0xF];
      type >>= 4;
    } while (type);
    while (count) line += digits[--count];
    line += L"):";
  }
  AppendRegFileBytes(line, line.size() - lineStart, data, size);
}

std::wstring TRegistryEnhanced::ValueToRegFileLine(std::wstring_view name) {
  TRegRawValue value;
  if (!ReadRawValue(name, value))
    throw ERegistryException(FailedToGetDataMessage(name), LastError());
  std::wstring line;
  FormatRegFileLine(name, value.RawType, value.Data.data(), value.Data.size(), line);
  return line;
}

// Walks a subtree with one enumeration call per value (name, type and data at once) and relative opens, so an
// export costs no more registry round trips than reading the tree. What lies behind a registry link is written
// under the link's own path, as the tree shows it, unless the link leads back to a key on the way down to it (one
// of the keys above it, those above the exported key included): walked again, such a link would never end. Each
// key is opened as itself (a link as the link), which costs nothing more, and a link shows itself by the value
// naming its target, which the walk reads anyway; only a key holding that value is asked more.
class TRegistryEnhancedVersion5File::Exporter {
 public:
  Exporter(TRegistryEnhancedVersion5File& file, TRootKey root, REGSAM access, bool recursive)
      : FFile(file),
        FRootName(RootKeyToLongName(root)),
        FRoot(RootKeyHandle(root)),
        FAccess(access),
        FRecursive(recursive) {}

  // Exports the key at path (with a leading and without a trailing backslash; empty for the root itself).
  void Export(const std::wstring& path) {
    if (path.empty()) {
      Begin(path);
      HKEY key = nullptr;
      const LONG code = RegOpenKeyExW(FRoot, L"", 0, FAccess, &key);
      WriteHeader(path);
      if (code != ERROR_SUCCESS) {
        Fail(path, platform::SystemErrorText(code));
        return;
      }
      if (FRecursive) FindTheRoot(key);
      ExportOpenKey(key, path);
      if (key != FRoot) RegCloseKey(key);
      return;
    }
    if (FRecursive) FindTheWayDown(path);
    ExportKeyAt(FRoot, path.c_str() + 1, path);
  }

  void Fail(const std::wstring& path, const std::wstring& reason) {
    FFile.FFailures.push_back(FRootName + path + L": " + reason);
  }

 private:
  // A key on the way down whose object name is known, and the length of its path as the file names it; the keys
  // below it, down to the next one, lie in it under the names that follow in the path.
  struct WayPoint {
    std::wstring objectName;
    size_t pathLength;
  };

  // A root's handle is no key's and has no name to ask for: a key below it says where it is.
  void FindTheRoot(HKEY root) {
    wchar_t name[256];
    DWORD length = 256;
    HKEY key = nullptr;
    if (RegEnumKeyExW(root, 0, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
        OpenKeyItself(root, std::wstring_view(name, length), FAccess, key) != ERROR_SUCCESS)
      return;
    std::wstring below = RegistryKeyObjectName(key);
    RegCloseKey(key);
    const size_t backslash = below.rfind(L'\\');
    if (backslash != std::wstring::npos && backslash > 0) FWay.push_back({below.substr(0, backslash), 0});
  }

  // The keys above the exported one: a link below it that leads to one of them would lead back to it.
  void FindTheWayDown(const std::wstring& path) {
    FindTheRoot(FRoot);
    for (size_t end = path.find(L'\\', 1); end != std::wstring::npos; end = path.find(L'\\', end + 1)) {
      HKEY key = nullptr;
      if (RegOpenKeyExW(FRoot, path.substr(1, end - 1).c_str(), 0, FAccess, &key) != ERROR_SUCCESS) continue;
      std::wstring name = RegistryKeyObjectName(key);
      RegCloseKey(key);
      if (!name.empty()) FWay.push_back({std::move(name), end});
    }
  }

  // Exports the key that subPath names below parent, which the file names path.
  void ExportKeyAt(HKEY parent, const wchar_t* subPath, const std::wstring& path) {
    Begin(path);
    HKEY key = nullptr;
    const LONG code =
        FRecursive ? OpenKeyItself(parent, subPath, FAccess, key) : RegOpenKeyExW(parent, subPath, 0, FAccess, &key);
    if (code != ERROR_SUCCESS) {
      WriteHeader(path);
      Fail(path, platform::SystemErrorText(code));
      return;
    }
    const size_t mark = FFile.FText.size();
    WriteHeader(path);
    const Place place{parent, subPath};
    if (ExportValues(key, path, FRecursive ? &place : nullptr)) {
      FFile.WriteEmptyLine();
      if (FRecursive) ExportSubkeys(key, path);
      RegCloseKey(key);
      return;
    }
    // A link: what was written of its own values goes.
    FFile.FText.resize(mark);
    RegCloseKey(key);
    ExportLink(parent, subPath, path, FLinkTarget);
  }

  void ExportLink(HKEY parent, const wchar_t* subPath, const std::wstring& path, const std::wstring& target) {
    HKEY key = nullptr;
    const LONG code = RegOpenKeyExW(parent, subPath, 0, FAccess, &key);
    if (code != ERROR_SUCCESS) {
      const std::wstring reason =
          L"a registry link to " + target + L", which cannot be opened: " + platform::SystemErrorText(code);
      Comment(FRootName + path + L" is not written: it is " + reason);
      Fail(path, reason);
      return;
    }
    std::wstring objectName = RegistryKeyObjectName(key);
    std::wstring above;
    if (objectName.empty() || OnTheWayDown(objectName, path, above)) {
      RegCloseKey(key);
      Comment(FRootName + path + L" is not written: it is a registry link to " +
              (objectName.empty() ? target + L", where it leads cannot be told" : above + L", a key above it"));
      return;
    }
    WriteHeader(path);
    FWay.push_back({std::move(objectName), path.size()});
    ExportOpenKey(key, path);
    FWay.pop_back();
    RegCloseKey(key);
  }

  // Whether the key of objectName is one of the keys on the way down to the link at path, or lies above one of
  // them; shown is the key as the file would name it, or its object name where the way down does not pass it.
  bool OnTheWayDown(const std::wstring& objectName, const std::wstring& path, std::wstring& shown) const {
    const size_t parentEnd = path.rfind(L'\\');
    bool found = false;
    for (size_t i = FWay.size(); i-- > 0;) {
      const WayPoint& point = FWay[i];
      // The deepest key on the way down that lies in this point's key.
      const size_t end =
          i + 1 < FWay.size() ? std::max(point.pathLength, path.rfind(L'\\', FWay[i + 1].pathLength - 1)) : parentEnd;
      const std::wstring deepest = point.objectName + path.substr(point.pathLength, end - point.pathLength);
      if (!IsSameOrAncestorKeyObject(objectName, deepest)) continue;
      found = true;
      // Above this point's key: one further up may name it.
      if (objectName.size() < point.objectName.size()) {
        shown = objectName;
        continue;
      }
      shown = FRootName + path.substr(0, point.pathLength + objectName.size() - point.objectName.size());
      return true;
    }
    return found;
  }

  // Writes the values and the subtree of an open key whose header is written.
  void ExportOpenKey(HKEY key, const std::wstring& path) {
    ExportValues(key, path);
    FFile.WriteEmptyLine();
    if (FRecursive) ExportSubkeys(key, path);
  }

  void ExportSubkeys(HKEY key, const std::wstring& path) {
    for (const std::wstring& name : SubKeyNames(key, path)) {
      if (FFile.FProgress.Cancelled()) return;
      const std::wstring childPath = path + L'\\' + name;
      if (HasLineBreak(name) || HasNul(name)) {
        Fail(ShownName(childPath), HasNul(name) ? L"its name holds a NUL character" : L"its name holds a line break");
        continue;
      }
      ExportKeyAt(key, name.c_str(), childPath);
    }
  }

  // Each key begins with what was written so far going into the file, once that has grown large.
  void Begin(const std::wstring& path) {
    FFile.Flush(false);
    FFile.FProgress.KeyBegun(FRootName, path, FFile.FWritten + FFile.FText.size() * sizeof(wchar_t));
  }

  void WriteHeader(const std::wstring& path) {
    std::wstring& text = FFile.FText;
    text += L'[';
    text += FRootName;
    text += path;
    text += L"]\r\n";
  }

  // A line that every reader skips; nothing in it may end it early.
  void Comment(const std::wstring& text) {
    std::wstring& out = FFile.FText;
    out += L"; ";
    for (const wchar_t c : text) out += c < L' ' ? L' ' : c;
    out += kLineEnd;
  }

  // Where a key opened as itself lies, so that it can be told whether it is a link.
  struct Place {
    HKEY parent;
    const wchar_t* subPath;
  };

  // Writes the value lines of an open key; false, leaving off, when the key was opened as itself at `itself` and
  // is a link, whose one value names where it leads.
  bool ExportValues(HKEY key, const std::wstring& path, const Place* itself = nullptr) {
    std::wstring& text = FFile.FText;
    for (DWORD index = 0;;) {
      DWORD nameLength = static_cast<DWORD>(FName.size());
      DWORD dataLength = static_cast<DWORD>(FData.size());
      DWORD type = REG_NONE;
      const LONG code = RegEnumValueW(key, index, FName.data(), &nameLength, nullptr, &type,
                                      FData.data(), &dataLength);
      if (code == ERROR_MORE_DATA && FData.size() < (1u << 30)) {  // names always fit
        FData.resize(std::max<size_t>(dataLength, FData.size() * 2));
        continue;
      }
      if (code == ERROR_NO_MORE_ITEMS) break;
      if (code != ERROR_SUCCESS) {
        Fail(path, L"values could not be listed: " + platform::SystemErrorText(code));
        break;
      }
      const std::wstring_view name(FName.data(), nameLength);
      ++index;
      if (itself && type == REG_LINK && IsLink(key, *itself, name, dataLength)) return false;
      if (HasNul(name)) {
        Fail(path, L"the value \"" + ShownName(name) + L"\" is left out: its name holds a NUL character");
        continue;
      }
      FormatRegFileLine(name, type, FData.data(), dataLength, text);
      text += kLineEnd;
    }
    return true;
  }

  // Whether a key opened as itself is a link, told by the value it holds that was just read; keeps the target.
  bool IsLink(HKEY key, const Place& place, std::wstring_view name, DWORD dataLength) {
    const TRegNamedValue value{std::wstring(name), {REG_LINK, {FData.begin(), FData.begin() + dataLength}}};
    if (!IsLinkTargetValue(value) ||
        !IsRegistryLink(key, place.parent, place.subPath, FAccess & (KEY_WOW64_32KEY | KEY_WOW64_64KEY)))
      return false;
    FLinkTarget = LinkTargetOf(value.Value);
    return true;
  }

  std::vector<std::wstring> SubKeyNames(HKEY key, const std::wstring& path) {
    LONG error = ERROR_SUCCESS;
    std::vector<std::wstring> names = EnumerateRegistryNames(key, false, error);
    if (error != ERROR_SUCCESS)
      Fail(path, L"subkeys could not be listed: " + platform::SystemErrorText(error));
    return names;
  }

  TRegistryEnhancedVersion5File& FFile;
  std::wstring FRootName;
  HKEY FRoot;
  REGSAM FAccess;
  bool FRecursive;
  std::vector<WayPoint> FWay;
  // The target of the last link met.
  std::wstring FLinkTarget;
  // The longest value name the registry allows; data grows to the largest value met.
  std::vector<wchar_t> FName = std::vector<wchar_t>(16384);
  std::vector<std::uint8_t> FData = std::vector<std::uint8_t>(65536);
};

std::wstring TRegistryExportProgress::Key() const {
  const std::lock_guard<std::mutex> lock(FKeyLock);
  FKeyWanted.store(true, std::memory_order_relaxed);
  return FKey;
}

void TRegistryExportProgress::KeyBegun(const std::wstring& rootName, const std::wstring& path,
                                       unsigned long long bytes) {
  FKeys.fetch_add(1, std::memory_order_relaxed);
  FBytes.store(bytes, std::memory_order_relaxed);
  if (!FKeyWanted.load(std::memory_order_relaxed)) return;
  const std::lock_guard<std::mutex> lock(FKeyLock);
  FKey = rootName;
  FKey += path;
  FKeyWanted.store(false, std::memory_order_relaxed);
}

TRegistryEnhancedVersion5File::~TRegistryEnhancedVersion5File() {
  Discard();
}

void TRegistryEnhancedVersion5File::WriteHeader() { WriteBOMAndHeader(); }

void TRegistryEnhancedVersion5File::WriteBOMAndHeader() {
  FText += L'\xFEFF';  // FF FE in UTF-16LE
  FText += L"Windows Registry Editor Version 5.00\r\n\r\n";
}

void TRegistryEnhancedVersion5File::WriteKeyHeader(TRootKey root, std::wstring_view keyPath) {
  FText += L'[';
  FText += RootKeyToLongName(root);
  FText += KeyHeaderPath(keyPath);
  FText += L"]\r\n";
}

void TRegistryEnhancedVersion5File::WriteValueLine(std::wstring_view valueName,
                                                   TRegistryEnhanced& registry) {
  FText += registry.ValueToRegFileLine(valueName);
  FText += kLineEnd;
}

void TRegistryEnhancedVersion5File::WriteEmptyLine() { FText += kLineEnd; }

void TRegistryEnhancedVersion5File::ExportValue(TRootKey root, std::wstring_view keyPath,
                                                std::wstring_view valueName, bool use64BitView) {
  const std::wstring path = KeyHeaderPath(keyPath);
  TRegistryEnhanced registry(TRegistryEnhanced::ViewAccessFlag(use64BitView) | KEY_READ);
  registry.SetRootKey(root);
  if (!registry.OpenKey(IncludeLeadingBackslash(path), false))
    throw ERegistryException(L"Unable to open the registry key \"" + RootKeyToLongName(root) +
                                 path + L"\": " + platform::SystemErrorText(registry.LastError()),
                             registry.LastError());
  if (HasNul(valueName))
    throw ERegistryException(L"The value \"" + ShownName(valueName) + L"\" of \"" + RootKeyToLongName(root) + path +
                             L"\" cannot be exported: its name holds a NUL character");
  // Built apart so that a value that cannot be read leaves the file as it was.
  const std::wstring line = registry.ValueToRegFileLine(valueName);
  WriteKeyHeader(root, path);
  FText += line;
  FText += kLineEnd;
  FText += kLineEnd;
}

bool TRegistryEnhancedVersion5File::ExportKey(TRootKey root, std::wstring_view keyPath,
                                              bool use64BitView, bool recursive) {
  const size_t failuresBefore = FFailures.size();
  const REGSAM access = TRegistryEnhanced::ViewAccessFlag(use64BitView) | KEY_READ;
  Exporter(*this, root, access, recursive).Export(KeyHeaderPath(keyPath));
  return FFailures.size() == failuresBefore && !FProgress.Cancelled();
}

std::vector<std::uint8_t> TRegistryEnhancedVersion5File::Bytes() const {
  std::vector<std::uint8_t> bytes(FText.size() * sizeof(wchar_t));
  if (!bytes.empty()) std::memcpy(bytes.data(), FText.data(), bytes.size());
  return bytes;
}

namespace {

[[noreturn]] void ThrowFileError(const std::wstring& fileName, DWORD code) {
  throw ERegistryException(
      L"Unable to write the file \"" + fileName + L"\": " + platform::SystemErrorText(static_cast<LONG>(code)),
      static_cast<LONG>(code));
}

// A file of our own beside fileName: a name no other file has, so that nothing of the user's is overwritten.
HANDLE CreateFileBeside(const std::wstring& fileName, std::wstring& partialName) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0;; ++attempt) {
    wchar_t unique[32];
    swprintf(unique, 32, L".%lx-%x.partial", GetCurrentProcessId(), counter.fetch_add(1));
    partialName = fileName + unique;
    const HANDLE file =
        CreateFileW(partialName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    const DWORD code = GetLastError();
    if ((code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) || attempt >= 100) ThrowFileError(fileName, code);
  }
}

void WriteText(HANDLE file, const std::wstring& fileName, const std::wstring& text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  size_t remaining = text.size() * sizeof(wchar_t);
  while (remaining > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(remaining, 1u << 24));
    DWORD written = 0;
    if (!WriteFile(file, bytes, chunk, &written, nullptr) || written != chunk) {
      const DWORD code = GetLastError();
      ThrowFileError(fileName, code ? code : ERROR_WRITE_FAULT);
    }
    bytes += written;
    remaining -= written;
  }
}

}  // namespace

void TRegistryEnhancedVersion5File::BeginFile(const std::wstring& fileName) {
  Discard();
  FFile = CreateFileBeside(fileName, FPartialName);
  FFileName = fileName;
  FWritten = 0;
}

void TRegistryEnhancedVersion5File::Flush(bool all) {
  // Large enough that the file is written in a few calls, small enough to keep little in memory.
  constexpr size_t kFlushCharacters = size_t{1} << 20;
  if (FFile == INVALID_HANDLE_VALUE || (!all && FText.size() < kFlushCharacters)) return;
  WriteText(FFile, FFileName, FText);
  FWritten += FText.size() * sizeof(wchar_t);
  FText.clear();
}

void TRegistryEnhancedVersion5File::Discard() {
  if (FFile == INVALID_HANDLE_VALUE) return;
  CloseHandle(FFile);
  FFile = INVALID_HANDLE_VALUE;
  DeleteFileW(FPartialName.c_str());
}

void TRegistryEnhancedVersion5File::SaveToFile(const std::wstring& fileName) {
  // Kept in memory, the text stays there: it is written into a file of its own beside fileName.
  const bool begun = FFile != INVALID_HANDLE_VALUE;
  if (!begun) {
    FFile = CreateFileBeside(fileName, FPartialName);
    FFileName = fileName;
  }
  try {
    if (begun)
      Flush(true);
    else
      WriteText(FFile, fileName, FText);
    if (!CloseHandle(std::exchange(FFile, INVALID_HANDLE_VALUE))) ThrowFileError(fileName, GetLastError());
    if (!MoveFileExW(FPartialName.c_str(), fileName.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH))
      ThrowFileError(fileName, GetLastError());
  } catch (...) {
    if (FFile != INVALID_HANDLE_VALUE) CloseHandle(std::exchange(FFile, INVALID_HANDLE_VALUE));
    DeleteFileW(FPartialName.c_str());
    throw;
  }
}
