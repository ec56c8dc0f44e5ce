// The visual-styles progress-bar painter: draws the theme's progress bar when visual styles are in
// use and the bar is not in marquee mode, else (and whenever the themed drawing fails) the classic
// well. The themed drawing starts from a transparent rectangle, so the bar's shape comes out with
// alpha and the parts the theme leaves empty stay transparent.
#pragma once
#include "toolkit/painters/kvThemedProgressBarStdTheme.h"
#include "toolkit/painters/winUxTheme.h"

namespace slm {

class TWinProgressBarTheme : public TProgressBarStdTheme {
 public:
  explicit TWinProgressBarTheme(TControlStyles* styles) : TProgressBarStdTheme(styles) {}
  void Dispose() override;
  TProgressBarDrawer* NewDrawer() override;
  // The shared 32-bit scratch, at least width x height.
  TDirectBitmap* ScratchFor(int32_t width, int32_t height);
  TDirectBitmap* Scratch = nullptr;

 protected:
  ~TWinProgressBarTheme() override = default;
};

class TWinProgressBarDrawer : public TStdDrawer {
 public:
  TWinProgressBarDrawer(TWinProgressBarTheme* theme, TProgressAnimator* animator)
      : TStdDrawer(theme, animator), WinTheme(theme) {}
  TImage* GetImage() override;
  void Render(TDirectBitmap* bitmap) override;

  TWinProgressBarTheme* WinTheme;
  bool ThemedDrawn = false;

 protected:
  ~TWinProgressBarDrawer() override = default;
};

// The themed bar at the value into a 32-bit target through the given entry points; false when the
// theme cannot draw (no handle or entry point).
bool DrawThemedProgressBar(const TUxThemeApi& api, HTHEME theme, TDirectBitmap* target, const TRect& rect, float value,
                           TArgbColor fallback);

TProgressBarTheme* AllocWinProgressBarTheme(TControlStyles* styles);
// Installs the classic painter, and the visual-styles one when the theme library loads.
void InstallProgressBarThemes();

}  // namespace slm
