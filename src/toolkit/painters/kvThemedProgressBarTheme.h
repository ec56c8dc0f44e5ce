// The progress-bar painter base: one painter per styles hands every progress bar a drawer of its
// own, which owns the bar's image and the animator that glides it to a new position and runs the
// endless marquee. Main thread only.
#pragma once
#include <cstdint>
#include <functional>

#include "toolkit/painters/kvThemedControlUtils.h"

namespace slm {

class TProgressBarDrawer;

constexpr int32_t kProgressDefaultWidth = 152;
constexpr int32_t kProgressDefaultHeight = 17;
constexpr uint32_t kProgressGlideMs = 200;
constexpr double kProgressMarqueeSpeed = 200;  // pixels per second
constexpr int32_t kProgressSegmentGap = 2;
constexpr int32_t kProgressMarqueeBlock = 5;  // segments

class TProgressBarTheme : public TFrameControlTheme {
 public:
  explicit TProgressBarTheme(TControlStyles* styles);
  // Asserts that no drawer is left.
  void Dispose() override;
  virtual void AddDrawer(TProgressBarDrawer* drawer);
  // An unknown drawer is an assertion failure.
  virtual void RemoveDrawer(TProgressBarDrawer* drawer);
  // A new drawer (the caller's reference), not yet added.
  virtual TProgressBarDrawer* NewDrawer() = 0;
  virtual void GetDefaultSize(TPoint& size) = 0;
  TList* Drawers = nullptr;

 protected:
  ~TProgressBarTheme() override = default;
};

class TProgressBarDrawer : public TRefObject {
 public:
  TProgressBarDrawer() = default;
  virtual void Tick() = 0;
  virtual void SetSize(const TPoint& size) = 0;
  virtual void SetKind(uint8_t kind) = 0;
  virtual void StartMarquee(bool reverse) = 0;
  virtual void SetPosition(bool reverse, bool& jumped, float position) = 0;
  // The drawer keeps the image.
  virtual TImage* GetImage() = 0;
  // Set by the progress bar: it invalidates the bar.
  std::function<void()> OnChange;

 protected:
  ~TProgressBarDrawer() override = default;
};

class TProgressAnimator : public TRefObject {
 public:
  TProgressAnimator() = default;
  virtual void SetTarget(uint32_t duration, bool reverse, float target, bool& jumped) = 0;
  virtual void StartMarquee(double period, double speed, bool reverse) = 0;
  virtual float Value() = 0;
  virtual double MarqueeOffset() = 0;
  virtual bool IsAnimating() = 0;

 protected:
  ~TProgressAnimator() override = default;
};

// The painter's new drawer, added to it (the caller's reference); the drawer leaves the painter
// when it is destroyed.
TProgressBarDrawer* CreateProgressDrawer(TProgressBarTheme* theme);

using TProgressBarThemeHook = TProgressBarTheme* (*)(TControlStyles* styles);
// Asserts until the classic progress unit fills it at start-up.
extern TProgressBarThemeHook AllocProgressBarTheme;
TProgressBarTheme* AllocProgressBarThemeUndefined(TControlStyles* styles);

}  // namespace slm
