// "name=value" parameters of the command line, and the registry of the program's command-line
// options (grouped, each with a name, a syntax text and a description) meant for a help page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/CommandLineArguments.h"

// Looks for an argument "<any character><name>=<value>", the name in any case; an argument wholly
// enclosed in double quotes is read without them, and a value holding "%" is percent-decoded.
// The first matching argument wins. Without a match the value is empty and the result false.
bool GetParamValue(const TCommandLineArguments& arguments, const std::wstring& name, std::wstring& value);
bool GetParamValue(const TCommandLineArguments& arguments, const std::string& name, std::string& value);
// The same on the program's own arguments.
bool GetParamValue(const std::wstring& name, std::wstring& value);
bool GetParamValue(const std::string& name, std::string& value);

class TCommandLineParameters;
class TCommandLineParameterItems;

class TCommandLineParameterItem {
 public:
  explicit TCommandLineParameterItem(TCommandLineParameterItems* collection);
  TCommandLineParameterItem(const TCommandLineParameterItem&) = delete;
  TCommandLineParameterItem& operator=(const TCommandLineParameterItem&) = delete;

  // Copies owner, name, syntax and description; the presence flag stays.
  void Assign(const TCommandLineParameterItem& source);
  std::wstring GetDisplayName() const;

  TCommandLineParameterItems* Owner() const { return FOwner; }
  const std::wstring& Name() const { return FName; }
  const std::wstring& Syntax() const { return FSyntax; }
  const std::wstring& Description() const { return FDescription; }
  // Whether the name is given as a switch on the program's command line.
  bool Present() const { return FPresent; }

  // The syntax takes a new name while it is empty.
  void SetName(const std::wstring& name);
  void SetSyntax(const std::wstring& syntax);
  void SetDescription(const std::wstring& description);

 private:
  TCommandLineParameterItems* FOwner;
  std::wstring FName;
  std::wstring FSyntax;
  std::wstring FDescription;
  bool FPresent = false;
};

class TCommandLineParameterItems {
 public:
  TCommandLineParameterItems() = default;
  TCommandLineParameterItems(const TCommandLineParameterItems&) = delete;
  TCommandLineParameterItems& operator=(const TCommandLineParameterItems&) = delete;

  TCommandLineParameterItem* Add();
  void Clear();
  // Replaces the items by copies of the source's items.
  void Assign(const TCommandLineParameterItems& source);
  int Count() const { return static_cast<int>(FItems.size()); }
  TCommandLineParameterItem* Items(int index) const { return FItems.at(static_cast<size_t>(index)).get(); }

 private:
  std::vector<std::unique_ptr<TCommandLineParameterItem>> FItems;
};

class TCLPGroup {
 public:
  explicit TCLPGroup(TCommandLineParameters* collection);
  TCLPGroup(const TCLPGroup&) = delete;
  TCLPGroup& operator=(const TCLPGroup&) = delete;

  // Copies owner, group number, items, caption and description.
  void Assign(const TCLPGroup& source);
  std::wstring GetDisplayName() const;
  TCommandLineParameterItem* AddItem(const std::wstring& name, const std::wstring& description);

  TCommandLineParameters* Owner() const { return FOwner; }
  const std::wstring& Caption() const { return FCaption; }
  const std::wstring& Description() const { return FDescription; }
  int32_t GroupNumber() const { return FGroupNumber; }
  TCommandLineParameterItems& Items() { return FItems; }
  const TCommandLineParameterItems& Items() const { return FItems; }

  void SetCaption(const std::wstring& caption);
  void SetDescription(const std::wstring& description);
  void SetGroupNumber(int32_t groupNumber);

 private:
  TCommandLineParameters* FOwner;
  std::wstring FCaption;
  std::wstring FDescription;
  int32_t FGroupNumber = 0;
  TCommandLineParameterItems FItems;
};

class TCommandLineParameters {
 public:
  TCommandLineParameters() = default;
  TCommandLineParameters(const TCommandLineParameters&) = delete;
  TCommandLineParameters& operator=(const TCommandLineParameters&) = delete;

  TCLPGroup* AddGroup();
  int Count() const { return static_cast<int>(FGroups.size()); }
  TCLPGroup* Items(int index) const { return FGroups.at(static_cast<size_t>(index)).get(); }

 private:
  std::vector<std::unique_ptr<TCLPGroup>> FGroups;
};

// The process-wide option registry and its two standard groups, created on first use. They are
// filled at start-up on the main thread and only read afterwards.
TCommandLineParameters* CommandLineParameters();
TCLPGroup* BasicParameterGroup();
TCLPGroup* AutomationParameterGroup();
// The "verbose" and "silent" options registered at start-up (null before).
TCommandLineParameterItem* VerboseParameterItem();
TCommandLineParameterItem* SilentParameterItem();

// Start-up and exit of the option registry: registers "help", "verbose" and "silent"; at exit
// frees the registry with every group and item.
void InitializeConsoleHelpUnit();
void FinalizeConsoleHelpUnit();
