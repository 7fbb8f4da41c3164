// Settings files: reading what people write by hand, writing without losing what was there.
#include <gtest/gtest.h>

#include "platform/FileIO.h"
#include "platform/IniFile.h"
#include "support/TempFolder.h"

using platform::IniFile;
using platform::IniFileException;
using testsupport::TempFolder;

namespace {

// Every test uses one file, settings.ini, in the fixture's temporary folder.
class IniFileTest : public testsupport::TempFolderTest {
 protected:
  std::wstring Path() const { return temp.File(L"settings.ini"); }
};

TEST_F(IniFileTest, ReadsSectionsAndKeysCaseInsensitivelyAndTrimmed) {
  // The text mixes CRLF, LF and bare CR line ends, ';' and '#' comments, a key before any section,
  // a line with no '=', and padded names and values.
  TempFolder::WriteFile(Path(),
                        "\xEF\xBB\xBF"
                        "orphan=before any section\r\n"
                        "; a comment=not a key\n"
                        "[Paths]\r\n"
                        "  UserData =  D:\\Portable Data\\ \r\n"
                        "# another=comment\r"
                        "empty=\n"
                        "no equals sign\n"
                        "Name=K\xC3\xBC"
                        "che=1\n"
                        "[ Other ]\n"
                        "UserData=second\n");
  IniFile ini(Path());
  // Section and key match in any case and the padding is trimmed, yet the value keeps its inner
  // space and its trailing backslash.
  EXPECT_EQ(ini.ReadString(L"paths", L"USERDATA", L"default"), L"D:\\Portable Data\\");
  EXPECT_EQ(ini.ReadString(L"Paths", L"empty", L"default"), L"");
  // Only the first '=' splits a line, so "Name=Küche=1" gives the key Name and the value
  // "Küche=1", its UTF-8 bytes read back as the wide string.
  EXPECT_EQ(ini.ReadString(L"Paths", L"Name", L""), L"K\u00fcche=1");
  EXPECT_EQ(ini.ReadString(L"Paths", L"a comment", L"none"), L"none");
  EXPECT_EQ(ini.ReadString(L"Paths", L"another", L"none"), L"none");
  // A key above the first section header belongs to no section and cannot be read through any.
  EXPECT_EQ(ini.ReadString(L"Paths", L"orphan", L"none"), L"none");
  EXPECT_EQ(ini.ReadString(L"Other", L"UserData", L""), L"second");
  EXPECT_EQ(ini.ReadString(L"Missing", L"UserData", L"default"), L"default");
  EXPECT_TRUE(ini.SectionExists(L"OTHER"));
  EXPECT_FALSE(ini.SectionExists(L"Missing"));
  EXPECT_TRUE(ini.ValueExists(L"Paths", L"empty"));
  // Names come back in file order and in the file's spelling, and the line with no '=' is no key.
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::wstring>{L"Paths", L"Other"}));
  EXPECT_EQ(ini.ReadSection(L"paths"), (std::vector<std::wstring>{L"UserData", L"empty", L"Name"}));
  EXPECT_EQ(ini.ReadSectionValues(L"paths"),
            (std::vector<std::pair<std::wstring, std::wstring>>{
                {L"UserData", L"D:\\Portable Data\\"}, {L"empty", L""}, {L"Name", L"K\u00fcche=1"}}));
  EXPECT_TRUE(ini.ReadSectionValues(L"Missing").empty());
}

TEST_F(IniFileTest, AMissingFileIsEmptyAndUnreadableOneRaises) {
  IniFile missing(temp.File(L"none.ini"));
  EXPECT_EQ(missing.ReadString(L"Paths", L"UserData", L"x"), L"x");
  EXPECT_TRUE(missing.ReadSections().empty());
  TempFolder::WriteFile(Path(), "[s]\r\nk=v\r\n");
  // Another program holding the file without sharing makes it unreadable.
  HANDLE holder = CreateFileW(Path().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  // Held with share mode 0, the file cannot be opened again, so the constructor, which reads it at
  // once, raises.
  EXPECT_THROW(IniFile{Path()}, platform::FileException);
  CloseHandle(holder);
}

TEST_F(IniFileTest, WritingKeepsCommentsOrderAndLayout) {
  TempFolder::WriteFile(Path(),
                        "; kept\r\n"
                        "[comments]\r\n"
                        "a=1\r\n"
                        "\r\n"
                        "[other]\r\n"
                        "x = spaced \r\n");
  IniFile ini(Path());
  // A changed key keeps its line and the file's spelling "a". A new key follows its section's last
  // key, ahead of the blank line. A new section goes at the end after a blank line, and untouched
  // lines stay byte for byte.
  ini.WriteString(L"Comments", L"A", L"changed");
  ini.WriteString(L"comments", L"b", L"\u00e9t\u00e9 2024");
  ini.WriteString(L"new", L"k", L"v");
  // Writes stay in memory until UpdateFile puts them in the file.
  ini.UpdateFile();
  EXPECT_EQ(TempFolder::ReadFile(Path()),
            "; kept\r\n"
            "[comments]\r\n"
            "a=changed\r\n"
            "b=\xC3\xA9t\xC3\xA9 2024\r\n"
            "\r\n"
            "[other]\r\n"
            "x = spaced \r\n"
            "\r\n"
            "[new]\r\n"
            "k=v\r\n");
  IniFile again(Path());
  EXPECT_EQ(again.ReadString(L"COMMENTS", L"b", L""), L"\u00e9t\u00e9 2024");

  // Deleting matches key and section in any case, and the erased section takes its header, its
  // lines and one of the blank lines around it.
  again.DeleteKey(L"comments", L"A");
  again.EraseSection(L"Other");
  again.UpdateFile();
  EXPECT_EQ(TempFolder::ReadFile(Path()),
            "; kept\r\n"
            "[comments]\r\n"
            "b=\xC3\xA9t\xC3\xA9 2024\r\n"
            "\r\n"
            "[new]\r\n"
            "k=v\r\n");
}

TEST_F(IniFileTest, WritingANewFile) {
  IniFile ini(Path());
  ini.WriteString(L"comments", L"abc-20240131-235959", L"before the update");
  // A second write replaces the value rather than adding a line, and a new file starts at its
  // first header.
  ini.WriteString(L"comments", L"abc-20240131-235959", L"second");
  ini.UpdateFile();
  EXPECT_EQ(TempFolder::ReadFile(Path()), "[comments]\r\nabc-20240131-235959=second\r\n");
}

TEST_F(IniFileTest, RefusesWhatTheFormatCannotHold) {
  IniFile ini(Path());
  struct Case {
    std::wstring section, key, value;
  } cases[] = {
      {L"s", L"k", L"two\r\nlines"}, {L"s", L"k", L"line\nfeed"}, {L"s", L"k=x", L"v"}, {L"s", L"", L"v"},
      {L"s", L";k", L"v"},           {L"s]", L"k", L"v"},         {L"", L"k", L"v"},    {L"s", L"[k", L"v"},
  };
  // Refused: a line break in the value, '=' in the key, an empty key or section, a key led by ';'
  // or '[' that would read back as a comment or header, and ']' in a section name.
  for (const Case& c : cases) EXPECT_THROW(ini.WriteString(c.section, c.key, c.value), IniFileException);
  // Refused writes leave nothing behind, not even their section.
  EXPECT_TRUE(ini.ReadSections().empty());
}

TEST_F(IniFileTest, AFailedUpdateLeavesTheOldFileWhole) {
  TempFolder::WriteFile(Path(), "[s]\r\nk=old\r\n");
  IniFile ini(Path());
  ini.WriteString(L"s", L"k", L"new");
  // Held open without delete sharing, the file cannot be replaced.
  HANDLE holder = CreateFileW(Path().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_THROW(ini.UpdateFile(), platform::FileException);
  CloseHandle(holder);
  EXPECT_EQ(TempFolder::ReadFile(Path()), "[s]\r\nk=old\r\n");
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((temp.Path() + L"*.tmp").c_str(), &data);
  EXPECT_EQ(find, INVALID_HANDLE_VALUE) << "a temporary file was left behind";
  if (find != INVALID_HANDLE_VALUE) FindClose(find);
}

}  // namespace
