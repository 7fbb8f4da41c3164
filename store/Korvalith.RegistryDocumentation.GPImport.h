// Turns the administrative templates on the machine (".admx" with their "en-US" ".adml" strings) into
// documentation folders and entries.
#pragma once
#include <string>
#include <unordered_map>
#include <vector>

class TRegistryDocumentation;
class TRegistryInformationFolder;
namespace platform {
class XmlElement;
}

class TGroupPolicyImporter {
 public:
  explicit TGroupPolicyImporter(TRegistryDocumentation& documentation) : FDocumentation(documentation) {}

  // The Windows "PolicyDefinitions" folder, then "policies" beside the program and in the per-user
  // configuration folder.
  static std::vector<std::wstring> DefaultFolders();

  // Creates the "Group Policies" folder, imports every ".admx" below the folders, then resolves parents.
  void Import(const std::vector<std::wstring>& folders);
  void ResolveParents();

 private:
  using StringTable = std::unordered_map<std::wstring, std::wstring>;  // lower-cased "$(string.id)" -> text

  void ImportFile(const std::wstring& path);
  StringTable LoadStringTable(const std::wstring& admxPath);
  void ImportPolicy(const platform::XmlElement& policy, const StringTable& strings, const std::wstring& path);
  // The folder with that key, or a new one named after the key below "Group Policies".
  TRegistryInformationFolder* FolderForKey(const std::string& key);

  TRegistryDocumentation& FDocumentation;
  TRegistryInformationFolder* FGroupPoliciesFolder = nullptr;
};
