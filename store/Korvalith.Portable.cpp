// Decides the data folder once; a changed "portable.ini" takes effect at the next start.
#include "store/Korvalith.Portable.h"

#include <windows.h>

#include "platform/AppConfig.h"
#include "platform/DelayLoad.h"
#include "platform/FileIO.h"
#include "platform/IniFile.h"
#include "platform/Utf8.h"
#include "platform/sqlite/SQLiteDatabase.h"

namespace {

std::wstring WithTrailingBackslash(std::wstring path) {
  if (path.empty() || path.back() != L'\\') path += L'\\';
  return path;
}

// A relative folder is taken against the current directory once, here: the data must not move when the
// current directory changes later in the run.
std::wstring Absolute(const std::wstring& path) {
  DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring result(size, L'\0');
  size = GetFullPathNameW(path.c_str(), size, result.data(), nullptr);
  if (size == 0 || size >= result.size()) return path;
  result.resize(size);
  return result;
}

std::unique_ptr<TKorvalithPortable>& Instance() {
  static std::unique_ptr<TKorvalithPortable> instance;
  return instance;
}

}  // namespace

TKorvalithPortable::TKorvalithPortable() : TKorvalithPortable(platform::GetAppConfigDir(), platform::ProgramFolder()) {}

TKorvalithPortable::TKorvalithPortable(const std::wstring& perUserFolder, const std::wstring& programFolder) {
  userDataFolder_ = perUserFolder;
  const std::wstring program = WithTrailingBackslash(programFolder);
  const std::wstring settingsFile = program + L"portable.ini";
  if (platform::FileExists(settingsFile)) {
    // Kept as built, ".." parts and all.
    std::wstring portableFolder = program + L"..\\..\\Data\\";
    if (!platform::DirectoryExists(portableFolder)) portableFolder = program + L"Data\\";
    const platform::IniFile settings(settingsFile);
    const std::wstring configured = settings.ReadString(L"Paths", L"UserData", L"");
    // An empty value would name the root of the current drive: it counts as no value.
    userDataFolder_ = configured.empty() ? portableFolder : Absolute(configured);
  }
  userDataFolder_ = WithTrailingBackslash(userDataFolder_);
}

std::wstring TKorvalithPortable::GetUserDataFolder() const {
  if (!platform::ForceDirectories(userDataFolder_))
    throw KorvalithPortableException("Unable to create user data folder:\r" + platform::WideToUtf8(userDataFolder_));
  return userDataFolder_;
}

std::wstring DataFileFailureText(const std::exception& error) {
  if (dynamic_cast<const KorvalithPortableException*>(&error))
    return L"the data folder \"" + KorvalithPortable().UserDataFolder() + L"\" cannot be created";
  if (const auto* binding = dynamic_cast<const platform::LibraryBindingError*>(&error)) return binding->Reason();
  return platform::DatabaseFailureText(error);
}

std::wstring DataFileNameForMessages(const std::wstring& fileName) {
  try {
    return KorvalithPortable().UserDataFolder() + fileName;
  } catch (const std::exception& error) {
    // Finding the folder failed, and the message says why: the name is enough beside it.
    OutputDebugStringW((L"[-] No data folder to name: " + platform::Utf8ToWide(error.what())).c_str());
    return fileName;
  }
}

TKorvalithPortable& KorvalithPortable() {
  std::unique_ptr<TKorvalithPortable>& instance = Instance();
  if (!instance) instance = std::make_unique<TKorvalithPortable>();
  return *instance;
}
