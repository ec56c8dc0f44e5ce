// The video-file frame source: frames of a video file decoded through the video library binding
// into a TYUVImage (YUV, gray or RGBA planes) or a 24-bit bitmap. The library's frame buffers are
// made once per source and reused for every frame; a frame is decoded only when its number changes.
#pragma once
#include <cstdint>
#include <string>

#include "media/video/FFMpegDll.h"
#include "media/video/kvVideoSource.h"

namespace slm {

class TStream;
class TSysBitmap;

class TWinVideoSource : public TFrameSource {
 public:
  // Asserts the stream. Nothing is opened until Open.
  TWinVideoSource(TStream* stream, const std::u16string& fileName, bool ownsStream);
  // Acquires the binding (EVideoLibraryError passes to the caller) and opens the file; true when
  // the library could open it, the parameters are then set and the buffers made.
  bool Open();
  // Releases the media, an owned stream, the buffers and the hold of the binding.
  void Dispose() override;

  bool GetFrame(int32_t index, TYUVImage* image) override;
  bool GetFrame24(int32_t index, TSysBitmap* bitmap) override;

  // Frames decoded so far (each positioning that decoded counts once).
  int32_t DecodeCount() const { return mDecodeCount; }
  TMediaRecord* Media() const { return mMedia; }

  // The R5G6B5 gray of a luma byte: e = y x 0.8588235294117647 + 16 truncated, then
  // (e div 8) shl 11 + (e div 4) shl 5 + e div 8.
  static uint16_t GrayOf(uint8_t luma);

 protected:
  ~TWinVideoSource() override = default;

 private:
  // Positions the decode buffer on the frame (unless it holds it); false after logging the caption
  // and the library's answer.
  bool Decode(int32_t index, const char* caption);

  TStream* mStream;
  bool mOwnsStream;
  std::u16string mFileName;
  TFFMpegDll* mDll = nullptr;
  TMediaRecord* mMedia = nullptr;
  TFrameBuffer* mOutput = nullptr;  // the format the images are filled from (YUV 4:2:0 or RGBA)
  TFrameBuffer* mNative = nullptr;  // the decoded format, when that needs converting
  TFrameBuffer* mRgb = nullptr;     // 24-bit RGB for GetFrame24, made on first use
  int32_t mLastFrame = -1;          // the frame in the decode buffer
  int32_t mOutputFrame = -1;        // the frame converted into mOutput (with a native buffer)
  int32_t mRgbFrame = -1;           // the frame converted into mRgb
  int32_t mDecodeCount = 0;
  uint16_t mGrayTable[256] = {};
};

// The video factory: nil for a nil stream or a file the library cannot open (an owned stream is
// released with the source); a missing library raises EVideoLibraryError.
TFrameSource* CreateVideoFileSource(TStream* stream, bool ownsStream, const std::u16string& fileName);

// Installs the frame sources once: the video factory, the video decoding test as the open filter,
// and the GIF source and filter in front of both.
void InstallFrameSources();

}  // namespace slm
