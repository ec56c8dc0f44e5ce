// The publish button's skin, compiled into the program: per state (0 normal, 1 hot, 2 pressed,
// 3 disabled) a 5 x 34 RGB strip stretched over the whole button and an RGBA overlay drawn as a
// nine-patch with borders 3, 3, 1, 1 (8 x 8; 15 x 12 for pressed), each loaded through the image
// loader by its ".png" name.
#pragma once
#include <cstdint>

namespace slm {

class TImage;

// A new image of the state's strip or overlay (the caller's reference); nil when it cannot be loaded.
TImage* LoadPublishButtonPiece(int32_t state, bool overlay);

}  // namespace slm
