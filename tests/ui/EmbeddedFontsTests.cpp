// Embedded fonts are registered for this process from the program's resources.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/AppConfig.h"
#include "ui/EmbeddedFonts.h"

namespace {

bool FontFamilyExists(const std::wstring& face) {
  HDC dc = GetDC(nullptr);
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  wcsncpy(wanted.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  bool found = false;
  EnumFontFamiliesExW(
      dc, &wanted,
      [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) -> int {
        *reinterpret_cast<bool*>(found) = true;
        return 0;
      },
      reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, dc);
  return found;
}

}  // namespace

TEST(EmbeddedFonts, RegistersTheProgramsFontsAndSkipsWhatIsNotThere) {
  ASSERT_FALSE(FontFamilyExists(L"Work Sans")) << "the font must not be installed system-wide";
  HMODULE program = LoadLibraryExW((platform::ProgramFolder() + KORVALITH_PROGRAM_EXE).c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(program, nullptr);
  FontNames() = {L"NO-SUCH-FONT", L"missing.ttf", L"WORKSANS-REGULAR", L"OPENDYSLEXIC3-REGULAR"};
  LoadEmbeddedFonts(program);
  EXPECT_TRUE(FontFamilyExists(L"Work Sans"));
  EXPECT_TRUE(FontFamilyExists(L"OpenDyslexic"));
  UnloadEmbeddedFonts();
  FreeLibrary(program);
}
