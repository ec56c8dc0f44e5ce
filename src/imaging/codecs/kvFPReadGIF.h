// GIF pictures, versions 87a and 89a: the block reader with its streaming LZW decoder, and the GIF
// loader of the image registry, which gives either the first image (".gif", ".gif_first_frame")
// or a frame atlas: every frame of an animated GIF composed onto the logical screen and laid side
// by side in one picture (".gif|framesatlas"), described by a TTilesTag on the picture's store.
//
// The GIF frame source drives the same reader frame by frame: IsGifStream, ReadFirstImage, then
// ReadNextImage or SkipImage in file order (it may seek back to a recorded image position).
//
// Damaged data never asserts: the reader raises EGifError or EStreamReadError, which the loader
// catches (the picture is then what was read until then), and the decoder's warnings go to the log.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "platform/base/WinTypes.h"
#include "foundation/text/kvByteString.h"
#include "imaging/pixels/kvColorTypes.h"
#include "imaging/pixels/kvImage.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

class TStream;
class TDirectBitmap;

// Data a GIF reader cannot use (sizes beyond what the file can hold, a code size above 12 bits).
class EGifError : public TCommonException {
 public:
  using TCommonException::TCommonException;
};

// A growable array of colour values and the count in use.
class TFPPalette : public TRefObject {
 public:
  void Dispose() override;
  // Empties the array.
  virtual void Clear();
  // Appends a colour (the array grows to 16 entries, then doubles); returns its index.
  virtual int32_t Add(TArgbColor colour);
  // Sets the count (not below 0), growing the array when n exceeds it.
  void SetCount(int32_t n);
  int32_t Count() const { return mCount; }
  // Entries of the array (its capacity may exceed the count); 0 outside it.
  int32_t Capacity() const { return static_cast<int32_t>(mColors.size()); }
  TArgbColor Color(int32_t index) const {
    return index >= 0 && index < Capacity() ? mColors[static_cast<size_t>(index)] : 0;
  }
  void SetColor(int32_t index, TArgbColor colour);
  // Grows the array to n entries (new ones transparent black); the count stays.
  void Extend(int32_t n);

 protected:
  ~TFPPalette() override = default;

 private:
  std::vector<TArgbColor> mColors;
  int32_t mCount = 0;
};

// Progress stages.
constexpr int32_t kProgressStarting = 0;
constexpr int32_t kProgressRunning = 1;
constexpr int32_t kProgressEnding = 2;

class TFPCustomImageReader;
// (sender, stage, percent, redraw now, rectangle, message, continue)
using TFPImgProgressEvent = std::function<void(TFPCustomImageReader* sender, int32_t stage, uint8_t percent,
                                               bool redrawNow, const TRect& rect, const std::string& message,
                                               bool& continueReading)>;

class TFPCustomImageReader : public TRefObject {
 public:
  void Dispose() override;
  // Calls the handler when one is set.
  virtual void Progress(int32_t stage, uint8_t percent, bool redrawNow, const TRect& rect, const std::string& message,
                        bool& continueReading);
  // Reads from the start of the stream up to and including the first image (nil when there is none).
  virtual void ReadFirstImage(TStream* stream, TDirectBitmap*& bitmap) = 0;
  // A GIF 87a or 89a header at the stream's position, which is restored; any error gives False.
  virtual bool IsGifStream(TStream* stream) = 0;

  const TFPImgProgressEvent& OnProgress() const { return mOnProgress; }
  void SetOnProgress(TFPImgProgressEvent handler) { mOnProgress = std::move(handler); }

 protected:
  ~TFPCustomImageReader() override = default;

 private:
  TFPImgProgressEvent mOnProgress;
};

// The 13 bytes of header and logical screen descriptor.
struct TGifHeader {
  char Signature[3] = {0, 0, 0};
  char Version[3] = {0, 0, 0};
  uint16_t ScreenWidth = 0;
  uint16_t ScreenHeight = 0;
  uint8_t Packedbit = 0;  // bit 7 global colour table, bits 0-2 its size
  uint8_t BackgroundColor = 0;
  uint8_t AspectRatio = 0;
};

// The 9 bytes of an image descriptor.
struct TGifImageDescriptor {
  uint16_t Left = 0;
  uint16_t Top = 0;
  uint16_t Width = 0;
  uint16_t Height = 0;
  uint8_t Packedbit = 0;  // bit 7 local colour table, bit 6 interlaced, bits 0-2 table size
};

// The 6 bytes after the graphic-control label.
struct TGifControlBytes {
  uint8_t BlockSize = 0;
  uint8_t Packedbit = 0;  // bits 2-4 disposal, bit 0 transparency
  uint16_t Delay = 0;     // hundredths of a second
  uint8_t TransparentIndex = 0;
  uint8_t Terminator = 0;
};

class TFPReaderGif : public TFPCustomImageReader {
 public:
  TFPReaderGif();
  void Dispose() override;

  void ReadFirstImage(TStream* stream, TDirectBitmap*& bitmap) override;
  bool IsGifStream(TStream* stream) override;
  // The next image from the stream's position; nil at the trailer or the end of the stream.
  void ReadNextImage(TStream* stream, TDirectBitmap*& bitmap);
  // Steps over the next image without decoding it; False when no image follows.
  bool SkipImage(TStream* stream);

  // A second image follows the first one, or a looping extension with sub-block 1 was met.
  bool Animated() const { return mAnimated; }
  // 1 without a looping extension; else its count (0 endless).
  int32_t LoopCount() const { return mLoopCount; }
  bool HasLoopExtension() const { return mHasLoopExtension; }
  const TGifHeader& Header() const { return mHeader; }
  int32_t ScreenWidth() const { return mHeader.ScreenWidth; }
  int32_t ScreenHeight() const { return mHeader.ScreenHeight; }
  const TGifImageDescriptor& Descriptor() const { return mDescriptor; }
  int32_t ImageLeft() const { return mDescriptor.Left; }
  int32_t ImageTop() const { return mDescriptor.Top; }
  int32_t ImageWidth() const { return mDescriptor.Width; }
  int32_t ImageHeight() const { return mDescriptor.Height; }
  // They keep their values until the next graphic control extension.
  const TGifControlBytes& ControlBytes() const { return mControl; }
  int32_t Delay() const { return mControl.Delay; }
  int32_t Disposal() const { return (mControl.Packedbit >> 2) & 7; }
  bool Transparent() const { return mTransparent; }
  // A graphic control extension came since the last image.
  bool HasControl() const { return mHasControl; }
  int32_t Width() const { return mWidth; }
  int32_t Height() const { return mHeight; }
  bool Interlaced() const { return mInterlaced; }
  int32_t TransparentIndex() const { return mTransparentIndex; }
  TFPPalette* GlobalPalette() const { return mGlobalPalette; }
  TFPPalette* LocalPalette() const { return mLocalPalette; }
  TFPPalette* CurrentPalette() const { return mCurrentPalette; }
  // The colour indexes of the current image, in stored order.
  const std::vector<uint8_t>& Indices() const { return mIndices; }

 protected:
  ~TFPReaderGif() override = default;
  // Each index becomes the current palette's colour; interlaced rows in the four-pass order.
  virtual bool StoreImage(TDirectBitmap* bitmap);

 private:
  // One byte: "," image, ";" trailer (also for the end of the stream), "!" after an extension.
  uint8_t ReadBlockIntroducer(TStream* stream, bool& realTrailer);
  // Reads introducers up to an image separator; False at the trailer (stepped back onto it).
  bool SeekImageSeparator(TStream* stream);
  void ReadColorTable(TStream* stream, uint8_t flags, TFPPalette* palette);
  void ReadDescriptorAndTable(TStream* stream);
  void SetupImage(TStream* stream);
  // Descriptor, table, bitmap, decoding and storing; the bitmap is handed out before decoding, so
  // that an error leaves the caller what was made. True when the image was complete.
  bool ReadImage(TStream* stream, TDirectBitmap*& bitmap);
  void RestoreTransparentColour();
  // Decodes the image data into the indexes; True when width x height indexes came. The stream is
  // left behind the data's terminator when there is one.
  bool DecodeStream(TStream* stream);

  bool mAnimated = false;
  int32_t mLoopCount = 1;
  bool mHasLoopExtension = false;
  TGifHeader mHeader;
  TGifImageDescriptor mDescriptor;
  TGifControlBytes mControl;
  bool mTransparent = false;
  bool mHasControl = false;
  std::vector<uint8_t> mIndices;
  TFPPalette* mLocalPalette = nullptr;
  TFPPalette* mGlobalPalette = nullptr;
  TFPPalette* mCurrentPalette = nullptr;
  int32_t mWidth = 0;
  int32_t mHeight = 0;
  bool mInterlaced = false;
  int32_t mTransparentIndex = 0;
  TArgbColor mSavedColour = 0;
  TFPPalette* mTransparentPalette = nullptr;  // the palette whose entry was made transparent
  std::vector<uint8_t> mLookAhead;
  int64_t mLookAheadPosition = 0;
  int32_t mLookAheadLength = 0;
};

// The description of a frame atlas, attached to the atlas picture's store.
class TTilesTag : public TRefObject {
 public:
  int32_t FrameCount = 0;
  int32_t Columns = 0;  // the frame count
  int32_t Rows = 1;
  int32_t TileWidth = 0;   // the logical screen
  int32_t TileHeight = 0;
  int32_t Duration = 0;      // sum of the frame delays, ms
  int32_t AverageDelay = 0;  // Duration div FrameCount, ms
  TByteString Delays;        // the frame delays in ms, decimal, joined by ","
  int32_t LoopCount = 1;

 protected:
  ~TTilesTag() override = default;
};

// One frame while an atlas is built.
class TImgStore : public TRefObject {
 public:
  void Dispose() override;
  int32_t ImageLeft = 0;
  int32_t ImageTop = 0;
  int32_t ImageWidth = 0;
  int32_t ImageHeight = 0;
  uint8_t ImageFlags = 0;
  uint8_t ControlBlockSize = 0;
  uint8_t ControlFlags = 0;
  uint16_t Delay = 0;
  uint8_t TransparentIndex = 0;
  TDirectBitmap* Bitmap = nullptr;

 protected:
  ~TImgStore() override = default;
};

// The most pixels an atlas holds, unless its first frame alone is larger.
constexpr int64_t kMaxAtlasPixels = 26214400;

// The loader: the first image, or with wantAtlas the frame atlas of an animated GIF. nil for a
// stream that is no GIF (position restored) or that yields no picture (left with the caller).
TBitmapStore* OpenGifStore(TStream* stream, const std::u16string& name, bool ownsStream, bool wantAtlas,
                           TLevelProcessorFactory factory, void* factoryData);
// The atlas description of an image, nil when it is no atlas.
TTilesTag* FindTilesTag(TImage* image);

}  // namespace slm
