// Parsing and evaluation of boolean search rules.
#include "foundation/Velmor.Parser.Boolean.h"

#include "platform/Utf8.h"

namespace {

template <typename Char>
struct Token {
  std::basic_string<Char> text;
  std::size_t position = 0;  // of its first character in the rule, from 0
  bool quoted = false;       // a part of it was in double quotes
};

// Splits at spaces (character 32 only); double quotes group words and may start inside a token. openQuote, when
// given, gets the position of a double quote that no other closes.
template <typename Char>
std::vector<Token<Char>> Tokenize(std::basic_string_view<Char> rule, std::optional<std::size_t>* openQuote = nullptr) {
  std::vector<Token<Char>> tokens;
  Token<Char> current;
  bool inQuotes = false;
  std::size_t quoteAt = 0;
  auto endToken = [&] {
    if (!current.text.empty()) tokens.push_back(std::move(current));
    current = Token<Char>{};
  };
  for (std::size_t at = 0; at < rule.size(); ++at) {
    const Char c = rule[at];
    if (current.text.empty()) current.position = at;
    if (inQuotes) {
      if (c == Char('"')) {
        inQuotes = false;
        endToken();
      } else {
        current.text.push_back(c);
      }
    } else if (c == Char('"')) {
      inQuotes = true;
      current.quoted = true;
      quoteAt = at;
    } else if (c == Char(' ')) {
      endToken();
    } else {
      current.text.push_back(c);
    }
  }
  endToken();
  if (openQuote && inQuotes) *openQuote = quoteAt;
  return tokens;
}

enum class Word { None, Not, And, Or };

Word OperatorWord(std::wstring_view t) {
  if (t.size() < 2 || t.size() > 3) return Word::None;
  std::wstring upper(t);
  for (auto& c : upper)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  if (upper == L"NOT") return Word::Not;
  if (upper == L"AND") return Word::And;
  if (upper == L"OR") return Word::Or;
  return Word::None;
}

Word OperatorWord(const TCompareRuleItem& item) {
  return OperatorWord(item.TextWide);
}

template <typename Char>
bool Evaluate(const std::vector<TCompareRuleItem>& items, std::basic_string_view<Char> text,
              const std::basic_string<Char> TCompareRuleItem::*term) {
  bool result = false;
  for (const auto& item : items) {
    const bool v = (text.find(item.*term) != std::basic_string_view<Char>::npos) != item.Negate;
    result = item.Operator == TCompareRuleItem::kAnd ? (result && v) : (result || v);
  }
  return result;
}

void SetTerm(TCompareRuleItem& item, std::string&& token) {
  item.TextWide = platform::Utf8ToWide(token);
  item.Text = std::move(token);
}

void SetTerm(TCompareRuleItem& item, std::wstring&& token) {
  item.Text = platform::WideToUtf8(token);
  item.TextWide = std::move(token);
}

// One OR-joined item per token, in order; operator words are still items at this point.
template <typename Char>
std::vector<TCompareRuleItem> Terms(std::basic_string_view<Char> rule) {
  std::vector<TCompareRuleItem> items;
  for (auto& token : Tokenize(rule)) SetTerm(items.emplace_back(), std::move(token.text));
  return items;
}

}  // namespace

void TCompareRule::Parse(std::string_view rule) {
  items_ = Terms(rule);
  ApplyOperatorWords();
}

void TCompareRule::Parse(std::wstring_view rule) {
  items_ = Terms(rule);
  ApplyOperatorWords();
}

void TCompareRule::ApplyOperatorWords() {
  auto isWord = [this](std::size_t index, Word word) { return OperatorWord(items_[index]) == word; };

  if (!items_.empty() && isWord(items_.size() - 1, Word::Not)) Delete(items_.size() - 1);

  // Downwards, so a run of NOTs negates the term after it once.
  for (auto index = static_cast<std::ptrdiff_t>(items_.size()) - 2; index >= 0; --index) {
    const auto i = static_cast<std::size_t>(index);
    if (isWord(i, Word::Not)) {
      items_[i + 1].Negate = true;
      Delete(i);
    }
  }

  if (!items_.empty()) items_.front().Operator = TCompareRuleItem::kOr;
  if (!items_.empty() && isWord(items_.size() - 1, Word::Or)) Delete(items_.size() - 1);
  if (!items_.empty() && isWord(items_.size() - 1, Word::And)) Delete(items_.size() - 1);

  // The first item is always a term, even when it spells an operator.
  if (items_.size() >= 3) {
    for (auto i = items_.size() - 2; i >= 1; --i) {
      const Word word = OperatorWord(items_[i]);
      if (word == Word::And || word == Word::Or) {
        items_[i + 1].Operator = word == Word::And ? TCompareRuleItem::kAnd : TCompareRuleItem::kOr;
        Delete(i);
      }
    }
  }
}

bool TCompareRule::Matches(std::string_view text) const {
  return Evaluate(items_, text, &TCompareRuleItem::Text);
}

bool TCompareRule::Matches(std::wstring_view text) const {
  return Evaluate(items_, text, &TCompareRuleItem::TextWide);
}

std::optional<TCompareRuleProblem> TCompareRule::FindProblem(std::wstring_view rule) {
  constexpr wchar_t kNoGrouping[] = L"; parentheses do not group terms (put a term that holds one in double quotes)";
  std::optional<std::size_t> openQuote;
  const std::vector<Token<wchar_t>> tokens = Tokenize(rule, &openQuote);
  const auto problem = [](std::size_t at, std::wstring reason) {
    return std::optional<TCompareRuleProblem>(TCompareRuleProblem{at + 1, std::move(reason)});
  };
  const auto named = [](const Token<wchar_t>& token) { return L"\"" + token.text + L"\""; };
  const Token<wchar_t>* before = nullptr;  // the token before, when it is an operator word
  Word beforeWord = Word::None;
  for (const Token<wchar_t>& token : tokens) {
    const Word word = OperatorWord(token.text);
    if (word == Word::And || word == Word::Or) {
      if (beforeWord == Word::Not) return problem(before->position, named(*before) + L" has no term after it");
      if (before || &token == &tokens.front()) return problem(token.position, named(token) + L" has no term before it");
    } else if (word == Word::None && !token.quoted) {
      // Parentheses are characters of the term: one that another in the term does not pair was meant to group.
      std::vector<std::size_t> opened;
      for (std::size_t i = 0; i < token.text.size(); ++i) {
        if (token.text[i] == L'(') {
          opened.push_back(token.position + i);
        } else if (token.text[i] == L')') {
          if (opened.empty())
            return problem(token.position + i, std::wstring(L"a \")\" closes no \"(\"") + kNoGrouping);
          opened.pop_back();
        }
      }
      if (!opened.empty()) return problem(opened.back(), std::wstring(L"a \"(\" is not closed by \")\"") + kNoGrouping);
    }
    before = word == Word::None ? nullptr : &token;
    beforeWord = word;
  }
  if (before) return problem(before->position, named(*before) + L" has no term after it");
  if (openQuote) return problem(*openQuote, L"a double quote is not closed");
  return std::nullopt;
}
