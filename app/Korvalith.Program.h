// The program's main body and the start-up download of the documentation database.
#pragma once
#include <windows.h>

#include <string>

constexpr wchar_t kDocumentationDatabaseFile[] = L"registry-documentation.sqlite3";
constexpr DWORD kDocumentationDownloadTimeoutMs = 10000;

// Fetches url and, when it answered 200 with an SQLite database, replaces targetFile with it.
// The old file is never damaged: the body goes to a temporary file beside it that is then moved over it.
// Returns whether the file was replaced; failures only write a trace line. An empty url makes no request
// and writes nothing at all.
bool DownloadDocumentationDatabaseTo(const std::wstring& url, const std::wstring& targetFile,
                                     DWORD timeoutMs = kDocumentationDownloadTimeoutMs);

// The start-up download from the address the build was configured with (none by default) to the file
// beside the program.
void DownloadDocumentationDatabase();

// Every start-up step before the first window, in order.
void InitializeUnits();

int KorvalithMain(HINSTANCE instance, int showCommand);
