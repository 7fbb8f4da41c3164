// The program's command-line arguments as a vector, so that everything reading options can be
// handed a vector of its own (tests) or the program's real command line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The arguments after the program path.
using TCommandLineArguments = std::vector<std::wstring>;

// Splits a command line the way the system does for a program's main entry (quotes and
// backslashes included) and drops the program path.
TCommandLineArguments ParseCommandLine(const wchar_t* commandLine);

// The arguments the program was started with, read from the process's command line on first
// use. Set at start-up only, before any other thread exists.
const TCommandLineArguments& ProgramArguments();
void SetProgramArguments(TCommandLineArguments arguments);

// A switch is an argument that is "-" or "/" followed by exactly the name, in exact case.
bool FindCmdLineSwitch(const TCommandLineArguments& arguments, std::wstring_view name);
bool FindCmdLineSwitch(std::wstring_view name);
