// Program entry.
#include <windows.h>

#include "app/Korvalith.Program.h"

// Only the instance and show command reach the program's main body.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  return KorvalithMain(instance, showCommand);
}
