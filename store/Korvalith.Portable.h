// The per-user data folder: where the change log, the bookmarks and the favourite values are kept.
// Normally the user's configuration folder; in portable mode ("portable.ini" beside the program) a "Data"
// folder near the program or the folder that "portable.ini" names.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>

class KorvalithPortableException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TKorvalithPortable {
 public:
  // Decides the folder for the running program: its own folder and the per-user configuration folder.
  TKorvalithPortable();
  // The same rules for a given per-user configuration folder and program folder (both with or without a
  // trailing backslash).
  TKorvalithPortable(const std::wstring& perUserFolder, const std::wstring& programFolder);
  virtual ~TKorvalithPortable() = default;

  // The folder as decided, always ending in a backslash; not created.
  const std::wstring& UserDataFolder() const { return userDataFolder_; }

  // Creates the folder with every missing parent and returns it; raises KorvalithPortableException
  // ("Unable to create user data folder:", a carriage return and the folder) when that fails.
  std::wstring GetUserDataFolder() const;

 private:
  std::wstring userDataFolder_;
};

// The process-wide data folder, decided on the first call (reading "portable.ini" then, and only then).
TKorvalithPortable& KorvalithPortable();

// What kept a database of the data folder from being used, in the user's words: the folder that cannot be
// made, a library that cannot be loaded to find it, or the database's own failure ("the database is in use by
// another program").
std::wstring DataFileFailureText(const std::exception& error);

// A file of the data folder as a message names it: with its folder, or by its name alone when the folder cannot
// even be found.
std::wstring DataFileNameForMessages(const std::wstring& fileName);
