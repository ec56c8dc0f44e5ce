// The video-preview loader: a video file (21 extensions) is shown as one decoded frame, converted
// from YUV to RGB at the video's display aspect and framed left and right by film-strip
// perforations. Frames come through the frame sources of the media library (kvVideoSource); this
// unit therefore lives in the previews library, and programs register the loader by calling
// InstallPreviewLoaders at start-up.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/kxExceptions.h"  // before SysImage.h, which uses its classes
#include "imaging/pixels/SysImage.h"
#include "media/video/kvVideoSource.h"

namespace slm {

class TDirectBitmap;
class TSysDirectWrapper;

// A frame buffer in memory: three "A8" planes, Y of the frame's size, U and V of half the size
// rounded up, each owned by a TSysDirectWrapper (in the order Y, U, V).
class TDirectYUVImage : public TYUVImage {
 public:
  // The frame size of the parameters (both at least 1, asserted) and their display size.
  explicit TDirectYUVImage(const TVideoParams& params);
  void Dispose() override;
  // The plane's wrapper; a plane above 2 is an assertion failure.
  TSysBitmap* LockPlane(int32_t plane) override;
  bool UnlockPlane(int32_t plane, TSysBitmap* bitmap) override;
  void Commit() override {}

  TDirectBitmap* Plane(int32_t plane) const;
  const TPoint& DisplaySize() const { return mDisplaySize; }
  // How the samples turn into RGB (TVideoParams).
  uint8_t ColorMatrix() const { return mColorMatrix; }
  bool FullRange() const { return mFullRange; }

 protected:
  ~TDirectYUVImage() override = default;

 private:
  TSysDirectWrapper* mPlanes[3] = {nullptr, nullptr, nullptr};
  TPoint mDisplaySize;
  uint8_t mColorMatrix;
  bool mFullRange;
};

// The display size of a clip: aspect code 1 gives width = height * 4 div 3, code 2 width =
// height * 16 div 9, other codes the stored width; the height is the stored height.
TPoint VideoDisplaySize(const TVideoParams& params);
// Frame and display sizes a preview can be made for: every side at least 1 and no more than
// 2^26 pixels a frame.
bool IsPreviewableVideo(const TVideoParams& params);
// The frame a preview shows: min(round(frames per second * 10), frame count div 2), at least 0.
int32_t PreviewFrameIndex(const TVideoParams& params);

// The frame as "A8R8G8B8" (alpha 255, withAlpha set) or "R8G8B8" of the frame size, converted in
// 16.16 fixed point with the matrix and range of the frame's source (ITU-R BT.601 limited range
// for most); every column, the last of an odd width too, is converted. Resized bilinearly to the display size when that differs.
TDirectBitmap* YUVToBitmap(TDirectYUVImage* image, bool withAlpha);

class TVideoPreviewImage : public TSysBitmapStore {
 public:
  // Asserts the source; size is the source's display size, format "A8R8G8B8".
  TVideoPreviewImage(const std::u16string& name, TFrameSource* source, bool ownsSource,
                     TLevelProcessorFactory factory, void* factoryData);
  void Dispose() override;
  // Once: decodes the preview frame into a new YUV image, then lets the source go (released when
  // owned). A frame the source cannot deliver leaves no image.
  void ReadPreviewFrame();

  TFrameSource* Source() const { return mSource; }
  TDirectYUVImage* YUVImage() const { return mYUV; }

 protected:
  ~TVideoPreviewImage() override = default;
  // Level 0: the frame through VideoFrameDecorator, owned by the level; other levels are derived.
  void LoadLevel(int32_t level, TLoadRecord& record) override;

 private:
  TFrameSource* mSource;
  bool mOwnsSource;
  TDirectYUVImage* mYUV = nullptr;
};

// The loader routine: a store over a frame source for the stream, or nil with the stream where it
// was found. A stream handed over is attached to the source (which releases it); a kept stream is
// read at once.
TBitmapStore* OpenVideoPreviewStore(TStream* stream, const std::u16string& name, bool ownsStream,
                                    TLevelProcessorFactory factory, void* factoryData);

// The words of the text (separated by characters up to 32), each given a leading ".".
std::vector<std::u16string> SplitExtensionList(const std::u16string& text);
// "avi mpg mpeg ..." : the 21 extensions of the loader.
extern const char16_t* const kVideoPreviewExtensions;

// (bitmap, take over) -> the bitmap to show. Filled with FilmStripDecoration; empty shows frames as
// they are.
using TVideoFrameDecorator = TBitmap* (*)(TBitmap* bitmap, bool takeOver);
extern TVideoFrameDecorator VideoFrameDecorator;
// Frames the bitmap left and right with the film strip; returns a TSysDirectWrapper owning an
// "A8R8G8B8" TDirectBitmap (the bitmap itself when taken over and already one). Frames too small
// for the strip, or a strip that cannot be decoded, stay undecorated.
TBitmap* FilmStripDecoration(TBitmap* bitmap, bool takeOver);
// The stored film strip: a 58 x 187 32-bit BMP (43438 bytes); its left half is the left
// perforation band, its right half the right band.
const std::string& FilmStripBmpData();
// The strip, decoded once on first use; nil when it cannot be decoded. Shared: not to be released.
TSysDirectWrapper* FilmStripPicture();

// Installs the frame sources of video files and animated GIFs (InstallFrameSources) and registers
// the video-preview loader (rank VideoPreview), once; later calls do nothing.
void InstallPreviewLoaders();

}  // namespace slm
