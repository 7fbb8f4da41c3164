// The user's favourite ("sticky") values: full value paths (long root name, key path with both backslashes,
// value name), one a line in "favorites.lst" in the data folder. The view is not part of an item.
#pragma once
#include <windows.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/FileChangeLock.h"

// A change that could not be made, or a file that could not be read; the message says why, naming the item or
// the file.
class EFavoriteValueException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TFavoriteValueList {
 public:
  // The process-wide list, loaded from the data folder's "favorites.lst" on first use.
  static TFavoriteValueList& Instance();

  // A list kept in the data folder's "favorites.lst".
  TFavoriteValueList() = default;
  // A list kept in the given file; a change waits at most lockTimeout milliseconds for other copies changing it.
  explicit TFavoriteValueList(std::wstring fileName, DWORD lockTimeout = platform::FileChangeLock::kDefaultTimeout)
      : fileName_(std::move(fileName)), lockTimeout_(lockTimeout) {}
  virtual ~TFavoriteValueList() = default;

  // Data folder + "favorites.lst" (creating the data folder), unless the list was given its own file.
  std::wstring GetFileName() const;
  // Replaces the items with the file's lines, read under the lock that changes take; a missing file is no items.
  // A file that cannot be read (not a file, not to be opened, not text) leaves the list as it is: then it raises
  // EFavoriteValueException saying why, and LoadFailure() keeps that until the file is read.
  void Load();
  // Writes the whole list (a new file replaces the old one only once it is complete). Raises FileException; or
  // EFavoriteValueException when the file could not be read last, since its content would be lost.
  void Save();
  // Why the file could not be read at the last attempt; empty when it was read.
  const std::wstring& LoadFailure() const { return loadFailure_; }
  // LoadFailure() once after a load that failed, for the user to be told; empty afterwards, and when a change
  // found the file unreadable (its own error says so).
  std::wstring TakeUnreportedLoadFailure();

  // Items compare as the registry compares names, without regard to case; IndexOf gives the first match or -1.
  int IndexOf(const std::wstring& item) const;
  int Add(const std::wstring& item);
  void Delete(int index);
  int Count() const { return static_cast<int>(items_.size()); }
  const std::wstring& operator[](int index) const { return items_.at(static_cast<size_t>(index)); }
  const std::vector<std::wstring>& Items() const { return items_; }

  bool IsFavorite(const std::wstring& item) const { return IndexOf(item) != -1; }
  // False only when no item can start with the prefix (a key's full path with its trailing backslash), so that
  // the values of a key with no favourite among them need no look-up each.
  bool MayHaveItemsStartingWith(const std::wstring& prefix) const;
  // Both take the file's lock for other running copies of the program, read the file again, so that what
  // another copy stored meanwhile is kept, and write it whole (atomically) only when something changed. A change
  // that cannot be made (the file cannot be read, locked or written) raises EFavoriteValueException, and the list
  // is then what the file holds.
  // Appends the item and saves, only when it is not yet a favourite; true when it was added. An item with a line
  // break or a NUL, which the file cannot give back, raises EFavoriteValueException and changes nothing.
  bool AddFavorite(const std::wstring& item);
  // Deletes the first matching item and saves, only when there is one; true when one was removed.
  bool RemoveFavorite(const std::wstring& item);

 private:
  void Read(const std::wstring& fileName);
  [[noreturn]] void Fail(const std::wstring& failure);
  void Write(const std::wstring& fileName);
  bool Change(const std::wstring& item, const wchar_t* failed, const std::function<bool()>& edit);
  void Reindex();
  void IndexItem(int index);

  std::wstring fileName_;
  DWORD lockTimeout_ = platform::FileChangeLock::kDefaultTimeout;
  std::wstring loadFailure_;
  bool loadFailureReported_ = false;
  std::vector<std::wstring> items_;
  std::unordered_map<std::wstring, int> index_;  // every item folded as registry names -> its first position
  std::unordered_set<std::wstring> prefixes_;    // every part of a folded item up to a backslash
};
