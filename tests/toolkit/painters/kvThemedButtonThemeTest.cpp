/*
 * Tests the classic button painter and its visual-styles variant side by side. A painter turns
 * state bits into a state name, and RenderState draws an image from that name, so the bits-to-name
 * rules decide which picture a button gets. The same painters also supply fade times, content
 * rectangles and minimum sizes. The visual-styles painter behaves like the classic one until a
 * ThemesOnScope object is alive, which makes the place where a test creates that object
 * significant.
 */
#include "toolkit/painters/kvThemedButtonTheme.h"

#include <gtest/gtest.h>

#include "imaging/text/kvTextElement.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/painters/winThemedButtonTheme.h"

namespace slm {
namespace {

using test::ImagePixel;

class ButtonPainters : public test::ControlsTest {
 protected:
  TButtonTheme* Classic() { return New<TButtonTheme>(Styles()); }  // the styles' list holds it
  TButtonTheme* Visual() { return New<TWinXPButtonTheme>(Styles()); }
};

TEST_F(ButtonPainters, NameStatesAndParseThemBack) {
  test::ThemesOnScope themes;
  TButtonTheme* classic = Classic();
  TButtonTheme* visual = Visual();
  struct Case {
    uint8_t Bits;
    const char16_t* ClassicName;
    const char16_t* VisualName;
  };
  // Disabled and pressed outrank the other looks, but the painters disagree on defaulted plus hot:
  // classic keeps Defaulted, visual styles show Hot. The pulse bit has no classic look, so classic
  // answers Invalid without the Focused suffix, while the visual painter names it AnimatedFocused.
  const Case cases[] = {
      {0, u"Normal", u"Normal"},
      {kButtonHot, u"Hot", u"Hot"},
      {kButtonDefaulted | kButtonHot, u"Defaulted", u"Hot"},
      {kButtonDefaulted | kButtonDisabled, u"Disabled", u"Disabled"},
      {kButtonPressed | kButtonHot | kButtonFocused, u"PressedFocused", u"PressedFocused"},
      {kButtonHot | kButtonFocused, u"HotFocused", u"HotFocused"},
      {kButtonPulse | kButtonFocused, u"Invalid", u"AnimatedFocused"},
      {kButtonDefaulted | kButtonFocused, u"DefaultedFocused", u"DefaultedFocused"},
  };
  for (const Case& c : cases) {
    std::u16string name;
    classic->GetStateName(c.Bits, name);
    EXPECT_EQ(name, c.ClassicName) << int(c.Bits);
    visual->GetStateName(c.Bits, name);
    EXPECT_EQ(name, c.VisualName) << int(c.Bits);
  }
  struct Parse {
    const char16_t* Name;
    uint8_t Bits;
  };
  // Parsing is not a full inverse of naming. AnimatedFocused comes back with the focus bit alone,
  // and a name built from pressed, hot and focused loses the hot bit.
  const Parse parses[] = {{u"HotFocused", kButtonHot | kButtonFocused},
                          {u"AnimatedFocused", kButtonFocused},
                          {u"Disabled", kButtonDisabled},
                          {u"DefaultedFocused", kButtonDefaulted | kButtonFocused},
                          {u"PressedFocused", kButtonPressed | kButtonFocused},
                          {u"Normal", 0}};
  for (const Parse& p : parses) EXPECT_EQ(classic->StateFromName(p.Name), p.Bits) << std::string(p.Name, p.Name + 3);
}

TEST_F(ButtonPainters, FadeTimesFollowTheLastMatchingRule) {
  TButtonTheme* classic = Classic();
  // Starts at a value no rule yields, so the 0 checked below must have been written by the call
  // although it returned false.
  uint32_t ms = 99;
  EXPECT_FALSE(classic->GetTransitionTime(0, kButtonHot, ms));
  EXPECT_EQ(ms, 0u);
  TButtonTheme* visual = Visual();
  EXPECT_FALSE(visual->GetTransitionTime(0, kButtonHot, ms)) << "themes off: classic";
  // From here on the visual painter reports fades; the calls above ran before themes were switched
  // on.
  test::ThemesOnScope themes;
  struct Case {
    const char* Name;
    uint8_t Old, New;
    uint32_t Ms;
  };
  // Several rules can match one change, and the later one wins. Going from hot to hot plus pressed
  // takes 30 rather than the 500 of a hover, and losing focus while hot stays set also takes 30.
  // Old and new states that are equal still return true, with 500 for hot.
  const Case cases[] = {
      {"mouse enters", 0, kButtonHot, 500},
      {"mouse leaves", kButtonHot, 0, 500},
      {"press", kButtonHot, kButtonHot | kButtonPressed, 30},
      {"release", kButtonHot | kButtonPressed, kButtonHot, 30},
      {"focus gained", 0, kButtonFocused, 30},
      {"focus lost", kButtonFocused | kButtonHot, kButtonHot, 30},
      {"default lost", kButtonDefaulted, 0, 30},
      {"default pulse", kButtonDefaulted, kButtonPulse, 2000},
      {"nothing changes", kButtonHot, kButtonHot, 500},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(visual->GetTransitionTime(c.Old, c.New, ms)) << c.Name;
    EXPECT_EQ(ms, c.Ms) << c.Name;
  }
}

TEST_F(ButtonPainters, PressingMovesTheClassicCaptionOnly) {
  TButtonTheme* classic = Classic();
  TRect r;
  // The content rectangle leaves 9 pixels at the sides and 6 above and below: 75 - 9 = 66 and 23 -
  // 6 = 17. The classic pressed look shifts all four edges by 1, so the caption moves without
  // changing size.
  classic->GetContentRect(kButtonPressed, TPoint{75, 23}, r);
  EXPECT_EQ(r, (TRect{10, 7, 67, 18}));
  classic->GetContentRect(0, TPoint{75, 23}, r);
  EXPECT_EQ(r, (TRect{9, 6, 66, 17}));
  test::ThemesOnScope themes;
  Visual()->GetContentRect(kButtonPressed, TPoint{75, 23}, r);
  EXPECT_EQ(r, (TRect{9, 6, 66, 17}));
  // The margin methods add both sides at once: 10 + 2 x 9 = 28 and 10 + 2 x 6 = 22.
  EXPECT_EQ(classic->AddHorzMargins(10), 28);
  EXPECT_EQ(classic->AddVertMargins(10), 22);
}

TEST_F(ButtonPainters, MinimumSizeComesFromTheButtonFont) {
  test::TStandaloneTree tree(100, 40);
  TButtonTheme* classic = Classic();
  TTextElement* wg = tree.Frame->CreateTextElement(Styles()->DefaultFont, 0, u"Wg");
  TTextFontMetrics metrics;
  wg->GetFontMetrics(metrics);
  TPoint size;
  classic->GetMinSize(tree.Frame, size);
  // The width scales with the measured text "Wg" in the default font, is rounded to whole pixels
  // and then gets the 9 + 9 side margins. The height is the font height plus 6 + 6.
  EXPECT_EQ(size.X, static_cast<int32_t>(std::nearbyint(wg->GetTextWidth() * 3.8125)) + 18);
  EXPECT_EQ(size.Y, metrics.Height + 12);
  wg->Free();
}

TEST_F(ButtonPainters, ClassicImagesDrawTheirFrames) {
  TButtonTheme* classic = Classic();
  TControlStyles* s = Styles();
  struct Case {
    const char16_t* Name;
    TArgbColor Outer, SecondTopLeft, SecondBottomRight, Inside;
  };
  const Case cases[] = {
      {u"Normal", s->HighlightEdgeColor, s->LightColor, s->ShadowColor, s->FaceColor},
      {u"Defaulted", s->WindowFrameColor, s->HighlightEdgeColor, s->DarkShadowColor, s->FaceColor},
      {u"Pressed", s->WindowFrameColor, s->ShadowColor, s->ShadowColor, s->FaceColor},
  };
  for (const Case& c : cases) {
    // Preset to a non-zero point to show that RenderState writes the offset itself.
    TPoint offset{5, 5};
    // RenderState hands its caller a reference, which Adopt takes over without adding another.
    TRef<TImage> image = TRef<TImage>::Adopt(classic->RenderState(c.Name, TPoint{20, 12}, offset));
    ASSERT_TRUE(image) << std::string(c.Name, c.Name + 3);
    EXPECT_EQ(offset, (TPoint{0, 0}));
    EXPECT_EQ(ImagePixel(image.Get(), 0, 0), c.Outer | 0xFF000000u);
    EXPECT_EQ(ImagePixel(image.Get(), 1, 1), c.SecondTopLeft | 0xFF000000u);
    // In a 20 x 12 image the last pixel is (19, 11), so (18, 10) lies on the second ring of the
    // frame, opposite (1, 1).
    EXPECT_EQ(ImagePixel(image.Get(), 18, 10), c.SecondBottomRight | 0xFF000000u);
    EXPECT_EQ(ImagePixel(image.Get(), 10, 6), c.Inside | 0xFF000000u);
  }
  TPoint offset;
  // A size with no area gives no image, and this painter has no separate background, so callers
  // must expect null from both methods.
  EXPECT_EQ(classic->RenderState(u"Normal", TPoint{0, 10}, offset), nullptr);
  EXPECT_EQ(classic->RenderBackground(TPoint{20, 10}, offset), nullptr);
}

TEST_F(ButtonPainters, FocusedImagesCarryADottedRectangle) {
  TButtonTheme* classic = Classic();
  TPoint offset;
  TRef<TImage> plain = TRef<TImage>::Adopt(classic->RenderState(u"Normal", TPoint{20, 12}, offset));
  TRef<TImage> focused = TRef<TImage>::Adopt(classic->RenderState(u"NormalFocused", TPoint{20, 12}, offset));
  int differing = 0;
  // At inset 3 the rectangle's top row runs over 20 - 6 = 14 pixels, of which about 7 are dotted.
  // The bounds of 6 and 8 leave room for either starting phase of the pattern.
  for (int32_t x = 0; x < 20; ++x) differing += ImagePixel(plain.Get(), x, 3) != ImagePixel(focused.Get(), x, 3);
  // Every other pixel of the row at inset 3 is the pattern's colour.
  EXPECT_GE(differing, 6);
  EXPECT_LE(differing, 8);
  EXPECT_EQ(ImagePixel(plain.Get(), 0, 0), ImagePixel(focused.Get(), 0, 0));
}

TEST_F(ButtonPainters, VisualStylesOffDrawClassically) {
  TButtonTheme* classic = Classic();
  TButtonTheme* visual = Visual();
  TPoint offset;
  TRef<TImage> a = TRef<TImage>::Adopt(classic->RenderState(u"Hot", TPoint{16, 10}, offset));
  TRef<TImage> b = TRef<TImage>::Adopt(visual->RenderState(u"Hot", TPoint{16, 10}, offset));
  // No ThemesOnScope is alive here, so the visual painter must match the classic image in every
  // pixel.
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(ImagePixel(a.Get(), x, y), ImagePixel(b.Get(), x, y)) << x << "," << y;
  EXPECT_EQ(visual->RenderBackground(TPoint{16, 10}, offset), nullptr);
}

TEST_F(ButtonPainters, StylesKeepOnePainterPerClass) {
  TButtonTheme* first = FindControlTheme<TButtonTheme>(Styles(), ButtonThemeHook);
  EXPECT_EQ(FindControlTheme<TButtonTheme>(Styles(), ButtonThemeHook), first);
  EXPECT_NE(dynamic_cast<TWinXPButtonTheme*>(first), nullptr) << "the visual-styles creator replaced the classic one";
  // A second styles object gets its own painter, which points back to the styles it was made for;
  // the colours and fonts of one styles object therefore do not reach buttons that use another.
  TRef<TControlStyles> other = MakeRef<TControlStyles>();
  TButtonTheme* second = FindControlTheme<TButtonTheme>(other.Get(), ButtonThemeHook);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->Styles, other.Get());
}

}  // namespace
}  // namespace slm
