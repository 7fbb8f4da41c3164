// The application object: start-up of the common controls and OLE on the UI thread, the message loop with the
// active form's keyboard shortcuts, idle processing, and the default error box that every caught exception ends in.
#pragma once
#include <windows.h>

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace platform::win {

class Form;

class Application {
 public:
  static Application& Instance();

  // Common controls (version 6 when the manifest asks for it), OLE in a single-threaded apartment and the
  // UI-thread dispatcher. Call once, on the thread that will run the message loop.
  void Initialize();
  // Stops the dispatcher (pending calls are dropped) and releases what Initialize took.
  void Finalize();
  bool Initialized() const { return initialized_; }
  DWORD UiThreadId() const { return uiThread_; }
  bool OnUiThread() const { return ::GetCurrentThreadId() == uiThread_; }

  // The main form: showing it starts the program, closing it ends the message loop.
  void SetMainForm(Form* form) { mainForm_ = form; }
  Form* MainForm() const { return mainForm_; }
  HWND MainFormHandle() const;
  // With the flag set (the default), the main form has the taskbar button; otherwise the hidden application
  // window has it.
  bool mainFormOnTaskbar = true;
  // A hidden top-level window that stands for the application (created on first use).
  HWND Handle();

  // Shows the main form and runs the message loop until Terminate or the main form closes.
  void Run();
  // Handles every message that is waiting, then runs the idle handlers once: what a test calls to let the
  // window catch up with what it was asked to do.
  void ProcessMessages();
  void Terminate();
  bool Terminated() const { return terminated_; }

  // Called once whenever the message queue runs empty.
  std::function<void()> onIdle;

  // The default error box: the exception's message with an error icon and an OK button, captioned with the
  // application title. Call inside a catch block; never throws.
  void HandleCurrentException(const wchar_t* where) noexcept;
  void ShowException(const std::wstring& message) noexcept;

  // Runs one message through the shortcut and dialog-key handling of its form; true when it was consumed.
  static bool PreTranslate(MSG& msg);

 private:
  Application() = default;
  void HandleMessage(MSG& msg);
  void RunIdle() noexcept;

  bool initialized_ = false;
  bool oleInitialized_ = false;
  bool terminated_ = false;
  DWORD uiThread_ = 0;
  Form* mainForm_ = nullptr;
  HWND appWindow_ = nullptr;
};

// The text of an exception: std::exception::what() is taken as UTF-8.
std::wstring ExceptionMessage(const std::exception& e);

// Entry guard for worker threads: runs the callable and turns an escaping exception into a trace line and the
// default error box (shown on the UI thread), so that no exception ends the process.
void RunThreadGuarded(const wchar_t* where, const std::function<void()>& body) noexcept;

}  // namespace platform::win
