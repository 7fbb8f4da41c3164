// A ".reg" file imported as File > Import does it: read whole, then applied to the registry. The import runs on
// one thread while another asks how far it has got, so that a window waiting for a large file can say so.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "registry/Registry.RegFile.Target.h"

class TRegistryFileImport {
 public:
  // Applies the file to the registry, with full access in the process's default view.
  explicit TRegistryFileImport(std::wstring fileName);
  // Applies it through the given target, which must outlive the import.
  TRegistryFileImport(std::wstring fileName, TRegistryFileTarget& target);
  ~TRegistryFileImport();
  TRegistryFileImport(const TRegistryFileImport&) = delete;
  TRegistryFileImport& operator=(const TRegistryFileImport&) = delete;

  // Reads and applies the file as TRegistryReader::LoadFromFile does, raising what it raises; false when the
  // file does not exist.
  bool Run();
  // The keys the file's key lines name, deletions included, in file order: root and key path. Read once Run has
  // returned (also when it raised: what was applied before a failure stays applied).
  const std::vector<std::pair<TRootKey, std::wstring>>& Keys() const { return FKeys; }
  // What the import is doing ("Reading line 120 of 5000", "Writing key 3 of 40: HKEY_CURRENT_USER\..."); empty
  // before it has started. May be asked from any thread while Run runs.
  std::wstring ProgressText() const;

 private:
  class TCountingTarget;

  std::wstring FFileName;
  std::unique_ptr<TRegistryFileTarget> FOwnTarget;
  std::unique_ptr<TCountingTarget> FCounting;
  std::vector<std::pair<TRootKey, std::wstring>> FKeys;
  // Reading: the line, and the last line (0 before the first line). Writing: the key, counted from 1 (0 before
  // the first), and its text, kept under the lock.
  std::atomic<int> FLine{0};
  std::atomic<int> FLastLine{0};
  std::atomic<size_t> FKey{0};
  mutable std::mutex FKeyTextLock;
  std::wstring FKeyText;
};
