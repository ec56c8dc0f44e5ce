// Helpers of the bitmap tests: bitmaps made from pixel bytes, their bytes read back, the check
// that an operation fails with a given assertion text, and a recorder of progress calls.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/StreamTestSupport.h"
#include "imaging/pixels/SysBitmap.h"
#include "support/TestSupport.h"
#include "foundation/core/kxExceptions.h"

namespace slm::test {

using Bytes = std::vector<uint8_t>;

// Runs the operation and expects the assertion whose text contains the message.
inline void ExpectAssertion(const std::function<void()>& operation, const std::string& message) {
  CaptureReports reports;
  bool aborted = false;
  try {
    operation();
  } catch (const EAbort&) {
    aborted = true;
  }
  EXPECT_TRUE(aborted) << "no assertion, expected: " << message;
  bool found = false;
  for (const std::string& line : reports.DebugLines())
    if (line.find("'" + message + "'") != std::string::npos) found = true;
  EXPECT_TRUE(found) << "assertion text missing: " << message;
}

// A TDirectBitmap whose rows hold the given bytes, row after row.
inline TDirectBitmap* DirectFromBytes(int32_t w, int32_t h, TPixelFormat* format, const Bytes& bytes) {
  TDirectBitmap* b = New<TDirectBitmap>(w, h, format);
  const size_t row = static_cast<size_t>(b->RowSize());
  for (int32_t y = 0; y < h; ++y) std::memcpy(b->RowBytes(y), bytes.data() + row * static_cast<size_t>(y), row);
  return b;
}

inline TSysBitmap* SysFromBytes(int32_t w, int32_t h, TPixelFormat* format, const Bytes& bytes) {
  return New<TSysDirectWrapper>(DirectFromBytes(w, h, format, bytes), true);
}

inline Bytes BytesOf(TDirectBitmap* b) {
  Bytes out;
  for (int32_t y = 0; y < b->Height(); ++y) out.insert(out.end(), b->RowBytes(y), b->RowBytes(y) + b->RowSize());
  return out;
}

inline Bytes BytesOf(TSysBitmap* b) {
  Bytes out;
  const size_t row = static_cast<size_t>(b->Width()) * static_cast<size_t>(b->BytesPerPixel());
  for (int32_t y = 0; y < b->Height(); ++y) out.insert(out.end(), b->ScanLine(y), b->ScanLine(y) + row);
  return out;
}

// Deterministic noise bytes.
inline Bytes Noise(size_t n, uint32_t seed) { return Pattern(n, seed); }

// The fractions a bitmap's progress routine was called with; RecordProgress (the routine, with
// the recorder as its data) answers false at call StopAt (counted from 0).
struct ProgressRecorder {
  std::vector<float> Fractions;
  int StopAt = -1;
};

inline bool RecordProgress(void* data, float fraction) {
  auto* r = static_cast<ProgressRecorder*>(data);
  r->Fractions.push_back(fraction);
  return static_cast<int>(r->Fractions.size()) - 1 != r->StopAt;
}

}  // namespace slm::test
