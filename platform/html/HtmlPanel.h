// The HTML panel: shows an HTML document (the manual, documentation pages) with word wrap that follows the
// width, vertical scrolling, text selection and copy, and links that open in the user's browser. It never
// runs scripts and never loads anything: the markup is data.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/html/HtmlDocument.h"
#include "platform/html/HtmlGdiMeasurer.h"
#include "platform/html/HtmlLayout.h"
#include "platform/win/Window.h"

namespace platform::html {

class HtmlPanel : public win::Window {
 public:
  struct CreateArgs {
    win::Window* parent = nullptr;  // nullptr: a top-level window
    win::Bounds bounds{0, 0, 300, 200};
    win::Align align = win::Align::Client;
    PanelFonts fonts;                       // default typeface and size, fixed typeface
    COLORREF linkColor = RGB(0, 0, 128);    // navy
    bool border = false;
  };
  HWND Create(const CreateArgs& args);

  // Replaces the document. Works before and after Create.
  void LoadHtml(std::wstring_view html);
  void LoadHtmlBytes(std::string_view bytes);  // UTF-8 (or UTF-16 with a byte-order mark)
  // Loads a resource of the module; false (and the document unchanged) when there is none.
  bool LoadFromResource(HMODULE module, const wchar_t* name, const wchar_t* type = RT_RCDATA);

  // Follows a link the user clicked. Only http, https and mailto addresses get here; the default hands
  // them to the shell, which opens the user's browser or mail program.
  std::function<void(const std::wstring& address)> openLink;

  std::wstring SelectedText() const;
  void SelectAll();
  void CopySelection() const;

  int ScrollPosition() const { return scrollY_; }
  void ScrollTo(int y);

  // The current layout, in document coordinates (client y = document y - ScrollPosition()).
  const Layout& CurrentLayout() const { return layout_; }

  // Draws the visible part into dc, as WM_PAINT does.
  void PaintTo(HDC dc, const RECT& client);

  static bool IsFollowableLink(std::wstring_view address);

 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  void Relayout();
  void UpdateScrollBar();
  int ClientWidth() const;
  int ClientHeight() const;
  int LineStep() const;
  POINT ToDocument(LPARAM lp) const;
  void SetSelection(std::uint32_t anchor, std::uint32_t caret);
  void SelectWordAt(std::uint32_t position);
  void OnMouseDown(LPARAM lp, bool extend);
  void OnMouseMove(LPARAM lp);
  void OnMouseUp(LPARAM lp);
  void OnVScroll(WORD code);
  void OnMouseWheel(short delta);
  bool OnKeyDown(WPARAM key);
  bool OnSetCursor();
  void PaintRun(HDC dc, const LayoutRun& run, int baselineY, int lineTop, int lineHeight);

  Node document_;
  Layout layout_;
  std::unique_ptr<GdiTextMeasurer> measurer_;
  PanelFonts fonts_;
  COLORREF linkColor_ = RGB(0, 0, 128);
  int layoutWidth_ = -1;
  int scrollY_ = 0;
  int wheelRemainder_ = 0;
  std::uint32_t anchor_ = 0, caret_ = 0;
  bool selecting_ = false;
  int pressedLink_ = -1;
  POINT pressedAt_{};
};

}  // namespace platform::html
