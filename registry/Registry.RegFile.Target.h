// What the ".reg" reader needs of a registry: opening, creating and deleting keys, and writing
// or deleting values of the key that is open. Kept apart from the file grammar so that the
// grammar can be checked without touching a registry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "registry/RegistryHelpers.h"

class TRegistryFileTarget {
 public:
  virtual ~TRegistryFileTarget() = default;

  // Opens the key below the root, creating it when missing; false when that is not possible.
  // The path starts with a backslash, or is empty for the root itself, and may end with one.
  virtual bool OpenKey(TRootKey root, const std::wstring& keyPath) = 0;
  virtual void CloseKey() = 0;
  // Deletes the key with its whole subtree; a key that is not there is no failure, one that stays raises.
  virtual void DeleteKey(TRootKey root, const std::wstring& keyPath) = 0;

  // Writes into the key that is open; a failure raises.
  virtual void WriteString(const std::wstring& name, const std::wstring& text) = 0;
  virtual void WriteDWord(const std::wstring& name, std::uint32_t value) = 0;
  virtual void WriteRaw(const std::wstring& name, const std::vector<std::uint8_t>& data, std::uint32_t rawType) = 0;
  // Deletes the value of the key that is open; a value that is not there is no failure, one that stays raises.
  virtual void DeleteValue(const std::wstring& name) = 0;

  // Another target onto the same registry, with a key of its own, to apply part of a file on another thread;
  // nullptr when this target is to be used from one thread only.
  virtual std::unique_ptr<TRegistryFileTarget> NewSibling() const { return nullptr; }
  // The registry's own name of the key that is open, as in \REGISTRY\MACHINE\SOFTWARE\Demo: that of the key a link
  // on the way led to. Asked of the keys of a file applied on several threads, whose names must each lead to a key
  // of their own; empty when it cannot be told, and the rest of the file is then applied on one thread.
  virtual std::wstring OpenKeyObjectName() const { return {}; }
  // Whether the key that is open was made by the OpenKey that opened it, rather than found there.
  virtual bool OpenKeyCreated() const { return false; }
};
