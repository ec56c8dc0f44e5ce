// The per-control cache of state images and the cross-fade between them. Themed controls never
// paint their look directly: they ask their painter for the image of a named state once, keep it
// here, and fade from the image on screen to the new state's image over the painter's time.
// TThemedControlAnimatedPart wraps one cache in a control of its own, so a composite control can
// animate one part (the box of a check box, the dot of a radio button) on its own. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class TImage;
class TImageAnimator;

struct TFrameControlImage {
  std::u16string Name;
  TImage* Image = nullptr;  // owned by the cache; may be nil
  TPoint Offset;
};

class TThemedControlImages : public TRefObject {
 public:
  TThemedControlImages();
  void Dispose() override;

  // The cached image of the state, rendered on first use (also when that gives nil). The cache
  // keeps the image.
  void GetImage(const std::u16string& name, TPoint& offset, TImage*& image);
  // Switches to the state: fades from the image on screen when the time is not 0 and there is
  // something to fade from; pulse swings between the two images until the next switch.
  void SetState(const std::u16string& name, uint32_t fadeTime, bool pulse);
  // Advances a running fade (the owner's refresh tick).
  void Tick();
  // The image on screen and its offset; false when there is none. The images object keeps it.
  bool GetShown(TImage*& image, TPoint& offset);
  // Stops the timer and forgets every image (size or settings changed).
  void Reset();
  int32_t CacheCount() const { return static_cast<int32_t>(Cache.size()); }

  std::vector<TFrameControlImage> Cache;
  TImageAnimator* Animator = nullptr;
  uint32_t FadeStart = 0;
  uint32_t FadeTime = 0;
  TImage* Current = nullptr;
  TPoint CurrentOffset;
  bool Fading = false;
  std::function<void(const std::u16string& name, TPoint& offset, TImage*& image)> OnRender;
  std::function<void()> OnStopTimer;
  std::function<void()> OnStartTimer;
  std::function<void()> OnFadeDone;

 protected:
  ~TThemedControlImages() override = default;

 private:
  int32_t Find(const std::u16string& name) const;
  void Store(const std::u16string& name, TImage* image, const TPoint& offset);
  void Clear();
};

// Clears the callbacks (which point into the owner) and releases the images.
void DetachImages(TThemedControlImages*& images);

class TThemedControlAnimatedPart : public TFrameControl {
 public:
  explicit TThemedControlAnimatedPart(TDrawFrame* frame);
  void Dispose() override;
  void SettingsChanged() override;
  void Paint(TDrawSurface* surface) override;
  void AfterResize() override;
  void Invalidate() override;
  void RefreshTick() override;

  virtual void RequestLayout() {}
  virtual void RequestState() {}
  // The image of a state (the caller's reference); none here.
  virtual void RenderImage(const std::u16string& name, TPoint& offset, TImage*& image);
  virtual void StartTimer() { StartRefreshTimer(this); }
  virtual void StopTimer() { StopRefreshTimer(this); }
  virtual void FadeDone() {}

  void SetState(const std::u16string& name, uint32_t fadeTime);

  TThemedControlImages* Images = nullptr;

 protected:
  ~TThemedControlAnimatedPart() override = default;
};

}  // namespace slm
