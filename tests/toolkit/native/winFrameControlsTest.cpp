/*
 * Checks the native look of the toolkit against the running system: key repeat timings, style
 * colours and metrics, focus cues and system colour brushes. Style colours are compared with what
 * the system reports at run time, so the tests do not depend on one theme or resolution. Styles
 * and system colours are shared by the whole process, which is why a test that changes a colour
 * has to put it back. Asking a form for its handle creates its window, and the tests choose that
 * moment with care because some answers change once a window exists.
 */
#include "toolkit/native/winFrameControls.h"

#include <gtest/gtest.h>

#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/forms/winFrameForms.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/text/winFontUtils.h"

namespace slm {
namespace {

namespace p = platform;

class WinFrameControls : public test::NativeToolkitTest {};

TEST(WinFrameControlsTimings, KeyboardSettingsGiveTheRepeatTimings) {
  struct Case {
    int32_t Setting;
    uint32_t Delay, Interval;
  };
  // Settings 0 to 3 give a delay of (setting + 1) x 250, so 3 gives 1000; the other settings here
  // fall back to 500. The interval is 404 - 12 x setting up to 31, where it is 404 - 372 = 32.
  // Outside that range, as for -1 and 32, it is 100.
  const Case cases[] = {{0, 250, 404}, {1, 500, 392}, {3, 1000, 368}, {31, 500, 32}, {-1, 500, 100}, {32, 500, 100}};
  for (const Case& c : cases) {
    EXPECT_EQ(RepeatDelayForSetting(c.Setting), c.Delay) << c.Setting;
    EXPECT_EQ(RepeatIntervalForSetting(c.Setting), c.Interval) << c.Setting;
  }
}

TEST_F(WinFrameControls, TheGlobalStylesComeFromTheSystem) {
  auto* styles = dynamic_cast<TWinControlStyles*>(GlobalDefaultStyles());
  ASSERT_NE(styles, nullptr);
  int32_t dpiX = 0, dpiY = 0;
  GetScreenDpi(dpiX, dpiY);
  // 96 dpi counts as scale 1, so a 120 dpi screen must give 1.25.
  EXPECT_DOUBLE_EQ(styles->ScaleX, dpiX / 96.0);
  EXPECT_DOUBLE_EQ(styles->ScaleY, dpiY / 96.0);
  struct Case {
    const char* Name;
    TArgbColor Value;
    int Index;
  };
  const Case cases[] = {{"face", styles->FaceColor, p::COLOR_BTNFACE},
                        {"window", styles->WindowColor, p::COLOR_WINDOW},
                        {"info", styles->InfoColor, p::COLOR_INFOBK},
                        {"highlight", styles->HighlightColor, p::COLOR_HIGHLIGHT},
                        {"window frame", styles->WindowFrameColor, p::COLOR_WINDOWFRAME},
                        {"light", styles->LightColor, p::COLOR_3DLIGHT},
                        {"highlight edge", styles->HighlightEdgeColor, p::COLOR_BTNHIGHLIGHT},
                        {"shadow", styles->ShadowColor, p::COLOR_BTNSHADOW},
                        {"dark shadow", styles->DarkShadowColor, p::COLOR_3DDKSHADOW}};
  for (const Case& c : cases) EXPECT_EQ(c.Value, ColorRefToColor32(p::GetSysColor(c.Index), 255)) << c.Name;
  EXPECT_EQ(styles->SoftFaceColor, LerpColor32(styles->FaceColor, styles->WindowColor, 176));
  EXPECT_EQ(styles->FrameColor, RGBAToColor32(127, 157, 185, 255));  // keeps its default
  EXPECT_EQ(styles->DefaultFont.BackMode, kFontBackTransparent);
  // The font keeps its colour as 24 bits without alpha, so the highlight colour is reduced to that
  // form before the two are compared.
  EXPECT_EQ(styles->SelectionFont.BackColor, Color32ToRGB24(styles->HighlightColor));
  EXPECT_EQ(styles->GetFaceBrush()->GetColor(), styles->FaceColor);
  // The dot pattern: a checkerboard of the window frame colour.
  ASSERT_NE(styles->DotPattern, nullptr);
  TDirectBitmap* dots = GetImageDirectBitmap(styles->DotPattern);
  ASSERT_EQ(dots->Width(), 32);
  // A pixel is coloured where x + y is odd: (6, 5) adds up to 11 and has the frame colour, (7, 5)
  // adds up to 12 and is clear. For clear pixels the alpha byte alone matters.
  EXPECT_EQ(dots->Row32(0)[0] >> 24, 0u);
  EXPECT_EQ(dots->Row32(0)[1], styles->WindowFrameColor);
  EXPECT_EQ(dots->Row32(5)[6], styles->WindowFrameColor);
  EXPECT_EQ(dots->Row32(5)[7] >> 24, 0u);
  EXPECT_EQ(ToolkitMetrics().VertArrow, (TPoint{p::GetSystemMetrics(p::SM_CXVSCROLL), p::GetSystemMetrics(p::SM_CYVSCROLL)}));
  EXPECT_EQ(ToolkitMetrics().RepeatDelayMs, RepeatDelayForSetting(p::GetKeyboardDelaySetting()));
}

TEST_F(WinFrameControls, ANewHighlightColourReachesTheSelectionFontAtTheNextBroadcast) {
  TWinForm* form = New<TWinForm>();
  // The form needs a window before the colour changes, since a broadcast reaches windows and Pump
  // can then deliver it.
  form->Handle();
  auto* styles = GlobalDefaultStyles();
  const TRgbColor before = styles->SelectionFont.BackColor;
  const auto system = p::GetSysColor(p::COLOR_HIGHLIGHT);
  p::SetSysColors({{p::COLOR_HIGHLIGHT, 0x00336699}});  // 0x00BBGGRR
  Pump();
  EXPECT_FALSE(styles->SelectionFont.BackColor == before);
  // Red sits in the lowest byte of the system value, so 0x00336699 splits into red 0x99, green
  // 0x66 and blue 0x33. The font holds its own copy of the colour and has to be refreshed together
  // with HighlightColor.
  EXPECT_EQ(styles->SelectionFont.BackColor, MakeRGB24(0x99, 0x66, 0x33));
  EXPECT_EQ(styles->HighlightColor, RGBAToColor32(0x99, 0x66, 0x33, 255));
  form->Free();
  // The system colour is process-wide: later tests expect the default.
  p::SetSysColors({{p::COLOR_HIGHLIGHT, system}});
}

TEST_F(WinFrameControls, CuesAreVisibleWithoutAWindowAndFollowTheUIState) {
  TWinForm* form = New<TWinForm>();
  TFrameControl* child = New<TFrameControl>(form->RootControl()->CreateChildFrame());
  TFocusHelper* helper = FocusHelperHook(child);
  ASSERT_NE(dynamic_cast<TWinFocusHelper*>(helper), nullptr);
  EXPECT_EQ(FocusHelperHook(form->RootControl()), helper);  // one per root, kept in its tags
  EXPECT_TRUE(helper->CuesVisible());  // no window yet
  form->Handle();                       // a new window starts with the cues hidden
  EXPECT_FALSE(helper->CuesVisible());
  // The low word is the action and the high word the flags it applies to: clearing the hide-focus
  // flag makes the cues visible.
  p::SendMessage(form->Handle(), p::WM_CHANGEUISTATE, p::MakeWParam(p::UIS_CLEAR, p::UISF_HIDEFOCUS), 0);
  EXPECT_TRUE(helper->CuesVisible());
  form->Free();
  // A root without a native window: the previous hook (the base helper) answers.
  test::TStandaloneTree tree;
  TFocusHelper* plain = FocusHelperHook(tree.Root);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(dynamic_cast<TWinFocusHelper*>(plain), nullptr);
  EXPECT_TRUE(plain->CuesVisible());
}

TEST(WinFrameControlsBrush, SystemColourBrushesFillWithTheLiveColour) {
  TRef<TSysColorBrush> brush = MakeRef<TSysColorBrush>(p::COLOR_HIGHLIGHT);
  EXPECT_EQ(brush->GetColor(), ColorRefToColor32(p::GetSysColor(p::COLOR_HIGHLIGHT), 255));
  test::TStandaloneTree tree(16, 16);
  TWinSurface* s = tree.Surface();
  // A surface writes fills into dirty blocks only, so without this mark the brush would change no
  // pixel.
  s->MarkDirty(TRect{0, 0, 16, 16});
  // The second rectangle is the clip. (9, 9) lies within 8 to 12 and takes the brush colour, while
  // (7, 7) lies outside and stays opaque black.
  brush->FillClipped(s, TRect{0, 0, 16, 16}, TRect{8, 8, 12, 12});
  EXPECT_EQ(s->PixelAt(9, 9), brush->GetColor());
  EXPECT_EQ(s->PixelAt(7, 7), 0xFF000000u);
}

}  // namespace
}  // namespace slm
