// Writing bitmaps as BMP file data.
#pragma once

namespace slm {

class TBitmap;
class TStream;

// Writes the bitmap at the stream's position as a BMP file: the 14-byte file header, a 40-byte
// information header with positive height, 1 plane, the bitmap's bits per pixel and no
// compression, then the rows from the bottom up as the bitmap stores its pixels, each padded with
// zero bytes to a multiple of 4. False, writing nothing, for a missing bitmap or stream and for
// formats of other than 16, 24 or 32 bits per pixel; a stream that takes fewer bytes raises
// EStreamWriteError.
bool SaveBitmapAsBMP(TBitmap* bitmap, TStream* stream);

}  // namespace slm
