// The browser's exports as its commands run them: off the window's thread, into a file beside the chosen one that
// takes its place only once it is whole, with a progress window and Cancel once an export takes a moment.
#pragma once
#include <functional>
#include <string>

#include "platform/win/ProgressForm.h"
#include "registry/Registry.Enhanced.h"

// Writes the header and what `write` puts into `file`, and saves it as fileName; an export that is cancelled or
// fails leaves a file of that name as it was. caption names the command in the progress window. False when the
// user cancelled it; raises what the export or the file raised (ERegistryException naming the file).
bool RunRegistryExport(TRegistryEnhancedVersion5File& file, const std::wstring& fileName, const std::wstring& caption,
                       const std::function<void()>& write);

// What the progress window says of an export: which key it is at, counted and by name, and how much it has written.
platform::win::ProgressState RegistryExportState(const TRegistryExportProgress& progress);
