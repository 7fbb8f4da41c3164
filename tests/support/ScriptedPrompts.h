// Prompt services for window tests: every question is recorded and answered from the answers the test queued,
// as a user would answer it; a question nobody expected fails the test and is cancelled.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/Application.h"
#include "platform/win/Prompts.h"

namespace testsupport {

struct AskedPrompt {
  enum class Kind { TaskDialog, MessageBox, InputQuery, OpenFile, SaveFile, SelectComputer } kind;
  std::wstring caption;  // window caption (task dialogs: the caption field)
  std::wstring title;    // task dialogs: main instruction; input: prompt
  std::wstring text;     // content, message text, or the input's proposed text / the file dialog's filter
  UINT type = 0;         // message boxes: MB_* flags
  std::wstring fileName;  // file dialogs: the proposed file name
  platform::win::TaskDialogArgs task;  // task dialogs: everything that was asked
};

class ScriptedPrompts : public platform::win::Prompts {
 public:
  ScriptedPrompts() : scope_(*this) {}

  // Answers, used in order.
  std::deque<platform::win::TaskDialogResult> taskAnswers;
  std::deque<int> messageAnswers;                       // IDOK, IDYES, IDNO, ...
  std::deque<std::optional<std::wstring>> inputAnswers;  // nullopt: Cancel
  std::deque<std::optional<std::wstring>> fileAnswers;   // nullopt: Cancel
  std::deque<std::optional<std::wstring>> computerAnswers;  // nullopt: Cancel

  std::vector<AskedPrompt> asked;
  // Runs while a question or name prompt is open, before it is answered: what happens meanwhile elsewhere.
  std::function<void()> onAsked;

  void AnswerTask(int button, bool verificationChecked = false) {
    taskAnswers.push_back({true, button, verificationChecked});
  }

  platform::win::TaskDialogResult TaskDialog(const platform::win::TaskDialogArgs& args) override {
    AskedPrompt a{AskedPrompt::Kind::TaskDialog, args.caption, args.title, args.text};
    a.task = args;
    a.task.onCreated = nullptr;
    asked.push_back(a);
    if (taskAnswers.empty()) {
      ADD_FAILURE() << "unexpected task dialog: " << Narrow(args.title);
      return {true, IDCANCEL, false};
    }
    auto r = taskAnswers.front();
    taskAnswers.pop_front();
    return r;
  }

  int MessageBox(HWND, const std::wstring& text, const std::wstring& caption, UINT type) override {
    asked.push_back({AskedPrompt::Kind::MessageBox, caption, {}, text, type});
    if (onAsked) onAsked();
    if (messageAnswers.empty()) {
      // An OK-only box needs no answer from the test.
      if ((type & MB_TYPEMASK) == MB_OK) return IDOK;
      ADD_FAILURE() << "unexpected question: " << Narrow(text);
      return IDCANCEL;
    }
    int r = messageAnswers.front();
    messageAnswers.pop_front();
    return r;
  }

  bool InputQuery(const std::wstring& caption, const std::wstring& prompt, std::wstring& value) override {
    asked.push_back({AskedPrompt::Kind::InputQuery, caption, prompt, value});
    if (onAsked) onAsked();
    if (inputAnswers.empty()) {
      ADD_FAILURE() << "unexpected input prompt: " << Narrow(prompt);
      return false;
    }
    auto r = inputAnswers.front();
    inputAnswers.pop_front();
    if (!r) return false;
    value = *r;
    return true;
  }

  bool OpenFile(platform::win::FileDialogArgs& args) override { return File(AskedPrompt::Kind::OpenFile, args); }
  bool SaveFile(platform::win::FileDialogArgs& args) override { return File(AskedPrompt::Kind::SaveFile, args); }

  bool SelectComputer(HWND, std::wstring& computer) override {
    asked.push_back({AskedPrompt::Kind::SelectComputer});
    computer.clear();
    if (computerAnswers.empty()) {
      ADD_FAILURE() << "unexpected computer picker";
      return false;
    }
    auto r = computerAnswers.front();
    computerAnswers.pop_front();
    if (!r) return false;
    computer = *r;
    return true;
  }

  // The error boxes shown so far (message boxes with the error icon).
  std::vector<std::wstring> Errors() const {
    std::vector<std::wstring> r;
    for (auto& a : asked)
      if (a.kind == AskedPrompt::Kind::MessageBox && (a.type & MB_ICONMASK) == MB_ICONERROR) r.push_back(a.text);
    return r;
  }

  static std::string Narrow(const std::wstring& s) {
    std::string r;
    for (wchar_t c : s) r.push_back(c < 128 ? static_cast<char>(c) : '?');
    return r;
  }

 private:
  bool File(AskedPrompt::Kind kind, platform::win::FileDialogArgs& args) {
    asked.push_back({kind, args.title, {}, args.filter});
    asked.back().fileName = args.fileName;
    if (fileAnswers.empty()) {
      ADD_FAILURE() << "unexpected file dialog: " << Narrow(args.title);
      return false;
    }
    auto r = fileAnswers.front();
    fileAnswers.pop_front();
    if (!r) return false;
    args.fileName = *r;
    return true;
  }

  platform::win::ScopedPrompts scope_;
};

// The application object, initialised once for the test program (common controls, OLE, dispatcher).
inline platform::win::Application& TestApplication() {
  auto& app = platform::win::Application::Instance();
  if (!app.Initialized()) app.Initialize();
  return app;
}

}  // namespace testsupport
