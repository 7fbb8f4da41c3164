// Value editor dialogs for window tests: each dialog that opens is recorded and answered from the answers the
// test queued, as a user would fill it in; a dialog nobody expected fails the test and is cancelled.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/Prompts.h"
#include "ui/Korvalith.UI.RegistryValueListItem.h"

namespace testsupport {

class ScriptedValueEditors : public TValueEditors {
 public:
  struct Asked {
    std::wstring dialog;  // "EditString", "NewDWord", ...
    std::wstring name;
    std::wstring data;  // text, signed decimal number, or the lines each followed by "|"
    TMeanings meanings;
    std::wstring notice;  // what the editor told besides the data (bytes it does not show, another size)
  };
  // What the user types: the name (new-value dialogs only) and the data as in Asked. nullopt: Cancel.
  struct Answer {
    std::wstring name;
    std::wstring data;
  };
  std::deque<std::optional<Answer>> answers;
  std::vector<Asked> asked;
  // Runs while a dialog is open, before it is answered: what happens meanwhile elsewhere.
  std::function<void()> onAsked;

  bool EditStringData(const std::wstring& name, std::wstring& data, const TMeanings& meanings,
                      const std::wstring& notice) override {
    return Run(
        L"EditString", nullptr, name, data, meanings, [&](const std::wstring& t) { data = t; }, {}, notice);
  }
  bool EditDWordData(const std::wstring& name, std::int32_t& data, const TMeanings& meanings,
                     const std::wstring& notice) override {
    return Run(
        L"EditDWord", nullptr, name, std::to_wstring(data), meanings,
        [&](const std::wstring& t) { data = static_cast<std::int32_t>(std::stoll(t)); }, {}, notice);
  }
  bool EditQWordData(const std::wstring& name, std::int64_t& data, const std::wstring& notice) override {
    return Run(
        L"EditQWord", nullptr, name, std::to_wstring(data), {}, [&](const std::wstring& t) { data = std::stoll(t); },
        {}, notice);
  }
  bool EditMultiStringData(const std::wstring& name, std::vector<std::wstring>& lines) override {
    return Run(L"EditMultiString", nullptr, name, Join(lines), {}, [&](const std::wstring& t) { lines = Split(t); });
  }
  bool NewStringData(std::wstring& name, std::wstring& data, const TValueNameCheck& check) override {
    return Run(
        L"NewString", &name, name, data, {}, [&](const std::wstring& t) { data = t; }, check);
  }
  bool NewDWordData(std::wstring& name, std::int32_t& data, const TValueNameCheck& check) override {
    return Run(
        L"NewDWord", &name, name, std::to_wstring(data), {},
        [&](const std::wstring& t) { data = static_cast<std::int32_t>(std::stoll(t)); }, check);
  }
  bool NewQWordData(std::wstring& name, std::int64_t& data, const TValueNameCheck& check) override {
    return Run(
        L"NewQWord", &name, name, std::to_wstring(data), {}, [&](const std::wstring& t) { data = std::stoll(t); },
        check);
  }
  bool NewMultiStringData(std::wstring& name, std::vector<std::wstring>& lines, const TValueNameCheck& check) override {
    return Run(
        L"NewMultiString", &name, name, Join(lines), {}, [&](const std::wstring& t) { lines = Split(t); }, check);
  }

  static std::wstring Join(const std::vector<std::wstring>& lines) {
    std::wstring text;
    for (const std::wstring& line : lines) text += line + L"|";
    return text;
  }
  // "a|b|" gives the lines a and b.
  static std::vector<std::wstring> Split(const std::wstring& text) {
    std::vector<std::wstring> lines;
    size_t start = 0;
    for (size_t bar; (bar = text.find(L'|', start)) != std::wstring::npos; start = bar + 1)
      lines.push_back(text.substr(start, bar - start));
    return lines;
  }

 private:
  // A name the check refuses is shown as the dialog shows it, and the dialog stays open for the next answer
  // (none left: the user cancels).
  template <typename Take>
  bool Run(const wchar_t* dialog, std::wstring* editableName, const std::wstring& name, const std::wstring& data,
           const TMeanings& meanings, Take take, const TValueNameCheck& check = {}, const std::wstring& notice = {}) {
    asked.push_back({dialog, name, data, meanings, notice});
    if (onAsked) onAsked();
    if (answers.empty()) {
      ADD_FAILURE() << "unexpected value editor";
      return false;
    }
    std::optional<Answer> answer = answers.front();
    answers.pop_front();
    while (answer && check && !check(answer->name).empty()) {
      platform::win::ShowError(check(answer->name));
      if (answers.empty()) return false;
      answer = answers.front();
      answers.pop_front();
    }
    if (!answer) return false;
    if (editableName) *editableName = answer->name;
    take(answer->data);
    return true;
  }

  ScopedValueEditors scope_{*this};
};

}  // namespace testsupport
