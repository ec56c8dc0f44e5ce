// The animated-GIF frame source: frame n of a looping GIF, rebuilt from its sub-images by their
// disposal rules onto the logical screen ("A8R8G8B8", transparent where nothing was drawn). Every
// tenth frame is a key frame whose canvas is cached once built, so random access decodes at most
// from the nearest cached key frame; sequential frames reuse the last canvas.
//
// Sub-images are clipped to the logical screen: nothing is drawn outside the canvas. Screens above
// 16 megapixels are refused, and key canvases are cached up to 256 MiB.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "imaging/codecs/kvFPReadGIF.h"
#include "media/video/kvVideoSource.h"

namespace slm {

class TDirectBitmap;
class TStream;
class TSysBitmap;

// One frame of the file.
class TGifFrameData : public TRefObject {
 public:
  void Dispose() override;
  // The frame's own disposal method (0 to 7).
  int32_t Disposal() const { return (Control.Packedbit >> 2) & 7; }

  TDirectBitmap* Canvas = nullptr;  // the full canvas; only key frames may hold one
  int16_t Left = 0;                 // the rectangle, clipped to the logical screen
  int16_t Top = 0;
  int16_t Width = 0;
  int16_t Height = 0;
  uint8_t Descriptor = 0;           // the image descriptor's packed byte
  TGifControlBytes Control;         // block size, packed byte, delay in hundredths
  uint8_t TransparentIndex = 0;
  bool KeyFrame = false;            // frames 0, 10, 20 ...
  int32_t DelayMs = 0;              // 10 ms a hundredth; 50 ms for a delay of 0
  int32_t PreviousDisposal = -1;    // -1 for the first frame
  TRect PreviousRect;               // the previous frame's rectangle
  int32_t RestoreIndex = -1;        // -1 or a frame with disposal 2 (see Load)
  int64_t StreamPosition = 0;       // after the frame's data: where the next frame's data starts

 protected:
  ~TGifFrameData() override = default;
};

class TGifVideoSource : public TFrameSource {
 public:
  TGifVideoSource(TStream* stream, bool ownsStream, const std::u16string& fileName);
  void Dispose() override;
  // The reader accepted the stream's header.
  bool HeaderAccepted() const { return mHeaderAccepted; }
  // Reads the frame list; false for a file without a first image or without a looping extension.
  bool Load();

  // Plane 4 of an image (RGBA mode); the bitmap of GetFrame24 takes B, G, R of the canvas.
  bool GetFrame(int32_t index, TYUVImage* image) override;
  bool GetFrame24(int32_t index, TSysBitmap* bitmap) override;

  // The frame shown at a time within one pass (the last one past the end).
  int32_t GifFrameAtTime(double ms) const;
  // The frame shown for frame number n (the loop unrolled, the last frame held after the last loop).
  int32_t GifFrameOfNumber(int32_t n) const;
  int32_t FrameCount() const { return static_cast<int32_t>(mFrames.size()); }
  const TGifFrameData* FrameData(int32_t index) const { return mFrames[static_cast<size_t>(index)].Get(); }
  int32_t LoopCount() const { return mLoopCount; }
  // Sub-images decoded so far (for checking how far random access goes back).
  int32_t DecodedImages() const { return mDecodedImages; }

 protected:
  ~TGifVideoSource() override = default;

 private:
  // Renders frame n into the last canvas; false when a sub-image cannot be decoded.
  bool RenderGifFrame(int32_t n);
  // The canvas of key frame a, built from key frame k's canvas (caching key canvases on the way).
  TDirectBitmap* DecodeGifForward(int32_t k, int32_t a);
  // Decodes frame i's sub-image from the stream's position into the cleared layer at its rectangle.
  bool DrawNextImage(int32_t i, TDirectBitmap* layer);
  // The same from where frame i's data starts.
  bool DrawImageAt(int32_t i, TDirectBitmap* layer);
  TDirectBitmap* NewCanvas() const;
  int64_t CanvasBytes() const;

  TStream* mStream;
  bool mOwnsStream;
  std::u16string mFileName;
  TRef<TFPReaderGif> mReader;
  bool mHeaderAccepted = false;
  int32_t mScreenWidth = 0;
  int32_t mScreenHeight = 0;
  int32_t mLoopCount = 1;
  std::vector<TRef<TGifFrameData>> mFrames;
  TRef<TDirectBitmap> mLastCanvas;
  int32_t mLastIndex = -1;
  // Scratch canvases reused from frame to frame.
  TRef<TDirectBitmap> mLayer;
  TRef<TDirectBitmap> mWork;
  TRef<TDirectBitmap> mForwardResult;  // the canvas DecodeGifForward built when it was not cached
  int64_t mCachedBytes = 0;            // key canvases held, frame 0's included
  int32_t mDecodedImages = 0;
};

// Draws the layer over the canvas below: every pixel of the layer with alpha 0 takes the one below,
// except, after a frame disposed to the background (previous disposal 2), the pixels of that
// frame's rectangle, which stay transparent. Nothing happens for the first frame and after a
// disposal 3 without a frame to restore.
void ComposeGifFrame(const TGifFrameData& frame, TDirectBitmap* layer, const TDirectBitmap* below);

// The GIF factory: ".gif" files (extension compared case-insensitively) become a GIF source (nil
// when it does not load: a picture without looping extension is no animation); every other file
// goes to the factory found when the GIF source was installed.
TFrameSource* CreateGifSource(TStream* stream, bool ownsStream, const std::u16string& fileName);
// True for ".gif" files (they are not given to the video test); else the filter found at
// installation (true without one).
bool GifOpenFilter(const std::u16string& fileName);
// Puts the GIF factory and filter in front of those installed.
void InstallGifSource();

// True when the ".gif" file opens, its header is a GIF's and reading up to its first image meets
// the looping extension with a loop count; fileSize receives the file's size.
bool ReadGifAnimationInfo(const std::u16string& fileName, int64_t& fileSize);
bool IsAnimatedGifFile(const std::u16string& fileName);

}  // namespace slm
