// Reading and writing of UTF-8 settings files, keeping what the user wrote around the values.
#include "platform/IniFile.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/FileIO.h"
#include "platform/Utf8.h"

namespace platform {
namespace {

bool SameName(const std::wstring& a, const std::wstring& b) {
  // CompareStringOrdinal with TRUE compares ordinally and ignores case, so "Main" and "MAIN"
  // match.
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// Removes only spaces and tabs: "  a b\t" gives "a b", and a blank text gives "".
std::wstring Trim(std::wstring_view text) {
  const size_t first = text.find_first_not_of(L" \t");
  if (first == std::wstring_view::npos) return {};
  const size_t last = text.find_last_not_of(L" \t");
  return std::wstring(text.substr(first, last - first + 1));
}

bool HasLineBreak(const std::wstring& text) {
  return text.find_first_of(L"\r\n") != std::wstring::npos;
}

void CheckSectionName(const std::wstring& section) {
  // A name with surrounding blanks would come back trimmed on reading and so could not be found
  // again as written.
  if (section.empty() || HasLineBreak(section) || section.find(L']') != std::wstring::npos || Trim(section) != section)
    throw IniFileException("Invalid settings section name: \"" + WideToUtf8(section) + "\"");
}

void CheckKey(const std::wstring& key) {
  // A leading ";" or "#" would read back as a comment, a leading "[" as a section header, and "="
  // would split the key.
  if (key.empty() || HasLineBreak(key) || key.find(L'=') != std::wstring::npos || Trim(key) != key ||
      key.front() == L';' || key.front() == L'#' || key.front() == L'[')
    throw IniFileException("Invalid settings key name: \"" + WideToUtf8(key) + "\"");
}

void CheckValue(const std::wstring& key, const std::wstring& value) {
  // A line break would turn the rest of the value into lines of their own, even into other keys.
  if (HasLineBreak(value))
    throw IniFileException("Invalid settings value for \"" + WideToUtf8(key) + "\": it holds a line break");
}

}  // namespace

IniFile::IniFile(std::wstring fileName) : fileName_(std::move(fileName)) {
  // sections_[0] holds the lines before the first header and always exists, so sections_.back() is
  // valid.
  sections_.push_back(Section{});
  if (!FileExists(fileName_)) return;
  for (std::wstring& text : ReadTextFileLines(fileName_)) {
    const std::wstring trimmed = Trim(text);
    if (!trimmed.empty() && trimmed.front() == L'[') {
      const size_t close = trimmed.rfind(L']');
      // The last "]" closes the header. "[ Main ] ; x" gives "Main". "[abc" has none and is read
      // as an ordinary line.
      if (close != std::wstring::npos && close > 0) {
        sections_.push_back(Section{Trim(std::wstring_view(trimmed).substr(1, close - 1)), std::move(text), {}});
        continue;
      }
    }
    Line line{std::move(text), {}, {}};
    const size_t equals = trimmed.find(L'=');
    // equals > 0 keeps "=x" from becoming a key with an empty name.
    if (!trimmed.empty() && trimmed.front() != L';' && trimmed.front() != L'#' && equals != std::wstring::npos &&
        equals > 0) {
      line.key = Trim(std::wstring_view(trimmed).substr(0, equals));
      line.value = Trim(std::wstring_view(trimmed).substr(equals + 1));
    }
    sections_.back().lines.push_back(std::move(line));
  }
}

IniFile::Section* IniFile::FindSection(const std::wstring& name) {
  return const_cast<Section*>(std::as_const(*this).FindSection(name));
}

const IniFile::Section* IniFile::FindSection(const std::wstring& name) const {
  // Starts at 1 so the headerless lines never match. Duplicate sections resolve to the first.
  for (size_t i = 1; i < sections_.size(); ++i)
    if (SameName(sections_[i].name, name)) return &sections_[i];
  return nullptr;
}

const IniFile::Line* IniFile::FindKey(const Section& section, const std::wstring& key) {
  for (const Line& line : section.lines)
    if (!line.key.empty() && SameName(line.key, key)) return &line;
  return nullptr;
}

std::wstring IniFile::ReadString(const std::wstring& section, const std::wstring& key,
                                 const std::wstring& defaultValue) const {
  const Section* found = FindSection(section);
  const Line* line = found ? FindKey(*found, key) : nullptr;
  return line ? line->value : defaultValue;
}

bool IniFile::SectionExists(const std::wstring& section) const {
  return FindSection(section) != nullptr;
}

bool IniFile::ValueExists(const std::wstring& section, const std::wstring& key) const {
  const Section* found = FindSection(section);
  return found && FindKey(*found, key);
}

std::vector<std::wstring> IniFile::ReadSections() const {
  std::vector<std::wstring> names;
  for (size_t i = 1; i < sections_.size(); ++i) names.push_back(sections_[i].name);
  return names;
}

std::vector<std::wstring> IniFile::ReadSection(const std::wstring& section) const {
  std::vector<std::wstring> keys;
  // Built from ReadSectionValues, so a key written twice appears twice.
  for (auto& [key, value] : ReadSectionValues(section)) keys.push_back(std::move(key));
  return keys;
}

std::vector<std::pair<std::wstring, std::wstring>> IniFile::ReadSectionValues(const std::wstring& section) const {
  std::vector<std::pair<std::wstring, std::wstring>> values;
  if (const Section* found = FindSection(section))
    for (const Line& line : found->lines)
      if (!line.key.empty()) values.emplace_back(line.key, line.value);
  return values;
}

void IniFile::WriteString(const std::wstring& section, const std::wstring& key, const std::wstring& value) {
  // All checks run before any change, so an invalid name or value leaves the object as it was.
  CheckSectionName(section);
  CheckKey(key);
  CheckValue(key, value);
  Section* target = FindSection(section);
  if (!target) {
    // Keep a blank line between the last section and the new one.
    Section& last = sections_.back();
    // The previous section gets a blank line unless it already ends with one. A file with no
    // headers and no lines gets none.
    if ((!last.header.empty() || !last.lines.empty()) && (last.lines.empty() || !Trim(last.lines.back().text).empty()))
      last.lines.push_back(Line{});
    sections_.push_back(Section{section, L"[" + section + L"]", {}});
    target = &sections_.back();
  }
  if (Line* line = const_cast<Line*>(FindKey(*target, key))) {
    line->value = value;
    // The line is rebuilt as key=value with the key as the file spelled it, so other text on that
    // line is not kept.
    line->text = line->key + L"=" + value;
    return;
  }
  // New keys go after the section's last non-blank line, so the blank line before the next section stays.
  auto position = target->lines.end();
  while (position != target->lines.begin() && Trim(std::prev(position)->text).empty()) --position;
  // For lines "a=1", "", "" the new key goes in at index 1, before the blank lines.
  target->lines.insert(position, Line{key + L"=" + value, key, value});
}

void IniFile::DeleteKey(const std::wstring& section, const std::wstring& key) {
  if (Section* found = FindSection(section))
    std::erase_if(found->lines, [&](const Line& line) { return !line.key.empty() && SameName(line.key, key); });
}

void IniFile::EraseSection(const std::wstring& section) {
  // Runs backwards so erasing never shifts an index still to be visited. It removes every section
  // of that name, never sections_[0].
  for (size_t i = sections_.size() - 1; i >= 1; --i)
    if (SameName(sections_[i].name, section)) sections_.erase(sections_.begin() + static_cast<ptrdiff_t>(i));
}

void IniFile::UpdateFile() const {
  std::vector<std::wstring> lines;
  for (const Section& section : sections_) {
    // sections_[0] has no header, so its lines are written without one.
    if (!section.header.empty()) lines.push_back(section.header);
    for (const Line& line : section.lines) lines.push_back(line.text);
  }
  WriteTextFileLines(fileName_, lines);
}

}  // namespace platform
