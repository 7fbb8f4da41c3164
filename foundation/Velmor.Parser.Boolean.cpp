// Parsing and evaluation of boolean search rules.
#include "foundation/Velmor.Parser.Boolean.h"

#include "platform/Utf8.h"

namespace {

// Splits at spaces (character 32 only); double quotes group words and may start inside a token.
template <typename Char>
std::vector<std::basic_string<Char>> Tokenize(std::basic_string_view<Char> rule) {
  std::vector<std::basic_string<Char>> tokens;
  std::basic_string<Char> current;
  bool inQuotes = false;
  auto endToken = [&] {
    if (!current.empty()) tokens.push_back(std::move(current));
    current.clear();
  };
  for (Char c : rule) {
    if (inQuotes) {
      if (c == Char('"')) {
        inQuotes = false;
        endToken();
      } else {
        current.push_back(c);
      }
    } else if (c == Char('"')) {
      inQuotes = true;
    } else if (c == Char(' ')) {
      endToken();
    } else {
      current.push_back(c);
    }
  }
  endToken();
  return tokens;
}

enum class Word { None, Not, And, Or };

Word OperatorWord(const TCompareRuleItem& item) {
  const std::wstring& t = item.TextWide;
  if (t.size() < 2 || t.size() > 3) return Word::None;
  std::wstring upper(t);
  for (auto& c : upper)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  if (upper == L"NOT") return Word::Not;
  if (upper == L"AND") return Word::And;
  if (upper == L"OR") return Word::Or;
  return Word::None;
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
  for (auto& token : Tokenize(rule)) SetTerm(items.emplace_back(), std::move(token));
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
