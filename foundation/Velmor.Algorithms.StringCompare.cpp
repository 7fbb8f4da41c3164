// Comparison styles behind MatchPattern. The search thread calls these for every key path, value name and
// data text, so the common styles compare in place without copying, and a regular expression is compiled
// once per pattern and shared by every thread that uses it.
#include "foundation/Velmor.Algorithms.StringCompare.h"

#include <windows.h>

#include <algorithm>
#include <boost/regex.hpp>
#include <memory>
#include <optional>
#include <unordered_map>

#include "platform/Utf8.h"
#include "foundation/Velmor.Algorithms.BoyerMoore.h"
#include "foundation/Velmor.Parser.Boolean.h"

namespace {

template <typename Char>
using View = std::basic_string_view<Char>;

// Only ASCII a to z are upper-cased; accented letters and all other units pass unchanged, so
// ignoring case folds ASCII letters only.
template <typename Char>
constexpr Char UpAscii(Char c) {
  return (c >= Char('a') && c <= Char('z')) ? static_cast<Char>(c - Char('a') + Char('A')) : c;
}

template <typename Char>
bool SameChar(Char a, Char b, bool ignoreCase) {
  return a == b || (ignoreCase && UpAscii(a) == UpAscii(b));
}

// Texts of different lengths are never equal; ASCII letter case is the only difference ignored.
template <typename Char>
bool SameText(View<Char> a, View<Char> b, bool ignoreCase) {
  if (a.size() != b.size()) return false;
  if (!ignoreCase) return a == b;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!SameChar(a[i], b[i], true)) return false;
  return true;
}

// Without case folding, the library's find does the work. Otherwise each start from 0 to text size
// minus pattern size is compared in turn, at O(text × pattern). An empty pattern is found in any
// text, even an empty one.
template <typename Char>
bool Contains(View<Char> text, View<Char> pattern, bool ignoreCase) {
  if (!ignoreCase) return text.find(pattern) != View<Char>::npos;
  if (pattern.size() > text.size()) return false;
  for (std::size_t start = 0; start + pattern.size() <= text.size(); ++start)
    if (SameText(text.substr(start, pattern.size()), pattern, true)) return true;
  return false;
}

// Returns a copy with ASCII letters upper-cased, for the styles that fold case by upper-casing
// both sides.
template <typename Char>
std::basic_string<Char> Upper(View<Char> source) {
  std::basic_string<Char> target(source);
  for (auto& c : target) c = UpAscii(c);
  return target;
}

void Trace(const std::string& line) {
  OutputDebugStringA(line.c_str());
}

// ---- tags

struct TagEntry {
  std::string_view tag;
  TCompareStyle style;
};

// The parser's own order, which differs from the order of the styles.
constexpr TagEntry kTags[] = {
    {"<wc>", csWildcards},    {"<substr>", csSubString}, {"<bool>", csBoolean},        {"<regexpr>", csRegExp},
    {"<pcre>", csPerlRegExp}, {"<bm>", csBoyerMoore},    {"<start>", csStartingBytes}, {"<ident>", csIdentical},
};

// The tag is compared case-insensitively (ASCII only), so "<BM>" selects the same style as "<bm>".
// A pattern shorter than the tag never starts with it.
template <typename Char>
bool StartsWithTag(View<Char> pattern, std::string_view tag) {
  if (pattern.size() < tag.size()) return false;
  for (std::size_t i = 0; i < tag.size(); ++i)
    if (UpAscii(pattern[i]) != static_cast<Char>(UpAscii(tag[i]))) return false;
  return true;
}

// Tries the tags in table order and strips the first one found. With no tag, the pattern stays
// whole and defaultStyle applies. Only one tag is stripped, so "<bm><wc>x" searches Boyer-Moore
// for "<wc>x".
template <typename Char>
void ParseTag(View<Char>& pattern, TCompareStyle& style, TCompareStyle defaultStyle) {
  for (const auto& entry : kTags) {
    if (StartsWithTag(pattern, entry.tag)) {
      style = entry.style;
      pattern.remove_prefix(entry.tag.size());
      return;
    }
  }
  style = defaultStyle;
}

// ---- wildcards

// Backtracks only to the most recent "*", which gives the same answers as trying every split
// recursively, in O(text * pattern) time at worst and without recursion.
template <typename Char>
bool Wildcard(View<Char> text, View<Char> pattern, bool ignoreCase) {
  constexpr auto npos = View<Char>::npos;
  std::size_t t = 0;
  std::size_t p = 0;
  std::size_t star = npos;
  std::size_t starText = 0;
  // A "*" records its place and the text position it starts absorbing from. On a mismatch, the
  // star absorbs one more character and matching resumes just after it. For "a*c" against "abc":
  // 'a' matches, the star is noted at text 1, 'b' fails against 'c', so the star takes 'b' and 'c'
  // then matches.
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == Char('*')) {
      star = p++;
      starText = t;
    } else if (p < pattern.size() && (pattern[p] == Char('?') || SameChar(pattern[p], text[t], ignoreCase))) {
      ++p;
      ++t;
    } else if (star != npos) {
      p = star + 1;
      t = ++starText;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == Char('*')) ++p;
  // Once the text is used up, only trailing stars may remain, so "ab*" matches "ab" but "ab?" does
  // not.
  return p == pattern.size();
}

template <typename Char>
bool Wildcards(View<Char> text, View<Char> pattern, bool ignoreCase) {
  // These are shortcuts before the general matcher. An empty pattern matches only empty text, a
  // lone "*" matches anything, and "*word*" with no other wildcard becomes a plain substring
  // search.
  if (pattern.empty()) return text.empty();
  if (pattern.size() == 1 && pattern[0] == Char('*')) return true;
  if (pattern.size() >= 2 && pattern.front() == Char('*') && pattern.back() == Char('*')) {
    const View<Char> inner = pattern.substr(1, pattern.size() - 2);
    const bool plain = inner.find(Char('*')) == View<Char>::npos && inner.find(Char('?')) == View<Char>::npos;
    if (plain) return Contains(text, inner, ignoreCase);
  }
  return Wildcard(text, pattern, ignoreCase);
}

// ---- boolean rules

template <typename Char>
bool Boolean(View<Char> text, View<Char> pattern, bool ignoreCase) {
  // The rule is parsed anew on each call. With case ignored, both pattern and text are upper-cased
  // (ASCII only) before the rule is parsed and applied.
  TCompareRule rule;
  if (!ignoreCase) {
    rule.Parse(pattern);
    return rule.Matches(text);
  }
  rule.Parse(View<Char>(Upper(pattern)));
  return rule.Matches(View<Char>(Upper(text)));
}

// ---- regular expressions

template <typename Char>
using Regex = boost::basic_regex<Char, boost::cpp_regex_traits<Char>>;

// "<regexpr>" lets "." match line breaks; "<pcre>" keeps Perl's own defaults, where it does not. In both,
// "^" and "$" anchor the whole text.
boost::regex_constants::syntax_option_type RegexFlags(TCompareStyle style, bool ignoreCase) {
  namespace rc = boost::regex_constants;
  auto flags = rc::perl | rc::no_mod_m | (style == csPerlRegExp ? rc::no_mod_s : rc::mod_s);
  if (ignoreCase) flags |= rc::icase;
  return flags;
}

// A pattern that failed to compile is cached as well, so it is reported once, not once per text.
template <typename Char>
struct Compiled {
  // Holds no value when compilation failed; error then says why.
  std::optional<Regex<Char>> regex;
  std::wstring error;  // where and why it did not compile, for the user
};

// Where a pattern opens what is still open at its end, skipping escaped characters and the insides of sets: the
// innermost "(", the "[" of a set, a "{"; npos for none.
template <typename Char>
std::size_t StillOpen(View<Char> pattern, Char opener) {
  // groups is a stack of open "(" positions, popped by each ")". set and braces hold the latest
  // unclosed "[" and "{", and a backslash skips the next character. For "a(b(c)" asked about "(":
  // 1 and 3 are pushed, 3 is popped at ")", and 1 is returned.
  constexpr std::size_t npos = View<Char>::npos;
  std::vector<std::size_t> groups;
  std::size_t set = npos;
  std::size_t braces = npos;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const Char c = pattern[i];
    if (c == Char('\\')) {
      ++i;
    } else if (set != npos) {
      // A "]" first in the set (after a "^") is one of its characters; "[:name:]" is a class inside it.
      const std::size_t first = set + 1 + (set + 1 < pattern.size() && pattern[set + 1] == Char('^') ? 1 : 0);
      // For "[]a]", the "]" at index 1 is the set's first member, and the set closes at index 3.
      if (c == Char(']') && i != first) {
        set = npos;
      } else if (c == Char('[') && i + 1 < pattern.size() && pattern[i + 1] == Char(':')) {
        // Jumps to the ":]" that ends the class name, so its "]" does not close the set. With no
        // such end, the "[" stays an ordinary member.
        for (std::size_t end = i + 2; end + 1 < pattern.size(); ++end)
          if (pattern[end] == Char(':') && pattern[end + 1] == Char(']')) {
            i = end + 1;
            break;
          }
      }
    } else if (c == Char('[')) {
      set = i;
    } else if (c == Char('(')) {
      groups.push_back(i);
    } else if (c == Char(')') && !groups.empty()) {
      groups.pop_back();
    } else if (c == Char('{')) {
      // Only the latest "{" is kept, and any "}" clears it.
      braces = i;
    } else if (c == Char('}')) {
      braces = npos;
    }
  }
  if (opener == Char('[')) return set;
  if (opener == Char('{')) return braces;
  return groups.empty() ? npos : groups.back();
}

// The engine's complaint in the program's own words, with the character it is about (counted from 1).
template <typename Char>
std::wstring RegexProblem(View<Char> pattern, boost::regex_constants::error_type code, std::ptrdiff_t enginePosition) {
  namespace rc = boost::regex_constants;
  // A negative engine position means the end of the pattern. For unclosed brackets, opened moves
  // the position to the opener StillOpen finds, so the message names the bracket left open. For
  // "(ab" with error_paren at 3, the position becomes 0 and the message reads "at character 1".
  std::size_t at = enginePosition < 0 ? pattern.size() : static_cast<std::size_t>(enginePosition);
  const auto opened = [&](Char opener) {
    if (const std::size_t open = StillOpen(pattern, opener); open != View<Char>::npos) at = open;
  };
  std::wstring reason;
  switch (code) {
    case rc::error_collate:
      reason = L"the name of a collating element in \"[.\" and \".]\" is not known";
      break;
    case rc::error_ctype:
      reason = L"a character class, or a range of characters, is not known";
      break;
    case rc::error_escape:
      reason = L"a backslash is not followed by anything it can escape";
      break;
    case rc::error_backref:
      // The engine points after the reference: it starts at the backslash before.
      for (std::size_t i = std::min(at, pattern.size()); i > 0; --i)
        if (pattern[i - 1] == Char('\\')) {
          at = i - 1;
          break;
        }
      reason = L"a back reference names a group that does not exist";
      break;
    case rc::error_brack:
      opened(Char('['));
      reason = L"a \"[\" is not closed by \"]\"";
      break;
    case rc::error_right_paren:
      reason = L"a \")\" closes no \"(\"";
      break;
    case rc::error_paren:
      // error_paren also covers a stray ")". When the position is on one, it is reported as such;
      // otherwise it is reported as an unclosed "(".
      if (at < pattern.size() && pattern[at] == Char(')')) {
        reason = L"a \")\" closes no \"(\"";
      } else {
        opened(Char('('));
        reason = L"a \"(\" is not closed by \")\"";
      }
      break;
    case rc::error_brace:
      opened(Char('{'));
      reason = L"a \"{\" is not closed by \"}\"";
      break;
    case rc::error_badbrace:
      reason = L"the counts between \"{\" and \"}\" are not valid";
      break;
    case rc::error_range:
      reason = L"a range of characters ends before it starts";
      break;
    case rc::error_badrepeat:
      // The engine points after the repeat at times: the repeat it means is the last one up to there.
      for (std::size_t i = std::min(at + 1, pattern.size()); i > 0; --i)
        if (const Char c = pattern[i - 1]; c == Char('*') || c == Char('+') || c == Char('?') || c == Char('{')) {
          at = i - 1;
          break;
        }
      reason = L"a \"*\", \"+\", \"?\" or \"{\" repeats nothing";
      break;
    case rc::error_perl_extension:
      reason = L"a group that starts with \"(?\" is of no known kind";
      break;
    case rc::error_space:
    case rc::error_size:
    case rc::error_complexity:
    case rc::error_stack:
      reason = L"it is too large or too complex";
      break;
    default:
      reason = L"it is not a regular expression the search knows";
      break;
  }
  // A position past the last character reads "at its end"; others are counted from 1, so index 0
  // becomes "at character 1".
  if (at >= pattern.size()) return L"at its end, " + reason;
  return L"at character " + std::to_wstring(at + 1) + L", " + reason;
}

template <typename Char>
struct PatternHash {
  using is_transparent = void;
  // is_transparent, together with equal_to<>, lets the map be searched with a view, without
  // building a string for each lookup.
  std::size_t operator()(View<Char> v) const { return std::hash<View<Char>>{}(v); }
};

// Threads share one cache; a compiled expression is only read while matching, which is safe in parallel.
template <typename Char>
class RegexCache {
 public:
  // Patterns are keyed separately by flavour and case setting, since the same text compiles
  // differently under each. On a miss the pattern is compiled and stored, and a failure is stored
  // with its message and no expression. Lookup and compilation both run under the lock, so two
  // threads cannot compile into the map at once.
  std::shared_ptr<const Compiled<Char>> Get(View<Char> pattern, TCompareStyle style, bool ignoreCase) {
    std::lock_guard lock(mutex_);
    Map& map = maps_[style == csPerlRegExp ? 1 : 0][ignoreCase ? 1 : 0];
    if (auto found = map.find(pattern); found != map.end()) return found->second;
    // When full, the map is emptied rather than trimmed. Entries still held by callers stay alive
    // through their shared_ptr.
    if (map.size() >= kMaxPatterns) map.clear();
    auto compiled = std::make_shared<Compiled<Char>>();
    try {
      compiled->regex.emplace(pattern.data(), pattern.data() + pattern.size(), RegexFlags(style, ignoreCase));
    } catch (const boost::regex_error& e) {
      compiled->error = RegexProblem(pattern, e.code(), e.position());
      Trace(std::string("[!] MatchRegExp: ") + e.what());
    } catch (const std::exception& e) {
      compiled->error = L"it cannot be used: " + platform::Utf8ToWide(e.what());
      Trace(std::string("[!] MatchRegExp: ") + e.what());
    }
    map.emplace(std::basic_string<Char>(pattern), compiled);
    return compiled;
  }

 private:
  // Enough for every tagged pattern of the documentation; beyond it the cache starts over.
  static constexpr std::size_t kMaxPatterns = 512;
  using Map = std::unordered_map<std::basic_string<Char>, std::shared_ptr<const Compiled<Char>>, PatternHash<Char>,
                                 std::equal_to<>>;

  std::mutex mutex_;
  Map maps_[2][2];  // by flavour and by case
};

template <typename Char>
RegexCache<Char>& Cache() {
  // There is one cache per character type, made on first use; a function-local static is
  // initialised once even with several threads.
  static RegexCache<Char> cache;
  return cache;
}

// Groups are recorded as UTF-8. 8-bit text is copied as it is, and wide text is converted by the
// overload below.
void AssignGroup(std::string& target, const char* first, const char* last) {
  target.assign(first, last);
}
void AssignGroup(std::string& target, const wchar_t* first, const wchar_t* last) {
  target = platform::WideToUtf8(std::wstring_view(first, static_cast<std::size_t>(last - first)));
}

template <typename Char>
bool Search(View<Char> text, const Compiled<Char>& compiled) {
  // A pattern that failed to compile matches nothing and leaves the shared results untouched.
  if (!compiled.regex) return false;
  boost::match_results<const Char*> match;
  bool matched = false;
  try {
    // An exception from the engine while matching counts as no match.
    matched = boost::regex_search(text.data(), text.data() + text.size(), match, *compiled.regex);
  } catch (const std::exception& e) {
    Trace(std::string("[!] MatchRegExp: ") + e.what());
    matched = false;
  }

  // The whole match and each group up to the last one that took part in it.
  std::size_t count = 0;
  // Groups after the last one that took part are dropped. For "(a)|(b)(c)?" on "a", only group 1
  // took part, so count is 2 and the groups are "a", "a".
  if (matched) {
    count = 1;
    for (std::size_t i = match.size(); i > 1; --i)
      if (match[i - 1].matched) {
        count = i;
        break;
      }
  }
  std::vector<std::string> groups(count);
  for (std::size_t i = 0; i < count; ++i) AssignGroup(groups[i], match[i].first, match[i].second);
  // Each search overwrites the one process-wide record, whichever thread ran it.
  RegExpResults().Store(matched, groups);
  return matched;
}

template <typename Char>
bool RegExp(View<Char> text, View<Char> pattern, TCompareStyle style, bool ignoreCase) {
  // An empty regular expression never matches and is never compiled or cached.
  if (pattern.empty()) return false;
  return Search(text, *Cache<Char>().Get(pattern, style, ignoreCase));
}

// ---- Boyer-Moore

bool FindBytes(std::string_view text, std::string_view pattern) {
  // The searcher stops at the first hit, so Found alone answers.
  TBoyerMooreVelmor searcher;
  searcher.StopAtFirstMatch = true;
  searcher.SearchText(text, pattern);
  return searcher.Found;
}

// Searches the UTF-16 bytes themselves, so names that are no valid Unicode are compared as they are;
// a hit counts only where it starts on a character boundary.
bool FindBytes(std::wstring_view text, std::wstring_view pattern) {
  static_assert(sizeof(wchar_t) == 2, "registry text is UTF-16");
  bool hit = false;
  TBoyerMooreVelmor searcher;
  // Positions are byte offsets. An odd one starts inside a UTF-16 unit, so that hit is ignored and
  // the search goes on; the first even one sets both hit and stop.
  searcher.OnFound = [&hit](TBMSearchAlgorithm&, std::int64_t position, bool& stop) {
    if (position % 2 == 0) hit = stop = true;
  };
  // Lengths are doubled because each UTF-16 unit is two bytes.
  searcher.SearchText(std::string_view(reinterpret_cast<const char*>(text.data()), text.size() * 2),
                      std::string_view(reinterpret_cast<const char*>(pattern.data()), pattern.size() * 2));
  return hit;
}

template <typename Char>
bool BoyerMoore(View<Char> text, View<Char> pattern, bool ignoreCase) {
  // Empty text never matches, even with an empty pattern; any other text matches an empty pattern.
  if (text.empty()) return false;
  if (pattern.empty()) return true;
  if (!ignoreCase) return FindBytes(text, pattern);
  // Case is folded by upper-casing copies of both sides, since the byte search compares exactly.
  const auto upperText = Upper(text);
  const auto upperPattern = Upper(pattern);
  return FindBytes(View<Char>(upperText), View<Char>(upperPattern));
}

// ---- dispatch

template <typename Char>
bool WithStyle(View<Char> text, View<Char> pattern, TCompareStyle style, bool ignoreCase) {
  switch (style) {
    case csSubString:
      return Contains(text, pattern, ignoreCase);
    case csWildcards:
      return Wildcards(text, pattern, ignoreCase);
    case csBoolean:
      return Boolean(text, pattern, ignoreCase);
    case csRegExp:
    case csPerlRegExp:
      return RegExp(text, pattern, style, ignoreCase);
    case csBoyerMoore:
      return BoyerMoore(text, pattern, ignoreCase);
    case csIdentical:
      return SameText(text, pattern, ignoreCase);
    case csStartingBytes:
      // This is a prefix test. A pattern longer than the text never matches, and an empty pattern
      // matches every text.
      return text.size() >= pattern.size() && SameText(text.substr(0, pattern.size()), pattern, ignoreCase);
  }
  // Reached only for a style value outside the cases listed.
  return false;
}

template <typename Char>
bool Match(View<Char> text, View<Char> pattern, bool ignoreCase, TCompareStyle defaultStyle) {
  TCompareStyle style = defaultStyle;
  // ParseTag sets style on every path; the initial value only keeps it defined.
  ParseTag(pattern, style, defaultStyle);
  return WithStyle(text, pattern, style, ignoreCase);
}

}  // namespace

// A leading tag selects the style; without one, defaultStyle applies. ignoreCase folds ASCII
// letters only.
bool MatchPattern(std::string_view text, std::string_view pattern, bool ignoreCase, TCompareStyle defaultStyle) {
  return Match(text, pattern, ignoreCase, defaultStyle);
}
bool MatchPattern(std::wstring_view text, std::wstring_view pattern, bool ignoreCase, TCompareStyle defaultStyle) {
  return Match(text, pattern, ignoreCase, defaultStyle);
}

// Strips a leading style tag from the caller's view in place, and reports the style it selects.
void ParseCompareStyleTag(std::string_view& pattern, TCompareStyle& style, TCompareStyle defaultStyle) {
  ParseTag(pattern, style, defaultStyle);
}
void ParseCompareStyleTag(std::wstring_view& pattern, TCompareStyle& style, TCompareStyle defaultStyle) {
  ParseTag(pattern, style, defaultStyle);
}

// No tag is read here; the pattern is taken whole under the given style.
bool MatchWithStyle(std::string_view text, std::string_view pattern, TCompareStyle style, bool ignoreCase) {
  return WithStyle(text, pattern, style, ignoreCase);
}
bool MatchWithStyle(std::wstring_view text, std::wstring_view pattern, TCompareStyle style, bool ignoreCase) {
  return WithStyle(text, pattern, style, ignoreCase);
}

// Defines an 8-bit and a wide matcher with a fixed style for each name below. These do not parse
// tags in the pattern.
#define KORVALITH_MATCHER(name, style)                                            \
  bool name(std::string_view text, std::string_view pattern, bool ignoreCase) {   \
    return WithStyle(text, pattern, style, ignoreCase);                           \
  }                                                                               \
  bool name(std::wstring_view text, std::wstring_view pattern, bool ignoreCase) { \
    return WithStyle(text, pattern, style, ignoreCase);                           \
  }
KORVALITH_MATCHER(MatchSubString, csSubString)
KORVALITH_MATCHER(MatchWildcards, csWildcards)
KORVALITH_MATCHER(MatchBoolean, csBoolean)
KORVALITH_MATCHER(MatchRegExp, csRegExp)
KORVALITH_MATCHER(MatchBoyerMoore, csBoyerMoore)
KORVALITH_MATCHER(MatchIdentical, csIdentical)
KORVALITH_MATCHER(MatchStartingBytes, csStartingBytes)
#undef KORVALITH_MATCHER

bool WildcardMatch(std::string_view text, std::string_view pattern) {
  // This is the wildcard core alone, case-sensitive and without the shortcuts of Wildcards. An
  // empty pattern still matches only empty text.
  return Wildcard(text, pattern, false);
}
bool WildcardMatch(std::wstring_view text, std::wstring_view pattern) {
  return Wildcard(text, pattern, false);
}

// ---- prepared patterns

struct TPreparedPattern::Impl {
  TCompareStyle style = csSubString;
  bool ignoreCase = false;
  std::wstring pattern;                            // without its tag
  std::shared_ptr<const Compiled<wchar_t>> regex;  // regular expressions with a pattern
  TCompareRule rule;                               // boolean rules, upper-cased when case is ignored
  std::wstring error;                              // where and why it cannot be read
};

// Does the per-pattern work once: parses the tag, fetches a regular expression from the shared
// cache or parses a boolean rule. Matches can then run for each text without redoing this. The
// cached expression's error is copied, so Error reports a bad pattern before any match.
TPreparedPattern::TPreparedPattern(std::wstring_view pattern, bool ignoreCase, TCompareStyle defaultStyle) {
  auto impl = std::make_shared<Impl>();
  ParseTag(pattern, impl->style, defaultStyle);
  impl->ignoreCase = ignoreCase;
  impl->pattern = pattern;
  // An empty expression is not compiled; regex stays null, so Matches returns false for it.
  if ((impl->style == csRegExp || impl->style == csPerlRegExp) && !pattern.empty()) {
    impl->regex = Cache<wchar_t>().Get(pattern, impl->style, ignoreCase);
    impl->error = impl->regex->error;
  }
  if (impl->style == csBoolean) {
    // With case ignored, the rule is parsed from an upper-cased copy, but the problem check runs
    // on the pattern as written.
    impl->rule.Parse(View<wchar_t>(ignoreCase ? Upper(pattern) : impl->pattern));
    if (const std::optional<TCompareRuleProblem> problem = TCompareRule::FindProblem(pattern))
      impl->error = L"at character " + std::to_wstring(problem->Position) + L", " + problem->Reason;
  }
  impl_ = std::move(impl);
}

// Regular expressions go straight to the compiled search. Boolean rules go to the parsed rule,
// with the text upper-cased when case is ignored. Every other style falls back to WithStyle with
// the stored pattern.
bool TPreparedPattern::Matches(std::wstring_view text) const {
  const Impl& p = *impl_;
  switch (p.style) {
    case csRegExp:
    case csPerlRegExp:
      return p.regex && Search(text, *p.regex);
    case csBoolean:
      return p.ignoreCase ? p.rule.Matches(View<wchar_t>(Upper(text))) : p.rule.Matches(text);
    default:
      return WithStyle(text, View<wchar_t>(p.pattern), p.style, p.ignoreCase);
  }
}

TCompareStyle TPreparedPattern::Style() const {
  return impl_->style;
}

// Stays empty when the regular expression compiled or the boolean rule showed no problem.
const std::wstring& TPreparedPattern::Error() const {
  return impl_->error;
}

// ---- the shared record of regular-expression groups

void TRegExpResults::Store(bool matched, const std::vector<std::string>& groups) {
  // Always replaces LastTest with this search's groups, which are empty on a miss. LastHits is
  // replaced only on a match, so it keeps the groups of the latest hit.
  std::lock_guard lock(mutex_);
  hasResults_ = true;
  lastTest_.assign(groups.begin(), groups.end());
  if (matched) lastHits_.assign(groups.begin(), groups.end());
}

// Returns a copy taken under the lock, so the caller can use it while other threads keep storing.
std::vector<std::string> TRegExpResults::LastHits() const {
  std::lock_guard lock(mutex_);
  return lastHits_;
}

std::vector<std::string> TRegExpResults::LastTest() const {
  std::lock_guard lock(mutex_);
  return lastTest_;
}

bool TRegExpResults::HasResults() const {
  std::lock_guard lock(mutex_);
  return hasResults_;
}

// One record serves the whole process and is shared by every thread that searches with a regular
// expression.
TRegExpResults& RegExpResults() {
  static TRegExpResults results;
  return results;
}
