// Where hive snapshots lie, which snapshots a hive has, the readable time of a snapshot, and the settings
// file "comments.ini" that keeps one comment per snapshot.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

class TRegistryHive;

// The local application-data folder + "Calder-Softworks Ltd\Korvalith\Snapshots\" (the same in portable
// mode); created by the caller that saves the first snapshot, never here.
std::wstring GetSnapshotFolder();
std::wstring GetSnapshotCommentsFileName();

// A snapshot path in the snapshots folder for the hive at the local time now, not yet taken by a file:
// a second snapshot in the same second gets "-2", a third "-3", and so on.
std::wstring GetNewSnapshotFilePath(const TRegistryHive& hive);
std::wstring GetNewSnapshotFilePath(const TRegistryHive& hive, const SYSTEMTIME& localTime);

// The comment of a snapshot (its folder is ignored), kept on one line: line breaks become spaces. Raises
// platform::FileException when "comments.ini" cannot be written (the snapshots folder must exist).
void SetSnapshotComment(const std::wstring& snapshotFile, const std::wstring& comment);
// The stored comment, or "n/a" when there is none.
std::wstring GetSnapshotComment(const std::wstring& snapshotFile);
// The comments of many snapshots, in their order, from one reading of "comments.ini".
std::vector<std::wstring> GetSnapshotComments(const std::vector<std::wstring>& snapshotFiles);

// The full paths of every snapshot of the hive in the snapshots folder, in the file system's order.
std::vector<std::wstring> ListSnapshotFiles(const TRegistryHive& hive);

// "2024-01-31 23:59:59" for a snapshot name (or path) of that time; a time stamp of 14 characters or fewer
// after the digest comes back unchanged.
std::wstring SnapshotFileNameToDateText(const std::wstring& snapshotFile);
