// What the fuzz targets share: findings and assertions that end the run, the bound on input size,
// the input as a memory stream, a read of every pixel of what the decoders make, the profile scan
// and the registry's loader callback.
#pragma once
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/SysImage.h"
#include "imaging/pixels/kvImage.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/streams/kvStream.h"
#include "platform/base/PlatformDebug.h"

namespace slm::fuzz {

// A property the target checks does not hold: the fuzzer keeps the input.
[[noreturn]] inline void Finding(const char* what) {
  std::fprintf(stderr, "finding: %s\n", what);
  std::abort();
}

// An assertion of the code under test is a finding too.
inline void AbortOnAssertion(const std::string& message, const char* sourceFile, int line) {
  std::fprintf(stderr, "assertion: '%s' (%s, line %d)\n", message.c_str(), sourceFile ? sourceFile : "", line);
  std::abort();
}

// Drops the debugger output (decoders' warnings would flood the fuzzer's), once per process.
inline void SilenceDebugOutput() {
  static const bool done = [] {
    platform::SetDebugSink([](const std::string&) {});
    return true;
  }();
  (void)done;
}

// The input in a new memory stream at position 0; nil for inputs over 16 MiB (not worth a run).
inline TMemoryStream* InputStream(const uint8_t* data, size_t size) {
  if (size > (1 << 24)) return nullptr;
  TMemoryStream* stream = New<TMemoryStream>();
  stream->WriteBuf(data, static_cast<int32_t>(size));
  stream->SetPosition(0);
  return stream;
}

// Reads every pixel, so that uninitialised or misplaced rows show up under the sanitizers.
// Pictures of more than sampleAbove pixels are read in their first and last rows only, to keep
// each input well inside the time limit. Nil reads nothing.
inline uint32_t Touch(TBitmap* bitmap, int64_t sampleAbove = INT64_MAX) {
  uint32_t sum = 0;
  if (bitmap == nullptr) return sum;
  const int32_t height = bitmap->Height();
  const bool sampled = int64_t(bitmap->Width()) * height > sampleAbove;
  uint8_t row[4096];
  const int32_t bpp = bitmap->PixelFormat()->BytesPerPixel();
  for (int32_t y = 0; y < height; y = sampled && y == 0 ? std::max(1, height - 1) : y + 1)
    for (int32_t x = 0; x < bitmap->Width(); x += 1024) {
      const int32_t n = bitmap->GetPixels(row, sizeof row, 0, x, y, 1024);
      for (int32_t i = 0; i < n && i < 1024 * bpp; ++i) sum += row[i];
    }
  return sum;
}

// The embedded-profile scan from the start of the stream; the size of what it found.
inline uint32_t ScanProfile(TStream* stream, void (*find)(TStream* stream, std::vector<uint8_t>& bytes)) {
  std::vector<uint8_t> icc;
  stream->SetPosition(0);
  find(stream, icc);
  return static_cast<uint32_t>(icc.size());
}

// JPEG pictures larger than this are decoded at 1/8 only, to keep each run short.
constexpr int64_t kFullDecodeLimit = 1 << 22;
// The fuzzer's own bound on work per input (the loaders accept larger pictures).
constexpr int64_t kAnyDecodeLimit = 1 << 24;

// A JPEG store's coarse levels when its picture is within kAnyDecodeLimit, level 0 too within
// kFullDecodeLimit, then the store is freed. A level the decoder could not make is no finding; other
// errors pass to the caller once the store is freed.
inline uint32_t TouchJpegLevelsAndFree(TBitmapStore* store, std::initializer_list<int32_t> coarse) {
  uint32_t sum = 0;
  const int64_t pixels = int64_t(store->Size().X) * store->Size().Y;
  try {
    if (pixels <= kAnyDecodeLimit) {
      try {
        for (int32_t level : coarse) sum += Touch(store->GetMipLevel(level, nullptr, nullptr));
        if (pixels <= kFullDecodeLimit) sum += Touch(store->GetMipLevel(0, nullptr, nullptr));
      } catch (const EImageDecodeError&) {
        // a level the decoder could not make
      }
    }
  } catch (...) {
    store->Free();
    throw;
  }
  store->Free();
  return sum;
}

// The registry's loader callback from the start of the stream; reads level 0 and the derived
// level 1 of the store it opens.
inline uint32_t TouchStore(TStream* stream, TImageLoaderProc open, const std::u16string& name) {
  uint32_t sum = 0;
  stream->SetPosition(0);
  if (TBitmapStore* store = open(stream, name, false, nullptr, nullptr)) {
    sum += Touch(store->GetMipLevel(0, nullptr, nullptr));
    sum += Touch(store->GetMipLevel(1, nullptr, nullptr));
    store->Free();
  }
  return sum;
}

}  // namespace slm::fuzz
