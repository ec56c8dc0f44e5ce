// The popup slider and an integer spin edit in a real X11 window, driven through xdotool as a user
// does. The session runs in a fresh copy of the test program with an X server of its own; the
// screenshot of the open popup goes to the build tree (editor_edits/).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "editor/controls/edits/NumberEditTestSupport.h"
#include "editor/controls/edits/kvFrameBorder.h"
#include "editor/controls/edits/kvScrollHelper.h"
#include "editor/controls/edits/kvSpinHelper.h"
#include "support/ToolTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/popups/kvFrameMediaControls.h"
#include "toolkit/popups/kvFramePopup.h"

namespace slm {
namespace {

namespace p = platform;
using test::Narrow;

// Both tests pass this name to RunTestInXSession, and a true result ends the test body there,
// before it starts a session of its own.
constexpr char kNumberEditsSessionChild[] = "SLM_NUMBER_EDITS_X_CHILD";

// Adds helpers that work in screen coordinates, since xdotool moves the real pointer rather than
// sending a control its events.
class NumberEditsInX11Window : public test::ControlsInXWindowTest {
 protected:
  bool ClickAt(const TPoint& at) {
    return test::MovePointerTo(app, at) && test::Xdo({"click", "1"});
  }
  // Part rectangles are relative to the edit, so the middle is added to the edit's own screen
  // corner: a part at 100..120 in an edit whose left is 130 gives x = 130 + 110 = 240. The index
  // must exist in Layout().Parts. Part 1 is the drop-down button of the slider edit, while the
  // spin edit has its lower button at 1 and its upper one at 2.
  static TPoint PartCentre(TFrameEdit* edit, int32_t part) {
    const TRect r = edit->Layout().Parts[part].Rect;
    const TRect e = test::ScreenRectOf(edit);
    return TPoint{e.Left + (r.Left + r.Right) / 2, e.Top + (r.Top + r.Bottom) / 2};
  }

};

TEST_F(NumberEditsInX11Window, ThePopupSliderDragsTheEditAndTheSpinButtonSteps) {
  if (test::RunTestInXSession(kNumberEditsSessionChild, "")) return;
  ASSERT_TRUE(session.Start());
  ASSERT_TRUE(session.StartWindows());
  form = New<TVclForm>();
  form->SetCaption(u"Slidemill number edits");
  form->SetBounds(TRect{100, 100, 400, 300});
  TFrameControl* root = form->RootControl();
  TFrameEdit* sliderEdit = CreateFrameEdit(root->CreateChildFrame(), nullptr);
  sliderEdit->SetBounds(TRect{20, 20, 140, 0});
  sliderEdit->SetText(u"20");
  TScrollHelper* slider = AttachEditSlider(root, sliderEdit);
  // Needed for the check during the drag, which expects the text to change while the button is
  // still down.
  slider->Live = true;
  TFrameEdit* spinEdit = CreateFrameEdit(root->CreateChildFrame(), nullptr);
  spinEdit->SetBounds(TRect{20, 120, 140, 0});
  spinEdit->SetText(u"5");
  GetSpinHelper(spinEdit, 2)->SetRange(1, 1000000, true);
  form->Show();
  p::SetActiveWindow(form->Handle());
  // The clicks go to whatever is on the screen, so the form has to be presented before the first
  // of them.
  ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0; })) << "the form never showed";

  // The spin edit's upper button, then its lower one twice.
  ASSERT_TRUE(ClickAt(PartCentre(spinEdit, 2)));
  // The click travels through the X server and comes back as events, so the text is polled while
  // messages are pumped; a direct comparison could run before the click arrives.
  ASSERT_TRUE(PumpUntil([&] { return Narrow(spinEdit->GetText()) == "6"; })) << "shows " << Narrow(spinEdit->GetText());
  ASSERT_TRUE(ClickAt(PartCentre(spinEdit, 1)));
  ASSERT_TRUE(PumpUntil([&] { return Narrow(spinEdit->GetText()) == "5"; })) << "shows " << Narrow(spinEdit->GetText());

  // The drop-down button opens the slider at the typed value.
  ASSERT_TRUE(ClickAt(PartCentre(sliderEdit, 1)));
  // Both conditions are awaited because the tracker's position and screen rectangle are read right
  // after this.
  ASSERT_TRUE(PumpUntil([&] { return slider->PopupOpen() && slider->PopupForm()->IsOpen(); })) << "no popup";
  // The text 20 on a range of 0 to 100 is 0.2 of the track.
  EXPECT_FLOAT_EQ(slider->Tracker()->Position, 0.2f);
  const TRect track = test::ScreenRectOf(slider->Tracker());
  const TRect edit = test::ScreenRectOf(sliderEdit);
  EXPECT_GE(track.Top, edit.Bottom) << "the popup lies below the edit";
  // Spans the edit and the popup together, with 10 pixels around them and 15 below.
  const TRect shotRect{std::min(edit.Left, track.Left) - 10, edit.Top - 10, std::max(edit.Right, track.Right) + 10,
                       track.Bottom + 15};
  test::Picture shot;
  // An empty picture means the grab failed, so it is tried again until pixels arrive.
  ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(shotRect)).Pixels.empty(); })) << "xwd failed";
  test::WritePng(test::ActualPicturePath("editor_edits", "popup_slider.png"), shot);

  // Dragging the thumb to the far right: the live edit follows to the maximum.
  const int32_t y = (track.Top + track.Bottom) / 2;
  // Three pixels past the thumb's left edge, so the press lands on the thumb and not beside it.
  const int32_t thumbX = track.Left + slider->Tracker()->ThumbOffset() + 3;
  ASSERT_TRUE(test::MovePointerTo(app, TPoint{thumbX, y}));
  ASSERT_TRUE(test::Xdo({"mousedown", "1"}));
  // The first move goes only a little past the middle. The button stays down, so the drag and the
  // changed text can both be seen before the release.
  ASSERT_TRUE(test::MovePointerTo(app, TPoint{(track.Left + track.Right) / 2 + 6, y}));
  ASSERT_TRUE(PumpUntil([&] { return slider->IsTracking(); })) << "the slider is not held";
  ASSERT_TRUE(PumpUntil([&] { return Narrow(sliderEdit->GetText()) != "20"; }))
      << "the edit did not follow the drag";
  // Ends 40 pixels outside the track: the drag must go on beyond the control, and the value must
  // stop at 100.
  ASSERT_TRUE(test::MovePointerTo(app, TPoint{track.Right + 40, y}));
  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return Narrow(sliderEdit->GetText()) == "100"; }))
      << "shows " << Narrow(sliderEdit->GetText());
  EXPECT_DOUBLE_EQ(slider->Value(), 100);
  EXPECT_FALSE(slider->IsTracking());
}

TEST_F(NumberEditsInX11Window, AnOwnerAskingForTheScrollBarGetsAVerticalBarFilledByItsBevel) {
  if (test::RunTestInXSession(kNumberEditsSessionChild, "")) return;
  ASSERT_TRUE(session.Start());
  ASSERT_TRUE(session.StartWindows());
  form = New<TVclForm>();
  form->SetCaption(u"Slidemill scroll bar popup");
  form->SetBounds(TRect{100, 100, 400, 400});
  TFrameControl* root = form->RootControl();
  TFrameEdit* edit = CreateFrameEdit(root->CreateChildFrame(), nullptr);
  edit->SetBounds(TRect{20, 20, 140, 0});
  edit->SetText(u"20");
  TScrollHelper* helper = AttachEditSlider(root, edit);
  // Set before the first click, so the popup already holds a scroll bar when it first opens.
  helper->ScrollerKind = kScrollerScrollBar;
  form->Show();
  p::SetActiveWindow(form->Handle());
  ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0; })) << "the form never showed";

  // First opening: the bar; a bevel put into the popup then fills it at the next opening.
  ASSERT_TRUE(ClickAt(PartCentre(edit, 1)));
  ASSERT_TRUE(PumpUntil([&] { return helper->PopupOpen() && helper->PopupForm()->IsOpen(); })) << "no popup";
  // The scroller's parent is the popup's content, which makes the bevel a sibling of the bar.
  TFrameControl* content = helper->Scroller()->Parent();
  auto* bevel = New<TFrameBorder>(content->CreateChildFrame());
  bevel->Name = "bevel";
  bevel->SetStyle(kBorderFlat);
  bevel->SetSides(kBorderAllSides);
  bevel->SetWidth(2);
  // The same button closes the open popup. Closing is needed here because the bevel is fitted at
  // an opening.
  ASSERT_TRUE(ClickAt(PartCentre(edit, 1)));
  ASSERT_TRUE(PumpUntil([&] { return !helper->PopupOpen(); }));
  ASSERT_TRUE(ClickAt(PartCentre(edit, 1)));
  ASSERT_TRUE(PumpUntil([&] { return helper->PopupOpen() && helper->PopupForm()->IsOpen(); })) << "no popup";
  // Nothing is held on the bar, yet the helper counts as tracking once this popup is open; with
  // the slider, tracking ends at the release.
  EXPECT_TRUE(helper->IsTracking());
  const TRect bar = test::ScreenRectOf(helper->Scroller());
  const TRect popup = test::ScreenRectOf(content);
  EXPECT_GE(popup.Top, test::ScreenRectOf(edit).Bottom) << "the popup lies below the edit";
  EXPECT_GT(bar.Bottom - bar.Top, 2 * (bar.Right - bar.Left)) << "the bar stands upright";
  // The bevel's frame runs round the popup's edges, the background shows inside it.
  const uint32_t frame = content->GetStyles()->WindowFrameColor & 0xFFFFFFu;
  test::Picture shot;
  // Reads whichever picture shot holds at the time, row by row, without the alpha byte. The
  // picture must not be empty, which is why the wait below tests that first.
  auto at = [&](int32_t x, int32_t y) { return shot.Pixels[static_cast<size_t>(y * shot.Width + x)] & 0xFFFFFFu; };
  // The popup can be open before it is painted, so a new picture is taken until two opposite
  // corners show the frame colour.
  ASSERT_TRUE(PumpUntil([&] {
    shot = test::ScreenPicture(popup);
    return !shot.Pixels.empty() && at(0, 0) == frame && at(shot.Width - 1, shot.Height - 1) == frame;
  })) << "the bevel does not reach the popup's corners";
  test::WritePng(test::ActualPicturePath("editor_edits", "popup_scroll_bar.png"), shot);
  // The frame is 2 pixels wide and covers columns 0 and 1, so column 3 at half height lies inside
  // it.
  EXPECT_NE(at(3, shot.Height / 2), frame) << "the bevel covers the popup";
}

}  // namespace
}  // namespace slm
