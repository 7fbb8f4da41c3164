// Pattern matching with style tags: every style in its UTF-8 and UTF-16 forms.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/Utf8.h"
#include "foundation/Velmor.Algorithms.StringCompare.h"

namespace {

// One row: text and pattern are UTF-8, ignoreCase folds letters, and defaultStyle applies when the
// pattern carries no tag.
struct MatchCase {
  const char* text;     // UTF-8
  const char* pattern;  // UTF-8
  bool ignoreCase;
  TCompareStyle defaultStyle;
  bool expected;
};

// Runs each case through both forms, which must agree.
void ExpectMatches(const std::vector<MatchCase>& cases) {
  // Each case goes through the narrow MatchPattern, the wide MatchPattern on the UTF-16
  // conversion, and a TPreparedPattern, so the three forms must agree with expected.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("text '") + c.text + "' pattern '" + c.pattern + "' ignoreCase " +
                 (c.ignoreCase ? "on" : "off") + " default " + std::string(CompareStyleNames[c.defaultStyle]));
    EXPECT_EQ(MatchPattern(std::string_view(c.text), std::string_view(c.pattern), c.ignoreCase, c.defaultStyle),
              c.expected);
    const std::wstring text = platform::Utf8ToWide(c.text);
    const std::wstring pattern = platform::Utf8ToWide(c.pattern);
    EXPECT_EQ(MatchPattern(std::wstring_view(text), std::wstring_view(pattern), c.ignoreCase, c.defaultStyle),
              c.expected)
        << "(UTF-16 form)";
    EXPECT_EQ(TPreparedPattern(pattern, c.ignoreCase, c.defaultStyle).Matches(text), c.expected) << "(prepared)";
  }
}

// These are ignoreCase values: kCase (false) compares letter case, kNoCase (true) folds it.
constexpr bool kCase = false;
constexpr bool kNoCase = true;

// Both tables are indexed by style; CompareStyleTags holds the tags ParseCompareStyleTag
// recognises.
TEST(StringCompare, StyleTables) {
  EXPECT_EQ(CompareStyleNames[csRegExp], "Regular Expressions");
  EXPECT_EQ(CompareStyleNames[csStartingBytes], "Starting Bytes");
  EXPECT_EQ(CompareStyleTags[csSubString], "<substr>");
  EXPECT_EQ(CompareStyleTags[csPerlRegExp], "<pcre>");
  EXPECT_EQ(CompareStyleTags[csIdentical], "<ident>");
}

// A tag counts only at the very start, in any letter case, and only the first is taken:
// "<wc><bm>x" leaves "<bm>x"; an unknown, unclosed or later tag leaves the pattern whole and sets
// the default style.
TEST(StringCompare, TagParsing) {
  struct TagCase {
    const char* pattern;
    TCompareStyle style;
    const char* rest;
  };
  const TagCase cases[] = {
      {"<wc>a*", csWildcards, "a*"},       {"<WC>a*", csWildcards, "a*"},
      {"<Substr>x", csSubString, "x"},     {"<bool>a b", csBoolean, "a b"},
      {"<REGEXPR>^a", csRegExp, "^a"},     {"<pcre>a", csPerlRegExp, "a"},
      {"<bm>abc", csBoyerMoore, "abc"},    {"<start>ab", csStartingBytes, "ab"},
      {"<wc><bm>x", csWildcards, "<bm>x"}, {"<other>x", csIdentical, "<other>x"},
      {"<w", csIdentical, "<w"},           {"", csIdentical, ""},
      {"x<wc>", csIdentical, "x<wc>"},     {"<ident>Run", csIdentical, "Run"},
      {"<IDENT>", csIdentical, ""},
  };
  for (const auto& c : cases) {
    std::string_view pattern(c.pattern);
    // Starts as csSubString so the test shows the default passed in overwriting it when no tag is
    // found.
    TCompareStyle style = csSubString;
    ParseCompareStyleTag(pattern, style, csIdentical);
    EXPECT_EQ(style, c.style) << c.pattern;
    EXPECT_EQ(pattern, c.rest) << c.pattern;

    const std::wstring wide = platform::Utf8ToWide(c.pattern);
    std::wstring_view widePattern(wide);
    // The same style variable is reused; the wide parse must overwrite it again with the same
    // result.
    ParseCompareStyleTag(widePattern, style, csIdentical);
    EXPECT_EQ(style, c.style) << c.pattern;
    EXPECT_EQ(std::wstring(widePattern), platform::Utf8ToWide(c.rest)) << c.pattern;
  }
}

// An empty pattern per style: substring and starting bytes match anything, wildcards match only
// empty text, and the regular-expression and Boolean styles match nothing, even the empty text.
TEST(StringCompare, PatternsThatAreOnlyATag) {
  ExpectMatches({
      {"anything", "<substr>", kCase, csIdentical, true},
      {"", "<substr>", kCase, csIdentical, true},
      {"anything", "<start>", kCase, csIdentical, true},
      {"", "<wc>", kCase, csIdentical, true},
      {"anything", "<wc>", kCase, csIdentical, false},
      {"anything", "<regexpr>", kCase, csIdentical, false},
      {"", "<regexpr>", kCase, csIdentical, false},
      {"anything", "<bool>", kCase, csIdentical, false},
      {"anything", "<pcre>", kCase, csIdentical, false},
      {"anything", "", kCase, csPerlRegExp, false},
  });
}

// The whole pattern must occur in the text; an empty pattern matches any text, and ignoreCase
// folds only ASCII letters, so "Ärger" misses "ärger" while "ärger" matches "äRGER" because only
// RGER needs folding.
TEST(StringCompare, SubstringMatchesThePatternInsideTheText) {
  ExpectMatches({
      {"xabcx", "abc", kCase, csSubString, true},
      {"xabcx", "<substr>abc", kCase, csIdentical, true},
      // A fragment of the term is no hit: only the pattern is looked for in the text.
      {"b", "abc", kCase, csSubString, false},
      {"", "abc", kCase, csSubString, false},
      {"Run", "R", kCase, csSubString, true},
      {"xyz", "", kCase, csSubString, true},
      {"xABCx", "abc", kCase, csSubString, false},
      {"xABCx", "abc", kNoCase, csSubString, true},
      {"\\SOFTWARE\\Example\\", "software\\ex", kNoCase, csSubString, true},
      // Only the ASCII letters are folded.
      {"\xC3\x84rger", "\xC3\xA4rger", kNoCase, csSubString, false},  // Ärger / ärger
      {"\xC3\xA4rger", "\xC3\xA4RGER", kNoCase, csSubString, true},
  });
}

// The whole text must match: '*' takes any run, the empty one included, and '?' exactly one
// character; "**" acts as "*", and an empty pattern matches only an empty text.
TEST(StringCompare, Wildcards) {
  ExpectMatches({
      {"xxabcyy", "*a?c*", kCase, csWildcards, true},
      {"a", "a*", kCase, csWildcards, true},
      {"abc", "a*", kCase, csWildcards, true},
      {"ba", "a*", kCase, csWildcards, false},
      {"a", "a**", kCase, csWildcards, true},
      {"", "**", kCase, csWildcards, true},
      {"xyz", "**", kCase, csWildcards, true},
      {"", "*", kCase, csWildcards, true},
      {"xyz", "*", kCase, csWildcards, true},
      {"", "", kCase, csWildcards, true},
      {"x", "", kCase, csWildcards, false},
      {"x", "?", kCase, csWildcards, true},
      {"", "?", kCase, csWildcards, false},
      {"xy", "?", kCase, csWildcards, false},
      {"xabcx", "*bc*", kCase, csWildcards, true},
      {"xabx", "*bc*", kCase, csWildcards, false},
      {"abc", "abc", kCase, csWildcards, true},
      {"abcd", "abc", kCase, csWildcards, false},
      {"a.txt", "*.TXT", kCase, csWildcards, false},
      {"a.txt", "*.TXT", kNoCase, csWildcards, true},
      {"a.txt", "<wc>*.TXT", kNoCase, csIdentical, true},
      {"\\Software\\Policies\\X\\", "<wc>\\SOFTWARE\\*\\", kNoCase, csIdentical, true},
      {"\xC3\xA4", "\xC3\x84", kNoCase, csWildcards, false},
  });
}

// Terms are compared in letter case unless ignoreCase is set, and a quoted phrase counts as one
// term.
TEST(StringCompare, BooleanStyle) {
  ExpectMatches({
      {"a big house", "<bool>house AND big", kCase, csIdentical, true},
      {"a big house", "<bool>house AND NOT big", kCase, csIdentical, false},
      {"a big house", "<bool>HOUSE and BIG", kNoCase, csIdentical, true},
      {"a big house", "<bool>HOUSE", kCase, csIdentical, false},
      {"a big house", "<bool>\"big house\"", kCase, csIdentical, true},
  });
}

// This style is a search: "b." matches inside "xabcx"; "." takes line breaks, "^" and "$" anchor
// only the text's ends, and a pattern that does not compile gives false instead of an error.
TEST(StringCompare, RegularExpressions) {
  ExpectMatches({
      {"xabcx", "<regexpr>b.", kCase, csIdentical, true},
      {"a\nc", "<regexpr>^a.c$", kCase, csIdentical, true},  // "." takes line breaks
      {"a\nb", "<regexpr>^b", kCase, csIdentical, false},    // "^" and "$" anchor the whole text
      {"b\na", "<regexpr>b$", kCase, csIdentical, false},
      {"xABCx", "<regexpr>abc", kCase, csIdentical, false},
      {"xABCx", "<regexpr>abc", kNoCase, csIdentical, true},
      {"Run", "R", kCase, csRegExp, true},
      {"x", "<regexpr>(", kCase, csIdentical, false},  // does not compile
      {"x", "<regexpr>[", kNoCase, csIdentical, false},
      {"value42", "<regexpr>^value\\d+$", kCase, csIdentical, true},
      {"\xC3\xA4x", "<regexpr>^\xC3\xA4x$", kCase, csIdentical, true},
  });
}

// A search too, as "b." inside "xabcx" shows; unlike the other style "." stops at line breaks
// unless "(?s)" is given, and lookahead such as "(?=u)" works.
TEST(StringCompare, PerlRegularExpressions) {
  ExpectMatches({
      {"anything", "<pcre>.*", kCase, csIdentical, true},
      {"xabcx", "<pcre>b.", kCase, csIdentical, true},
      {"value42", "<PCRE>^value\\d+$", kCase, csIdentical, true},
      {"Value42", "<pcre>^value\\d+$", kCase, csIdentical, false},
      {"Value42", "<pcre>^value\\d+$", kNoCase, csIdentical, true},
      {"Run", "R(?=u)", kCase, csPerlRegExp, true},
      {"a\nc", "<pcre>^a.c$", kCase, csIdentical, false},  // Perl's "." stops at a line break
      {"a\nc", "<pcre>(?s)^a.c$", kCase, csIdentical, true},
      {"a\nb", "<pcre>^b", kCase, csIdentical, false},  // "^" anchors the whole text
      {"x", "<pcre>(", kCase, csIdentical, false},      // does not compile
      {"\xC3\xA4x", "<pcre>^\xC3\xA4x$", kCase, csIdentical, true},
  });
}

// A prepared pattern keeps its style even when it cannot be read, and Error names the first
// problem by its 1-based position after the tag, e.g. "a(b(c)" leaves the "(" at character 2
// unclosed; readable patterns give an empty Error.
TEST(StringCompare, APreparedPatternTellsWhereAndWhyItCannotBeRead) {
  EXPECT_EQ(TPreparedPattern(L"<pcre>[ab", true, csSubString).Style(), csPerlRegExp);
  const struct {
    const wchar_t* pattern;
    const wchar_t* error;
  } cases[] = {
      // In the program's words, at the character the problem is about (the tag not counted).
      {L"<regexpr>(ab", L"at character 1, a \"(\" is not closed by \")\""},
      {L"<regexpr>a(b(c)", L"at character 2, a \"(\" is not closed by \")\""},
      {L"<regexpr>ab)", L"at character 3, a \")\" closes no \"(\""},
      {L"<pcre>([", L"at character 2, a \"[\" is not closed by \"]\""},
      {L"<pcre>[]a", L"at character 1, a \"[\" is not closed by \"]\""},
      {L"<regexpr>\\(x[", L"at character 4, a \"[\" is not closed by \"]\""},
      {L"<regexpr>*a", L"at character 1, a \"*\", \"+\", \"?\" or \"{\" repeats nothing"},
      {L"<regexpr>a**", L"at character 3, a \"*\", \"+\", \"?\" or \"{\" repeats nothing"},
      {L"<regexpr>a{3,2}", L"at character 5, the counts between \"{\" and \"}\" are not valid"},
      {L"<regexpr>a\\", L"at its end, a backslash is not followed by anything it can escape"},
      {L"<regexpr>a\\1", L"at character 2, a back reference names a group that does not exist"},
      {L"<bool>AND OR ( NOT", L"at character 1, \"AND\" has no term before it"},
      // Every other pattern can be read, what a style reads as plain text included.
      {L"(ab", L""},
      {L"<wc>(ab", L""},
      {L"<regexpr>", L""},
      {L"<regexpr>a(b)[c]", L""},
      {L"<bool>", L""},
      {L"<bool>f(x) AND NOT \"(ab\"", L""},
  };
  for (const auto& c : cases) {
    const TPreparedPattern pattern(c.pattern, true, csSubString);
    EXPECT_EQ(pattern.Error(), c.error) << platform::WideToUtf8(c.pattern);
    // A regular expression that cannot be read matches nothing; a Boolean one matches as it is read.
    if (!pattern.Error().empty() && pattern.Style() != csBoolean) {
      EXPECT_FALSE(pattern.Matches(L"ab(ab)[ab"));
    }
  }
  // The Boolean pattern with an error still matches, case-sensitively, by how it is read.
  EXPECT_TRUE(TPreparedPattern(L"<bool>AND OR ( NOT", false, csSubString).Matches(L"x AND y"));
}

// RegExpResults records the last successful match and the last test: the whole match first, then
// each group, with trailing groups that took no part dropped.
TEST(StringCompare, RegularExpressionRecordsItsGroups) {
  ASSERT_TRUE(
      MatchPattern(std::string_view("key=value"), std::string_view("<regexpr>(\\w+)=(\\w+)(x)?"), false, csIdentical));
  EXPECT_TRUE(RegExpResults().HasResults());
  // Trailing groups that took no part are left out.
  const std::vector<std::string> hits{"key=value", "key", "value"};
  EXPECT_EQ(RegExpResults().LastHits(), hits);
  EXPECT_EQ(RegExpResults().LastTest(), hits);

  // "." takes the one UTF-16 unit of "ä", and the hits are stored as UTF-8 strings.
  ASSERT_TRUE(MatchPattern(std::wstring_view(L"\u00E4=b"), std::wstring_view(L"<regexpr>(.)="), false, csIdentical));
  EXPECT_EQ(RegExpResults().LastHits(), (std::vector<std::string>{"\xC3\xA4=", "\xC3\xA4"}));

  // A failed test keeps the last hits and refills the last test.
  ASSERT_FALSE(MatchPattern(std::string_view("nothing"), std::string_view("<regexpr>(\\d)"), false, csIdentical));
  EXPECT_EQ(RegExpResults().LastHits(), (std::vector<std::string>{"\xC3\xA4=", "\xC3\xA4"}));
  EXPECT_TRUE(RegExpResults().LastTest().empty());
}

// "(a*)*b" on 5000 a's backtracks without end; it must come back false rather than hang or throw.
TEST(StringCompare, RegularExpressionTooComplexIsNoMatch) {
  const std::string text(5000, 'a');
  EXPECT_FALSE(MatchPattern(std::string_view(text), std::string_view("<regexpr>(a*)*b"), false, csIdentical));
  const std::wstring wide(5000, L'a');
  EXPECT_FALSE(MatchPattern(std::wstring_view(wide), std::wstring_view(L"<regexpr>(a*)*b"), false, csIdentical));
  // The engine is still usable afterwards.
  EXPECT_TRUE(MatchPattern(std::string_view(text), std::string_view("<regexpr>a{3}"), false, csIdentical));
}

// Exact substring search; an empty pattern matches any non-empty text but not the empty one, and
// ignoreCase folds only ASCII letters.
TEST(StringCompare, BoyerMooreStyle) {
  ExpectMatches({
      {"abcdef", "<bm>abc", kCase, csIdentical, true},
      {"xbc", "<bm>abc", kCase, csIdentical, false},
      {"xxdef", "<bm>def", kCase, csIdentical, true},
      {"ABCDEF", "<bm>cde", kNoCase, csIdentical, true},
      {"ABCDEF", "<bm>cde", kCase, csIdentical, false},
      {"", "<bm>abc", kCase, csIdentical, false},
      {"", "<bm>", kCase, csIdentical, false},
      {"abc", "<bm>", kCase, csIdentical, true},
      {"x\xC3\xA4y", "<bm>\xC3\xA4", kCase, csIdentical, true},
      {"x\xC3\xA4y", "<bm>\xC3\x84", kNoCase, csIdentical, false},
  });
}

TEST(StringCompare, BoyerMooreWideHitsOnlyOnCharacterBoundaries) {
  // The bytes 41 42 occur inside U+4100 U+0042 (00 41 42 00) but not as the character U+4241.
  EXPECT_FALSE(MatchBoyerMoore(std::wstring_view(L"\u4100\u0042"), std::wstring_view(L"\u4241"), false));
  EXPECT_TRUE(MatchBoyerMoore(std::wstring_view(L"\u4100\u4241"), std::wstring_view(L"\u4241"), false));
  // A lone surrogate is compared as it is.
  EXPECT_TRUE(MatchBoyerMoore(std::wstring_view(std::wstring{L'a', wchar_t(0xD800), L'z'}),
                              std::wstring_view(std::wstring{wchar_t(0xD800), L'z'}), false));
}

// "<start>" is a prefix test: a pattern longer than the text fails, and an empty one matches even
// the empty text.
TEST(StringCompare, IdenticalAndStartingBytes) {
  ExpectMatches({
      // The search's default is Substring: its own tag asks for equality, in any letter case when ignored.
      {"Wine", "<ident>wine", kNoCase, csSubString, true},
      {"Wine Mono", "<ident>wine", kNoCase, csSubString, false},
      {"\\Software\\Wine\\", "<IDENT>Wine", kNoCase, csSubString, false},
      {"Win", "<ident>wine", kNoCase, csSubString, false},
      {"Wine", "<ident>wine", kCase, csSubString, false},
      {"", "<ident>", kNoCase, csSubString, true},
      {"x", "<ident>", kNoCase, csSubString, false},
      // Untagged patterns keep the caller's default: documentation patterns compare identically.
      {"Wine Mono", "wine", kNoCase, csSubString, true},
      {"Run", "Run", kCase, csIdentical, true},
      {"Run", "run", kCase, csIdentical, false},
      {"Run", "run", kNoCase, csIdentical, true},
      {"Run", "Ru", kCase, csIdentical, false},
      {"", "", kCase, csIdentical, true},
      {"abc", "<start>ab", kCase, csIdentical, true},
      {"abc", "<start>AB", kNoCase, csIdentical, true},
      {"abc", "<start>bc", kCase, csIdentical, false},
      {"abc", "<start>abcd", kCase, csIdentical, false},
      {"", "<start>", kCase, csIdentical, true},
  });
}

// A style value outside the known ones matches nothing in either form.
TEST(StringCompare, UnknownStyleMatchesNothing) {
  EXPECT_FALSE(MatchWithStyle(std::string_view("a"), std::string_view("a"), static_cast<TCompareStyle>(42), false));
  EXPECT_FALSE(MatchWithStyle(std::wstring_view(L"a"), std::wstring_view(L"a"), static_cast<TCompareStyle>(8), false));
}

// The wide form compares UTF-16 units as they are: a lone 0xDC00 is found as a substring, a
// different unit is not, and both '?' and "." take it as one character.
TEST(StringCompare, UtfSixteenFormKeepsUnpairedSurrogates) {
  const std::wstring name = std::wstring{L'a', wchar_t(0xDC00), L'b'};
  EXPECT_TRUE(
      MatchPattern(std::wstring_view(name), std::wstring_view(std::wstring(1, wchar_t(0xDC00))), false, csSubString));
  EXPECT_FALSE(
      MatchPattern(std::wstring_view(name), std::wstring_view(std::wstring(1, wchar_t(0xDC01))), false, csSubString));
  EXPECT_TRUE(MatchPattern(std::wstring_view(name), std::wstring_view(L"<wc>a?b"), false, csSubString));
  EXPECT_TRUE(MatchPattern(std::wstring_view(name), std::wstring_view(L"<regexpr>^a.b$"), false, csSubString));
}

// The recursive definition, for short inputs only.
bool ReferenceWildcard(std::string_view text, std::string_view pattern) {
  // An empty pattern matches only an empty text.
  if (pattern.empty()) return text.empty();
  if (pattern == "*") return true;
  // A star either matches nothing (drop it) or takes one character and stays: "*b" on "ab" fails
  // when dropped ("b" vs "ab"), then takes "a" and matches "b".
  if (pattern[0] == '*')
    return ReferenceWildcard(text, pattern.substr(1)) || (!text.empty() && ReferenceWildcard(text.substr(1), pattern));
  if (text.empty()) return false;
  // '?' takes any one character; anything else must equal the text's first character.
  return (pattern[0] == '?' || pattern[0] == text[0]) && ReferenceWildcard(text.substr(1), pattern.substr(1));
}

TEST(StringCompare, WildcardMatchAgreesWithTheRecursiveDefinition) {
  // The fixed seed makes every run try the same 20000 pairs: texts of 0 to 8 letters from "ab",
  // patterns of 0 to 6 from "ab*?".
  std::mt19937 random(4242);
  const char textLetters[] = "ab";
  const char patternLetters[] = "ab*?";
  for (int round = 0; round < 20000; ++round) {
    std::string text(static_cast<std::size_t>(random() % 9), ' ');
    std::string pattern(static_cast<std::size_t>(random() % 7), ' ');
    for (auto& c : text) c = textLetters[random() % 2];
    for (auto& c : pattern) c = patternLetters[random() % 4];
    ASSERT_EQ(WildcardMatch(std::string_view(text), std::string_view(pattern)), ReferenceWildcard(text, pattern))
        << "text '" << text << "' pattern '" << pattern << "'";
  }
}

TEST(StringCompare, WildcardsOnLongTextsFinish) {
  // Many stars over a long text: exponential when tried recursively, and deep enough to overflow a stack.
  const std::string text(100000, 'a');
  std::string pattern;
  for (int i = 0; i < 200; ++i) pattern += "*a";
  // 200 "*a" groups over 100000 a's must match and, with "*b" added, fail, both without recursion.
  EXPECT_TRUE(WildcardMatch(std::string_view(text), std::string_view(pattern)));
  EXPECT_FALSE(WildcardMatch(std::string_view(text), std::string_view(pattern + "*b")));
  const std::wstring wide(100000, L'a');
  EXPECT_FALSE(
      MatchPattern(std::wstring_view(wide), std::wstring_view(L"<wc>*a*a*a*a*a*a*a*a*a*a*b*"), true, csSubString));
  // 5000 '?' followed by '*' needs at least 5000 characters, and the 100000-character text has
  // them.
  EXPECT_TRUE(MatchPattern(std::wstring_view(wide), std::wstring_view(L"<wc>" + std::wstring(5000, L'?') + L"*"), true,
                           csSubString));
}

// Six threads match at once, each with its own expression, one shared expression and a Boyer-Moore
// pattern; any wrong answer is counted, and none is allowed.
TEST(StringCompare, ThreadsMatchAtTheSameTime) {
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([t, &wrong] {
      const std::wstring own = L"<regexpr>^key" + std::to_wstring(t) + L"_\\d+$";
      for (int i = 0; i < 2000; ++i) {
        const std::wstring text = L"KEY" + std::to_wstring(t) + L"_" + std::to_wstring(i);
        // "KEY" matches "^key" only because ignoreCase is on.
        if (!MatchPattern(std::wstring_view(text), std::wstring_view(own), true, csSubString)) ++wrong;
        if (MatchPattern(std::wstring_view(text), std::wstring_view(L"<regexpr>^other"), true, csSubString)) ++wrong;
        if (!MatchPattern(std::string_view("abc"), std::string_view("<bm>B"), true, csSubString)) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
