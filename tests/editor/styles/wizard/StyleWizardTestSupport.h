// What the Create Style tests share: a user's project described slide by slide (spans,
// transitions, numbered pictures drawn by ImageMagick), the styles folders of the storage tests
// under the controls' fixture, and readings of saved styles by outside tools (xmllint for
// "style.xml", Python's INI reader for "userstyles_v9.ini").
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/styles/StyleStorageTestSupport.h"
#include "foundation/documents/kvIni.h"
#include "slide/SlideTestSupport.h"
#include "support/MediaTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"

namespace slm::test {

// One slide of a user's project.
struct TUserSlide {
  int32_t DurationMs = 4000;
  int32_t EffectMs = 1000;
  std::vector<std::string> Pictures;  // numbered pictures 1, 2 ... (paths as written)
  std::string Keys;                   // more key lines of the slide section
};

// "Main" with the show size and the default transition, "Times" with the spans, one section per
// slide: its keys, its transition and a root object holding the pictures.
inline std::string UserProjectText(const std::vector<TUserSlide>& slides, int32_t width = 1920, int32_t height = 1080) {
  std::string text = "[Main]\r\nminorversion=33\r\nopt_scr_width=" + std::to_string(width) + "\r\nopt_scr_height=" +
                     std::to_string(height) + "\r\nobject TheEffect:AnEffect\r\n  time=2000\r\nend\r\n\r\n";
  text += "[Times]\r\nopt_slidescount=" + std::to_string(slides.size()) + "\r\n";
  int32_t position = 0;
  for (size_t i = 0; i < slides.size(); ++i) {
    position += slides[i].DurationMs;
    text += "opt_synchpos" + std::to_string(i + 1) + "=" + std::to_string(position) + "\r\n";
  }
  text += "\r\n";
  for (size_t i = 0; i < slides.size(); ++i) {
    const TUserSlide& s = slides[i];
    text += "[Slide" + std::to_string(i + 1) + "]\r\n" + s.Keys + "object TheEffect:AnEffect\r\n  ref=fade\r\n  time=" +
            std::to_string(s.EffectMs) + "\r\nend\r\nobject Container:Root\r\n";
    for (size_t n = 0; n < s.Pictures.size(); ++n)
      text += "  object Pic" + std::to_string(n + 1) + ":Image\r\n    ImageName=" + s.Pictures[n] + "\r\n    ImageIndex=" +
              std::to_string(n + 1) + "\r\n  end\r\n";
    text += "end\r\n\r\n";
  }
  return text;
}

// The styles folders over the controls' fixture, ImageMagick and xmllint required.
class StyleWizardFixture : public TStylesRootFixture<ControlsTest> {
 protected:
  void SetUp() override {
    TStylesRootFixture<ControlsTest>::SetUp();
    SLM_REQUIRE_TOOLS("convert", "xmllint", "python3");
    std::filesystem::create_directories(mDir / "Pics");
  }
  // A picture of that size in the test's "Pics" folder; its path.
  std::string Picture(const std::string& name, const std::string& size = "64x48") {
    const std::string path = mDir / ("Pics/" + name);
    EXPECT_EQ(RunTool({"convert", "-size", size, "xc:orange", path}), 0) << path;
    return path;
  }
  TRef<TIniFile> Project(const std::vector<TUserSlide>& slides, int32_t width = 1920, int32_t height = 1080) {
    return TRef<TIniFile>::Adopt(LoadIniText(UserProjectText(slides, width, height)));
  }
  // The folder of a saved style below the user's styles folder.
  std::string StyleFolder(const std::u16string& guid) const { return User(WideToUTF8(guid)); }
};

// xmllint's reading of an XPath expression in a file ("string(...)", "count(...)"); empty when it
// fails.
inline std::string XPath(const std::string& file, const std::string& expression) {
  bool ok = false;
  std::string out = RunOutput({"xmllint", "--xpath", expression, file}, &ok);
  return ok ? out : std::string();
}

// A key of a section of an INI file as Python's reader gives it ("" when absent).
inline std::string IniValue(const std::string& file, const std::string& section, const std::string& key) {
  const std::string script =
      "import configparser,sys\n"
      "c=configparser.RawConfigParser(strict=False,interpolation=None)\n"
      "c.optionxform=str\n"
      "c.read(sys.argv[1],encoding='utf-8-sig')\n"
      "print(c.get(sys.argv[2],sys.argv[3],fallback=''),end='')\n";
  return RunOutput({"python3", "-c", script, file, section, key});
}

}  // namespace slm::test
