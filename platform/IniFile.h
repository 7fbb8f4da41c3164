// Settings files in the usual "[section]" and "key=value" form, stored as UTF-8.
#pragma once
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// A name or value that the file format cannot hold (a line break, or a bracket or "=" where it would end the name).
class IniFileException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The whole file is read when the object is created and written back, in one piece, by UpdateFile.
// Section and key names compare case-insensitively; keys and values are trimmed of surrounding blanks.
// Comments (lines starting with ";" or "#"), blank lines and the order of everything are kept on writing.
// Values are read back trimmed, as the format has no quoting.
class IniFile {
 public:
  // A missing file is an empty settings file; an unreadable one raises FileException.
  explicit IniFile(std::wstring fileName);

  const std::wstring& FileName() const { return fileName_; }

  std::wstring ReadString(const std::wstring& section, const std::wstring& key, const std::wstring& defaultValue) const;
  bool SectionExists(const std::wstring& section) const;
  bool ValueExists(const std::wstring& section, const std::wstring& key) const;
  std::vector<std::wstring> ReadSections() const;
  std::vector<std::wstring> ReadSection(const std::wstring& section) const;  // the key names, in file order
  // Every key of a section with its value, in file order (a key written twice is there twice).
  std::vector<std::pair<std::wstring, std::wstring>> ReadSectionValues(const std::wstring& section) const;

  void WriteString(const std::wstring& section, const std::wstring& key, const std::wstring& value);
  void DeleteKey(const std::wstring& section, const std::wstring& key);
  void EraseSection(const std::wstring& section);

  // Writes the file atomically (the old file stays whole when writing fails); raises FileException.
  void UpdateFile() const;

 private:
  struct Line {
    std::wstring text;  // the line as read or written; rebuilt when a value changes
    std::wstring key;   // empty for comments, blank lines and other lines that hold no key
    std::wstring value;
  };
  struct Section {
    std::wstring name;
    std::wstring header;  // the "[name]" line as read; empty for the lines before the first section
    std::vector<Line> lines;
  };

  Section* FindSection(const std::wstring& name);
  const Section* FindSection(const std::wstring& name) const;
  static const Line* FindKey(const Section& section, const std::wstring& key);

  std::wstring fileName_;
  std::vector<Section> sections_;  // sections_[0] holds the lines before the first section header
};

}  // namespace platform
