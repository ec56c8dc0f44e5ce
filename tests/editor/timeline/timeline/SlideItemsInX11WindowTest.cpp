// The timeline's slide items in a real X11 window, driven by xdotool as a user drives them: slide
// 3's body dragged a second right lengthens slide 2, a transition handle dragged past its slide's
// end stops at the duration with the hint box showing it, and each drag is one undo state that
// restores the saved project byte for byte. The screenshot goes to the build tree (editor_timeline/).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/timeline/timeline/kvSlmTimeline.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/ThemedControlServices.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

namespace p = platform;

// Handed to RunTestInXSession; when that returns true the test body returns at once, before it
// touches the session.
constexpr char kSlideItemsSessionChild[] = "SLM_SLIDE_ITEMS_X_CHILD";

// Holds the project and the thumbnails by counted references, while the timeline is a plain
// pointer that TearDown must free itself.
class SlideItemsInX11Window : public test::FormInXWindowTest {
 protected:
  // The order matters: the timeline goes first, while the thumbnails its callback lends out still
  // exist, and the project stops being the active one before this fixture drops its reference.
  void TearDown() override {
    if (timeline) timeline->Free();
    timeline = nullptr;
    test::FormInXWindowTest::TearDown();
    SetActiveProject(nullptr);
    thumbnails.clear();
    project = nullptr;
  }
  // Durations in milliseconds joined by single spaces, so one string comparison covers the whole
  // project and a failure prints all the values.
  std::string Durations() {
    std::string text;
    for (int32_t i = 0; i < project->GetSlides()->GetCount(); ++i)
      text += (i ? " " : "") + std::to_string(project->GetSlides()->GetItem(i)->GetDuration());
    return text;
  }
  // Leaves the button down, so each Press needs a later mouseup or the next drag would start with
  // the button still held.
  static bool Press(const TPoint& at) {
    return test::Xdo({"mousemove", std::to_string(at.X), std::to_string(at.Y), "mousedown", "1"});
  }
  static bool MoveTo(const TPoint& at) { return test::Xdo({"mousemove", std::to_string(at.X), std::to_string(at.Y)}); }
  std::string Text() { return test::SavedProjectText(project.Get()); }

  TRef<TSlmProject> project;
  std::vector<TRef<TImage>> thumbnails;
  TSlmTimeline* timeline = nullptr;
};

TEST_F(SlideItemsInX11Window, ABodyAndATransitionHandleDraggedWithTheMouseRetimeTheSlides) {
  if (test::RunTestInXSession(kSlideItemsSessionChild, "")) return;
  ASSERT_TRUE(session.Start());
  ASSERT_TRUE(session.StartWindows());
  InstallThemedControls();
  test::ResetProgram();
  // The slides start at 0, 3000, 5000 and 9000 ms, which at 0.05 px/ms puts slide 3 from x 250 to
  // 450.
  project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({3000, 2000, 4000, 5000}));
  TSlmUndo* undo = InstallSlmUndo(project.Get());
  SetActiveProject(project.Get());
  const TArgbColor colours[] = {0xFFD04040u, 0xFF40A040u, 0xFF4060D0u, 0xFFD0A020u};
  for (TArgbColor colour : colours) {
    TSysBitmap* bitmap = CreateSysBitmap(160, 90, FormatR8G8B8);
    bitmap->FillRect(TRect{0, 0, 160, 90}, colour);
    bitmap->FillRect(TRect{60, 30, 100, 60}, 0xFFFFFFFFu);
    thumbnails.push_back(TRef<TImage>::Adopt(ImageFromBitmap(bitmap, true, u"")));
  }
  form = New<TVclForm>();
  form->SetCaption(u"Slidemill timeline");
  form->SetBounds(TRect{100, 100, 1000, 380});
  timeline = New<TSlmTimeline>(form->RootControl()->CreateChildFrame(), nullptr);
  timeline->SetBounds(TRect{0, 0, 880, 240});
  // Lends the image without giving up ownership, and answers null for an index with no thumbnail.
  timeline->OnGetThumbnail = [this](int32_t index) {
    return index >= 0 && index < static_cast<int32_t>(thumbnails.size()) ? thumbnails[index].Get() : nullptr;
  };
  timeline->SetShowSlideNumbers(true);
  timeline->SetScale(0.05);  // 50 pixels a second
  form->Show();
  p::SetActiveWindow(form->Handle());
  // The screen coordinates and the xdotool input below need the window to be up, so the test waits
  // for its first present.
  ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0; })) << "the form never showed";
  const std::string opened = Text();
  const int32_t states = undo->GetStateCount();

  // Slide 3's body a second (50 pixels) right.
  const TRect third = test::ScreenRectOf(timeline->GetSlideItem(2));
  // Slide 3 is 200 pixels wide, so 40 pixels in from its left end lands on the body and clear of
  // both edges.
  const TPoint body{third.Left + 40, (third.Top + third.Bottom) / 2};
  ASSERT_TRUE(Press(body));
  // The input arrives through the X server at its own pace, so the press must have been handled
  // before the moves are sent.
  ASSERT_TRUE(PumpUntil([&] { return timeline->GetSlideItem(2)->DragMode == kTrackDragMove; }));
  for (int32_t dx : {10, 30, 50}) ASSERT_TRUE(MoveTo(TPoint{body.X + dx, body.Y}));
  ASSERT_TRUE(PumpUntil([&] { return test::ScreenRectOf(timeline->GetSlideItem(2)).Left == third.Left + 50; }))
      << "the item did not follow the mouse";
  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  // Slide 2 grows from 2000 to 3000 ms while the others keep their lengths, so slide 3 starts at
  // 3000 + 3000 = 6000.
  ASSERT_TRUE(PumpUntil([&] { return Durations() == "3000 3000 4000 5000"; })) << "durations " << Durations();
  EXPECT_EQ(project->GetSlides()->GetItem(2)->GetStartTime(), 6000);
  EXPECT_EQ(undo->GetStateCount(), states + 1);
  const std::string moved = Text();

  // Slide 2's transition handle far past the slide's end stops at its duration (3000 ms now).
  TSlideItem* second = timeline->GetSlideItem(1);
  // Fetched after the first drag's commit, which lays the items out again from the new times.
  ASSERT_TRUE(second->TransitionEditable);
  const TRect bar = second->ComputeTransitionBar();
  TPoint handle;
  // The handle is at the bar's right end; 2 pixels below the bar's top keeps the press inside the
  // strip.
  second->ClientToScreen(bar.Right, bar.Top + 2, handle);
  ASSERT_TRUE(Press(handle));
  ASSERT_TRUE(PumpUntil([&] { return timeline->GetSlideItem(1)->TransitionDragging; }));
  ASSERT_TRUE(MoveTo(TPoint{handle.X + 100, handle.Y}));
  // 400 pixels stand for 8000 ms, far beyond the 3000 ms slide, so the value can reach 3000 only
  // by being held there.
  ASSERT_TRUE(MoveTo(TPoint{handle.X + 400, handle.Y}));
  ASSERT_TRUE(PumpUntil([&] { return timeline->GetSlideItem(1)->TransitionDuration == 3000; }))
      << "shows " << timeline->GetSlideItem(1)->TransitionDuration;
  ASSERT_NE(timeline->GetSlideItem(1)->Hint, nullptr);
  EXPECT_EQ(WideToUTF8(timeline->GetSlideItem(1)->Hint->Caption), "3.000");
  // The picture is taken before the button is released, so that it shows the hint box.
  const TRect shotRect = test::ScreenRectOf(timeline);
  test::Picture shot;
  ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(shotRect)).Pixels.empty(); })) << "xwd failed";
  test::WritePng(test::ActualPicturePath("editor_timeline", "slide_items.png"), shot);
  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  // Until here 3000 was only what the item showed; the release writes it to the slide.
  ASSERT_TRUE(PumpUntil([&] { return project->GetSlides()->GetItem(1)->GetTransitionDuration() == 3000; }));
  EXPECT_EQ(undo->GetStateCount(), states + 2);

  // Each drag is one undo state.
  ASSERT_TRUE(undo->Undo());
  // Undo goes back newest first: this step takes back the transition and gives the text saved
  // between the two drags, the next takes back the body drag.
  EXPECT_EQ(Text(), moved);
  ASSERT_TRUE(undo->Undo());
  EXPECT_EQ(Text(), opened);
  EXPECT_EQ(Durations(), "3000 2000 4000 5000");
}

}  // namespace
}  // namespace slm
