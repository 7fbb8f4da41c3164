// The result groups of the search and comparison pages: one list-view group per key and view, whose id is the
// index of its entry (the view's text followed by the key text) in the page's list, and whose header is the
// key text followed by " (", the view's text and " bit)".
#pragma once
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win/ListView.h"
#include "registry/RegistryHelpers.h"

class TResultGroups {
 public:
  // The group of the key, made in the list when it is new. Entries stay when the list's rows are cleared, so a
  // key found again lands in the group it had.
  int FindOrAdd(platform::win::ListView& list, TRootKey rootKey, const std::wstring& keyPath, TRegistryBitness bitness);
  // Gives a group a footer under its rows (a comparison says so of a key it found added, removed or not
  // compared).
  void SetFooter(platform::win::ListView& list, int id, const std::wstring& footer);
  // Takes every footer off again: the ids stay for the next run, whose rows must not stand under what an
  // earlier run said of their key.
  void ClearFooters(platform::win::ListView& list);
  // The entries, by group id.
  const std::vector<std::wstring>& Entries() const { return FEntries; }
  // The header a group was made with.
  const std::wstring& Header(int id) const { return FHeaders.at(static_cast<size_t>(id)); }
  // The key text of a group: the long root name and the key path with a leading and a trailing backslash.
  static std::wstring KeyText(TRootKey rootKey, const std::wstring& keyPath);

 private:
  std::vector<std::wstring> FEntries;
  std::vector<std::wstring> FHeaders;
  std::unordered_map<std::wstring, int> FIndex;  // entry -> group id
  std::vector<int> FWithFooter;                  // ids of the groups that have a footer
};
