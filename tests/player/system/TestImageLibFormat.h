// The made-up picture format of the test image library (ImageLibPlugin.cpp): a 16-byte header and
// raw rows, top row first:
//   0 "SLTI", 4 width (32-bit little-endian), 8 height, 12 bits per pixel, 13 flags,
//   14 the only library that serves the file (0: any), 15 the depth library 1 reports instead (0: none).
// The flags make the library misbehave in the ways the player must survive.
#pragma once
#include <cstdint>

namespace slm::test {

constexpr int32_t kTestImageHeaderSize = 16;

constexpr uint8_t kTestImageFailOpen = 1;      // OpenImage reports failure
constexpr uint8_t kTestImageNullRows = 2;      // ReadImage succeeds without rows
constexpr uint8_t kTestImageNullRow = 4;       // ReadImage leaves the last row pointer null
constexpr uint8_t kTestImageLateRead = 8;      // the pixels are read through the stream in ReadImage
constexpr uint8_t kTestImageResizeInRead = 16;  // ReadImage reports a wider picture than OpenImage did

}  // namespace slm::test
