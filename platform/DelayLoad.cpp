// The hooks of the run-time library's delay-load helper (__delayLoadHelper2): a library is loaded by the program
// before the helper tries, and what cannot be bound becomes an exception in the caller.
#include "platform/DelayLoad.h"

// delayimp.h needs windows.h first.
#include <delayimp.h>

#include <cstdio>
#include <utility>

#include "platform/FileIO.h"
#include "platform/Utf8.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace platform {
namespace {

// What a hook found wrong, kept for the throw that follows at once on the same thread. The hooks run inside the
// helper, which the import's stub calls without unwind information on x86: no exception may leave them. So a
// hook only writes the failure down and hands the helper a function to jump to in place of the one it could not
// bind; that function is entered as the call itself was, and its exception unwinds from there into the caller.
//
// That function is handed back only where the helper jumps to it without storing it in the import's pointer (the
// first notification): stored there, it would be what every thread that calls the import meanwhile jumps to, with
// no failure of its own written down, and a thread that had read the pointer before could put it back after the
// binder had restored it, for good. The pointer so stays what the binder made it, whatever the order of the threads:
// unbound until a call binds it, then the function.
struct BindingFailure {
  char library[MAX_PATH];
  char function[256];  // empty: the library did not load
  DWORD errorCode;
  FARPROC* import;  // the import whose binding failed
};
thread_local BindingFailure pendingFailure;
// Loaded by the program for the helper, which takes it as its own load.
thread_local HMODULE probedLibrary;

[[noreturn]] void ThrowPendingFailure() {
  const BindingFailure failure = std::exchange(pendingFailure, BindingFailure{});
  throw LibraryBindingError(failure.library, failure.function, failure.errorCode);
}

FARPROC Fail(const DelayLoadInfo& info, DWORD errorCode, bool functionMissing) noexcept {
  BindingFailure& failure = pendingFailure;
  failure = BindingFailure{};
  lstrcpynA(failure.library, info.szDll ? info.szDll : "", sizeof failure.library);
  if (functionMissing) {
    if (info.dlp.fImportByName)
      lstrcpynA(failure.function, info.dlp.szProcName, sizeof failure.function);
    else
      std::snprintf(failure.function, sizeof failure.function, "#%lu", static_cast<unsigned long>(info.dlp.dwOrdinal));
  }
  failure.errorCode = errorCode;
  failure.import = info.ppfn;
  return reinterpret_cast<FARPROC>(&ThrowPendingFailure);
}

// Where the helper keeps the library's handle once it is bound; nullptr for a form of descriptor it refuses itself.
HMODULE* LibrarySlot(const DelayLoadInfo& info) {
  if (!(info.pidd->grAttrs & dlattrRva)) return nullptr;
  return reinterpret_cast<HMODULE*>(reinterpret_cast<BYTE*>(&__ImageBase) + info.pidd->rvaHmod);
}

FARPROC StartBinding(const DelayLoadInfo& info) noexcept {
  // The failure the helper met after this notification (below), met again as the call came back to it.
  if (pendingFailure.import) {
    if (pendingFailure.import == info.ppfn) return reinterpret_cast<FARPROC>(&ThrowPendingFailure);
    pendingFailure = BindingFailure{};  // the import was bound meanwhile, and its call went there
  }
  // A library the helper fails to load ends the process whatever its failure hook does (it can only hand back
  // another library): the program loads it first, and a function handed back here is jumped to instead. So is a
  // function the library lacks, looked up here as the helper would, so that the helper never stores the failure.
  HMODULE* slot = LibrarySlot(info);
  if (!slot) return nullptr;
  HMODULE library = *slot;
  if (!library) {
    library = ::LoadLibraryA(info.szDll);
    if (!library) return Fail(info, ::GetLastError(), false);
  }
  const LPCSTR name = info.dlp.fImportByName ? info.dlp.szProcName
                                             : reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(info.dlp.dwOrdinal));
  if (!::GetProcAddress(library, name)) {
    const DWORD errorCode = ::GetLastError();
    if (library != *slot) ::FreeLibrary(library);
    return Fail(info, errorCode, true);
  }
  if (library != *slot) probedLibrary = library;
  return nullptr;
}

FARPROC WINAPI Notify(unsigned notification, PDelayLoadInfo info) {
  switch (notification) {
    case dliStartProcessing:
      return StartBinding(*info);
    case dliNotePreLoadLibrary:
      return reinterpret_cast<FARPROC>(std::exchange(probedLibrary, nullptr));
    case dliNoteEndProcessing:
      // Another thread bound the library meanwhile: its load stands, this one is given back.
      if (HMODULE unused = std::exchange(probedLibrary, nullptr)) ::FreeLibrary(unused);
      return nullptr;
    default:
      return nullptr;
  }
}

FARPROC WINAPI Failure(unsigned notification, PDelayLoadInfo info) {
  // The first notification found the function, and the helper did not: what this hands back the helper stores in
  // the import's pointer. It is what the pointer holds (the binder's own stub, or the function, should another
  // thread have bound it meanwhile), so the call goes through the helper once more, and the failure is thrown there.
  if (notification != dliFailGetProc) return nullptr;
  Fail(*info, info->dwLastError, true);
  return *info->ppfn;
}

std::string BindingMessage(const std::string& library, const std::string& function, DWORD errorCode) {
  const std::string system = WideToUtf8(SystemErrorText(errorCode));
  if (function.empty()) return "Unable to load the library \"" + library + "\": " + system;
  return "Unable to find the function \"" + function + "\" in the library \"" + library + "\": " + system;
}

}  // namespace

LibraryBindingError::LibraryBindingError(const std::string& library, const std::string& function, DWORD errorCode)
    : std::runtime_error(BindingMessage(library, function, errorCode)),
      library_(library),
      function_(function),
      errorCode_(errorCode) {}

std::wstring LibraryBindingError::Reason() const {
  const std::wstring library = L"the library \"" + Utf8ToWide(library_) + L"\"";
  if (function_.empty()) return library + L" cannot be loaded";
  return library + L" has no function \"" + Utf8ToWide(function_) + L"\"";
}

void InstallLibraryBindingHooks() {
  __pfnDliNotifyHook2 = Notify;
  __pfnDliFailureHook2 = Failure;
}

}  // namespace platform
