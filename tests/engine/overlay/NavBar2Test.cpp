/*
 * Loads a classic navigation bar from an INI text and freshly drawn textures, then checks its
 * layout, its pixels and its answers to the mouse. The rig's panel builds the bar from the
 * definition and the selected button names; the tests send mouse events straight to the bar and
 * read the result from its bitmap, from object states and from the indexes its button handler
 * collects. Settings on the panel are made before loading, because the bar is examined as loading
 * leaves it.
 */
#include "engine/overlay/NavBar2.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "engine/overlay/OverlayTestSupport.h"
#include "foundation/documents/kvIni.h"

namespace slm {
namespace {

using test::PixelAt;

// Pixels are compared as alpha, red, green, blue from the top byte down; the FF alpha means a
// match also proves the pixel is opaque.
constexpr uint32_t kRed = 0xFFFF0000, kLime = 0xFF00FF00, kYellow = 0xFFFFFF00, kBlue = 0xFF0000FF;

class ClassicBar : public ::testing::Test {
 protected:
  void SetUp() override {
    SLM_REQUIRE(test::HaveTools({"convert"}), "ImageMagick missing");
    ASSERT_TRUE(test::WriteClassicTextures(rig.Dir));
  }
  // The fixture's definition, or the one given.
  TNavBar* Load(const std::vector<std::u16string>& buttons, const std::string& extra = "") {
    rig.Load(extra.empty() ? test::ClassicBarIni() : extra, buttons);
    auto* bar = dynamic_cast<TNavBar*>(rig.Panel->Bar());
    // A fatal assertion needs a function returning void, so this only records the failure, and
    // each caller checks for null before going on.
    EXPECT_NE(bar, nullptr) << WideToUTF8(rig.Panel->LoadError);
    if (bar != nullptr) {
      bar->OnButton = [this](TCustomNavBar*, int32_t index) { pressed.push_back(index); };
      // The handler already in place is kept and called after recording, so listening in does not
      // cut it off. Both handlers are attached after loading, so whatever loading itself draws is
      // not in the list.
      auto chained = bar->OnRedrawn;
      bar->OnRedrawn = [this, chained](TCustomNavBar* b, const TRect& r) {
        redrawn.push_back(r);
        chained(b, r);
      };
    }
    return bar;
  }
  test::TPanelRig rig;
  std::vector<int32_t> pressed;
  std::vector<TRect> redrawn;
};

TEST_F(ClassicBar, OffersTheKnownActionSectionsInDocumentOrder) {
  TNavBar* bar = Load({});
  ASSERT_NE(bar, nullptr);
  // "ACTION-pause" counts like "Action-pause"; "Action-rewind" is no known button.
  EXPECT_EQ(bar->ButtonNames, (std::vector<std::u16string>{u"pause", u"exit"}));
}

TEST_F(ClassicBar, BuildsTheSmallerOfObjectsCountAndSelection) {
  struct Case {
    const char* Count;
    std::vector<std::u16string> Buttons;
    size_t Built;
    int32_t Width;  // 10 + 2 + 2 + (24 + space) per button + 10
    int32_t Height;  // offsets 1 + 1 and the first button's 20
  };
  // Only Object1 and Object2 give a space of 4, so a third button adds 24 and not 28: 24 + 28 + 28
  // + 24 = 104. With no buttons, the height is just the two offsets, 1 + 1.
  const Case cases[] = {
      {"5", {u"pause", u"exit", u"pause"}, 3, 24 + 28 + 28 + 24, 22},
      {"2", {u"pause", u"exit", u"pause"}, 2, 24 + 28 + 28, 22},
      {"5", {u"exit", u"exit", u"print"}, 2, 24 + 28 + 28, 22},  // twice is two buttons, print is not offered
      {"0", {u"pause"}, 0, 24, 2},
  };
  for (const Case& c : cases) {
    std::string ini = test::ClassicBarIni();
    // The 7 characters are "Count=5" itself. ColsCount=3 and RowsCount=1 come earlier in the text
    // but do not match, so the search lands on the objects' count.
    ini.replace(ini.find("Count=5"), 7, std::string("Count=") + c.Count);
    rig.Load(ini, c.Buttons);
    auto* bar = dynamic_cast<TNavBar*>(rig.Panel->Bar());
    ASSERT_NE(bar, nullptr) << c.Count;
    EXPECT_EQ(bar->Objects.size(), c.Built) << c.Count << " " << c.Buttons.size();
    EXPECT_EQ(bar->TotalWidth, c.Width) << c.Count << " " << c.Buttons.size();
    EXPECT_EQ(bar->TotalHeight, c.Height) << c.Count << " " << c.Buttons.size();
  }
}

TEST_F(ClassicBar, LaysOutCellsAndButtonsInALine) {
  TNavBar* bar = Load({u"pause", u"exit"});
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->Objects.size(), 2u);
  // The first button starts after the 10-pixel cell and the left offset of 2, and is as wide as
  // its background, 24. The second follows a space of 4, at 36 + 4 = 40. After it come its own
  // space and the right offset: 64 + 4 + 2 = 70, where the last cell begins.
  EXPECT_EQ(bar->Objects[0]->Rect(), (TRect{12, 1, 36, 21}));
  EXPECT_EQ(bar->Objects[1]->Rect(), (TRect{40, 1, 64, 21}));
  EXPECT_EQ(bar->Cells[2].Left, 70) << "the third cell follows the widened buttons' cell";
  ASSERT_NE(bar->Bitmap(), nullptr);
  EXPECT_EQ(bar->Bitmap()->Width(), 80);
  // Without background only the buttons are drawn: the cells stay transparent.
  EXPECT_EQ(PixelAt(bar->Bitmap(), 5, 5) >> 24, 0u);
  EXPECT_EQ(PixelAt(bar->Bitmap(), 15, 5), kRed) << "the normal face, centred on its background";
  // The 20-pixel face is centred on the 24-pixel background and starts at 14, so column 12 shows
  // the half transparent background alone; the tolerance of 2 absorbs rounding of the alpha.
  const uint32_t background = PixelAt(bar->Bitmap(), 12, 5);
  EXPECT_NEAR(int(background >> 24), 128, 2) << std::hex << background;
}

TEST_F(ClassicBar, DrawsTheCellsWithTheShowBackground) {
  rig.Panel->ShowBackground = true;
  TNavBar* bar = Load({u"pause"});
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(PixelAt(bar->Bitmap(), 5, 5), kBlue);
  // Row 21 lies below the 10-pixel cell picture, so it is blue only if the picture is tiled
  // downwards.
  EXPECT_EQ(PixelAt(bar->Bitmap(), bar->TotalWidth - 1, 21), kBlue) << "repeated over the cell";
  EXPECT_EQ(PixelAt(bar->Bitmap(), 15, 5), kRed);
}

TEST_F(ClassicBar, TurnsTheHueOfWhatItDraws) {
  rig.Panel->Hue = 120;
  TNavBar* bar = Load({u"pause"});
  ASSERT_NE(bar, nullptr);
  const uint32_t turned = PixelAt(bar->Bitmap(), 15, 5);
  EXPECT_GE((turned >> 8) & 0xFF, 250u) << std::hex << turned << ": red turned by a third of a circle";
  EXPECT_LE((turned >> 16) & 0xFF, 5u) << std::hex << turned;
  EXPECT_LE(turned & 0xFF, 5u) << std::hex << turned;
}

TEST_F(ClassicBar, ShowsHoverAndShiftedPressedFaces) {
  TNavBar* bar = Load({u"pause", u"exit"});
  ASSERT_NE(bar, nullptr);
  bar->MouseEvent(1, 0, 15, 5, kNavMouseMove);
  EXPECT_EQ(PixelAt(bar->Bitmap(), 15, 5), kLime);
  // Drops the redraws caused by the hover, so the last rectangle below comes from the press.
  redrawn.clear();
  bar->MouseEvent(1, 0, 15, 5, kNavMouseDown);
  EXPECT_EQ(bar->Objects[0]->State, kNavStatePressed);
  // The face moves from (14, 1) to (16, 3), so (17, 4) is inside it and (14, 2) is no longer
  // covered.
  EXPECT_EQ(PixelAt(bar->Bitmap(), 17, 4), kYellow) << "moved 2 right and down";
  EXPECT_NE(PixelAt(bar->Bitmap(), 14, 2), kYellow);
  ASSERT_FALSE(redrawn.empty());
  // The right edge grows to 36 + 2 = 38; the bottom would reach 21 + 2 = 23 but stops at the bar's
  // height of 22.
  EXPECT_EQ(redrawn.back(), (TRect{12, 1, 38, 22})) << "the button grown by the shift (and clipped to the bar)";
}

TEST_F(ClassicBar, ShowsPlayFacesWhileTheShowIsNotPlaying) {
  TNavBar* bar = Load({u"pause", u"exit"});
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(PixelAt(bar->Bitmap(), 15, 5), kRed);
  // The panel asks this flag through OnIsPlaying; UpdateState then lets the bar take up the
  // change.
  rig.Playing = false;
  bar->UpdateState(100);
  EXPECT_EQ(PixelAt(bar->Bitmap(), 15, 5), kBlue);
  EXPECT_EQ(PixelAt(bar->Bitmap(), 43, 5), kRed) << "exit has no play faces";
}

TEST_F(ClassicBar, ButtonsActOnlyWhenReleasedWhereTheyWerePressed) {
  struct Case {
    const char* Name;
    int32_t DownX, UpX;
    uint32_t UpShift;
    std::vector<int32_t> Pressed;
  };
  // The buttons cover columns 12 to 35 and 40 to 63, so 38 falls in the space between them and 200
  // lies beyond the 80-pixel bar.
  const Case cases[] = {
      {"click on the first", 15, 20, 0, {0}},
      {"click on the second", 45, 45, 0, {1}},
      {"released on the other button", 15, 45, 0, {}},
      {"released outside the bar", 15, 200, 0, {}},
      {"pressed between the buttons", 38, 38, 0, {}},
  };
  for (const Case& c : cases) {
    TNavBar* bar = Load({u"pause", u"exit"});
    ASSERT_NE(bar, nullptr);
    bar->MouseEvent(1, 0, c.DownX, 5, kNavMouseDown);
    bar->MouseEvent(1, 0, c.UpX, 5, kNavMouseMove);
    bar->MouseEvent(1, c.UpShift, c.UpX, 5, kNavMouseUp);
    EXPECT_EQ(pressed, c.Pressed) << c.Name;
    // Whether or not the click counted, the release must leave no button pressed.
    EXPECT_EQ(bar->Objects[0]->State == kNavStatePressed || bar->Objects[1]->State == kNavStatePressed, false) << c.Name;
    // The bar is new in each case, but this list belongs to the fixture and would carry earlier
    // clicks over.
    pressed.clear();
  }
}

TEST_F(ClassicBar, OtherButtonsPressNothing) {
  TNavBar* bar = Load({u"pause"});
  ASSERT_NE(bar, nullptr);
  bar->MouseEvent(2, 0, 15, 5, kNavMouseDown);
  bar->MouseEvent(2, 0, 15, 5, kNavMouseUp);
  EXPECT_TRUE(pressed.empty());
  EXPECT_FALSE(bar->Pressing);
  EXPECT_ANY_THROW(bar->MouseEvent(1, 0, 15, 5, 7)) << "an unknown kind of event";
}

TEST_F(ClassicBar, MissingPicturesLeaveTheirFacesOut) {
  // Removed before the bar is loaded, so the face is missing from the start while the background
  // picture is still there.
  ASSERT_EQ(std::remove((rig.Dir / "faces.png").c_str()), 0);
  TNavBar* bar = Load({u"exit"});
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(bar->Bitmap(), nullptr);
  EXPECT_NEAR(int(PixelAt(bar->Bitmap(), 15, 5) >> 24), 128, 2) << "only the background face is drawn";
  bar->MouseEvent(1, 0, 15, 5, kNavMouseDown);
  bar->MouseEvent(1, 0, 15, 5, kNavMouseUp);
  EXPECT_EQ(pressed, std::vector<int32_t>{0}) << "the button still works";
}

TEST_F(ClassicBar, OnlyNormalFacesStandForTheOthers) {
  TNavBar* bar = Load({u"exit"});
  ASSERT_NE(bar, nullptr);
  // The point (20, 10) is inside the face both in place and moved by the pressed shift of 2; at
  // (15, 5) the moved face would be missed.
  bar->MouseEvent(1, 0, 20, 10, kNavMouseMove);
  EXPECT_EQ(PixelAt(bar->Bitmap(), 20, 10), kRed) << "hover looks like normal";
  bar->MouseEvent(1, 0, 20, 10, kNavMouseDown);
  EXPECT_EQ(bar->Objects[0]->State, kNavStatePressed);
  EXPECT_EQ(PixelAt(bar->Bitmap(), 20, 10), kRed) << "pressed looks like normal";
}

TEST_F(ClassicBar, GreyFacesAreConvertedPieces) {
  // The grey keys go into Object1, the section of the first place in the bar, and so apply to
  // exit, which stands there.
  TNavBar* bar = Load({u"exit"}, test::WithKeys(test::ClassicBarIni(), "Object1", "GrayNormal=1\r\nGrayDisabled=1\r\n"));
  ASSERT_NE(bar, nullptr);
  const uint32_t grey = PixelAt(bar->Bitmap(), 15, 5);
  // Pure red averages to 255 / 3 = 85, or 0x55, in all three channels; the disabled face below
  // also has its alpha cut to 255 / 4, rounded down to 63, or 0x3F.
  EXPECT_EQ(grey, 0xFF555555u) << std::hex << grey << ": red averaged with no green and blue";
  const TNavObject& exit = *bar->Objects[0];
  EXPECT_EQ(exit.Faces[0].Bounds, (TRect{0, 0, 20, 20})) << "a converted piece of its own";
  ASSERT_NE(exit.Faces[3].Bitmap, nullptr);
  EXPECT_EQ(PixelAt(exit.Faces[3].Bitmap, 5, 5), 0x3F555555u) << "disabled: grey and a quarter of the alpha";
}

}  // namespace
}  // namespace slm
