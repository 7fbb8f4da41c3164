// The parameters at the top of the search and comparison pages.
#include "ui/Korvalith.UI.ParametersPanel.h"

#include <algorithm>

#include "platform/win/WinUtil.h"

using platform::win::Align;
using platform::win::Bounds;
using platform::win::Margins;
using platform::win::ScaleByDpi;

void TParametersPanel::Create(platform::win::Window* page, const std::wstring& caption, int toggleWidth) {
  const int gap = ScaleByDpi(6);
  Panel::Create({.parent = page, .bounds = Bounds{0, 0, 400, 200}, .align = Align::Top});
  SetColor(page->Color());
  SetPadding(Margins::All(gap));

  panelToggle.Create({.parent = this, .bounds = Bounds{0, 0, toggleWidth, 30}, .align = Align::Right});
  panelToggle.SetColor(Color());
  panelToggle.SetMargins({gap, 0, 0, 0});
  bnToggle.Create(
      {.parent = &panelToggle, .caption = L"Hide", .bounds = Bounds{0, 0, toggleWidth, 25}, .align = Align::Top});
  bnToggle.SetMargins({0, ScaleByDpi(8), 0, 0});

  groupSearchParameters.Create(
      {.parent = this, .caption = caption, .bounds = Bounds{0, 0, 400, 200}, .align = Align::Client});
}

void TParametersPanel::CreateButtons(const std::wstring& startCaption) {
  const int gap = ScaleByDpi(6);
  panelButtons.Create({.parent = &groupSearchParameters, .bounds = Bounds{0, 0, 300, 25}, .align = Align::Top});
  panelButtons.SetColor(Color());
  panelButtons.SetMargins({0, gap, 0, 0});
  bnStartSearch.Create(
      {.parent = &panelButtons, .caption = startCaption, .bounds = Bounds{0, 0, 90, 25}, .align = Align::Left});
  bnStartSearch.SetEnabled(false);
  bnStopSearch.Create(
      {.parent = &panelButtons, .caption = L"Stop", .bounds = Bounds{0, 0, 90, 25}, .align = Align::Left});
  bnStopSearch.SetMargins({gap, 0, 0, 0});
  bnStopSearch.SetEnabled(false);
  bnStopSearch.SetVisible(false);
}

void TParametersPanel::Toggle() {
  const bool show = !groupSearchParameters.Visible();
  // Hidden with the focus on one of its controls, the group would keep it: Return would then click a button no
  // one sees (the start button, running the search or comparison again). The toggle button takes it over.
  const bool focusHidden = !show && groupSearchParameters.HasFocusWithin();
  groupSearchParameters.SetVisible(show);
  if (focusHidden) bnToggle.SetFocus();
  bnToggle.SetText(show ? L"Hide" : L"Show");
  UpdateHeight();
  // The page's list moves by the height of the parameters; what it showed must not be copied to its new place.
  if (HWND page = ::GetParent(Handle()))
    ::RedrawWindow(page, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void TParametersPanel::UpdateHeight() {
  groupSearchParameters.Realign();
  const Margins& padding = GetPadding();
  const Margins& toggle = bnToggle.GetMargins();
  int content = toggle.top + bnToggle.Height() + toggle.bottom;
  if (groupSearchParameters.Visible()) content = std::max(content, groupSearchParameters.ContentHeight());
  SetHeight(padding.top + content + padding.bottom);
}

void TParametersPanel::RunStarted(platform::win::Timer& progress, platform::win::StatusBar& status,
                                  platform::win::ListView& results) {
  progress.SetEnabled(true);
  status.SetPanelText(0, L"");
  status.SetVisible(true);
  bnStopSearch.SetVisible(true);
  bnStopSearch.SetEnabled(true);
  // The groups stay, so that a key found again lands in the group it had; the columns fit the new rows.
  platform::win::ListUpdateScope update(results);
  results.Clear();
}

void TParametersPanel::RunEnded(platform::win::Timer& progress) {
  bnStopSearch.SetVisible(false);
  bnStopSearch.SetEnabled(false);
  progress.SetEnabled(false);
}
