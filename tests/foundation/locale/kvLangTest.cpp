/*
 * Checks translations read from an ini file: SetLangIniFile picks the document, and GetLangIniText
 * looks a text up by its English wording, giving that wording back when the section or key is
 * absent.
 */
#include "foundation/locale/kvLang.h"

#include <gtest/gtest.h>

#include <string>

#include "support/FileTestSupport.h"

namespace slm {
namespace {

TEST(VideoConverterTexts, LookedUpByTheEnglishText) {
  test::TempDir dir;
  test::WriteBytes(dir / "Deutsch.ini",
                   "\xEF\xBB\xBF[VidConv_Main]\r\nAll_video_files=Alle Videodateien\r\n"
                   "Tab_here=Mit Tabulator\r\nSize:__%d=Gr\xC3\xB6\xC3\x9F" "e: %d\r\n");
  const std::u16string before = LangIniFile();
  // A file that does not exist leaves the current choice in place.
  SetLangIniFile(dir.WPath("missing.ini"));
  EXPECT_EQ(LangIniFile(), before);
  SetLangIniFile(dir.WPath("Deutsch.ini"));
  EXPECT_EQ(LangIniFile(), dir.WPath("Deutsch.ini"));

  // The section gets the prefix "VidConv_", and each blank, tab or line break in the text becomes
  // one underscore in the key: "Size: \n%d" is found under "Size:__%d".
  const struct {
    const char16_t* Section;
    const char16_t* Text;
    const char16_t* Result;
  } cases[] = {
      {u"Main", u"All video files", u"Alle Videodateien"},
      {u"Main", u"Tab\there", u"Mit Tabulator"},
      {u"Main", u"Size: \n%d", u"Gr\u00F6\u00DFe: %d"},
      {u"Main", u"Not translated", u"Not translated"},
      {u"Other", u"All video files", u"All video files"},
  };
  for (const auto& c : cases) {
    std::u16string result;
    GetLangIniText(c.Section, c.Text, result);
    EXPECT_EQ(result, c.Result);
  }
  // A new document replaces the loaded one.
  test::WriteBytes(dir / "Second.ini", "[VidConv_Main]\r\nAll_video_files=Second\r\n");
  SetLangIniFile(dir.WPath("Second.ini"));
  std::u16string result;
  GetLangIniText(u"Main", u"All video files", result);
  EXPECT_EQ(result, u"Second");
  EXPECT_EQ(LangName(), u"English");
}

}  // namespace
}  // namespace slm
