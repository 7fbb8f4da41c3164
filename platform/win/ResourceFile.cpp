// The program's own resources read through a mapping of the program file made for the purpose.
#include "platform/win/ResourceFile.h"

#include <string>

#include "platform/AppConfig.h"

namespace platform::win {

namespace {

struct ThreadMapping {
  int scopes = 0;
  void* view = nullptr;  // the program file mapped as an image: its resources lie where the loader puts them
};

ThreadMapping& Current() {
  static thread_local ThreadMapping mapping;
  return mapping;
}

// The loader hands out the running image again for the program's own name, whatever the flags: the file is
// mapped here instead.
void* MapProgramFile() {
  const HANDLE file = ::CreateFileW(ProgramFileName().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  const HANDLE section = ::CreateFileMappingW(file, nullptr, PAGE_READONLY | SEC_IMAGE, 0, 0, nullptr);
  ::CloseHandle(file);
  if (!section) return nullptr;
  void* view = ::MapViewOfFile(section, FILE_MAP_READ, 0, 0, 0);
  ::CloseHandle(section);
  return view;
}

}  // namespace

ResourceFileScope::ResourceFileScope() {
  ThreadMapping& mapping = Current();
  if (mapping.scopes++ == 0) mapping.view = MapProgramFile();
}

ResourceFileScope::~ResourceFileScope() {
  ThreadMapping& mapping = Current();
  if (--mapping.scopes > 0) return;
  if (mapping.view) ::UnmapViewOfFile(mapping.view);
  mapping.view = nullptr;
}

HMODULE ResourceFileScope::ProgramResources() {
  const ThreadMapping& mapping = Current();
  return mapping.view ? static_cast<HMODULE>(mapping.view) : ::GetModuleHandleW(nullptr);
}

}  // namespace platform::win
