// The hive list: the five searches for hive files, mounting, and snapshot names.
#include "registry/Registry.Hives.List.h"

#include <lm.h>
#include <sddl.h>
#include <shlobj.h>

#include <cwchar>
#include <exception>

#include "platform/FileIO.h"
#include "platform/Sha1.h"
#include "platform/Utf8.h"
#include "platform/win/WinUtil.h"
#include "registry/HiveLoadHelpers.h"
#include "registry/Registry.h"
#include "registry/RegistryNames.h"

namespace {

// The five configuration hive files looked for in each config folder. AddConfigFolderHives treats
// "DEFAULT" differently only for the running system.
const wchar_t* const kConfigFileNames[] = {L"SYSTEM", L"SOFTWARE", L"SAM", L"SECURITY", L"DEFAULT"};
// The key below HKEY_USERS that holds the running system's DEFAULT hive. InUseBySystem also checks
// it, so that hive is never unmounted here.
constexpr wchar_t kDefaultUserKey[] = L".DEFAULT";

// Set only by TScopedHiveList. While it is non-null, Instance returns it and the process-wide list
// is neither built nor used.
TRegistryHives* gInstanceOverride = nullptr;

// File names and paths compare as the file system compares them; key names by the registry's rule.
bool SameTextIgnoringCase(const wchar_t* a, size_t aLength, const wchar_t* b, size_t bLength) {
  // An ordinal comparison with case ignored and no locale rules. Both lengths are passed
  // explicitly, so the text need not end in a null.
  return ::CompareStringOrdinal(a, static_cast<int>(aLength), b, static_cast<int>(bLength), TRUE) == CSTR_EQUAL;
}

bool SameTextIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return SameTextIgnoringCase(a.data(), a.size(), b.data(), b.size());
}

// An empty folder stays empty, so the "empty: not searched" rule of THiveSearchPlaces still holds
// after this call.
std::wstring WithTrailingBackslash(std::wstring folder) {
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  return folder;
}

// Replaces only the first match, scanning left to right. For example,
// "C:\Windows\System32\config\" with "\system32\" gives "C:\Windows\SysNative\config\". Without a
// match, the text comes back unchanged.
std::wstring ReplaceFirstIgnoringCase(const std::wstring& text, const std::wstring& what, const std::wstring& with) {
  for (size_t i = 0; i + what.size() <= text.size(); ++i)
    if (SameTextIgnoringCase(text.data() + i, what.size(), what.data(), what.size()))
      return text.substr(0, i) + with + text.substr(i + what.size());
  return text;
}

// Returns an empty string when the folder cannot be found. The returned buffer is freed on every
// path.
std::wstring KnownFolder(const KNOWNFOLDERID& id) {
  std::wstring folder;
  PWSTR path = nullptr;
  if (SUCCEEDED(::SHGetKnownFolderPath(id, 0, nullptr, &path)) && path) folder = path;
  ::CoTaskMemFree(path);
  return folder;
}

// Returns an empty string when the conversion fails. The system-allocated text is freed with
// LocalFree once it has been copied.
std::wstring SidToText(PSID sid) {
  std::wstring text;
  LPWSTR raw = nullptr;
  if (::ConvertSidToStringSidW(sid, &raw) && raw) text = raw;
  if (raw) ::LocalFree(raw);
  return text;
}

// The SID of the account the program runs as, in string form; empty when the token cannot tell.
const std::wstring& CurrentUserSid() {
  // Worked out once per process on first use and then kept. The token query is made twice: first
  // for the buffer size, then for the data.
  static const std::wstring sid = [] {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return std::wstring();
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    std::wstring text;
    if (size && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
      text = SidToText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
    ::CloseHandle(token);
    return text;
  }();
  return sid;
}

// Pads to two digits, so month 3 becomes "03" and second 7 becomes "07".
std::wstring TwoDigits(int n) {
  wchar_t text[8];
  std::swprintf(text, 8, L"%02d", n);
  return text;
}

// Hashes the path exactly as given. The same file written with different letter case gives a
// different digest, and so a different set of snapshot names.
std::wstring SnapshotDigest(const std::wstring& fileName) {
  return platform::Sha1Hex(platform::WideToUtf8(fileName));
}

}  // namespace

// Hive -------------------------------------------------------------------------------------------------------

void TRegistryHive::UpdateLoaded() {
  FLoaded = HiveKeyExists(FRootKey, FKeyName);
}

LONG TRegistryHive::Load() {
  // FLoaded is set on success and then read again from the registry. The registry's answer
  // therefore wins in both directions.
  const LONG result = LoadHiveKey(FRootKey, FKeyName, FFileName);
  if (result == ERROR_SUCCESS) FLoaded = true;
  UpdateLoaded();
  return result;
}

LONG TRegistryHive::Unload() {
  // A hive the system keeps mounted is refused with ERROR_BUSY before any unmount is tried.
  const LONG result = InUseBySystem() ? ERROR_BUSY : UnloadHiveKey(FRootKey, FKeyName, FFileName);
  if (result == ERROR_SUCCESS) FLoaded = false;
  UpdateLoaded();
  return result;
}

bool TRegistryHive::HoldsKey(TRootKey rootKey, const std::wstring& keyPath) const {
  if (rootKey != FRootKey) return false;
  return FKeyName.empty() || IsSameOrBelowRegistryPath(keyPath, FKeyName);
}

bool TRegistryHive::InUseBySystem() const {
  // Hives of other installations are never in use. A running-system hive outside HKEY_USERS
  // (configuration hives, or the current user's under HKEY_CURRENT_USER) always is. Under
  // HKEY_USERS, only .DEFAULT and the current user's SID are in use; other accounts' profile hives
  // may be unmounted.
  if (!FIsRunningSystem) return false;
  if (FRootKey != kHkeyUsers) return true;
  return SameRegistryName(FKeyName, kDefaultUserKey) ||
         (!CurrentUserSid().empty() && SameRegistryName(FKeyName, CurrentUserSid()));
}

std::wstring TRegistryHive::GetSnapshotFileName() const {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return GetSnapshotFileName(now);
}

std::wstring TRegistryHive::GetSnapshotFileName(const SYSTEMTIME& localTime) const {
  // The year is written unpadded; every other field has two digits. The result matches the mask
  // and IsSnapshotFileName only while the year has four digits.
  return SnapshotDigest(FFileName) + L"-" + std::to_wstring(localTime.wYear) + TwoDigits(localTime.wMonth) +
         TwoDigits(localTime.wDay) + L"-" + TwoDigits(localTime.wHour) + TwoDigits(localTime.wMinute) +
         TwoDigits(localTime.wSecond);
}

std::wstring TRegistryHive::GetSnapshotFileMask() const {
  // "-yyyymmdd-hhnnss" and any suffix; the question marks are counted out, as two in a row make a trigraph.
  return SnapshotDigest(FFileName) + L"-" + std::wstring(8, L'?') + L"-" + std::wstring(6, L'?') + L"*";
}

bool TRegistryHive::IsSnapshotFileName(std::wstring_view name) const {
  // digest "-" yyyymmdd "-" hhnnss, and "-" n for a later snapshot of the same second.
  const std::wstring digest = SnapshotDigest(FFileName);
  // Fails when the range runs past the end of the name, so the callers need no separate length
  // checks.
  const auto digits = [&name](size_t from, size_t count) {
    if (from + count > name.size()) return false;
    for (size_t i = from; i < from + count; ++i)
      if (name[i] < L'0' || name[i] > L'9') return false;
    return true;
  };
  // The index of the first date digit, after the digest and its dash. A 40-character digest gives
  // stamp 41, a minimum length of 56, and rest 56.
  const size_t stamp = digest.size() + 1;
  if (name.size() < stamp + 15 || !SameTextIgnoringCase(name.data(), digest.size(), digest.data(), digest.size()) ||
      name[digest.size()] != L'-' || !digits(stamp, 8) || name[stamp + 8] != L'-' || !digits(stamp + 9, 6))
    return false;
  const size_t rest = stamp + 15;
  // After the time, either nothing or "-" followed by at least one digit. For example, "-2" is
  // accepted, while "-", ".LOG1" and "-2.LOG1" are rejected.
  return name.size() == rest ||
         (name[rest] == L'-' && name.size() > rest + 1 && digits(rest + 1, name.size() - rest - 1));
}

std::wstring SnapshotTimeStamp(const std::wstring& snapshotFile) {
  // Both separators are accepted. A name without a folder is taken whole, and a name without a
  // dash comes back whole.
  const size_t slash = snapshotFile.find_last_of(L"\\/");
  const std::wstring name = slash == std::wstring::npos ? snapshotFile : snapshotFile.substr(slash + 1);
  const size_t dash = name.find(L'-');
  return dash == std::wstring::npos ? name : name.substr(dash + 1);
}

// Places ------------------------------------------------------------------------------------------------------

THiveSearchPlaces THiveSearchPlaces::RunningSystem() {
  THiveSearchPlaces places;
  wchar_t system[MAX_PATH] = {};
  // The call returns 0 on failure, or the needed size when the buffer is too small. Either way the
  // folder stays empty and the configuration search is skipped.
  const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
  if (length > 0 && length < MAX_PATH) {
    places.SystemConfigFolder = std::wstring(system, length) + L"\\config\\";
    places.SystemDrive = system[0];
    // A 32-bit program on a 64-bit system sees the 32-bit system folder under system32; SysNative is the
    // real one.
    const std::wstring native = ReplaceFirstIgnoringCase(places.SystemConfigFolder, L"\\system32\\", L"\\SysNative\\");
    // Switched only when the replacement matched and the folder exists. A 64-bit process has no
    // SysNative folder, so it keeps system32.
    if (native != places.SystemConfigFolder && platform::DirectoryExists(native)) places.SystemConfigFolder = native;
  }
  places.ProfileListRoot = kHkeyLocalMachine;
  places.ProfileListPath = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
  // When the profile folder is unknown, this stays empty and FindCurrentSystemCurrentUserHive
  // searches nothing.
  places.CurrentUserProfileFolder = WithTrailingBackslash(KnownFolder(FOLDERID_Profile));
  return places;
}

// List --------------------------------------------------------------------------------------------------------

TRegistryHives::TRegistryHives(THiveSearchPlaces places) : FPlaces(std::move(places)) {}

TRegistryHives& TRegistryHives::Instance() {
  if (gInstanceOverride) return *gInstanceOverride;
  // Built and searched on the first call made while no override is active. The override is checked
  // before this point, so a scoped list alone never builds it.
  static const std::unique_ptr<TRegistryHives> instance = [] {
    auto list = std::make_unique<TRegistryHives>();
    list->FindAllHives();
    return list;
  }();
  return *instance;
}

void TRegistryHives::FindAllHives() {
  // The order matters because each file is kept by the first search that finds it. The other-user
  // search lists every enumerated account's NTUSER.DAT under HKEY_USERS\<SID>. The current-user
  // search then adds a hive only when that one was missed, and FindHiveOfKey maps
  // HKEY_CURRENT_USER onto the SID form.
  FindCurrentSystemHives();
  FindCurrentSystemOtherUserHives();
  FindCurrentSystemCurrentUserHive();
  FindOtherSystemHives();
  FindOtherSystemUserHives();
}

TRegistryHive& TRegistryHives::AddHive(const std::wstring& fileName, TRootKey rootKey, const std::wstring& keyName) {
  // A file already listed (compared with case ignored) is returned as it is. The root and key name
  // asked for are then dropped.
  if (TRegistryHive* listed = FindByFileName(fileName)) return *listed;
  auto hive = std::make_unique<TRegistryHive>();
  hive->FFileName = fileName;
  hive->FRootKey = rootKey;
  hive->FKeyName = keyName;
  // Each hive sits behind its own pointer, so references already handed out stay valid as the
  // vector grows.
  FItems.push_back(std::move(hive));
  return *FItems.back();
}

TRegistryHive& TRegistryHives::AddSnapshotHive(const TRegistryHive& hive, const std::wstring& snapshotFile) {
  TRegistryHive& snapshot =
      AddHive(snapshotFile, hive.FRootKey, hive.FKeyName + L"_Snap" + SnapshotTimeStamp(snapshotFile));
  snapshot.FIsSnapshot = true;
  return snapshot;
}

bool TRegistryHives::ContainsFile(const std::wstring& fileName) const {
  return FindByFileName(fileName) != nullptr;
}

TRegistryHive* TRegistryHives::FindByFileName(const std::wstring& fileName) const {
  for (const auto& hive : FItems)
    if (SameTextIgnoringCase(hive->FFileName, fileName)) return hive.get();
  return nullptr;
}

TRegistryHive* TRegistryHives::FindByKeyPath(TRootKey rootKey, const std::wstring& keyPath) const {
  // Only one leading backslash is dropped. The view refers to keyPath, which outlives the loop.
  const std::wstring_view path =
      !keyPath.empty() && keyPath.front() == L'\\' ? std::wstring_view(keyPath).substr(1) : std::wstring_view(keyPath);
  for (const auto& hive : FItems) {
    if (hive->FRootKey != rootKey) continue;
    const std::wstring& name = hive->FKeyName;
    // Hives are tested in list order and the first match wins. A hive with an empty key name takes
    // every path of its root.
    if (name.empty()) return hive.get();
    // The key name must be a whole key of the path: SOFTWARE holds SOFTWARE\Classes but not SOFTWAREX.
    if (IsSameOrBelowRegistryPath(path, name)) return hive.get();
  }
  return nullptr;
}

TRegistryHive* TRegistryHives::FindHiveOfKey(TRootKey rootKey, const std::wstring& keyPath, TRootKey& hiveRoot,
                                             std::wstring& hivePath) const {
  hiveRoot = rootKey;
  hivePath = !keyPath.empty() && keyPath.front() == L'\\' ? keyPath.substr(1) : keyPath;
  if (TRegistryHive* hive = FindByKeyPath(rootKey, hivePath)) return hive;
  // Only HKEY_CURRENT_USER has a second place to look. Every other root stops at the direct
  // search.
  if (rootKey != kHkeyCurrentUser || CurrentUserSid().empty()) return nullptr;
  // HKEY_CURRENT_USER is the current user's hive, mounted at HKEY_USERS\<SID>.
  std::wstring userPath = CurrentUserSid();
  // For example, HKEY_CURRENT_USER "\Software\X" is looked up as "<SID>\Software\X" under
  // HKEY_USERS.
  if (!hivePath.empty()) userPath += L'\\' + hivePath;
  TRegistryHive* hive = FindByKeyPath(kHkeyUsers, userPath);
  // When the fallback fails, hiveRoot and hivePath keep the root that was asked for and the path
  // without its backslash.
  if (!hive) return nullptr;
  hiveRoot = kHkeyUsers;
  hivePath = std::move(userPath);
  return hive;
}

// Searches ----------------------------------------------------------------------------------------------------

void TRegistryHives::AddConfigFolderHives(const std::wstring& folder, bool runningSystem,
                                          const std::wstring& keyPrefix) {
  for (const wchar_t* name : kConfigFileNames) {
    const std::wstring file = folder + name;
    // Missing files, and files an earlier search already listed, are skipped.
    if (!platform::FileExists(file) || ContainsFile(file)) continue;
    // The running system mounts its default user's hive below HKEY_USERS, not beside its other hives.
    const bool defaultUser = runningSystem && std::wcscmp(name, L"DEFAULT") == 0;
    TRegistryHive& hive =
        defaultUser ? AddHive(file, kHkeyUsers, kDefaultUserKey) : AddHive(file, kHkeyLocalMachine, keyPrefix + name);
    // The running system's configuration hives are marked as mounted without asking the registry.
    // Other installations' hives start unmounted.
    hive.FLoaded = runningSystem;
    hive.FIsRunningSystem = runningSystem;
  }
}

void TRegistryHives::AddUserHive(const std::wstring& folder, bool runningSystem, const std::wstring& keyName) {
  const std::wstring file = folder + L"NTUSER.DAT";
  if (!platform::FileExists(file) || ContainsFile(file)) return;
  // An empty key name means the current user's own hive, held at the root of HKEY_CURRENT_USER.
  // Any other name is a subkey of HKEY_USERS.
  TRegistryHive& hive = keyName.empty() ? AddHive(file, kHkeyCurrentUser, L"") : AddHive(file, kHkeyUsers, keyName);
  hive.UpdateLoaded();
  hive.FIsRunningSystem = runningSystem;
}

void TRegistryHives::AddUserFolderHives(const std::wstring& folder, bool runningSystem, const std::wstring& keyPrefix) {
  const std::wstring base = WithTrailingBackslash(folder);
  WIN32_FIND_DATAW entry{};
  // Directory-only filtering is a hint to the file system, so entries are still checked one by one
  // below. Names are gathered first, so the find handle is closed before any hive file is touched.
  HANDLE find =
      ::FindFirstFileExW((base + L"*.*").c_str(), FindExInfoBasic, &entry, FindExSearchLimitToDirectories, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return;
  std::vector<std::wstring> names;
  do {
    const std::wstring name = entry.cFileName;
    // Plain files hold no NTUSER.DAT below them.
    if (name != L"." && name != L".." && (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(name);
  } while (::FindNextFileW(find, &entry));
  ::FindClose(find);
  // Each profile folder becomes a key below HKEY_USERS, for example "PE_D_" followed by the folder
  // name.
  for (const std::wstring& name : names) AddUserHive(base + name + L"\\", runningSystem, keyPrefix + name);
}

void TRegistryHives::FindCurrentSystemHives() {
  if (!FPlaces.SystemConfigFolder.empty()) AddConfigFolderHives(FPlaces.SystemConfigFolder, true, L"");
}

void TRegistryHives::AddProfileHive(const std::wstring& sidText) {
  // The 64-bit view is used so that a 32-bit process reads the real ProfileList and not a
  // redirected one.
  TRegistry registry(KEY_READ | KEY_WOW64_64KEY);
  registry.SetRootKey(FPlaces.ProfileListRoot);
  // The path starts with a backslash, and false keeps a missing SID key from being created. An
  // unknown account adds nothing.
  if (!registry.OpenKey(L"\\" + FPlaces.ProfileListPath + L"\\" + sidText, false)) return;
  std::wstring folder = registry.ReadString(L"ProfileImagePath");
  // Profile paths may be stored with variables ("%SystemDrive%\Users\anna").
  if (folder.find(L'%') != std::wstring::npos) {
    wchar_t expanded[MAX_PATH * 2] = {};
    // The returned count includes the terminator, or is the needed size when the buffer is too
    // small. When the text does not fit, the unexpanded path is kept.
    const DWORD length = ::ExpandEnvironmentStringsW(folder.c_str(), expanded, MAX_PATH * 2);
    if (length > 0 && length <= MAX_PATH * 2) folder = expanded;
  }
  if (!folder.empty()) AddUserHive(WithTrailingBackslash(folder), true, sidText);
}

void TRegistryHives::FindCurrentSystemOtherUserHives() {
  USER_INFO_0* accounts = nullptr;
  DWORD read = 0, total = 0;
  // Level 0 returns account names only, with no filter on account type, in one buffer as large as
  // needed.
  const NET_API_STATUS status =
      ::NetUserEnum(nullptr, 0, 0, reinterpret_cast<BYTE**>(&accounts), MAX_PREFERRED_LENGTH, &read, &total, nullptr);
  if (status != NERR_Success) {
    platform::win::Trace(L"[-] TRegistryHives.FindCurrentSystemOtherUserHives#NetUserEnum: " +
                         platform::SystemErrorText(status));
  } else {
    // A failure for one account is traced, and the remaining accounts are still processed.
    for (DWORD i = 0; accounts && i < read; ++i) {
      try {
        // The account's SID: first the sizes, then the SID and its domain.
        const wchar_t* account = accounts[i].usri0_name;
        DWORD sidSize = 0, domainSize = 0;
        SID_NAME_USE use{};
        ::LookupAccountNameW(nullptr, account, nullptr, &sidSize, nullptr, &domainSize, &use);
        // A size of zero means the name could not be resolved, so that account is skipped.
        if (sidSize == 0) continue;
        std::vector<BYTE> sid(sidSize);
        std::vector<wchar_t> domain(domainSize + 1);
        if (!::LookupAccountNameW(nullptr, account, sid.data(), &sidSize, domain.data(), &domainSize, &use)) continue;
        const std::wstring sidText = SidToText(sid.data());
        if (!sidText.empty()) AddProfileHive(sidText);
      } catch (const std::exception& error) {
        platform::win::Trace(L"[!] TRegistryHives.FindCurrentSystemOtherUserHives#ProcessUser: " +
                             platform::Utf8ToWide(error.what()));
      }
    }
  }
  // The buffer is freed whenever one was returned, even when the status reports a failure.
  if (accounts) ::NetApiBufferFree(accounts);
}

void TRegistryHives::FindCurrentSystemCurrentUserHive() {
  if (!FPlaces.CurrentUserProfileFolder.empty()) AddUserHive(FPlaces.CurrentUserProfileFolder, true, L"");
}

std::vector<wchar_t> TRegistryHives::OtherSystemDrives() const {
  std::vector<wchar_t> drives;
  const DWORD present = ::GetLogicalDrives();
  // Drives C to W: X, Y and Z are left out.
  for (int number = 2; number <= 22; ++number) {
    const wchar_t letter = static_cast<wchar_t>(L'A' + number);
    // Letters are built in upper case, so the system drive is compared in upper case too.
    if (!(present & (1u << number)) || ::towupper(FPlaces.SystemDrive) == letter) continue;
    const char root[] = {static_cast<char>('A' + number), ':', '\\', 0};
    // Only fixed drives count; removable, network and optical drives are not searched.
    if (::GetDriveTypeA(root) == DRIVE_FIXED) drives.push_back(letter);
  }
  return drives;
}

void TRegistryHives::FindOtherSystemHives() {
  for (wchar_t letter : OtherSystemDrives()) {
    try {
      const std::wstring drive = std::wstring(1, letter) + L":\\";
      // Keeps other installations' hives apart from the running system's. D:'s SOFTWARE, for
      // example, is listed as "PE_D_SOFTWARE" under HKEY_LOCAL_MACHINE.
      const std::wstring prefix = L"PE_" + std::wstring(1, letter) + L"_";
      AddConfigFolderHives(drive + L"WINDOWS\\System32\\config\\", false, prefix);
      AddConfigFolderHives(drive + L"WinNT\\System32\\config\\", false, prefix);
    } catch (const std::exception&) {
      // One unreadable drive does not end the search.
    }
  }
}

void TRegistryHives::FindOtherSystemUserHives() {
  for (wchar_t letter : OtherSystemDrives()) {
    try {
      const std::wstring drive = std::wstring(1, letter) + L":\\";
      const std::wstring prefix = L"PE_" + std::wstring(1, letter) + L"_";
      // A profile root that does not exist makes AddUserFolderHives return at once.
      for (const wchar_t* folder : {L"Documents and Settings\\", L"Dokumente und Einstellungen\\", L"Users\\"})
        AddUserFolderHives(drive + folder, false, prefix);
    } catch (const std::exception&) {
      // One unreadable drive does not end the search.
    }
  }
}

// Scoped list -------------------------------------------------------------------------------------------------

TScopedHiveList::TScopedHiveList(TRegistryHives& list) : previous_(gInstanceOverride) {
  // The previous override was saved in the initializer list. Nested scopes therefore restore each
  // other in reverse order.
  gInstanceOverride = &list;
}

TScopedHiveList::~TScopedHiveList() {
  gInstanceOverride = previous_;
}
