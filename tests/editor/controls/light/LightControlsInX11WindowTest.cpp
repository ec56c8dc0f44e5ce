// The light controls in a real X11 window, as a file dialog's preview holds them: a panel with a
// label and a picture panel. The screen shows the label's text and the picture fitted and centred
// on the button face; a screenshot goes to the build tree (light/).
#include <gtest/gtest.h>

#include <string>

#include "editor/controls/light/winLightControls.h"
#include "foundation/text/kvUTF8.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "support/FileTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"

namespace slm::light {
namespace {

namespace p = platform;

class LightControlsInX11Window : public test::ControlsInXWindowTest {
 protected:
  // Children go before their parent: the picture and the label live in the panel, and the panel in
  // the form. The window class is removed once the three controls are released, and the form is
  // left to the base class.
  void TearDown() override {
    image.Reset();
    label.Reset();
    panel.Reset();
    RemoveStaticWindowClass();
    test::ControlsInXWindowTest::TearDown();
  }

  test::TempDir dir;
  TRef<TWinPanel> panel;
  TRef<TWinLabel> label;
  TRef<TImagePanel> image;
};

TEST_F(LightControlsInX11Window, APreviewPanelShowsItsLabelAndThePictureFittedOnTheFace) {
  if (test::RunInXSessions({"openbox"})) return;
  const std::string picture = dir / "wide.png";
  bool ok = false;
  // The test makes its own picture, 400 x 100 in one flat colour, so any pixel of it can be
  // recognised on the screen.
  test::RunOutput({"convert", "-size", "400x100", "xc:#c81e28", picture}, &ok);
  ASSERT_TRUE(ok) << "convert failed";

  ASSERT_TRUE(session.Start("800x600"));
  ASSERT_TRUE(session.StartWindows());
  // Comes before the first Create, as the counterpart of the removal in TearDown.
  InstallStaticWindowClass();
  form = New<TVclForm>();
  form->SetCaption(u"Slidemill preview");
  form->SetBounds(TRect{40, 40, 440, 340});
  form->Show();
  p::SetActiveWindow(form->Handle());
  ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0; })) << "the form never showed";

  panel = MakeRef<TWinPanel>();
  // The panel is a child of the form's window, and the label and the picture panel are children of
  // the panel, so their bounds are relative to it.
  panel->Create(form->Handle());
  panel->SetBounds(TRect{10, 10, 230, 160});
  panel->Show(1);
  label = MakeRef<TWinLabel>();
  label->Create(panel->Handle());
  label->SetBounds(TRect{10, 5, 210, 20});
  label->SetText(u"400 x 100");
  label->Show(1);
  image = MakeRef<TImagePanel>();
  image->Create(panel->Handle());
  image->SetBounds(TRect{10, 30, 210, 130});
  image->Show(1);
  ASSERT_TRUE(image->LoadFromFile(UTF8ToWide(picture)));

  // The picture panel's client on the screen: 200 x 100 holding the picture at 200 x 50.
  TPoint origin;
  ASSERT_TRUE(p::ClientToScreen(image->Handle(), origin));
  TPoint labelOrigin;
  ASSERT_TRUE(p::ClientToScreen(label->Handle(), labelOrigin));
  test::Picture shot;
  const TRect area{origin.X, origin.Y, origin.X + 200, origin.Y + 100};
  // Waits for the pixel in the middle, row 50 and column 100. The top byte is masked off so that
  // only the colour counts.
  const bool shown = PumpUntil([&] {
    shot = test::ScreenPicture(area);
    return !shot.Pixels.empty() && (shot.Pixels[50 * 200 + 100] & 0xFFFFFF) == 0xC81E28;
  });
  // Written before the check on shown, so a run in which the picture never appeared still leaves a
  // screenshot to look at.
  if (!shot.Pixels.empty()) {
    TPoint panelOrigin;
    p::ClientToScreen(panel->Handle(), panelOrigin);
    test::WritePng(test::ActualPicturePath("light", "preview_panel.png"),
                   test::ScreenPicture(TRect{panelOrigin.X, panelOrigin.Y, panelOrigin.X + 220, panelOrigin.Y + 150}));
  }
  ASSERT_TRUE(shown) << "the picture never showed";
  // The width limits the fit: 400 x 100 becomes 200 x 50, centred with (100 - 50) / 2 = 25 rows
  // above and below. Row 10 is therefore background and serves as the reference colour for the
  // edges.
  const uint32_t face = shot.Pixels[10 * 200 + 100] & 0xFFFFFF;
  EXPECT_NE(face, 0xC81E28u) << "the band above the picture is not the face";
  // Rows 25 and 74 are the first and last of the picture, and 24 and 75 just outside it, so a
  // shift by a single row fails.
  for (int32_t y : {25, 74}) EXPECT_EQ(shot.Pixels[y * 200 + 100] & 0xFFFFFF, 0xC81E28u) << "row " << y;
  for (int32_t y : {24, 75}) EXPECT_EQ(shot.Pixels[y * 200 + 100] & 0xFFFFFF, face) << "row " << y;

  const test::Picture text = test::ScreenPicture(TRect{labelOrigin.X, labelOrigin.Y, labelOrigin.X + 200, labelOrigin.Y + 15});
  int32_t dark = 0;
  // A pixel counts as dark when all three channels are below 100. Asking for more than 10 of them
  // proves that text is there without tying the test to the shapes of a font.
  for (uint32_t px : text.Pixels) dark += ((px >> 16) & 255) < 100 && ((px >> 8) & 255) < 100 && (px & 255) < 100;
  EXPECT_GT(dark, 10) << "the label's text does not show";
}

}  // namespace
}  // namespace slm::light
