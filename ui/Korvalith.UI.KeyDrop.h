// What the browser's key tree does with something dragged onto it: the rules that decide between copying
// and moving a key or a value, and the drops that are refused because they would act on their own source.
#pragma once
#include <cstdint>
#include <string>

#include "registry/RegistryHelpers.h"

enum class TKeyTreeDragSource { Other, KeyTree, ValueList };

enum class TKeyTreeDropAction { Refuse, CopyValue, MoveValue, CopyKey, MoveKey };

// Where a dragged item lives: for a key its root, key path (leading and trailing backslash) and name; for a
// value the root and key path of its key.
struct TKeyTreeDragItem {
  TKeyTreeDragSource Source = TKeyTreeDragSource::Other;
  TRootKey RootKey = 0;
  std::wstring KeyPath;
  std::wstring KeyName;
};

// Whether the tree takes the drag over a node of a kind (0: no node under the mouse).
bool KeyTreeAcceptsDrag(TKeyTreeDragSource source, std::int32_t targetKind);

// What a drop onto a node runs. A drop is refused when the tree would not take the drag, and when it would
// write onto its own source: a value onto its own key, a key onto itself, into its own subtree or onto its
// own parent (where the copy would replace the key itself).
TKeyTreeDropAction KeyTreeDropAction(const TKeyTreeDragItem& item, bool ctrlHeld, std::int32_t targetKind,
                                     TRootKey targetRoot, const std::wstring& targetKeyPath);

// The path a dropped key gets below the target: the target's path with backslashes and the key's name.
std::wstring DroppedKeyPath(const std::wstring& targetKeyPath, const std::wstring& keyName);
