// Points a module's call of a function in another DLL elsewhere, through the module's import address table: what a
// system control calls, and how often, where nothing else shows it.
#pragma once
#include <windows.h>

namespace testsupport {

// The slot through which `module` calls `function` of `dll`; nullptr when the module does not import it by name.
ULONG_PTR* ImportSlot(HMODULE module, const char* dll, const char* function);

// The module containing an address (a window procedure, a function), or nullptr.
HMODULE ModuleAt(const void* address);

// Sends the calls through `slot` to `replacement` for as long as it lives. The original stays callable.
class ImportRedirect {
 public:
  ImportRedirect(ULONG_PTR* slot, const void* replacement);
  ~ImportRedirect();
  ImportRedirect(const ImportRedirect&) = delete;
  ImportRedirect& operator=(const ImportRedirect&) = delete;
  bool Installed() const { return slot_ != nullptr; }
  template <class Function>
  Function Original() const {
    return reinterpret_cast<Function>(original_);
  }

 private:
  static void Write(ULONG_PTR* slot, ULONG_PTR value);
  ULONG_PTR* slot_ = nullptr;
  ULONG_PTR original_ = 0;
};

}  // namespace testsupport
