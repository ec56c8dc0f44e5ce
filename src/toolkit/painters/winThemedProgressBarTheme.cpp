/*
 * Renders the theme's progress bar into a shared 32-bit scratch bitmap and copies the result into
 * the drawer's own bitmap. The theme object owns the scratch and its drawers borrow it, so the
 * pixels hold only until the next bar is drawn. A drawer remembers whether its last image was
 * themed and discards it when visual styles are switched. Marquee mode and failed theme drawing go
 * to the classic Render.
 */
#include "toolkit/painters/winThemedProgressBarTheme.h"

#include <algorithm>
#include <cmath>

#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/painters/winThemes2.h"

namespace slm {

namespace {

constexpr int32_t kProgressPartBar = 1;
constexpr int32_t kProgressPartChunk = 3;
constexpr int32_t kProgressPartFill = 5;
constexpr int32_t kProgressPartTransparentBar = 11;
constexpr int32_t kMetricChunkSize = 2411;
constexpr int32_t kMetricSpaceSize = 2412;

bool DrawProgressParts(const TUxThemeApi& api, HTHEME theme, void* dc, const TRect& rect, float value) {
  const bool transparentBar = api.IsThemePartDefined && api.IsThemePartDefined(theme, kProgressPartTransparentBar, 0);
  const int32_t part = transparentBar ? kProgressPartTransparentBar : kProgressPartBar;
  const int32_t state = transparentBar ? 1 : 0;
  // Stays the whole rectangle when the library has no entry point for the content area.
  TRect content = rect;
  if (api.GetThemeBackgroundContentRect) api.GetThemeBackgroundContentRect(theme, dc, part, state, &rect, &content);
  if (api.DrawThemeBackground(theme, dc, part, state, &rect, nullptr) != 0) return false;
  if (IsEmptyRect(content)) return true;
  // The value is a fraction of the content width: 0.25 of 200 pixels fills 50.
  const int32_t filled = static_cast<int32_t>((content.Right - content.Left) * value);
  const bool fillPart = api.IsThemePartDefined && api.IsThemePartDefined(theme, kProgressPartFill, 0);
  if (fillPart) {
    const TRect fill{content.Left, content.Top, content.Left + filled, content.Bottom};
    api.DrawThemeBackground(theme, dc, kProgressPartFill, 1, &fill, &content);
    return true;
  }
  int32_t chunk = 0, space = 0;
  if (api.GetThemeMetric) {
    api.GetThemeMetric(theme, dc, kProgressPartChunk, 0, kMetricChunkSize, &chunk);
    api.GetThemeMetric(theme, dc, kProgressPartChunk, 0, kMetricSpaceSize, &space);
  }
  const int32_t step = chunk + space;
  // Rounded up to whole chunks. With 50 filled pixels, chunks of 6 and gaps of 2, 50 / 8 gives 7
  // pieces, the last from 48 to 54; the content rectangle clips pieces at the end of the bar. The
  // test on step avoids dividing by zero.
  const int32_t count = step > 0 ? static_cast<int32_t>(std::ceil(static_cast<double>(filled) / step)) : 1;
  for (int32_t i = 0; i < count; ++i) {
    const TRect piece{content.Left + i * step, content.Top, content.Left + i * step + chunk, content.Bottom};
    api.DrawThemeBackground(theme, dc, kProgressPartChunk, 1, &piece, &content);
  }
  return true;
}

}  // namespace

// Clears the rectangle first, which also removes what an earlier bar left in a shared target.
bool DrawThemedProgressBar(const TUxThemeApi& api, HTHEME theme, TDirectBitmap* target, const TRect& rect, float value,
                           TArgbColor fallback) {
  if (!theme || !api.DrawThemeBackground) return false;
  // Transparent, not opaque: an opaque start would hide the theme's shape and leave no alpha to
  // rebuild.
  target->FillRect(rect, 0);
  if (!DrawProgressParts(api, theme, target, rect, value)) return false;
  // Some drawing writes colour but no alpha. The same parts are then drawn again over white, at
  // the same coordinates, and the alpha is recovered from the difference between the two results.
  if (target->PixelFormat() == FormatA8R8G8B8 && !BitmapHasAlpha(target)) {
    TDirectBitmap* white = ThemeScratchBitmap(rect.Right, rect.Bottom);
    white->FillRect(TRect{0, 0, white->Width(), white->Height()}, 0xFFFFFFFFu);
    DrawProgressParts(api, theme, white, rect, value);
    RecoverAlphaFromWhiteDirect(target, white, fallback);
  }
  return true;
}

TProgressBarTheme* AllocWinProgressBarTheme(TControlStyles* styles) { return New<TWinProgressBarTheme>(styles); }

void InstallProgressBarThemes() {
  InstallProgressBarStdTheme();
  // Comes after the classic installation, so that the themed creator is the one that stays.
  if (LoadUxTheme()) AllocProgressBarTheme = &AllocWinProgressBarTheme;
}

void TWinProgressBarTheme::Dispose() {
  // The scratch belongs to this object and goes before the base class finishes the disposal.
  ReleaseRef(Scratch);
  TProgressBarStdTheme::Dispose();
}

TProgressBarDrawer* TWinProgressBarTheme::NewDrawer() {
  return New<TWinProgressBarDrawer>(this, New<TStdProgressAnimator>());
}

// Grows and never shrinks: a 200 x 20 scratch asked for 100 x 30 becomes 200 x 30. Growing
// releases the old bitmap, so callers must not keep the pointer, and the contents are not cleared.
TDirectBitmap* TWinProgressBarTheme::ScratchFor(int32_t width, int32_t height) {
  if (!Scratch || Scratch->Width() < width || Scratch->Height() < height) {
    const int32_t w = std::max(Scratch ? Scratch->Width() : 0, width);
    const int32_t h = std::max(Scratch ? Scratch->Height() : 0, height);
    ReleaseRef(Scratch);
    Scratch = New<TDirectBitmap>(w, h, FormatA8R8G8B8);
  }
  return Scratch;
}

TImage* TWinProgressBarDrawer::GetImage() {
  // An image drawn in the other look is dropped, so that the base class renders a new one.
  if (UseThemes() != ThemedDrawn) DropImage();
  return TStdDrawer::GetImage();
}

void TWinProgressBarDrawer::Render(TDirectBitmap* bitmap) {
  if (UseThemes() && !MarqueeMode && WinTheme) {
    TDirectBitmap* scratch = WinTheme->ScratchFor(Size.X, Size.Y);
    const TRect rect{0, 0, Size.X, Size.Y};
    const float value = ShownValue();
    if (DrawThemedProgressBar(UxTheme(), ThemeServices()->GetTheme(kThemeProgress), scratch, rect, value,
                              Theme->Styles->FaceColor)) {
      // The base Render is not run on this path, so the amount shown is recorded here.
      LastDrawn = CurrentAmount();
      // Only the bar's own size is copied, as the scratch may be larger.
      bitmap->CopyRect(rect, scratch, TPoint{0, 0});
      ThemedDrawn = true;
      return;
    }
  }
  ThemedDrawn = false;
  TStdDrawer::Render(bitmap);
}

}  // namespace slm
