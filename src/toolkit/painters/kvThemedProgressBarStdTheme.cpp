/*
 * Draws a progress bar into a cached image and moves it over time. A drawer takes size, kind and
 * position, its animator turns the clock into a glide value or marquee offset, and CurrentAmount
 * reduces that to segments or pixels, so that a tick redraws only when the amount has changed.
 * GetImage paints on demand after DropImage has thrown the old picture away. The painter's tick
 * handler steps the drawers from the refresh event, and the drawers must be gone before the
 * painter is disposed.
 */
#include "toolkit/painters/kvThemedProgressBarStdTheme.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvBitmapUtils.h"
#include "imaging/pixels/kvImage.h"

namespace slm {

TProgressBarTheme* AllocProgressBarStdTheme(TControlStyles* styles) { return New<TProgressBarStdTheme>(styles); }
void InstallProgressBarStdTheme() { AllocProgressBarTheme = &AllocProgressBarStdTheme; }

TArgbColor ProgressKindColour(TControlStyles* styles, uint8_t kind) {
  switch (kind) {
    case 0: return styles->HighlightColor;
    case 1: return 0xFFFF0000u;
    case 2: return 0xFFFFFF00u;
    case 3: return 0xFF0000FFu;
    case 4: return 0xFFFF0000u;
    default: SLM_ASSERT(false, "progress bar: unknown colour kind"); return 0;
  }
}

bool ProgressKindSegmented(uint8_t kind) { return kind <= 2; }

TProgressSegments ProgressSegmentLayout(int32_t width, int32_t height) {
  TProgressSegments layout;
  if (width <= 8 || height <= 8) return layout;
  // The default 152 x 17 bar gets segments 9 / 1.5 = 6 wide with a gap of 2, and ceil(144 / 8) =
  // 18 of them; a last one that does not fit whole is cut by the clipping in Render.
  layout.Width = std::max(static_cast<int32_t>((height - 8) / 1.5), 1);
  layout.Gap = kProgressSegmentGap;
  layout.Count = static_cast<int32_t>(std::ceil(static_cast<double>(width - 8) / (layout.Width + layout.Gap)));
  return layout;
}

double ProgressMarqueePeriod(int32_t width, int32_t height) {
  const TProgressSegments l = ProgressSegmentLayout(width, height);
  // The five extra segments let the block run wholly in and out: (18 + 5) x 8 = 184 pixels for the
  // default size, 0.92 seconds at 200 pixels per second.
  return static_cast<double>(l.Count + kProgressMarqueeBlock) * (l.Width + l.Gap);
}

// --- animator ------------------------------------------------------------------------------------

void TStdProgressAnimator::SetTarget(uint32_t duration, bool reverse, float target, bool& jumped) {
  // Cleared before Value() is called below, which asserts that marquee mode is off.
  MarqueeMode = false;
  Duration = duration;
  // Read before Target and StartTick change, so a new target in mid-glide starts from the value
  // reached, not from the old end.
  StartValue = Value();
  Target = target;
  StartTick = GetTickMs();
  Reverse = reverse;
  // Forward, 0.3 to 0.7 glides and 0.7 to 0.3 jumps; reverse swaps them. An unchanged value counts
  // as a jump.
  Gliding = reverse ? StartValue > Target : StartValue < Target;
  jumped = !Gliding;
}

float TStdProgressAnimator::Value() {
  SLM_ASSERT(!MarqueeMode, "TStdProgressAnimator.Value: marquee mode");
  if (Gliding) {
    const uint32_t elapsed = GetTickMs() - StartTick;
    if (elapsed < Duration) return StartValue + (Target - StartValue) * static_cast<float>(elapsed) / Duration;
    Gliding = false;
  }
  return Target;
}

void TStdProgressAnimator::StartMarquee(double period, double speed, bool reverse) {
  Speed = speed;
  if (MarqueeMode && Period == period) {
    if (Reverse == reverse) return;
    // The block keeps its place and runs the other way: the raw offset becomes its mirror.
    const double raw = std::fmod((GetTickMs() - StartTick) * Speed / 1000.0, Period);
    // With a period of 184 and a raw offset of 40, the start is set 144 pixels or 720 ms back, and
    // the reversed offset is 184 - 144 = 40 again.
    StartTick = GetTickMs() - static_cast<uint32_t>(std::llround((Period - raw) * 1000.0 / Speed));
  } else {
    StartTick = GetTickMs();
    Period = period;
    MarqueeMode = true;
  }
  Reverse = reverse;
}

double TStdProgressAnimator::MarqueeOffset() {
  SLM_ASSERT(MarqueeMode, "TStdProgressAnimator.MarqueeOffset: not in marquee mode");
  // A bar too small for segments has a period of 0, which fmod cannot divide by.
  if (Period <= 0) return 0;
  const double offset = std::fmod((GetTickMs() - StartTick) * Speed / 1000.0, Period);
  return Reverse ? Period - offset : offset;
}

// --- drawer --------------------------------------------------------------------------------------

TStdDrawer::TStdDrawer(TProgressBarStdTheme* theme, TProgressAnimator* animator) : Animator(animator), Theme(theme) {}

void TStdDrawer::Dispose() {
  if (Theme) Theme->RemoveDrawer(this);
  Theme = nullptr;
  DropImage();
  ReleaseRef(Bitmap);
  ReleaseRef(Animator);
  TProgressBarDrawer::Dispose();
}

void TStdDrawer::DropImage() { ReleaseImageRef(Image); }

void TStdDrawer::SetSize(const TPoint& size) {
  if (size == Size) return;
  DropImage();
  ReleaseRef(Bitmap);
  Size = size;
  // The period follows from the size; if it comes out the same, the animator lets the block run on
  // undisturbed.
  if (MarqueeMode) Animator->StartMarquee(ProgressMarqueePeriod(Size.X, Size.Y), kProgressMarqueeSpeed, Reverse);
}

void TStdDrawer::SetKind(uint8_t kind) {
  Kind = kind;
  DropImage();
}

void TStdDrawer::StartMarquee(bool reverse) {
  MarqueeMode = true;
  Reverse = reverse;
  Animator->StartMarquee(ProgressMarqueePeriod(Size.X, Size.Y), kProgressMarqueeSpeed, reverse);
  DropImage();
}

void TStdDrawer::SetPosition(bool reverse, bool& jumped, float position) {
  Position = position;
  MarqueeMode = false;
  Reverse = reverse;
  Animator->SetTarget(kProgressGlideMs, reverse, position, jumped);
  // A glide is redrawn by Tick, but after a jump the animator is at rest and the stale image must
  // go now.
  if (jumped) DropImage();
}

void TStdDrawer::Tick() {
  // IsAnimating has to be asked first: NeedsRedraw reads Value(), which ends a finished glide, and
  // the other order would lose the last step.
  if (OnChange && Animator->IsAnimating() && NeedsRedraw()) {
    DropImage();
    OnChange();
  }
}

float TStdDrawer::ShownValue() { return std::clamp(Animator->Value(), 0.0f, 1.0f); }

int32_t TStdDrawer::CurrentAmount() {
  const TProgressSegments l = ProgressSegmentLayout(Size.X, Size.Y);
  const bool segmented = ProgressKindSegmented(Kind);
  if (MarqueeMode) {
    const double offset = Animator->MarqueeOffset();
    // An offset of 40 with a step of 8 gives 5 - 5 = 0, the block on segments 0 to 4; offset 0
    // gives -5, just left of the well.
    if (segmented)
      return l.Width + l.Gap > 0 ? static_cast<int32_t>(std::ceil(offset / (l.Width + l.Gap))) - kProgressMarqueeBlock : 0;
    return static_cast<int32_t>(offset) - kProgressMarqueeBlock * (l.Width + l.Gap);
  }
  const float value = ShownValue();
  if (segmented) return static_cast<int32_t>(std::nearbyint(l.Count * value));
  return static_cast<int32_t>(std::nearbyint((Size.X - 8) * value));
}

TImage* TStdDrawer::GetImage() {
  if (Image) return Image;
  if (Size.X <= 0 || Size.Y <= 0) return nullptr;
  if (!Bitmap) Bitmap = New<TDirectBitmap>(Size.X, Size.Y, FormatR8G8B8);
  Render(Bitmap);
  Image = ImageFromBitmap(Bitmap, false, u"");
  return Image;
}

void TStdDrawer::Render(TDirectBitmap* bitmap) {
  TControlStyles* s = Theme ? Theme->Styles : GlobalDefaultStyles();
  const TRect whole{0, 0, Size.X, Size.Y};
  DrawBevelFrame(bitmap, whole, s->ShadowColor, s->HighlightEdgeColor, whole);
  const TRect inner{1, 1, Size.X - 1, Size.Y - 1};
  FillRectClipped(bitmap, inner, whole, s->FaceColor);
  const TRect area{2, 2, Size.X - 2, Size.Y - 2};
  // Remembered before the early return, so NeedsRedraw compares with this picture even when
  // nothing fits inside.
  LastDrawn = CurrentAmount();
  if (IsEmptyRect(inner) || IsEmptyRect(area)) return;
  const TArgbColor colour = ProgressKindColour(s, Kind);
  const TProgressSegments l = ProgressSegmentLayout(Size.X, Size.Y);
  const int32_t step = l.Width + l.Gap;
  auto segment = [&](int32_t index) {
    const int32_t x = area.Left + index * step;
    FillRectClipped(bitmap, TRect{x, area.Top, x + l.Width, area.Bottom}, area, colour);
  };
  const bool segmented = ProgressKindSegmented(Kind);
  if (MarqueeMode) {
    if (segmented) {
      for (int32_t i = 0; i < kProgressMarqueeBlock; ++i) segment(LastDrawn + i);
    } else {
      const int32_t end = area.Left + static_cast<int32_t>(Animator->MarqueeOffset());
      FillRectClipped(bitmap, TRect{end - kProgressMarqueeBlock * step, area.Top, end, area.Bottom}, area, colour);
    }
    return;
  }
  const float value = ShownValue();
  if (segmented) {
    const int32_t count = static_cast<int32_t>(std::nearbyint(l.Count * value));
    for (int32_t i = 0; i < count; ++i) segment(i);
  } else {
    const int32_t filled = static_cast<int32_t>(std::nearbyint((area.Right - area.Left) * value));
    FillRectClipped(bitmap, TRect{area.Left, area.Top, area.Left + filled, area.Bottom}, area, colour);
  }
}

// --- painter -------------------------------------------------------------------------------------

void TAnimateHandler::HandleEvent(TObject* sender, int32_t code, void* param) {
  TEventHandler::HandleEvent(sender, code, param);
  if (code == kRefreshEvent && Theme) Theme->TickAll();
}

TProgressBarStdTheme::TProgressBarStdTheme(TControlStyles* styles)
    : TProgressBarTheme(styles), TickHandler(New<TAnimateHandler>(this)) {}

void TProgressBarStdTheme::Dispose() {
  if (mSubscribed) RemoveRefreshHandler(nullptr, TickHandler);
  mSubscribed = false;
  // The handler is counted and may outlive the painter, so its back pointer is cleared to leave a
  // late event with nothing to step.
  TickHandler->Theme = nullptr;
  ReleaseRef(TickHandler);
  TProgressBarTheme::Dispose();
}

void TProgressBarStdTheme::AddDrawer(TProgressBarDrawer* drawer) {
  TProgressBarTheme::AddDrawer(drawer);
  // Removing the last drawer does not unsubscribe; the next TickAll does, so a drawer added before
  // it finds the handler still subscribed.
  if (Drawers->Count() == 1 && !mSubscribed) {
    AddRefreshHandler(nullptr, TickHandler);
    mSubscribed = true;
  }
}

TProgressBarDrawer* TProgressBarStdTheme::NewDrawer() { return New<TStdDrawer>(this, New<TStdProgressAnimator>()); }

void TProgressBarStdTheme::TickAll() {
  if (Drawers->Count() == 0) {
    if (mSubscribed) RemoveRefreshHandler(nullptr, TickHandler);
    mSubscribed = false;
    return;
  }
  // A drawer's change may free another: tick a snapshot, each held while it runs.
  std::vector<TRef<TProgressBarDrawer>> drawers;
  for (int32_t i = 0; i < Drawers->Count(); ++i)
    drawers.push_back(TRef<TProgressBarDrawer>::Share(static_cast<TProgressBarDrawer*>(Drawers->GetItem(i))));
  for (const TRef<TProgressBarDrawer>& d : drawers) d->Tick();
}

}  // namespace slm
