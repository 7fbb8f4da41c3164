// The documentation database that the build puts beside the program, read through the store as the
// program reads it, and the group-policy import that follows it.
#include <gtest/gtest.h>
#include <windows.h>

#include <boost/regex.hpp>
#include <map>
#include <optional>
#include <set>

#include "platform/AppConfig.h"
#include "platform/Utf8.h"
#include "registry/Registry.Enhanced.h"
#include "store/Korvalith.RegistryDocumentation.h"

using platform::Utf8ToWide;

namespace {

std::wstring ShippedDatabase() { return platform::ProgramFolder() + TRegistryDocumentation::kDatabaseFile; }

// Loaded once for the whole program: every test only reads it.
const TRegistryDocumentation& Shipped() {
  static const TRegistryDocumentation& documentation = *[] {
    auto* loaded = new TRegistryDocumentation();  // kept for the test program's life
    loaded->LoadFromDatabase(ShippedDatabase(), {});
    return loaded;
  }();
  return documentation;
}

// The pattern without its tag must be one the matcher can use: a regular expression must compile.
void ExpectUsablePattern(const std::string& pattern, const std::string& what) {
  std::string_view text = pattern;
  TCompareStyle style = csIdentical;
  ParseCompareStyleTag(text, style, csIdentical);
  EXPECT_TRUE(style == csIdentical || style == csWildcards || style == csRegExp) << what << ": " << pattern;
  if (style != csRegExp) return;
  namespace rc = boost::regex_constants;
  EXPECT_NO_THROW(boost::regex(text.begin(), text.end(), rc::perl | rc::mod_s | rc::no_mod_m | rc::icase))
      << what << ": " << pattern;
}

std::vector<std::string> Names(const TRegistryInformationList& list) {
  std::vector<std::string> names;
  for (const auto& entry : list) names.push_back(entry->FEntryName);
  return names;
}

}  // namespace

TEST(ShippedDocumentation, LoadsWholeWithUsablePatterns) {
  const TRegistryDocumentation& doc = Shipped();
  ASSERT_GE(doc.FEntries.size(), 300u) << "the database beside the program is missing or short";
  // The shipped folders, then the one folder that the group-policy import adds.
  ASSERT_GE(doc.FFolders.size(), 2u);
  EXPECT_EQ(doc.FFolders.back()->FFolderName, "Group Policies");
  std::set<int32_t> folderIds;
  for (size_t i = 0; i + 1 < doc.FFolders.size(); ++i) {
    const auto& folder = *doc.FFolders[i];
    EXPECT_EQ(folder.FOrigin, 1);
    EXPECT_GT(folder.FFolderID, 0);
    EXPECT_FALSE(folder.FFolderName.empty());
    EXPECT_TRUE(folderIds.insert(folder.FFolderID).second) << "folder id used twice: " << folder.FFolderID;
  }
  for (size_t i = 0; i + 1 < doc.FFolders.size(); ++i) {
    const auto& folder = *doc.FFolders[i];
    EXPECT_TRUE(folder.FParentID == -1 || folderIds.count(folder.FParentID)) << folder.FFolderName;
  }

  std::map<int, int> perType;
  for (const auto& entry : doc.FEntries) {
    SCOPED_TRACE(entry->FEntryName);
    EXPECT_EQ(entry->FOrigin, 1);
    EXPECT_TRUE(entry->FLoaded);
    EXPECT_FALSE(entry->FEntryName.empty());
    EXPECT_EQ(entry->FDescription.rfind("<p>", 0), 0u);
    EXPECT_NE(entry->FRootKey, 0u) << "root names must be ones RootKeyFromName knows";
    EXPECT_TRUE(folderIds.count(entry->FFolderID));
    ExpectUsablePattern(entry->FPath, "path");
    ExpectUsablePattern(entry->FValue, "value");
    EXPECT_EQ(entry->FPathJump.front(), '\\');
    EXPECT_EQ(entry->FPathJump.back(), '\\');
    for (const std::string& link : entry->FLinks) EXPECT_EQ(link.rfind("https://", 0), 0u) << link;
    for (const std::string& line : entry->FInterpretations) EXPECT_NE(line.find('='), std::string::npos) << line;
    ++perType[entry->FEntryType];
    // "Open in browser" goes to a place where the entry documents what it selects.
    if (!entry->FValueJump.empty()) {
      TRegistryInformationList found;
      doc.FindEntries(entry->FRootKey, Utf8ToWide(entry->FPathJump), Utf8ToWide(entry->FValueJump), found);
      const auto names = Names(found);
      EXPECT_NE(std::find(names.begin(), names.end(), entry->FEntryName), names.end())
          << entry->FPathJump << " " << entry->FValueJump;
    }
  }
  // Most entries are tweaks: the tweaks page lists string and DWORD entries only.
  EXPECT_GE(perType[2] + perType[3], 250);
}

TEST(ShippedDocumentation, ExplainsKnownValues) {
  const struct {
    TRootKey root;
    const wchar_t* path;
    const wchar_t* value;
    std::optional<std::int32_t> dword;  // else the string data
    const wchar_t* text;
    const char* name;
    const wchar_t* meaning;  // empty: the entry documents no meaning for this data
  } cases[] = {
      {kHkeyCurrentUser, L"\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced\\", L"HideFileExt", 1,
       nullptr, "Hide extensions for known file types", L"Extensions of registered file types are hidden"},
      {kHkeyCurrentUser, L"\\SOFTWARE\\microsoft\\windows\\currentversion\\explorer\\advanced\\", L"hidden", 2,
       nullptr, "Show hidden files and folders", L"Hidden files, folders and drives are not shown"},
      {kHkeyCurrentUser, L"\\Control Panel\\Desktop\\", L"WallpaperStyle", std::nullopt, L"10", "Wallpaper style",
       L"Fill"},
      {kHkeyLocalMachine, L"\\SOFTWARE\\Policies\\Microsoft\\Windows\\WindowsUpdate\\AU\\", L"AUOptions", 4, nullptr,
       "Configure automatic updating", L"Download automatically and install on the schedule"},
      {kHkeyLocalMachine, L"\\SYSTEM\\CurrentControlSet\\Services\\EventLog\\", L"Start", 2, nullptr,
       "Service start type", L"Automatic"},
      {kHkeyLocalMachine, L"\\SYSTEM\\ControlSet001\\Services\\Tcpip\\Parameters\\", L"IPEnableRouter", 1, nullptr,
       "Forward IPv4 packets between networks", L"This computer routes packets between its networks"},
      {kHkeyLocalMachine, L"\\SYSTEM\\CurrentControlSet\\Control\\Lsa\\", L"LmCompatibilityLevel", 5, nullptr,
       "LAN Manager authentication level", L"Send NTLMv2 only; refuse LM and NTLM"},
      {kHkeyLocalMachine, L"\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System\\",
       L"ConsentPromptBehaviorAdmin", 0, nullptr, "Elevation prompt for administrators",
       L"Elevate without prompting"},
      {kHkeyLocalMachine, L"\\SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps\\", L"DumpType", 2,
       nullptr, "Kind of crash dump", L"Full dump"},
      {kHkeyCurrentUser, L"\\Console\\", L"QuickEdit", 1, nullptr, "QuickEdit mode",
       L"Dragging the mouse selects text"},
      // Patterns: any value name of a start-up key, in either registry view; the default value of an extension.
      {kHkeyLocalMachine, L"\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\", L"Any Program", std::nullopt,
       L"C:\\Any\\program.exe", "Programs started at sign-in", L""},
      {kHkeyLocalMachine, L"\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run\\", L"Other",
       std::nullopt, L"x.exe", "Programs started at sign-in", L""},
      {kHkeyClassesRoot, L"\\.txt\\", L"", std::nullopt, L"txtfile", "Program id of a file extension", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.path << c.value);
    TRegistryInformationList found;
    ASSERT_TRUE(Shipped().FindEntries(c.root, c.path, c.value, found));
    EXPECT_EQ(Names(found), std::vector<std::string>{c.name});
    if (!*c.meaning) continue;
    std::vector<std::string> lines;
    found.CollectInterpretations(lines);
    TMeanings meanings;
    for (const std::string& line : lines) meanings.push_back(Utf8ToWide(line));
    // The value list shows the meaning before the usual text.
    const std::wstring shown = c.dword ? FormatDWordData(*c.dword, &meanings) : FormatStringData(&meanings, c.text);
    EXPECT_EQ(shown.rfind(std::wstring(c.meaning) + L" - ", 0), 0u) << Utf8ToWide(found[0]->FEntryName) << shown;
  }

  // Undocumented values and keys below a documented key find nothing.
  const struct {
    const wchar_t* path;
    const wchar_t* value;
  } undocumented[] = {
      {L"\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced\\", L"NoSuchKorvalithValue"},
      {L"\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\Nested\\", L"Program"},
      {L"\\Software\\KorvalithTests\\", L"Hidden"},
  };
  for (const auto& c : undocumented) {
    TRegistryInformationList found;
    EXPECT_FALSE(Shipped().FindEntries(kHkeyCurrentUser, c.path, c.value, found)) << c.path << c.value;
  }
}

TEST(ShippedDocumentation, GroupPoliciesJoinAfterTheShippedDatabase) {
  TRegistryDocumentation doc;
  doc.LoadFromDatabase(ShippedDatabase(), {std::wstring(KORVALITH_TEST_FIXTURES) + L"\\policies\\"});
  const size_t shippedFolders = Shipped().FFolders.size() - 1;  // without its empty "Group Policies"
  const size_t shippedEntries = Shipped().FEntries.size();
  ASSERT_EQ(doc.FEntries.size(), shippedEntries + 3) << "one machine policy and one policy for both roots";

  // The import's folders come after the shipped ones, with ids that no shipped folder has.
  const TRegistryInformationFolder& groupPolicies = *doc.FFolders[shippedFolders];
  EXPECT_EQ(groupPolicies.FFolderName, "Group Policies");
  for (size_t i = 0; i < shippedFolders; ++i) EXPECT_NE(doc.FFolders[i]->FFolderID, groupPolicies.FFolderID);
  const TRegistryInformationFolder* top = doc.FFolders.FindByKey("KorvalithTest");
  const TRegistryInformationFolder* updates = doc.FFolders.FindByKey("KorvalithTestUpdates");
  ASSERT_TRUE(top && updates);
  EXPECT_EQ(top->FFolderName, "Korvalith test policies");
  EXPECT_EQ(top->FParentID, groupPolicies.FFolderID);
  EXPECT_EQ(updates->FParentID, top->FFolderID);

  // Shipped entries first, unchanged; the policies after them.
  for (size_t i = 0; i < shippedEntries; ++i) ASSERT_EQ(doc.FEntries[i]->FEntryName, Shipped().FEntries[i]->FEntryName);
  const TRegistryInformation& greetingUser = *doc.FEntries[shippedEntries + 1];
  EXPECT_EQ(greetingUser.FEntryName, "Show a greeting (test)");
  EXPECT_EQ(greetingUser.FRootKey, kHkeyCurrentUser);
  EXPECT_EQ(doc.FEntries[shippedEntries + 2]->FRootKey, kHkeyLocalMachine);
  EXPECT_EQ(greetingUser.FFolderID, top->FFolderID);
  EXPECT_EQ(greetingUser.FPath, "\\Software\\Policies\\Korvalith\\Test\\");
  EXPECT_EQ(greetingUser.FInterpretations, (std::vector<std::string>{"1=Enabled", "0=Disabled"}));

  // A value that both document: the shipped entry answers first, the policy after it.
  TRegistryInformationList found;
  ASSERT_TRUE(doc.FindEntries(kHkeyLocalMachine, L"\\SOFTWARE\\Policies\\Microsoft\\Windows\\WindowsUpdate\\AU\\",
                              L"NoAutoUpdate", found));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0]->FOrigin, 1);
  EXPECT_EQ(found[1]->FEntryName, "Turn off automatic updates (test)");
  EXPECT_EQ(found[1]->FFolderID, updates->FFolderID);
  EXPECT_NE(found[1]->GetHTML(false).find("KorvalithTest.admx"), std::string::npos) << "linked to its template";
}

TEST(ShippedDocumentation, IsWhatTheProgramLoads) {
  // The process-wide store reads the same file beside the program.
  ASSERT_GE(TRegistryDocumentation::Instance().FEntries.size(), Shipped().FEntries.size());
  EXPECT_EQ(TRegistryDocumentation::Instance().FEntries[0]->FEntryName, Shipped().FEntries[0]->FEntryName);
}
