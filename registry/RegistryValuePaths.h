// Splitting a full value path, as typed by the user or passed on the command line.
#pragma once

#include <string>
#include <string_view>

#include "registry/RegistryHelpers.h"

// "HKCU\Software\Demo\Setting" gives the root, the key path "\Software\Demo\" (leading and
// trailing backslash) and the value name "Setting"; a trailing backslash names the default value.
// False when the text holds no backslash (root untouched) or names an unknown root (root 0).
bool SplitRegistryValuePath(std::wstring_view fullPath, TRootKey& root, std::wstring& keyPath,
                            std::wstring& valueName);
