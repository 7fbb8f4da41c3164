// The top of the search and comparison pages: the parameters in a captioned group box and, at its right, a button
// that hides and shows them; the panel takes the height of what it shows.
#pragma once
#include <string>

#include "platform/win/Button.h"
#include "platform/win/GroupBox.h"
#include "platform/win/ListView.h"
#include "platform/win/Panel.h"
#include "platform/win/StatusBar.h"
#include "platform/win/Timer.h"

class TParametersPanel : public platform::win::Panel {
 public:
  // Made at the top of the page; the page puts its parameters into groupSearchParameters, then the buttons
  // below them (CreateButtons), binds the buttons to its handlers, and calls UpdateHeight.
  void Create(platform::win::Window* page, const std::wstring& caption, int toggleWidth);
  // The start button (disabled) and the stop button (disabled and hidden) below the parameters made so far.
  void CreateButtons(const std::wstring& startCaption);
  // Hides the parameters when they are shown and shows them when hidden; the button says what it would do next.
  void Toggle();
  void UpdateHeight();
  // A run of the page starts: its progress is polled into the shown status bar, the stop button shows, and the
  // rows of the last run go.
  void RunStarted(platform::win::Timer& progress, platform::win::StatusBar& status, platform::win::ListView& results);
  // The run ended: the stop button hides and the progress is no longer polled.
  void RunEnded(platform::win::Timer& progress);

  platform::win::Panel panelToggle;
  platform::win::Button bnToggle;
  platform::win::GroupBox groupSearchParameters;
  platform::win::Panel panelButtons;
  platform::win::Button bnStartSearch;
  platform::win::Button bnStopSearch;
};
