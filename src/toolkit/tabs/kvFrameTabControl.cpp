/*
 * Holds the creation hook for tab controls; creation answers null until a unit fills it.
 */
#include "toolkit/tabs/kvFrameTabControl.h"

namespace slm {

TAllocFrameTabControlHook AllocFrameTabControl = nullptr;

TFrameTabControl* CreateFrameTabControl(TDrawFrame* frame, TControlStyles* styles) {
  return AllocFrameTabControl ? AllocFrameTabControl(frame, styles) : nullptr;
}

}  // namespace slm
