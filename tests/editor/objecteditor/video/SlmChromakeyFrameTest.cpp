// The chroma key dialog: picked colours become the key in luma and colour differences (pure green
// gives 0.5847, 0.2121, 0.1360), the swatch shows a key's colour, a malformed key reads as black,
// the tolerance takes 5 % for text that is no number, the preview starts at the video time of the
// editor's slide time (before the clip's start when the slide time is), the slider moves the
// preview without writing, the pipette falls back to the preview where the screen cannot be read,
// and Cancel writes back the key and tolerance from opening.
#include "editor/objecteditor/video/SlmChromakeyFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/tree/kvSlmUtils.h"
#include "document/undo/SlmUndo.h"
#include "editor/objecteditor/ObjectEditorTestSupport.h"
#include "editor/objecteditor/video/VideoPanelTestSupport.h"
#include "editor/objecteditor/video/kvSimpleExtractor.h"
#include "editor/objecteditor/video/kvSlmVideoTrackHelper.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/forms/vclForms.h"

namespace slm {
namespace {

using test::Narrow;

double Round4(double v) { return std::nearbyint(v * 10000) / 10000; }

TEST(ChromaKeyColour, PickedColoursBecomeLumaAndColourDifferences) {
  struct Case {
    uint8_t R, G, B;
    double Y, Cb, Cr;
  };
  const Case cases[] = {
      {0, 255, 0, 0.5847, 0.2121, 0.1360},
      {0, 0, 0, 0, 0.5, 0.5},
      {255, 255, 255, 0.9961, 0.5, 0.5},
      {0, 0, 255, 0.1136, 0.9378, 0.4295},
      {255, 0, 0, 0.2978, 0.3501, 0.9346},
  };
  for (const Case& c : cases) {
    const TChromaKeyColour key = ChromaKeyOfColour(c.R, c.G, c.B);
    EXPECT_EQ(Round4(key.Y), c.Y) << int(c.R) << "," << int(c.G) << "," << int(c.B);
    EXPECT_EQ(Round4(key.Cb), c.Cb) << int(c.R) << "," << int(c.G) << "," << int(c.B);
    EXPECT_EQ(Round4(key.Cr), c.Cr) << int(c.R) << "," << int(c.G) << "," << int(c.B);
  }
}

TEST(ChromaKeyColour, KeysReadAndShowAsStored) {
  const TChromaKeyColour green = ChromaKeyOfColour(0, 255, 0);
  const std::u16string text = FormatChromaKey(green);
  EXPECT_EQ(Narrow(text), "0.5847070217132568,0.2120887786149979,0.1359618902206421");
  EXPECT_EQ(std::count(text.begin(), text.end(), u','), 2);
  const TChromaKeyColour back = ParseChromaKey(text);
  EXPECT_EQ(back.Y, green.Y);
  EXPECT_EQ(back.Cr, green.Cr);
  for (const char16_t* bad : {u"0.5,0.2", u"0.5,0.2,0.1,0.3", u"a,b,c", u"", u"0.5,,0.1"}) {
    const TChromaKeyColour key = ParseChromaKey(bad);
    EXPECT_EQ(key.Y, 0) << Narrow(bad);
    EXPECT_EQ(key.Cb, 0) << Narrow(bad);
    EXPECT_EQ(key.Cr, 0) << Narrow(bad);
  }
  // The swatch uses video-range luma: a picked green shows a little greener than it was.
  const TArgbColor shown = ChromaKeyDisplayColour(green);
  EXPECT_EQ(AlphaOf(shown), 255);
  EXPECT_LE(RedOf(shown), 10);
  EXPECT_GE(GreenOf(shown), 240);
  EXPECT_LE(BlueOf(shown), 10);
}

std::function<bool(TChromakeyComponent*)> gChromaRun;
bool RunChromaDialog(TChromakeyComponent* panel, TFormServices*, TFormServices*) { return gChromaRun(panel); }

class ChromaKeyDialog : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    SLM_REQUIRE_TOOLS("ffmpeg");
    test::ResetProgram();
    InstallVclHostForms();
    video = test::MakeTestVideo(dir, "ten.mp4", 10, 25, "64x48");
    ASSERT_FALSE(video.empty());
    project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({5000}));
    InstallSlmUndo(project.Get());
    object = TIniObject::Create(project->GetSlides()->GetItem(0)->GetRootObject(), u"Video1", u"Video");
    object->WriteString(u"GUID", NewGuidText());
    object->WriteString(u"FileName", UTF8ToWide(video));
    ChromakeyModalHook = &RunChromaDialog;
  }
  void TearDown() override {
    ChromakeyModalHook = nullptr;
    gChromaRun = nullptr;
    project.Reset();
    FinalizeVclHostForms();
    FreeDeferredControls();
    SetSlmProgram(nullptr);
    test::ControlsTest::TearDown();
  }
  bool Run(double slideTime, const std::function<bool(TChromakeyComponent*)>& act) {
    gChromaRun = act;
    return ShowChromakeyDialog(nullptr, object, project.Get(), nullptr, [this](TChromakeyComponent*) { ++changes; },
                               slideTime);
  }
  std::string Item(const char16_t* key) { return Narrow(KeyText(object, key)); }

  test::TempDir dir;
  std::string video;
  TRef<TSlmProject> project;
  TIniObject* object = nullptr;
  int changes = 0;
};

TEST_F(ChromaKeyDialog, PickingAndTypingWriteAtOnceAndCancelRestores) {
  object->WriteString(u"Chromakey", u"0.1,0.2");
  object->WriteString(u"ChromaDelta", u"0.25");
  EXPECT_FALSE(Run(0, [&](TChromakeyComponent* panel) {
    EXPECT_EQ(panel->Key.Y, 0) << "two numbers read as 0,0,0";
    EXPECT_EQ(std::stod(Narrow(panel->ToleranceEdit->GetText())), 25);
    panel->ColourPicked(0x00FF00);
    EXPECT_EQ(Item(u"Chromakey").substr(0, 6), "0.5847");
    EXPECT_NE(Item(u"Chromakey").find(",0.2120"), std::string::npos);
    EXPECT_EQ(Item(u"ChromaDelta"), "0.25");
    EXPECT_EQ(panel->Swatch->GetColor() & 0xFFFFFFu, 0x00FF00u);
    panel->ToleranceEdit->SetText(u"abc");
    EXPECT_EQ(Item(u"ChromaDelta"), "0.05");
    panel->ToleranceEdit->SetText(u"12,5");
    EXPECT_EQ(Item(u"ChromaDelta"), "0.125");
    EXPECT_EQ(changes, 3);
    return false;
  }));
  EXPECT_EQ(Item(u"Chromakey"), "0.1,0.2");
  EXPECT_EQ(Item(u"ChromaDelta"), "0.25");
}

TEST_F(ChromaKeyDialog, ThePreviewStartsAtTheVideoTimeOfTheSlideTime) {
  object->WriteString(u"StartSLMTime", u"1000");
  object->WriteString(u"StartVideoTime", u"3000");
  object->WriteString(u"FPSMultiplier", u"2");
  struct Case {
    double SlideTime, Preview;
  };
  // Before the clip's start in the slide the preview lies before its start in the video.
  const Case cases[] = {{1000, 3000}, {2500, 6000}, {0, 1000}};
  for (const Case& c : cases) {
    Run(c.SlideTime, [&](TChromakeyComponent* panel) {
      EXPECT_EQ(panel->PreviewPosition, c.Preview) << c.SlideTime;
      EXPECT_NEAR(panel->Slider->Position, c.Preview / 10000, 1e-6) << c.SlideTime;
      return true;
    });
  }
  EXPECT_EQ(object->FindKey(u"Chromakey"), nullptr) << "opening wrote the key";
}

TEST_F(ChromaKeyDialog, TheSliderMovesThePreviewWithoutWriting) {
  Run(0, [&](TChromakeyComponent* panel) {
    EXPECT_TRUE(test::PumpXUntil(app, [&] { return panel->FramesShown > 0; })) << "no frame arrived";
    panel->Slider->SetPositionEx(true, 0.5f);
    EXPECT_EQ(panel->PreviewPosition, 5000);
    EXPECT_EQ(panel->Extractor->RequestedFrame(), 125);
    EXPECT_EQ(changes, 0);
    // Off screen nothing can be read from the screen: the pipette reads the preview there.
    TPoint at;
    panel->Preview->ClientToScreen(panel->Preview->Width() / 2, 3, at);
    TArgbColor fromPreview = 0;
    EXPECT_TRUE(panel->PreviewColourAt(at, fromPreview));
    TArgbColor picked = 0;
    EXPECT_TRUE(panel->Pipette->ColourAt(at, picked));
    EXPECT_EQ(picked, fromPreview);
    return true;
  });
  EXPECT_EQ(object->FindKey(u"Chromakey"), nullptr);
}

TEST_F(ChromaKeyDialog, AFileThatCannotBeOpenedStillEditsTheKey) {
  object->WriteString(u"FileName", u"/no/such/video.mp4");
  EXPECT_TRUE(Run(0, [&](TChromakeyComponent* panel) {
    EXPECT_EQ(panel->Extractor, nullptr);
    panel->ColourPicked(0x0000FF);
    panel->Slider->SetPositionEx(true, 0.25f);
    return true;
  }));
  EXPECT_EQ(Item(u"Chromakey").substr(0, 8), "0.113554");
  // The tolerance is re-read from its edit, which showed the stored 0.
  EXPECT_EQ(Item(u"ChromaDelta"), "0");
}

TEST_F(ChromaKeyDialog, ObjectAndProjectAreRequired) {
  EXPECT_NE(test::AssertionOf([&] { ShowChromakeyDialog(nullptr, nullptr, project.Get(), nullptr, nullptr, 0); })
                .find("SlmChromakeyFrame"),
            std::string::npos);
}

}  // namespace
}  // namespace slm
