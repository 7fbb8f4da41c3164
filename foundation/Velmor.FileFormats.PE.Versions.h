// Reads the version resource of an executable file: one string of its string table, or the usual strings
// of one translation as key=value lines.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The file's "FileVersion" string.
bool GetFileVersionString(const std::wstring& fileName, std::wstring& value);
// The first non-empty string for key among the file's translations, in table order.
bool GetVersionInfoString(const std::wstring& fileName, const std::wstring& key, std::wstring& value);
// Appends one UTF-8 "key=value" line per usual key of the translation at index; false when the file has no
// version resource or no such translation (lines appended before a failure stay).
bool ReadVersionInfo(const std::wstring& fileName, uint32_t translationIndex, std::vector<std::string>& lines);
