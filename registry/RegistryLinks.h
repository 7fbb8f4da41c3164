// Registry links: keys that lead to another key (made with REG_OPTION_CREATE_LINK and a REG_LINK value
// "SymbolicLinkValue" holding the object name of the key they lead to). Opening a key by its path goes through a
// link; what is here reaches the link itself, so that nothing is deleted, moved or copied through one unawares.
#pragma once
#include <windows.h>

#include <string>
#include <string_view>

#include "registry/Registry.h"

// The value of a link that names the key it leads to.
inline constexpr wchar_t kRegistryLinkValueName[] = L"SymbolicLinkValue";

// Opens the key at subKey below parent as itself: a link as the link (its one value names its target, it has
// no subkeys), any other key as an ordinary open does. Links on the way to the last name are followed. The
// Windows error.
LONG OpenKeyItself(HKEY parent, std::wstring_view subKey, REGSAM access, HKEY& key);

// Whether a value read from a key opened as itself names a link's target (a REG_LINK value "SymbolicLinkValue").
// A key without one is no link, so a walk that reads a key's values anyway need ask nothing more of it; one with
// it may still be an ordinary key that holds such a value, which IsRegistryLink tells apart.
bool IsLinkTargetValue(const TRegNamedValue& value);
// The object name such a value holds (\REGISTRY\USER\...).
std::wstring LinkTargetOf(const TRegRawValue& value);

// Whether the key opened as itself (`itself`) at subKey below parent, seen through viewFlags, is a link. Asked only
// of a key that holds a link value: opened the usual way, a link leads to another key or to none.
bool IsRegistryLink(HKEY itself, HKEY parent, std::wstring_view subKey, REGSAM viewFlags);
// The target of the key at subKey below parent when it is a link; empty when it is none or does not open.
std::wstring RegistryLinkTarget(HKEY parent, std::wstring_view subKey, REGSAM viewFlags);

// Deletes the key that a handle opened as itself (with DELETE access) stands for: a link goes as the link, the key
// it leads to untouched. A key that still has subkeys is refused. The Windows error.
LONG DeleteKeyItself(HKEY key);

// Makes a link at subKey below parent (through viewFlags) that leads to the key of object name target, which need
// not exist. A key that is there already is neither opened nor changed (ERROR_ALREADY_EXISTS). The Windows error.
LONG CreateRegistryLink(HKEY parent, std::wstring_view subKey, REGSAM viewFlags, std::wstring_view target);

// Whether the key of object name `ancestor` is the key of object name `name` or one of the keys above it, by the
// registry's own rule for names: a link to `ancestor` met at `name` leads back up the way that led there.
bool IsSameOrAncestorKeyObject(std::wstring_view ancestor, std::wstring_view name);
