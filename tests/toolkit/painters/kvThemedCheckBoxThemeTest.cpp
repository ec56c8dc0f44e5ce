/*
 * Tests the painters of check boxes, radio buttons and speed buttons, in classic form and with
 * visual styles. They share one scheme: kind and flags become a state name, and RenderState draws
 * an image from that name, taking check and radio marks from replaceable glyph hooks. Geometry
 * methods place the box, the caption and the drop-down strip, and GetTransitionTime says whether
 * and how long a state change fades. The visual-styles painters fall back to classic behaviour,
 * without fades, unless a ThemesOnScope object is alive.
 */
#include "toolkit/painters/kvThemedCheckBoxTheme.h"

#include <gtest/gtest.h>

#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/edits/kvCtrlVectorDraw.h"
#include "toolkit/painters/kvThemedRadioButtonTheme.h"
#include "toolkit/painters/kvThemedSpeedButtonTheme.h"
#include "toolkit/painters/winThemedCheckBoxTheme.h"
#include "toolkit/painters/winThemedRadioButtonTheme.h"
#include "toolkit/painters/winThemedSpeedButtonTheme.h"

namespace slm {
namespace {

using test::ImagePixel;

class BoxPainters : public test::ControlsTest {};

TEST_F(BoxPainters, NameCheckAndRadioStates) {
  TCheckBoxTheme* check = New<TCheckBoxTheme>(Styles());
  TRadioButtonTheme* radio = New<TRadioButtonTheme>(Styles());
  struct Case {
    uint8_t Kind, Flags;
    const char16_t* Check;
    const char16_t* Radio;
  };
  // Check names put a bar between kind and state, radio names do not, and a radio button shows
  // kinds 1 and 2 alike as checked. Pressed needs the hot flag as well; without it the name falls
  // back to Hot. Disabled wins over hot.
  const Case cases[] = {
      {0, 0, u"cbUnchecked|Normal", u"rbUncheckedNormal"},
      {1, kBoxHot, u"cbNeutral|Hot", u"rbCheckedHot"},
      {2, kBoxHot | kBoxPressed, u"cbChecked|Pressed", u"rbCheckedPressed"},
      {2, kBoxPressed, u"cbChecked|Hot", u"rbCheckedHot"},  // pressed with the mouse moved off
      {0, kBoxDisabled | kBoxHot, u"cbUnchecked|Disabled", u"rbUncheckedDisabled"},
  };
  for (const Case& c : cases) {
    std::u16string name;
    check->GetStateName(c.Kind, c.Flags, name);
    EXPECT_EQ(name, c.Check);
    radio->GetStateName(c.Kind, c.Flags, name);
    EXPECT_EQ(name, c.Radio);
  }
  // The kind must be read from the part before the bar, since the state after it can be the same
  // for different kinds.
  EXPECT_EQ(CheckKindFromName(u"cbNeutral|Hot"), 1);
  EXPECT_EQ(CheckKindFromName(u"cbUnchecked|Hot"), 0);
}

TEST_F(BoxPainters, VisualStylesFadeHoverSlowlyAndEverythingElseQuickly) {
  TCheckBoxTheme* check = New<TWinCheckBoxTheme>(Styles());
  uint32_t ms = 7;
  EXPECT_FALSE(check->GetTransitionTime(0, 2, 0, 0, ms)) << "themes off: no fade";
  test::ThemesOnScope themes;
  struct Case {
    const char* Name;
    uint8_t OldKind, NewKind, OldFlags, NewFlags;
    bool Fades;
    uint32_t Ms;
  };
  // A hover change alone fades slowly in both directions, while a change of kind, pressing or
  // disabling takes 50. Unlike the button painter, equal old and new states give no fade, and the
  // time is set to 0.
  const Case cases[] = {
      {"kind changed", 0, 2, kBoxHot, kBoxHot, true, 50},
      {"nothing changed", 2, 2, kBoxHot, kBoxHot, false, 0},
      {"hover in", 0, 0, 0, kBoxHot, true, 500},
      {"hover out", 0, 0, kBoxHot, 0, true, 500},
      {"press", 0, 0, kBoxHot, kBoxHot | kBoxPressed, true, 50},
      {"release", 0, 0, kBoxHot | kBoxPressed, kBoxHot, true, 50},
      {"disabled", 0, 0, 0, kBoxDisabled, true, 50},
  };
  TRadioButtonTheme* radio = New<TWinRadioButtonTheme>(Styles());
  for (const Case& c : cases) {
    EXPECT_EQ(check->GetTransitionTime(c.OldKind, c.NewKind, c.OldFlags, c.NewFlags, ms), c.Fades) << c.Name;
    EXPECT_EQ(ms, c.Ms) << c.Name;
    // Radio buttons know two kinds, so the check box kinds are folded to 0 and 1 first. The row
    // going from 0 to 2 becomes 0 to 1 and still counts as a change.
    EXPECT_EQ(radio->GetTransitionTime(c.OldKind ? 1 : 0, c.NewKind ? 1 : 0, c.OldFlags, c.NewFlags, ms), c.Fades)
        << c.Name;
  }
}

TEST_F(BoxPainters, GeometryPlacesBoxAndCaption) {
  test::TStandaloneTree tree(200, 40);
  TCheckBoxTheme* check = New<TCheckBoxTheme>(Styles());
  TTextFontMetrics metrics;
  tree.Frame->GetFontMetrics(Styles()->DefaultFont, metrics);
  const int32_t h = metrics.Height;
  TPoint size;
  check->GetSize(tree.Frame, TPoint{50, 5}, size);
  // The box is as wide as the font is high. The caption follows after a gap of 4 and takes the
  // text width of 50 plus 2, so h + 4 + 52 = h + 56.
  EXPECT_EQ(size, (TPoint{h + 56, h}));
  TRect r;
  check->GetCaptionRect(tree.Frame, TPoint{200, 20}, r, 50, false);
  EXPECT_EQ(r, (TRect{h + 4, 0, h + 56, 20}));
  check->GetCaptionRect(tree.Frame, TPoint{h + 20, 20}, r, 50, false);
  // The control is h + 20 wide and keeps a margin of 2 at the right, which leaves h + 18 although
  // the text would need h + 56.
  EXPECT_EQ(r.Right, h + 18) << "cut at the control's width less the margin";
  check->GetCaptionRect(tree.Frame, TPoint{200, 20}, r, 50, true);
  // With the box on the right the layout is mirrored: the caption ends 4 pixels before the box, at
  // 200 - h - 4, and starts 52 pixels further left.
  EXPECT_EQ(r, (TRect{200 - h - 4 - 52, 0, 200 - h - 4, 20}));

  struct Case {
    double Dpi;
    int32_t MinSide;
  };
  // The smallest box side is 13 at 96 dpi and grows with the resolution: 13 x 120 / 96 = 16.25
  // gives 16, and 13 x 192 / 96 gives 26. The test asks for at least that much, as the box may be
  // larger.
  const Case cases[] = {{96, 13}, {120, 16}, {192, 26}};
  for (const Case& c : cases) {
    tree.Frame->GetDevice()->DpiX = c.Dpi;
    tree.Frame->GetDevice()->DpiY = c.Dpi;
    check->GetBoxRect(tree.Frame, TPoint{100, 30}, r, false);
    EXPECT_GE(r.Right - r.Left, c.MinSide) << c.Dpi;
    EXPECT_EQ(r.Bottom - r.Top, r.Right - r.Left) << c.Dpi;
    // The box is centred vertically, and an odd remainder goes above it. A side of 13 in a height
    // of 30 leaves 17, and (17 + 1) / 2 puts the top at 9.
    EXPECT_EQ(r.Top, (30 - (r.Bottom - r.Top) + 1) / 2) << c.Dpi;
  }
  // The loop ends at 192 dpi, so the device is set to 96 again.
  tree.Frame->GetDevice()->DpiX = tree.Frame->GetDevice()->DpiY = 96;
}

TEST_F(BoxPainters, ClassicImagesUseTheGlyphsOfTheirState) {
  TCheckBoxTheme* check = New<TCheckBoxTheme>(Styles());
  TRadioButtonTheme* radio = New<TRadioButtonTheme>(Styles());
  struct Case {
    const char16_t* Name;
    bool Radio;
    TArgbColor Centre;
  };
  // The marks have colours of their own in this fixture, so the centre pixel tells which glyph was
  // used. Without a mark the centre shows the box interior: the window colour, or the face colour
  // when disabled.
  const Case cases[] = {
      {u"cbChecked|Hot", false, test::kGlyphCheck},
      {u"cbNeutral|Normal", false, test::kGlyphSquare},
      {u"cbUnchecked|Normal", false, Styles()->WindowColor},
      {u"cbUnchecked|Disabled", false, Styles()->FaceColor},
      {u"rbCheckedPressed", true, test::kGlyphDot},
      {u"rbUncheckedDisabled", true, Styles()->FaceColor},
  };
  for (const Case& c : cases) {
    TPoint offset;
    TRef<TImage> image =
        TRef<TImage>::Adopt(c.Radio ? radio->RenderState(c.Name, TPoint{13, 13}, offset) : check->RenderState(c.Name, TPoint{13, 13}, offset));
    ASSERT_TRUE(image);
    // Pixel (6, 6) is the exact centre of a 13 x 13 image.
    EXPECT_EQ(ImagePixel(image.Get(), 6, 6), c.Centre) << std::string(c.Name, c.Name + 6);
  }
  TPoint offset;
  EXPECT_EQ(check->RenderState(u"cbChecked|Hot", TPoint{0, 0}, offset), nullptr);
}

// Without stand-ins the painters draw the vector glyphs, pixel for pixel.
TEST_F(BoxPainters, ByDefaultTheGlyphsAreTheVectorOnes) {
  // Both hooks must be set before the first RenderState call, because the painters draw with
  // whatever the hooks point to at that time.
  CheckBoxGlyphHook = DefaultCheckBoxGlyph;
  RadioGlyphHook = DefaultRadioGlyph;
  TCheckBoxTheme* check = New<TCheckBoxTheme>(Styles());
  TRadioButtonTheme* radio = New<TRadioButtonTheme>(Styles());
  struct Case {
    const char16_t* Name;
    bool Radio;
    // Lambdas without captures convert to this plain function pointer. The bitmap it returns
    // belongs to the caller, which adopts it in the loop.
    TDirectBitmap* (*Expected)(TControlStyles*);
  };
  // The last argument of DrawCheckBoxGlyph is not the check kind: checked passes 1 and neutral
  // passes 2, whereas the state names use 2 for checked and 1 for neutral.
  const Case cases[] = {
      {u"cbChecked|Normal", false, [](TControlStyles* s) { return DrawCheckBoxGlyph(s, 13, 13, true, 1); }},
      {u"cbNeutral|Disabled", false, [](TControlStyles* s) { return DrawCheckBoxGlyph(s, 13, 13, false, 2); }},
      {u"rbCheckedNormal", true, [](TControlStyles* s) { return DrawRadioGlyph(s, 13, 13, true, true); }},
  };
  for (const Case& c : cases) {
    TPoint offset;
    TRef<TImage> image =
        TRef<TImage>::Adopt(c.Radio ? radio->RenderState(c.Name, TPoint{13, 13}, offset) : check->RenderState(c.Name, TPoint{13, 13}, offset));
    ASSERT_TRUE(image);
    TRef<TDirectBitmap> expected = TRef<TDirectBitmap>::Adopt(c.Expected(Styles()));
    // Counting the differences instead of stopping at the first shows in one message whether a
    // single pixel or the whole glyph is off.
    int differing = 0;
    for (int y = 0; y < 13; ++y)
      for (int x = 0; x < 13; ++x) differing += ImagePixel(image.Get(), x, y) != expected->Row32(y)[x];
    EXPECT_EQ(differing, 0) << std::string(c.Name, c.Name + 9);
  }
}

class SpeedPainters : public test::ControlsTest {};

TEST_F(SpeedPainters, NameStatesAndParseThemBack) {
  TSpeedButtonTheme* speed = New<TSpeedButtonTheme>(Styles());
  struct Case {
    uint8_t Kind, Flags;
    bool Down;
    const char16_t* Name;
    uint8_t Parsed;
  };
  // The down state goes in as a separate argument and comes back as the kSpeedDown flag. Parsing
  // returns less than naming received: hot plus pressed yields pressed alone, and a disabled
  // button that is down yields just the disabled flag.
  const Case cases[] = {
      {0, 0, false, u"SpeedButton|Normal", 0},
      {1, kSpeedHot, true, u"DropDownButton|Checked|Hot", kSpeedHot | kSpeedDown},
      {0, kSpeedHot | kSpeedPressed, false, u"SpeedButton|Pressed", kSpeedPressed},
      {0, kSpeedDisabled | kSpeedHot, true, u"SpeedButton|Checked|Disabled", kSpeedDisabled},
      {1, 0, true, u"DropDownButton|Checked|Normal", kSpeedDown},
  };
  for (const Case& c : cases) {
    std::u16string name;
    speed->GetStateName(c.Kind, c.Flags, name, c.Down);
    EXPECT_EQ(name, c.Name);
    EXPECT_EQ(SpeedFlagsFromName(name), c.Parsed) << std::string(name.begin(), name.end());
  }
}

TEST_F(SpeedPainters, GeometryAndPushedLook) {
  TSpeedButtonTheme* speed = New<TSpeedButtonTheme>(Styles());
  test::TStandaloneTree tree(100, 40);
  TPoint size;
  speed->GetMinSize(kSpeedWithDropDown, tree.Frame, size);
  // The width of 38 is a 23 pixel button plus a 15 pixel drop-down strip.
  EXPECT_EQ(size, (TPoint{38, 22}));
  TRect r;
  speed->GetContentRect(kSpeedWithDropDown, kSpeedDown, r, TPoint{60, 30});
  // The margins scale with the styles and are cut to whole pixels by the cast. At a scale of 1 the
  // expected rectangle is 7, 5, 40, 27: the right edge is 60 - 6 - 15 for margin and strip, and
  // the pushed look adds 1 to each edge.
  const int32_t mx = static_cast<int32_t>(6 * Styles()->ScaleX), my = static_cast<int32_t>(4 * Styles()->ScaleY);
  EXPECT_EQ(r, (TRect{mx + 1, my + 1, 60 - mx - 15 + 1, 30 - my + 1}));
  speed->AddMargins(kSpeedPlain, TPoint{10, 10}, size);
  EXPECT_EQ(size, (TPoint{10 + 2 * mx, 10 + 2 * my}));
  struct Case {
    uint8_t Flags;
    bool Pushed;
  };
  // A button that is down loses its pushed look under the mouse, unless it is being pressed. The
  // Checked|Hot image in the next test is flat for the same reason.
  const Case cases[] = {{0, false}, {kSpeedDown, true}, {kSpeedDown | kSpeedHot, false}, {kSpeedHot, false},
                        {kSpeedHot | kSpeedPressed, true}};
  for (const Case& c : cases) EXPECT_EQ(speed->IsPushedLook(c.Flags), c.Pushed) << int(c.Flags);
}

TEST_F(SpeedPainters, ClassicLooksAreFlatRaisedOrSunken) {
  TSpeedButtonTheme* speed = New<TSpeedButtonTheme>(Styles());
  TControlStyles* s = Styles();
  struct Case {
    const char16_t* Name;
    TArgbColor TopLeft, BottomRight;
  };
  // Raised and sunken looks use the same two edge colours with the sides swapped; a flat look
  // paints the face colour there.
  const Case cases[] = {
      {u"SpeedButton|Normal", s->FaceColor, s->FaceColor},
      {u"SpeedButton|Hot", s->HighlightEdgeColor, s->ShadowColor},
      {u"SpeedButton|Pressed", s->ShadowColor, s->HighlightEdgeColor},
      {u"SpeedButton|Checked|Normal", s->ShadowColor, s->HighlightEdgeColor},
      {u"SpeedButton|Checked|Hot", s->FaceColor, s->FaceColor},
  };
  for (const Case& c : cases) {
    TPoint offset;
    TRef<TImage> image = TRef<TImage>::Adopt(speed->RenderState(c.Name, TPoint{23, 22}, offset));
    // Skips the 12 characters of "SpeedButton|" to keep the state alone for the message.
    const std::string label(c.Name + 12, c.Name + std::char_traits<char16_t>::length(c.Name));
    // Row 5 is clear of the corners, so x = 0 and x = 22 sample the left and right edges of the 23
    // pixel wide image.
    EXPECT_EQ(ImagePixel(image.Get(), 0, 5), c.TopLeft | 0xFF000000u) << label;
    EXPECT_EQ(ImagePixel(image.Get(), 22, 5), c.BottomRight | 0xFF000000u) << label;
    EXPECT_EQ(ImagePixel(image.Get(), 11, 11), s->FaceColor | 0xFF000000u) << label;
  }
}

TEST_F(SpeedPainters, DropDownPartHasItsOwnFrameArrowAndMask) {
  TSpeedButtonTheme* speed = New<TSpeedButtonTheme>(Styles());
  TPoint offset;
  TRef<TImage> image = TRef<TImage>::Adopt(speed->RenderState(u"DropDownButton|Hot", TPoint{38, 22}, offset));
  // The strip's own raised frame starts at x = 23.
  EXPECT_EQ(ImagePixel(image.Get(), 23, 5), Styles()->HighlightEdgeColor | 0xFF000000u);
  EXPECT_EQ(ImagePixel(image.Get(), 22, 5), Styles()->ShadowColor | 0xFF000000u);
  bool arrow = false;
  for (int32_t y = 8; y < 14; ++y)
    for (int32_t x = 24; x < 37; ++x) arrow = arrow || ImagePixel(image.Get(), x, y) != (Styles()->FaceColor | 0xFF000000u);
  EXPECT_TRUE(arrow);
  // The mask marks which part a pixel belongs to in its low byte: 1 for the button and 2 for the
  // strip. The value changes at the same x = 23 as the drawn frame.
  TRef<TImage> mask = TRef<TImage>::Adopt(speed->RenderPartMask(kSpeedWithDropDown, TPoint{38, 22}, offset));
  EXPECT_EQ(ImagePixel(mask.Get(), 22, 3) & 0xFF, 1u);
  EXPECT_EQ(ImagePixel(mask.Get(), 23, 3) & 0xFF, 2u);
}

TEST_F(SpeedPainters, VisualStylesFadeOnEveryChange) {
  TSpeedButtonTheme* speed = New<TWinXPSpeedButtonTheme>(Styles());
  uint32_t ms = 0;
  EXPECT_FALSE(speed->GetTransitionTime(0, 0, kSpeedHot, false, false, ms));
  EXPECT_TRUE(speed->IsPushedLook(kSpeedDown)) << "themes off: classic";
  test::ThemesOnScope themes;
  EXPECT_FALSE(speed->IsPushedLook(kSpeedDown));
  struct Case {
    const char* Name;
    uint8_t Old, New;
    bool OldDown, NewDown;
    uint32_t Ms;
  };
  // Entering is faster than leaving, and changes other than hover take 30. In the toggled row the
  // flags are equal, so the change can be seen in the two down arguments alone.
  const Case cases[] = {
      {"hover in", 0, kSpeedHot, false, false, 150},
      {"hover out", kSpeedHot, 0, false, false, 500},
      {"press", kSpeedHot, kSpeedHot | kSpeedPressed, false, false, 30},
      {"release", kSpeedHot | kSpeedPressed, kSpeedHot, false, false, 30},
      {"toggled down", kSpeedHot, kSpeedHot, false, true, 30},
      {"disabled", 0, kSpeedDisabled, false, false, 30},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(speed->GetTransitionTime(0, c.Old, c.New, c.OldDown, c.NewDown, ms)) << c.Name;
    EXPECT_EQ(ms, c.Ms) << c.Name;
  }
}

}  // namespace
}  // namespace slm
