// The browser's key tree: the record that says which registry key a node stands for, and the operations on
// single nodes (subkey test, lazy loading of children, delete, rename, duplicate, copy and move).
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/win/TreeView.h"
#include "registry/Registry.Enhanced.h"
#include "registry/RegistryHelpers.h"

// Kinds of node.
inline constexpr std::int32_t kKeyNodeRoot = 1;      // a root key (or a remote root)
inline constexpr std::int32_t kKeyNodeTested = 2;    // a key whose subkeys were asked for (or are being read)
inline constexpr std::int32_t kKeyNodeUntested = 3;  // a key not asked yet

// (The numbers side by side: a tree may hold a record per subkey of a key with a hundred thousand of them.)
struct TRegistryKeyNodeData {
  std::int32_t Kind = 0;
  TRootKey RootKey = 0;  // a predefined root or the handle of a connected remote root
  std::wstring KeyName;  // the caption: the long root name (or a remote root's caption), else the subkey name
  std::wstring KeyPath;  // leading and trailing backslash; "\" for a root node
  TRegistryBitness Bitness = rb32Bit;  // children take their parent's
  bool Tested = false;  // the subkey test succeeded once; never cleared
};

// A node of the key tree; the tree view asks it for its caption and picture.
class TRegistryKeyNode : public platform::win::TreeNode {
 public:
  TRegistryKeyNodeData Data;
  // What is being done to the node's key while it takes a while ("deleting: 10 of 200 keys"), shown after its
  // name; none otherwise (held apart: a tree may hold a hundred thousand nodes, nearly all without one). A node
  // with an activity is not acted on.
  std::unique_ptr<std::wstring> Activity;
  std::wstring Text() const override;
  const std::wstring* KeptText() const override { return Activity ? nullptr : &Data.KeyName; }
  // The folder picture for roots and asked keys; a key not asked yet has none.
  int ImageIndex() const override;
};

// The key tree's control. A key is asked for subkeys when its node is first shown (or focused), so that
// expanding a key with tens of thousands of subkeys costs one enumeration, not one query per subkey.
class TRegistryKeyTreeView : public platform::win::TreeView {
 public:
  // Asks every child of an expanded node that the window can show now; the rest are asked as they scroll in.
  void TestShownChildren(platform::win::TreeNode& node);

 protected:
  bool OnNotify(NMHDR* header, LRESULT& result) override;
};

// The record of a key-tree node; nullptr for no node or a node of another kind.
TRegistryKeyNodeData* KeyNodeData(platform::win::TreeNode* node);
// Whether something is being done to the node's key (its Activity), so that no command may act on it.
bool KeyNodeBusy(const platform::win::TreeNode* node);
// The caption of the root node above a node: the long root name, or a remote root's caption; empty for no node.
std::wstring KeyNodeRootCaption(platform::win::TreeNode* node);
// The node's key as the user reads it: the root's caption and the key path ("HKEY_CURRENT_USER\Software\Demo").
std::wstring KeyNodeDisplayPath(platform::win::TreeNode* node);

// Appends a node below parent (nullptr: top level) with a fresh record (Tested false).
TRegistryKeyNode& AppendKeyNode(platform::win::TreeView& tree, platform::win::TreeNode* parent,
                                std::int32_t kind, TRootKey rootKey, std::wstring keyPath, std::wstring keyName,
                                TRegistryBitness bitness);

// Asks the node's key once whether it has subkeys, which decides its expand button.
void TestNodeChildren(platform::win::TreeView& tree, platform::win::TreeNode* node);
// Reads the node's subkeys into child nodes (sorted, not asked yet) unless it already has children. A key of at
// least kSubKeysReadAside subkeys takes seconds to read: it is read on a thread of its own while the window keeps
// painting and answering. (The thread costs a fifth of a second more for a key of 20,000 subkeys, which is read in
// well under a second anyway.)
inline constexpr DWORD kSubKeysReadAside = 25000;
void FillNodeChildren(platform::win::TreeView& tree, platform::win::TreeNode* node,
                      DWORD readAsideFrom = kSubKeysReadAside);

// Whether a key is gone: opening it fails because it is not there (not because access is denied).
bool KeyIsMissing(TRootKey root, const std::wstring& keyPath, TRegistryBitness bitness);

// Why a key cannot be made under a name that another key has: 'a key named "name" exists already'.
std::wstring KeyExistsText(const std::wstring& name);

// Asks, then deletes the node's key with its whole subtree and reloads the parent's children. deletedPath is
// the key path without trailing backslash, parentPath the parent node's key path. While the deletion runs the node
// shows how far it has got and no subkeys; busyChanged, when given, runs once it has begun and once it has ended.
bool DeleteKeyNode(platform::win::TreeView& tree, platform::win::TreeNode* node, std::wstring& deletedPath,
                   std::wstring& parentPath, const std::function<void()>& busyChanged = nullptr);
// Asks for a name and copies the key's tree beside it under that name; move deletes the original afterwards.
// Both paths come without trailing backslash. A rename whose key changed while it was being moved keeps the key
// and says so; report, when given, then tells what changed.
bool RenameOrDuplicateKeyNode(platform::win::TreeView& tree, platform::win::TreeNode* node, bool move,
                              std::wstring& oldPath, std::wstring& newPath, TCopyKeyReport* report = nullptr);
bool RenameKeyNode(platform::win::TreeView& tree, platform::win::TreeNode* node, std::wstring& oldPath,
                   std::wstring& newPath);
// Renames the node's key to newPath, a name that differs from its own only in letter case. A key that changed
// while it was being renamed stays as it was, and report (when given) tells what changed.
bool RenameKeyCaseOnly(platform::win::TreeView& tree, platform::win::TreeNode* node, const std::wstring& newPath,
                       TCopyKeyReport* report = nullptr);
// Copies (or moves) the node's key tree to the target path below the target root, in the node's view. A move
// whose source changed meanwhile keeps it (see TRegistryEnhanced::CopyKey), and report (when given) tells what
// changed.
bool CopyOrMoveKeyNode(platform::win::TreeView& tree, platform::win::TreeNode* node, TRootKey targetRoot,
                       const std::wstring& targetPath, bool move, TCopyKeyReport* report = nullptr);
bool MoveKeyNode(platform::win::TreeView& tree, platform::win::TreeNode* node, TRootKey targetRoot,
                 const std::wstring& targetPath);

// A registry object on the node's root in the node's view; OpenKeyNodeRegistry also opens the node's key
// (false and no object when it does not open). The caller owns the object.
std::unique_ptr<TRegistryEnhanced> CreateKeyNodeRegistry(const TRegistryKeyNodeData& data, REGSAM access);
bool OpenKeyNodeRegistry(const TRegistryKeyNodeData& data, REGSAM access, bool create,
                         std::unique_ptr<TRegistryEnhanced>& registry);

// Subkey names in the tree's order: the order in which the registry lists subkeys, case ignored.
void SortKeyNames(std::vector<std::wstring>& names);
