// Measures and supplies the fonts of the HTML panel with GDI: one font per style, created on first use
// from the panel's typefaces and size, for the screen's DPI.
#pragma once
#include <windows.h>

#include <string>
#include <unordered_map>

#include "platform/html/HtmlLayout.h"

namespace platform::html {

struct PanelFonts {
  std::wstring face = L"Work Sans";
  std::wstring fixedFace = L"Courier New";
  int pointSize = 10;
};

class GdiTextMeasurer : public TextMeasurer {
 public:
  // dpi 0: the screen's.
  explicit GdiTextMeasurer(PanelFonts fonts, int dpi = 0);
  ~GdiTextMeasurer() override;
  GdiTextMeasurer(const GdiTextMeasurer&) = delete;
  GdiTextMeasurer& operator=(const GdiTextMeasurer&) = delete;

  FontMetrics Metrics(const FontStyle& style) override;
  void PrefixWidths(const FontStyle& style, std::wstring_view text, std::vector<int>& widths) override;

  // The font of a style, owned by the measurer.
  HFONT Font(const FontStyle& style);

 private:
  void Select(const FontStyle& style);

  PanelFonts fonts_;
  int dpi_;
  HDC dc_ = nullptr;
  HGDIOBJ originalFont_ = nullptr;
  std::uint32_t selected_ = ~0u;
  std::unordered_map<std::uint32_t, HFONT> cache_;
  std::unordered_map<std::uint32_t, FontMetrics> metrics_;
};

}  // namespace platform::html
