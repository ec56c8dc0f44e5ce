// The file browser's list view with thumbnail tiles in a real X11 window, driven by xdotool as a
// user does: Shift and Ctrl clicks, arrow keys and the wheel; the tiles and the selection are
// taken from the screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "editor/filebrowser/lists/ListViewTestSupport3.h"
#include "editor/filebrowser/lists/ListViewX11Fixture.h"
#include "editor/filebrowser/lists/kvListView3Tiles.h"
#include "editor/filebrowser/lists/kvListView3View.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/layout/kvSlmSelectionTheme.h"

namespace slm::kvlistview3 {
namespace {

namespace p = platform;

// A picture with a darker frame, so that its fitted rectangle shows on the screen.
TImage* FramedPicture(int32_t w, int32_t h, TArgbColor colour) {
  auto* bitmap = New<TDirectBitmap>(w, h, FormatR8G8B8);
  bitmap->FillRect(TRect{0, 0, w, h}, 0xFF202020u);
  bitmap->FillRect(TRect{w / 20, h / 20, w - w / 20, h - h / 20}, colour);
  return ImageFromBitmap(bitmap, true, u"");
}

class FileListViewInX11Window : public test::ListViewInX11Fixture<TFrameListView> {
 protected:
  void ReleaseCaches() override { ShadowCache().Clear(); }
  // The middle of a tile's picture on the screen.
  TPoint PictureCentre(int32_t index) {
    auto* tile = static_cast<TFrameSlideItem*>(view->Items(index)->Content());
    const TRect r = tile->FittedPictureRect();
    TPoint at;
    tile->ClientToScreen((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2, at);
    return at;
  }
  int32_t Offset() const {
    TPoint at;
    view->ContentControl()->GetPosition(at);
    return at.Y;
  }
};

TEST_F(FileListViewInX11Window, ClicksKeysAndTheWheelSelectAndScrollThumbnails) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(OpenView(u"Slidemill file list", TRect{100, 100, 800, 540}, TRect{0, 0, 700, 440}, 0xFFFFFFFF,
                       TPoint{160, 130}));
  const TPoint sizes[] = {{400, 300}, {300, 400}, {400, 200}, {300, 300}};
  view->BeginUpdate();
  for (int32_t i = 0; i < 20; ++i) {
    auto* tile = New<TFrameSlideItem>(view, nullptr, view->AddItem(i));
    tile->SetSizePt(view->GetItemSize());
    tile->SetCaption(u"photo " + std::u16string(1, static_cast<char16_t>(u'A' + i)) + u".jpg");
    const TPoint size = sizes[i % 4];
    tile->SetImage(FramedPicture(size.X, size.Y, 0xFF000000u | static_cast<uint32_t>(0x4070B0 + i * 0x070503)));
    view->Items(i)->SetContent(tile);
  }
  view->EndUpdate(0);
  ASSERT_TRUE(ShowForm()) << "the form never showed";
  // Four columns of 161 and more in a clip area 690 wide; five rows of 134 scroll.
  ASSERT_EQ(view->ClipControl()->Width(), 690);
  ASSERT_TRUE(view->VertScrollBar() && view->VertScrollBar()->IsEnabled());

  struct Step {
    int32_t Index;
    std::vector<std::string> Keys;
    const char* Selected;
  };
  const Step steps[] = {
      {1, {}, "1"},
      {3, {"Shift_L"}, "1,2,3"},
      {5, {"Control_L"}, "1,2,3,5"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.Index);
    ASSERT_TRUE(ClickWith(PictureCentre(s.Index), s.Keys));
    EXPECT_TRUE(PumpUntil([&] { return Selection() == s.Selected; })) << "selection " << Selection();
    EXPECT_EQ(view->FocusedIndex(), s.Index);
  }

  // The selection and the tiles on the screen, for review.
  TPoint origin;
  view->ClientToScreen(0, 0, origin);
  const TRect shot{origin.X, origin.Y, origin.X + view->Width(), origin.Y + view->Height()};
  test::Picture picture;
  auto px = [&](TPoint at) {
    return picture.Pixels[static_cast<size_t>((at.Y - origin.Y) * view->Width() + at.X - origin.X)];
  };
  const TRect plainItem = view->GetItemRect(0), selectedItem = view->GetItemRect(2);
  ASSERT_TRUE(PumpUntil([&] {
    picture = test::ScreenPicture(shot);
    if (picture.Pixels.empty()) return false;
    // The picture shows; the selected item's corner is coloured, the plain one's stays white.
    return px(PictureCentre(0)) == 0xFF4070B0u && px(TPoint{plainItem.Left + 3, plainItem.Top + 3}) == 0xFFFFFFFFu &&
           px(TPoint{selectedItem.Left + 3, selectedItem.Top + 3}) != 0xFFFFFFFFu;
  })) << "the screen never showed the tiles and the selection";
  if (const char* dir = std::getenv("SLM_SCREENSHOT_DIR"))
    test::WritePng(std::string(dir) + "/file_list_view.png", picture);

  // Keys: Right moves the focus and the selection, Down a row.
  ASSERT_TRUE(test::Xdo({"key", "Right"}));
  EXPECT_TRUE(PumpUntil([&] { return view->FocusedIndex() == 6 && Selection() == "6"; })) << Selection();
  ASSERT_TRUE(test::Xdo({"key", "Down"}));
  EXPECT_TRUE(PumpUntil([&] { return view->FocusedIndex() == 10 && Selection() == "10"; })) << Selection();

  // One wheel record scrolls one row, whatever the notches.
  const int32_t before = Offset();
  ASSERT_TRUE(test::MovePointerTo(app, test::CentreOf(test::ScreenRectOf(view))));
  ASSERT_TRUE(test::Xdo({"click", "5"}));
  EXPECT_TRUE(PumpUntil([&] { return Offset() < before; })) << "the wheel never scrolled";
  EXPECT_NEAR(Offset(), before - 134, 1);
}

}  // namespace
}  // namespace slm::kvlistview3
