// The remote computer picker: the directory's picker, owned by the main window.
#include "ui/ComputerPicker.h"

#include "platform/win/Application.h"
#include "platform/win/Form.h"
#include "platform/win/Prompts.h"

bool SelectComputer(std::wstring& computerName) {
  platform::win::Form* main = platform::win::Application::Instance().MainForm();
  return platform::win::CurrentPrompts().SelectComputer(main ? main->Handle() : nullptr, computerName);
}
