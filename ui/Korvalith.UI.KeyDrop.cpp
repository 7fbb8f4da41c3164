// Drop rules of the browser's key tree.
#include "ui/Korvalith.UI.KeyDrop.h"

#include "registry/RegistryNames.h"

bool KeyTreeAcceptsDrag(TKeyTreeDragSource source, std::int32_t targetKind) {
  // Values are taken only over a kind-2 node, keys over kind 1 or 2. Kind 0 (no node) is refused,
  // and so is any drag of the Other kind.
  switch (source) {
    case TKeyTreeDragSource::ValueList:
      return targetKind == 2;
    case TKeyTreeDragSource::KeyTree:
      return targetKind == 1 || targetKind == 2;
    case TKeyTreeDragSource::Other:
      break;
  }
  return false;
}

std::wstring DroppedKeyPath(const std::wstring& targetKeyPath, const std::wstring& keyName) {
  return TRegistryPathHelper::IncludeBackslashes(targetKeyPath) + keyName;
}

TKeyTreeDropAction KeyTreeDropAction(const TKeyTreeDragItem& item, bool ctrlHeld, std::int32_t targetKind,
                                     TRootKey targetRoot, const std::wstring& targetKeyPath) {
  // Acceptance is checked first, so every later rule only sees drags the tree would take.
  if (!KeyTreeAcceptsDrag(item.Source, targetKind)) return TKeyTreeDropAction::Refuse;
  const bool sameRoot = targetRoot == item.RootKey;
  if (item.Source == TKeyTreeDragSource::ValueList) {
    if (sameRoot && IsSameOrBelowRegistryPath(targetKeyPath, item.KeyPath) &&
        IsSameOrBelowRegistryPath(item.KeyPath, targetKeyPath))
      return TKeyTreeDropAction::Refuse;
    return ctrlHeld ? TKeyTreeDropAction::CopyValue : TKeyTreeDropAction::MoveValue;
  }
  // A root itself is never dragged away; its key path is "\".
  if (TRegistryPathHelper::ExcludeBackslashes(item.KeyPath).empty()) return TKeyTreeDropAction::Refuse;
  if (sameRoot && IsSameOrBelowRegistryPath(DroppedKeyPath(targetKeyPath, item.KeyName), item.KeyPath))
    return TKeyTreeDropAction::Refuse;
  // Holding Ctrl copies; otherwise the key is moved.
  return ctrlHeld ? TKeyTreeDropAction::CopyKey : TKeyTreeDropAction::MoveKey;
}
