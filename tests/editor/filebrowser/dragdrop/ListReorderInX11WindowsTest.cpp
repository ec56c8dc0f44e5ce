// Rows of a list box in a real X11 window under openbox, dragged by xdotool as a user drags them:
// the ghost follows the pointer over a gap on the screen and the release reorders the rows; a
// rubber band drawn on the box's empty space selects the rows it touches.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "editor/filebrowser/dragdrop/kvDragDropFrameList.h"
#include "platform/sdl/SdlEventBackend.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/layout/kvFrameSelection.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

namespace p = platform;

class ListReorderInX11Windows : public test::FormInXWindowTest {
 protected:
  bool MoveTo(const TPoint& at) { return test::Xdo({"mousemove", std::to_string(at.X), std::to_string(at.Y)}); }
  // A form with a list box of the five names, shown and where the tree places it.
  TFrameListBox* ShowListForm() {
    form = New<TVclForm>();
    form->SetCaption(u"Slidemill playlist");
    form->SetBounds(TRect{100, 100, 400, 400});
    TFrameListBox* box = CreateFrameListBox(form->RootControl()->Frame(), "playlist");
    box->SetBounds(TRect{10, 10, 250, 270});
    box->List->MultiSelect = true;
    for (const char16_t* name : {u"Alpha", u"Bravo", u"Charlie", u"Delta", u"Echo"}) box->List->AddItem(name);
    form->Show();
    p::SetActiveWindow(form->Handle());
    if (!PumpUntil([&] { return session.Host()->Presents() > 0; })) {
      ADD_FAILURE() << "the form never showed";
      return nullptr;
    }
    // The window is where the tree thinks it is once the screen shows the box's empty white end
    // there, within the form's face.
    const TArgbColor white = 0xFF000000u | box->GetStyles()->WindowColor;
    auto screenPixel = [](int32_t x, int32_t y) {
      const test::Picture one = test::ScreenPicture(TRect{x, y, x + 1, y + 1});
      return one.Pixels.empty() ? 0u : one.Pixels[0];
    };
    if (!PumpUntil([&] {
          const TRect r = test::ScreenRectOf(box);
          return screenPixel(r.Left + 1, r.Bottom - 2) == white && screenPixel(r.Left - 2, r.Bottom + 2) != white;
        })) {
      ADD_FAILURE() << "the box never showed where the tree places it";
      return nullptr;
    }
    return box;
  }
  static std::string Order(TFrameList* list) {
    std::string s;
    for (int32_t i = 0; i < list->Count(); ++i) s += static_cast<char>(list->GetItem(i)->Caption()->Text[0]);
    return s;
  }

};

TEST_F(ListReorderInX11Windows, BravoAndCharlieDraggedBelowDeltaLandThere) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(session.Start("1024x768"));
  ASSERT_TRUE(session.StartWindows());
  p::TSdlWindowHost* host = session.Host();
  TFrameListBox* box = ShowListForm();
  ASSERT_NE(box, nullptr);
  TFrameList* list = box->List;
  TDragDropFrameListHelper* helper = GetDragDropListHelper(list, box);
  bool cancelled = true;
  helper->OnDragEnd = [&](TFrameListItem*, bool c) { cancelled = c; };
  list->SetFocusedChild(list->GetItem(1));
  list->GetItem(2)->SetSelected(true);
  ASSERT_TRUE(PumpUntil([&] { return host->Presents() > 1; }));

  TFrameListItem* bravo = list->GetItem(1);
  const int32_t h = bravo->Height();
  const TPoint press = test::CentreOf(test::ScreenRectOf(bravo));
  ASSERT_TRUE(test::MovePointerTo(app, press));
  ASSERT_TRUE(test::Xdo({"mousedown", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return helper->State() == TDragDropFrameListHelper::kPressed; }));
  // In steps, as a hand moves: past the threshold, then a row down, just past Delta's middle as it
  // stands once Bravo and Charlie are lifted.
  ASSERT_TRUE(MoveTo(TPoint{press.X, press.Y + 6}));
  ASSERT_TRUE(PumpUntil([&] { return helper->State() == TDragDropFrameListHelper::kDragging; }));
  const TPoint target{press.X, press.Y + h + 2};
  ASSERT_TRUE(MoveTo(TPoint{press.X, press.Y + h / 2}));
  ASSERT_TRUE(MoveTo(target));
  ASSERT_TRUE(PumpUntil([&] {
    TPoint cursor;
    return p::GetCursorPos(cursor) && cursor == target && helper->DropIndex() == 4;
  })) << "drop index " << helper->DropIndex();
  ASSERT_NE(helper->Ghost(), nullptr);
  EXPECT_FALSE(bravo->IsVisible());
  EXPECT_FALSE(list->GetItem(2)->IsVisible());

  // On the screen: the ghost in the selection colour under the pointer over the gap below Delta,
  // Echo after it.
  const TRect ghost = test::ScreenRectOf(helper->Ghost());
  const TRect delta = test::ScreenRectOf(list->GetItem(3));
  const TRect echo = test::ScreenRectOf(list->GetItem(4));
  ASSERT_EQ(echo.Top - delta.Bottom, h) << "the gap";
  ASSERT_EQ(ghost.Top, delta.Bottom + 2);
  const TRect shot = test::ScreenRectOf(box);
  const TArgbColor highlight = 0xFF000000u | box->GetStyles()->HighlightColor;
  const TArgbColor empty = 0xFF000000u | box->GetStyles()->WindowColor;
  auto px = [&](const test::Picture& pic, int32_t x, int32_t y) {
    return pic.Pixels[static_cast<size_t>((y - shot.Top) * pic.Width + (x - shot.Left))];
  };
  test::Picture picture;
  const bool shown = PumpUntil([&] {
    picture = test::ScreenPicture(shot);
    return !picture.Pixels.empty() && px(picture, ghost.Left + 2, ghost.Top + h / 2) == highlight &&
           px(picture, delta.Left + 2, delta.Bottom + 1) == empty;
  });
  if (const char* dir = std::getenv("SLM_SCREENSHOT_DIR"))
    test::WritePng(std::string(dir) + "/list-reorder-mid-drag.png", picture);
  ASSERT_TRUE(shown) << "the screen never showed the ghost over the gap";
  EXPECT_EQ(px(picture, ghost.Left + 2, ghost.Bottom - 2), highlight);
  for (const TRect& row : {delta, echo})
    EXPECT_EQ(px(picture, row.Left + 2, row.Bottom - 3), px(picture, shot.Left + 2, shot.Top + h / 2))
        << "drawn as Alpha, a plain row";

  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return helper->State() == TDragDropFrameListHelper::kIdle; }));
  EXPECT_FALSE(cancelled);
  EXPECT_EQ(Order(list), "ADBCE");
  EXPECT_EQ(helper->Ghost(), nullptr);
  for (int32_t i = 0; i < list->Count(); ++i) {
    EXPECT_TRUE(list->GetItem(i)->IsVisible()) << i;
    EXPECT_EQ(test::ScreenRectOf(list->GetItem(i)).Top, shot.Top + i * h) << i;
  }
}

TEST_F(ListReorderInX11Windows, ARubberBandDrawnOnEmptySpaceSelectsTheRowsItTouches) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(session.Start("1024x768"));
  ASSERT_TRUE(session.StartWindows());
  TFrameListBox* box = ShowListForm();
  ASSERT_NE(box, nullptr);
  TFrameList* list = box->List;
  auto* helper = New<TMouseListBoxHelper>(box);
  list->SetFocus();
  const TRect clip = test::ScreenRectOf(box->ClipPanel);
  ASSERT_LT(test::ScreenRectOf(list).Right, clip.Right - 40) << "empty space right of the rows";

  const TPoint press{clip.Right - 20, clip.Bottom - 60};
  ASSERT_TRUE(test::MovePointerTo(app, press));
  ASSERT_TRUE(test::Xdo({"mousedown", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return helper->State() == TMouseListBoxHelper::kPressed; }));
  const TPoint charlie = test::CentreOf(test::ScreenRectOf(list->GetItem(2)));
  const TPoint to{clip.Left + 4, charlie.Y};
  ASSERT_TRUE(MoveTo(TPoint{press.X - 30, press.Y - 30}));
  ASSERT_TRUE(MoveTo(to));
  ASSERT_TRUE(PumpUntil([&] {
    TPoint cursor;
    return p::GetCursorPos(cursor) && cursor == to && helper->RubberBand() != nullptr &&
           test::ScreenRectOf(helper->RubberBand()).Left == to.X;
  }));
  std::string selected;
  for (int32_t i = 0; i < list->Count(); ++i)
    if (list->GetItem(i)->Selected) selected += static_cast<char>(list->GetItem(i)->Caption()->Text[0]);
  EXPECT_EQ(selected, "CDE");

  // On the screen: the band's border in the selection colour, its inside tinted with it.
  const TRect band = test::ScreenRectOf(helper->RubberBand());
  EXPECT_TRUE(helper->RubberBand()->Active());
  const TArgbColor border = 0xFF000000u | GlobalDefaultStyles()->HighlightColor;
  const TArgbColor white = 0xFF000000u | box->GetStyles()->WindowColor;
  auto px = [&](const test::Picture& pic, int32_t x, int32_t y) {
    return pic.Pixels[static_cast<size_t>((y - clip.Top) * pic.Width + (x - clip.Left))];
  };
  test::Picture picture;
  const bool shown = PumpUntil([&] {
    picture = test::ScreenPicture(clip);
    return !picture.Pixels.empty() && px(picture, band.Left, band.Bottom - 10) == border &&
           px(picture, band.Right - 1, band.Top + 10) == border;
  });
  if (const char* dir = std::getenv("SLM_SCREENSHOT_DIR"))
    test::WritePng(std::string(dir) + "/list-rubber-band.png", picture);
  ASSERT_TRUE(shown) << "the screen never showed the band";
  const TArgbColor inside = px(picture, band.Right - 10, band.Bottom - 10);
  EXPECT_NE(inside, white) << "tinted";
  EXPECT_NE(inside, border);
  EXPECT_EQ(px(picture, band.Right + 5, band.Bottom - 10), white) << "outside the band";

  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return helper->State() == TMouseListBoxHelper::kIdle; }));
  EXPECT_EQ(helper->RubberBand(), nullptr);
  selected.clear();
  for (int32_t i = 0; i < list->Count(); ++i)
    if (list->GetItem(i)->Selected) selected += static_cast<char>(list->GetItem(i)->Caption()->Text[0]);
  EXPECT_EQ(selected, "CDE") << "kept after the release";
}

// The rows are made again under a press or a drag (the owner reloads its list): what the helper
// remembered of them is gone, so the press or the drag ends cancelled and the moves and the
// release after it change nothing.
TEST_F(ListReorderInX11Windows, RowsMadeAgainUnderAPressOrADragEndIt) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(session.Start("1024x768"));
  ASSERT_TRUE(session.StartWindows());
  TFrameListBox* box = ShowListForm();
  ASSERT_NE(box, nullptr);
  TFrameList* list = box->List;
  TDragDropFrameListHelper* helper = GetDragDropListHelper(list, box);
  int32_t ends = 0;
  bool cancelled = false;
  helper->OnDragEnd = [&](TFrameListItem*, bool c) {
    ++ends;
    cancelled = c;
  };
  struct Case {
    const char* Name;
    bool Drag;    // past the threshold before the rows go
    int32_t Row;  // each case presses another row: the same one again would be a double click
  };
  const Case cases[] = {{"pressed", false, 1}, {"dragging", true, 3}};
  for (const Case& c : cases) {
    ends = 0;
    TFrameListItem* row = list->GetItem(c.Row);
    const int32_t h = row->Height();
    const TPoint press = test::CentreOf(test::ScreenRectOf(row));
    ASSERT_TRUE(test::MovePointerTo(app, press)) << c.Name;
    ASSERT_TRUE(test::Xdo({"mousedown", "1"})) << c.Name;
    ASSERT_TRUE(PumpUntil([&] { return helper->State() == TDragDropFrameListHelper::kPressed; })) << c.Name;
    if (c.Drag) {
      ASSERT_TRUE(test::MovePointerTo(app, TPoint{press.X, press.Y + 6})) << c.Name;
      ASSERT_EQ(helper->State(), TDragDropFrameListHelper::kDragging) << c.Name;
    }
    list->Clear();
    for (const char16_t* name : {u"Alpha", u"Bravo", u"Charlie", u"Delta", u"Echo"}) list->AddItem(name);
    FreeDeferredControls();  // as after the message that made them again
    EXPECT_EQ(helper->State(), TDragDropFrameListHelper::kIdle) << c.Name;
    EXPECT_EQ(helper->Ghost(), nullptr) << c.Name;
    EXPECT_EQ(ends, c.Drag ? 1 : 0) << c.Name;
    EXPECT_TRUE(!c.Drag || cancelled) << c.Name;
    ASSERT_TRUE(test::MovePointerInSteps(app, TPoint{press.X, press.Y + 6}, TPoint{press.X, press.Y + h}, 4)) << c.Name;
    ASSERT_TRUE(test::Xdo({"mouseup", "1"})) << c.Name;
    ASSERT_TRUE(test::MovePointerTo(app, press)) << c.Name;
    EXPECT_EQ(helper->State(), TDragDropFrameListHelper::kIdle) << c.Name;
    EXPECT_EQ(Order(list), "ABCDE") << c.Name;
    for (int32_t i = 0; i < list->Count(); ++i) {
      EXPECT_TRUE(list->GetItem(i)->IsVisible()) << c.Name << " row " << i;
      EXPECT_EQ(list->GetItem(i)->BoundsRect().Top, i * h) << c.Name << " row " << i;
    }
  }
}

}  // namespace
}  // namespace slm
