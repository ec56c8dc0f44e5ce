// Helpers of the control and painter tests: the native toolkit with the themed controls installed,
// plain stand-ins for the classic check and radio glyphs and the focus outline (the vector-drawing
// unit draws the real ones), theme services that report visual styles on, and pixel reading of
// painted trees and images.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/controls/ThemedControlServices.h"
#include "toolkit/controls/kvThemedBevel.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/painters/kvThemedControlUtils.h"
#include "toolkit/painters/kvThemedProgressBarTheme.h"
#include "toolkit/painters/winThemes2.h"
#include "toolkit/tabs/kvFrameTabControl.h"

namespace slm {

// Readable rectangles and points in failure messages.
inline void PrintTo(const TRect& r, std::ostream* os) {
  *os << "{" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << "}";
}
inline void PrintTo(const TPoint& p, std::ostream* os) { *os << "(" << p.X << ", " << p.Y << ")"; }

}  // namespace slm

namespace slm::test {

// Stand-in glyph colours: the box is the face colour with a one-pixel black border; a check is a
// red centre pixel block, a grayed mark a blue one, a radio dot a green one.
constexpr TArgbColor kGlyphBorder = 0xFF000000u;
constexpr TArgbColor kGlyphCheck = 0xFFFF0000u;
constexpr TArgbColor kGlyphSquare = 0xFF0000FFu;
constexpr TArgbColor kGlyphDot = 0xFF00FF00u;
constexpr TArgbColor kFocusMark = 0xFF123456u;

inline TDirectBitmap* StandInGlyph(TControlStyles* styles, int32_t w, int32_t h, bool enabled, TArgbColor mark) {
  auto* b = New<TDirectBitmap>(w, h, FormatA8R8G8B8);
  b->FillRect(TRect{0, 0, w, h}, kGlyphBorder);
  b->FillRect(TRect{1, 1, w - 1, h - 1}, enabled ? styles->WindowColor : styles->FaceColor);
  if (mark) b->FillRect(TRect{w / 2 - 1, h / 2 - 1, w / 2 + 2, h / 2 + 2}, mark);
  return b;
}
inline TDirectBitmap* StandInCheckGlyph(TControlStyles* styles, int32_t w, int32_t h, bool enabled, int32_t mark) {
  return StandInGlyph(styles, w, h, enabled, mark == 1 ? kGlyphCheck : mark == 2 ? kGlyphSquare : 0);
}
inline TDirectBitmap* StandInRadioGlyph(TControlStyles* styles, int32_t w, int32_t h, bool enabled, bool checked) {
  return StandInGlyph(styles, w, h, enabled, checked ? kGlyphDot : 0);
}
inline void StandInFocusOutline(TDrawSurface* surface, const TRect& r, const TRect&, TImage*) {
  surface->FillRect(TRect{r.Left, r.Top, r.Right, r.Top + 1}, kFocusMark);
  surface->FillRect(TRect{r.Left, r.Bottom - 1, r.Right, r.Bottom}, kFocusMark);
}

// Visual styles reported on (the drawing itself still fails: no theme library is bound).
class TThemesOnServices : public TThemeServices {
 public:
  bool ThemesEnabled() override { return true; }
};

class ThemesOnScope {
 public:
  ThemesOnScope() {
    FreeThemeServices();
    mPrevious = ThemeServicesClass;
    ThemeServicesClass = []() -> TThemeServices* { return new TThemesOnServices(); };
  }
  ~ThemesOnScope() {
    FreeThemeServices();
    ThemeServicesClass = mPrevious;
  }

 private:
  TThemeServicesCreator mPrevious;
};

// The native toolkit with the themed controls and the stand-in glyphs; hooks restored afterwards.
class ControlsTest : public NativeToolkitTest {
 protected:
  void SetUp() override {
    NativeToolkitTest::SetUp();
    mButton = AllocFrameButton;
    mScrollBar = AllocFrameScrollBar;
    mCheck = _AllocFrameCheckBox;
    mRadio = _AllocFrameRadioButton;
    mSpeed = _AllocFrameSpeedButton;
    mProgress = _AllocFrameProgressBar;
    mProgressTheme = AllocProgressBarTheme;
    mCheckGlyph = CheckBoxGlyphHook;
    mRadioGlyph = RadioGlyphHook;
    mOutline = FocusOutlineHook;
    mEditTheme = FrameEditThemeHook;
    mBevel = AllocFrameBevel;
    mBevelTheme = AllocBevelTheme;
    mTabs = AllocFrameTabControl;
    InstallThemedControls();
    CheckBoxGlyphHook = &StandInCheckGlyph;
    RadioGlyphHook = &StandInRadioGlyph;
    FocusOutlineHook = &StandInFocusOutline;
  }
  void TearDown() override {
    FreeThemeServices();
    FreeArrowGlyphs();
    NativeToolkitTest::TearDown();
    AllocFrameButton = mButton;
    AllocFrameScrollBar = mScrollBar;
    _AllocFrameCheckBox = mCheck;
    _AllocFrameRadioButton = mRadio;
    _AllocFrameSpeedButton = mSpeed;
    _AllocFrameProgressBar = mProgress;
    AllocProgressBarTheme = mProgressTheme;
    CheckBoxGlyphHook = mCheckGlyph;
    RadioGlyphHook = mRadioGlyph;
    FocusOutlineHook = mOutline;
    FrameEditThemeHook = mEditTheme;
    AllocFrameBevel = mBevel;
    AllocBevelTheme = mBevelTheme;
    AllocFrameTabControl = mTabs;
  }
  TControlStyles* Styles() { return GlobalDefaultStyles(); }

 private:
  TAllocFrameButtonHook mButton;
  TAllocFrameScrollBarHook mScrollBar;
  TAllocFrameCheckBoxHook mCheck;
  TAllocFrameRadioButtonHook mRadio;
  TAllocFrameSpeedButtonHook mSpeed;
  TAllocFrameProgressBarHook mProgress;
  TProgressBarThemeHook mProgressTheme;
  TCheckBoxGlyphHook mCheckGlyph;
  TRadioGlyphHook mRadioGlyph;
  TFocusOutlineHook mOutline;
  TFrameEditThemeHook mEditTheme;
  TAllocFrameBevelHook mBevel;
  TAllocBevelThemeHook mBevelTheme;
  TAllocFrameTabControlHook mTabs;
};

// An image's pixel as opaque-or-not ARGB (24-bit images read opaque).
inline TArgbColor ImagePixel(TImage* image, int32_t x, int32_t y) {
  TDirectBitmap* b = GetImageDirectBitmap(image);
  if (b->PixelFormat()->BytesPerPixel() == 4) return b->Row32(y)[x];
  return RGB24ToColor32(255, b->Row24(y)[x]);
}

// Every channel within 2 (blending a straight colour onto the surface may lose one step).
inline bool NearColour(TArgbColor a, TArgbColor b) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 2) return false;
  return true;
}

// Paints what is dirty and answers a pixel of the tree's surface.
inline TArgbColor Painted(TStandaloneTree& tree, int32_t x, int32_t y) {
  tree.Frame->BuildInvalidRegion();
  return tree.Surface()->PixelAt(x, y);
}

inline void Mouse(TStandaloneTree& tree, uint8_t kind, int32_t x, int32_t y, int32_t button = 0) {
  tree.Frame->MouseInput(0, x, y, button, kind);
}

}  // namespace slm::test
