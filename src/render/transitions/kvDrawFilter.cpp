#include "render/transitions/kvDrawFilter.h"

namespace slm {

void TDrawFilter::Init(const TRect& outputRect, float duration, float edgeWidth) {
  OutputRect = outputRect;
  Duration = duration;
  EdgeWidth = edgeWidth;
  InvDuration = duration != 0 ? 1.0 / duration : 0.0;
  Time = 0;
}

void TDrawFilter::SetTime(float time) {
  // Written so that a NaN fails the first test and lands on 0.
  if (!(time >= 0))
    Time = 0;
  else if (time > Duration)
    Time = Duration;
  else
    Time = time;
}

void TDrawFilter::FrameDone(TDeviceDrawer*) {}

}  // namespace slm
