// The media library's units at program start: the composite sound and the video preview loaders.
#pragma once

namespace slm {

void StartMediaUnits();

}  // namespace slm
