// TGradientPanel, a control filled with a colour gradient between stops, and ShowFormFaded, which
// shows a frame form and fades it in over a few frames of the application's timer list.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/app/kvEvents.h"
#include "imaging/pixels/kvBitmapUtils.h"
#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class TFrameForm;
class TImage;
class TMultiTimerEvent;
class TPixelFormat;

constexpr uint8_t kGradientHorizontal = 0;
constexpr uint8_t kGradientVertical = 1;

class TGradientPanel : public TFrameControl {
 public:
  explicit TGradientPanel(TDrawFrame* frame);
  void Dispose() override;
  void Paint(TDrawSurface* surface) override;
  int32_t HitTestMouse(TMouseData* mouse) override;

  // Count -1 means highIndex + 1. Drops the cache and repaints.
  void SetGradient(const TGradientStop* stops, int32_t highIndex, int32_t count = -1);
  // A 32-bit image with alpha when a stop is translucent, else an opaque one.
  TPixelFormat* PixelFormat() const;
  // The cached strip (nil before the first paint).
  TImage* Cache() const { return mCache; }

  std::vector<TGradientStop> Stops;
  uint8_t Direction = kGradientVertical;
  bool MouseTransparent = false;

 protected:
  ~TGradientPanel() override = default;

 private:
  TImage* mCache = nullptr;
};

TGradientPanel* CreateGradientPanel(TDrawFrame* frame, const std::string& name);

// The colour at a position between the stops (straight-alpha channels interpolated); the first
// stop's colour before it, the last one's after it, 0 without stops.
TArgbColor GradientColorAt(const std::vector<TGradientStop>& stops, float position);

// Fades a frame form from transparent to opaque; frees itself at the end or when its form goes.
class TFormShowAnimator : public TEventHandler {
 public:
  TFormShowAnimator(TFrameForm* form, int32_t duration);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void Tick();
  // Shows the form opaque, stops the timer and frees the animator.
  void Finish();

  TFrameForm* Form() const { return mForm; }

 protected:
  ~TFormShowAnimator() override = default;

 private:
  TFrameForm* mForm;
  TMultiTimerEvent* mTimer = nullptr;
  uint32_t mStart;
  int32_t mDuration;
};

// Shows the form. True when the fade started, or when the duration is 0 or less; false when the
// form could not be made transparent (it is shown at once then).
bool ShowFormFaded(TFrameForm* form, int32_t duration);
// Ends a fade-in still running on the form at once (nothing without one): a form hidden before its
// fade ended keeps no timer running.
void EndFormFade(TFrameForm* form);

}  // namespace slm
