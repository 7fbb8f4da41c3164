// The program's own resources read through a mapping of the program file made for the purpose.
#pragma once
#include <windows.h>

namespace platform::win {

// While a scope is open on a thread, the program's resources that the thread reads come from a mapping of the
// program file of their own, which is given back when the last scope closes. What is read to be copied (a font
// handed to the system, the pictures of an image list) then leaves nothing behind: pages read from the running
// program's image stay in its working set for as long as it runs.
class ResourceFileScope {
 public:
  ResourceFileScope();
  ~ResourceFileScope();
  ResourceFileScope(const ResourceFileScope&) = delete;
  ResourceFileScope& operator=(const ResourceFileScope&) = delete;

  // The module that holds the program's resources for this thread now: the mapping of an open scope, or the
  // running image when no scope is open or the file could not be mapped.
  static HMODULE ProgramResources();
};

}  // namespace platform::win
