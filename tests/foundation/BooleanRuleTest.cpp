// Boolean search rules: tokenising, operator words and left-to-right evaluation.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/Velmor.Parser.Boolean.h"

namespace {

// Copies byte by byte, so it suits the ASCII text every case here uses.
std::wstring Widen(const std::string& ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

// Renders each item as negation, operator and text, so a whole parse compares as one vector. The
// first item also carries an operator, which the cases show as "|".
std::vector<std::string> Terms(const TCompareRule& rule) {
  std::vector<std::string> terms;
  for (std::size_t i = 0; i < rule.Count(); ++i) {
    const auto& item = rule.GetItem(i);
    std::string term = item.Negate ? "-" : "";
    term += item.Operator == TCompareRuleItem::kAnd ? "&" : "|";
    terms.push_back(term + item.Text);
  }
  return terms;
}

struct ParseCase {
  const char* rule;
  std::vector<std::string> terms;  // negation "-", then "&" (AND) or "|" (OR), then the term
};

// Adjacent terms default to OR, and operator words are case-insensitive. Repeated NOTs leave a
// single negation. A trailing operator is dropped and a leading AND becomes a term. A quoted "and"
// still acts as AND, a quote joins onto a word, a tab does not separate, and an unclosed quote
// runs to the end.
TEST(BooleanRule, ParsesTermsAndOperatorWords) {
  const ParseCase cases[] = {
      {"a b", {"|a", "|b"}},
      {"a AND b", {"|a", "&b"}},
      {"a and NOT b", {"|a", "-&b"}},
      {"NOT NOT a", {"-|a"}},
      {"\"big house\" garden", {"|big house", "|garden"}},
      {"ab\"c d\"", {"|abc d"}},
      {"a OR", {"|a"}},
      {"a AND", {"|a"}},
      {"a NOT", {"|a"}},
      {"AND a", {"|AND", "|a"}},
      {"a \"and\" b", {"|a", "&b"}},
      {"x AND y OR z", {"|x", "&y", "|z"}},
      {"a\tb", {"|a\tb"}},
      {"\"open quote runs on", {"|open quote runs on"}},
      {"  a   b  ", {"|a", "|b"}},
      {"", {}},
      {"   ", {}},
      {"NOT", {}},
  };
  for (const auto& c : cases) {
    TCompareRule rule;
    rule.Parse(std::string_view(c.rule));
    EXPECT_EQ(Terms(rule), c.terms) << "rule '" << c.rule << "'";
    // The wide parse must give the same items as the narrow one.
    TCompareRule wide;
    wide.Parse(std::wstring_view(Widen(c.rule)));
    EXPECT_EQ(Terms(wide), c.terms) << "wide rule '" << c.rule << "'";
  }
}

TEST(BooleanRule, ParsingAgainReplacesTheItems) {
  TCompareRule rule;
  rule.Parse(std::string_view("a b c"));
  rule.Parse(std::string_view("d"));
  EXPECT_EQ(Terms(rule), std::vector<std::string>{"|d"});
  // Re-parsing also refreshes the wide copy of each term.
  EXPECT_EQ(rule.GetItem(0).TextWide, L"d");
}

struct EvalCase {
  const char* rule;
  const char* text;
  bool expected;
};

// Operators apply strictly left to right, with no precedence. "a b AND c" is (a OR b) AND c, so
// "b" alone fails. "a AND b c" is (a AND b) OR c, so "c" alone passes. Matching is a
// case-sensitive substring test, and an empty rule matches nothing.
TEST(BooleanRule, EvaluatesFromLeftToRight) {
  const EvalCase cases[] = {
      {"a b", "xax", true},
      {"a b", "xbx", true},
      {"a b", "xcx", false},
      {"a AND b", "ab", true},
      {"a AND b", "a", false},
      {"a AND NOT b", "a", true},
      {"a AND NOT b", "ab", false},
      {"NOT a", "b", true},
      {"NOT a", "a", false},
      {"NOT NOT a", "b", true},
      {"x AND y OR z", "z", true},
      {"a b AND c", "b", false},
      {"a b AND c", "bc", true},
      {"a AND b c", "c", true},
      {"a AND b c", "a", false},
      {"\"big house\"", "a big house", true},
      {"\"big house\"", "big", false},
      {"AND a", "AND", true},
      {"a", "A", false},
      {"", "anything", false},
      {"   ", "", false},
  };
  for (const auto& c : cases) {
    TCompareRule rule;
    rule.Parse(std::string_view(c.rule));
    EXPECT_EQ(rule.Matches(std::string_view(c.text)), c.expected) << "'" << c.rule << "' on '" << c.text << "'";
    TCompareRule wide;
    wide.Parse(std::wstring_view(Widen(c.rule)));
    EXPECT_EQ(wide.Matches(std::wstring_view(Widen(c.text))), c.expected)
        << "wide '" << c.rule << "' on '" << c.text << "'";
  }
}

// A UTF-8 term is stored decoded in TextWide and matches both UTF-8 and UTF-16 text.
TEST(BooleanRule, KeepsNonAsciiTermsInBothForms) {
  TCompareRule rule;
  rule.Parse(std::string_view("\xC3\xA4pfel AND birne"));  // äpfel
  ASSERT_EQ(rule.Count(), 2u);
  EXPECT_EQ(rule.GetItem(0).TextWide, L"\u00E4pfel");
  EXPECT_TRUE(rule.Matches(std::wstring_view(L"birne und \u00E4pfel")));
  EXPECT_TRUE(rule.Matches(std::string_view("birne und \xC3\xA4pfel")));
}

// What the words make some rule of, though not the one typed, is told with the place it is about; a rule that can
// be read has no problem, the Part's own forms of it included.
TEST(BooleanRule, TellsWhereARuleCannotBeRead) {
  // Positions are 1-based. "a AND OR b" puts OR at index 6, so 7. "a NOT AND b" blames NOT at 3,
  // not AND. "x f((y)" points at 4, the first "(", which stays open.
  const struct {
    const char* rule;
    std::size_t position;  // 0: none
    const char* reason;
  } cases[] = {
      {"AND OR ( NOT", 1, "\"AND\" has no term before it"},
      {"or a", 1, "\"or\" has no term before it"},
      {"a AND OR b", 7, "\"OR\" has no term before it"},
      {"a NOT AND b", 3, "\"NOT\" has no term after it"},
      {"a OR", 3, "\"OR\" has no term after it"},
      {"a and", 3, "\"and\" has no term after it"},
      {"a NOT NOT", 7, "\"NOT\" has no term after it"},
      {"a \"AND\"", 4, "\"AND\" has no term after it"},
      {"(a OR b) AND c", 1,
       "a \"(\" is not closed by \")\"; parentheses do not group terms (put a term that holds one in double quotes)"},
      {"a OR b) c", 7,
       "a \")\" closes no \"(\"; parentheses do not group terms (put a term that holds one in double quotes)"},
      {"x f((y)", 4,
       "a \"(\" is not closed by \")\"; parentheses do not group terms (put a term that holds one in double quotes)"},
      {"a \"big house", 3, "a double quote is not closed"},
      // Readable.
      {"", 0, ""},
      {"   ", 0, ""},
      {"a b", 0, ""},
      {"a AND NOT b OR c", 0, ""},
      {"NOT NOT a", 0, ""},
      {"(Default) AND f(x)", 0, ""},
      {"\"(a\" OR \"b)\"", 0, ""},
      {"ab\"c d\"", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    // FindProblem is static and reads the wide form without parsing into a rule.
    const std::optional<TCompareRuleProblem> problem = TCompareRule::FindProblem(Widen(c.rule));
    if (c.position == 0) {
      // The streamed Position is only evaluated when the expectation fails, that is, when a
      // problem exists.
      EXPECT_FALSE(problem) << problem->Position;
      continue;
    }
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->Position, c.position);
    EXPECT_EQ(problem->Reason, Widen(c.reason));
  }
}

}  // namespace
