// The pictures of the under-tabs, compiled into the program: a normal tab (123 x 22) and the
// selected tab's two layers (128 x 25), 32-bit bitmaps with straight alpha, each loaded through
// the image loader by its ".bmp" name.
#pragma once
#include <cstdint>

namespace slm {

class TImage;

constexpr int32_t kUnderTabNormal = 0;
constexpr int32_t kUnderTabSelectedBody = 1;
constexpr int32_t kUnderTabSelectedMarks = 2;

// A new image of the piece (the caller's reference); nil when it cannot be loaded.
TImage* LoadUnderTabPiece(int32_t piece);

}  // namespace slm
