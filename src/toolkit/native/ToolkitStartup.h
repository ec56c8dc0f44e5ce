// The toolkit's units at program start: text services, the native window layer with its
// draw-device hooks, the themed controls and the selection theme.
#pragma once

namespace slm {

void StartToolkitUnits();

}  // namespace slm
