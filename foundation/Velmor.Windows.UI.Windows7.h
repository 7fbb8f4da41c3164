// A form base class with a taskbar progress bar and a jump list.
#pragma once
#include <shobjidl.h>

#include <cstdint>

#include "foundation/Velmor.Windows.UI.Vista.h"

// Unit start-up and exit: COM for the initialising thread (a single-threaded apartment).
void InitializeWindowsUIWindows7Unit();
void FinalizeWindowsUIWindows7Unit();

class TWindows7Form : public TVistaForm {
 public:
  TWindows7Form();
  ~TWindows7Form() override;

  void UpdateTaskbarButton() override;
  // Called when the taskbar reports the form's button.
  virtual void TaskbarButtonCreated();
  virtual void SetProgressValue(int64_t value);
  virtual void SetProgressMax(int64_t maximum);
  virtual int64_t GetProgressMax();
  virtual int64_t GetProgressValue();
  // Called between the start and the commit of the jump list.
  virtual void FillJumpList(ICustomDestinationList* list);
  void UpdateJumpList();

 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  // The window whose taskbar button shows the progress.
  HWND TaskbarWindow();

  UINT FTaskbarButtonCreatedMessage = 0;
  UINT FUpdateTaskbarMessage = 0;
  int64_t FProgressValue = 0;
  int64_t FProgressMax = 100;
  platform::win::ComPtr<ITaskbarList3> FTaskbarList3;

 private:
  void PassProgress();
};
