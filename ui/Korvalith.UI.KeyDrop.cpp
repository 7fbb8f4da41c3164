// Drop rules of the browser's key tree.
#include "ui/Korvalith.UI.KeyDrop.h"

#include <windows.h>

namespace {

bool EqualIgnoringCase(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// Whether the key `inner` is the key `outer` or lies below it (paths in any backslash form).
bool IsSameOrBelow(const std::wstring& innerPath, const std::wstring& outerPath) {
  const std::wstring inner = TRegistryPathHelper::ExcludeBackslashes(innerPath);
  const std::wstring outer = TRegistryPathHelper::ExcludeBackslashes(outerPath);
  if (outer.empty()) return true;  // everything lies below a root
  if (inner.size() < outer.size()) return false;
  if (inner.size() > outer.size() && inner[outer.size()] != L'\\') return false;
  return EqualIgnoringCase(std::wstring_view(inner).substr(0, outer.size()), outer);
}

}  // namespace

bool KeyTreeAcceptsDrag(TKeyTreeDragSource source, std::int32_t targetKind) {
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
  if (!KeyTreeAcceptsDrag(item.Source, targetKind)) return TKeyTreeDropAction::Refuse;
  const bool sameRoot = targetRoot == item.RootKey;
  if (item.Source == TKeyTreeDragSource::ValueList) {
    if (sameRoot && IsSameOrBelow(targetKeyPath, item.KeyPath) && IsSameOrBelow(item.KeyPath, targetKeyPath))
      return TKeyTreeDropAction::Refuse;
    return ctrlHeld ? TKeyTreeDropAction::CopyValue : TKeyTreeDropAction::MoveValue;
  }
  // A root itself is never dragged away; its key path is "\".
  if (TRegistryPathHelper::ExcludeBackslashes(item.KeyPath).empty()) return TKeyTreeDropAction::Refuse;
  if (sameRoot && IsSameOrBelow(DroppedKeyPath(targetKeyPath, item.KeyName), item.KeyPath))
    return TKeyTreeDropAction::Refuse;
  return ctrlHeld ? TKeyTreeDropAction::CopyKey : TKeyTreeDropAction::MoveKey;
}
