// Short search rules of terms joined by the words NOT, AND and OR, evaluated strictly from left to right.
// 'a b AND c' means (a or b) and c; a term counts when it occurs in the text (case-sensitive).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TCompareRuleItem {
  static constexpr std::int32_t kAnd = 0;
  static constexpr std::int32_t kOr = 1;

  std::string Text;  // UTF-8
  std::wstring TextWide;
  bool Negate = false;          // the term counts when it does not occur
  std::int32_t Operator = kOr;  // how the term joins the result so far
};

// Where a rule cannot be read (counted in characters from 1) and why, in words for the user.
struct TCompareRuleProblem {
  std::size_t Position = 0;
  std::wstring Reason;
};

class TCompareRule {
 public:
  // Where and why a rule cannot be read as terms joined by NOT, AND and OR, which Parse would still make some rule
  // of, one the user did not mean: an AND or OR without a term on each side, a NOT with no term after it, a
  // parenthesis (they group nothing here) left unpaired in a term that is not quoted, a double quote left open.
  // The leftmost problem; nullopt when there is none (also for a rule of no terms at all).
  static std::optional<TCompareRuleProblem> FindProblem(std::wstring_view rule);

  // Replaces the items by the terms of the rule text.
  void Parse(std::string_view rule);
  void Parse(std::wstring_view rule);

  bool Matches(std::string_view text) const;
  bool Matches(std::wstring_view text) const;

  void Add(TCompareRuleItem item) { items_.push_back(std::move(item)); }
  void Delete(std::size_t index) { items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index)); }
  const TCompareRuleItem& GetItem(std::size_t index) const { return items_.at(index); }
  TCompareRuleItem& GetItem(std::size_t index) { return items_.at(index); }
  std::size_t Count() const { return items_.size(); }
  void Clear() { items_.clear(); }

 private:
  void ApplyOperatorWords();

  std::vector<TCompareRuleItem> items_;
};
