// The slide library's units at program start: the imaging services of slide objects.
#pragma once

namespace slm {

void StartSlideUnits();

}  // namespace slm
