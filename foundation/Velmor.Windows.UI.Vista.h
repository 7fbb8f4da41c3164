// A form base class that can extend the glass frame into the client area and repaints keyboard cues when
// the system switches them on or off.
#pragma once
#include "foundation/Velmor.Windows.UI.XP.h"

class TVistaForm : public TWindowsXPForm {
 public:
  TVistaForm();
  ~TVistaForm() override;
  // Whether the glass frame is wanted; a descendant answers true to have it.
  virtual bool UseGlassFrame();

 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  void OnCreated() override;
};

// Whether the desktop window manager composes (false before Windows Vista or without dwmapi.dll).
bool IsCompositionEnabled();
// Extends the frame into the client area by the rectangle's left, right, top and bottom as margins.
void ExtendFrameIntoClientArea(HWND window, const RECT& margins);
