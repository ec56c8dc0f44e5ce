// Wave-form columns from a wave map: for each pixel column the lowest and highest sample byte of
// the frames it covers, read from the coarsest level whose peaks are still narrower than a column.
#pragma once
#include <cstdint>

namespace slm {

class TWaveMapper;

// One column: low and high sample bytes plus 127 (127 is the zero line).
struct TWaveColumn {
  uint8_t Low = 127;
  uint8_t High = 127;
};

// The level whose peaks (2^L frames) are narrower than a column of x pixels per frame.
int32_t WaveColumnLevel(double pixelsPerFrame);

// Renders e columns from frame f0 at x pixels per frame into columns[b ..], which may be written
// up to b1; channel 0 left, 1 right, other both. False when the map gave no peaks.
bool RenderWaveColumns(TWaveMapper* mapper, int64_t f0, int32_t b, int32_t e, double pixelsPerFrame, int32_t channel,
                       TWaveColumn* columns, int32_t b1);

}  // namespace slm
