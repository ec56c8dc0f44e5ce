// The slide list in a real X11 window under openbox, its slides dragged by xdotool as a user drags
// them: a move is one undo state that undoes byte for byte, a block dropped on itself commits
// nothing, Escape cancels a drag without deleting, a drag released outside deletes, and files
// dragged from another control become slides at the caret. A screenshot of the drag gap is kept in
// SLM_SCREENSHOT_DIR when set.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "editor/filebrowser/dragdrop/DragDropTestSupport.h"
#include "editor/filebrowser/dragdrop/kvDragDrop.h"
#include "editor/filebrowser/lists/ListViewTestFixture.h"
#include "editor/timeline/slidelist/ListViewTestSupport.h"
#include "editor/timeline/slidelist/SlideViewTestSupport.h"
#include "editor/timeline/slidelist/kvDragDropSlideView2.h"
#include "editor/timeline/slidelist/kvSlmSlideView.h"
#include "platform/window/WindowLayer.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/layout/kvSlmSelectionTheme.h"

namespace slm {
namespace {

namespace p = platform;

constexpr TArgbColor kBackground = 0xFFF4F4F4u;

class SlideListInX11Window : public test::SlideViewFixture<test::ControlsInXWindowTest> {
 protected:
  void SetUp() override {
    SlideViewFixture::SetUp();
    mSelection = SelectionCreator;
    InstallSlmSelectionTheme();
  }
  void TearDown() override {
    CancelFrameDrag(nullptr);
    if (view) view->Free();
    view = nullptr;
    FreeDeferredControls();
    SlideViewFixture::TearDown();
    FinalizeSlmSelectionTheme();
    SelectionCreator = mSelection;
  }
  // Six slides in wrapped rows, their thumbnails drawn; below the list a panel that drags files.
  void OpenWindow() {
    ASSERT_TRUE(session.Start("1024x768"));
    ASSERT_TRUE(session.StartWindows());
    OpenProject({1000, 2000, 3000, 4000, 5000, 6000});
    form = New<TVclForm>();
    form->SetCaption(u"Slidemill slide list");
    form->SetBounds(TRect{100, 100, 900, 520});
    MakeView(form->RootControl(), TRect{0, 0, 800, 330}, TPoint{150, 130});
    view->SetVerticalLayout(true);
    view->SetBackgroundColor(kBackground);
    RenderAll();
    files = New<test::TDragSourcePanel>(form->RootControl()->CreateChildFrame(),
                                        std::vector<std::u16string>{u"/pictures/sea.jpg", u"/pictures/sky.png"});
    files->SetBounds(TRect{20, 350, 220, 400});
    form->Show();
    p::SetActiveWindow(form->Handle());
    ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0; })) << "the window never showed";
    ASSERT_GE(view->Count(), 6);
  }
  TPoint Centre(int32_t index) { return test::ItemCentre(view, index); }
  // A point that inserts before the item (the count: after the last item).
  TPoint GapPoint(int32_t gap) {
    const bool end = gap >= view->Count();
    TFrameControl* item = view->Items(end ? view->Count() - 1 : gap);
    return ScreenOf(item, end ? item->Width() - 10 : 10, item->Height() / 2);
  }
  // Presses on the item and moves, in steps as a hand moves, to the goal; the list drags.
  void DragFrom(TPoint press, TPoint goal, bool fromList = true) {
    ASSERT_TRUE(test::MovePointerTo(app, press));
    ASSERT_TRUE(test::Xdo({"mousedown", "1"}));
    if (fromList) {
      ASSERT_TRUE(PumpUntil([&] { return view->Action() == lvaPressed; })) << "the press never reached the list";
    }
    ASSERT_TRUE(test::MovePointerTo(app, TPoint{press.X + 12, press.Y + 4}));
    ASSERT_TRUE(PumpUntil([&] { return GetDragDropManager()->Dragging(); })) << "the drag never started";
    for (int32_t step = 1; step <= 4; ++step) {
      const TPoint at{press.X + (goal.X - press.X) * step / 4, press.Y + (goal.Y - press.Y) * step / 4};
      ASSERT_TRUE(test::MovePointerTo(app, at)) << "step " << step;
    }
  }
  bool Release() {
    return test::Xdo({"mouseup", "1"}) && PumpUntil([&] {
             return !GetDragDropManager()->Dragging() && view->Action() == lvaNone;
           });
  }
  std::string Order() {
    std::string s;
    for (TSlmSlideItem* item : ItemsInOrder()) s += char('0' + (std::find(start.begin(), start.end(), item) - start.begin()));
    return s;
  }

  test::TDragSourcePanel* files = nullptr;
  std::vector<TSlmSlideItem*> start;

 private:
  TSelectionCreator mSelection = nullptr;
};

TEST_F(SlideListInX11Window, DraggedSlidesMoveInOneUndoStateThatRestoresTheProjectByteForByte) {
  if (test::RunInXSessions({"openbox"})) return;
  OpenWindow();
  start = ItemsInOrder();
  SelectSlides({1, 2});
  ASSERT_EQ(test::SelectionText(view), "1,2");
  const std::string before = test::SavedProjectText(project.Get());
  const int32_t states = undo->GetStateCount();

  DragFrom(Centre(1), GapPoint(5));
  TDragDropHelper_SlideView* helper = view->DropHelper();
  ASSERT_TRUE(PumpUntil([&] { return helper->GapIndex() == 5 && helper->Caret() != nullptr; }))
      << "the gap never opened at 5 (" << helper->GapIndex() << ")";
  // The items from the gap on glide aside over the animation's time; the caret's dashes are black
  // on the screen.
  TPoint aside, stays;
  ASSERT_TRUE(PumpUntil([&] {
    clock.Advance(20);
    view->Selections(5)->GetPosition(aside);
    return aside.X == helper->GapWidth;
  })) << "the item after the gap never moved aside (" << aside.X << ")";
  view->Selections(4)->GetPosition(stays);
  EXPECT_EQ(stays.X, 0) << "the item before it stays home";
  const TRect shot = test::ScreenRectOf(view);
  const TPoint caret = ScreenOf(helper->Caret(), 0, 2);
  test::Picture picture;
  ASSERT_TRUE(PumpUntil([&] {
    picture = test::ScreenPicture(shot);
    if (picture.Pixels.empty()) return false;
    const size_t at = static_cast<size_t>((caret.Y - shot.Top) * (shot.Right - shot.Left) + caret.X - shot.Left);
    return (picture.Pixels[at] & 0xFFFFFFu) == 0;
  })) << "the caret never showed on the screen";
  if (const char* dir = std::getenv("SLM_SCREENSHOT_DIR"))
    test::WritePng(std::string(dir) + "/slide_list_drag_gap.png", picture);

  ASSERT_TRUE(Release());
  EXPECT_EQ(undo->GetStateCount(), states + 1) << "one undo state";
  EXPECT_EQ(Order(), "034125");
  EXPECT_EQ(helper->Caret(), nullptr) << "the feedback went with the drop";
  EXPECT_EQ(Slides()->GetItem(3)->GetDuration(), 2000);
  ASSERT_TRUE(undo->Undo());
  EXPECT_EQ(test::SavedProjectText(project.Get()), before);
  EXPECT_EQ(Order(), "012345");
}

TEST_F(SlideListInX11Window, ABlockDroppedOnItselfCommitsNothing) {
  if (test::RunInXSessions({"openbox"})) return;
  OpenWindow();
  start = ItemsInOrder();
  SelectSlides({1, 2});
  const std::string before = test::SavedProjectText(project.Get());
  const int32_t states = undo->GetStateCount();
  // Right after the block: the same place.
  DragFrom(Centre(1), GapPoint(3));
  ASSERT_TRUE(PumpUntil([&] { return GetDragDropManager()->Target() == view->DropHelper(); }));
  EXPECT_EQ(view->DropHelper()->Caret(), nullptr) << "no caret where nothing would move";
  ASSERT_TRUE(Release());
  EXPECT_EQ(undo->GetStateCount(), states);
  EXPECT_EQ(Order(), "012345");
  EXPECT_EQ(test::SavedProjectText(project.Get()), before);
}

TEST_F(SlideListInX11Window, EscapeDuringADragDeletesNothingAndAReleaseOutsideDeletes) {
  if (test::RunInXSessions({"openbox"})) return;
  OpenWindow();
  SelectSlides({4});
  const int32_t states = undo->GetStateCount();
  const TPoint outside = ScreenOf(form->RootControl(), 600, 380);
  DragFrom(Centre(4), outside);
  ASSERT_TRUE(PumpUntil([&] { return GetDragDropManager()->DragWindow() != nullptr; }))
      << "no picture of the slides follows the mouse outside the list";
  ASSERT_TRUE(test::Xdo({"key", "Escape"}));
  ASSERT_TRUE(PumpUntil([&] { return !GetDragDropManager()->Dragging(); })) << "Escape never ended the drag";
  ASSERT_TRUE(Release());
  EXPECT_EQ(Slides()->GetCount(), 6);
  EXPECT_EQ(view->Count(), 6);
  EXPECT_EQ(undo->GetStateCount(), states);
  EXPECT_EQ(view->DragForm(), nullptr);

  SelectSlides({4});
  EXPECT_TRUE(PumpUntil([&] { return SDL_GetKeyboardFocus() == session.Host()->SdlWindowOf(form->Handle()); }))
      << "the list's window lost the focus";
  // Elsewhere on the item: a second press on the same spot would be a double click.
  DragFrom(ScreenOf(view->Items(4), 12, view->Items(4)->Height() / 2), outside);
  ASSERT_TRUE(Release());
  EXPECT_EQ(Slides()->GetCount(), 5) << "dragged away from the list";
  EXPECT_EQ(view->Count(), 5);
  EXPECT_EQ(undo->GetStateCount(), states + 1);
}

TEST_F(SlideListInX11Window, FilesDraggedOntoTheListBecomeSlidesAtTheCaret) {
  if (test::RunInXSessions({"openbox"})) return;
  OpenWindow();
  form->RootControl()->SetFocusedChild(files);
  DragFrom(ScreenOf(files, 40, 25), GapPoint(2), false);
  ASSERT_TRUE(PumpUntil([&] { return view->DropHelper()->GapIndex() == 2; })) << "the gap never opened at 2";
  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return !added.empty(); })) << "the files never reached the panel's handler";
  EXPECT_EQ(added[0].Time, -1);
  EXPECT_EQ(added[0].Index, 2);
  EXPECT_EQ(added[0].Files, (std::vector<std::u16string>{u"/pictures/sea.jpg", u"/pictures/sky.png"}));
}

}  // namespace
}  // namespace slm
