/*
 * Checks the debug logger by hooking a line handler and a data handler into it, then calling the
 * logging entry points and comparing what both handlers receive. Each line starts with a "{module}
 * pid:tid [time +elapsed]" prefix, which Body strips at the first "] " so tests compare only the
 * direction mark and text. The fixture's registrations live as members, and the handler-error test
 * relies on a registration ending when its object goes out of scope. Other tests need no fixture:
 * they call the prefix formatter and the option readers directly with fixed inputs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "foundation/Velmor.Console.Help.h"
#include "foundation/Velmor.Debug.h"

namespace {

// Polymorphic base without ToString: the logger can only name its class, and the virtual
// destructor lets the dynamic class be found through a base reference.
struct TPlainObject {
  virtual ~TPlainObject() = default;
};

// Its ToString text appears in the object part only when the object is passed as a TNamedObject,
// not through a TPlainObject reference.
struct TNamedObject : TPlainObject {
  std::wstring ToString() const { return L"named"; }
};

// ToString always throws, so the logger must fall back to its "(unknown)" object part instead of
// letting the exception out.
struct TBrokenObject {
  std::wstring ToString() const { throw std::runtime_error("no text"); }
};

// One call of the data handler, copied: the class is empty for a nil object and every argument is
// already turned into text with Format.
struct TDataEntry {
  TDebugDirection Direction;
  TDebugType Type;
  std::wstring ObjectClass;
  std::wstring Text;
  std::vector<std::wstring> Arguments;
};

// Full path of the running executable; GetModuleFileNameW returns the length without the
// terminating null, so the string holds exactly the path.
std::wstring ProgramPath() {
  wchar_t path[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
  return std::wstring(path, length);
}

// Collects what reaches the handlers during one test.
class DebugLoggerTest : public testing::Test {
 protected:
  // Both handlers are registered before each test body, so every line and data call of that test
  // is collected in call order.
  void SetUp() override {
    FLineRegistration = RegisterDebugLineHandler([this](const std::wstring& line) { Lines.push_back(line); });
    FDataRegistration =
        RegisterDebugDataHandler([this](TDebugDirection direction, TDebugType type, const TDebugObject& object,
                                        const std::wstring& text, TDebugArguments arguments) {
          // ClassName is asked only of a non-nil object; a nil one gives an empty class.
          TDataEntry entry{direction, type, object.IsNil() ? L"" : object.ClassName(), text, {}};
          for (const TDebugArgument& argument : arguments) entry.Arguments.push_back(argument.Format());
          Data.push_back(entry);
        });
  }

  // The line without its "{module} pid:tid [time +elapsed]" prefix.
  std::wstring Body(size_t index) const {
    const std::wstring& line = Lines.at(index);
    // The prefix ends in "] ", so for "{m} 1: 2 [07:08:09.045 +00:00.000] i hello" the body is "i
    // hello"; a line without it is returned whole, and at() throws for a missing index instead of
    // reading past the end.
    const size_t end = line.find(L"] ");
    return end == std::wstring::npos ? line : line.substr(end + 2);
  }

  std::vector<std::wstring> Lines;
  std::vector<TDataEntry> Data;

 private:
  // Kept for the whole test so the handlers stay registered until the fixture is destroyed.
  TDebugHandlerRegistration FLineRegistration;
  TDebugHandlerRegistration FDataRegistration;
};

// Levels 2 and 8 reach the handlers while 1 is dropped, and IsLevelEnabled agrees with that
// threshold; message lines start with "i ", whether the text is narrow or wide.
TEST_F(DebugLoggerTest, LevelsBelowTheThresholdAreDropped) {
  DebugLogMessage("dropped", 1);
  DebugLogMessage(L"passes", 2);
  DebugLogMessage("high", 8);
  ASSERT_EQ(2u, Lines.size());
  EXPECT_EQ(L"i passes", Body(0));
  EXPECT_EQ(L"i high", Body(1));
  EXPECT_FALSE(DebugLogger()->IsLevelEnabled(1));
  EXPECT_TRUE(DebugLogger()->IsLevelEnabled(2));
}

TEST_F(DebugLoggerTest, ShowsArgumentsByDirectionAndCount) {
  const TPlainObject* none = nullptr;
  // A typed null pointer still logs no object part.
  DebugEnterMethod(none, "Open", 8, {L"key"});
  DebugLeaveMethod(nullptr, L"Open", 8, {std::wstring(L"done")});
  // Enter shows every argument in parentheses: strings in single quotes without escaping ("a'b"
  // stays as is), booleans as True/False, and the double as "?".
  DebugEnterMethod(nullptr, "Mixed", 8, {42, true, false, "a'b", std::string("s"), -7, 2.5, std::wstring_view(L"v")});
  // A leave with one argument shows " = value" without quotes, while two arguments fall back to
  // the parenthesised list.
  DebugLeaveMethod(nullptr, L"Count", 8, {12});
  DebugLeaveMethod(nullptr, L"Pair", 8, {1, 2});
  DebugEnterMethod(nullptr, "Empty", 8);
  TDebugArgument one[] = {L"hidden"};
  // Log is called directly here, so the test brackets it with BeginWrite and EndWrite itself.
  DebugLogger()->BeginWrite();
  DebugLogger()->Log(dMessage, dtNone, 8, one, std::wstring_view(L"single"), nullptr);
  DebugLogger()->EndWrite();
  ASSERT_EQ(7u, Lines.size());
  EXPECT_EQ(L"> [method] Open('key')", Body(0));
  EXPECT_EQ(L"< [method] Open = done", Body(1));
  EXPECT_EQ(L"> [method] Mixed(42, True, False, 'a'b', 's', -7, ?, 'v')", Body(2));
  EXPECT_EQ(L"< [method] Count = 12", Body(3));
  EXPECT_EQ(L"< [method] Pair(1, 2)", Body(4));
  EXPECT_EQ(L"> [method] Empty", Body(5));
  EXPECT_EQ(L"i single", Body(6));  // a single argument of a message is not shown
  ASSERT_EQ(7u, Data.size());
  // The data handler sees all eight arguments of "Mixed" even though the line shows the double
  // only as "?".
  EXPECT_EQ(L"Mixed", Data[2].Text);
  EXPECT_EQ(8u, Data[2].Arguments.size());
  EXPECT_EQ(dLeave, Data[1].Direction);
  EXPECT_EQ(dtMethod, Data[1].Type);
}

// The object part is "Class.Text." where Class is the dynamic class and Text is the ToString
// result when the static type offers one, else the class name again; a throwing ToString gives
// "(unknown)" with no dot, and null gives nothing.
TEST_F(DebugLoggerTest, ObjectPartNamesTheClassAndItsText) {
  const TNamedObject named;
  const TPlainObject& plain = named;  // the dynamic class counts
  const TPlainObject other;
  const TBrokenObject broken;
  DebugEnterMethod(&plain, "A", 8);
  DebugEnterMethod(&other, "B", 8);
  DebugEnterMethod(&broken, "C", 8);
  DebugEnterMethod(nullptr, "D", 8);
  DebugEnterMethod(&named, "E", 8);
  ASSERT_EQ(5u, Lines.size());
  EXPECT_EQ(L"> [method] TNamedObject.TNamedObject.A", Body(0));
  EXPECT_EQ(L"> [method] TPlainObject.TPlainObject.B", Body(1));
  EXPECT_EQ(L"> [method] (unknown)C", Body(2));
  EXPECT_EQ(L"> [method] D", Body(3));
  EXPECT_EQ(L"> [method] TNamedObject.named.E", Body(4));
  EXPECT_EQ(L"TNamedObject", Data[0].ObjectClass);
}

// Unit entries use "> " and "< " with a "[unit initialization]" or "[unit finalization]" type;
// errors and exceptions use "! " and pass the level threshold like messages (level 4 passes, level
// 1 is dropped).
TEST_F(DebugLoggerTest, UnitEntriesErrorsAndExceptions) {
  DebugEnterUnitInitialization("kztRegistry");
  DebugLeaveUnitInitialization("kztRegistry");
  DebugEnterUnitFinalization("kztRegistry");
  DebugLeaveUnitFinalization("kztRegistry");
  DebugLogError(ERROR_FILE_NOT_FOUND, "Open", 4);
  DebugLogError(5, "dropped", 1);
  DebugLogException(EConvertError("bad date"), "Load", 5);
  ASSERT_EQ(6u, Lines.size());
  EXPECT_EQ(L"> [unit initialization] kztRegistry", Body(0));
  EXPECT_EQ(L"< [unit initialization] kztRegistry", Body(1));
  EXPECT_EQ(L"> [unit finalization] kztRegistry", Body(2));
  EXPECT_EQ(L"< [unit finalization] kztRegistry", Body(3));
  const std::wstring error = Body(4);
  // The error line is "! Open (error code 2: <system text>)", with the system's text on the same
  // line.
  EXPECT_EQ(0u, error.find(L"! Open (error code 2: "));
  EXPECT_EQ(L')', error.back());
  EXPECT_GT(error.size(), std::wstring(L"! Open (error code 2: )").size());  // the system's text is there
  EXPECT_EQ(std::wstring::npos, error.find(L'\n'));
  // An exception is named like an object, class twice, then "method: message"; the data text
  // leaves the class out.
  EXPECT_EQ(L"! EConvertError.EConvertError.Load: bad date", Body(5));
  EXPECT_EQ(L"Load: bad date", Data[5].Text);
  EXPECT_EQ(dError, Data[5].Direction);
  EXPECT_EQ(dtNone, Data[5].Type);
}

// A '9' in the pattern accepts any digit and every other character must be equal; lengths must
// agree, so "07:08" matches "99:99" but "7:08" does not.
bool MatchesDigits(std::wstring_view text, std::wstring_view pattern) {
  if (text.size() != pattern.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (pattern[i] == L'9' ? !iswdigit(text[i]) : text[i] != pattern[i]) return false;
  }
  return true;
}

TEST_F(DebugLoggerTest, LinesCarryModuleProcessThreadAndTimes) {
  DebugLogMessage("hello", 5);
  ASSERT_EQ(1u, Lines.size());
  const std::wstring& line = Lines[0];
  wchar_t ids[32];
  // %4X writes the ids in upper-case hex padded with spaces to four places, e.g. 0x1A as "  1A";
  // longer ids are not cut.
  swprintf(ids, std::size(ids), L"%4X:%4X [", GetCurrentProcessId(), GetCurrentThreadId());
  const std::wstring head = L"{" + ProgramPath() + L"} " + ids;
  ASSERT_EQ(0u, line.find(head)) << line;
  // The rest of the line is "hh:mm:ss.zzz +mm:ss.zzz] i hello", checked digit by digit because the
  // times vary.
  EXPECT_TRUE(MatchesDigits(line.substr(head.size()), L"99:99:99.999 +99:99.999] i hello")) << line;
}

// Elapsed time is now minus start: 1:02:03.004 shows as "+02:03.004", the hour left out; a start
// after now shows zero, and 250 ms, given in days through kMSecsPerDay, shows as "+00:00.250".
TEST(DebugLinePrefix, FormatsElapsedTimeWithoutHours) {
  const TDateTime now = EncodeDateTime(2023, 5, 6, 7, 8, 9, 45);
  const TDateTime elapsed = EncodeTime(1, 2, 3, 4);
  EXPECT_EQ(L"{C:\\k.exe}   1A:12345 [07:08:09.045 +02:03.004]",
            FormatDebugLinePrefix(L"C:\\k.exe", 0x1A, 0x12345, now, now - elapsed));
  EXPECT_EQ(L"{m} FFFF:   0 [07:08:09.045 +00:00.000]", FormatDebugLinePrefix(L"m", 0xFFFF, 0, now, now));
  EXPECT_EQ(L"{m}    1:   2 [07:08:09.045 +00:00.000]", FormatDebugLinePrefix(L"m", 1, 2, now, now + 0.5));
  EXPECT_EQ(L"{m}    1:   2 [07:08:09.045 +00:00.250]",
            FormatDebugLinePrefix(L"m", 1, 2, now, now - 250 / kMSecsPerDay));
}

// A handler logging again is dropped instead of waiting on the lock its own thread holds, so calls
// stays 1 and only "outer" reaches the fixture's handler; SetLogToFile still runs.
TEST_F(DebugLoggerTest, AHandlerThatLogsDoesNotDeadlock) {
  int calls = 0;
  auto nested = RegisterDebugLineHandler([&](const std::wstring&) {
    ++calls;
    DebugLogMessage("from a handler", 8);  // dropped: the thread is inside the logger
    DebugLogger()->SetLogToFile(true);     // runs: the lock is already held
  });
  DebugLogMessage("outer", 8);
  EXPECT_EQ(1, calls);
  ASSERT_EQ(1u, Lines.size());
  EXPECT_EQ(L"i outer", Body(0));
}

// The handler's exception leaves DebugLogMessage, yet the lock is released: a second thread can
// log afterwards, and its join would never return otherwise.
TEST_F(DebugLoggerTest, AHandlerErrorReachesTheCallerAndReleasesTheLock) {
  {
    auto failing = RegisterDebugLineHandler([](const std::wstring&) { throw std::runtime_error("handler"); });
    EXPECT_THROW(DebugLogMessage("first", 8), std::runtime_error);
  }
  std::thread other([] { DebugLogMessage("second", 8); });  // would hang on a lock still held
  other.join();
  // "first" is there too: the fixture's handler, registered earlier, got it before the failing
  // handler threw.
  ASSERT_EQ(2u, Lines.size());
  EXPECT_EQ(L"i second", Body(1));
}

TEST_F(DebugLoggerTest, ThreadsWriteWholeLinesOneAtATime) {
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  // Counts handlers running at once; any count above zero on entry means two lines were being
  // written together, and the yield widens that window.
  auto watch = RegisterDebugLineHandler([&](const std::wstring&) {
    if (inside.fetch_add(1) != 0) overlapped = true;
    std::this_thread::yield();
    inside.fetch_sub(1);
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) DebugLogMessage(std::to_wstring(t) + L":" + std::to_wstring(i), 8);
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_FALSE(overlapped);
  ASSERT_EQ(static_cast<size_t>(kThreads * kLines), Lines.size());
  std::vector<int> next(kThreads, 0);
  for (size_t i = 0; i < Lines.size(); ++i) {
    // substr(2) drops "i ", leaving "thread:index"; stoi stops at the colon, and each thread's
    // indexes must come in order 0, 1, 2 and so on.
    const std::wstring body = Body(i).substr(2);
    const int thread = std::stoi(body);
    EXPECT_EQ(next[static_cast<size_t>(thread)]++, std::stoi(body.substr(body.find(L':') + 1)));
  }
}

// After FinalizeDebugUnit, logging calls neither reach handlers nor create a new logger;
// InitializeDebugUnit then deletes the program's ".log" file, points LogFileName at it, turns file
// logging on and adds the "Debugging" command-line group.
TEST_F(DebugLoggerTest, NothingIsLoggedAfterFinalizationAndNoLoggerIsMade) {
  FinalizeDebugUnit();
  EXPECT_EQ(nullptr, DebugLogger());
  DebugLogMessage("after", 8);
  DebugEnterUnitFinalization("late unit");
  EXPECT_EQ(nullptr, DebugLogger());
  EXPECT_TRUE(Lines.empty());

  // Starting the unit again (the program does so once) removes the program's old ".log" file.
  const std::wstring logFile = ProgramPath() + L".log";
  // CREATE_ALWAYS makes the file exist, so its absence afterwards shows the deletion.
  const HANDLE file = CreateFileW(logFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  CloseHandle(file);
  InitializeDebugUnit();
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(logFile.c_str()));
  ASSERT_NE(nullptr, DebugLogger());
  EXPECT_EQ(logFile, DebugLogger()->LogFileName);
  EXPECT_TRUE(DebugLogger()->LogToFile);
  EXPECT_NE(0u, DebugTargets & kDebugTargetLogFile);
  DebugLogMessage("again", 8);
  EXPECT_EQ(1u, Lines.size());

  TCommandLineParameters* registry = CommandLineParameters();
  // The debugging group is expected to be the last one in the registry.
  TCLPGroup* debugging = registry->Items(registry->Count() - 1);
  EXPECT_EQ(L"Debugging", debugging->Caption());
  EXPECT_EQ(2, debugging->GroupNumber());
  const struct {
    const wchar_t* name;
    const wchar_t* description;
    const wchar_t* syntax;
  } items[] = {
      {L"debugconsole", L"displays debug output in a separate console window", L"debugconsole"},
      {L"debuglogfile", L"logs debug output to file", L"debuglogfile"},
      {L"logfile", L"name of log file", L"logfile=<filename>"},
      {L"debuglevel", L"controls the amout of debug information logged", L"debuglevel=debug"},
      {L"debuglevel", L"controls the amout of debug information logged", L"debuglevel=message"},
      {L"debuglevel", L"controls the amout of debug information logged", L"debuglevel=verbose"},
  };
  // Six items in this order; "debuglevel" appears once for each of its three values.
  ASSERT_EQ(static_cast<int>(std::size(items)), debugging->Items().Count());
  for (int i = 0; i < debugging->Items().Count(); ++i) {
    const TCommandLineParameterItem* item = debugging->Items().Items(i);
    EXPECT_EQ(items[i].name, item->Name());
    EXPECT_EQ(items[i].description, item->Description());
    EXPECT_EQ(items[i].syntax, item->Syntax());
  }
}

TEST_F(DebugLoggerTest, LogToFileSetsItsTargetBit) {
  // DebugTargets is shared program-wide, so it is saved and put back after the test.
  const uint32_t saved = DebugTargets;
  DebugLogger()->SetLogToFile(false);
  EXPECT_FALSE(DebugLogger()->LogToFile);
  EXPECT_EQ(0u, DebugTargets & kDebugTargetLogFile);
  DebugLogger()->SetLogToFile(true);
  EXPECT_EQ(kDebugTargetLogFile, DebugTargets & kDebugTargetLogFile);
  DebugTargets = saved;
}

// Defaults with no arguments: every switch off, log file "<program>.debug.log", DebugLevel 5,
// SecondDebugLevel 2.
TEST(DebugOptions, SwitchesAndParameters) {
  const std::wstring program = L"C:\\Program Files\\Korvalith\\Korvalith64.exe";
  const TDebugOptions none = ReadDebugOptions({}, program);
  EXPECT_FALSE(none.DebugConsole || none.DebugWindow || none.DebugLogFile || none.Pause);
  EXPECT_EQ(program + L".debug.log", none.LogFileName);
  EXPECT_EQ(5, none.DebugLevel);
  EXPECT_EQ(2, none.SecondDebugLevel);

  // Switches may begin with '-' or '/'; "DEBUGLEVEL" in capitals is still read, and a relative log
  // file name is placed in the program's folder.
  const TDebugOptions all = ReadDebugOptions(
      {L"-debugconsole", L"/debugwindow", L"-debuglogfile", L"/pause", L"-logfile=trace.txt", L"/DEBUGLEVEL=verbose"},
      program);
  EXPECT_TRUE(all.DebugConsole && all.DebugWindow && all.DebugLogFile && all.Pause);
  EXPECT_EQ(L"C:\\Program Files\\Korvalith\\trace.txt", all.LogFileName);
  EXPECT_EQ(1, all.DebugLevel);

  // Switch names in another letter case are not recognised, and an absolute log file name is kept
  // as given.
  const TDebugOptions otherCase = ReadDebugOptions({L"-DebugConsole", L"/Pause", L"-logfile=D:\\t.log"}, program);
  EXPECT_FALSE(otherCase.DebugConsole);
  EXPECT_FALSE(otherCase.Pause);
  EXPECT_EQ(L"D:\\t.log", otherCase.LogFileName);

  const struct {
    const wchar_t* argument;
    int level;
  } levels[] = {{L"-debuglevel=debug", 0},   {L"-debuglevel=verbose", 1}, {L"-debuglevel=message", 2},
                {L"-debuglevel=Message", 5}, {L"-debuglevel=3", 5},       {L"-debuglevel", 5}};
  for (const auto& c : levels) EXPECT_EQ(c.level, ReadDebugOptions({c.argument}, program).DebugLevel) << c.argument;

  // Neither a switch in another letter case nor one without '-' or '/' sets a target bit.
  EXPECT_EQ(0u, ReadDebugTargets({L"-DebugLogFile", L"debugconsole"}));
  EXPECT_EQ(kDebugTargetWinConsole | kDebugTargetConsole | kDebugTargetLogFile | kDebugTargetEventLog,
            ReadDebugTargets({L"-debugwinconsole", L"/debugconsole", L"-debuglogfile", L"/debugeventlog"}));
}

}  // namespace
