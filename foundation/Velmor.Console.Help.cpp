// "name=value" parameters of the command line and the registry of command-line options.
#include "foundation/Velmor.Console.Help.h"

#include <windows.h>

#include "foundation/PercentDecoding.h"
#include "platform/Utf8.h"

namespace {

// The raw text after "<first character><name>=" of the first matching argument.
bool FindParam(const TCommandLineArguments& arguments, const std::wstring& name, std::wstring& value) {
  // Clearing first means a miss leaves the value empty, even when it held text on entry.
  value.clear();
  const std::wstring key = name + L"=";
  for (const std::wstring& given : arguments) {
    std::wstring_view argument = given;
    // A two-character argument made only of quotes becomes empty and is then skipped by the length
    // test.
    if (argument.size() >= 2 && argument.front() == L'"' && argument.back() == L'"')
      argument = argument.substr(1, argument.size() - 2);
    // The argument needs one leading character plus the whole key. For the name "lang", the key
    // "lang=" has 5 characters, so "/lang=" (6) passes with an empty value. "lang=de" fails,
    // because from index 1 it reads "ang=d".
    if (argument.size() < key.size() + 1) continue;
    // The comparison starts after the first character, whatever that character is, and covers
    // exactly the key's length. TRUE makes it ignore letter case.
    if (CompareStringOrdinal(argument.data() + 1, static_cast<int>(key.size()), key.data(),
                             static_cast<int>(key.size()), TRUE) != CSTR_EQUAL)
      continue;
    // Everything after the key is the value, unchanged. For example, "-LANG=de" gives "de".
    value.assign(argument.substr(key.size() + 1));
    return true;
  }
  return false;
}

// Parameters owns every group and item. The other four fields point into it without owning
// anything, so they stay valid only while Parameters lives and are reset together with it.
struct TConsoleHelpState {
  std::unique_ptr<TCommandLineParameters> Parameters;
  TCLPGroup* Basic = nullptr;
  TCLPGroup* Automation = nullptr;
  TCommandLineParameterItem* Verbose = nullptr;
  TCommandLineParameterItem* Silent = nullptr;
};

// A function-local static, so the state exists from the first call on, whatever the order of
// start-up.
TConsoleHelpState& State() {
  static TConsoleHelpState state;
  return state;
}

}  // namespace

bool GetParamValue(const TCommandLineArguments& arguments, const std::wstring& name, std::wstring& value) {
  if (!FindParam(arguments, name, value)) return false;
  if (value.find(L'%') != std::wstring::npos) value = PercentDecode(value);
  return true;
}

// Unlike the wide version, this one overwrites the value even when nothing is found. It converts
// to UTF-8 before decoding and only then reports whether the name was found.
bool GetParamValue(const TCommandLineArguments& arguments, const std::string& name, std::string& value) {
  std::wstring raw;
  const bool found = FindParam(arguments, platform::Utf8ToWide(name), raw);
  // Decoded as 8-bit text, so that "%C3%A4" gives the two bytes of a UTF-8 character.
  value = platform::WideToUtf8(raw);
  if (value.find('%') != std::string::npos) value = PercentDecode(value);
  return found;
}

bool GetParamValue(const std::wstring& name, std::wstring& value) {
  return GetParamValue(ProgramArguments(), name, value);
}

bool GetParamValue(const std::string& name, std::string& value) {
  return GetParamValue(ProgramArguments(), name, value);
}

// The presence flag stays false until SetName looks the name up.
TCommandLineParameterItem::TCommandLineParameterItem(TCommandLineParameterItems* collection) : FOwner(collection) {}

void TCommandLineParameterItem::Assign(const TCommandLineParameterItem& source) {
  FOwner = source.FOwner;
  FName = source.FName;
  FSyntax = source.FSyntax;
  FDescription = source.FDescription;
}

std::wstring TCommandLineParameterItem::GetDisplayName() const {
  return FName.empty() ? L"TCommandLineParameterItem" : FName;
}

// The syntax follows the name only while it is empty. SetName("help") on a fresh item sets the
// syntax to "help", and a later SetName("h") leaves it "help". Presence is looked up again on
// every call.
void TCommandLineParameterItem::SetName(const std::wstring& name) {
  if (name != FName && FSyntax.empty()) FSyntax = name;
  FName = name;
  FPresent = FindCmdLineSwitch(FName);
}

void TCommandLineParameterItem::SetSyntax(const std::wstring& syntax) {
  FSyntax = syntax;
}

void TCommandLineParameterItem::SetDescription(const std::wstring& description) {
  FDescription = description;
}

// Each item sits behind its own unique_ptr, so the returned pointer stays valid as the vector
// grows. Clear destroys the item.
TCommandLineParameterItem* TCommandLineParameterItems::Add() {
  return FItems.emplace_back(std::make_unique<TCommandLineParameterItem>(this)).get();
}

void TCommandLineParameterItems::Clear() {
  FItems.clear();
}

void TCommandLineParameterItems::Assign(const TCommandLineParameterItems& source) {
  // Without this guard, Clear would destroy the very items about to be copied.
  if (&source == this) return;
  Clear();
  for (const auto& item : source.FItems) Add()->Assign(*item);
}

TCLPGroup::TCLPGroup(TCommandLineParameters* collection) : FOwner(collection) {}

void TCLPGroup::Assign(const TCLPGroup& source) {
  FOwner = source.FOwner;
  FGroupNumber = source.FGroupNumber;
  FItems.Assign(source.FItems);
  FCaption = source.FCaption;
  FDescription = source.FDescription;
}

std::wstring TCLPGroup::GetDisplayName() const {
  return FCaption.empty() ? L"TCLPGroup" : FCaption;
}

// Setting the name first also fills the still empty syntax with it.
TCommandLineParameterItem* TCLPGroup::AddItem(const std::wstring& name, const std::wstring& description) {
  TCommandLineParameterItem* item = FItems.Add();
  item->SetName(name);
  item->SetDescription(description);
  return item;
}

void TCLPGroup::SetCaption(const std::wstring& caption) {
  FCaption = caption;
}

void TCLPGroup::SetDescription(const std::wstring& description) {
  FDescription = description;
}

void TCLPGroup::SetGroupNumber(int32_t groupNumber) {
  FGroupNumber = groupNumber;
}

TCLPGroup* TCommandLineParameters::AddGroup() {
  return FGroups.emplace_back(std::make_unique<TCLPGroup>(this)).get();
}

TCommandLineParameters* CommandLineParameters() {
  TConsoleHelpState& state = State();
  if (!state.Parameters) state.Parameters = std::make_unique<TCommandLineParameters>();
  return state.Parameters.get();
}

// The first call creates the group and appends it to the registry; later calls return the same
// group.
TCLPGroup* BasicParameterGroup() {
  TConsoleHelpState& state = State();
  if (state.Basic == nullptr) {
    state.Basic = CommandLineParameters()->AddGroup();
    state.Basic->SetCaption(L"Basic");
    state.Basic->SetDescription(L"");
    state.Basic->SetGroupNumber(2);
  }
  return state.Basic;
}

TCLPGroup* AutomationParameterGroup() {
  TConsoleHelpState& state = State();
  if (state.Automation == nullptr) {
    state.Automation = CommandLineParameters()->AddGroup();
    state.Automation->SetCaption(L"Automation");
    state.Automation->SetDescription(L"Options to automate this program");
    // Both standard groups carry group number 2.
    state.Automation->SetGroupNumber(2);
  }
  return state.Automation;
}

// Null until InitializeConsoleHelpUnit has run, and again after FinalizeConsoleHelpUnit.
TCommandLineParameterItem* VerboseParameterItem() {
  return State().Verbose;
}

TCommandLineParameterItem* SilentParameterItem() {
  return State().Silent;
}

void InitializeConsoleHelpUnit() {
  // Starting from an empty registry means a second initialization does not register "help",
  // "verbose" and "silent" twice. It also lets the Basic group be created before the Automation
  // group.
  FinalizeConsoleHelpUnit();
  TConsoleHelpState& state = State();
  BasicParameterGroup()->AddItem(L"help", L"shows this page");
  state.Verbose = BasicParameterGroup()->AddItem(L"verbose", L"displays more output");
  state.Silent = AutomationParameterGroup()->AddItem(L"silent", L"avoid unnecessary output");
}

void FinalizeConsoleHelpUnit() {
  // A fresh state destroys the registry with all its groups and items, and at the same moment
  // nulls the pointers into it, so that none points at a freed group.
  State() = TConsoleHelpState{};
}
