// GDI text measuring for the HTML panel's layout.
#include "platform/html/HtmlGdiMeasurer.h"

#include <algorithm>
#include <utility>

namespace platform::html {

namespace {

// Falls back to 96 when no screen DC is available or it reports a nonpositive value.
int ScreenDpiY() {
  HDC screen = ::GetDC(nullptr);
  int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

}  // namespace

// A nonpositive dpi means "ask the screen". The memory DC serves only for measuring, and each font
// is selected into it before use.
GdiTextMeasurer::GdiTextMeasurer(PanelFonts fonts, int dpi)
    : fonts_(std::move(fonts)), dpi_(dpi > 0 ? dpi : ScreenDpiY()), dc_(::CreateCompatibleDC(nullptr)) {
  // Remembered so the destructor can select it back before deleting the DC and then the cached
  // fonts.
  if (dc_) originalFont_ = ::GetCurrentObject(dc_, OBJ_FONT);
}

GdiTextMeasurer::~GdiTextMeasurer() {
  if (dc_) {
    ::SelectObject(dc_, originalFont_);
    ::DeleteDC(dc_);
  }
  for (auto& [key, font] : cache_) ::DeleteObject(font);
}

// Fonts are created once per style key and kept until destruction.
HFONT GdiTextMeasurer::Font(const FontStyle& style) {
  auto [it, added] = cache_.try_emplace(style.Key(), nullptr);
  if (added) {
    LOGFONTW lf{};
    // Size in hundredths of a point, with the point size at least 1. Example: 10 pt at 150% and 96
    // dpi gives 1500, and MulDiv(1500, 96, 7200) = 20, so lfHeight = -20, a 20-pixel character
    // height.
    int points100 = std::max(1, fonts_.pointSize) * style.sizePercent;
    lf.lfHeight = -::MulDiv(points100, dpi_, 72 * 100);
    lf.lfWeight = style.bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = style.italic;
    lf.lfUnderline = style.underline;
    lf.lfStrikeOut = style.strike;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = CLEARTYPE_QUALITY;
    lf.lfPitchAndFamily = static_cast<BYTE>(style.fixed ? FIXED_PITCH | FF_MODERN : VARIABLE_PITCH | FF_SWISS);
    const std::wstring& face = style.fixed ? fonts_.fixedFace : fonts_.face;
    face.copy(lf.lfFaceName, LF_FACESIZE - 1);
    it->second = ::CreateFontIndirectW(&lf);
    // If creation fails, the stock GUI font is cached under that key instead.
    if (!it->second) it->second = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  }
  return it->second;
}

void GdiTextMeasurer::Select(const FontStyle& style) {
  // Skips the select when that style is already current or no DC exists.
  if (selected_ == style.Key() || !dc_) return;
  ::SelectObject(dc_, Font(style));
  selected_ = style.Key();
}

// Metrics are cached per style key, so the DC is queried only once per style.
FontMetrics GdiTextMeasurer::Metrics(const FontStyle& style) {
  auto [it, added] = metrics_.try_emplace(style.Key());
  if (added) {
    Select(style);
    TEXTMETRICW tm{};
    if (dc_ && ::GetTextMetricsW(dc_, &tm)) {
      it->second.ascent = tm.tmAscent;
      // External leading is counted in the descent, so lines get the font's recommended spacing.
      it->second.descent = tm.tmDescent + tm.tmExternalLeading;
    } else {
      // Estimate used without a DC or metrics: ascent one point size and descent a quarter of it,
      // e.g. 13 and 3 pixels for 10 pt at 96 dpi.
      it->second = {::MulDiv(fonts_.pointSize, dpi_, 72), ::MulDiv(fonts_.pointSize, dpi_, 72 * 4)};
    }
  }
  return it->second;
}

// widths[i] is the advance of the first i + 1 characters; all widths are zero when there is no DC.
void GdiTextMeasurer::PrefixWidths(const FontStyle& style, std::wstring_view text, std::vector<int>& widths) {
  widths.assign(text.size(), 0);
  if (!dc_) return;
  Select(style);
  // GDI measures in bounded pieces; each piece continues from the advance of the one before.
  constexpr std::size_t kPiece = 4096;
  int offset = 0;
  for (std::size_t start = 0; start < text.size(); start += kPiece) {
    int count = static_cast<int>(std::min(kPiece, text.size() - start));
    SIZE size{};
    // Each piece's widths start from zero, so they are shifted by the total of the pieces before.
    if (!::GetTextExtentExPointW(dc_, text.data() + start, count, 0, nullptr, widths.data() + start, &size)) {
      // Estimate used on failure: half a point size per character, e.g. 7 pixels for 10 pt at 96
      // dpi.
      for (int i = 0; i < count; ++i) widths[start + i] = offset + (i + 1) * ::MulDiv(fonts_.pointSize, dpi_, 144);
    } else {
      for (int i = 0; i < count; ++i) widths[start + i] += offset;
    }
    // Carries the running total into the next piece.
    offset = widths[start + count - 1];
  }
}

}  // namespace platform::html
