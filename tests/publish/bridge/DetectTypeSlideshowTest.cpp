// The static-show test: slides without keyframe motion and transitions that need no fields.
#include "publish/bridge/DetectTypeSlideshow.h"

#include <gtest/gtest.h>

#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {

// Feeds small show documents, written as text, to TStaticDetector and checks which of them count
// as static. Document saves each text to a file and loads it back, so the detector sees sections
// and nested objects as TIniFile parses them. The table pairs each text with the answer expected
// of it, and the absence of a document is checked apart from the table.
TRef<TIniFile> Document(const std::string& text) {
  test::TempDir dir;
  test::WriteBytes(dir / "show.slm", text);
  TRef<TIniFile> document = MakeRef<TIniFile>();
  EXPECT_TRUE(document->LoadFromFile(UTF8ToWide(dir / "show.slm")));
  return document;
}

TEST(StaticDetector, MotionAndTransitionsMakeAShowNonStatic) {
  // The two texts differ only in their number of KeyPoint objects: one keyframe holds a picture
  // still, two make it move.
  const std::string twoKeys = "object A:Picture\r\n  object K1:KeyPoint\r\n  end\r\n  object K2:KeyPoint\r\n  end\r\nend\r\n";
  const std::string oneKey = "object A:Picture\r\n  object K1:KeyPoint\r\n  end\r\nend\r\n";
  struct Case {
    const char* What;
    std::string Text;
    bool Static;
  };
  // A slide's own transition is judged in place of the show's list: class 3 makes the show
  // non-static even with effects off, and class 2 keeps it static even with slot 4 filled.
  const Case cases[] = {
      {"no slides", "[Main]\r\n[Times]\r\nopt_slidescount=0\r\n", true},
      {"effects named in the first three slots only, one keyframe",
       "[Main]\r\nopt_fx_neweffectscount=3\r\nopt_fx_eff1=a\r\nopt_fx_eff2=b\r\nopt_fx_eff3=c\r\n[Times]\r\nopt_slidescount=1\r\n"
       "[Slide1]\r\n" + oneKey, true},
      {"an effect in slot 4", "[Main]\r\nopt_fx_neweffectscount=4\r\nopt_fx_eff4=d\r\n[Times]\r\nopt_slidescount=1\r\n[Slide1]\r\n",
       false},
      {"an effect in slot 4 with effects off",
       "[Main]\r\nopt_fx_enable=0\r\nopt_fx_neweffectscount=4\r\nopt_fx_eff4=d\r\n[Times]\r\nopt_slidescount=1\r\n[Slide1]\r\n", true},
      {"an object with two keyframes", "[Main]\r\n[Times]\r\nopt_slidescount=1\r\n[Slide1]\r\n" + twoKeys, false},
      {"a slide's own transition of class 3 with effects off",
       "[Main]\r\nopt_fx_enable=0\r\n[Times]\r\nopt_slidescount=1\r\n[Slide1]\r\nPers_Effect=1\r\nEffect_Class=3\r\n", false},
      {"a slide's own transition of class 2 beside an effect in slot 4",
       "[Main]\r\nopt_fx_neweffectscount=4\r\nopt_fx_eff4=d\r\n[Times]\r\nopt_slidescount=1\r\n[Slide1]\r\nPers_Effect=1\r\n"
       "Effect_Class=2\r\n", true},
      {"a missing slide section is skipped", "[Main]\r\n[Times]\r\nopt_slidescount=3\r\n[Slide2]\r\n", true},
  };
  for (const Case& c : cases) {
    TRef<TIniFile> document = Document(c.Text);
    EXPECT_EQ(TStaticDetector(document.Get()).IsStatic(), c.Static) << c.What;
  }
  // No document counts as non-static, unlike a document without slides.
  EXPECT_FALSE(TStaticDetector(nullptr).IsStatic()) << "no document";
}

}  // namespace
}  // namespace slm
