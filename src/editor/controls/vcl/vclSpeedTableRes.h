// The speed table of the converter of older projects, compiled into the program: a 101 x 101
// 24-bit picture, row 0 at the top, whose red and green channels hold the acceleration and
// deceleration handles of a speed curve (blue 0; cells whose row is not below the column 0). Loaded
// once through the image loader by its ".bmp" name and kept to the end of the program.
#pragma once
#include <cstdint>

namespace slm {

class TImage;

// The shared picture (not the caller's reference); nil when it cannot be loaded.
TImage* SpeedTablePicture();
// Drops the picture (the program's end); a later use loads it again.
void ReleaseSpeedTablePicture();
// The cell's handles (0 .. 255); false, and zeros, outside 0 .. 100 or without the picture.
bool SpeedTableCell(int32_t row, int32_t column, uint8_t& p, uint8_t& q);

}  // namespace slm
