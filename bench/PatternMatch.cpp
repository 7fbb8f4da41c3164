// Pattern matching as the search uses it: every key path (UTF-16) and value name (UTF-8) of a registry tree
// matched with each style, ignoring case, substring by default. Prints the time per text for each style.
//   bench_PatternMatch [root-path]   default HKEY_LOCAL_MACHINE\Software
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "platform/Utf8.h"
#include "foundation/Velmor.Algorithms.StringCompare.h"

namespace {

struct Texts {
  std::vector<std::wstring> paths;
  std::vector<std::string> names;
};

// Collects breadth first through the deque, so parents are recorded before their subkeys. A key
// that fails to open is skipped, and so is everything below it, without being counted.
Texts Collect(HKEY root, const std::wstring& start) {
  Texts texts;
  std::deque<std::wstring> queue{start};
  // One buffer of 16384 characters serves both key and value names. Its length is reset before
  // every enumeration call because each call overwrites it with the name's length.
  std::vector<wchar_t> name(16384);
  while (!queue.empty()) {
    std::wstring path = std::move(queue.front());
    queue.pop_front();
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    // Each path is stored wrapped in backslashes, so a start key of "Software" gives "\Software\".
    // Anchored patterns such as the "<start>" and regular-expression ones rely on that shape.
    texts.paths.push_back(L"\\" + path + L"\\");
    for (DWORD i = 0;; ++i) {
      DWORD length = static_cast<DWORD>(name.size());
      if (RegEnumKeyExW(key, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      // An empty path means the root itself, so its children get no leading separator.
      queue.push_back(path.empty() ? std::wstring(name.data(), length)
                                   : path + L"\\" + std::wstring(name.data(), length));
    }
    for (DWORD i = 0;; ++i) {
      DWORD length = static_cast<DWORD>(name.size());
      if (RegEnumValueW(key, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      // Value names are converted to UTF-8, so the 8-bit form of MatchPattern is timed alongside
      // the 16-bit form used for paths.
      texts.names.push_back(platform::WideToUtf8(std::wstring_view(name.data(), length)));
    }
    RegCloseKey(key);
  }
  return texts;
}

void Run(const Texts& texts, const wchar_t* pattern) {
  const std::string pattern8 = platform::WideToUtf8(pattern);
  std::size_t hits = 0;
  const auto start = std::chrono::steady_clock::now();
  // Hits are counted only so each pattern's output can be checked. Per the file's header,
  // csSubString is the style for a pattern with no tag.
  for (const auto& path : texts.paths) hits += MatchPattern(std::wstring_view(path), pattern, true, csSubString);
  for (const auto& name : texts.names) hits += MatchPattern(std::string_view(name), pattern8, true, csSubString);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::size_t count = texts.paths.size() + texts.names.size();
  // When nothing was collected, the zero count prints 0 ns per text instead of dividing by zero.
  std::printf("%-48s %7zu hits  %8.3f ms  %7.0f ns/text\n", pattern8.c_str(), hits, seconds * 1000,
              count ? seconds * 1e9 / static_cast<double>(count) : 0.0);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring path = argc > 1 ? argv[1] : L"HKEY_LOCAL_MACHINE\\Software";
  HKEY root = HKEY_LOCAL_MACHINE;
  const std::wstring machine = L"HKEY_LOCAL_MACHINE", user = L"HKEY_CURRENT_USER";
  if (path.rfind(user, 0) == 0)
    root = HKEY_CURRENT_USER, path.erase(0, user.size());
  else if (path.rfind(machine, 0) == 0)
    path.erase(0, machine.size());
  if (!path.empty() && path[0] == L'\\') path.erase(0, 1);

  const Texts texts = Collect(root, path);
  std::printf("pattern match: %zu key paths, %zu value names\n", texts.paths.size(), texts.names.size());
  // Every pattern runs over the same collected texts, so the times compare across styles.
  for (const wchar_t* pattern : {L"microsoft", L"<wc>*windows*current?ersion*", L"<bool>wine AND NOT fonts",
                                 L"<regexpr>^\\\\software\\\\.*\\\\(run|services)\\\\$", L"<bm>microsoft",
                                 L"<start>\\software\\classes", L"<regexpr>(", L"<pcre>x"})
    Run(texts, pattern);
  return 0;
}
