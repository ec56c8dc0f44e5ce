// The slide list's drop helper on a plain virtual list view in a real X11 window: files dragged by
// xdotool from a panel beside the list open a gap with the caret where they would land, the release
// hands them to the drop action at that index, and Escape ends a drag with nothing dropped. A
// screenshot of the gap goes to the build tree (editor_timeline/) for a look.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/filebrowser/dragdrop/DragDropTestSupport.h"
#include "editor/filebrowser/dragdrop/kvSlideAnimation.h"
#include "editor/filebrowser/lists/ListViewX11Fixture.h"
#include "editor/timeline/slidelist/ListViewTestSupport.h"
#include "editor/timeline/slidelist/kvDragDropSlideView2.h"
#include "editor/timeline/slidelist/kvListView2.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"

namespace slm {
namespace {

class SlideListDropInX11Window : public test::ListViewInX11Fixture<TVirtualListView> {
 protected:
  void TearDown() override {
    CancelFrameDrag(nullptr);
    test::ListViewInX11Fixture<TVirtualListView>::TearDown();
  }
  // The point at the fraction of the item's width, halfway down.
  TPoint At(int32_t index, double fraction) const {
    TFrameControl* c = view->Items(index);
    TPoint p;
    c->ClientToScreen(static_cast<int32_t>(c->Width() * fraction), c->Height() / 2, p);
    return p;
  }
  int32_t OffsetOf(int32_t index) const {
    TItemMoveHelper* h = FindItemMoveAnimationHelper(view->Selections(index));
    if (h == nullptr) return 0;
    TPoint at;
    view->Selections(index)->GetPosition(at);
    return at.X - h->Home.X;
  }
  // Presses on the source, moves past its threshold and on in steps to the goal.
  void DragTo(const TPoint& goal) {
    // A second press near the first in a short time would be a double click, which starts no drag.
    clock.Advance(2000);
    const TRect from = test::ScreenRectOf(source);
    const TPoint press{(from.Left + from.Right) / 2, from.Top + 30 + 40 * source->Starts};
    ASSERT_TRUE(test::MovePointerTo(app, press));
    ASSERT_TRUE(test::Xdo({"mousedown", "1"}));
    ASSERT_TRUE(PumpUntil([&] { return !source->Mouse.empty() && source->Mouse.back().Kind == kMouseDown; })) << [&] {
      std::string kinds;
      for (const auto& m : source->Mouse) kinds += std::to_string(m.Kind);
      return kinds;
    }();
    const int32_t starts = source->Starts;
    ASSERT_TRUE(test::MovePointerTo(app, TPoint{press.X - 10, press.Y}));
    ASSERT_TRUE(PumpUntil([&] { return source->Starts == starts + 1; })) << "the drag never started";
    ASSERT_TRUE(test::MovePointerInSteps(app, press, goal, 4));
  }
  // Pumps with the fake clock moving on, so that the items' moves run.
  template <class F>
  bool RunUntil(F done) {
    return PumpUntil([&] {
      clock.Advance(20);
      return done();
    });
  }

  test::TDragSourcePanel* source = nullptr;
  TDragDropHelper_SlideView* helper = nullptr;
};

TEST_F(SlideListDropInX11Window, FilesDraggedOverTheListOpenAGapAndLandAtTheCaret) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(OpenView(u"Slidemill slide drop", TRect{100, 100, 800, 420}, TRect{0, 0, 560, 300}, 0xFFF4F4F4,
                       TPoint{100, 80}));
  view->BeginUpdate();
  for (int32_t i = 0; i < 8; ++i) {
    auto* item = New<test::TTestPanel>(view->CreateChildFrame(),
                                       0xFF000000u | static_cast<uint32_t>(0x305070 + i * 0x101008));
    item->SetTabStop(false);
    item->SetBounds(TRect{0, 0, 100, 80});
    view->InsertItem(i, item);
  }
  view->EndUpdate(0);
  for (int32_t i = 0; i < 8; ++i) view->SetSelected(i, false);
  source = New<test::TDragSourcePanel>(form->RootControl()->CreateChildFrame(),
                                       std::vector<std::u16string>{u"one.jpg", u"two.png"});
  source->SetBounds(TRect{580, 20, 680, 200});
  std::vector<int32_t> droppedAt;
  std::vector<std::u16string> names;
  helper = AttachSlideListDropHelper(
      view, GetDragDropManager(),
      [&](TDragDropData* data, TMouseData* mouse) {
        droppedAt.push_back(view->InsertIndexAt(mouse->ScreenPt));
        names = test::NamesIn(data->FindFormat(DragDropFileList, kDragDropKindFiles));
      },
      [](TDragDropData* data, TMouseData*) { return data->FindFormat(DragDropFileList, kDragDropKindFiles) ? 1 : 0; });
  ASSERT_TRUE(ShowForm()) << "the form never showed";
  ASSERT_EQ(view->GetItemRect(5).Top, view->GetItemRect(6).Top) << "a second row from item 5";

  // Over the right half of item 6: the gap opens before item 7, in the second row only.
  DragTo(At(6, 0.8));
  ASSERT_TRUE(RunUntil([&] { return helper->GapIndex() == 7 && OffsetOf(7) == 4; }))
      << "gap " << helper->GapIndex() << ", item 7 moved by " << OffsetOf(7);
  ASSERT_NE(helper->Caret(), nullptr);
  EXPECT_TRUE(helper->Caret()->IsVisible());
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(OffsetOf(i), 0) << i;
  TPoint caret;
  helper->Caret()->ClientToScreen(0, 0, caret);
  const TRect item7 = test::ScreenRectOf(view->Items(7));
  EXPECT_GT(caret.X, test::ScreenRectOf(view->Items(6)).Right);
  EXPECT_LT(caret.X, item7.Left);
  const TRect shotRect = test::ScreenRectOf(view);
  test::Picture shot;
  ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(shotRect)).Pixels.empty(); })) << "xwd failed";
  test::WritePng(test::ActualPicturePath("editor_timeline", "slide_list_drop_gap.png"), shot);
  // The caret's dashes are black on the list's background.
  const auto rgb = [&](int32_t x, int32_t y) {
    return shot.Pixels[static_cast<size_t>((y - shotRect.Top) * shot.Width + (x - shotRect.Left))] & 0xFFFFFFu;
  };
  EXPECT_EQ(rgb(caret.X, caret.Y + 1), 0u) << "the first dash";
  EXPECT_NE(rgb(caret.X, caret.Y + 4), 0u) << "the first gap";

  // The release drops the files at the caret's index and takes the feedback away.
  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  ASSERT_TRUE(RunUntil([&] { return !droppedAt.empty() && OffsetOf(7) == 0; }));
  EXPECT_EQ(droppedAt, std::vector<int32_t>{7});
  EXPECT_EQ(names, (std::vector<std::u16string>{u"one.jpg", u"two.png"}));
  EXPECT_EQ(helper->Caret(), nullptr);

  // Escape during a drag (the keys reach the drag through the focused source): the gap closes and
  // nothing is dropped.
  source->SetFocus();
  DragTo(At(2, 0.2));
  ASSERT_TRUE(RunUntil([&] { return helper->GapIndex() == 2 && OffsetOf(2) == 4; }))
      << "gap " << helper->GapIndex() << ", item 2 moved by " << OffsetOf(2) << ", dragging "
      << GetDragDropManager()->Dragging() << ", starts " << source->Starts;
  ASSERT_TRUE(test::Xdo({"key", "Escape"}));
  ASSERT_TRUE(RunUntil([&] { return !GetDragDropManager()->Dragging() && OffsetOf(2) == 0; }));
  EXPECT_EQ(helper->Caret(), nullptr);
  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  ASSERT_TRUE(test::MovePointerTo(app, At(3, 0.5)));
  EXPECT_EQ(droppedAt.size(), 1u) << "Escape drops nothing, nor does the release after it";
  EXPECT_EQ(helper->GapIndex(), -1);
}

}  // namespace
}  // namespace slm
