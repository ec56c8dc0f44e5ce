/*
 * Paints a control with a colour gradient and fades forms in. The panel renders its stops once
 * into a strip image, exact along the gradient and of fixed size across it, and stretches that
 * strip over the control until a size or gradient change drops it. For a fade, ShowFormFaded makes
 * the form transparent, shows it and creates a TFormShowAnimator, whose timer raises the alpha by
 * elapsed time. The form's root control holds the animator in its tag list, which is how
 * EndFormFade finds it and how it is freed when the root goes.
 */
#include "toolkit/popups/kvFrameGradientPanels.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/app/kvTimer2.h"
#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/forms/kvFrameForms.h"

namespace slm {

namespace {
// The short side of the cached strip: the surface stretches it over the control.
constexpr int32_t kGradientStripSide = 128;
// Fade ticks come from the application's timer list at this period.
constexpr int32_t kFadeTickMs = 10;

uint8_t Mix(uint8_t a, uint8_t b, float t) {
  return static_cast<uint8_t>(std::lround(static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * t));
}
}  // namespace

// Expects the stops in ascending position. Halfway between 0x00000000 at 0 and 0xFFFFFFFF at 1
// each channel is 127.5, rounded to 128, which gives 0x80808080.
TArgbColor GradientColorAt(const std::vector<TGradientStop>& stops, float position) {
  if (stops.empty()) return 0;
  if (position <= stops.front().Position) return stops.front().Color;
  for (size_t i = 1; i < stops.size(); ++i) {
    const TGradientStop& a = stops[i - 1];
    const TGradientStop& b = stops[i];
    // Stops at the first stop not before the position. Two stops at one position therefore make a
    // hard edge: that exact position takes the first one's colour, and what follows starts from
    // the second's.
    if (position > b.Position) continue;
    const float span = b.Position - a.Position;
    const float t = span > 0 ? (position - a.Position) / span : 1.0f;
    return RGBAToColor32(Mix(RedOf(a.Color), RedOf(b.Color), t), Mix(GreenOf(a.Color), GreenOf(b.Color), t),
                         Mix(BlueOf(a.Color), BlueOf(b.Color), t), Mix(AlphaOf(a.Color), AlphaOf(b.Color), t));
  }
  return stops.back().Color;
}

// --- gradient panel ------------------------------------------------------------------------------

TGradientPanel::TGradientPanel(TDrawFrame* frame) : TFrameControl(frame) {
  Stops = {{0.0f, 0x00000000}, {1.0f, 0xFFFFFFFF}};
}

void TGradientPanel::Dispose() {
  ReleaseImageRef(mCache);
  TFrameControl::Dispose();
}

TPixelFormat* TGradientPanel::PixelFormat() const {
  for (const TGradientStop& stop : Stops)
    if (AlphaOf(stop.Color) < 255) return FormatA8R8G8B8;
  return FormatR8G8B8;
}

void TGradientPanel::SetGradient(const TGradientStop* stops, int32_t highIndex, int32_t count) {
  if (count < 0) count = highIndex + 1;
  Stops.assign(stops, stops + std::max(count, 0));
  // Paint checks the cache by size alone, so new stops have to drop it here.
  ReleaseImageRef(mCache);
  Invalidate();
}

int32_t TGradientPanel::HitTestMouse(TMouseData* mouse) {
  return MouseTransparent ? 0 : TFrameControl::HitTestMouse(mouse);
}

void TGradientPanel::Paint(TDrawSurface* surface) {
  if (mWidth <= 0 || mHeight <= 0) return;
  int32_t w = 0, h = 0;
  switch (Direction) {
    case kGradientHorizontal: w = mWidth, h = kGradientStripSide; break;
    case kGradientVertical: w = kGradientStripSide, h = mHeight; break;
    default: SLM_FAIL("kvFrameGradientPanels: unknown gradient direction");
  }
  // Only the side along the gradient follows the control: a horizontal panel 300 wide caches 300 x
  // 128 and keeps it when just its height changes.
  if (mCache && (mCache->Width() != w || mCache->Height() != h)) ReleaseImageRef(mCache);
  if (!mCache) {
    auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(w, h, FormatA8R8G8B8));
    const int32_t length = Direction == kGradientHorizontal ? w : h;
    for (int32_t i = 0; i < length; ++i) {
      // Dividing by length - 1 makes the first and last lines hit positions 0 and 1 exactly; a
      // single line takes position 0 instead of dividing by zero.
      const float t = length > 1 ? static_cast<float>(i) / static_cast<float>(length - 1) : 0.0f;
      const TArgbColor c = GradientColorAt(Stops, t);
      const TRect line = Direction == kGradientHorizontal ? TRect{i, 0, i + 1, h} : TRect{0, i, w, i + 1};
      bitmap->FillRect(line, c);
    }
    TPixelFormat* format = PixelFormat();
    if (format == FormatA8R8G8B8) {
      mCache = ImageFromBitmap(bitmap.Detach(), true, u"Gradient");
    } else {
      // The lines are always drawn in 32 bits; with opaque stops only, the result is copied to the
      // format without alpha.
      auto opaque = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(w, h, format));
      opaque->CopyFrom(bitmap.Get());
      mCache = ImageFromBitmap(opaque.Detach(), true, u"Gradient");
    }
  }
  // Top left, top right and bottom left of the target, so the 128-pixel side is scaled to the
  // control's real extent.
  const TPoint corners[3] = {{0, 0}, {mWidth, 0}, {0, mHeight}};
  surface->DrawTransformed(mCache, corners, true, TRect{0, 0, mWidth, mHeight});
}

TGradientPanel* CreateGradientPanel(TDrawFrame* frame, const std::string& name) {
  auto* panel = New<TGradientPanel>(frame);
  panel->Name = name;
  return panel;
}

// --- fade-in -------------------------------------------------------------------------------------

TFormShowAnimator::TFormShowAnimator(TFrameForm* form, int32_t duration)
    : mForm(form), mStart(GetTickMs()), mDuration(duration) {
  mTimer = AddTimerEvent(kFadeTickMs, 0, [this](TObject*) { Tick(); });
  if (TRootControl* root = form->RootControl()) {
    // Two registrations with different jobs: the event handler learns that the root is going,
    // while the tag list keeps the animator findable and frees it.
    root->Events()->AddHandler(kCtlDestroying, this);
    root->TagList()->Add(this);
  }
}

void TFormShowAnimator::Dispose() {
  RemoveTimerEvent(mTimer);
  mForm = nullptr;
  TEventHandler::Dispose();
}

void TFormShowAnimator::HandleEvent(TObject* sender, int32_t code, void* param) {
  // The root's tag list frees the animator right after this.
  if (code == kCtlDestroying) {
    // Clearing the form makes a later Tick or Finish return at once instead of touching a form
    // that is going away.
    mForm = nullptr;
    RemoveTimerEvent(mTimer);
  }
  TEventHandler::HandleEvent(sender, code, param);
}

void TFormShowAnimator::Tick() {
  if (!mForm) return;
  // The unsigned subtraction survives a wrap of the tick counter: from 0xFFFFFFF0 to 0x10 is 32
  // ms. The 64-bit type keeps elapsed * 255 from overflowing; 50 ms of 200 gives alpha 63.
  const int64_t elapsed = static_cast<uint32_t>(GetTickMs() - mStart);
  if (elapsed < mDuration) {
    FrameFormAlphaHook(mForm, static_cast<uint8_t>(elapsed * 255 / mDuration));
    return;
  }
  Finish();
}

void TFormShowAnimator::Finish() {
  if (!mForm) return;
  FrameFormAlphaHook(mForm, 255);
  TFrameForm* form = mForm;
  // Cleared before the clean-up, so a nested call to Finish does nothing; the local copy still
  // leads to the root.
  mForm = nullptr;
  RemoveTimerEvent(mTimer);
  if (TRootControl* root = form->RootControl()) {
    root->Events()->DetachHandler(this);
    // Free is called only if this call took the animator off the list, since otherwise the list
    // still answers for it. Nothing may touch the object afterwards.
    if (TList* tags = root->Events()->Tags(); tags && tags->Remove(this) >= 0) Free();
  }
}

void EndFormFade(TFrameForm* form) {
  TRootControl* root = form ? form->RootControl() : nullptr;
  TList* tags = root ? root->Events()->Tags() : nullptr;
  if (!tags) return;
  // A form shown again while fading has one animator per showing; each leaves the list as it ends.
  std::vector<TFormShowAnimator*> running;
  // Collected first because Finish removes entries from this same list, which would upset the
  // index.
  for (int32_t i = 0; i < tags->Count(); ++i)
    if (auto* animator = dynamic_cast<TFormShowAnimator*>(tags->GetItem(i))) running.push_back(animator);
  for (TFormShowAnimator* animator : running) animator->Finish();
}

bool ShowFormFaded(TFrameForm* form, int32_t duration) {
  // Alpha 0 is set before the form becomes visible, so it never flashes up opaque. With a duration
  // of 0 or less the alpha is not touched at all.
  if (duration > 0 && FrameFormAlphaHook(form, 0)) {
    form->SetVisible(true);
    New<TFormShowAnimator>(form, duration);
    return true;
  }
  form->SetVisible(true);
  return duration <= 0;
}

}  // namespace slm
