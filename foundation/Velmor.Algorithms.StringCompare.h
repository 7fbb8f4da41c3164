// The one matching entry point for search terms and documented patterns: a pattern may start with a
// style tag ("<wc>", "<regexpr>", ...) that picks how it is compared; otherwise the caller's default applies.
// Every function exists for UTF-8 and for UTF-16 text and is safe to call from several threads at once.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

enum TCompareStyle : std::uint8_t {
  csSubString,
  csWildcards,
  csBoolean,
  csRegExp,
  csPerlRegExp,
  csBoyerMoore,
  csIdentical,
  csStartingBytes,
};

inline constexpr std::array<std::string_view, 8> CompareStyleNames = {
    "Substring",   "Wildcards", "Boolean",       "Regular Expressions", "Perl Regular Expressions",
    "Boyer Moore", "Identical", "Starting Bytes"};
// Every style has a tag of its own, so that a caller whose default is another style (the search's is
// Substring) can still ask for an identical comparison; an untagged pattern keeps the caller's default.
inline constexpr std::array<std::string_view, 8> CompareStyleTags = {"<substr>", "<wc>", "<bool>",  "<regexpr>",
                                                                     "<pcre>",   "<bm>", "<ident>", "<start>"};

bool MatchPattern(std::string_view text, std::string_view pattern, bool ignoreCase, TCompareStyle defaultStyle);
bool MatchPattern(std::wstring_view text, std::wstring_view pattern, bool ignoreCase, TCompareStyle defaultStyle);

// Picks the style of the first leading tag (letter case ignored) and strips that one tag from pattern;
// without a tag the style is defaultStyle and pattern stays whole.
void ParseCompareStyleTag(std::string_view& pattern, TCompareStyle& style, TCompareStyle defaultStyle);
void ParseCompareStyleTag(std::wstring_view& pattern, TCompareStyle& style, TCompareStyle defaultStyle);

bool MatchWithStyle(std::string_view text, std::string_view pattern, TCompareStyle style, bool ignoreCase);
bool MatchWithStyle(std::wstring_view text, std::wstring_view pattern, TCompareStyle style, bool ignoreCase);

// A pattern prepared once for many texts, as a search uses it: its tag parsed, a regular expression compiled,
// a boolean rule parsed. Matches exactly as MatchPattern does with the same arguments; safe to share between
// threads.
class TPreparedPattern {
 public:
  TPreparedPattern(std::wstring_view pattern, bool ignoreCase, TCompareStyle defaultStyle);
  bool Matches(std::wstring_view text) const;
  TCompareStyle Style() const;
  // Where and why the pattern cannot be read as its style reads it, in words for the user, the place counted in
  // characters of the pattern without its tag ("at character 2, a "[" is not closed by "]""): a regular expression
  // that does not compile (it matches nothing), a Boolean rule the user cannot have meant as it is read (see
  // TCompareRule::FindProblem; it matches as it is read). Empty for every other pattern.
  const std::wstring& Error() const;

 private:
  struct Impl;
  std::shared_ptr<const Impl> impl_;
};

// ignoreCase folds only the ASCII letters; regular expressions use the engine's own case folding.
// True when the pattern occurs in the text; the empty pattern occurs in every text.
bool MatchSubString(std::string_view text, std::string_view pattern, bool ignoreCase);
bool MatchSubString(std::wstring_view text, std::wstring_view pattern, bool ignoreCase);
bool MatchWildcards(std::string_view text, std::string_view pattern, bool ignoreCase);
bool MatchWildcards(std::wstring_view text, std::wstring_view pattern, bool ignoreCase);
bool MatchBoolean(std::string_view text, std::string_view pattern, bool ignoreCase);
bool MatchBoolean(std::wstring_view text, std::wstring_view pattern, bool ignoreCase);
// Perl syntax; "." matches line breaks, "^" and "$" anchor the whole text. A pattern that does not
// compile, or a match the engine abandons as too complex, is no match and leaves a trace line. The "<pcre>"
// style is the same with Perl's own defaults, where "." does not match a line break.
bool MatchRegExp(std::string_view text, std::string_view pattern, bool ignoreCase);
bool MatchRegExp(std::wstring_view text, std::wstring_view pattern, bool ignoreCase);
bool MatchBoyerMoore(std::string_view text, std::string_view pattern, bool ignoreCase);
bool MatchBoyerMoore(std::wstring_view text, std::wstring_view pattern, bool ignoreCase);
bool MatchIdentical(std::string_view text, std::string_view pattern, bool ignoreCase);
bool MatchIdentical(std::wstring_view text, std::wstring_view pattern, bool ignoreCase);
bool MatchStartingBytes(std::string_view text, std::string_view pattern, bool ignoreCase);
bool MatchStartingBytes(std::wstring_view text, std::wstring_view pattern, bool ignoreCase);

// The whole text against the whole pattern: "?" is one character, "*" any run; case-sensitive.
bool WildcardMatch(std::string_view text, std::string_view pattern);
bool WildcardMatch(std::wstring_view text, std::wstring_view pattern);

// The groups of the most recent regular-expression test of the process (UTF-8), whatever thread ran it.
class TRegExpResults {
 public:
  // groups: the whole match, then each group up to the last one that took part.
  void Store(bool matched, const std::vector<std::string>& groups);

  std::vector<std::string> LastHits() const;  // of the last test that matched
  std::vector<std::string> LastTest() const;  // of the last test, matched or not
  bool HasResults() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lastHits_;
  std::vector<std::string> lastTest_;
  bool hasResults_ = false;
};

TRegExpResults& RegExpResults();
