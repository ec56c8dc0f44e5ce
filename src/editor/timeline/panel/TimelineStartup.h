// The timeline's units at program start.
#pragma once

namespace slm {

void StartTimelineUnits();

}  // namespace slm
