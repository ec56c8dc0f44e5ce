// The group check list in a host box, a child window of a real X11 form, driven by xdotool: a
// click selects an item in the editor's list look, a click on its box ticks it, and the screen
// shows the selection's frame where the item lies; a row dragged into the other group stays in
// its own. Screenshots are kept in the build tree (lists/).
#include <gtest/gtest.h>

#include <string>

#include "editor/filebrowser/dragdrop/kvDragDropFrameList.h"
#include "editor/filebrowser/lists/ListsInX11TestSupport.h"
#include "editor/filebrowser/lists/vclGroupCheckListBox.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "toolkit/controls/ThemedControlServices.h"
#include "toolkit/controls/kvStdFrameControls.h"

namespace slm {
namespace {

namespace p = platform;

class GroupCheckListInX11Window : public test::ListsInX11Window {
 protected:
  // Starts the session and shows two groups, "Show" (Grid ticked, Rulers) and "Tools" (Crop
  // removable, Rotate), in a host box of the form, in the editor's look.
  void ShowGroups() {
    ASSERT_TRUE(session.Start("800x600"));
    ASSERT_TRUE(session.StartWindows());
    // As the editor starts (this process ends with the test).
    InstallThemedControls();
    InstallMyListTheme();
    form = New<TVclForm>();
    form->SetCaption(u"Slidemill group check list");
    form->SetBounds(TRect{80, 80, 420, 360});
    box = New<TVirtDrawBox>();
    box->CreateHandle(form->Handle());
    box->SetBounds(TRect{10, 10, 290, 230});
    checks = New<TGroupCheckListkBox>(box->RootControl()->CreateChildFrame(), true);
    struct Row {
      uint8_t Kind;
      const char16_t* Text;
      int32_t Tag;
    };
    const Row rows[] = {{kCheckListGroup, u"Show", 1},     {kCheckListCheck, u"Grid", 1},
                        {kCheckListCheck, u"Rulers", 1},   {kCheckListGroup, u"Tools", 2},
                        {kCheckListRemovable, u"Crop", 2}, {kCheckListCheck, u"Rotate", 2}};
    for (const Row& r : rows) {
      TCheckListItem* item = checks->InsertItem(checks->Count(), r.Kind, r.Text);
      item->Tag = r.Tag;
      if (r.Kind == kCheckListGroup) item->StyleAsGroupHeader();
    }
    checks->GetItem(1)->SetChecked(true);
    checks->OnChange = [this](TGroupCheckListkBox*) { ++changes; };
    ASSERT_NE(dynamic_cast<TMyListTheme*>(checks->List()->Theme), nullptr) << "the editor's look";
    form->Show();
    p::SetActiveWindow(form->Handle());
    ASSERT_TRUE(test::PumpXUntil(app, [&] { return session.Host()->Presents() > 0; })) << "the form never showed";
    // The window is where the tree thinks it is once the screen shows the first header's line.
    TPoint line;
    checks->GetItem(0)->Separator()->ClientToScreen(4, 0, line);
    ASSERT_TRUE(test::PumpXUntil(app, [&] { return ScreenPixel(line) == 0xFFD5DFE5; }))
        << "the list never showed where the tree places it";
  }
  std::u16string Order() const {
    std::u16string order;
    for (int32_t i = 0; i < checks->Count(); ++i) order += (i ? u" " : u"") + checks->GetItem(i)->Caption()->Text;
    return order;
  }

  TGroupCheckListkBox* checks = nullptr;
  int32_t changes = 0;
};

TEST_F(GroupCheckListInX11Window, ClickSelectsInTheEditorsLookAndTicks) {
  if (test::RunInXSessions({"openbox"})) return;
  ShowGroups();
  if (HasFatalFailure()) return;

  TCheckListItem* rulers = checks->GetItem(2);
  // The window is where the tree thinks it is once the screen shows the first header's line.
  TPoint line;
  checks->GetItem(0)->Separator()->ClientToScreen(4, 0, line);
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return ScreenPixel(line) == 0xFFD5DFE5; }))
      << "the list never showed where the tree places it";

  // A click on the caption's text selects Rulers.
  TPoint text;
  rulers->ClientToScreen(rulers->Width() / 2, rulers->Height() / 2, text);
  ASSERT_TRUE(test::MovePointerTo(app, text));
  ASSERT_TRUE(test::Xdo({"click", "1"}));
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return checks->FocusedIndex() == 2; })) << "no selection";
  EXPECT_TRUE(rulers->Selected);
  EXPECT_FALSE(rulers->IsChecked()) << "a click on the text does not tick";

  // A click on its box ticks it.
  TPoint tick;
  rulers->CheckBox()->ClientToScreen(rulers->CheckBox()->Width() / 2, rulers->CheckBox()->Height() / 2, tick);
  ASSERT_TRUE(test::MovePointerTo(app, tick));
  ASSERT_TRUE(test::Xdo({"click", "1"}));
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return rulers->IsChecked(); })) << "the box never ticked";
  EXPECT_GT(changes, 0);

  // The selection's frame on the screen: the focused item of the focused list, opaque.
  TPoint top;
  rulers->ClientToScreen(rulers->Width() / 2, 0, top);
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return ScreenPixel(top) == 0xFF7DA2CE; }))
      << "the selection frame never showed: " << std::hex << ScreenPixel(top);
  TPoint gradient;
  rulers->ClientToScreen(rulers->Width() - 30, rulers->Height() / 2, gradient);
  const TArgbColor middle = ScreenPixel(gradient);
  EXPECT_TRUE(test::NearColour(middle, 0xFFD1E5FC)) << std::hex << middle;

  TPoint origin;
  box->RootControl()->ClientToScreen(0, 0, origin);
  const test::Picture shot = test::ScreenPicture(TRect{origin.X, origin.Y, origin.X + 280, origin.Y + 220});
  ASSERT_FALSE(shot.Pixels.empty());
  // Kept in the build tree (lists/) for review.
  test::WritePng(test::ActualPicturePath("lists", "group-check-list.png"), shot);
}

TEST_F(GroupCheckListInX11Window, DragIntoAnotherGroupStaysInItsOwn) {
  if (test::RunInXSessions({"openbox"})) return;
  ShowGroups();
  if (HasFatalFailure()) return;
  TDragDropFrameListHelper* helper = GetDragDropListHelper(checks->List(), checks->ListBox());
  TCheckListItem* grid = checks->GetItem(1);
  const TPoint press = ScreenOf(grid, grid->Width() / 2, grid->Height() / 2);
  ASSERT_TRUE(test::MovePointerTo(app, press));
  ASSERT_TRUE(test::Xdo({"mousedown", "1"}));
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return helper->State() == TDragDropFrameListHelper::kPressed; }));
  // In steps, as a hand moves: past the threshold, then over the lower half of Crop.
  TCheckListItem* crop = checks->GetItem(4);
  const TPoint target = ScreenOf(crop, grid->Width() / 2, crop->Height() * 3 / 4);
  for (const TPoint& at : {TPoint{press.X, press.Y + 6}, TPoint{press.X, (press.Y + target.Y) / 2}, target})
    ASSERT_TRUE(test::MovePointerTo(app, at));
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return helper->State() == TDragDropFrameListHelper::kDragging; }));
  ASSERT_NE(helper->Ghost(), nullptr);
  EXPECT_TRUE(checks->CanDropAt(grid, helper->DropIndex())) << "the gap stays in Grid's group";
  EXPECT_LE(helper->DropIndex(), 3);

  // The drag picture on the screen: the framed face-coloured row under the pointer.
  const TRect ghost = test::ScreenRectOf(helper->Ghost());
  test::Picture picture;
  const TRect shot = test::ScreenRectOf(box->RootControl());
  ASSERT_TRUE(test::PumpXUntil(app, [&] {
    picture = test::ScreenPicture(shot);
    const size_t at = static_cast<size_t>((ghost.Top - shot.Top) * picture.Width + ghost.Right - 3 - shot.Left);
    return !picture.Pixels.empty() && picture.Pixels[at] != 0xFFFFFFFFu;
  })) << "the drag picture never showed";
  test::WritePng(test::ActualPicturePath("lists", "group-check-list-drag.png"), picture);

  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return helper->State() == TDragDropFrameListHelper::kIdle; }));
  EXPECT_EQ(Order(), u"Show Rulers Grid Tools Crop Rotate") << "Grid lands last in its own group";
}

}  // namespace
}  // namespace slm

