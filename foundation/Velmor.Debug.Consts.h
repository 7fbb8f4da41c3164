// The parts of a debug log entry (direction, kind, object, arguments), the handlers that receive
// finished entries, and the output targets chosen on the command line.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <variant>
#include <vector>

#include "foundation/CommandLineArguments.h"

enum TDebugDirection { dEnter, dLeave, dError, dMessage, dWarning };

enum TDebugType { dtNone, dtProcess, dtThread, dtMethod, dtUnitConstructor, dtUnitDestructor, dtVariable };

// ">", "<", "!", "i", "?"
std::wstring_view DebugDirectionMark(TDebugDirection direction);
// "process", "thread", "method", "unit initialization", "unit finalization"; empty for the rest.
std::wstring_view DebugTypeText(TDebugType type);

// One argument of a log entry: an integer, a boolean, a character pointer, a text, or anything
// else (shown as "?").
class TDebugArgument {
 public:
  enum class TKind { Integer, Boolean, CharPointer, WideCharPointer, Text, WideText, Other };

  TDebugArgument(bool value) : FKind(TKind::Boolean), FValue(value) {}
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, wchar_t> && !std::same_as<T, char8_t> &&
           !std::same_as<T, char16_t> && !std::same_as<T, char32_t>) TDebugArgument(T value)
      : FKind(TKind::Integer) {
    if constexpr (std::is_signed_v<T>)
      FValue = static_cast<int64_t>(value);
    else
      FValue = static_cast<uint64_t>(value);
  }
  TDebugArgument(const char* value) : FKind(TKind::CharPointer), FValue(std::string(value ? value : "")) {}
  TDebugArgument(const wchar_t* value) : FKind(TKind::WideCharPointer), FValue(std::wstring(value ? value : L"")) {}
  TDebugArgument(std::string value) : FKind(TKind::Text), FValue(std::move(value)) {}
  TDebugArgument(std::wstring value) : FKind(TKind::WideText), FValue(std::move(value)) {}
  TDebugArgument(std::string_view value) : FKind(TKind::Text), FValue(std::string(value)) {}
  TDebugArgument(std::wstring_view value) : FKind(TKind::WideText), FValue(std::wstring(value)) {}
  template <std::floating_point T>
  TDebugArgument(T) : FKind(TKind::Other) {}
  static TDebugArgument Other() { return TDebugArgument(); }

  TKind Kind() const { return FKind; }
  // Decimal, "True"/"False", text between single quotes, or "?".
  std::wstring Format() const;
  // As text without quotes (the result of a method).
  std::wstring FormatAsText() const;

 private:
  TDebugArgument() : FKind(TKind::Other) {}

  TKind FKind;
  std::variant<std::monostate, int64_t, uint64_t, bool, std::string, std::wstring> FValue;
};

using TDebugArguments = std::span<const TDebugArgument>;

// Each argument formatted alone, joined with ", ".
std::wstring FormatDebugArguments(TDebugArguments arguments);

// The object an entry is about, or none: its class name and the text it gives of itself (a
// ToString() member when it has one, otherwise again its class name).
class TDebugObject {
 public:
  TDebugObject() = default;
  TDebugObject(std::nullptr_t) {}
  template <class T>
  TDebugObject(const T* object) : FObject(object), FClassName(&ClassNameOf<T>), FToString(&ToStringOf<T>) {}

  bool IsNil() const { return FObject == nullptr; }
  // "ClassName.Text." for an object, empty for none, "(unknown)" when either cannot be had.
  std::wstring Describe() const;
  // The class name, or empty for none; throws when it cannot be had.
  std::wstring ClassName() const;

 private:
  template <class T>
  static std::wstring ClassNameOf(const void* object) {
    return DemangledClassName(typeid(*static_cast<const T*>(object)));
  }
  template <class T>
  static std::wstring ToStringOf(const void* object) {
    const T& typed = *static_cast<const T*>(object);
    if constexpr (requires {
                    { typed.ToString() } -> std::convertible_to<std::wstring>;
                  })
      return typed.ToString();
    else
      return DemangledClassName(typeid(typed));
  }
  // The unqualified class name; throws when the type name cannot be read.
  static std::wstring DemangledClassName(const std::type_info& type);

  const void* FObject = nullptr;
  std::wstring (*FClassName)(const void*) = nullptr;
  std::wstring (*FToString)(const void*) = nullptr;
};

using TDebugLogLineHandler = std::function<void(const std::wstring& line)>;
using TDebugLogDataHandler = std::function<void(TDebugDirection direction, TDebugType type, const TDebugObject& object,
                                                const std::wstring& text, TDebugArguments arguments)>;

// The registered handlers, called in registration order. Change them only through
// RegisterDebugLineHandler and RegisterDebugDataHandler (Velmor.Debug), which hold the logger's
// lock while they do.
class THandlerData {
 public:
  template <class THandler>
  struct TEntry {
    uint64_t Id;
    THandler Handler;
  };
  std::vector<TEntry<TDebugLogLineHandler>> LineHandlers;
  std::vector<TEntry<TDebugLogDataHandler>> DataHandlers;
};

// Created on first use; freed by FinalizeDebugConstsUnit.
THandlerData* DebugHandlerData();

void CallDebugLineHandlers(const std::wstring& line);
void CallDebugDataHandlers(TDebugDirection direction, TDebugType type, const TDebugObject& object,
                           const std::wstring& text, TDebugArguments arguments);

// Output targets named on the command line; the logger itself consults none of them.
inline constexpr uint32_t kDebugTargetWinConsole = 1;
inline constexpr uint32_t kDebugTargetConsole = 2;
inline constexpr uint32_t kDebugTargetLogFile = 4;
inline constexpr uint32_t kDebugTargetEventLog = 8;
extern uint32_t DebugTargets;

// The target bits of the switches "debuglogfile", "debugeventlog", "debugconsole" and
// "debugwinconsole".
uint32_t ReadDebugTargets(const TCommandLineArguments& arguments);

// Start-up sets DebugTargets from the program's arguments; exit frees the handler lists.
void InitializeDebugConstsUnit();
void FinalizeDebugConstsUnit();
