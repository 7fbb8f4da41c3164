// The key tree's node record and node operations.
#include "ui/RegistryKeyTree.h"

#include <algorithm>
#include <exception>
#include <string>

#include "platform/FileIO.h"
#include "platform/win/Prompts.h"
#include "platform/win/WinUtil.h"
#include "registry/RegistryNames.h"

using platform::win::TreeNode;
using platform::win::TreeView;

namespace {

// Traces of the tree go to the debugger output, one 8-bit line each.
void Trace(const char* format, const std::wstring& keyPath) {
  std::string line = format;
  const auto at = line.find("%s");
  if (at != std::string::npos) line.replace(at, 2, TRegistryPathHelper::ToUTF8(keyPath));
  ::OutputDebugStringA(line.c_str());
}

// The key path of a child: the parent's path with the name, both ends with a backslash.
std::wstring ChildKeyPath(const std::wstring& parentPath, const std::wstring& name) {
  // Made in one piece: a key of many subkeys makes one per subkey.
  std::wstring path;
  path.reserve(parentPath.size() + name.size() + 2);
  path = parentPath;
  if (path.empty() || path.back() != L'\\') path += L'\\';
  path += name;
  if (path.back() != L'\\') path += L'\\';
  return path;
}

}  // namespace

std::wstring TRegistryKeyNode::Text() const {
  return Activity ? Data.KeyName + L" (" + *Activity + L")" : Data.KeyName;
}

int TRegistryKeyNode::ImageIndex() const {
  return Data.Kind == kKeyNodeRoot || Data.Kind == kKeyNodeTested ? 0 : -1;
}

void TRegistryKeyTreeView::TestShownChildren(TreeNode& node) {
  // One window of rows is all that can be shown right after the expansion.
  const size_t rows = static_cast<size_t>(VisibleCount()) + 1;
  const auto& children = node.Children();
  for (size_t i = 0; i < children.size() && i < rows; ++i) TestNodeChildren(*this, children[i].get());
}

bool TRegistryKeyTreeView::OnNotify(NMHDR* header, LRESULT& result) {
  if (header->code == TVN_GETDISPINFOW) {
    auto* info = reinterpret_cast<NMTVDISPINFOW*>(header);
    auto* node = reinterpret_cast<TreeNode*>(info->item.lParam);
    TRegistryKeyNodeData* data = KeyNodeData(node);
    if (data && data->Kind == kKeyNodeUntested && (info->item.mask & (TVIF_CHILDREN | TVIF_IMAGE)))
      TestNodeChildren(*this, node);
  }
  return TreeView::OnNotify(header, result);
}

TRegistryKeyNodeData* KeyNodeData(TreeNode* node) {
  auto* keyNode = dynamic_cast<TRegistryKeyNode*>(node);
  return keyNode ? &keyNode->Data : nullptr;
}

bool KeyNodeBusy(const TreeNode* node) {
  const auto* keyNode = dynamic_cast<const TRegistryKeyNode*>(node);
  return keyNode && keyNode->Activity;
}

std::wstring KeyNodeRootCaption(TreeNode* node) {
  const TRegistryKeyNodeData* data = KeyNodeData(node);
  if (!data) return {};
  while (node->Parent()) node = node->Parent();
  // A remote root's handle has no name of its own: its node's caption gives it.
  const TRegistryKeyNodeData* top = KeyNodeData(node);
  return top && top->Kind == kKeyNodeRoot ? top->KeyName : RootKeyToLongName(data->RootKey);
}

std::wstring KeyNodeDisplayPath(TreeNode* node) {
  const TRegistryKeyNodeData* data = KeyNodeData(node);
  if (!data) return {};
  return KeyNodeRootCaption(node) + ExcludeTrailingBackslash(IncludeLeadingAndTrailingBackslash(data->KeyPath));
}

namespace {

std::unique_ptr<TRegistryKeyNode> MakeKeyNode(std::int32_t kind, TRootKey rootKey, std::wstring keyPath,
                                              std::wstring keyName, TRegistryBitness bitness) {
  auto node = std::make_unique<TRegistryKeyNode>();
  node->Data.Kind = kind;
  node->Data.KeyName = std::move(keyName);
  node->Data.RootKey = rootKey;
  node->Data.KeyPath = std::move(keyPath);
  node->Data.Bitness = bitness;
  return node;
}

}  // namespace

TRegistryKeyNode& AppendKeyNode(TreeView& tree, TreeNode* parent, std::int32_t kind, TRootKey rootKey,
                                std::wstring keyPath, std::wstring keyName, TRegistryBitness bitness) {
  return static_cast<TRegistryKeyNode&>(
      tree.Add(parent, MakeKeyNode(kind, rootKey, std::move(keyPath), std::move(keyName), bitness)));
}

void SortKeyNames(std::vector<std::wstring>& names) {
  const auto less = [](const std::wstring& a, const std::wstring& b) {
    if (const int order = CompareRegistryNames(a, b)) return order < 0;
    return a < b;  // names equal but for case (only possible across views): keep a stable order
  };
  // The registry lists subkeys in this order already (Windows and Wine keep them sorted, each by its own rule):
  // one look is cheaper.
  if (!std::is_sorted(names.begin(), names.end(), less)) std::sort(names.begin(), names.end(), less);
}

void TestNodeChildren(TreeView& tree, TreeNode* node) {
  (void)tree;
  TRegistryKeyNodeData* data = KeyNodeData(node);
  if (!data) return;
  if (data->Tested) {
    Trace(node->Children().empty() ? "[i] TestNodeChildren(%s): cached: no subkeys"
                                   : "[i] TestNodeChildren(%s): children exist",
          data->KeyPath);
    return;
  }
  Trace("[+] TestNodeChildren(%s): loading children", data->KeyPath);
  TRegistry registry(KEY_READ | TRegistryBitnessHelper::AccessFlag(data->Bitness));
  const bool kindChanged = data->Kind == kKeyNodeUntested;
  if (kindChanged) data->Kind = kKeyNodeTested;
  registry.SetRootKey(data->RootKey);
  DWORD subKeys = 0;
  if (registry.OpenKey(data->KeyPath, false) &&
      ::RegQueryInfoKeyW(registry.CurrentKey(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
    data->Tested = true;
    node->SetHasChildren(subKeys > 0);  // also redraws the node
  } else if (kindChanged) {
    node->Update();  // its picture follows the kind
  }
}

void FillNodeChildren(TreeView& tree, TreeNode* node, DWORD readAsideFrom) {
  TRegistryKeyNodeData* data = KeyNodeData(node);
  if (!data) return;
  if (!node->Children().empty()) {
    Trace("[i] FillNodeChildren(%s): children exist", data->KeyPath);
    return;
  }
  Trace("[+] FillNodeChildren(%s): loading children", data->KeyPath);
  TRegistry registry(KEY_READ | TRegistryBitnessHelper::AccessFlag(data->Bitness));
  if (data->Kind == kKeyNodeUntested) {
    data->Kind = kKeyNodeTested;
    node->Update();
  }
  registry.SetRootKey(data->RootKey);
  if (!registry.OpenKey(data->KeyPath, false)) return;
  // Copies: the parent's record must not be read through a node that adding children could move.
  const TRootKey rootKey = data->RootKey;
  const TRegistryBitness bitness = data->Bitness;
  const std::wstring parentPath = data->KeyPath;
  std::vector<std::unique_ptr<TreeNode>> children;
  std::string failure;
  const auto read = [&] {
    try {
      std::vector<std::wstring> names = registry.GetKeyNames();
      SortKeyNames(names);
      children.reserve(names.size());
      for (std::wstring& name : names) {
        std::wstring path = ChildKeyPath(parentPath, name);
        children.push_back(MakeKeyNode(kKeyNodeUntested, rootKey, std::move(path), std::move(name), bitness));
      }
    } catch (const std::exception& e) {
      // The key is simply not listed.
      failure = e.what();
    }
  };
  // A key of many subkeys is read aside (see kSubKeysReadAside); asking how many first costs one call.
  DWORD subKeys = 0;
  if (::RegQueryInfoKeyW(registry.CurrentKey(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
      subKeys >= readAsideFrom)
    platform::win::RunWhileRepainting(read);
  else
    read();
  if (!failure.empty()) ::OutputDebugStringA((std::string("[!] ") + failure).c_str());
  // The node is collapsed while its children are added (they are read just before it expands), so adding them
  // draws nothing.
  tree.AddChildren(node, std::move(children));
}

std::unique_ptr<TRegistryEnhanced> CreateKeyNodeRegistry(const TRegistryKeyNodeData& data, REGSAM access) {
  auto registry = std::make_unique<TRegistryEnhanced>(access | TRegistryBitnessHelper::AccessFlag(data.Bitness));
  registry->SetRootKey(data.RootKey);
  return registry;
}

bool OpenKeyNodeRegistry(const TRegistryKeyNodeData& data, REGSAM access, bool create,
                         std::unique_ptr<TRegistryEnhanced>& registry) {
  registry = CreateKeyNodeRegistry(data, access);
  if (registry->OpenKey(data.KeyPath, create)) return true;
  registry.reset();
  return false;
}

bool DeleteKeyNode(TreeView& tree, TreeNode* node, std::wstring& deletedPath, std::wstring& parentPath,
                   const std::function<void()>& busyChanged) {
  deletedPath.clear();
  parentPath.clear();
  auto* keyNode = dynamic_cast<TRegistryKeyNode*>(node);
  TRegistryKeyNodeData* data = KeyNodeData(node);
  // A root node stands for a whole hive: its path "\" must never reach the recursive delete.
  if (!keyNode || data->Kind == kKeyNodeRoot || KeyNodeBusy(node)) return false;
  deletedPath = ExcludeTrailingBackslash(data->KeyPath);
  // The whole path: a name alone does not tell which key would go.
  const std::wstring question = L"Are you sure you want to delete the key \"" + KeyNodeDisplayPath(node) + L"\"?";
  if (platform::win::CurrentPrompts().MessageBox(tree.Handle(), question, L"Delete KEY",
                                                 MB_ICONQUESTION | MB_YESNO) != IDYES)
    return false;
  auto registry = CreateKeyNodeRegistry(*data, 0x2001F);
  // A large key takes a while: meanwhile its node says so and how far the deletion has got, and it shows no
  // subkeys to open.
  tree.DeleteChildren(node);
  node->SetHasChildren(false);
  TKeyTreeProgress progress;
  const auto show = [&] {
    const std::uint64_t listed = progress.Listed.load(), deleted = progress.Deleted.load();
    // Until its subkeys are listed, only the key itself is known.
    keyNode->Activity = std::make_unique<std::wstring>(
        listed <= 1 ? std::wstring(L"deleting")
                    : L"deleting: " + std::to_wstring(deleted) + L" of " + std::to_wstring(listed) + L" keys");
    node->UpdateText();
  };
  bool deleted = false;
  show();
  if (busyChanged) busyChanged();
  platform::win::RunWhileRepainting([&] { deleted = registry->DeleteKey(data->KeyPath, &progress); }, show);
  keyNode->Activity.reset();
  if (!deleted) {
    // What is left of the key is shown as it is.
    node->UpdateText();
    TRegistry probe(KEY_READ | TRegistryBitnessHelper::AccessFlag(data->Bitness));
    probe.SetRootKey(data->RootKey);
    node->SetHasChildren(probe.OpenKey(data->KeyPath, false) && probe.HasSubKeys());
    if (busyChanged) busyChanged();
    platform::win::ShowError(L"Unable to delete the registry key: " +
                             platform::SystemErrorText(static_cast<DWORD>(registry->LastError())));
    return false;
  }
  TreeNode* parent = node->Parent();
  if (TRegistryKeyNodeData* parentData = KeyNodeData(parent)) {
    parentPath = parentData->KeyPath;
    tree.DeleteChildren(parent);  // frees node; the parent keeps its button
    TestNodeChildren(tree, parent);
    registry->CloseKey();
    parent->Expand();  // loads the remaining children again
  }
  if (busyChanged) busyChanged();
  return true;
}

bool KeyIsMissing(TRootKey root, const std::wstring& keyPath, TRegistryBitness bitness) {
  TRegistry registry(KEY_READ | TRegistryBitnessHelper::AccessFlag(bitness));
  registry.SetRootKey(root);
  return !registry.OpenKey(keyPath, false) && registry.LastError() == ERROR_FILE_NOT_FOUND;
}

std::wstring KeyExistsText(const std::wstring& name) { return L"a key named \"" + name + L"\" exists already"; }

bool RenameOrDuplicateKeyNode(TreeView& tree, TreeNode* node, bool move, std::wstring& oldPath, std::wstring& newPath,
                              TCopyKeyReport* report) {
  oldPath.clear();
  newPath.clear();
  TCopyKeyReport kept;
  if (!report) report = &kept;
  *report = {};
  TRegistryKeyNodeData* data = KeyNodeData(node);
  if (!data) return false;
  std::wstring name = data->KeyName;
  if (!platform::win::InputQuery(L"Key name", L"Please enter the new key name:", name)) return false;
  std::wstring parentPath = ExcludeTrailingBackslash(data->KeyPath);
  if (parentPath.find(L'\\') != std::wstring::npos)
    while (!parentPath.empty() && parentPath.back() != L'\\') parentPath.pop_back();
  oldPath = IncludeTrailingBackslash(parentPath) + data->KeyName;
  newPath = IncludeTrailingBackslash(parentPath) + name;
  // An empty name (or backslashes alone) denotes the parent, into which the key would be merged.
  if (TRegistryPathHelper::ExcludeBackslashes(name).empty()) return false;
  const std::wstring refused =
      move ? L"Unable to rename the registry key: " : L"Unable to duplicate the registry key: ";
  // The registry ignores case: a name that differs only in case is the key itself, which a copy would overwrite
  // and a move would then delete.
  if (SameRegistryName(name, data->KeyName)) {
    if (move && name != data->KeyName) {
      if (RenameKeyCaseOnly(tree, node, newPath, report)) return true;
      if (!report->Message.empty()) platform::win::ShowError(refused + report->Message);
      return false;
    }
    // A copy of the key onto itself is refused as any other name that is taken; a rename to the name it has
    // is nothing to do.
    if (!move) platform::win::ShowError(refused + KeyExistsText(name) + L".");
    return false;
  }
  // Another key of that name is never merged with or replaced.
  if (CreateKeyNodeRegistry(*data, KEY_READ)->KeyExists(newPath)) {
    platform::win::ShowError(refused + KeyExistsText(name) + L".");
    return false;
  }
  if (CopyOrMoveKeyNode(tree, node, data->RootKey, newPath, move, report)) return true;
  if (!report->Message.empty()) platform::win::ShowError(refused + report->Message);
  return false;
}

bool RenameKeyCaseOnly(TreeView& tree, TreeNode* node, const std::wstring& newPath, TCopyKeyReport* report) {
  TRegistryKeyNodeData* data = KeyNodeData(node);
  if (!data) return false;
  // The key goes to a temporary name beside it first and from there to its new name, so that it is never
  // copied onto itself; a step that fails leaves the key whole.
  const std::wstring oldPath = ExcludeTrailingBackslash(data->KeyPath);
  std::wstring temporary;
  const auto probe = CreateKeyNodeRegistry(*data, KEY_READ);
  for (unsigned n = 0;; ++n) {
    temporary = oldPath + L".rename-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(n);
    if (!probe->KeyExists(temporary)) break;
  }
  auto remove = [&](const std::wstring& path) { CreateKeyNodeRegistry(*data, 0x2001F)->DeleteKey(path); };
  TCopyKeyReport unused;
  if (!report) report = &unused;
  // A key another program changed while the source of a step was being deleted stays there with the keys above it;
  // the rest of the key is then whole only where the step took it, and stays there.
  const auto partlyMoved = [&](const TCopyKeyReport& kept, const std::wstring& rest) {
    report->ChangedKey = kept.ChangedKey;
    report->Message = L"\"" + kept.ChangedKey + L"\" changed while the key was being renamed, so it was kept with " +
                      L"the keys above it; the rest of the key is \"" + KeyDisplayPath(data->RootKey, rest) + L"\".";
    return false;
  };
  TCopyKeyReport kept;
  if (!CopyOrMoveKeyNode(tree, node, data->RootKey, temporary, true, &kept)) {
    if (kept.PartlyDeleted) return partlyMoved(kept, temporary);
    // The key is where it was; what reached the temporary name goes again.
    if (probe->KeyExists(oldPath)) remove(temporary);
    report->ChangedKey = kept.ChangedKey;
    report->Message = kept.ChangedKey.empty()
                          ? kept.Message
                          : L"\"" + kept.ChangedKey + L"\" changed while the key was being renamed, so the key was " +
                                L"kept as it is.";
    return false;
  }
  TRegistryKeyNodeData moved = *data;
  moved.KeyPath = IncludeTrailingBackslash(temporary);
  auto move = [&](const std::wstring& target, TCopyKeyReport* stepReport) {
    std::unique_ptr<TRegistryEnhanced> registry;
    return OpenKeyNodeRegistry(moved, KEY_READ, false, registry) && platform::win::RunWhileRepainting([&] {
             return registry->CopyKey(moved.RootKey, target, true, registry->ViewFlags(), stepReport);
           });
  };
  if (move(newPath, &kept)) return true;
  if (kept.PartlyDeleted) return partlyMoved(kept, newPath);
  // Back under its old name; should that fail too, the key stays whole under the temporary name.
  move(oldPath, nullptr);
  return false;
}

bool RenameKeyNode(TreeView& tree, TreeNode* node, std::wstring& oldPath, std::wstring& newPath) {
  return RenameOrDuplicateKeyNode(tree, node, true, oldPath, newPath);
}

bool CopyOrMoveKeyNode(TreeView& tree, TreeNode* node, TRootKey targetRoot, const std::wstring& targetPath, bool move,
                       TCopyKeyReport* report) {
  (void)tree;
  TRegistryKeyNodeData* data = KeyNodeData(node);
  if (!data) return false;
  std::unique_ptr<TRegistryEnhanced> registry;
  if (!OpenKeyNodeRegistry(*data, KEY_READ, false, registry)) return false;
  return platform::win::RunWhileRepainting(
      [&] { return registry->CopyKey(targetRoot, targetPath, move, registry->ViewFlags(), report); });
}

bool MoveKeyNode(TreeView& tree, TreeNode* node, TRootKey targetRoot, const std::wstring& targetPath) {
  return CopyOrMoveKeyNode(tree, node, targetRoot, targetPath, true);
}
