/*
 * Drives the publish menu directly, with no main window around it. The fixture's tests build a
 * menu with Make, show it over a plain owner form with Open, then hand key codes and mouse
 * messages straight to it and read back the highlight, the bounds and the open state. Results
 * reported through OnSelect collect in one list, where an entry's index means a choice and -1 a
 * close without one. Fades follow the fixture's clock, so a test advances it and pumps where timer
 * ticks must arrive. The last test needs no menu and checks picture scaling by itself.
 */
#include "publish/menu/vclPublishMenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/ControlTestSupport.h"

namespace slm {
namespace {

namespace p = platform;

// Detach gives this function's bitmap reference to the image. The image comes back as a raw
// pointer carrying a reference, which the picture test adopts and Make passes straight to AddItem.
TImage* Picture(int32_t width, int32_t height) {
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(width, height, FormatA8R8G8B8));
  bitmap->FillRect(TRect{0, 0, width, height}, 0xFF2060A0);
  return ImageFromBitmap(bitmap.Detach(), true, u"picture");
}

// Packs a point as mouse messages carry it, y in the high word and x in the low. The masks matter
// for negative values: (-20, 5) becomes 0x0005FFEC, while an unmasked -20 would spread its sign
// bits over y.
p::LPARAM At(int32_t x, int32_t y) {
  return static_cast<p::LPARAM>((static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF));
}

class PublishMenu : public test::ControlsTest {
 protected:
  // The menu goes before its owner because an open menu has replaced the owner's window procedure
  // and needs that window to put it back. Tests that free a menu themselves must null the pointer,
  // or it would be freed again here.
  void TearDown() override {
    if (menu) menu->Free();
    if (owner) owner->Free();
    FreeDeferredControls();
    test::ControlsTest::TearDown();
  }
  // A prepared menu at the scale with the entries (pictures 40 x 40 where asked).
  void Make(double scale, int32_t entries, bool pictures = true) {
    // Overwrites the pointer without freeing, so an earlier menu must be gone by now. The scale is
    // set ahead of Prepare and the entries.
    menu = New<TPublishMenu>();
    menu->ScaleFactor = scale;
    menu->Prepare();
    menu->OnSelect = [this](TPublishMenu*, int32_t result) { chosen.push_back(result); };
    for (int32_t i = 0; i < entries; ++i)
      menu->AddItem(u"Entry " + std::u16string(1, static_cast<char16_t>(u'A' + i)), u"What it does",
                    pictures ? Picture(40, 40) : nullptr);
  }
  // Reuses an owner that already exists, including one a test made itself. The direction goes in
  // twice: SetReversed orders the entries, and Popup places the window above or below the anchor.
  void Open(bool upwards = false) {
    if (!owner) {
      owner = New<TVclForm>();
      owner->SetBounds(TRect{100, 100, 600, 500});
      owner->Handle();
    }
    menu->SetReversed(upwards);
    menu->Popup(owner, TRect{400, 150, 500, 180}, upwards, true);
  }
  TRect RectOf(int32_t index) const { return menu->Item(index)->Rect; }
  // In the menu's own coordinates, so the point can go straight into At.
  TPoint Centre(int32_t index) const {
    const TRect r = RectOf(index);
    return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }

  TPublishMenu* menu = nullptr;
  TVclForm* owner = nullptr;
  // Keeps growing over several openings until a test clears it.
  std::vector<int32_t> chosen;
};

TEST_F(PublishMenu, MarginsAndPicturesFollowTheScale) {
  struct Case {
    double scale;
    int32_t margin;
    int32_t picture;
  };
  const Case cases[] = {{1.0, 6, 40}, {1.5, 9, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    Make(c.scale, 3);
    int32_t widest = 0, height = 0;
    for (int32_t i = 0; i < 3; ++i) {
      TPublishItem* item = menu->Item(i);
      ASSERT_NE(item->Picture, nullptr);
      EXPECT_EQ(item->Picture->Width(), c.picture);
      EXPECT_EQ(item->Picture->Height(), c.picture);
      // An entry has room for two lines of title height or for its picture, whichever is taller:
      // at scale 1.5 that is at least 60 + 2 * 9 = 78 pixels.
      EXPECT_GE(item->Height, 2 * item->TitleSize.Y + 2 * c.margin);
      EXPECT_GE(item->Height, c.picture + 2 * c.margin);
      EXPECT_EQ(RectOf(i).Left, c.margin);
      EXPECT_EQ(RectOf(i).Top, i == 0 ? c.margin : RectOf(i - 1).Bottom);
      widest = std::max(widest, item->Width);
      height += item->Height;
    }
    // Entries stack without gaps, so the outer margin counts once per side, and the widest entry
    // sets the width.
    EXPECT_EQ(menu->MenuSize(), (TPoint{widest + 2 * c.margin, height + 2 * c.margin}));
    EXPECT_EQ(menu->Back().Width(), menu->MenuSize().X);
    menu->Free();
    menu = nullptr;
  }
}

TEST_F(PublishMenu, OpenedUpwardsTheFirstEntryIsAtTheBottom) {
  Make(1.0, 3);
  menu->SetReversed(true);
  // The 6 is the margin at scale 1.0; the order is turned round while the outer margins stay.
  EXPECT_EQ(RectOf(0).Bottom, menu->MenuSize().Y - 6);
  EXPECT_EQ(RectOf(1).Bottom, RectOf(0).Top);
  EXPECT_EQ(RectOf(2).Top, 6);
}

TEST_F(PublishMenu, PopupPlacesTheMenuBesideTheAnchorAndHoldsTheMouse) {
  Make(1.0, 2);
  Open(false);
  const TPoint size = menu->MenuSize();
  // Right edges meet at the anchor's 500. Downwards the menu starts at the anchor's bottom, 180;
  // upwards, below, it ends at the anchor's top, 150.
  EXPECT_EQ(menu->Bounds(), (TRect{500 - size.X, 180, 500, 180 + size.Y}));
  EXPECT_TRUE(menu->IsOpen());
  EXPECT_EQ(p::GetCapture(), menu->Handle());
  menu->CloseMenu(-1);
  Open(true);
  EXPECT_EQ(menu->Bounds(), (TRect{500 - size.X, 150 - size.Y, 500, 150}));
  menu->CloseMenu(-1);
  EXPECT_NE(p::GetCapture(), menu->Handle());
  EXPECT_FALSE(p::IsWindowVisible(menu->Handle()));
}

TEST_F(PublishMenu, KeysMoveTheHighlightChooseAndClose) {
  struct Case {
    const char* name;
    int32_t entries;
    bool reversed;
    std::vector<uint16_t> keys;
    int32_t hot;                  // after the keys, while open
    std::vector<int32_t> chosen;  // what OnSelect reported
  };
  const uint16_t up = p::VK_UP, down = p::VK_DOWN, enter = p::VK_RETURN, space = p::VK_SPACE, esc = p::VK_ESCAPE;
  // With three entries four Downs light 0, 1, 2 and 0 again. Opened upwards, Down acts as Up and
  // so starts at entry 2. Once the menu has closed the highlight reads -1, whatever was chosen.
  const Case cases[] = {
      {"down from nothing takes the first", 3, false, {down}, 0, {}},
      {"down wraps round", 3, false, {down, down, down, down}, 0, {}},
      {"up from nothing takes the last", 3, false, {up}, 2, {}},
      {"up from the first takes the last", 3, false, {down, up}, 2, {}},
      {"opened upwards the keys swap", 3, true, {down}, 2, {}},
      {"one entry cannot be moved to", 1, false, {down, up}, -1, {}},
      {"enter without a highlight does nothing", 3, false, {enter}, -1, {}},
      {"enter chooses", 3, false, {down, down, enter}, -1, {1}},
      {"space chooses", 3, false, {up, space}, -1, {2}},
      {"escape closes without a choice", 3, false, {down, esc}, -1, {-1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make(1.0, c.entries);
    Open(c.reversed);
    chosen.clear();
    for (uint16_t k : c.keys) {
      // FormKeyDown takes the key by reference and sets it to 0 when it uses it up, hence the copy
      // of the constant table's value.
      uint16_t key = k;
      menu->FormKeyDown(key);
      // Escape goes on to the focused control; every other key is the menu's.
      EXPECT_EQ(key, k == esc ? esc : 0);
    }
    EXPECT_EQ(menu->HotIndex(), c.hot);
    EXPECT_EQ(chosen, c.chosen);
    // Any reported result, -1 included, goes with a closed menu.
    EXPECT_EQ(menu->IsOpen(), c.chosen.empty());
    menu->Free();
    menu = nullptr;
  }
}

TEST_F(PublishMenu, TheMouseLightsChoosesAndClosesFromAnywhere) {
  Make(1.0, 3);
  Open();
  // A press outside (reported through the capture) closes without a choice.
  menu->MouseMessage(p::WM_MOUSEMOVE, At(Centre(1).X, Centre(1).Y));
  EXPECT_EQ(menu->HotIndex(), 1);
  // Moving off the entries puts the light out but leaves the menu open.
  menu->MouseMessage(p::WM_MOUSEMOVE, At(-20, 5));
  EXPECT_EQ(menu->HotIndex(), -1);
  menu->MouseMessage(p::WM_RBUTTONDOWN, At(-20, 5));
  EXPECT_EQ(chosen, std::vector<int32_t>{-1});
  // Pressed over one entry, released over another: the other is chosen.
  Open();
  // The press alone does not choose; the release does, by the entry under it at that moment.
  menu->MouseMessage(p::WM_LBUTTONDOWN, At(Centre(0).X, Centre(0).Y));
  EXPECT_TRUE(menu->IsOpen());
  menu->MouseMessage(p::WM_MOUSEMOVE, At(Centre(2).X, Centre(2).Y));
  menu->MouseMessage(p::WM_LBUTTONUP, At(Centre(2).X, Centre(2).Y));
  EXPECT_EQ(chosen, (std::vector<int32_t>{-1, 2}));
  // A release on the margin chooses nothing; the menu stays.
  Open();
  // (2, 2) lies inside the 6 pixel margin, so it is within the menu but on no entry.
  menu->MouseMessage(p::WM_LBUTTONUP, At(2, 2));
  EXPECT_TRUE(menu->IsOpen());
  EXPECT_EQ(chosen.size(), 2u);
  // After pointing at the one entry, Enter chooses it.
  menu->Free();
  menu = nullptr;
  chosen.clear();
  // Arrows cannot light a lone entry, so the pointer has to do it before Enter has something to
  // choose.
  Make(1.0, 1);
  Open();
  menu->MouseMessage(p::WM_MOUSEMOVE, At(Centre(0).X, Centre(0).Y));
  uint16_t key = p::VK_RETURN;
  menu->FormKeyDown(key);
  EXPECT_EQ(chosen, std::vector<int32_t>{0});
}

// Entries fade in over 100 ms and out over 50 ms, each from where it stands; the timer runs only
// while something fades.
TEST_F(PublishMenu, EntriesFadeFromTheirPresentLevel) {
  Make(1.0, 3);
  Open();
  TPublishItem* first = menu->Item(0);
  TPublishItem* second = menu->Item(1);
  uint16_t key = p::VK_DOWN;
  menu->FormKeyDown(key);
  EXPECT_TRUE(menu->TimerRunning());
  EXPECT_DOUBLE_EQ(first->HighlightLevel(), 0.0);
  clock.Advance(40);
  // 40 of 100 ms gives 0.4.
  EXPECT_NEAR(first->HighlightLevel(), 0.4, 1e-9);
  key = p::VK_DOWN;
  menu->FormKeyDown(key);
  clock.Advance(10);
  // Fading out, 10 of 50 ms takes 0.2 off the 0.4 reached; the second entry has meanwhile gained
  // 10 / 100 = 0.1.
  EXPECT_NEAR(first->HighlightLevel(), 0.2, 1e-9);
  EXPECT_NEAR(second->HighlightLevel(), 0.1, 1e-9);
  // 25 ms of fading out would take off 0.5, more than the 0.4 there was, so the level stops at 0.
  clock.Advance(15);
  EXPECT_DOUBLE_EQ(first->HighlightLevel(), 0.0);
  EXPECT_FALSE(first->Animating);
  // The second entry has now had 10 + 15 + 80 = 105 ms, past its 100.
  clock.Advance(80);
  Pump();
  EXPECT_DOUBLE_EQ(second->HighlightLevel(), 1.0);
  EXPECT_EQ(menu->AnimationCount(), 0) << "the window's own fade-in ended too";
  EXPECT_FALSE(menu->TimerRunning());
}

// The fades paint: the lit entry's pixels change on the timer's ticks alone.
TEST_F(PublishMenu, TheTimerRepaintsAFadingEntry) {
  Make(1.0, 2, false);
  Open();
  // A point just inside the entry's left edge, in the same coordinates as the back picture.
  const TPoint at{RectOf(0).Left + 2, Centre(0).Y};
  const uint32_t before = menu->Back().Pixel(at.X, at.Y);
  menu->MouseMessage(p::WM_MOUSEMOVE, At(Centre(0).X, Centre(0).Y));
  EXPECT_EQ(menu->Back().Pixel(at.X, at.Y), before) << "level 0 shows nothing yet";
  clock.Advance(150);
  Pump();
  EXPECT_NE(menu->Back().Pixel(at.X, at.Y), before) << "the ticks never repainted the entry";
  EXPECT_FALSE(menu->TimerRunning());
}

TEST_F(PublishMenu, ADeactivatedOwnerClosesTheMenuAndGetsItsProcedureBack) {
  Make(1.0, 2);
  owner = New<TVclForm>();
  // The owner is made before Open so that its procedure can be noted before the menu replaces it.
  const HWND window = owner->Handle();
  const p::WNDPROC own = p::GetWindowProc(window);
  Open();
  EXPECT_NE(p::GetWindowProc(window), own);
  // Sent to the owner, not the menu: the replaced procedure is what notices the loss of
  // activation.
  p::SendMessage(window, p::WM_ACTIVATE, p::WA_INACTIVE, 0);
  EXPECT_EQ(chosen, std::vector<int32_t>{-1});
  EXPECT_EQ(p::GetWindowProc(window), own);
  EXPECT_FALSE(menu->IsOpen());
}

TEST(PublishMenuPictures, ScaledForTheScreenOnlyWhenTheSizeChanges) {
  TRef<TImage> picture = TRef<TImage>::Adopt(Picture(40, 36));
  TRef<TImage> same = TRef<TImage>::Adopt(ScaleImageForDpi(picture.Get(), false, 1.0));
  // An unchanged size returns the same object, adopted like a new one because it too comes with a
  // reference.
  EXPECT_EQ(same.Get(), picture.Get());
  TRef<TImage> larger = TRef<TImage>::Adopt(ScaleImageForDpi(picture.Get(), false, 1.5));
  ASSERT_TRUE(larger);
  // 40 * 1.5 = 60 and 36 * 1.5 = 54.
  EXPECT_EQ(larger->Width(), 60);
  EXPECT_EQ(larger->Height(), 54);
  EXPECT_TRUE(larger->PixelFormat()->HasAlpha());
  EXPECT_EQ(ScaleImageForDpi(nullptr, true, 2.0), nullptr);
}

}  // namespace
}  // namespace slm
