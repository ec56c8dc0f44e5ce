// The base of transition filters: the geometry and time of one running transition. A filter holds
// no device data; the drawer creates it on the first frame of a transition, sets its time on every
// frame and draws it through a tile controller.
#pragma once
#include <cstdint>

#include "foundation/core/SysObj2.h"
#include "platform/base/WinTypes.h"

namespace slm {

class TDeviceDrawer;
class TTileController;

class TDrawFilter : public TRefObject {
 public:
  // Stores the rectangle, duration and edge width and starts the time at 0.
  virtual void Init(const TRect& outputRect, float duration, float edgeWidth);
  // Clamped to 0..Duration; not a number gives 0.
  virtual void SetTime(float time);
  virtual void Draw(TTileController* controller) = 0;
  // After each frame of the transition; releases nothing.
  virtual void FrameDone(TDeviceDrawer* drawer);

  // Time * InvDuration, 0..1.
  double Progress() const { return Time * InvDuration; }

  float Duration = 0;      // milliseconds
  double InvDuration = 0;  // 1 / Duration, 0 for a zero duration
  float Time = 0;          // milliseconds since the transition began
  float EdgeWidth = 0;     // pixels of a wipe's soft edge
  TRect OutputRect;
  uint8_t Reverse = 0;
  uint8_t CopyBorders = 0;
  TRect Viewport;

 protected:
  ~TDrawFilter() override = default;
};

}  // namespace slm
