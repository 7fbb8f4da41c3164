// Embedded fonts are registered for this process from the program's resources.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/AppConfig.h"
#include "support/ScriptedPrompts.h"
#include "ui/EmbeddedFonts.h"
#include "ui/Korvalith.UI.FormFeatureGuide.h"

namespace {

// Asks GDI to list the families whose name matches the face on the screen's device context. A
// match counts whether the family is installed for the system or registered for this process only.
bool FontFamilyExists(const std::wstring& face) {
  HDC dc = GetDC(nullptr);
  LOGFONTW wanted{};
  // With DEFAULT_CHARSET the enumeration covers every character set of the face, so no character
  // set can hide a match.
  wanted.lfCharSet = DEFAULT_CHARSET;
  // At most LF_FACESIZE - 1 characters are copied, so the zeroed last slot stays as the terminator
  // and a longer name is cut rather than overrunning the buffer.
  wcsncpy(wanted.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  bool found = false;
  EnumFontFamiliesExW(
      dc, &wanted,
      [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) -> int {
        *reinterpret_cast<bool*>(found) = true;
        // Returning 0 stops the enumeration at the first match; one is enough to set the flag.
        return 0;
      },
      reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, dc);
  return found;
}

}  // namespace

TEST(EmbeddedFonts, RegistersTheProgramsFontsAndSkipsWhatIsNotThere) {
  // Checked first, so a later true can only come from the process's own registration.
  ASSERT_FALSE(FontFamilyExists(L"Work Sans")) << "the font must not be installed system-wide";
  // The program's executable is mapped as data and image resources, so its resources can be read
  // without running any of its code.
  HMODULE program = LoadLibraryExW((platform::ProgramFolder() + KORVALITH_PROGRAM_EXE).c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(program, nullptr);
  // Two names here have no resource behind them. The two later checks pass only if loading goes
  // past those names and still registers the two that exist.
  FontNames() = {L"NO-SUCH-FONT", L"missing.ttf", L"WORKSANS-REGULAR", L"OPENDYSLEXIC3-REGULAR"};
  LoadEmbeddedFonts(program);
  EXPECT_TRUE(FontFamilyExists(L"Work Sans"));
  EXPECT_TRUE(FontFamilyExists(L"OpenDyslexic"));
  UnloadEmbeddedFonts();
  FreeLibrary(program);
}

namespace {

// The bytes of the font file GDI picks for a face and weight, and the face name it reports.
std::pair<std::wstring, std::string> ResolvedFont(const std::wstring& face, int weight) {
  HFONT font = CreateFontW(-16, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face.c_str());
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  wchar_t name[LF_FACESIZE] = {};
  // GetTextFaceW reports the face GDI actually picked, which differs from the requested one when
  // GDI falls back to another font.
  GetTextFaceW(dc, LF_FACESIZE, name);
  std::string bytes;
  // Table 0 with no buffer asks for the size of the whole font file. The second call then copies
  // the file, so it can be compared byte for byte with the resource.
  const DWORD size = GetFontData(dc, 0, 0, nullptr, 0);
  if (size != GDI_ERROR && size > 0) {
    bytes.resize(size);
    GetFontData(dc, 0, 0, bytes.data(), size);
  }
  // The old font is selected back before the DC and the font are deleted, so the font is no longer
  // in use when it goes.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(font);
  return {name, bytes};
}

std::string ResourceBytes(HMODULE module, const wchar_t* name) {
  // Type 10 is RT_RCDATA. A missing resource gives an empty string, which the caller treats as a
  // failure.
  HRSRC resource = FindResourceW(module, name, MAKEINTRESOURCEW(10));
  if (!resource) return {};
  const char* bytes = static_cast<const char*>(LockResource(LoadResource(module, resource)));
  return bytes ? std::string(bytes, SizeofResource(module, resource)) : std::string();
}

}  // namespace

TEST(EmbeddedFonts, EveryFaceTheFormsUseResolvesToTheEmbeddedFile) {
  HMODULE program = LoadLibraryExW((platform::ProgramFolder() + KORVALITH_PROGRAM_EXE).c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(program, nullptr);
  FontNames() = {L"WORKSANS-SEMIBOLD", L"WORKSANS-THIN", L"WORKSANS-REGULAR",
                 L"WORKSANS-EXTRALIGHT", L"OPENDYSLEXIC3-REGULAR", L"OPENDYSLEXIC3-BOLD"};
  LoadEmbeddedFonts(program);
  const struct {
    const wchar_t* face;
    int weight;
    const wchar_t* resource;
  } faces[] = {
      {L"Work Sans", FW_NORMAL, L"WORKSANS-REGULAR"},
      {L"Work Sans SemiBold", FW_NORMAL, L"WORKSANS-SEMIBOLD"},
      {L"Work Sans Thin", FW_NORMAL, L"WORKSANS-THIN"},
      {L"Work Sans ExtraLight", FW_NORMAL, L"WORKSANS-EXTRALIGHT"},
      {L"OpenDyslexic", FW_NORMAL, L"OPENDYSLEXIC3-REGULAR"},
      {L"OpenDyslexic", FW_BOLD, L"OPENDYSLEXIC3-BOLD"},
  };
  for (const auto& f : faces) {
    const auto [name, bytes] = ResolvedFont(f.face, f.weight);
    // The same name proves there was no fallback. The same bytes prove the file came from the
    // resource and not from some other font with that name.
    EXPECT_EQ(name, f.face);
    const std::string expected = ResourceBytes(program, f.resource);
    // Stops at once, so an empty resource can never match an empty font read.
    ASSERT_FALSE(expected.empty()) << "no resource for " << testing::PrintToString(std::wstring(f.resource));
    EXPECT_TRUE(bytes == expected) << "the face does not come from its resource: "
                                   << testing::PrintToString(std::wstring(f.face));
  }
  FreeLibrary(program);
}

// Each face registered costs its copy and its parsing: the start registers the face the main window draws
// with, and the rest once, when a window that may use them is first made (the feature guide asks for them).
TEST(EmbeddedFonts, TheStartRegistersTheProgramsTypefaceAndTheGuideTheOthers) {
  HMODULE program = LoadLibraryExW((platform::ProgramFolder() + KORVALITH_PROGRAM_EXE).c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(program, nullptr);
  testsupport::TestApplication();
  InitializeEmbeddedFonts(program);
  // Only the face the main window draws with is registered at the start.
  EXPECT_EQ(RegisteredFontNames(), std::vector<std::wstring>{L"WORKSANS-REGULAR"});
  EXPECT_TRUE(FontFamilyExists(L"Work Sans"));

  TFormFeatureGuide guide;
  // Making the guide's window registers the five other faces.
  guide.CreateWindowAndControls(nullptr, program);
  const std::vector<std::wstring> all{L"WORKSANS-REGULAR",    L"WORKSANS-SEMIBOLD",     L"WORKSANS-THIN",
                                      L"WORKSANS-EXTRALIGHT", L"OPENDYSLEXIC3-REGULAR", L"OPENDYSLEXIC3-BOLD"};
  EXPECT_EQ(RegisteredFontNames(), all);
  EXPECT_TRUE(FontFamilyExists(L"Work Sans SemiBold"));
  EnsureEmbeddedFontsLoaded();
  // A second request leaves the list as it was, with no face added twice.
  EXPECT_EQ(RegisteredFontNames(), all) << "registered once";
  guide.Destroy();
  FreeLibrary(program);
}
