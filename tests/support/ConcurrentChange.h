// Another program's hand in the registry while the code under test runs: a thread that changes keys meanwhile.
#pragma once
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace testsupport {

// Renames the subkey `name` of the key at `path` below `root` to `newName`, as another program would; the error.
inline LONG RenameRegistryKey(HKEY root, const std::wstring& path, const std::wstring& name,
                              const std::wstring& newName) {
  using RenameFunction = LONG(WINAPI*)(HKEY, LPCWSTR, LPCWSTR);
  static const auto rename = reinterpret_cast<RenameFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"advapi32.dll"), "RegRenameKey")));
  if (!rename) return ERROR_CALL_NOT_IMPLEMENTED;
  HKEY key = nullptr;
  LONG error = RegOpenKeyExW(root, path.c_str(), 0, KEY_ALL_ACCESS, &key);
  if (error != ERROR_SUCCESS) return error;
  error = rename(key, name.c_str(), newName.c_str());
  RegCloseKey(key);
  return error;
}

// Runs change(0), change(1), ... on a thread of its own, one after the other, from the moment it is made until
// it is stopped. Stop() returns once a change that began after the call has ended too, so that at least one
// change falls between any moment before Stop() and its return.
class RepeatedChange {
 public:
  explicit RepeatedChange(std::function<void(int round)> change)
      : change_(std::move(change)), thread_([this] { Run(); }) {}
  RepeatedChange(const RepeatedChange&) = delete;
  RepeatedChange& operator=(const RepeatedChange&) = delete;
  ~RepeatedChange() { Stop(); }

  void Stop() {
    if (!thread_.joinable()) return;
    const int begun = begun_.load();
    while (ended_.load() <= begun) ::Sleep(1);
    stop_ = true;
    thread_.join();
  }
  // Returns once the first change has ended.
  void WaitForFirst() const {
    while (ended_.load() == 0) ::Sleep(1);
  }
  int Rounds() const { return ended_.load(); }

 private:
  void Run() {
    for (int round = 0; !stop_; ++round) {
      begun_ = round + 1;
      change_(round);
      ended_ = round + 1;
    }
  }

  std::function<void(int)> change_;
  std::atomic<bool> stop_{false};
  std::atomic<int> begun_{0}, ended_{0};
  std::thread thread_;
};

// Runs change once, on a thread of its own, as soon as due() holds (asked every millisecond); Done() tells whether
// it ran. Going without it having run stops the waiting.
class ChangeWhen {
 public:
  ChangeWhen(std::function<bool()> due, std::function<void()> change)
      : due_(std::move(due)), change_(std::move(change)), thread_([this] { Run(); }) {}
  ChangeWhen(const ChangeWhen&) = delete;
  ChangeWhen& operator=(const ChangeWhen&) = delete;
  ~ChangeWhen() {
    stop_ = true;
    thread_.join();
  }
  bool Done() const { return done_.load(); }

 private:
  void Run() {
    while (!stop_) {
      if (due_()) {
        change_();
        done_ = true;
        return;
      }
      ::Sleep(1);
    }
  }

  std::function<bool()> due_;
  std::function<void()> change_;
  std::atomic<bool> stop_{false}, done_{false};
  std::thread thread_;
};

}  // namespace testsupport
