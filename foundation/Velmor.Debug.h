// The program's one trace facility: a process-wide logger that turns method entries and exits,
// unit start-up and exit, errors and messages into one text line each and hands every line, and
// the parts it was built from, to the handlers registered with it. The lines reach nothing unless
// a handler asks for them: the console that "debugconsole" opens, or a test.
#pragma once

#include <windows.h>

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "foundation/CommandLineArguments.h"
#include "foundation/DateTime.h"
#include "foundation/Velmor.Debug.Consts.h"

// Every logging operation takes the write lock for the whole entry, so lines are built and
// handlers called by one thread at a time, in call order. Handlers run on the logging thread
// inside the lock; a line a handler writes while it handles one is dropped rather than
// re-entering the lock. An exception a handler throws reaches the caller, the lock released.
class TDebugLogger {
 public:
  TDebugLogger();
  TDebugLogger(const TDebugLogger&) = delete;
  TDebugLogger& operator=(const TDebugLogger&) = delete;

  void BeginRead() { FLock.lock_shared(); }
  void EndRead() { FLock.unlock_shared(); }
  void BeginWrite() { FLock.lock(); }
  void EndWrite() { FLock.unlock(); }

  void EnterMethod(const TDebugObject& object, std::string_view methodName, uint8_t level,
                   std::initializer_list<TDebugArgument> arguments = {});
  void LeaveMethod(const TDebugObject& object, std::wstring_view methodName, uint8_t level,
                   std::initializer_list<TDebugArgument> results = {});
  // Always logged, at level 6.
  void EnterUnitInitialization(std::string_view unitName);
  void LeaveUnitInitialization(std::string_view unitName);
  void EnterUnitFinalization(std::string_view unitName);
  void LeaveUnitFinalization(std::string_view unitName);
  // "<text> (error code <code>: <the system's message for the code>)"
  void LogError(int32_t errorCode, std::string_view text, uint8_t level);
  void LogMessage(std::string_view text, uint8_t level);
  void LogMessage(std::wstring_view text, uint8_t level);
  // "<text>: <the exception's message>", with the exception as the entry's object.
  void LogException(const std::exception& error, std::string_view text, uint8_t level);
  void SetLogToFile(bool logToFile);
  bool IsLevelEnabled(uint8_t level) const { return level >= Threshold; }

  // Builds the line and hands it to the handlers; the caller holds the write lock.
  void Log(TDebugDirection direction, TDebugType type, uint8_t level, TDebugArguments arguments, std::wstring_view text,
           const TDebugObject& object);
  void Log(TDebugDirection direction, TDebugType type, uint8_t level, TDebugArguments arguments, std::string_view text,
           const TDebugObject& object);

  const uint8_t Threshold = 2;
  // Whether the process had a console when the logger was made.
  const bool IsConsole;
  bool LogToFile = true;
  // The program's file name followed by ".log".
  const std::wstring LogFileName;

 private:
  template <class Action>
  void Locked(Action&& action);

  std::shared_mutex FLock;
};

// The logger, made on first use; null once FinalizeDebugUnit has run, and never made again
// after that (until InitializeDebugUnit starts the unit anew).
TDebugLogger* DebugLogger();

// The logging operations on the logger that may be absent: each does nothing without one.
void DebugEnterMethod(const TDebugObject& object, std::string_view methodName, uint8_t level,
                      std::initializer_list<TDebugArgument> arguments = {});
void DebugLeaveMethod(const TDebugObject& object, std::wstring_view methodName, uint8_t level,
                      std::initializer_list<TDebugArgument> results = {});
void DebugEnterUnitInitialization(std::string_view unitName);
void DebugLeaveUnitInitialization(std::string_view unitName);
void DebugEnterUnitFinalization(std::string_view unitName);
void DebugLeaveUnitFinalization(std::string_view unitName);
void DebugLogError(int32_t errorCode, std::string_view text, uint8_t level);
void DebugLogMessage(std::string_view text, uint8_t level);
void DebugLogMessage(std::wstring_view text, uint8_t level);
void DebugLogException(const std::exception& error, std::string_view text, uint8_t level);

// Keeps a handler registered for as long as it lives.
class TDebugHandlerRegistration {
 public:
  TDebugHandlerRegistration() = default;
  explicit TDebugHandlerRegistration(uint64_t id) : FId(id) {}
  TDebugHandlerRegistration(TDebugHandlerRegistration&& other) noexcept : FId(other.FId) { other.FId = 0; }
  TDebugHandlerRegistration& operator=(TDebugHandlerRegistration&& other) noexcept;
  ~TDebugHandlerRegistration() { Reset(); }
  void Reset();

 private:
  uint64_t FId = 0;
};

[[nodiscard]] TDebugHandlerRegistration RegisterDebugLineHandler(TDebugLogLineHandler handler);
[[nodiscard]] TDebugHandlerRegistration RegisterDebugDataHandler(TDebugLogDataHandler handler);

// "{<module>} <pid>:<tid> [hh:nn:ss.zzz +nn:ss.zzz]": the process and thread ids in upper-case
// hex padded with spaces to four characters, the current time, and the time since the last line
// without whole hours.
std::wstring FormatDebugLinePrefix(std::wstring_view moduleFileName, DWORD processId, DWORD threadId, TDateTime now,
                                   TDateTime lastLineTime);

// The debug switches and parameters of the command line.
struct TDebugOptions {
  bool DebugConsole = false;
  bool DebugWindow = false;
  bool DebugLogFile = false;
  bool Pause = false;
  // "logfile=", in the program's folder unless it holds a backslash; else the program's file
  // name followed by ".debug.log".
  std::wstring LogFileName;
  // "debuglevel=": "debug" 0, "verbose" 1, "message" 2, anything else 5.
  uint8_t DebugLevel = 5;
  uint8_t SecondDebugLevel = 2;
};

TDebugOptions ReadDebugOptions(const TCommandLineArguments& arguments, const std::wstring& programFileName);
const TDebugOptions& DebugOptions();

// Start-up: reads the options from the program's arguments, opens a console for "debugconsole"
// and sends the lines there, registers the "Debugging" option group, deletes the program's old
// ".log" file and makes the logger. Exit: drops the logger, and with "debugconsole" and "pause"
// waits for Enter first.
void InitializeDebugUnit();
void FinalizeDebugUnit();
