// Group-policy templates as documentation. Their texts are plain text, so they are escaped before they
// become part of an entry's HTML.
#include "store/Korvalith.RegistryDocumentation.GPImport.h"

#include <windows.h>

#include "platform/Utf8.h"
#include "foundation/Velmor.Files.List.h"
#include "platform/AppConfig.h"
#include "platform/xml/XmlDocument.h"
#include "store/Korvalith.RegistryDocumentation.h"

namespace {

// Each import message goes to the debugger output only; nothing is shown to the user.
void Trace(const std::wstring& text) { OutputDebugStringW(text.c_str()); }

// Only ASCII letters are lowered, so look-ups are case-insensitive for A to Z alone.
std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return text;
}

// A missing attribute reads as an empty text, not as an error.
std::wstring Attribute(const platform::XmlElement& element, const wchar_t* name) {
  const std::wstring* value = element.Attribute(name);
  return value ? *value : std::wstring();
}

// An explanation's lines as paragraphs; blank lines only separate them.
std::string ExplanationHtml(const std::wstring& text) {
  // Each line that holds more than spaces and tabs becomes one escaped paragraph. Because `start`
  // may equal the size, a text ending in a line break still ends the loop cleanly. CR LF yields an
  // empty piece between the two characters, which is skipped as blank; "A\r\n\r\nB" gives
  // "<p>A</p><p>B</p>" before the closing note.
  std::string html;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of(L"\r\n", start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(start, end - start);
    if (line.find_first_not_of(L" \t") != std::wstring::npos) html += "<p>" + EscapeHtml(platform::WideToUtf8(line)) + "</p>";
    start = end + 1;
  }
  return html + "<p>This documentation entry was imported from a Group Policy file on your computer.</p>";
}

// A text that names a string of the table ("$(string.id)") is replaced by it.
std::wstring Resolve(const std::unordered_map<std::wstring, std::wstring>& strings, const std::wstring& text) {
  // The whole text must be exactly one reference: "$(String.Foo)" finds the key "$(string.foo)",
  // while any other text, or an id the table lacks, comes back unchanged.
  auto found = strings.find(Lower(text));
  return found == strings.end() ? text : found->second;
}

// The first step turns an empty path into "\", so `front()` never reads an empty string;
// "Software\Policies" becomes "\Software\Policies\".
std::wstring WithBackslashes(std::wstring path) {
  if (path.empty() || path.back() != L'\\') path += L'\\';
  if (path.front() != L'\\') path.insert(path.begin(), L'\\');
  return path;
}

}  // namespace

std::vector<std::wstring> TGroupPolicyImporter::DefaultFolders() {
  std::vector<std::wstring> folders;
  wchar_t windows[MAX_PATH] = {};
  UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
  // GetWindowsDirectoryW returns a length of MAX_PATH or more when the buffer is too small, and
  // zero on failure; either way the Windows folder is left out.
  if (length > 0 && length < MAX_PATH) {
    std::wstring folder(windows, length);
    if (folder.back() != L'\\') folder += L'\\';
    folders.push_back(folder + L"PolicyDefinitions\\");
  }
  folders.push_back(platform::ProgramFolder() + L"policies\\");
  folders.push_back(platform::GetAppConfigDir() + L"policies\\");
  return folders;
}

void TGroupPolicyImporter::Import(const std::vector<std::wstring>& folders) {
  // Each call adds another top-level "Group Policies" folder, with parent -1, origin 0 and no key,
  // and all of this run's entries and categories hang below that one.
  FGroupPoliciesFolder = FDocumentation.FFolders.AddFolder(-1, "Group Policies", 0, "");
  for (const std::wstring& folder : folders) {
    TFileSystemFileList files;
    files.SetSearchPath(folder + L"*.admx");
    for (size_t i = 0; i < files.Count(); ++i) ImportFile(files.GetItem(i)->GetFullName());
  }
  // Parents are resolved only after every file is read, so a category or policy may name a parent
  // category defined in a later file.
  ResolveParents();
}

TGroupPolicyImporter::StringTable TGroupPolicyImporter::LoadStringTable(const std::wstring& admxPath) {
  StringTable strings;
  const size_t slash = admxPath.find_last_of(L'\\');
  const std::wstring folder = admxPath.substr(0, slash + 1);
  std::wstring name = admxPath.substr(slash + 1);
  // The extension is found case-insensitively, and only its first occurrence is replaced:
  // "Foo.ADMX" looks for "en-US\Foo.adml".
  const size_t extension = Lower(name).find(L".admx");
  if (extension != std::wstring::npos) name.replace(extension, 5, L".adml");
  const std::wstring admlPath = folder + L"en-US\\" + name;
  // Without an ".adml" file the table is empty and Resolve returns every "$(string.…)" reference
  // as it stands.
  if (GetFileAttributesW(admlPath.c_str()) == INVALID_FILE_ATTRIBUTES) return strings;
  try {
    auto root = platform::LoadXmlFile(admlPath);
    if (root->Name() != L"policyDefinitionResources") return strings;
    const platform::XmlElement* resources = root->Child(L"resources");
    const platform::XmlElement* table = resources ? resources->Child(L"stringTable") : nullptr;
    if (!table) return strings;
    for (const platform::XmlElement* string : table->Descendants(L"string")) {
      const std::wstring* id = string->Attribute(L"id");
      // Keys are stored lower-cased to match Resolve. emplace keeps the first text when an id
      // repeats.
      if (id) strings.emplace(Lower(L"$(string." + *id + L")"), string->TextContent());
    }
  } catch (const std::exception& error) {
    // A parse failure is only traced, and the strings read before it are kept.
    Trace(L"[!] " + platform::Utf8ToWide(error.what()));
  }
  return strings;
}

void TGroupPolicyImporter::ImportFile(const std::wstring& path) {
  // The strings are loaded first because categories and policies resolve their display names
  // through them.
  const StringTable strings = LoadStringTable(path);
  try {
    auto root = platform::LoadXmlFile(path);
    Trace(root->Name());
    if (root->Name() != L"policyDefinitions") return;
    TRegistryInformationFolderList& folders = FDocumentation.FFolders;
    if (const platform::XmlElement* categories = root->Child(L"categories")) {
      for (const platform::XmlElement* category : categories->Descendants(L"category")) {
        const std::wstring* name = category->Attribute(L"name");
        const std::wstring* displayName = category->Attribute(L"displayName");
        if (!name || !displayName) continue;
        const std::string key = platform::WideToUtf8(*name);
        // Keys compare case-insensitively, so when several files define the same category only the
        // first definition is kept.
        if (folders.FindByKey(key)) continue;
        TRegistryInformationFolder* folder =
            folders.AddFolder(FGroupPoliciesFolder->FFolderID, platform::WideToUtf8(Resolve(strings, *displayName)), 2, key);
        // The parent is kept as a key for now; ResolveParents turns it into a folder id.
        if (const platform::XmlElement* parent = category->Child(L"parentCategory"))
          if (const std::wstring* ref = parent->Attribute(L"ref")) folder->FParentKey = platform::WideToUtf8(*ref);
      }
    }
    if (const platform::XmlElement* policies = root->Child(L"policies"))
      for (const platform::XmlElement* policy : policies->Descendants(L"policy")) ImportPolicy(*policy, strings, path);
  } catch (const std::exception& error) {
    Trace(L"[!] " + platform::Utf8ToWide(error.what()));
  }
}

void TGroupPolicyImporter::ImportPolicy(const platform::XmlElement& policy, const StringTable& strings,
                                        const std::wstring& path) {
  // A policy that lacks any of these six attributes is skipped entirely.
  for (const wchar_t* required : {L"name", L"class", L"displayName", L"key", L"explainText", L"valueName"})
    if (!policy.Attribute(required)) return;
  const std::wstring policyClass = Lower(Attribute(policy, L"class"));
  std::vector<TRootKey> roots;
  if (policyClass == L"user" || policyClass == L"both") roots.push_back(kHkeyCurrentUser);
  // Class "both" gives two entries, one per root; any other class than user, machine or both gives
  // none.
  if (policyClass == L"machine" || policyClass == L"both") roots.push_back(kHkeyLocalMachine);

  auto decimalOf = [&](const wchar_t* child) -> const std::wstring* {
    const platform::XmlElement* value = policy.Child(child);
    const platform::XmlElement* decimal = value ? value->Child(L"decimal") : nullptr;
    return decimal ? decimal->Attribute(L"value") : nullptr;
  };
  for (TRootKey root : roots) {
    auto entry = std::make_unique<TRegistryInformation>();
    entry->FOrigin = 2;
    entry->FRootKey = root;
    entry->FPath = platform::WideToUtf8(WithBackslashes(Attribute(policy, L"key")));
    entry->FValue = platform::WideToUtf8(Attribute(policy, L"valueName"));
    entry->FPathJump = entry->FPath;
    entry->FValueJump = entry->FValue;
    entry->FEntryName = platform::WideToUtf8(Resolve(strings, Attribute(policy, L"displayName")));
    entry->FDescription = ExplanationHtml(Resolve(strings, Attribute(policy, L"explainText")));
    if (const std::wstring* enabled = decimalOf(L"enabledValue")) {
      // Type 3 makes GetHTML label each interpretation as REG_DWORD; each one reads
      // "data=meaning", for example "1=Enabled".
      entry->FEntryType = 3;
      entry->FInterpretations.push_back(platform::WideToUtf8(*enabled) + "=Enabled");
    }
    if (const std::wstring* disabled = decimalOf(L"disabledValue")) {
      entry->FEntryType = 3;
      entry->FInterpretations.push_back(platform::WideToUtf8(*disabled) + "=Disabled");
    }
    bool inFolder = false;
    if (const platform::XmlElement* parent = policy.Child(L"parentCategory")) {
      if (const std::wstring* ref = parent->Attribute(L"ref")) {
        entry->FParentCategory = platform::WideToUtf8(*ref);
        // The category may not be known yet, when it is defined in a later file; ResolveParents
        // assigns the folder again from FParentCategory.
        if (TRegistryInformationFolder* folder = FDocumentation.FFolders.FindByKey(entry->FParentCategory)) {
          entry->FFolderID = folder->FFolderID;
          inFolder = true;
        }
      }
    }
    if (!inFolder && entry->FFolderID < 1) entry->FFolderID = FGroupPoliciesFolder->FFolderID;
    // The template's path becomes the entry's only link.
    entry->FLinks.push_back(platform::WideToUtf8(path));
    FDocumentation.FEntries.push_back(std::move(entry));
  }
}

TRegistryInformationFolder* TGroupPolicyImporter::FolderForKey(const std::string& key) {
  if (TRegistryInformationFolder* folder = FDocumentation.FFolders.FindByKey(key)) return folder;
  // An unknown key gets a new folder named by the key itself, below this run's "Group Policies"
  // folder.
  return FDocumentation.FFolders.AddFolder(FGroupPoliciesFolder->FFolderID, key, 2, key);
}

void TGroupPolicyImporter::ResolveParents() {
  // Every group-policy entry that names a category gets that category's folder. A missing category
  // is created here, so no such entry is left without one.
  for (const auto& entry : FDocumentation.FEntries)
    if (entry->FOrigin == 2 && !entry->FParentCategory.empty())
      entry->FFolderID = FolderForKey(entry->FParentCategory)->FFolderID;

  TRegistryInformationFolderList& folders = FDocumentation.FFolders;
  // By index: folders added during the walk are appended and visited too.
  for (size_t i = 0; i < folders.size(); ++i) {
    TRegistryInformationFolder* folder = folders[i].get();
    if (folder->FOrigin != 2 || folder->FParentKey.empty()) continue;
    TRegistryInformationFolder* parent = FolderForKey(folder->FParentKey);
    // A category that names itself or one of its own descendants as parent stays under "Group Policies".
    bool cycle = false;
    size_t steps = 0;
    // The step limit ends the walk even when the chain runs into a ring that does not contain this
    // folder. For a pair of categories naming each other, the first one processed takes the other
    // as parent; the second then finds itself on the chain and stays where it was.
    for (const TRegistryInformationFolder* up = parent; up && !cycle && steps <= folders.size();
         up = folders.FindByID(up->FParentID), ++steps)
      cycle = up == folder;
    // On a cycle the folder keeps the parent it got from AddFolder, which is this run's "Group
    // Policies" folder.
    if (!cycle) folder->FParentID = parent->FFolderID;
  }
}
