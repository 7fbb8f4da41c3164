// Key and value names as the registry itself compares and orders them: the one rule by which the program tells
// whether two names (or two key paths) stand for the same key or value, and in which order the registry lists
// a key's subkeys.
#pragma once

#include <string>
#include <string_view>

// The name folded as the registry folds it: through the system's upper-case table, which no locale changes, one
// code unit at a time (a surrogate pair is two code units, each its own). Equal for exactly the names that the
// registry takes for the same, so that it can key a map or a set of names. Works on key paths too (backslashes
// stay as they are).
std::wstring FoldedRegistryName(std::wstring_view name);

// Whether the registry takes two names for the same key or value (also two key paths, compared as they stand).
bool SameRegistryName(std::wstring_view a, std::wstring_view b);

// Whether the key at path `inner` is the key at path `outer` or lies below it. One leading and one trailing
// backslash of either path are ignored; every key lies below the root (the empty path or "\").
bool IsSameOrBelowRegistryPath(std::wstring_view inner, std::wstring_view outer);

// The order in which the registry lists a key's subkeys: negative when a comes before b, zero when the names
// are the same, positive when a comes after b.
int CompareRegistryNames(std::wstring_view a, std::wstring_view b);

// The longest value name the registry takes, in characters.
inline constexpr size_t kMaxValueNameLength = 16383;

// Why the registry would refuse a value name, for the user: "a value name holds at most 16,383 characters, and this
// one has 20,000". Empty when the name is within the limit.
std::wstring ValueNameLengthRefusal(std::wstring_view name);
