// Key and value names as the registry compares and orders them.
#include "registry/RegistryNames.h"

#include <windows.h>

#include <algorithm>

namespace {

using CaseFunction = WCHAR(NTAPI*)(WCHAR);

// The system's own case tables, the ones its registry uses: the documented functions offer no locale-free
// mapping of single code units.
CaseFunction NtdllFunction(const char* name) {
  return reinterpret_cast<CaseFunction>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), name)));
}

wchar_t Upcase(wchar_t c) {
  if (c < 0x80) return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - (L'a' - L'A')) : c;
  static const CaseFunction upcase = NtdllFunction("RtlUpcaseUnicodeChar");
  return upcase ? upcase(c) : c;
}

wchar_t Downcase(wchar_t c) {
  if (c < 0x80) return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + (L'a' - L'A')) : c;
  static const CaseFunction downcase = NtdllFunction("RtlDowncaseUnicodeChar");
  return downcase ? downcase(c) : c;
}

// Windows keeps a key's subkeys in the order of their upper-cased names, Wine's registry server in the order of
// their lower-cased names: there "_", "[" and "`" come before the letters and "ß" before "à". Both take the same
// names for equal: under Wine the two tables fold the code units into the same classes, and the registry into
// exactly those (every code unit but NUL and the backslash made the name of a key of its own, each key then
// looked up by the others' names and listed).
bool ListsInLowerCaseOrder() {
  static const bool lower = ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  return lower;
}

std::wstring_view WithoutEndBackslashes(std::wstring_view path) {
  if (!path.empty() && path.front() == L'\\') path.remove_prefix(1);
  if (!path.empty() && path.back() == L'\\') path.remove_suffix(1);
  return path;
}

}  // namespace

std::wstring FoldedRegistryName(std::wstring_view name) {
  std::wstring folded(name);
  for (wchar_t& c : folded) c = Upcase(c);
  return folded;
}

bool SameRegistryName(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](wchar_t x, wchar_t y) { return x == y || Upcase(x) == Upcase(y); });
}

bool IsSameOrBelowRegistryPath(std::wstring_view inner, std::wstring_view outer) {
  inner = WithoutEndBackslashes(inner);
  outer = WithoutEndBackslashes(outer);
  if (outer.empty()) return true;
  if (inner.size() > outer.size() && inner[outer.size()] != L'\\') return false;
  return inner.size() >= outer.size() && SameRegistryName(inner.substr(0, outer.size()), outer);
}

int CompareRegistryNames(std::wstring_view a, std::wstring_view b) {
  const auto fold = ListsInLowerCaseOrder() ? Downcase : Upcase;
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    if (a[i] == b[i]) continue;
    const wchar_t x = fold(a[i]), y = fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

namespace {

// A count as the messages write it, with a comma between each three digits ("20,000").
std::wstring GroupedNumber(size_t number) {
  std::wstring digits = std::to_wstring(number);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, L',');
  return digits;
}

}  // namespace

std::wstring ValueNameLengthRefusal(std::wstring_view name) {
  if (name.size() <= kMaxValueNameLength) return {};
  return L"a value name holds at most " + GroupedNumber(kMaxValueNameLength) + L" characters, and this one has " +
         GroupedNumber(name.size());
}
