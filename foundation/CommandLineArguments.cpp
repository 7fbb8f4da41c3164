// The program's command-line arguments as a vector.
#include "foundation/CommandLineArguments.h"

#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <cstdlib>

namespace {

// The run-time library has split the command line for the program's entry already, by the same rules; taking its
// arguments spares loading the shell at start-up.
TCommandLineArguments RuntimeArguments() {
  if (!__wargv) return ParseCommandLine(GetCommandLineW());
  TCommandLineArguments arguments;
  for (int i = 1; i < __argc; ++i) arguments.emplace_back(__wargv[i]);
  return arguments;
}

TCommandLineArguments& StoredArguments() {
  static TCommandLineArguments arguments = RuntimeArguments();
  return arguments;
}

}  // namespace

TCommandLineArguments ParseCommandLine(const wchar_t* commandLine) {
  TCommandLineArguments arguments;
  // An empty text would make the system return the current program's path instead.
  if (commandLine == nullptr || *commandLine == L'\0') return arguments;
  int count = 0;
  wchar_t** list = CommandLineToArgvW(commandLine, &count);
  if (list == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.emplace_back(list[i]);
  LocalFree(list);
  return arguments;
}

const TCommandLineArguments& ProgramArguments() {
  return StoredArguments();
}

void SetProgramArguments(TCommandLineArguments arguments) {
  StoredArguments() = std::move(arguments);
}

bool FindCmdLineSwitch(const TCommandLineArguments& arguments, std::wstring_view name) {
  for (const std::wstring& argument : arguments) {
    if (argument.size() == name.size() + 1 && (argument[0] == L'-' || argument[0] == L'/') &&
        std::wstring_view(argument).substr(1) == name)
      return true;
  }
  return false;
}

bool FindCmdLineSwitch(std::wstring_view name) {
  return FindCmdLineSwitch(ProgramArguments(), name);
}
