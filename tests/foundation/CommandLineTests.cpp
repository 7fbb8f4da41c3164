/*
 * Tests command-line handling. ParseCommandLine splits a command line into arguments and drops the
 * program path. FindCmdLineSwitch matches exact switch names, and GetParamValue reads
 * percent-decoded name=value arguments. The parameter registry is filled by
 * InitializeConsoleHelpUnit and emptied by FinalizeConsoleHelpUnit. Tests that change the global
 * program arguments or the registry put them back before they end, so later tests see start-up
 * state.
 */
#include <gtest/gtest.h>

#include "foundation/CommandLineArguments.h"
#include "foundation/Velmor.Console.Help.h"

namespace {

// The program path is dropped and surrounding quotes are removed. A backslash before a quote gives
// a literal quote, and other backslashes are kept.
TEST(CommandLine, ParsesLikeTheSystemAndDropsTheProgramPath) {
  EXPECT_EQ((TCommandLineArguments{L"/logfile=a b", L"-x", L"HKCU\\Software\\"}),
            ParseCommandLine(L"\"C:\\Program Files\\k.exe\" \"/logfile=a b\" -x HKCU\\Software\\"));
  EXPECT_EQ(TCommandLineArguments{}, ParseCommandLine(L"k.exe"));
  EXPECT_EQ(TCommandLineArguments{}, ParseCommandLine(L""));
  EXPECT_EQ(TCommandLineArguments{L"\"quoted\""}, ParseCommandLine(L"k.exe \\\"quoted\\\""));
}

// One leading '-' or '/' is removed and the rest must equal the name exactly, case included. So
// "--twice" matches "-twice" but not "twice". An empty name or a lone "-" matches nothing.
TEST(CommandLine, SwitchesNeedADashOrSlashAndTheExactName) {
  const TCommandLineArguments arguments{L"-debugconsole", L"/pause", L"-Simulate-Before-XP", L"--twice", L"x"};
  EXPECT_TRUE(FindCmdLineSwitch(arguments, L"debugconsole"));
  EXPECT_TRUE(FindCmdLineSwitch(arguments, L"pause"));
  EXPECT_FALSE(FindCmdLineSwitch(arguments, L"simulate-before-xp"));
  EXPECT_FALSE(FindCmdLineSwitch(arguments, L"debug"));
  EXPECT_TRUE(FindCmdLineSwitch(arguments, L"-twice"));
  EXPECT_FALSE(FindCmdLineSwitch(arguments, L"twice"));
  EXPECT_FALSE(FindCmdLineSwitch(arguments, L""));
  EXPECT_FALSE(FindCmdLineSwitch(TCommandLineArguments{L"-"}, L"x"));
}

// The name is compared case-insensitively from the second character up to '=', and the value is
// percent-decoded. The first matching argument wins.
TEST(GetParamValue, LooksUpNameValueArguments) {
  const struct {
    TCommandLineArguments arguments;
    const wchar_t* name;
    bool found;
    const wchar_t* value;
  } cases[] = {
      {{L"/logfile=C:\\x.log"}, L"logfile", true, L"C:\\x.log"},
      {{L"-LOGFILE=C:\\x.log"}, L"logfile", true, L"C:\\x.log"},  // the name's case is ignored
      {{L"xlogfile=C:\\x.log"}, L"logfile", true, L"C:\\x.log"},  // any first character
      {{L"/logfile=C:\\x.log"}, L"LogFile", true, L"C:\\x.log"},
      {{L"logfile=C:\\x.log"}, L"logfile", false, L""},  // the first character is skipped
      {{L"/logfile=a%20b"}, L"logfile", true, L"a b"},
      {{L"/logfile=%E4"}, L"logfile", true, L"\u00E4"},
      {{L"/logfile"}, L"logfile", false, L""},
      {{L"/logfile="}, L"logfile", true, L""},
      {{L"/debuglevels=x"}, L"debuglevel", false, L""},
      {{L"\"/logfile=a b\""}, L"logfile", true, L"a b"},  // wholly quoted: read without quotes
      {{L"\"/logfile=a b"}, L"logfile", false, L""},      // a quote at one end stays
      {{L"/logfile=a b\""}, L"logfile", true, L"a b\""},
      {{L"/other=1", L"/logfile=first", L"/logfile=second"}, L"logfile", true, L"first"},
      {{}, L"logfile", false, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? L"(none)" : c.arguments.back());
    // Starting from "stale" shows the value is reset to empty even when nothing is found.
    std::wstring value = L"stale";
    EXPECT_EQ(c.found, GetParamValue(c.arguments, std::wstring(c.name), value));
    EXPECT_EQ(c.value, value);
  }
}

// In the narrow form, percent escapes become raw bytes and a literal ü becomes UTF-8 C3 BC. A
// failed lookup clears the value.
TEST(GetParamValue, EightBitFormDecodesToBytes) {
  const TCommandLineArguments arguments{L"/name=%C3%A4-\u00FC"};
  std::string value;
  EXPECT_TRUE(GetParamValue(arguments, std::string("NAME"), value));
  EXPECT_EQ("\xC3\xA4-\xC3\xBC", value);
  EXPECT_FALSE(GetParamValue(arguments, std::string("other"), value));
  EXPECT_EQ("", value);
}

TEST(CommandLineParameters, StartUpRegistersTheBasicAndAutomationGroups) {
  InitializeConsoleHelpUnit();
  TCommandLineParameters* registry = CommandLineParameters();
  ASSERT_GE(registry->Count(), 2);
  TCLPGroup* basic = registry->Items(0);
  EXPECT_EQ(basic, BasicParameterGroup());
  EXPECT_EQ(L"Basic", basic->Caption());
  EXPECT_EQ(L"", basic->Description());
  EXPECT_EQ(2, basic->GroupNumber());
  ASSERT_EQ(2, basic->Items().Count());
  EXPECT_EQ(L"help", basic->Items().Items(0)->Name());
  EXPECT_EQ(L"shows this page", basic->Items().Items(0)->Description());
  EXPECT_EQ(L"help", basic->Items().Items(0)->Syntax());
  EXPECT_EQ(VerboseParameterItem(), basic->Items().Items(1));
  EXPECT_EQ(L"displays more output", VerboseParameterItem()->Description());

  TCLPGroup* automation = registry->Items(1);
  EXPECT_EQ(automation, AutomationParameterGroup());
  EXPECT_EQ(L"Automation", automation->Caption());
  EXPECT_EQ(L"Options to automate this program", automation->Description());
  ASSERT_EQ(1, automation->Items().Count());
  EXPECT_EQ(SilentParameterItem(), automation->Items().Items(0));
  EXPECT_EQ(L"avoid unnecessary output", SilentParameterItem()->Description());

  // Finalizing clears the registry and item accessors. Re-initializing restores them for later
  // tests.
  FinalizeConsoleHelpUnit();
  EXPECT_EQ(nullptr, VerboseParameterItem());
  EXPECT_EQ(0, CommandLineParameters()->Count());
  InitializeConsoleHelpUnit();
}

TEST(CommandLineParameters, ItemsKeepTheirSyntaxAndReportPresence) {
  const TCommandLineArguments saved = ProgramArguments();
  // The real argument list is replaced so Present can be checked against known switches.
  SetProgramArguments({L"-verbose", L"/Silent"});
  TCommandLineParameters registry;
  TCLPGroup* group = registry.AddGroup();
  EXPECT_EQ(L"TCLPGroup", group->GetDisplayName());
  TCommandLineParameterItem* verbose = group->AddItem(L"verbose", L"more");
  TCommandLineParameterItem* silent = group->AddItem(L"silent", L"less");
  EXPECT_TRUE(verbose->Present());
  EXPECT_FALSE(silent->Present());  // the switch is case-sensitive

  // An item added without a name shows its class name until it is named.
  TCommandLineParameterItem* item = group->Items().Add();
  EXPECT_EQ(L"TCommandLineParameterItem", item->GetDisplayName());
  item->SetName(L"logfile");
  item->SetSyntax(L"logfile=<filename>");
  item->SetName(L"verbose");  // a syntax once set stays
  EXPECT_EQ(L"logfile=<filename>", item->Syntax());
  EXPECT_EQ(L"verbose", item->GetDisplayName());
  EXPECT_TRUE(item->Present());

  TCLPGroup* copy = registry.AddGroup();
  group->SetCaption(L"Debugging");
  group->SetGroupNumber(2);
  // Assign copies caption, group number and every item with its syntax.
  copy->Assign(*group);
  EXPECT_EQ(L"Debugging", copy->GetDisplayName());
  EXPECT_EQ(2, copy->GroupNumber());
  ASSERT_EQ(3, copy->Items().Count());
  EXPECT_EQ(L"logfile=<filename>", copy->Items().Items(2)->Syntax());
  EXPECT_FALSE(copy->Items().Items(0)->Present());  // presence is not copied
  SetProgramArguments(saved);
}

}  // namespace
