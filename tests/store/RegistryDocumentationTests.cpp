// The documentation store: loading the database, look-ups, pages, filters, and the group-policy import.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "platform/sqlite/SQLiteDatabase.h"
#include "store/Korvalith.RegistryDocumentation.h"
#include "support/TempFolder.h"

using platform::SQLiteDatabase;
using platform::SQLiteParam;
using testsupport::TempFolder;

namespace {

// One row of the valuedoc table as raw text: meanings hold CR LF separated lines, and folderid is
// text so that a row can carry an id that is not a number.
struct Row {
  const char* entryname;
  const char* rootkey;
  const char* path;
  const char* value;
  const char* type;
  const char* meanings;
  const char* links;
  const char* folderid;
};

// Builds a store file from rows. withFolders false leaves out the folders table, so tests can see
// a load end on it. Each description is made as "<p>About name</p>", and path_jump and value_jump
// repeat path and value.
void MakeDatabase(const std::wstring& file, const std::vector<Row>& rows, bool withFolders = true) {
  SQLiteDatabase db(file);
  if (withFolders) {
    db.ExecSQL("CREATE TABLE folders (folderid TEXT, parentid TEXT, foldername TEXT);");
    // Folder 'x' has an id that is not a number; the load test expects it to read as -1 while
    // keeping its place third.
    db.ExecSQL("INSERT INTO folders VALUES ('1', '-1', 'System'), ('2', '1', 'Explorer'), ('x', '1', 'Odd');");
  }
  // The INSERT below names no columns, so its VALUES list must keep this column order: :meanings
  // fills value_interpretations and :type fills entry_type.
  db.ExecSQL(
      "CREATE TABLE valuedoc (entryname TEXT, description TEXT, links TEXT, value_interpretations TEXT, "
      "rootkey TEXT, path TEXT, path_jump TEXT, value TEXT, value_jump TEXT, folderid TEXT, entry_type TEXT);");
  // :path and :value each bind twice, once for their own column and once for its jump column.
  for (const Row& row : rows)
    db.ExecSQL(
        "INSERT INTO valuedoc VALUES (:entryname, :description, :links, :meanings, :rootkey, :path, :path, :value, "
        ":value, :folderid, :type);",
        {SQLiteParam::Text(":entryname", std::string(row.entryname)),
         SQLiteParam::Text(":description", std::string("<p>About ") + row.entryname + "</p>"),
         SQLiteParam::Text(":links", std::string(row.links)), SQLiteParam::Text(":meanings", std::string(row.meanings)),
         SQLiteParam::Text(":rootkey", std::string(row.rootkey)), SQLiteParam::Text(":path", std::string(row.path)),
         SQLiteParam::Text(":value", std::string(row.value)), SQLiteParam::Text(":folderid", std::string(row.folderid)),
         SQLiteParam::Text(":type", std::string(row.type))});
}

// Each row tests one load rule. The first has CR LF meanings and folder 2. The second has the
// short root "HKLM" and wildcard path and value. The third has the type "key". The fourth has type
// "Key" and folder id "oops", which load as type 0 and folder -1. The last has the lower-case root
// "hkcu", which loads as root 0.
const std::vector<Row> kRows = {
    {"Hide files", "HKEY_CURRENT_USER", "\\Software\\Explorer\\Advanced\\", "Hidden", "dword", "1=Show\r\n2=Hide\r\n",
     "https://example.org/hidden", "2"},
    {"Any run", "HKLM", "<wc>\\Software\\*\\Run\\", "<wc>*", "string", "", "", "1"},
    {"Key only", "HKEY_LOCAL_MACHINE", "\\Software\\Explorer\\Advanced\\", "", "key", "", "", "1"},
    {"Capital", "HKEY_CURRENT_USER", "\\Software\\Explorer\\Advanced\\", "hidden", "Key", "", "", "oops"},
    {"Unknown root", "hkcu", "\\Other\\", "Thing", "string", "a=b", "", "1"},
};

// Reduces a result list to entry names, so results and their order compare as one vector.
std::vector<std::string> Names(const TRegistryInformationList& list) {
  std::vector<std::string> names;
  for (const auto& entry : list) names.push_back(entry->FEntryName);
  return names;
}

// Each test gets its own temporary folder and a fresh store. Policies ends in a backslash, so
// relative names append to it directly.
class Documentation : public testsupport::TempFolderTest {
 protected:
  std::wstring Database() const { return temp.File(L"registry-documentation.sqlite3"); }
  std::wstring Policies() const { return temp.File(L"policies\\"); }
  void WritePolicyFile(const std::wstring& relative, const std::string& text) {
    // Parent folders are made first, so nested names such as en-US\a.adml can be written.
    std::filesystem::create_directories(std::filesystem::path(Policies() + relative).parent_path());
    TempFolder::WriteFile(Policies() + relative, text);
  }
  TRegistryDocumentation doc;
};

}  // namespace

// Database entries keep row order and have origin 1. With no policy folders given, the import
// still appends its own folder after the three database folders.
TEST_F(Documentation, LoadsEntriesAndFolders) {
  MakeDatabase(Database(), kRows);
  doc.LoadFromDatabase(Database(), {});
  ASSERT_EQ(doc.FEntries.size(), kRows.size());
  const TRegistryInformation& first = *doc.FEntries[0];
  EXPECT_EQ(first.FOrigin, 1);
  EXPECT_TRUE(first.FLoaded);
  // The type text "dword" becomes 3, and "key" becomes 1 below.
  EXPECT_EQ(first.FEntryType, 3);
  EXPECT_EQ(first.FRootKey, kHkeyCurrentUser);
  // The trailing CR LF leaves no empty last line.
  EXPECT_EQ(first.FInterpretations, (std::vector<std::string>{"1=Show", "2=Hide"}));
  EXPECT_EQ(first.FFolderID, 2);
  EXPECT_EQ(doc.FEntries[1]->FRootKey, kHkeyLocalMachine) << "short root names are read too";
  EXPECT_EQ(doc.FEntries[2]->FEntryType, 1);
  EXPECT_EQ(doc.FEntries[3]->FEntryType, 0) << "entry types compare in exact case";
  EXPECT_EQ(doc.FEntries[3]->FFolderID, -1);
  EXPECT_EQ(doc.FEntries[4]->FRootKey, 0u);
  // The database's folders, then the group-policy folder made by the import.
  ASSERT_EQ(doc.FFolders.size(), 4u);
  EXPECT_EQ(doc.FFolders[1]->FParentID, 1);
  EXPECT_EQ(doc.FFolders[2]->FFolderID, -1);
  EXPECT_EQ(doc.FFolders[3]->FFolderName, "Group Policies");
}

// The root passed is always HKLM, yet rows stored under HKEY_CURRENT_USER and under an unknown
// root are found, so the root does not narrow the look-up. Path and value compare ignoring case. A
// path without its trailing backslash finds nothing, and an empty value name finds nothing, not
// even the key-only row at that path.
TEST_F(Documentation, FindsTheEntriesThatDocumentAValue) {
  MakeDatabase(Database(), kRows);
  doc.LoadFromDatabase(Database(), {});
  const struct {
    const wchar_t* path;
    const wchar_t* value;
    std::vector<std::string> expected;
  } cases[] = {
      {L"\\Software\\Explorer\\Advanced\\", L"Hidden", {"Hide files", "Capital"}},
      {L"\\SOFTWARE\\explorer\\advanced\\", L"HIDDEN", {"Hide files", "Capital"}},
      {L"\\Software\\Explorer\\Advanced", L"Hidden", {}},
      {L"\\Software\\Microsoft\\Windows\\Run\\", L"Anything", {"Any run"}},
      {L"\\Software\\Explorer\\Advanced\\", L"", {}},
      {L"\\Other\\", L"thing", {"Unknown root"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.path << " / " << c.value);
    TRegistryInformationList results;
    // FindEntries answers true exactly when it adds at least one result.
    EXPECT_EQ(doc.FindEntries(kHkeyLocalMachine, c.path, c.value, results), !c.expected.empty());
    EXPECT_EQ(Names(results), c.expected);
  }
  // Results are copies that keep the store's order and its meanings.
  TRegistryInformationList results;
  // "Hide files" and "Capital" both answer. Only the first has meanings, so the collected lines
  // are its two.
  doc.FindEntries(kHkeyCurrentUser, L"\\Software\\Explorer\\Advanced\\", L"hidden", results);
  std::vector<std::string> meanings;
  results.CollectInterpretations(meanings);
  EXPECT_EQ(meanings, (std::vector<std::string>{"1=Show", "2=Hide"}));
  EXPECT_NE(results[0].get(), doc.FEntries[0].get());
}

TEST_F(Documentation, PathPatternsOfEveryKindFindTheirKeysInTheEntriesOrder) {
  // Wildcard and starting-bytes paths are looked up by their literal start; every kind of pattern must still
  // find exactly the keys it matches, in the order of the entries.
  MakeDatabase(Database(),
               {
                   {"wild", "HKLM", "<wc>\\Software\\Vendor*\\Run\\", "V", "string", "", "", "1"},
                   {"start", "HKLM", "<start>\\SOFTWARE\\vendor", "V", "string", "", "", "1"},
                   {"any", "HKLM", "<wc>*\\Run\\", "V", "string", "", "", "1"},
                   {"question", "HKLM", "<wc>\\Software\\Vendor?\\Run\\", "V", "string", "", "", "1"},
                   {"plain", "HKLM", "\\Software\\Vendor1\\Run\\", "V", "string", "", "", "1"},
                   {"expression", "HKLM", "<regexpr>^\\\\Software\\\\Vendor\\d\\\\", "V", "string", "", "", "1"},
                   {"whole", "HKLM", "<wc>\\Software\\Vendor1\\", "V", "string", "", "", "1"},
               });
  doc.LoadFromDatabase(Database(), {});
  const struct {
    const wchar_t* path;
    std::vector<std::string> expected;
  } cases[] = {
      {L"\\Software\\Vendor1\\Run\\", {"wild", "start", "any", "question", "plain", "expression"}},
      {L"\\software\\VENDORS\\run\\", {"wild", "start", "any", "question"}},
      {L"\\Software\\Vendor22\\Run\\", {"wild", "start", "any"}},
      {L"\\Software\\Vendor1\\", {"start", "expression", "whole"}},
      {L"\\Software\\Vend", {}},
      {L"\\Other\\Run\\", {"any"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.path);
    TRegistryInformationList results;
    // The lower-case "v" finds entries stored as "V", so value names ignore case here too.
    doc.FindEntries(kHkeyLocalMachine, c.path, L"v", results);
    EXPECT_EQ(Names(results), c.expected);
  }
}

TEST_F(Documentation, LookUpsOfOneKeyAfterAnotherAndAcrossStoresStayApart) {
  // A list asks for every value of one key in a row; what a store learnt about a key must never answer
  // for another key, another store, or the same store after it was loaded again.
  MakeDatabase(Database(), kRows);
  doc.LoadFromDatabase(Database(), {});
  const std::wstring other = temp.File(L"other.sqlite3");
  // The value is the expression ^Start, so Start matches and Stop does not.
  MakeDatabase(other, {{"Other run", "HKLM", "<wc>\\Software\\*\\Run\\", "<regexpr>^Start", "string", "", "", "1"}});
  TRegistryDocumentation second;
  second.LoadFromDatabase(other, {});
  auto names = [](const TRegistryDocumentation& store, const wchar_t* path, const wchar_t* value) {
    TRegistryInformationList results;
    store.FindEntries(kHkeyLocalMachine, path, value, results);
    return Names(results);
  };
  const wchar_t* run = L"\\Software\\Vendor\\Run\\";
  // The second round repeats each look-up, so anything kept from the first round is exercised
  // again.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(names(doc, run, L"Start"), std::vector<std::string>{"Any run"});
    EXPECT_EQ(names(second, run, L"Start"), std::vector<std::string>{"Other run"});
    EXPECT_EQ(names(second, run, L"Stop"), std::vector<std::string>{});
    EXPECT_EQ(names(doc, L"\\Software\\Explorer\\Advanced\\", L"Start"), std::vector<std::string>{});
    EXPECT_EQ(names(doc, L"\\Software\\Explorer\\Advanced\\", L"hidden"),
              (std::vector<std::string>{"Hide files", "Capital"}));
  }
  // Loading again replaces the entries: "Any run" no longer answers.
  doc.LoadFromDatabase(other, {});
  EXPECT_EQ(names(doc, run, L"Start"), std::vector<std::string>{"Other run"});
}

TEST_F(Documentation, MissingOrForeignDatabaseGivesAnEmptyStore) {
  WritePolicyFile(L"a.admx", "<policyDefinitions><policies/></policyDefinitions>");
  // With the database missing, the policy folder is not read at all.
  doc.LoadFromDatabase(Database(), {Policies()});
  EXPECT_TRUE(doc.FEntries.empty());
  EXPECT_TRUE(doc.FFolders.empty()) << "no group-policy import without the database";
  EXPECT_FALSE(TempFolder::Exists(Database())) << "the read-only store never creates the file";

  // The SQLite header followed by filler gives a file that looks like a database but cannot be
  // read as a store.
  TempFolder::WriteFile(Database(), "SQLite format 3" + std::string(200, 'x'));
  TRegistryDocumentation damaged;
  damaged.LoadFromDatabase(Database(), {Policies()});
  EXPECT_TRUE(damaged.FEntries.empty());

  // The damaged file is removed so MakeDatabase starts on a new file instead of opening it.
  DeleteFileW(Database().c_str());
  MakeDatabase(Database(), kRows, false);
  TRegistryDocumentation noFolders;
  noFolders.LoadFromDatabase(Database(), {Policies()});
  EXPECT_TRUE(noFolders.FEntries.empty()) << "a missing table ends the load";
}

// A database that cannot be read is no silent empty store: the store says why, for the pages to show.
TEST_F(Documentation, ADatabaseThatCannotBeReadSaysWhy) {
  // Each case makes a file, loads it and expects FLoadFailure to hold the message built below, or
  // to stay empty for a readable database. An empty file and a file without a folders table give
  // the same reason.
  const struct {
    const char* what;
    std::function<void(const std::wstring&)> make;
    std::wstring reason;  // empty: read
  } cases[] = {
      {"missing", [](const std::wstring&) {}, L"the database file cannot be opened"},
      {"text", [](const std::wstring& file) { TempFolder::WriteFile(file, std::string(4096, 'x')); },
       L"the file is not a database"},
      {"empty", [](const std::wstring& file) { TempFolder::WriteFile(file, ""); }, L"the file holds no documentation"},
      {"no folders", [](const std::wstring& file) { MakeDatabase(file, kRows, false); },
       L"the file holds no documentation"},
      {"whole", [](const std::wstring& file) { MakeDatabase(file, kRows); }, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The file from the previous case is removed first, which the missing case relies on.
    DeleteFileW(Database().c_str());
    c.make(Database());
    TRegistryDocumentation store;
    store.LoadFromDatabase(Database(), {});
    EXPECT_EQ(store.FLoadFailure, c.reason.empty() ? std::wstring()
                                                   : L"The documentation database \"" + Database() +
                                                         L"\" could not be read: " + c.reason + L".");
  }
}

TEST(DocumentationPage, BuildsTheHtmlInItsOrder) {
  TRegistryInformation entry;
  entry.FDescription = "<p>Text</p>";
  // GetHTML(false) leaves out the location section; with only a description the page is that text
  // inside html tags.
  EXPECT_EQ(entry.GetHTML(false), "<html><h3>Description</h3><p>Text</p></html>");

  entry.FEntryType = 3;
  entry.FRootKey = kHkeyLocalMachine;
  entry.FPath = "<wc>\\Software\\*";
  entry.FValue = "Run";
  // Trace: "1=On" gives term 1 and text On. The empty line is skipped. "plain" has no '=', so its
  // term is empty. Type 3 labels each term as REG_DWORD.
  entry.FInterpretations = {"1=On", "", "plain"};
  entry.FLinks = {"https://example.org/0123456789012345678901234567890", "https://example.org/a?b=1&c=2"};
  EXPECT_EQ(entry.GetHTML(false),
            "<html><h3>Description</h3><p>Text</p>"
            "<h3>Interpretation</h3><dl><dt><tt>1</tt> <small>(REG_DWORD)</small></dt><dd>On</dd>"
            "<dt><tt></tt> <small>(REG_DWORD)</small></dt><dd>plain</dd></dl>"
            "<h3>Links</h3><ul><li><a href=\"https://example.org/0123456789012345678901234567890\">"
            "https://example.org/01234567890123456789...</a></li>"
            "<li><a href=\"https://example.org/a?b=1&amp;c=2\">https://example.org/a?b=1&amp;c=2</a></li></ul></html>");
  entry.FInterpretations.clear();
  entry.FLinks.clear();
  // With type 0 and no meanings or links those sections drop out. GetHTML(true) puts Location
  // first and escapes the path's angle brackets.
  entry.FEntryType = 0;
  EXPECT_EQ(entry.GetHTML(true),
            "<html><h3>Location</h3><dl><dt>Root</dt><dd><tt>HKEY_LOCAL_MACHINE</tt></dd>"
            "<dt>Path</dt><dd><tt>&lt;wc&gt;\\Software\\*</tt></dd><dt>Value</dt><dd><tt>Run</tt></dd></dl>"
            "<h3>Description</h3><p>Text</p></html>");
  // A root without a known name is shown as its number.
  entry.FRootKey = 12345;
  EXPECT_NE(entry.GetHTML(true).find("<tt>12345</tt>"), std::string::npos);
}

TEST(DocumentationPage, LinkCaptionsKeepFortyBytes) {
  TRegistryInformation entry;
  // A link of exactly 40 bytes stays whole; one of 41 is cut to 40 plus "...".
  entry.FLinks = {std::string(40, 'a'), std::string(41, 'b')};
  const std::string html = entry.GetHTML(false);
  EXPECT_NE(html.find(">" + std::string(40, 'a') + "</a>"), std::string::npos);
  EXPECT_NE(html.find(">" + std::string(40, 'b') + "...</a>"), std::string::npos);
}

TEST(DocumentationFilter, FindsTextInAnyField) {
  TRegistryInformation entry;
  entry.FEntryName = "Hide Files";
  entry.FDescription = "desc";
  entry.FPath = "\\Software\\X\\";
  entry.FValue = "Hidden";
  entry.FInterpretations = {"1=Visible", "2=Gone"};
  // An empty filter matches nothing. Matching ignores case, and the meanings are searched as one
  // text joined by CR LF, as "visible\r\n2" shows.
  EXPECT_FALSE(entry.MatchesFilter(""));
  for (const char* filter : {"HIDE", "files", "DESC", "software\\x", "hidden", "GONE", "visible\r\n2"})
    EXPECT_TRUE(entry.MatchesFilter(filter)) << filter;
  EXPECT_FALSE(entry.MatchesFilter("absent"));
  // A filter is found within one field, never across the end of one and the start of the next.
  EXPECT_FALSE(entry.MatchesFilter(std::string(entry.FPath.substr(entry.FPath.size() - 2)) + "hid"));
  // A NUL byte in the filter does not join two fields either.
  EXPECT_FALSE(entry.MatchesFilter(std::string("x\0hidden", 8)));
  // The kept text answers as the entry does.
  const std::string kept = entry.FilterText();
  for (const char* filter : {"hide", "files", "gone", "visible\r\n2", "absent", ""})
    EXPECT_EQ(TRegistryInformation::MatchesFilterText(kept, filter), entry.MatchesFilter(filter)) << filter;
}

TEST(DocumentationFolders, AddsWithTheFirstFreeIdAndFindsByKey) {
  TRegistryInformationFolderList folders;
  for (int id : {1, 2, 4}) folders.AddFolder(-1, "f", 1, "")->FFolderID = id;
  // Ids 1, 2 and 4 were set by hand, so the new folder takes 3, the lowest unused id.
  EXPECT_EQ(folders.AddFolder(-1, "new", 2, "Cat")->FFolderID, 3);
  // Keys compare ignoring case.
  EXPECT_EQ(folders.FindByKey("cAT")->FFolderName, "new");
  // The first three folders have empty keys; the first of them, id 1, answers.
  EXPECT_EQ(folders.FindByKey("")->FFolderID, 1);
  EXPECT_EQ(folders.FindByID(9), nullptr);

  // Folders 1 and 2 now name each other as parent, a ring of two.
  folders.FindByID(1)->FParentID = 2;
  folders.FindByID(2)->FParentID = 1;
  folders.BreakParentCycles();
  // Walking up from any folder now ends.
  for (const auto& folder : folders) {
    int steps = 0;
    // Ten steps is a cap: stopping below it means the walk reached a folder whose parent id names
    // no folder.
    for (auto* up = folder.get(); up && steps < 10; up = folders.FindByID(up->FParentID)) ++steps;
    EXPECT_LT(steps, 10);
  }
}

TEST(DocumentationFolders, BreaksEachRingOnceAtItsFirstFolderAndKeepsWhatHangsBelowIt) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> folders;  // id, parent id, in list order
    std::vector<int> detached;                  // ids whose parent must now name no folder
  };
  // In "ring of three listed out of order", 3 to 1 to 2 to 3 is a ring and 3 is listed first. So
  // only 3 is detached, and 4 keeps parent 3. In "a folder below a ring listed first", 5 comes
  // before the ring but is not in it, so the break falls on 1.
  const Case cases[] = {
      {"no ring", {{1, -1}, {2, 1}, {3, 2}}, {}},
      {"own parent", {{1, 1}, {2, 1}}, {1}},
      {"two in a ring", {{1, 2}, {2, 1}}, {1}},
      {"a folder below a ring listed first", {{5, 1}, {1, 2}, {2, 1}}, {1}},
      {"ring of three listed out of order", {{3, 1}, {2, 3}, {1, 2}, {4, 3}}, {3}},
      {"two rings", {{1, 2}, {2, 1}, {7, 8}, {8, 9}, {9, 7}}, {1, 7}},
  };
  for (const Case& c : cases) {
    TRegistryInformationFolderList folders;
    // Parents are recorded before the break, to check that every folder not detached keeps its
    // own.
    std::map<int, int> parentBefore;
    for (auto [id, parent] : c.folders) {
      folders.AddFolder(parent, "f", 1, "")->FFolderID = id;
      parentBefore[id] = parent;
    }
    folders.BreakParentCycles();
    for (const auto& folder : folders) {
      // A detached folder only needs a parent id that names no folder; its exact value is not
      // checked.
      const bool detached = std::count(c.detached.begin(), c.detached.end(), folder->FFolderID) > 0;
      if (detached)
        EXPECT_EQ(folders.FindByID(folder->FParentID), nullptr) << c.what << ": " << folder->FFolderID;
      else
        EXPECT_EQ(folder->FParentID, parentBefore[folder->FFolderID]) << c.what << ": " << folder->FFolderID;
      int steps = 0;
      for (auto* up = folder.get(); up && steps <= 10; up = folders.FindByID(up->FParentID)) ++steps;
      EXPECT_LE(steps, 10) << c.what;
    }
  }
}

namespace {

// NoRun has class Both, so it yields a user entry and a machine entry, and its enabled and
// disabled decimals become meanings; its key has no backslash at either end. Later uses lower-case
// class user, a display string no table defines, and a category from a later file. NoValue has no
// valueName and yields no entry. Loose names no category.
const char kAdmx[] = R"xml(<?xml version="1.0" encoding="utf-8"?>
<policyDefinitions xmlns="http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions" revision="1.0">
  <categories>
    <category name="Desktop" displayName="$(string.Desktop)"><parentCategory ref="windows:Root"/></category>
  </categories>
  <policies>
    <policy name="NoRun" class="Both" displayName="$(string.NoRun)" explainText="$(string.NoRun_Help)"
            key="Software\Policies\Test" valueName="NoRun">
      <parentCategory ref="Desktop"/>
      <enabledValue><decimal value="1"/></enabledValue>
      <disabledValue><decimal value="0"/></disabledValue>
    </policy>
    <policy name="Later" class="user" displayName="$(string.Missing)" explainText="plain"
            key="\Software\Policies\Later\" valueName="Later"><parentCategory ref="Elsewhere"/></policy>
    <policy name="NoValue" class="Machine" displayName="x" explainText="y" key="Software\X"/>
    <policy name="Loose" class="Machine" displayName="Loose" explainText="z" key="Software\Y" valueName="L"/>
  </policies>
</policyDefinitions>)xml";

// The only string table, placed in an en-US subfolder. Its entities are decoded, and the blank
// line splits the explain text into paragraphs.
const char kAdml[] = R"xml(<?xml version="1.0" encoding="utf-8"?>
<policyDefinitionResources xmlns="http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions">
  <resources><stringTable>
    <string id="Desktop">Desktop &amp; Start</string>
    <string id="NoRun">Remove Run</string>
    <string id="NoRun_Help">Hides the &lt;Run&gt; command.

Second paragraph.</string>
  </stringTable></resources>
</policyDefinitionResources>)xml";

// Read after a.admx from a subfolder; it defines Elsewhere and repeats Desktop in other case.
const char kLaterAdmx[] = R"xml(<policyDefinitions><categories>
  <category name="Elsewhere" displayName="Defined later"/>
  <category name="desktop" displayName="Duplicate"/></categories></policyDefinitions>)xml";

}  // namespace

TEST_F(Documentation, ImportsGroupPolicies) {
  MakeDatabase(Database(), {});
  WritePolicyFile(L"a.admx", kAdmx);
  WritePolicyFile(L"en-US\\a.adml", kAdml);
  WritePolicyFile(L"sub\\z.admx", kLaterAdmx);
  // A file cut short and a folder that does not exist are both passed over without stopping the
  // import.
  WritePolicyFile(L"broken.admx", "<policyDefinitions><policies><policy");
  doc.LoadFromDatabase(Database(), {Policies(), temp.File(L"nowhere\\")});

  // NoRun comes first for the user root, then for the machine root. The undefined string stays as
  // written, and NoValue is absent.
  ASSERT_EQ(Names(doc.FEntries), (std::vector<std::string>{"Remove Run", "Remove Run", "$(string.Missing)", "Loose"}));
  const TRegistryInformation& user = *doc.FEntries[0];
  const TRegistryInformation& machine = *doc.FEntries[1];
  EXPECT_EQ(user.FRootKey, kHkeyCurrentUser);
  EXPECT_EQ(machine.FRootKey, kHkeyLocalMachine);
  EXPECT_EQ(user.FOrigin, 2);
  // The key is wrapped in backslashes like database paths, and the jump path repeats it.
  EXPECT_EQ(user.FPath, "\\Software\\Policies\\Test\\");
  EXPECT_EQ(user.FPathJump, user.FPath);
  EXPECT_EQ(user.FValue, "NoRun");
  EXPECT_EQ(user.FEntryType, 3);
  EXPECT_EQ(user.FInterpretations, (std::vector<std::string>{"1=Enabled", "0=Disabled"}));
  // Each paragraph is escaped again and wrapped, and a closing paragraph marks the import.
  EXPECT_EQ(user.FDescription,
            "<p>Hides the &lt;Run&gt; command.</p><p>Second paragraph.</p>"
            "<p>This documentation entry was imported from a Group Policy file on your computer.</p>");
  ASSERT_EQ(user.FLinks.size(), 1u);
  // The single link names the template file.
  EXPECT_NE(user.FLinks[0].find("a.admx"), std::string::npos);
  EXPECT_NE(user.GetHTML(false).find("<dt><tt>1</tt> <small>(REG_DWORD)</small></dt><dd>Enabled</dd>"),
            std::string::npos);

  const TRegistryInformationFolder* groupPolicies = nullptr;
  for (const auto& folder : doc.FFolders)
    if (folder->FFolderName == "Group Policies") groupPolicies = folder.get();
  ASSERT_NE(groupPolicies, nullptr);
  // The import folder has origin 0, while database folders have 1.
  EXPECT_EQ(groupPolicies->FOrigin, 0);
  const auto* desktop = doc.FFolders.FindByKey("Desktop");
  ASSERT_NE(desktop, nullptr);
  EXPECT_EQ(desktop->FFolderName, "Desktop & Start") << "the first file's display name wins";
  EXPECT_EQ(user.FFolderID, desktop->FFolderID);
  const auto* root = doc.FFolders.FindByKey("windows:Root");
  ASSERT_NE(root, nullptr) << "a prefixed reference gets a folder of its own";
  EXPECT_EQ(desktop->FParentID, root->FFolderID);
  // The prefixed reference is never defined as a category, and its folder hangs directly below
  // Group Policies.
  EXPECT_EQ(root->FParentID, groupPolicies->FFolderID);
  const auto* later = doc.FFolders.FindByKey("Elsewhere");
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(later->FFolderName, "Defined later") << "a category of a later file still holds earlier policies";
  EXPECT_EQ(doc.FEntries[2]->FFolderID, later->FFolderID);
  EXPECT_EQ(doc.FEntries[2]->FPath, "\\Software\\Policies\\Later\\");
  // Loose names no category, so it sits in Group Policies itself.
  EXPECT_EQ(doc.FEntries[3]->FFolderID, groupPolicies->FFolderID);

  TRegistryInformationList found;
  // Both NoRun entries answer, one per root, since the look-up does not filter by root.
  EXPECT_TRUE(doc.FindEntries(kHkeyLocalMachine, L"\\software\\policies\\test\\", L"norun", found));
  EXPECT_EQ(found.size(), 2u);
}
