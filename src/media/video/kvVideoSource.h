// The platform-neutral contract of video frames: TFrameSource delivers frame n of one file into a
// lockable frame buffer (TYUVImage); TVideoParams describes a clip. Decoders
// plug in through two hooks, and a process-wide cache keeps each clip's description under its file
// name and last-write time, so that size, rate and length are known without opening it twice.
//
// Hooks (both empty until a decoder unit fills them at start-up; tests may fill them with doubles):
// - FrameSourceFactory: (stream, owns stream, file name) -> new source or nil. With owns set the
//   factory takes the stream over whatever it answers (a source keeps it, a refusal releases it).
// - FrameSourceOpenFilter: (file name) -> whether the file may be opened; empty means every file.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "foundation/core/SysObj2.h"
#include "foundation/app/kvMonitors.h"

namespace slm {

class TList;
class TStream;
class TSysBitmap;

struct TVideoParams {
  int32_t Width = 0;        // frame width in pixels
  int32_t Height = 0;       // frame height in pixels
  uint8_t AspectCode = 0;   // display aspect: 0 unknown, 1 4:3, 2 16:9
  uint8_t Interlaced = 0;
  uint8_t LowerFieldFirst = 0;
  double FrameRate = 0;     // frames per second
  uint8_t RGBAFrames = 0;   // frames carry alpha
  int32_t LoopDuration = 0; // ms of one pass of an animated picture; 0 for video
  int32_t FrameCount = 0;
  std::string Codec;        // "MPEG2", "MPEG4", "H264", "XVID", "OTHER"; "GIF" for animated pictures
  // How the samples of YUV frames turn into RGB: the matrix by its ISO/IEC 23001-8 number (1 BT.709,
  // 5 and 6 BT.601, 2 unspecified; unknown ones count as BT.601) and the range of the levels.
  uint8_t ColorMatrix = 2;
  uint8_t FullRange = 0;
};

// The coefficients that turn studio-range YUV samples of a matrix into RGB, in 1/65536: red from V,
// blue from U, green from U and from V (the video library's own).
struct TVideoMatrix {
  int32_t Rv, Bu, Gu, Gv;
};
// By the matrix's ISO/IEC 23001-8 number: 1 BT.709, 4 FCC, 7 SMPTE 240M, 9 and 10 BT.2020; any
// other is BT.601, as the video library converts it.
const TVideoMatrix& VideoMatrixOf(uint8_t matrix);

// Plane numbers of a TYUVImage.
constexpr int32_t kPlaneY = 0;     // width x height, 8 bits
constexpr int32_t kPlaneU = 1;     // (width + 1) div 2 x (height + 1) div 2, 8 bits
constexpr int32_t kPlaneV = 2;
constexpr int32_t kPlaneGray = 3;  // width x height, 16 bits in R5G6B5 layout
constexpr int32_t kPlaneRGBA = 4;  // width x height, 32 bits (bytes B, G, R, A)

class TYUVImage;
// The content-lost notification: a method of the one who registered it.
using TContentLostEvent = std::function<void(TYUVImage* image)>;

// A lockable frame buffer; a locked plane is a bitmap. An image in YUV mode has planes 0 to 2, in
// gray mode plane 3, in RGBA mode plane 4. A writer holds Lock around filling the planes; readers
// follow the same lock.
class TYUVImage : public TMonitor {
 public:
  TYUVImage(int32_t width, int32_t height);
  void Dispose() override;

  // Enters (leaves) the image's monitor.
  virtual void Lock();
  void Unlock();
  // The plane's bitmap, or nil.
  virtual TSysBitmap* LockPlane(int32_t plane) = 0;
  // True when the bitmap is that plane's.
  virtual bool UnlockPlane(int32_t plane, TSysBitmap* bitmap) = 0;
  // Marks the frame complete.
  virtual void Commit() = 0;

  int32_t Width() const { return mWidth; }
  int32_t Height() const { return mHeight; }
  bool GrayMode() const { return mGrayMode; }
  void SetGrayMode(bool value) { mGrayMode = value; }
  bool RGBAMode() const { return mRGBAMode; }
  void SetRGBAMode(bool value) { mRGBAMode = value; }

  // Set by the implementation when the buffer's content is gone; cleared by the one who fills it.
  bool ContentLost() const { return mContentLost.load(std::memory_order_acquire); }
  void SetContentLost(bool value) { mContentLost.store(value, std::memory_order_release); }
  // Sets the flag and calls the notification.
  void MarkContentLost();
  // Empty until someone registers; runs on the thread that reports the loss.
  void SetOnContentLost(TContentLostEvent handler);

 protected:
  ~TYUVImage() override = default;

 private:
  int32_t mWidth;
  int32_t mHeight;
  bool mGrayMode = false;
  bool mRGBAMode = false;
  std::atomic<bool> mContentLost{false};
  std::mutex mHandlerLock;
  TContentLostEvent mOnContentLost;
};

// Holds an image's lock (Lock, Unlock) for the life of the guard.
class TImageLock {
 public:
  explicit TImageLock(TYUVImage* image) : mImage(image) { mImage->Lock(); }
  ~TImageLock() { mImage->Unlock(); }
  TImageLock(const TImageLock&) = delete;
  TImageLock& operator=(const TImageLock&) = delete;

 private:
  TYUVImage* mImage;
};

// A decoder that delivers numbered frames of one file.
class TFrameSource : public TRefObject {
 public:
  TFrameSource() = default;
  // Releases the attached objects and the list.
  void Dispose() override;
  // Decodes the frame into the image's planes of its mode; true when the image holds that frame.
  virtual bool GetFrame(int32_t index, TYUVImage* image) = 0;
  // Decodes the frame into a 24-bit bitmap ("R8G8B8") of the frame size; true when it holds it.
  virtual bool GetFrame24(int32_t index, TSysBitmap* bitmap) = 0;

  // Objects released with the source (for instance the stream a preview keeps open); made on first
  // use.
  TList* GetAttachedObjects();
  const TVideoParams& Params() const { return mParams; }
  void SetParams(const TVideoParams& params) { mParams = params; }

 protected:
  ~TFrameSource() override = default;

  TList* mAttached = nullptr;
  TVideoParams mParams;
};

using TFrameSourceFactory = TFrameSource* (*)(TStream* stream, bool ownsStream, const std::u16string& fileName);
using TFrameSourceOpenFilter = bool (*)(const std::u16string& fileName);
extern TFrameSourceFactory FrameSourceFactory;
extern TFrameSourceOpenFilter FrameSourceOpenFilter;

// Nil when no factory is installed (an owned stream is released), when the filter refuses the name
// (likewise) or when the factory declines. A source's parameters are stored in the cache under the
// file's key. Exceptions of the factory pass to the caller.
TFrameSource* CreateFrameSource(TStream* stream, bool ownsStream, const std::u16string& fileName);

// The clip's description: the default record when the file's information cannot be read (or no
// source accepts it), else the cached record of its key, else the record of a source made for it
// (the file is opened for reading and closed again).
void GetVideoFileParams(const std::u16string& fileName, TVideoParams& params);
// The cache key: file name, ":" and the last-write time in local time as "DD.MM.YYYY hh:mm:ss", in
// UTF-8. False when the file's information cannot be read.
bool VideoParamsKey(const std::u16string& fileName, std::string& key);
// Adds the record under the key unless the key is present (entries are never replaced).
void StoreVideoParams(const std::string& key, const TVideoParams& params);

// frame count / frame rate x 1000, rounded; 0 without a positive frame rate.
int32_t VideoDurationMs(const TVideoParams& params);
// Codec "H264" with more than 920000 pixels a frame.
bool IsLargeH264Video(const TVideoParams& params);

}  // namespace slm
