// Favourite values mirror their file: loaded on first use and again before every change, rewritten whole after it,
// under a lock that running copies of the program share, so that no copy writes over what another stored.
#include "store/Korvalith.FavoriteValues.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <memory>
#include <optional>
#include <string>

#include "platform/FileChangeLock.h"
#include "platform/FileIO.h"
#include "platform/Utf8.h"
#include "registry/RegistryNames.h"
#include "store/Korvalith.Portable.h"

namespace {

std::unique_ptr<TFavoriteValueList>& InstanceHolder() {
  static std::unique_ptr<TFavoriteValueList> instance;
  return instance;
}

// An item as a message shows it: a NUL would end the message there.
std::wstring Shown(std::wstring item) {
  std::replace(item.begin(), item.end(), L'\0', L'\u2400');
  return item;
}

// A reason as the end of a sentence: "could not be read: " + the system's text.
std::wstring Clause(std::wstring text) {
  while (!text.empty() && (text.back() == L'.' || text.back() == L' ')) text.pop_back();
  if (text.size() > 1 && std::iswupper(text[0]) && std::iswlower(text[1])) text[0] = std::towlower(text[0]);
  return text;
}

// The reason a change failed as a sentence of its own.
std::wstring Sentence(const std::exception& error) {
  std::wstring text = DataFileFailureText(error);
  if (!text.empty()) text[0] = std::towupper(text[0]);
  if (!text.empty() && text.back() != L'.') text += L'.';
  return text;
}

}  // namespace

TFavoriteValueList& TFavoriteValueList::Instance() {
  std::unique_ptr<TFavoriteValueList>& instance = InstanceHolder();
  if (!instance) {
    auto list = std::make_unique<TFavoriteValueList>();
    // A list that cannot be read costs only the sticky values: the browser still lists every value and tells the
    // user once why none is sticky (LoadFailure), and a change to the list, which reads the file again first,
    // says what is wrong.
    try {
      list->Load();
    } catch (const std::exception& error) {
      OutputDebugStringA((std::string("[!] ") + error.what()).c_str());
    }
    instance = std::move(list);
  }
  return *instance;
}

std::wstring TFavoriteValueList::GetFileName() const {
  if (!fileName_.empty()) return fileName_;
  return KorvalithPortable().GetUserDataFolder() + L"favorites.lst";
}

void TFavoriteValueList::Load() {
  std::wstring fileName;
  try {
    fileName = GetFileName();
  } catch (const std::exception& error) {
    Fail(L"The sticky values could not be read: " + DataFileFailureText(error) + L".");
  }
  // Under the lock, since the system refuses to replace a file that is open, however it is shared: a read of this
  // copy would make another copy's change fail. A copy that keeps the lock longer than a change waits is stuck;
  // the file is whole all the same, since every change replaces it at once, so it is read without the lock then.
  std::optional<platform::FileChangeLock> lock;
  try {
    lock.emplace(fileName, lockTimeout_);
  } catch (const platform::FileException& error) {
    OutputDebugStringA((std::string("[-] ") + error.what()).c_str());
  }
  Read(fileName);
}

void TFavoriteValueList::Read(const std::wstring& fileName) {
  std::wstring reason;
  const DWORD attributes = GetFileAttributesW(fileName.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    reason = L"it is a folder, not a file";
  } else {
    std::string bytes;
    try {
      // Shared for deleting as well, so that the file may be renamed or deleted meanwhile where the system lets
      // a file that is open go.
      bytes = platform::ReadWholeFile(fileName, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    } catch (const platform::FileException& error) {
      if (error.ErrorCode() == ERROR_FILE_NOT_FOUND || error.ErrorCode() == ERROR_PATH_NOT_FOUND) {
        // No file (not yet, or no more: the user deleted it): no sticky values. The items of a file that is gone
        // must not come back with the next change.
        items_.clear();
        Reindex();
        loadFailure_.clear();
        return;
      }
      reason = Clause(platform::SystemErrorText(error.ErrorCode()));
    }
    if (reason.empty()) {
      // Lines that are no text (a file of zeros or of random bytes, a UTF-16 file) are no value paths either;
      // taking them as such would write them back changed at the next save.
      size_t notTextLine = 0;
      if (std::optional<std::vector<std::wstring>> lines = platform::DecodeTextLines(bytes, notTextLine)) {
        items_ = std::move(*lines);
        loadFailure_.clear();
        Reindex();
        return;
      }
      reason = L"it is not a text file: its line " + std::to_wstring(notTextLine) + L" holds bytes that are not text";
    }
  }
  Fail(L"The sticky values in \"" + fileName + L"\" could not be read: " + reason + L".");
}

void TFavoriteValueList::Fail(const std::wstring& failure) {
  loadFailure_ = failure;
  loadFailureReported_ = false;
  throw EFavoriteValueException(platform::WideToUtf8(failure));
}

std::wstring TFavoriteValueList::TakeUnreportedLoadFailure() {
  if (loadFailure_.empty() || loadFailureReported_) return {};
  loadFailureReported_ = true;
  return loadFailure_;
}

void TFavoriteValueList::Save() {
  const std::wstring fileName = GetFileName();
  platform::FileChangeLock lock(fileName, lockTimeout_);
  Write(fileName);
}

void TFavoriteValueList::Write(const std::wstring& fileName) {
  // What the file holds is unknown; whatever it is, it stays for the user to look at or mend.
  if (!loadFailure_.empty()) throw EFavoriteValueException(platform::WideToUtf8(loadFailure_));
  // A folder that cannot be made shows up as the write's own error just below.
  platform::ForceDirectories(fileName.substr(0, fileName.find_last_of(L"\\/") + 1));
  platform::WriteTextFileLines(fileName, items_);
}

void TFavoriteValueList::Reindex() {
  index_.clear();
  prefixes_.clear();
  for (size_t i = 0; i < items_.size(); ++i) IndexItem(static_cast<int>(i));
}

void TFavoriteValueList::IndexItem(int index) {
  // An item is a root's name, a key path and a value name: the registry's names, which its fold makes equal
  // exactly when it takes them for the same, so every row of a listed key is found by hash.
  std::wstring folded = FoldedRegistryName(items_[static_cast<size_t>(index)]);
  // A value name may hold backslashes itself, so every part up to one is a key the item may belong to.
  for (size_t at = folded.find(L'\\'); at != std::wstring::npos; at = folded.find(L'\\', at + 1))
    prefixes_.insert(folded.substr(0, at + 1));
  index_.try_emplace(std::move(folded), index);
}

bool TFavoriteValueList::MayHaveItemsStartingWith(const std::wstring& prefix) const {
  return !items_.empty() && prefixes_.count(FoldedRegistryName(prefix)) > 0;
}

int TFavoriteValueList::IndexOf(const std::wstring& item) const {
  const auto found = index_.find(FoldedRegistryName(item));
  return found == index_.end() ? -1 : found->second;
}

int TFavoriteValueList::Add(const std::wstring& item) {
  items_.push_back(item);
  IndexItem(Count() - 1);
  return Count() - 1;
}

void TFavoriteValueList::Delete(int index) {
  if (index < 0 || index >= Count()) throw std::out_of_range("Favourite value index out of range");
  items_.erase(items_.begin() + index);
  Reindex();
}

bool TFavoriteValueList::Change(const std::wstring& item, const wchar_t* failed, const std::function<bool()>& edit) {
  try {
    const std::wstring fileName = GetFileName();
    platform::FileChangeLock lock(fileName, lockTimeout_);
    try {
      Read(fileName);
    } catch (const EFavoriteValueException&) {
      loadFailureReported_ = true;  // the change's own error tells the user
      throw;
    }
    const std::vector<std::wstring> read = items_;
    if (!edit()) return false;
    try {
      Write(fileName);
    } catch (...) {
      // The list shows what the file holds: a change that did not reach the file is not shown as made.
      items_ = read;
      Reindex();
      throw;
    }
    return true;
  } catch (const std::exception& error) {
    throw EFavoriteValueException(
        platform::WideToUtf8(L"The value \"" + Shown(item) + L"\" " + failed + L". " + Sentence(error)));
  }
}

bool TFavoriteValueList::AddFavorite(const std::wstring& item) {
  // The file cannot give back an item with a line break (two lines) or a NUL (no text).
  const wchar_t* unkept = item.find_first_of(L"\r\n") != std::wstring::npos ? L"a line break"
                          : item.find(L'\0') != std::wstring::npos          ? L"a null character"
                                                                            : nullptr;
  if (unkept)
    throw EFavoriteValueException(platform::WideToUtf8(L"The value \"" + Shown(item) +
                                                       L"\" cannot be made a sticky value: its path holds " + unkept +
                                                       L", which the list of sticky values cannot keep."));
  return Change(item, L"could not be made a sticky value", [this, &item] {
    if (IsFavorite(item)) return false;
    Add(item);
    return true;
  });
}

bool TFavoriteValueList::RemoveFavorite(const std::wstring& item) {
  return Change(item, L"could not be removed from the sticky values", [this, &item] {
    const int index = IndexOf(item);
    if (index == -1) return false;
    Delete(index);
    return true;
  });
}
