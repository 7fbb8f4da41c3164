// Start-up: library folder, current directory, identity, and the documentation download.
#include <gtest/gtest.h>
#include <windows.h>

#include "app/ApplicationIdentity.h"
#include "app/DllDirectorySetup.h"
#include "app/Korvalith.Program.h"
#include "platform/AppConfig.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempFolder.h"

using testsupport::HttpReply;
using testsupport::LoopbackHttpServer;
using testsupport::TempFolder;

namespace {

// Ends the directory with a backslash so it compares equal to platform::ProgramFolder(), which the
// tests expect to end in one.
std::wstring CurrentDirectory() {
  wchar_t buffer[MAX_PATH * 2] = {};
  GetCurrentDirectoryW(static_cast<DWORD>(std::size(buffer)), buffer);
  std::wstring dir = buffer;
  if (dir.back() != L'\\') dir += L'\\';
  return dir;
}

// The two-argument constructor keeps all 16 header bytes, including the trailing NUL that a plain
// literal would cut off. The marker after the header tells an old body from a new one.
std::string SqliteBody(const std::string& marker) { return std::string("SQLite format 3\0", 16) + marker; }

}  // namespace

// The processor folder is appended to the given folder unchanged, so a space and a non-ASCII
// letter in it must pass straight through.
TEST(DllDirectorySetup, LibraryFolderFollowsTheProcessor) {
#ifdef _WIN64
  EXPECT_EQ(DllDirectoryFor(L"C:\\Program Files\\Kö rv\\"), L"C:\\Program Files\\Kö rv\\x64");
#else
  EXPECT_EQ(DllDirectoryFor(L"C:\\Program Files\\Kö rv\\"), L"C:\\Program Files\\Kö rv\\x86");
#endif
  EXPECT_EQ(DllDirectoryTraceLine(L"C:\\K\\x64"), L"Korvalith uses SetDllDirectoryW('C:\\K\\x64')");
}

TEST(DllDirectorySetup, SetsLibraryFolderAndCurrentDirectory) {
  SetCurrentDirectoryW(L"C:\\");
  InitializeDllDirectorySetup();
  EXPECT_EQ(CurrentDirectory(), platform::ProgramFolder());
  wchar_t dllDirectory[MAX_PATH * 2] = {};
  GetDllDirectoryW(static_cast<DWORD>(std::size(dllDirectory)), dllDirectory);
  EXPECT_EQ(std::wstring(dllDirectory), DllDirectoryFor(platform::ProgramFolder()));
  // SQLite is found in the library folder once it is set.
  HMODULE sqlite = LoadLibraryW(L"sqlite3.dll");
  // Loading by bare name succeeds once the processor folder is the DLL directory.
  EXPECT_NE(sqlite, nullptr);
  if (sqlite) FreeLibrary(sqlite);
}

// InitializeApplicationIdentity must run before the title and configuration folder reflect the
// vendor and application names.
TEST(ApplicationIdentity, NamesTheConfigurationFolder) {
  EXPECT_EQ(KorvalithVendorName(), L"Calder-Softworks Ltd.");
  EXPECT_EQ(KorvalithApplicationName(), L"Korvalith");
  InitializeApplicationIdentity();
  EXPECT_EQ(platform::ApplicationTitle(), L"Korvalith");
  const std::wstring dir = platform::GetAppConfigDir();
  const std::wstring tail = L"\\Calder-Softworks Ltd.\\Korvalith\\";
  ASSERT_GE(dir.size(), tail.size());
  // Only the end of the folder is checked: vendor, then application, each followed by a backslash.
  EXPECT_EQ(dir.substr(dir.size() - tail.size()), tail);
}

// Each test starts with an "old" database at the target. ExpectOldFileKept also requires that no
// ".download" side file remains, so a rejected download must leave nothing behind.
class DocumentationDownload : public testsupport::TempFolderTest {
 protected:
  std::wstring Target() const { return temp.File(L"registry-documentation.sqlite3"); }
  void SetUp() override { TempFolder::WriteFile(Target(), SqliteBody("old")); }
  void ExpectOldFileKept() {
    EXPECT_EQ(TempFolder::ReadFile(Target()), SqliteBody("old"));
    EXPECT_FALSE(TempFolder::Exists(Target() + L".download"));
  }
};

TEST_F(DocumentationDownload, ReplacesTheFileWithADatabase) {
  std::string requested;
  LoopbackHttpServer server([&](const std::string&, const std::string& path) {
    // Records the path to show the URL's path reaches the server unchanged.
    requested = path;
    return HttpReply{200, SqliteBody("new")};
  });
  EXPECT_TRUE(DownloadDocumentationDatabaseTo(server.Url("/korvalith/database.php"), Target()));
  EXPECT_EQ(requested, "/korvalith/database.php");
  EXPECT_EQ(TempFolder::ReadFile(Target()), SqliteBody("new"));
}

TEST_F(DocumentationDownload, CreatesAMissingFile) {
  // The target is removed first, so success here means the download is created rather than moved
  // over an existing file.
  DeleteFileW(Target().c_str());
  LoopbackHttpServer server([](const std::string&, const std::string&) { return HttpReply{200, SqliteBody("x")}; });
  EXPECT_TRUE(DownloadDocumentationDatabaseTo(server.Url("/korvalith/database.php"), Target()));
  EXPECT_EQ(TempFolder::ReadFile(Target()), SqliteBody("x"));
}

// Each case must be refused. A 404 fails even with a valid-looking body, which shows the status is
// checked and not only the content. A 200 fails with an empty body or one lacking the header;
// "SQLite format" is only 13 bytes, short of the 16-byte header.
TEST_F(DocumentationDownload, KeepsTheOldFileOnABadAnswer) {
  const struct {
    const char* name;
    HttpReply reply;
  } cases[] = {
      {"not found", {404, SqliteBody("error page")}},
      {"server error", {500, ""}},
      {"html instead of a database", {200, "<html><body>Moved</body></html>"}},
      {"empty body", {200, ""}},
      {"truncated header", {200, "SQLite format"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh server per case. The lambda's reference to c stays valid because the server lives
    // only for this iteration.
    LoopbackHttpServer server([&](const std::string&, const std::string&) { return c.reply; });
    EXPECT_FALSE(DownloadDocumentationDatabaseTo(server.Url("/korvalith/database.php"), Target()));
    ExpectOldFileKept();
  }
}

TEST_F(DocumentationDownload, AnEmptyAddressMakesNoRequest) {
  // A server stands ready, yet an empty address reaches neither it nor anything else.
  int requests = 0;
  LoopbackHttpServer server([&](const std::string&, const std::string&) {
    ++requests;
    return HttpReply{200, SqliteBody("new")};
  });
  // An empty address must fail before any connection is attempted, so the counter stays at zero.
  EXPECT_FALSE(DownloadDocumentationDatabaseTo(L"", Target()));
  EXPECT_EQ(requests, 0);
  ExpectOldFileKept();

  // The programs are built without an address, so the start-up step leaves the database beside them alone.
  const std::wstring shipped = platform::ProgramFolder() + kDocumentationDatabaseFile;
  const std::string before = TempFolder::ReadFile(shipped);
  // More than 16 bytes means the shipped file holds more than a bare header.
  ASSERT_GT(before.size(), 16u) << "the build puts the documentation database beside the programs";
  // Without arguments the built-in address is used. The test expects that address to be empty, so
  // the shipped file must stay byte-for-byte the same.
  DownloadDocumentationDatabase();
  EXPECT_EQ(TempFolder::ReadFile(shipped), before);
  EXPECT_FALSE(TempFolder::Exists(shipped + L".download"));
}

TEST_F(DocumentationDownload, KeepsTheOldFileWhenNothingAnswers) {
  // UnusedPort supplies a port with no listener, so the connection is refused at once.
  std::wstring refused =
      L"http://127.0.0.1:" + std::to_wstring(LoopbackHttpServer::UnusedPort()) + L"/korvalith/database.php";
  EXPECT_FALSE(DownloadDocumentationDatabaseTo(refused, Target()));
  ExpectOldFileKept();
}

TEST_F(DocumentationDownload, GivesUpOnAServerThatNeverAnswers) {
  LoopbackHttpServer server([](const std::string&, const std::string&) {
    HttpReply reply;
    reply.hang = true;
    return reply;
  });
  const ULONGLONG start = GetTickCount64();
  // The third argument bounds the wait. The hanging server must be given up on well inside 10000
  // ms of tick time.
  EXPECT_FALSE(DownloadDocumentationDatabaseTo(server.Url("/korvalith/database.php"), Target(), 1500));
  EXPECT_LT(GetTickCount64() - start, 10000u);
  ExpectOldFileKept();
}

TEST_F(DocumentationDownload, KeepsTheOldFileWhenItCannotBeReplaced) {
  // Another program holds the file open without sharing: the move fails and nothing is damaged.
  HANDLE locked = CreateFileW(Target().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(locked, INVALID_HANDLE_VALUE);
  LoopbackHttpServer server([](const std::string&, const std::string&) { return HttpReply{200, SqliteBody("new")}; });
  EXPECT_FALSE(DownloadDocumentationDatabaseTo(server.Url("/korvalith/database.php"), Target()));
  // The handle is closed before the check so ExpectOldFileKept can read the file.
  CloseHandle(locked);
  ExpectOldFileKept();
}
