// The theme services: the common-controls version test, one theme handle per element class opened
// on first use, and the translation of element details into part and state numbers. Themes are off
// on this platform (no visual-styles library is bound), so ThemesEnabled answers false and the
// visual-styles painters fall back to their classic drawing call by call. Also the shared scratch
// bitmap and the alpha-correct drawing of a theme part into a 32-bit bitmap. Main thread only.
#pragma once
#include <cstdint>
#include <functional>

#include "imaging/pixels/kvBitmap.h"
#include "foundation/app/winHooks.h"
#include "toolkit/painters/winUxTheme.h"

namespace slm {

class TDirectBitmap;

// Element kinds (index into the handle table).
enum TThemedElement : uint8_t {
  kThemeButton = 0, kThemeClock, kThemeComboBox, kThemeEdit, kThemeExplorerBar, kThemeHeader, kThemeListView,
  kThemeMenu, kThemePage, kThemeProgress, kThemeRebar, kThemeScrollBar, kThemeSpin, kThemeStartPanel,
  kThemeStatus, kThemeTab, kThemeTaskBand, kThemeTaskBar, kThemeToolBar, kThemeToolTip, kThemeTrackBar,
  kThemeTrayNotify, kThemeTreeView, kThemeWindow,
};
constexpr int32_t kThemeElementCount = 24;

struct TThemePartRef {
  uint8_t Element = 0;
  int32_t Part = 0;
  int32_t State = 0;
  friend bool operator==(const TThemePartRef&, const TThemePartRef&) = default;
};

// The common-controls version, major in the high 16 bits; 0xFFFFFFFF when it cannot be read
// (always here: there is no such library).
uint32_t ComCtlVersion();

class TThemeServices : public TObject {
 public:
  TThemeServices();
  ~TThemeServices() override;
  virtual void NotifyThemeChanged();
  // Evaluated at every call.
  virtual bool ThemesEnabled();
  // The element's handle, opened on first use while themes are in use; 0 otherwise.
  HTHEME GetTheme(uint8_t element);
  void CloseThemes();
  bool DrawPart(void* dc, const TThemePartRef& details, const TRect& rect, const TRect* clip);
  bool PartContentRect(void* dc, const TThemePartRef& details, const TRect& bounds, TRect& content);
  bool PartExtent(void* dc, const TThemePartRef& details, const TRect& rect, int32_t kind, TPoint& size);
  // Detail 0 (any state) and 1 (whole element) are part 0; the others count the element's parts
  // and states in order; outside those ranges part 0.
  static TThemePartRef DetailOf(uint8_t element, int32_t detail);

  bool HasComCtl6 = false;
  bool HasUxTheme = false;
  HTHEME Themes[kThemeElementCount] = {};
  std::function<void(TObject* sender)> OnThemeChanged;

 private:
  void AppMessage(HWND window, TMessage& message, bool& handled);
  bool mHooked = false;
};

// The class the services are made of on first use; a descendant may be installed before.
using TThemeServicesCreator = TThemeServices* (*)();
extern TThemeServicesCreator ThemeServicesClass;
TThemeServices* ThemeServices();
// The unit's end (and a test's): frees the services; the next use makes them again.
void FreeThemeServices();
// Shorthand of ThemeServices()->ThemesEnabled().
bool ThemesEnabled();

// The shared 24-bit scratch bitmap, at least width x height.
TDirectBitmap* ThemeScratchBitmap(int32_t width, int32_t height);
// Draws a theme part into the target; a 32-bit target is cleared to transparent first and comes
// out with straight alpha, transparent pixels holding the fallback colour's RGB. False when the
// part could not be drawn (the target then stays transparent).
bool ThemeDrawToBitmap(TDirectBitmap* target, HTHEME theme, int32_t part, int32_t state, const TRect& rect,
                       TArgbColor fallback);
// Some pixel of the 32-bit bitmap has non-zero alpha.
bool BitmapHasAlpha(TDirectBitmap* bitmap);
// Rebuilds straight alpha of a 32-bit drawing on transparent black from the same drawing on a
// 24-bit white bitmap; pixels left transparent take the fallback's RGB with alpha 0.
void RecoverAlphaFromWhiteDirect(TDirectBitmap* black, TDirectBitmap* white, TArgbColor fallback);

}  // namespace slm
