// The program's settings (HKEY_CURRENT_USER) as a test needs them, put back as they were afterwards.
#pragma once
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// The program's settings as a returning user has them: no start-up question, no guide, no remembered tabs.
// Whatever was stored before is put back afterwards.
class ProgramSettings {
 public:
  HKEY Key() const { return key_; }
  ProgramSettings() {
    RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Calder-Softworks Ltd.\\Korvalith 3", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
    for (const wchar_t* name : {L"ReadOnlyMode", L"ShowGuideOnStart", L"LastUsed"}) Save(name);
    DWORD off = 0;
    RegSetValueExW(key_, L"ReadOnlyMode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off), sizeof(off));
    RegSetValueExW(key_, L"ShowGuideOnStart", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off), sizeof(off));
    RegDeleteValueW(key_, L"LastUsed");
  }
  ~ProgramSettings() {
    for (const auto& [name, saved] : saved_) {
      if (saved.present)
        RegSetValueExW(key_, name.c_str(), 0, saved.type, reinterpret_cast<const BYTE*>(saved.data.data()),
                       static_cast<DWORD>(saved.data.size()));
      else
        RegDeleteValueW(key_, name.c_str());
    }
    RegCloseKey(key_);
  }

 private:
  struct Saved {
    bool present = false;
    DWORD type = 0;
    std::string data;
  };
  void Save(const wchar_t* name) {
    Saved saved;
    DWORD size = 0;
    if (RegQueryValueExW(key_, name, nullptr, &saved.type, nullptr, &size) == ERROR_SUCCESS) {
      saved.present = true;
      saved.data.resize(size);
      RegQueryValueExW(key_, name, nullptr, &saved.type, reinterpret_cast<BYTE*>(saved.data.data()), &size);
    }
    saved_.emplace_back(name, saved);
  }
  HKEY key_ = nullptr;
  std::vector<std::pair<std::wstring, Saved>> saved_;
};

}  // namespace testsupport
