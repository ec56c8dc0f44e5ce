/*
 * Turns an element kind and a detail number into a theme handle, a part and a state, and draws or
 * measures that part through the UxTheme entry points. ThemeServices() builds one shared object on
 * first use; its drawing and measuring methods fetch their handle through GetTheme and answer
 * false when the handle or the entry point is nil, so callers can draw another way.
 * ThemeDrawToBitmap works on a handle the caller supplies and borrows the shared scratch bitmap
 * when alpha has to be recovered. Services and scratch bitmap stay in unguarded globals until
 * FreeThemeServices.
 */
#include "toolkit/painters/winThemes2.h"

#include <algorithm>
#include <vector>

#include "foundation/app/winApplication.h"
#include "foundation/app/winHooks.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/SysBitmapAlphaUtils.h"
#include "platform/window/WindowMessages.h"

namespace slm {

namespace {

// Indexed by TThemedElement, so the order here must match that enum entry for entry.
const char16_t* const kElementClasses[kThemeElementCount] = {
    u"button", u"clock", u"combobox", u"edit", u"explorerbar", u"header", u"listview", u"menu",
    u"page", u"progress", u"rebar", u"scrollbar", u"spin", u"startpanel", u"status", u"tab",
    u"taskband", u"taskbar", u"toolbar", u"tooltip", u"trackbar", u"traynotify", u"treeview", u"window"};

// States per part, parts numbered from 1, details from 2.
std::vector<int32_t> PartStates(uint8_t element) {
  // Element i of a list is the number of states of part i + 1. A kind without a list makes
  // DetailOf answer part 0 for its details from 2 up.
  switch (element) {
    case kThemeButton: return {6, 8, 12, 2, 1};
    case kThemeComboBox: return {4};
    case kThemeEdit: return {7, 1};
    case kThemeListView: return {5, 1, 1, 1, 1};
    case kThemeScrollBar: return {16, 5, 5, 5, 5, 5, 5, 5, 5, 2};
    case kThemeSpin: return {4, 4, 4, 4};
    case kThemeTab: return {5, 5, 5, 5, 5, 5, 5, 5, 1, 1};
    case kThemeToolBar: return {6, 6, 6, 6, 6, 6};
    default: return {};
  }
}

TThemeServices* gServices = nullptr;
TDirectBitmap* gScratch = nullptr;

TThemeServices* CreateThemeServices() { return new TThemeServices(); }

}  // namespace

TThemeServicesCreator ThemeServicesClass = &CreateThemeServices;

uint32_t ComCtlVersion() {
  // No common-controls library exists here, so its version cannot be read.
  static const uint32_t version = 0xFFFFFFFFu;
  return version;
}

TThemeServices::TThemeServices() {
  // The unreadable version counts as "not 6.0 or later".
  const uint32_t version = ComCtlVersion();
  // The first test is needed because 0xFFFFFFFF is also greater than 0x5FFFF and would otherwise
  // pass as a new enough version. A readable 6.0 is 0x60000 and passes both.
  HasComCtl6 = version != 0xFFFFFFFFu && version > 0x5FFFFu;
  if (HasComCtl6) HasUxTheme = LoadUxTheme();
  if (TWinApplication* app = GetWinApplication()) {
    app->AddMessageHooks({platform::WM_THEMECHANGED}, MsgHookMethod<&TThemeServices::AppMessage>(this));
    mHooked = true;
  }
}

TThemeServices::~TThemeServices() {
  // The hook is removed only if the constructor added it, with the same message and method.
  if (mHooked)
    if (TWinApplication* app = GetWinApplication())
      app->RemoveMessageHooks({platform::WM_THEMECHANGED}, MsgHookMethod<&TThemeServices::AppMessage>(this));
  // Handles are closed before the library is let go, because closing needs the CloseThemeData
  // entry point that unloading may reset.
  CloseThemes();
  if (HasUxTheme) UnloadUxTheme();
}

void TThemeServices::AppMessage(HWND, TMessage&, bool&) { NotifyThemeChanged(); }

void TThemeServices::NotifyThemeChanged() {
  if (OnThemeChanged) OnThemeChanged(this);
}

bool TThemeServices::ThemesEnabled() { return HasComCtl6 && HasUxTheme && UseThemes(); }

HTHEME TThemeServices::GetTheme(uint8_t element) {
  // UseThemes is asked before the cached handle is looked at, so a handle opened earlier is not
  // handed out once themes are off. A failed open leaves the slot nil and is tried again at the
  // next call.
  if (element >= kThemeElementCount || !UseThemes()) return nullptr;
  if (!Themes[element] && UxTheme().OpenThemeData) Themes[element] = UxTheme().OpenThemeData(nullptr, kElementClasses[element]);
  return Themes[element];
}

void TThemeServices::CloseThemes() {
  for (HTHEME& theme : Themes) {
    if (theme && UxTheme().CloseThemeData) UxTheme().CloseThemeData(theme);
    // Clearing the slot lets GetTheme open the element again later.
    theme = nullptr;
  }
}

bool TThemeServices::DrawPart(void* dc, const TThemePartRef& details, const TRect& rect, const TRect* clip) {
  HTHEME theme = GetTheme(details.Element);
  if (!theme || !UxTheme().DrawThemeBackground) return false;
  // Only a result of exactly 0 counts as drawn; other codes are reported as false.
  return UxTheme().DrawThemeBackground(theme, dc, details.Part, details.State, &rect, clip) == 0;
}

bool TThemeServices::PartContentRect(void* dc, const TThemePartRef& details, const TRect& bounds, TRect& content) {
  HTHEME theme = GetTheme(details.Element);
  if (!theme || !UxTheme().GetThemeBackgroundContentRect) return false;
  return UxTheme().GetThemeBackgroundContentRect(theme, dc, details.Part, details.State, &bounds, &content) == 0;
}

bool TThemeServices::PartExtent(void* dc, const TThemePartRef& details, const TRect& rect, int32_t kind, TPoint& size) {
  HTHEME theme = GetTheme(details.Element);
  if (!theme || !UxTheme().GetThemePartSize) return false;
  return UxTheme().GetThemePartSize(theme, dc, details.Part, details.State, &rect, kind, &size) == 0;
}

// Walks the parts in order, with first holding the number of the current part's first detail. For
// a button, detail 8 is past part 1 (details 2 to 7, six states), so first becomes 8 and the
// answer is part 2, state 1.
TThemePartRef TThemeServices::DetailOf(uint8_t element, int32_t detail) {
  TThemePartRef ref{element, 0, 0};
  if (detail == 0 || detail == 1) {
    ref.State = detail + 1;
    return ref;
  }
  // The scroll bar's table covers details 2 to 59. Details 60 to 63 are four more states of part
  // 1, numbered 17 to 20, so they are caught before the walk.
  if (element == kThemeScrollBar && detail >= 60 && detail <= 63) return TThemePartRef{element, 1, detail - 60 + 17};
  int32_t first = 2;
  const std::vector<int32_t> parts = PartStates(element);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (detail < first + parts[i]) return TThemePartRef{element, static_cast<int32_t>(i) + 1, detail - first + 1};
    first += parts[i];
  }
  return ref;
}

TThemeServices* ThemeServices() {
  // ThemeServicesClass is read only while no object exists; a creator installed later takes effect
  // after FreeThemeServices.
  if (!gServices) gServices = ThemeServicesClass();
  return gServices;
}

void FreeThemeServices() {
  delete gServices;
  gServices = nullptr;
  if (gScratch) {
    gScratch->Free();
    gScratch = nullptr;
  }
}

bool ThemesEnabled() { return ThemeServices()->ThemesEnabled(); }

// Each side only grows: after 100 x 20, a request for 50 x 40 gives 100 x 40. Growing frees the
// old bitmap, so callers must not keep the pointer across calls or rely on its contents.
TDirectBitmap* ThemeScratchBitmap(int32_t width, int32_t height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (!gScratch || gScratch->Width() < width || gScratch->Height() < height) {
    const int32_t w = gScratch ? std::max(gScratch->Width(), width) : width;
    const int32_t h = gScratch ? std::max(gScratch->Height(), height) : height;
    if (gScratch) gScratch->Free();
    gScratch = New<TDirectBitmap>(w, h, FormatR8G8B8);
  }
  return gScratch;
}

bool BitmapHasAlpha(TDirectBitmap* bitmap) {
  for (int32_t y = 0; y < bitmap->Height(); ++y) {
    const uint32_t* row = bitmap->Row32(y);
    for (int32_t x = 0; x < bitmap->Width(); ++x)
      if (row[x] >> 24) return true;
  }
  return false;
}

void RecoverAlphaFromWhiteDirect(TDirectBitmap* black, TDirectBitmap* white, TArgbColor fallback) {
  auto blackView = TRef<TSysDirectWrapper>::Adopt(New<TSysDirectWrapper>(black, false));
  auto whiteView = TRef<TSysDirectWrapper>::Adopt(New<TSysDirectWrapper>(white, false));
  // The fallback's own alpha is masked off, so it supplies RGB only.
  RecoverAlphaFromWhite(blackView.Get(), whiteView.Get(), fallback & 0x00FFFFFFu);
}

bool ThemeDrawToBitmap(TDirectBitmap* target, HTHEME theme, int32_t part, int32_t state, const TRect& rect,
                       TArgbColor fallback) {
  const TUxThemeApi& api = UxTheme();
  const bool alpha = target->PixelFormat() == FormatA8R8G8B8;
  // Clearing comes before the early returns, so a failed draw leaves a transparent target, and
  // BitmapHasAlpha below sees only alpha that the drawing itself wrote.
  if (alpha) target->FillRect(TRect{0, 0, target->Width(), target->Height()}, 0);
  if (!theme || !api.DrawThemeBackground) return false;
  if (api.DrawThemeBackground(theme, target, part, state, &rect, nullptr) != 0) return false;
  if (!alpha) return true;
  if (BitmapHasAlpha(target)) {
    for (int32_t y = 0; y < target->Height(); ++y) {
      uint32_t* row = target->Row32(y);
      for (int32_t x = 0; x < target->Width(); ++x)
        if ((row[x] >> 24) == 0) row[x] = fallback & 0x00FFFFFFu;
    }
    return true;
  }
  // Drawn without alpha: the same part on white tells coverage from colour.
  TDirectBitmap* white = ThemeScratchBitmap(rect.Right, rect.Bottom);
  // The whole scratch bitmap is whitened because it may hold an earlier drawing. A pixel that is
  // black on the cleared target and white here was not covered by the part; one that is equal on
  // both is opaque.
  white->FillRect(TRect{0, 0, white->Width(), white->Height()}, 0xFFFFFFFFu);
  api.DrawThemeBackground(theme, white, part, state, &rect, nullptr);
  RecoverAlphaFromWhiteDirect(target, white, fallback);
  return true;
}

}  // namespace slm
