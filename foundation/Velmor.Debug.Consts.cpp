// The parts of a debug log entry, the handlers that receive finished entries, and the targets.
#include "foundation/Velmor.Debug.Consts.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "platform/Utf8.h"

// A bit set of the kDebugTarget constants; it stays 0 until InitializeDebugConstsUnit runs.
uint32_t DebugTargets = 0;

namespace {

// Holds the handler lists. It is emptied by FinalizeDebugConstsUnit and filled again by the next
// DebugHandlerData call.
std::unique_ptr<THandlerData>& HandlerDataHolder() {
  static std::unique_ptr<THandlerData> data;
  return data;
}

}  // namespace

std::wstring_view DebugDirectionMark(TDebugDirection direction) {
  switch (direction) {
    case dEnter:
      return L">";
    case dLeave:
      return L"<";
    case dError:
      return L"!";
    case dMessage:
      return L"i";
    case dWarning:
      return L"?";
  }
  // Reached only for a value outside the enumeration.
  return L"";
}

std::wstring_view DebugTypeText(TDebugType type) {
  switch (type) {
    case dtProcess:
      return L"process";
    case dtThread:
      return L"thread";
    case dtMethod:
      return L"method";
    case dtUnitConstructor:
      return L"unit initialization";
    case dtUnitDestructor:
      return L"unit finalization";
    case dtNone:
    case dtVariable:
      break;
  }
  return L"";
}

// Only the text kinds get quotes. The text abc shows as 'abc', while the integer 5 shows as 5.
std::wstring TDebugArgument::Format() const {
  switch (FKind) {
    case TKind::CharPointer:
    case TKind::Text:
    case TKind::WideCharPointer:
    case TKind::WideText:
      return L"'" + FormatAsText() + L"'";
    default:
      return FormatAsText();
  }
}

std::wstring TDebugArgument::FormatAsText() const {
  switch (FKind) {
    case TKind::Integer:
      // A signed source type was stored as int64_t and an unsigned one as uint64_t. For example, a
      // uint8_t of 200 is held as uint64_t 200 and prints "200".
      if (const auto* value = std::get_if<int64_t>(&FValue)) return std::to_wstring(*value);
      return std::to_wstring(std::get<uint64_t>(FValue));
    case TKind::Boolean:
      return std::get<bool>(FValue) ? L"True" : L"False";
    case TKind::CharPointer:
    case TKind::Text:
      return platform::Utf8ToWide(std::get<std::string>(FValue));
    case TKind::WideCharPointer:
    case TKind::WideText:
      return std::get<std::wstring>(FValue);
    case TKind::Other:
      break;
  }
  return L"?";
}

// For example, the arguments 1, true and "x" give "1, True, 'x'".
std::wstring FormatDebugArguments(TDebugArguments arguments) {
  std::wstring result;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) result += L", ";
    result += arguments[i].Format();
  }
  return result;
}

std::wstring TDebugObject::DemangledClassName(const std::type_info& type) {
  int status = 0;
  // The demangler allocates the name with malloc, so free releases it when the function returns or
  // throws.
  std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   &std::free);
  if (status != 0 || !name) throw std::bad_typeid();
  std::string_view text = name.get();
  // Only the class's own name, as a class shows it of itself; template arguments stay.
  const size_t open = text.find('<');
  const size_t scope = text.substr(0, open).rfind("::");
  if (scope != std::string_view::npos) text.remove_prefix(scope + 2);
  return platform::Utf8ToWide(text);
}

std::wstring TDebugObject::ClassName() const {
  return FObject == nullptr ? std::wstring() : FClassName(FObject);
}

std::wstring TDebugObject::Describe() const {
  if (FObject == nullptr) return {};
  try {
    // Both calls can throw, the class name when demangling fails and the text through the class's
    // own ToString.
    return FClassName(FObject) + L"." + FToString(FObject) + L".";
  } catch (...) {
    // A class that cannot name or show itself must not cost the trace line.
    return L"(unknown)";
  }
}

THandlerData* DebugHandlerData() {
  std::unique_ptr<THandlerData>& data = HandlerDataHolder();
  if (!data) data = std::make_unique<THandlerData>();
  return data.get();
}

void CallDebugLineHandlers(const std::wstring& line) {
  // A copy, so that a handler may register or remove handlers while the list is walked.
  const auto handlers = DebugHandlerData()->LineHandlers;
  for (const auto& entry : handlers) entry.Handler(line);
}

void CallDebugDataHandlers(TDebugDirection direction, TDebugType type, const TDebugObject& object,
                           const std::wstring& text, TDebugArguments arguments) {
  // Copied for the same reason as the line handlers.
  const auto handlers = DebugHandlerData()->DataHandlers;
  for (const auto& entry : handlers) entry.Handler(direction, type, object, text, arguments);
}

uint32_t ReadDebugTargets(const TCommandLineArguments& arguments) {
  // Each switch adds its bit on its own. "debuglogfile" together with "debugconsole" gives 4 | 2 =
  // 6.
  uint32_t targets = 0;
  if (FindCmdLineSwitch(arguments, L"debuglogfile")) targets |= kDebugTargetLogFile;
  if (FindCmdLineSwitch(arguments, L"debugeventlog")) targets |= kDebugTargetEventLog;
  if (FindCmdLineSwitch(arguments, L"debugconsole")) targets |= kDebugTargetConsole;
  if (FindCmdLineSwitch(arguments, L"debugwinconsole")) targets |= kDebugTargetWinConsole;
  return targets;
}

void InitializeDebugConstsUnit() {
  DebugTargets = ReadDebugTargets(ProgramArguments());
}

void FinalizeDebugConstsUnit() {
  // Every registered handler is gone afterwards, and a later DebugHandlerData call starts with
  // empty lists.
  HandlerDataHolder().reset();
}
