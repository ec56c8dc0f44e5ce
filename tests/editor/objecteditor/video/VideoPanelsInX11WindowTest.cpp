// The video panels in real X11 windows, driven by xdotool: the video times dialog shows the frame
// at the start of the used part, a click on its end link moves the end and the preview to the
// video's end, Esc cancels and writes the opening values back (objecteditor/video_times_dialog.png);
// the chroma key dialog takes its key from the screen pixel the pipette is dragged to over the
// preview, Esc puts the old key back (objecteditor/chroma_key_dialog.png).
#include <gtest/gtest.h>

#include <string>

#include "document/DocumentTestSupport.h"
#include "document/options/SlmLanguage.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/tree/kvSlmUtils.h"
#include "editor/objecteditor/ObjectEditorTestSupport.h"
#include "editor/objecteditor/video/SlmChromakeyFrame.h"
#include "editor/objecteditor/video/SlmVideoTimesFrame.h"
#include "editor/objecteditor/video/VideoPanelTestSupport.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/forms/vclForms.h"

namespace slm {
namespace {

using test::Narrow;

// What a window run saw, for the test around it.
struct TPanelRun {
  TVCLApplication* App = nullptr;
  TIniObject* Object = nullptr;
  bool Shown = false;
  bool Framed = false;
  bool Acted = false;
  bool Closed = false;
  TArgbColor PreviewPixel = 0;
  std::u16string Picked;
};
TPanelRun gPanelRun;

void Shoot(TFormServices* services, const char* file) {
  TRect bounds;
  services->GetBounds(bounds);
  test::Picture shot;
  test::PumpXUntil(gPanelRun.App, [&] { return !(shot = test::ScreenPicture(TRect{0, 0, 1280, 1024})).Pixels.empty(); });
  test::WritePng(test::ActualPicturePath("objecteditor", file), shot);
}

bool ShowAndWaitForFrame(TFormServices* services, const std::function<int32_t()>& frames) {
  services->HideOnClose = true;
  services->SetVisible(true);
  gPanelRun.Shown = test::PumpXUntil(gPanelRun.App, [&] { return services->GetState(kFormStateVisible); });
  gPanelRun.Framed = gPanelRun.Shown && test::PumpXUntil(gPanelRun.App, [&] { return frames() > 0; });
  return gPanelRun.Framed;
}

bool CloseWithEscape(TFormServices* services) {
  if (!test::Xdo({"key", "Escape"})) return false;
  gPanelRun.Closed = test::PumpXUntil(gPanelRun.App, [&] { return !services->GetState(kFormStateVisible); });
  return false;
}

bool RunTimesWindow(TVideoTimesComponent* panel, TFormServices* services, TFormServices*) {
  if (!ShowAndWaitForFrame(services, [panel] { return panel->FramesShown; })) return false;
  TFrameCaption* endLink = panel->Labels[1];
  TPoint at;
  endLink->ClientToScreen(endLink->TextRect().Left + 3, endLink->Height() / 2, at);
  // Counted before the click: on a loaded machine the frame of the new end may arrive while the
  // click is still being handled.
  const int32_t before = panel->FramesShown;
  if (test::MovePointerTo(gPanelRun.App, at) && test::Xdo({"click", "1"}))
    gPanelRun.Acted = test::PumpXUntil(gPanelRun.App, [&] {
      return KeyText(gPanelRun.Object, u"Duration") == u"8000";
    });
  // The preview follows the marker to the video's end.
  gPanelRun.Acted = gPanelRun.Acted && test::PumpXUntil(gPanelRun.App, [&] { return panel->FramesShown > before; });
  Shoot(services, "video_times_dialog.png");
  return CloseWithEscape(services);
}

bool RunChromaWindow(TChromakeyComponent* panel, TFormServices* services, TFormServices*) {
  if (!ShowAndWaitForFrame(services, [panel] { return panel->FramesShown; })) return false;
  TPoint pipette, target;
  panel->Pipette->ClientToScreen(panel->Pipette->Width() / 2, panel->Pipette->Height() / 2, pipette);
  // A point in the top part of the test picture's colour bars.
  panel->Preview->ClientToScreen(panel->Preview->Width() / 8, panel->Preview->Height() / 4, target);
  panel->PreviewColourAt(target, gPanelRun.PreviewPixel);
  if (test::MovePointerTo(gPanelRun.App, pipette) && test::Xdo({"mousedown", "1"}) &&
      test::MovePointerInSteps(gPanelRun.App, pipette, target, 8) && test::Xdo({"mouseup", "1"}))
    gPanelRun.Acted = test::PumpXUntil(gPanelRun.App, [&] { return KeyText(gPanelRun.Object, u"Chromakey") != u"0.1,0.5,0.5"; });
  gPanelRun.Picked = KeyText(gPanelRun.Object, u"Chromakey");
  Shoot(services, "chroma_key_dialog.png");
  return CloseWithEscape(services);
}

class VideoPanelsInX11Window : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    SLM_REQUIRE(test::HaveTools({"Xvfb", "xdotool", "xwd", "convert", "ffmpeg"}),
                "Xvfb, xdotool, xwd, ImageMagick or ffmpeg missing");
  }
  void TearDown() override {
    VideoTimesModalHook = nullptr;
    ChromakeyModalHook = nullptr;
    FinalizeVclHostForms();
    FreeDeferredControls();
    session.Stop();
    project.Reset();
    gPanelRun = TPanelRun();
    test::ControlsTest::TearDown();
  }
  // The session, the shipped English texts and a project whose video starts 2 s into a 10 s file.
  void Prepare() {
    ASSERT_TRUE(session.Start("1280x1024"));
    ASSERT_TRUE(session.StartWindows());
    InstallVclHostForms();
    test::ResetProgram();
    LoadLanguageDocuments("English", {UTF8ToWide(std::string(SLM_SOURCE_DIR) + "/data")});
    video = test::MakeTestVideo(dir, "bars.mp4", 10, 25, "320x240");
    ASSERT_FALSE(video.empty());
    project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({5000}));
    object = TIniObject::Create(project->GetSlides()->GetItem(0)->GetRootObject(), u"Video1", u"Video");
    object->WriteString(u"GUID", NewGuidText());
    object->WriteString(u"FileName", UTF8ToWide(video));
    object->WriteString(u"StartVideoTime", u"2000");
    object->WriteString(u"Duration", u"3000");
    object->WriteString(u"Chromakey", u"0.1,0.5,0.5");
    gPanelRun = TPanelRun();
    gPanelRun.App = app;
    gPanelRun.Object = object;
  }

  test::TXSession session;
  test::TempDir dir;
  std::string video;
  TRef<TSlmProject> project;
  TIniObject* object = nullptr;
};

TEST_F(VideoPanelsInX11Window, TheTimesDialogShowsTheFrameAndFollowsItsEndLink) {
  if (test::RunInXSessions({""})) return;
  Prepare();
  VideoTimesModalHook = &RunTimesWindow;
  int changes = 0;
  EXPECT_FALSE(ShowVideoTimesDialog(nullptr, object, project.Get(), nullptr, [&](TVideoTimesComponent*) { ++changes; }));
  EXPECT_TRUE(gPanelRun.Shown) << "the dialog's window never showed";
  EXPECT_TRUE(gPanelRun.Framed) << "no frame reached the preview";
  EXPECT_TRUE(gPanelRun.Acted) << "the click on the end link never moved the end";
  EXPECT_TRUE(gPanelRun.Closed) << "Esc left the dialog open";
  EXPECT_EQ(Narrow(KeyText(object, u"Duration")), "3000") << "Esc kept the change";
  EXPECT_GE(changes, 2);
}

TEST_F(VideoPanelsInX11Window, ThePipettePicksTheKeyFromTheScreen) {
  if (test::RunInXSessions({""})) return;
  Prepare();
  ChromakeyModalHook = &RunChromaWindow;
  EXPECT_FALSE(ShowChromakeyDialog(nullptr, object, project.Get(), nullptr, nullptr, 0));
  const std::string picked = Narrow(gPanelRun.Picked);
  EXPECT_TRUE(gPanelRun.Framed) << "no frame reached the preview";
  EXPECT_TRUE(gPanelRun.Acted) << "the pipette never picked";
  EXPECT_TRUE(gPanelRun.Closed) << "Esc left the dialog open";
  const TArgbColor pixel = gPanelRun.PreviewPixel;
  const TChromaKeyColour expected = ChromaKeyOfColour(RedOf(pixel), GreenOf(pixel), BlueOf(pixel));
  const TChromaKeyColour key = ParseChromaKey(UTF8ToWide(picked));
  // The screen shows the preview's own pixel there.
  EXPECT_NEAR(key.Y, expected.Y, 0.02) << picked;
  EXPECT_NEAR(key.Cb, expected.Cb, 0.02) << picked;
  EXPECT_NEAR(key.Cr, expected.Cr, 0.02) << picked;
  EXPECT_EQ(Narrow(KeyText(object, u"Chromakey")), "0.1,0.5,0.5") << "Esc kept the picked key";
}

}  // namespace
}  // namespace slm
