// A colour page in a real X11 window, clicked through xdotool as a user clicks it. The session runs
// in a fresh copy of the test program with an X server of its own; the screenshot goes to the build
// tree (editor_colours/).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "editor/controls/colours/kvFrameColorPage.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

namespace p = platform;

constexpr char kColorPageSessionChild[] = "SLM_COLOR_PAGE_X_CHILD";

using ColorPageInX11Window = test::FormInXWindowTest;

TEST_F(ColorPageInX11Window, TheFieldShowsThePaletteAndAClickMovesTheCaretThere) {
  if (test::RunTestInXSession(kColorPageSessionChild, "")) return;
  ASSERT_TRUE(session.Start());
  ASSERT_TRUE(session.StartWindows());
  form = New<TVclForm>();
  form->SetCaption(u"Slidemill colour page");
  form->SetBounds(TRect{100, 100, 400, 340});
  auto* page = New<TFrameColorPage>(form->RootControl()->CreateChildFrame(), kComponentHue, kColorModelHSV);
  page->SetBounds(TRect{0, 0, 216, 172});
  page->SetColor(0x336699);
  auto recorder = TRef<test::TEventRecorder>::Adopt(New<test::TEventRecorder>());
  recorder->Follow(page, {kCtlChange});
  form->Show();
  p::SetActiveWindow(form->Handle());
  ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0; })) << "the form never showed";

  TPoint origin;
  page->Palette()->ClientToScreen(0, 0, origin);
  TPoint pageOrigin;
  page->ClientToScreen(0, 0, pageOrigin);
  const TRect shotRect{pageOrigin.X, pageOrigin.Y, pageOrigin.X + page->Width(), pageOrigin.Y + page->Height()};
  test::Picture shot;
  ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(shotRect)).Pixels.empty(); })) << "xwd failed";
  test::WritePng(test::ActualPicturePath("editor_colours", "colour_page.png"), shot);
  // Away from the caret the field shows the palette's pixels (no colour management); the window's
  // way to the screen may move a channel by a level or two.
  struct Spot {
    int32_t X, Y;
  };
  const Spot spots[] = {{5, 5}, {20, 120}, {140, 140}, {70, 10}};
  TImage* image = page->Palette()->Image();
  ASSERT_NE(image, nullptr);
  for (const Spot& s : spots) {
    const int32_t sx = origin.X - pageOrigin.X + s.X, sy = origin.Y - pageOrigin.Y + s.Y;
    const uint32_t seen = shot.Pixels[static_cast<size_t>(sy * shot.Width + sx)];
    EXPECT_LE(test::ChannelDistance(seen, test::ImagePixel(image, s.X, s.Y)), 2)
        << "palette pixel " << s.X << "," << s.Y << ": " << std::hex << seen << " drawn " << test::ImagePixel(image, s.X, s.Y);
  }

  // A click in the field: the caret goes there, the page reports the user's pick, and the colour
  // picked is the pixel drawn under the caret.
  const TPoint target{100, 50};
  ASSERT_TRUE(test::Xdo({"mousemove", std::to_string(origin.X + target.X), std::to_string(origin.Y + target.Y),
                         "click", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return page->Caret()->Point() == target && !page->Caret()->Dragging(); }))
      << "the caret is at " << page->Caret()->Point().X << "," << page->Caret()->Point().Y;
  EXPECT_EQ(recorder->Codes.size(), 1u);
  EXPECT_EQ(page->PickedColor(), test::ImagePixel(image, target.X, target.Y));
}

}  // namespace
}  // namespace slm
