/*
 * Supplies the system-derived look and timings of the toolkit. InstallWinFrameControls saves the
 * old focus hook, makes the global styles and reads the keyboard timings; FinalizeWinFrameControls
 * puts the hook back and drops the styles. Building the styles also fills the scroll-bar part of
 * the shared ToolkitMetrics record, while ReadKeyboardTimings fills the rest. Focus helpers are
 * made on demand, one per native root, and are kept in that root's tag list.
 */
#include "toolkit/native/winFrameControls.h"

#include "foundation/core/kvLists.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "platform/window/WindowLayer.h"
#include "toolkit/text/winFontUtils.h"

namespace slm {

namespace p = platform;

namespace {
TFocusHelperHook gPreviousFocusHook = nullptr;
bool gFrameControlsInstalled = false;

TRgbColor SysRgb(int index) { return Color32ToRGB24(SysColor32(index)); }

// The 32 x 32 checkerboard of the window frame colour used for dotted lines and focus marks.
TImage* MakeDotPattern(TArgbColor colour) {
  EnsurePixelFormats();
  TDirectBitmap* bitmap = New<TDirectBitmap>(32, 32, FormatA8R8G8B8);
  // Pixels with an even x + y are fully transparent, the others take the colour with alpha forced
  // to 255: (0,0) and (1,1) are 0, (1,0) is coloured.
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x) bitmap->Row32(y)[x] = ((x + y) % 2 == 0) ? 0u : (colour | 0xFF000000u);
  return ImageFromBitmap(bitmap, true, u"");
}
}  // namespace

TArgbColor SysColor32(int colorIndex) { return ColorRefToColor32(p::GetSysColor(colorIndex), 255); }

// Looked up on each call and not cached, so a brush follows a change of the system colour.
TArgbColor TSysColorBrush::GetColor() { return SysColor32(ColorIndex); }

void TSysColorBrush::Fill(TDrawSurface* surface, const TRect& rect) {
  if (surface) surface->FillRect(rect, GetColor());
}

void TSysColorBrush::FillClipped(TDrawSurface* surface, const TRect& rect, const TRect& clip) {
  TRect r = IntersectRects(rect, clip);
  if (surface && !IsEmptyRect(r)) surface->FillRect(r, GetColor());
}

TWinControlStyles::TWinControlStyles() {
  TSysColorBrush* brush = New<TSysColorBrush>(p::COLOR_BTNFACE);
  SetFaceBrush(brush);
  // Gives up the reference from New; from here the brush lives through the one the styles hold.
  brush->Free();
  LoadSystemSettings();
}

void TWinControlStyles::LoadSystemSettings() {
  int32_t dpiX = 0, dpiY = 0;
  GetScreenDpi(dpiX, dpiY);
  // A reading that is not positive leaves the scale factors as they were. 120 dpi gives 120 / 96 =
  // 1.25.
  if (dpiX > 0 && dpiY > 0) {
    ScaleX = dpiX / 96.0;
    ScaleY = dpiY / 96.0;
  }
  GetSystemGuiFont(DefaultFont);
  DefaultFont.BackColor = SysRgb(p::COLOR_BTNFACE);
  DefaultFont.BackMode = kFontBackTransparent;
  // Copied only after the transparent back mode is set, so the window font inherits it; the
  // selection font below does the same.
  WindowFont = DefaultFont;
  WindowFont.TextColor = SysRgb(p::COLOR_WINDOWTEXT);
  WindowFont.BackColor = SysRgb(p::COLOR_WINDOW);
  WindowColor = SysColor32(p::COLOR_WINDOW);
  InfoColor = SysColor32(p::COLOR_INFOBK);
  SelectionFont = DefaultFont;
  SelectionFont.TextColor = SysRgb(p::COLOR_HIGHLIGHTTEXT);
  SelectionFont.BackColor = SysRgb(p::COLOR_HIGHLIGHT);
  HighlightColor = SysColor32(p::COLOR_HIGHLIGHT);
  FaceColor = SysColor32(p::COLOR_BTNFACE);
  WindowFrameColor = SysColor32(p::COLOR_WINDOWFRAME);
  LightColor = SysColor32(p::COLOR_3DLIGHT);
  HighlightEdgeColor = SysColor32(p::COLOR_BTNHIGHLIGHT);
  ShadowColor = SysColor32(p::COLOR_BTNSHADOW);
  DarkShadowColor = SysColor32(p::COLOR_3DDKSHADOW);
  SoftFaceColor = LerpColor32(FaceColor, WindowColor, 176);
  TImage* pattern = MakeDotPattern(WindowFrameColor);
  SetDotPattern(pattern);
  if (pattern) pattern->Free();
  auto& m = ToolkitMetrics();
  m.HorzArrow = {p::GetSystemMetrics(p::SM_CXHSCROLL), p::GetSystemMetrics(p::SM_CYHSCROLL)};
  m.VertArrow = {p::GetSystemMetrics(p::SM_CXVSCROLL), p::GetSystemMetrics(p::SM_CYVSCROLL)};
  m.VertThumbHeight = p::GetSystemMetrics(p::SM_CYVTHUMB);
  m.HorzThumbWidth = p::GetSystemMetrics(p::SM_CXHTHUMB);
}

// --- focus helper --------------------------------------------------------------------------------

TWinFocusHelper::TWinFocusHelper(TWinHandleRootControl* root) : TFocusHelper(root), mRoot(root) {
  // The callback holds a bare pointer to this helper, so Dispose must clear it before the helper
  // goes away.
  TWinFocusHelper* self = this;
  root->OnUIStateChanged = [self] { self->Fire(kFocusCuesChanged, self); };
}

void TWinFocusHelper::Dispose() {
  if (mRoot) mRoot->OnUIStateChanged = nullptr;
  mRoot = nullptr;
  TFocusHelper::Dispose();
}

bool TWinFocusHelper::CuesVisible() {
  HWND h = mRoot ? mRoot->WindowHandle() : nullptr;
  // A null handle or the value -1 means there is no window to ask, and the cues then count as
  // visible.
  if (h == nullptr || h == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) return true;
  return (p::SendMessage(h, p::WM_QUERYUISTATE, 0, 0) & p::UISF_HIDEFOCUS) == 0;
}

// Looks in the root's tags first, so repeated calls for controls of one tree share a helper and
// the root's single OnUIStateChanged slot is not taken over by a second one.
TFocusHelper* GetFocusHelper(TFrameControl* control) {
  auto* root = dynamic_cast<TWinHandleRootControl*>(GetRootControl(control));
  if (!root) return gPreviousFocusHook ? gPreviousFocusHook(control) : nullptr;
  if (auto* found = root->FindTag<TFocusHelper>()) return found;
  auto* helper = New<TWinFocusHelper>(root);
  root->TagList()->Add(helper);
  return helper;
}

// --- settings ------------------------------------------------------------------------------------

TToolkitMetrics& ToolkitMetrics() {
  // Built on first use, so callers need no start-up order to read the defaults.
  static TToolkitMetrics metrics;
  return metrics;
}

uint32_t RepeatDelayForSetting(int32_t setting) {
  // Setting 1 gives 250 + 250 = 500 ms, setting 3 gives 1000 ms.
  return setting >= 0 && setting <= 3 ? static_cast<uint32_t>(250 + 250 * setting) : 500;
}

uint32_t RepeatIntervalForSetting(int32_t setting) {
  // A higher setting repeats faster: 0 gives 404 ms, 31 gives 404 - 372 = 32 ms.
  return setting >= 0 && setting <= 31 ? static_cast<uint32_t>(404 - 12 * setting) : 100;
}

void ReadKeyboardTimings() {
  auto& m = ToolkitMetrics();
  uint32_t blink = p::GetCaretBlinkTime();
  // A blink time of 0 is replaced by 500, so users of the metric never get a zero interval from
  // here.
  m.CaretBlinkMs = blink > 0 ? blink : 500;
  m.RepeatDelayMs = RepeatDelayForSetting(p::GetKeyboardDelaySetting());
  m.RepeatIntervalMs = RepeatIntervalForSetting(p::GetKeyboardSpeedSetting());
}

void InstallWinFrameControls() {
  // A second pass would save GetFocusHelper as its own predecessor, and a control under another
  // kind of root would then recurse without end.
  if (gFrameControlsInstalled) return;
  gFrameControlsInstalled = true;
  gPreviousFocusHook = FocusHelperHook;
  FocusHelperHook = &GetFocusHelper;
  SetGlobalDefaultStyles(New<TWinControlStyles>());
  ReadKeyboardTimings();
}

void FinalizeWinFrameControls() {
  if (!gFrameControlsInstalled) return;
  FocusHelperHook = gPreviousFocusHook;
  SetGlobalDefaultStyles(nullptr);
  gFrameControlsInstalled = false;
}

}  // namespace slm
