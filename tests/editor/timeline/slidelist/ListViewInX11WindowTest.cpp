// The virtual list view in a real X11 window, clicked and dragged by xdotool as a user does: Shift,
// Ctrl and Ctrl+Shift clicks and a rubber band select in the editor's selection look.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "editor/filebrowser/lists/ListViewX11Fixture.h"
#include "editor/timeline/slidelist/ListViewTestSupport.h"
#include "editor/timeline/slidelist/kvListView2.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/layout/kvSlmSelectionTheme.h"

namespace slm {
namespace {

namespace p = platform;

// An item that leaves a margin of 8 pixels, where the selection frame below it shows.
class TInsetItem : public test::TTestPanel {
 public:
  using TTestPanel::TTestPanel;
  void Paint(TDrawSurface* surface) override { surface->FillRect(TRect{8, 8, mWidth - 8, mHeight - 8}, Colour); }

 protected:
  ~TInsetItem() override = default;
};

class ListViewInX11Window : public test::ListViewInX11Fixture<TVirtualListView> {
 protected:
  TPoint Centre(int32_t index) const { return test::ItemCentre(view, index); }
};

TEST_F(ListViewInX11Window, ClicksWithModifiersAndARubberBandSelectAsOnTheScreen) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(OpenView(u"Slidemill list view", TRect{100, 100, 660, 460}, TRect{0, 0, 560, 360}, 0xFFF4F4F4,
                       TPoint{100, 80}));
  p::TSdlWindowHost* host = session.Host();
  view->BeginUpdate();
  for (int32_t i = 0; i < 15; ++i) {
    auto* item =
        New<TInsetItem>(view->CreateChildFrame(), 0xFF000000u | static_cast<uint32_t>(0x305070 + i * 0x080604));
    item->SetTabStop(false);
    item->SetBounds(TRect{0, 0, 100, 80});
    view->InsertItem(i, item);
  }
  view->EndUpdate(0);
  for (int32_t i = 0; i < 15; ++i) view->SetSelected(i, false);
  ASSERT_TRUE(ShowForm()) << "the form never showed";
  ASSERT_EQ(view->GetItemRect(5).Top, 84) << "rows of five";

  struct Step {
    int32_t Index;
    std::vector<std::string> Keys;
    const char* Selected;
  };
  const Step steps[] = {
      {1, {}, "1"},
      {3, {"Shift_L"}, "1,2,3"},
      {7, {"Control_L"}, "1,2,3,7"},
      {9, {"Control_L", "Shift_L"}, "1,2,3,7,8,9"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.Index);
    ASSERT_TRUE(ClickWith(Centre(s.Index), s.Keys));
    EXPECT_TRUE(PumpUntil([&] { return Selection() == s.Selected && view->Action() == lvaNone; }))
        << "selection " << Selection();
    EXPECT_EQ(view->FocusedIndex(), s.Index);
  }

  // A band from the empty space below the last row up to the middle of item 13.
  const TPoint from{Centre(11).X, Centre(11).Y + 80}, to = Centre(13);
  ASSERT_TRUE(test::MovePointerTo(app, from));
  ASSERT_TRUE(test::Xdo({"mousedown", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return view->Action() == lvaPressed; }));
  for (int32_t k = 1; k <= 4; ++k) {
    const TPoint at{from.X + (to.X - from.X) * k / 4, from.Y + (to.Y - from.Y) * k / 4};
    ASSERT_TRUE(test::MovePointerTo(app, at));
  }
  EXPECT_TRUE(PumpUntil([&] { return Selection() == "11,12,13"; })) << "selection " << Selection();
  ASSERT_NE(view->RubberBand(), nullptr);
  // The band and the selection on the screen, for review.
  ASSERT_TRUE(PumpUntil([&] { return host->Presents() > 2; }));
  TPoint origin;
  view->ClientToScreen(0, 0, origin);
  const TRect shot{origin.X, origin.Y, origin.X + view->Width(), origin.Y + view->Height()};
  test::Picture picture;
  // The selected item's highlight differs from the unselected item's plain colour.
  const TPoint selected = Centre(12), plain = Centre(0);
  ASSERT_TRUE(PumpUntil([&] {
    picture = test::ScreenPicture(shot);
    if (picture.Pixels.empty()) return false;
    auto px = [&](TPoint at) {
      return picture.Pixels[static_cast<size_t>((at.Y - origin.Y) * view->Width() + at.X - origin.X)];
    };
    return px(TPoint{plain.X, plain.Y}) == 0xFF305070u && px(TPoint{selected.X - 46, selected.Y}) != 0xFFF4F4F4u &&
           px(TPoint{plain.X - 46, plain.Y}) == 0xFFF4F4F4u;
  })) << "the screen never showed the selection";
  if (const char* dir = std::getenv("SLM_SCREENSHOT_DIR"))
    test::WritePng(std::string(dir) + "/list_view_band.png", picture);
  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  EXPECT_TRUE(PumpUntil([&] { return view->RubberBand() == nullptr && view->Action() == lvaNone; }));
  EXPECT_EQ(Selection(), "11,12,13");
}

}  // namespace
}  // namespace slm
