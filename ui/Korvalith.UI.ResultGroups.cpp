// The result groups of the search and comparison pages.
#include "ui/Korvalith.UI.ResultGroups.h"

#include "ui/ListViewGroups.h"

// The key text puts the long root name before the key path with a backslash on both ends, so the
// same path always gives the same text.
std::wstring TResultGroups::KeyText(TRootKey rootKey, const std::wstring& keyPath) {
  return RootKeyToLongName(rootKey) + IncludeLeadingAndTrailingBackslash(keyPath);
}

// Returns the id of the group for the key in its view. A new entry takes the next index of
// FEntries, and FEntries, FHeaders and FIndex grow together, so an id indexes both vectors: the
// third new key gets id 2 and a list-view group with that id.
int TResultGroups::FindOrAdd(platform::win::ListView& list, TRootKey rootKey, const std::wstring& keyPath,
                             TRegistryBitness bitness) {
  const std::wstring keyText = KeyText(rootKey, keyPath);
  const std::wstring viewText = TRegistryBitnessHelper::ToWideText(bitness);
  // The view's text comes first, so one key in two views gives two entries and two groups.
  std::wstring entry = viewText + keyText;
  // Looked up in a map: a walk may report tens of thousands of keys.
  if (auto found = FIndex.find(entry); found != FIndex.end()) return found->second;
  const int id = static_cast<int>(FEntries.size());
  FEntries.push_back(entry);
  FIndex.emplace(std::move(entry), id);
  FHeaders.push_back(keyText + L" (" + viewText + L" bit)");
  InsertListViewGroup(&list, FHeaders.back(), id);
  return id;
}

void TResultGroups::SetFooter(platform::win::ListView& list, int id, const std::wstring& footer) {
  // An empty footer is not recorded, so ClearFooters visits only groups that were given a text.
  if (footer.empty()) return;
  SetListViewGroupText(&list, Header(id), id, footer);
  FWithFooter.push_back(id);
}

void TResultGroups::ClearFooters(platform::win::ListView& list) {
  for (const int id : FWithFooter) {
    LVGROUP group{};
    group.cbSize = sizeof(group);
    group.mask = LVGF_FOOTER;
    // Only LVGF_FOOTER is in the mask, so only the footer is set, to an empty text.
    group.pszFooter = const_cast<wchar_t*>(L"");
    SetListViewGroupInfo(list.Handle(), id, group);
  }
  FWithFooter.clear();
}
