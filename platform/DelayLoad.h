// Libraries bound at the first call of one of their functions (delay-load imports, see
// cmake/DelayLoadLibrary.cmake): one that cannot be bound fails the call that needed it, as any failed call does,
// instead of ending the program.
#pragma once
#include <windows.h>

#include <stdexcept>
#include <string>

namespace platform {

// A library that could not be loaded, or that lacks a function the program calls; the message names both.
class LibraryBindingError : public std::runtime_error {
 public:
  // function: empty when the library itself could not be loaded.
  LibraryBindingError(const std::string& library, const std::string& function, DWORD errorCode);
  const std::string& Library() const noexcept { return library_; }
  const std::string& Function() const noexcept { return function_; }
  DWORD ErrorCode() const noexcept { return errorCode_; }
  // The fault in a few words, for a message about what could not be done because of it
  // ("the library "shell32.dll" cannot be loaded").
  std::wstring Reason() const;

 private:
  std::string library_;
  std::string function_;
  DWORD errorCode_;
};

// Installs the hooks of the run-time library's delay-load helper, once, before anything calls a function of a
// library that is bound at its first call. A library that does not load, or a function it lacks, then raises
// LibraryBindingError in the code that called the function; the next call tries to bind it again.
void InstallLibraryBindingHooks();

}  // namespace platform
