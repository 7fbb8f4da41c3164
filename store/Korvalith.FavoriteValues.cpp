// Favourite values mirror their file: loaded once, rewritten whole after every change.
#include "store/Korvalith.FavoriteValues.h"

#include <windows.h>

#include <memory>

#include "platform/FileIO.h"
#include "store/Korvalith.Portable.h"

namespace {

std::unique_ptr<TFavoriteValueList>& InstanceHolder() {
  static std::unique_ptr<TFavoriteValueList> instance;
  return instance;
}

bool SameItem(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

}  // namespace

TFavoriteValueList& TFavoriteValueList::Instance() {
  std::unique_ptr<TFavoriteValueList>& instance = InstanceHolder();
  if (!instance) {
    auto list = std::make_unique<TFavoriteValueList>();
    list->Load();
    instance = std::move(list);
  }
  return *instance;
}

std::wstring TFavoriteValueList::GetFileName() const {
  if (!fileName_.empty()) return fileName_;
  return KorvalithPortable().GetUserDataFolder() + L"favorites.lst";
}

void TFavoriteValueList::Load() {
  const std::wstring fileName = GetFileName();
  if (platform::FileExists(fileName)) items_ = platform::ReadTextFileLines(fileName);
}

void TFavoriteValueList::Save() {
  const std::wstring fileName = GetFileName();
  // A folder that cannot be made shows up as the write's own error just below.
  platform::ForceDirectories(fileName.substr(0, fileName.find_last_of(L"\\/") + 1));
  platform::WriteTextFileLines(fileName, items_);
}

int TFavoriteValueList::IndexOf(const std::wstring& item) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (SameItem(items_[i], item)) return static_cast<int>(i);
  return -1;
}

int TFavoriteValueList::Add(const std::wstring& item) {
  items_.push_back(item);
  return Count() - 1;
}

void TFavoriteValueList::Delete(int index) {
  if (index < 0 || index >= Count()) throw std::out_of_range("Favourite value index out of range");
  items_.erase(items_.begin() + index);
}

bool TFavoriteValueList::AddFavorite(const std::wstring& item) {
  if (IsFavorite(item)) return false;
  Add(item);
  Save();
  return true;
}

bool TFavoriteValueList::RemoveFavorite(const std::wstring& item) {
  const int index = IndexOf(item);
  if (index == -1) return false;
  Delete(index);
  Save();
  return true;
}
