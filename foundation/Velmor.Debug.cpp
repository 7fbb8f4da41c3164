// The process-wide debug logger, its line format and its command-line switches.
#include "foundation/Velmor.Debug.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "platform/Utf8.h"
#include "foundation/Velmor.Console.Help.h"
#include "platform/AppConfig.h"
#include "platform/FileIO.h"

namespace {

// Set while this thread is inside a logging operation, so that a handler that logs does not
// wait for the lock its own thread holds.
thread_local int t_loggingDepth = 0;

// Shared by the whole unit through State(). NextHandlerId starts at 1 because a registration whose
// id is 0 holds nothing, and its Reset returns at once. Finalized and Logger are atomics so that
// DebugLogger can read them without taking Creation.
struct TDebugUnitState {
  std::atomic<TDebugLogger*> Logger{nullptr};
  std::atomic<bool> Finalized{false};
  std::mutex Creation;
  TDebugOptions Options;
  TDateTime LastLineTime = Now();
  bool ProcessHasConsole = GetConsoleWindow() != nullptr;
  uint64_t NextHandlerId = 1;
  // Owned here but freed only by FinalizeDebugUnit: its removal needs this state alive.
  TDebugHandlerRegistration* ConsoleHandler = nullptr;
};

// The function-local static is built on the first call, so Now() and GetConsoleWindow() are
// evaluated then, not at program load.
TDebugUnitState& State() {
  static TDebugUnitState state;
  return state;
}

// Asked once: every line names the program.
const std::wstring& ProgramPath() {
  static const std::wstring name = platform::ProgramFileName();
  return name;
}


// Emits upper-case hex digits least significant first, then copies them in reverse behind leading
// spaces that pad the text to four characters. Longer values are not cut: 0x1A4 gives " 1A4",
// 0x12345 gives "12345". Zero still yields one digit, "   0", because the loop is a do-while.
std::wstring HexPadded(DWORD value) {
  wchar_t digits[9];
  int count = 0;
  do {
    digits[count++] = L"0123456789ABCDEF"[value & 15];
    value >>= 4;
  } while (value != 0);
  std::wstring text(count < 4 ? static_cast<size_t>(4 - count) : 0, L' ');
  while (count > 0) text += digits[--count];
  return text;
}

// When the handle is a console, GetConsoleMode succeeds and the UTF-16 text goes straight to it.
// Without a standard output the line is dropped without a word.
void WriteStandardOutputLine(std::wstring_view text) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return;
  const std::wstring line = std::wstring(text) + L"\r\n";
  DWORD written = 0;
  DWORD mode = 0;
  if (GetConsoleMode(output, &mode)) {
    WriteConsoleW(output, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  } else {
    // Redirected: a file or pipe gets UTF-8.
    const std::string bytes = platform::WideToUtf8(line);
    WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }
}

// Reads raw chunks of up to 256 bytes until one holds a newline, the read fails, or input ends
// with zero bytes. Without a standard input it returns at once.
void ReadStandardInputLine() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return;
  char buffer[256];
  DWORD read = 0;
  while (ReadFile(input, buffer, sizeof buffer, &read, nullptr) && read > 0) {
    if (std::find(buffer, buffer + read, '\n') != buffer + read) return;
  }
}

// The "debuglevel" item is added three times, once per accepted value, so that each syntax gets
// its own entry.
void FillDebuggingGroup(TCLPGroup& group) {
  group.SetCaption(L"Debugging");
  group.SetDescription(L"");
  group.SetGroupNumber(2);
  group.AddItem(L"debugconsole", L"displays debug output in a separate console window");
  group.AddItem(L"debuglogfile", L"logs debug output to file");
  group.AddItem(L"logfile", L"name of log file")->SetSyntax(L"logfile=<filename>");
  for (const wchar_t* syntax : {L"debuglevel=debug", L"debuglevel=message", L"debuglevel=verbose"})
    group.AddItem(L"debuglevel", L"controls the amout of debug information logged")->SetSyntax(syntax);
}

// Runs the action under the logger's write lock. A thread already inside the logger (a handler)
// holds the lock, so there the action runs directly.
template <class Action>
void UnderWriteLock(TDebugLogger* logger, Action&& action) {
  // The shared_mutex is not recursive, so a thread whose depth is above zero already holds it and
  // would deadlock on BeginWrite. A null logger, as after FinalizeDebugUnit, also runs the action
  // without any lock.
  if (logger == nullptr || t_loggingDepth > 0) {
    action();
    return;
  }
  logger->BeginWrite();
  ++t_loggingDepth;
  // The guard lowers the depth and releases the lock even when the action throws, so a throwing
  // handler does not leave the logger locked.
  struct TLeave {
    TDebugLogger* Logger;
    ~TLeave() {
      --t_loggingDepth;
      Logger->EndWrite();
    }
  } leave{logger};
  action();
}

// The id is taken and the entry pushed under the write lock, so no logging thread walks the list
// while it grows. Ids only increase, so each registration removes exactly its own entry. Calling
// DebugLogger() here also creates the logger if it does not exist yet.
template <class THandler>
TDebugHandlerRegistration AddHandler(std::vector<THandlerData::TEntry<THandler>>& list, THandler handler) {
  uint64_t id = 0;
  UnderWriteLock(DebugLogger(), [&] {
    id = State().NextHandlerId++;
    list.push_back({id, std::move(handler)});
  });
  return TDebugHandlerRegistration(id);
}

// Removes every entry with the id. An id the list does not hold changes nothing, which is why
// Reset can call this on both lists.
template <class TEntries>
void RemoveHandler(TEntries& list, uint64_t id) {
  std::erase_if(list, [id](const auto& entry) { return entry.Id == id; });
}

}  // namespace

// IsConsole copies whatever ProcessHasConsole holds when the logger is made. LogFileName is the
// same name that InitializeDebugUnit deletes.
TDebugLogger::TDebugLogger() : IsConsole(State().ProcessHasConsole), LogFileName(ProgramPath() + L".log") {}

template <class Action>
void TDebugLogger::Locked(Action&& action) {
  // A line written by a handler while it handles a line is dropped: re-entering would deadlock,
  // and a handler that logs every line it sees would never end.
  if (t_loggingDepth > 0) return;
  UnderWriteLock(this, std::forward<Action>(action));
}

// The level is tested inside the lock. With Threshold at 2, levels 0 and 1 are dropped, while 2
// and above reach Log.
void TDebugLogger::EnterMethod(const TDebugObject& object, std::string_view methodName, uint8_t level,
                               std::initializer_list<TDebugArgument> arguments) {
  Locked([&] {
    if (IsLevelEnabled(level))
      Log(dEnter, dtMethod, level, TDebugArguments(arguments.begin(), arguments.size()), methodName, object);
  });
}

void TDebugLogger::LeaveMethod(const TDebugObject& object, std::wstring_view methodName, uint8_t level,
                               std::initializer_list<TDebugArgument> results) {
  Locked([&] {
    if (IsLevelEnabled(level))
      Log(dLeave, dtMethod, level, TDebugArguments(results.begin(), results.size()), methodName, object);
  });
}

void TDebugLogger::EnterUnitInitialization(std::string_view unitName) {
  Locked([&] { Log(dEnter, dtUnitConstructor, 6, {}, unitName, nullptr); });
}

void TDebugLogger::LeaveUnitInitialization(std::string_view unitName) {
  Locked([&] { Log(dLeave, dtUnitConstructor, 6, {}, unitName, nullptr); });
}

void TDebugLogger::EnterUnitFinalization(std::string_view unitName) {
  Locked([&] { Log(dEnter, dtUnitDestructor, 6, {}, unitName, nullptr); });
}

void TDebugLogger::LeaveUnitFinalization(std::string_view unitName) {
  Locked([&] { Log(dLeave, dtUnitDestructor, 6, {}, unitName, nullptr); });
}

// The code is printed as a signed number but looked up as a DWORD. For example, -2147024894 is
// printed that way and its message is the one for 0x80070002.
void TDebugLogger::LogError(int32_t errorCode, std::string_view text, uint8_t level) {
  Locked([&] {
    if (IsLevelEnabled(level))
      Log(dError, dtNone, level, {},
          platform::Utf8ToWide(text) + L" (error code " + std::to_wstring(errorCode) + L": " + platform::SystemErrorText(static_cast<DWORD>(errorCode)) + L")",
          nullptr);
  });
}

void TDebugLogger::LogMessage(std::string_view text, uint8_t level) {
  Locked([&] {
    if (IsLevelEnabled(level)) Log(dMessage, dtNone, level, {}, text, nullptr);
  });
}

void TDebugLogger::LogMessage(std::wstring_view text, uint8_t level) {
  Locked([&] {
    if (IsLevelEnabled(level)) Log(dMessage, dtNone, level, {}, text, nullptr);
  });
}

void TDebugLogger::LogException(const std::exception& error, std::string_view text, uint8_t level) {
  Locked([&] {
    if (IsLevelEnabled(level))
      Log(dError, dtNone, level, {}, std::string(text) + ": " + error.what(), TDebugObject(&error));
  });
}

// This uses UnderWriteLock rather than Locked, so a call made from inside a handler still takes
// effect instead of being dropped. The flag and the kDebugTargetLogFile bit are always changed
// together.
void TDebugLogger::SetLogToFile(bool logToFile) {
  UnderWriteLock(this, [&] {
    LogToFile = logToFile;
    if (logToFile)
      DebugTargets |= kDebugTargetLogFile;
    else
      DebugTargets &= ~kDebugTargetLogFile;
  });
}

// The level is not used here; callers filter by it before they call. The line is laid out as
// prefix, direction mark, optional "[type] ", object description, text, then arguments.
void TDebugLogger::Log(TDebugDirection direction, TDebugType type, uint8_t /*level*/, TDebugArguments arguments,
                       std::wstring_view text, const TDebugObject& object) {
  TDebugUnitState& state = State();
  const TDateTime now = Now();
  const THandlerData& handlers = *DebugHandlerData();
  if (handlers.LineHandlers.empty() && handlers.DataHandlers.empty()) {
    // Nobody reads the line, so it is not built.
    state.LastLineTime = now;
    return;
  }
  std::wstring line =
      FormatDebugLinePrefix(ProgramPath(), GetCurrentProcessId(), GetCurrentThreadId(), now, state.LastLineTime);
  line += L' ';
  line += DebugDirectionMark(direction);
  line += L' ';
  if (const std::wstring_view typeText = DebugTypeText(type); !typeText.empty()) {
    line += L'[';
    line += typeText;
    line += L"] ";
  }
  line += object.Describe();
  line += text;
  // This runs only after the prefix has been built, so the prefix's elapsed time is measured
  // against the previous line.
  state.LastLineTime = now;
  // On entry, any arguments are shown in parentheses. On leave, a single result is shown as " =
  // value" and two or more in parentheses, so a leave with result 5 ends in "Name = 5". Messages
  // and errors pass no arguments and get neither form.
  if (!arguments.empty() && (direction == dEnter || arguments.size() >= 2))
    line += L"(" + FormatDebugArguments(arguments) + L")";
  else if (arguments.size() == 1 && direction == dLeave)
    line += L" = " + arguments[0].FormatAsText();
  // Line handlers run before data handlers; an exception from a line handler means the data
  // handlers are not called for this entry.
  CallDebugLineHandlers(line);
  CallDebugDataHandlers(direction, type, object, std::wstring(text), arguments);
}

void TDebugLogger::Log(TDebugDirection direction, TDebugType type, uint8_t level, TDebugArguments arguments,
                       std::string_view text, const TDebugObject& object) {
  // The converted wide string is a temporary that lives until the end of this full expression, so
  // the view stays valid for the whole call.
  Log(direction, type, level, arguments, std::wstring_view(platform::Utf8ToWide(text)), object);
}

// This is double-checked creation. The acquire load pairs with the release store, so a thread that
// sees the pointer also sees the fully constructed logger.
TDebugLogger* DebugLogger() {
  TDebugUnitState& state = State();
  if (state.Finalized) return nullptr;
  if (TDebugLogger* logger = state.Logger.load(std::memory_order_acquire)) return logger;
  std::lock_guard lock(state.Creation);
  // This is checked again under Creation because FinalizeDebugUnit sets Finalized under the same
  // mutex. No logger can be created after finalization has begun.
  if (state.Finalized) return nullptr;
  if (state.Logger.load(std::memory_order_relaxed) == nullptr)
    state.Logger.store(new TDebugLogger(), std::memory_order_release);
  return state.Logger.load(std::memory_order_relaxed);
}

void DebugEnterMethod(const TDebugObject& object, std::string_view methodName, uint8_t level,
                      std::initializer_list<TDebugArgument> arguments) {
  if (TDebugLogger* logger = DebugLogger()) logger->EnterMethod(object, methodName, level, arguments);
}

void DebugLeaveMethod(const TDebugObject& object, std::wstring_view methodName, uint8_t level,
                      std::initializer_list<TDebugArgument> results) {
  if (TDebugLogger* logger = DebugLogger()) logger->LeaveMethod(object, methodName, level, results);
}

void DebugEnterUnitInitialization(std::string_view unitName) {
  if (TDebugLogger* logger = DebugLogger()) logger->EnterUnitInitialization(unitName);
}

void DebugLeaveUnitInitialization(std::string_view unitName) {
  if (TDebugLogger* logger = DebugLogger()) logger->LeaveUnitInitialization(unitName);
}

void DebugEnterUnitFinalization(std::string_view unitName) {
  if (TDebugLogger* logger = DebugLogger()) logger->EnterUnitFinalization(unitName);
}

void DebugLeaveUnitFinalization(std::string_view unitName) {
  if (TDebugLogger* logger = DebugLogger()) logger->LeaveUnitFinalization(unitName);
}

void DebugLogError(int32_t errorCode, std::string_view text, uint8_t level) {
  if (TDebugLogger* logger = DebugLogger()) logger->LogError(errorCode, text, level);
}

void DebugLogMessage(std::string_view text, uint8_t level) {
  if (TDebugLogger* logger = DebugLogger()) logger->LogMessage(text, level);
}

void DebugLogMessage(std::wstring_view text, uint8_t level) {
  if (TDebugLogger* logger = DebugLogger()) logger->LogMessage(text, level);
}

void DebugLogException(const std::exception& error, std::string_view text, uint8_t level) {
  if (TDebugLogger* logger = DebugLogger()) logger->LogException(error, text, level);
}

TDebugHandlerRegistration& TDebugHandlerRegistration::operator=(TDebugHandlerRegistration&& other) noexcept {
  // The guard keeps a self-move from unregistering the handler it is meant to keep. Otherwise, the
  // handler held so far is unregistered before the other's id is taken.
  if (this != &other) {
    Reset();
    FId = other.FId;
    other.FId = 0;
  }
  return *this;
}

void TDebugHandlerRegistration::Reset() {
  if (FId == 0) return;
  const uint64_t id = FId;
  // The id is cleared first, so a second Reset or the destructor does nothing.
  FId = 0;
  UnderWriteLock(DebugLogger(), [id] {
    THandlerData* data = DebugHandlerData();
    RemoveHandler(data->LineHandlers, id);
    RemoveHandler(data->DataHandlers, id);
  });
}

// Discarding the result destroys the registration at once, and its Reset unregisters the handler
// again; that is why the result is marked nodiscard.
TDebugHandlerRegistration RegisterDebugLineHandler(TDebugLogLineHandler handler) {
  return AddHandler(DebugHandlerData()->LineHandlers, std::move(handler));
}

TDebugHandlerRegistration RegisterDebugDataHandler(TDebugLogDataHandler handler) {
  return AddHandler(DebugHandlerData()->DataHandlers, std::move(handler));
}

// The elapsed time is formatted without hours. A gap of 1 h 2 min 3.004 s therefore shows as
// "+02:03.004".
std::wstring FormatDebugLinePrefix(std::wstring_view moduleFileName, DWORD processId, DWORD threadId, TDateTime now,
                                   TDateTime lastLineTime) {
  // A clock set back shows no time elapsed rather than a negative one.
  const TDateTime elapsed = std::max(0.0, now - lastLineTime);
  std::wstring prefix = L"{";
  prefix += moduleFileName;
  prefix += L"} " + HexPadded(processId) + L":" + HexPadded(threadId) + L" [" + FormatDateTime(L"hh:nn:ss.zzz", now) +
            L" +" + FormatDateTime(L"nn:ss.zzz", elapsed) + L"]";
  return prefix;
}

// Each switch is true merely when present on the command line.
TDebugOptions ReadDebugOptions(const TCommandLineArguments& arguments, const std::wstring& programFileName) {
  TDebugOptions options;
  options.DebugConsole = FindCmdLineSwitch(arguments, L"debugconsole");
  options.DebugWindow = FindCmdLineSwitch(arguments, L"debugwindow");
  options.DebugLogFile = FindCmdLineSwitch(arguments, L"debuglogfile");
  options.Pause = FindCmdLineSwitch(arguments, L"pause");
  std::wstring value;
  if (GetParamValue(arguments, std::wstring(L"logfile"), value)) {
    // A bare name is placed in the program's folder. With "C:\App\prog.exe", "logfile=trace.txt"
    // becomes "C:\App\trace.txt". A program path without a backslash gives rfind npos, plus one is
    // 0, so nothing is prepended.
    if (value.find(L'\\') == std::wstring::npos)
      value.insert(0, programFileName.substr(0, programFileName.rfind(L'\\') + 1));
    options.LogFileName = value;
  } else {
    options.LogFileName = programFileName + L".debug.log";
  }
  // These defaults are set before the lookup, so an unknown debuglevel value leaves 5.
  // SecondDebugLevel is 2 in every case.
  options.DebugLevel = 5;
  options.SecondDebugLevel = 2;
  if (GetParamValue(arguments, std::wstring(L"debuglevel"), value)) {
    if (value == L"debug")
      options.DebugLevel = 0;
    else if (value == L"verbose")
      options.DebugLevel = 1;
    else if (value == L"message")
      options.DebugLevel = 2;
  }
  return options;
}

// Before InitializeDebugUnit runs, this holds a default-constructed TDebugOptions: all switches
// off, LogFileName empty, DebugLevel 5.
const TDebugOptions& DebugOptions() {
  return State().Options;
}

void InitializeDebugUnit() {
  TDebugUnitState& state = State();
  // Clearing Finalized lets DebugLogger create a logger again after an earlier FinalizeDebugUnit.
  state.Finalized = false;
  state.Options = ReadDebugOptions(ProgramArguments(), ProgramPath());
  // This notice is printed only when the process already had a console, because it comes before
  // AllocConsole.
  if (state.Options.DebugConsole && GetConsoleWindow() != nullptr)
    WriteStandardOutputLine(L"[i] console debugging enabled");
  TCLPGroup* group = CommandLineParameters()->AddGroup();
  if (state.Options.DebugConsole) {
    state.ProcessHasConsole = AllocConsole() != FALSE;
    WriteStandardOutputLine(L"Allocating debug console...");
    // The console is there to show the debug output, so its lines go there.
    delete state.ConsoleHandler;
    // Registering the handler creates the logger if needed, after AllocConsole has set
    // ProcessHasConsole, so IsConsole sees the new console.
    state.ConsoleHandler = new TDebugHandlerRegistration(
        RegisterDebugLineHandler([](const std::wstring& line) { WriteStandardOutputLine(line); }));
  }
  FillDebuggingGroup(*group);
  // Resetting the time makes the first line's elapsed figure count from start-up rather than from
  // when the state was built.
  state.LastLineTime = Now();

  DeleteFileW((ProgramPath() + L".log").c_str());
  if (TDebugLogger* logger = DebugLogger()) logger->SetLogToFile(true);
}

void FinalizeDebugUnit() {
  TDebugUnitState& state = State();
  {
    std::lock_guard lock(state.Creation);
    // Setting the flag under Creation means any DebugLogger call that starts afterwards returns
    // null rather than making a new logger.
    state.Finalized = true;
  }
  // By now DebugLogger() returns null, so the registration's Reset removes the console handler
  // without taking the logger's lock.
  delete state.ConsoleHandler;
  state.ConsoleHandler = nullptr;
  // Waiting for Enter keeps the allocated console open until the user has read it.
  if (state.Options.DebugConsole && state.Options.Pause) ReadStandardInputLine();
  delete state.Logger.exchange(nullptr);
}
