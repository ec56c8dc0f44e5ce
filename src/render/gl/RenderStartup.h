// The render library's units at program start: the show's renderer (thumbnails are drawn off
// screen by it) and the draw proxies.
#pragma once

namespace slm {

void StartRenderUnits();

}  // namespace slm
