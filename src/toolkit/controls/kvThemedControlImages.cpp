#include "toolkit/controls/kvThemedControlImages.h"

#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "imaging/pixels/kvBitmapUtils.h"
#include "imaging/pixels/kvImage.h"

namespace slm {

TThemedControlImages::TThemedControlImages() : Animator(New<TImageAnimator>()) {}

void TThemedControlImages::Dispose() {
  Clear();
  ReleaseRef(Animator);
  TRefObject::Dispose();
}

int32_t TThemedControlImages::Find(const std::u16string& name) const {
  for (int32_t i = static_cast<int32_t>(Cache.size()) - 1; i >= 0; --i)
    if (Cache[static_cast<size_t>(i)].Name == name) return i;
  return -1;
}

void TThemedControlImages::Store(const std::u16string& name, TImage* image, const TPoint& offset) {
  const int32_t i = Find(name);
  if (i < 0) {
    Cache.push_back(TFrameControlImage{name, image, offset});
    return;
  }
  TFrameControlImage& entry = Cache[static_cast<size_t>(i)];
  if (entry.Image != image) ReleaseImageRef(entry.Image);
  entry.Image = image;
  entry.Offset = offset;
}

void TThemedControlImages::Clear() {
  for (TFrameControlImage& entry : Cache) ReleaseImageRef(entry.Image);
  Cache.clear();
}

void TThemedControlImages::GetImage(const std::u16string& name, TPoint& offset, TImage*& image) {
  const int32_t i = Find(name);
  if (i >= 0) {
    offset = Cache[static_cast<size_t>(i)].Offset;
    image = Cache[static_cast<size_t>(i)].Image;
    return;
  }
  SLM_ASSERT(static_cast<bool>(OnRender), "TThemedControlImages: OnRender not assigned");
  offset = TPoint{};
  image = nullptr;
  OnRender(name, offset, image);
  Store(name, image, offset);
}

void TThemedControlImages::SetState(const std::u16string& name, uint32_t fadeTime, bool pulse) {
  if (OnStopTimer) OnStopTimer();
  Animator->SetPingPong(pulse);
  TPoint offset;
  TImage* image = nullptr;
  GetImage(name, offset, image);
  if (fadeTime != 0 && image && image->Width() > 0 && image->Height() > 0) {
    TImage* start = nullptr;
    TPoint startOffset;
    bool handOver = false;
    if (Fading && Animator->ResultBitmap()) {
      // The frame on screen becomes the start, so a fade cut short continues without a jump.
      start = Animator->CreateResultImage();
      startOffset = Animator->ResultOrigin();
      handOver = true;
    } else if (Current) {
      start = Current;
      startOffset = CurrentOffset;
    }
    if (start) {
      Animator->SetImage(0, start, startOffset, handOver);
      Animator->SetImage(1, image, offset, false);
      Animator->SetPhase(0);
      FadeStart = GetTickMs();
      FadeTime = fadeTime;
      Fading = true;
      if (OnStartTimer) OnStartTimer();
      return;
    }
  }
  Current = image;
  CurrentOffset = offset;
  Fading = false;
  if (OnFadeDone) OnFadeDone();
}

void TThemedControlImages::Tick() {
  if (!Animator->Slot(0).Bitmap || !Animator->Slot(1).Bitmap) return;
  const uint32_t elapsed = GetTickMs() - FadeStart;
  Fading = true;
  if (elapsed < FadeTime || Animator->PingPong()) {
    Animator->SetPhase(FadeTime ? static_cast<double>(elapsed) / FadeTime : 1.0);
    return;
  }
  if (OnStopTimer) OnStopTimer();
  Animator->SetPhase(1);
  if (OnFadeDone) OnFadeDone();
}

bool TThemedControlImages::GetShown(TImage*& image, TPoint& offset) {
  if (Fading && Animator->ResultImage()) {
    image = Animator->ResultImage();
    offset = Animator->ResultOrigin();
  } else {
    image = Current;
    offset = CurrentOffset;
  }
  return image != nullptr;
}

void TThemedControlImages::Reset() {
  if (OnStopTimer) OnStopTimer();
  Animator->SetImage(0, nullptr, TPoint{}, false);
  Animator->SetImage(1, nullptr, TPoint{}, false);
  Clear();
  Current = nullptr;
  Fading = false;
}

void DetachImages(TThemedControlImages*& images) {
  if (!images) return;
  images->OnRender = nullptr;
  images->OnStartTimer = nullptr;
  images->OnStopTimer = nullptr;
  images->OnFadeDone = nullptr;
  ReleaseRef(images);
}

// --- animated part -------------------------------------------------------------------------------

TThemedControlAnimatedPart::TThemedControlAnimatedPart(TDrawFrame* frame)
    : TFrameControl(frame), Images(New<TThemedControlImages>()) {
  Images->OnRender = [this](const std::u16string& name, TPoint& offset, TImage*& image) {
    RenderImage(name, offset, image);
  };
  Images->OnStartTimer = [this] { StartTimer(); };
  Images->OnStopTimer = [this] { StopTimer(); };
  Images->OnFadeDone = [this] { FadeDone(); };
}

void TThemedControlAnimatedPart::Dispose() {
  if (!Released() && Images) {
    StopTimer();
    DetachImages(Images);
  }
  TFrameControl::Dispose();
}

void TThemedControlAnimatedPart::RenderImage(const std::u16string&, TPoint& offset, TImage*& image) {
  offset = TPoint{};
  image = nullptr;
}

void TThemedControlAnimatedPart::SetState(const std::u16string& name, uint32_t fadeTime) {
  Invalidate();
  Images->SetState(name, fadeTime, false);
  Invalidate();
}

void TThemedControlAnimatedPart::Paint(TDrawSurface* surface) {
  TImage* image;
  TPoint offset;
  if (Images->GetShown(image, offset)) surface->DrawBitmap(image, TRect{0, 0, mWidth, mHeight}, offset.X, offset.Y);
}

void TThemedControlAnimatedPart::Invalidate() {
  TImage* image;
  TPoint offset;
  if (!Frame() || !Images || !Images->GetShown(image, offset)) return;
  InvalidateRect(TRect{offset.X, offset.Y, offset.X + image->Width(), offset.Y + image->Height()});
}

void TThemedControlAnimatedPart::RefreshTick() {
  TFrameControl::RefreshTick();
  Invalidate();
  Images->Tick();
  Invalidate();
}

void TThemedControlAnimatedPart::AfterResize() {
  Invalidate();
  Images->Reset();
  RequestState();
  TFrameControl::AfterResize();
}

void TThemedControlAnimatedPart::SettingsChanged() {
  Images->Reset();
  RequestLayout();
  RequestState();
  Invalidate();
}

}  // namespace slm
