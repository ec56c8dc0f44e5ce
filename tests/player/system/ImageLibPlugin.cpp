// A made-up image library for the player's tests, built as a loadable module; its format is in
// TestImageLibFormat.h. SLM_TEST_IMAGELIB_ID tells the builds apart; SLM_TEST_IMAGELIB_NO_CLOSE
// leaves out one required entry point.
#include <cstdint>
#include <cstring>
#include <vector>

#include "player/system/TestImageLibFormat.h"
#include "player/system/kvImageLibAbi.h"

// C linkage keeps these names unmangled, so GetDllProc finds them as plain strings such as
// "ImageLibTestReset". Default visibility exports them even from a build that hides its symbols.
#define SLM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace slm::test;

struct TPicture {
  uint8_t Flags = 0;
  const TImageStream* Stream = nullptr;  // kept only to show what a careless library does
  std::vector<uint8_t> Pixels;
  std::vector<uint8_t*> Rows;
};

// Each loaded module has its own set. A refused open counts nothing, so gLive is the number of
// pictures opened and not yet closed.
int32_t gOpens = 0, gReads = 0, gCloses = 0, gLive = 0;

uint32_t Le32(const uint8_t* b) { return b[0] | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24); }

// Takes everything after the header without comparing it to the width and height, so a file with
// too few rows still opens and fails only in ReadImage. A file that ends with its header succeeds
// without a second Read.
bool ReadPixels(const TImageStream* stream, TPicture& picture) {
  const int64_t size = stream->GetSize(stream->Stream);
  if (size < kTestImageHeaderSize) return false;
  picture.Pixels.resize(static_cast<size_t>(size - kTestImageHeaderSize));
  const int32_t count = static_cast<int32_t>(picture.Pixels.size());
  return count == 0 || stream->Read(stream->Stream, kTestImageHeaderSize, picture.Pixels.data(), count) == count;
}

}  // namespace

SLM_EXPORT int32_t OpenImage(TImageData* image, const TImageStream* stream) {
  uint8_t header[16];
  if (stream->Read(stream->Stream, 0, header, 16) != 16 || std::memcmp(header, "SLTI", 4) != 0) return 0;
  if (header[14] != 0 && header[14] != SLM_TEST_IMAGELIB_ID) return 0;
  if (header[13] & kTestImageFailOpen) return 0;
  auto* picture = new TPicture;
  picture->Flags = header[13];
  picture->Stream = stream;
  // On failure the caller gets no Handle to close, so the picture must be freed here.
  if (!(picture->Flags & kTestImageLateRead) && !ReadPixels(stream, *picture)) {
    delete picture;
    return 0;
  }
  image->Width = static_cast<int32_t>(Le32(header + 4));
  image->Height = static_cast<int32_t>(Le32(header + 8));
  image->BitsPerPixel = header[12];
  // Only the reported depth changes; the pixels stay as the file has them.
  if (SLM_TEST_IMAGELIB_ID == 1 && header[15] != 0) image->BitsPerPixel = header[15];
  image->Rows = nullptr;
  image->Handle = picture;
  ++gOpens;
  ++gLive;
  return 1;
}

SLM_EXPORT int32_t OpenImageFile(TImageData*, const char*) { return 0; }

SLM_EXPORT int32_t ReadImage(TImageData* image) {
  ++gReads;
  auto* picture = static_cast<TPicture*>(image->Handle);
  if ((picture->Flags & kTestImageLateRead) && !ReadPixels(picture->Stream, *picture)) return 0;
  // Rows are packed without padding: 3 pixels at 24 bits take 9 bytes.
  const size_t rowBytes = size_t(image->Width) * size_t(image->BitsPerPixel / 8);
  if (picture->Pixels.size() < rowBytes * size_t(image->Height)) return 0;  // damaged: rows missing
  if (picture->Flags & kTestImageNullRows) return 1;
  picture->Rows.resize(size_t(image->Height));
  // The pointers lead into Pixels, so they hold only until CloseImage deletes the picture.
  for (size_t y = 0; y < picture->Rows.size(); ++y) picture->Rows[y] = picture->Pixels.data() + y * rowBytes;
  if (picture->Flags & kTestImageNullRow) picture->Rows.back() = nullptr;
  // The rows are already laid out for the old width, so only the reported size disagrees with
  // them.
  if (picture->Flags & kTestImageResizeInRead) image->Width += 1;
  image->Rows = picture->Rows.data();
  return 1;
}

#ifndef SLM_TEST_IMAGELIB_NO_CLOSE
SLM_EXPORT void CloseImage(TImageData* image) {
  ++gCloses;
  --gLive;
  delete static_cast<TPicture*>(image->Handle);
  image->Handle = nullptr;
  image->Rows = nullptr;
}
#endif

// For the tests: what happened since the last reset.
SLM_EXPORT void ImageLibTestCounters(int32_t* opens, int32_t* reads, int32_t* closes, int32_t* live) {
  *opens = gOpens;
  *reads = gReads;
  *closes = gCloses;
  *live = gLive;
}

SLM_EXPORT void ImageLibTestReset() { gOpens = gReads = gCloses = gLive = 0; }
