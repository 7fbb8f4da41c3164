// Font fallback for the controls' texts.
#include "platform/win/FontFallback.h"

#include <algorithm>
#include <cwchar>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace platform::win {

namespace {

// Faces that cover what Latin interface fonts lack, in the order the system's own links try them; the last ones
// are what Wine and Linux machines have.
constexpr const wchar_t* kFallbackFaces[] = {
    L"Segoe UI",          L"Segoe UI Symbol",       L"Yu Gothic UI",    L"Meiryo UI",
    L"Microsoft YaHei UI", L"Microsoft JhengHei UI", L"Malgun Gothic",   L"MS UI Gothic",
    L"SimSun",            L"Arial Unicode MS",      L"Noto Sans CJK JP", L"Droid Sans Fallback",
    L"DejaVu Sans",       L"Tahoma"};

// The code points below this are in every interface font: a text of them alone is not checked.
constexpr wchar_t kAlwaysThere = 0x250;

bool Surrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Whether the font selected into dc has each character of text (surrogates count as present: the check works on
// single UTF-16 units).
std::vector<bool> Coverage(HDC dc, std::wstring_view text) {
  std::vector<WORD> glyphs(text.size());
  std::vector<bool> present(text.size(), true);
  if (text.empty() || ::GetGlyphIndicesW(dc, text.data(), static_cast<int>(text.size()), glyphs.data(),
                                         GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR)
    return present;
  for (size_t i = 0; i < text.size(); ++i) present[i] = glyphs[i] != 0xFFFF || Surrogate(text[i]);
  return present;
}

// The fallback faces at a font's size, weight and slant, those the machine has (the font mapper would hand out
// another face for a missing one). Kept for the program's life: windows draw with them.
const std::vector<HFONT>& FallbackFonts(HDC dc, HFONT font) {
  LOGFONTW lf{};
  ::GetObjectW(font, sizeof lf, &lf);
  using Key = std::tuple<LONG, LONG, BYTE, BYTE>;
  static auto& cache = *new std::map<Key, std::vector<HFONT>>;
  auto [slot, added] = cache.try_emplace(Key{lf.lfHeight, lf.lfWeight, lf.lfItalic, lf.lfUnderline});
  if (!added) return slot->second;
  HGDIOBJ old = ::GetCurrentObject(dc, OBJ_FONT);
  for (const wchar_t* face : kFallbackFaces) {
    std::wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    lf.lfFaceName[LF_FACESIZE - 1] = L'\0';
    lf.lfCharSet = DEFAULT_CHARSET;
    HFONT candidate = ::CreateFontIndirectW(&lf);
    if (!candidate) continue;
    wchar_t real[LF_FACESIZE]{};
    ::SelectObject(dc, candidate);
    ::GetTextFaceW(dc, LF_FACESIZE, real);
    if (::lstrcmpiW(real, face) == 0)
      slot->second.push_back(candidate);
    else
      ::DeleteObject(candidate);
  }
  ::SelectObject(dc, old);
  return slot->second;
}

struct Run {
  HFONT font;
  std::wstring_view text;
};

// The text cut into runs of one font each: the font's own characters in the font, each other one in the first
// fallback that has it (or in the font after all, when none has it).
std::vector<Run> Runs(HDC dc, HFONT font, std::wstring_view text) {
  HGDIOBJ old = ::SelectObject(dc, font);
  std::vector<HFONT> chosen(text.size(), font);
  std::vector<bool> missing = Coverage(dc, text);
  missing.flip();
  for (HFONT candidate : FallbackFonts(dc, font)) {
    if (std::none_of(missing.begin(), missing.end(), [](bool m) { return m; })) break;
    ::SelectObject(dc, candidate);
    const std::vector<bool> has = Coverage(dc, text);
    for (size_t i = 0; i < text.size(); ++i) {
      if (missing[i] && has[i]) {
        chosen[i] = candidate;
        missing[i] = false;
      }
    }
  }
  ::SelectObject(dc, old);
  std::vector<Run> runs;
  for (size_t start = 0; start < text.size();) {
    size_t end = start + 1;
    while (end < text.size() && chosen[end] == chosen[start]) ++end;
    runs.push_back({chosen[start], text.substr(start, end - start)});
    start = end;
  }
  return runs;
}

int RunWidth(HDC dc, const Run& run) {
  ::SelectObject(dc, run.font);
  SIZE size{};
  ::GetTextExtentPoint32W(dc, run.text.data(), static_cast<int>(run.text.size()), &size);
  return size.cx;
}

}  // namespace

bool NeedsFallback(HDC dc, HFONT font, std::wstring_view text) {
  if (!font || std::none_of(text.begin(), text.end(), [](wchar_t c) { return c >= kAlwaysThere; })) return false;
  HGDIOBJ old = ::SelectObject(dc, font);
  const std::vector<bool> present = Coverage(dc, text);
  ::SelectObject(dc, old);
  return std::find(present.begin(), present.end(), false) != present.end();
}

int TextWidthWithFallback(HDC dc, HFONT font, std::wstring_view text) {
  const int saved = ::SaveDC(dc);
  int total = 0;
  for (const Run& run : Runs(dc, font, text)) total += RunWidth(dc, run);
  ::RestoreDC(dc, saved);
  return total;
}

void DrawTextWithFallback(HDC dc, HFONT font, std::wstring_view text, const RECT& rect, COLORREF color) {
  const int saved = ::SaveDC(dc);
  std::vector<Run> runs = Runs(dc, font, text);
  int total = 0;
  for (const Run& run : runs) total += RunWidth(dc, run);
  // Every run on the font's baseline, centred in the rectangle.
  ::SelectObject(dc, font);
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  const int baseline = (rect.top + rect.bottom + metrics.tmAscent - metrics.tmDescent) / 2;
  ::SetTextAlign(dc, TA_LEFT | TA_BASELINE | TA_NOUPDATECP);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, color);
  const wchar_t ellipsis[] = L"\u2026";
  SIZE ellipsisSize{};
  ::GetTextExtentPoint32W(dc, ellipsis, 1, &ellipsisSize);
  const bool cut = total > rect.right - rect.left;
  const int limit = cut ? rect.right - ellipsisSize.cx : rect.right;
  int x = rect.left;
  for (const Run& run : runs) {
    ::SelectObject(dc, run.font);
    // A run that does not fit ends the line: as many of its characters as fit.
    std::wstring_view shown = run.text;
    SIZE size{};
    ::GetTextExtentPoint32W(dc, shown.data(), static_cast<int>(shown.size()), &size);
    while (!shown.empty() && x + size.cx > limit) {
      shown.remove_suffix(1);
      ::GetTextExtentPoint32W(dc, shown.data(), static_cast<int>(shown.size()), &size);
    }
    ::ExtTextOutW(dc, x, baseline, ETO_CLIPPED, &rect, shown.data(), static_cast<UINT>(shown.size()), nullptr);
    x += size.cx;
    if (shown.size() < run.text.size()) break;
  }
  if (cut) {
    ::SelectObject(dc, font);
    ::ExtTextOutW(dc, x, baseline, ETO_CLIPPED, &rect, ellipsis, 1, nullptr);
  }
  ::RestoreDC(dc, saved);
}

}  // namespace platform::win
