// A form base class that gives the form a taskbar button of its own when the application does not put its
// main form on the taskbar (with the application's main-form-on-taskbar flag set it behaves as a plain form).
#pragma once
#include <shobjidl.h>

#include "platform/win/Form.h"
#include "platform/win/Handles.h"

// Unit start-up: logs itself.
void InitializeWindowsUIXPUnit();

class TWindowsXPForm : public platform::win::Form {
 public:
  TWindowsXPForm();
  ~TWindowsXPForm() override;

  // Clears the pending flag and applies the taskbar style.
  virtual void UpdateTaskbarButton();

 protected:
  void CreateParams(DWORD& style, DWORD& exStyle) override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  void Activate() override;
  void DoShow() override;

  // Hides the application's own window and takes its taskbar button away (the form has its own).
  void ApplyTaskbarStyle();
  void ApplyPendingTaskbarStyle(bool force);
  static bool MainFormOnTaskbar();

  bool FTaskbarStylePending = true;
  platform::win::ComPtr<ITaskbarList> FTaskbarList;
  platform::win::ComPtr<ITaskbarList2> FTaskbarList2;
};
