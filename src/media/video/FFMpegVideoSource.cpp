/*
 * Turns frames of a video file into image planes or 24-bit bitmaps. Open takes a hold of the
 * library binding, opens the stream, sets the parameters and makes the buffers; the frame calls
 * need it to have succeeded. Both of them go through Decode, which fills the one decode buffer,
 * and convert from there only when the pixel format asks for it. Frame numbers kept beside the
 * buffers tell whether their content can be used again.
 */
#include "media/video/FFMpegVideoSource.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "foundation/app/kxLog.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/SysBitmap.h"
#include "media/video/GifVideoSource.h"
#include "media/video/winClipprobe.h"

namespace slm {

namespace {

std::string CodecTextOf(int32_t codec) {
  switch (codec) {
    case kCodecMpeg2:
      return "MPEG2";
    case kCodecMpeg4:
      return "MPEG4";
    case kCodecH264:
      return "H264";
    case kCodecXvid:
      return "XVID";
    default:
      return "OTHER";
  }
}

// Copies rows of bytes, clipped to the plane's bitmap.
void CopyPlane(TSysBitmap* plane, const uint8_t* source, int32_t lineSize, int32_t width, int32_t height,
               int32_t bytesPerPixel) {
  const int32_t rows = std::min(height, plane->Height());
  // Source rows lie lineSize bytes apart, which can be more than the bytes copied, so each row is
  // addressed on its own.
  const size_t bytes = static_cast<size_t>(std::min(width, plane->Width())) * bytesPerPixel;
  for (int32_t y = 0; y < rows; ++y)
    std::memcpy(plane->ScanLine(y), source + static_cast<ptrdiff_t>(y) * lineSize, bytes);
}

}  // namespace

// Scales 0..255 into 16..235, so e / 8 stays within 5 bits and e / 4 within 6. Luma 128 gives e =
// 125, and (15 << 11) + (31 << 5) + 15 = 31727.
uint16_t TWinVideoSource::GrayOf(uint8_t luma) {
  const int32_t e = static_cast<int32_t>(luma * 0.8588235294117647 + 16);
  return static_cast<uint16_t>(((e / 8) << 11) + ((e / 4) << 5) + e / 8);
}

TWinVideoSource::TWinVideoSource(TStream* stream, const std::u16string& fileName, bool ownsStream)
    : mStream(stream), mOwnsStream(ownsStream), mFileName(fileName) {
  SLM_ASSERT(stream != nullptr, "Assertion failure");
}

bool TWinVideoSource::Open() {
  if (mDll == nullptr) mDll = AcquireFFMpegDll(u"");
  if (mMedia != nullptr) return true;
  // From here on a failure just returns: what was acquired stays in the fields, and Dispose gives
  // it back.
  mMedia = mDll->OpenMedia(mFileName, mStream);
  if (mMedia == nullptr) return false;
  // A file with sound alone has no frames to give.
  if (mMedia->VideoStream < 0 || mMedia->Width <= 0 || mMedia->Height <= 0) return false;
  TVideoParams params;
  const int32_t format = mMedia->PixelFormat;
  params.RGBAFrames = platform::IsVideoAlphaFormat(format) ? 1 : 0;
  params.Width = mMedia->Width;
  params.Height = mMedia->Height;
  params.FrameRate = mMedia->FrameRateDen != 0 ? double(mMedia->FrameRateNum) / mMedia->FrameRateDen : 0.0;
  params.FrameCount = static_cast<int32_t>(std::clamp<int64_t>(mMedia->FrameCount, 0, INT32_MAX));
  // The binding counts 16:9 as 1 and 4:3 as 2; the parameters number them the other way round.
  switch (TFFMpegDll::GetAspectCode(mMedia)) {
    case 1:
      params.AspectCode = 2;
      break;
    case 2:
      params.AspectCode = 1;
      break;
    default:
      params.AspectCode = 0;
  }
  bool upperFirst = false;
  // The test moves the decoder, so it runs before a frame is asked for. Unless it reports the
  // upper field first, LowerFieldFirst is 1.
  params.Interlaced = mMedia->VideoStream >= 0 && mDll->DetectInterlace(mMedia, upperFirst) ? 1 : 0;
  params.LowerFieldFirst = upperFirst ? 0 : 1;
  params.Codec = CodecTextOf(mMedia->VideoCodec);
  params.LoopDuration = 0;
  params.ColorMatrix = static_cast<uint8_t>(std::clamp(mMedia->ColorMatrix, 0, 255));
  // Frames of other formats are converted to studio-range planes; only planes given as decoded keep
  // the full range.
  const bool planar420 = format == platform::kVideoYUV420P || format == platform::kVideoYUVJ420P;
  params.FullRange = planar420 && mMedia->FullRange != 0 ? 1 : 0;
  SetParams(params);
  const platform::TVideoLibraryExports& api = mDll->Api();
  // Planar 4:2:0 frames go to the planes as decoded (their range with them); others are converted.
  if (planar420 || params.RGBAFrames) {
    mOutput = api.AllocBuffer(mMedia, format);
  } else {
    mOutput = api.AllocBufferWithData(mMedia, platform::kVideoYUV420P);
    // A non-null mNative is the sign for Decode and the frame calls that pictures arrive in a
    // format that GetFrame has to convert.
    mNative = api.AllocBuffer(mMedia, format);
    if (mNative == nullptr) return false;
  }
  if (mOutput == nullptr) return false;
  for (int y = 0; y < 256; ++y) mGrayTable[y] = GrayOf(static_cast<uint8_t>(y));
  mLastFrame = -1;
  return true;
}

void TWinVideoSource::Dispose() {
  if (mDll != nullptr) {
    // Buffers and media go before the stream the library reads from. The hold goes last because
    // api refers into the binding.
    const platform::TVideoLibraryExports& api = mDll->Api();
    api.FreeBuffer(mOutput);
    api.FreeBuffer(mNative);
    api.FreeBuffer(mRgb);
    mOutput = mNative = mRgb = nullptr;
    mDll->CloseMedia(mMedia);
    mMedia = nullptr;
  }
  if (mOwnsStream) slm::Free(mStream);
  mStream = nullptr;
  if (mDll != nullptr) ReleaseFFMpegDll(mDll);
  TFrameSource::Dispose();
}

bool TWinVideoSource::Decode(int32_t index, const char* caption) {
  // GetFrame and GetFrame24 share the decoded picture, so asking both for one number decodes once.
  if (index == mLastFrame) return true;
  TFrameBuffer* target = mNative != nullptr ? mNative : mOutput;
  ++mDecodeCount;
  // The answer can be a later frame number than the one asked for. Any answer from 0 up is a
  // success, and mLastFrame keeps the requested index so that a repeated request matches.
  const int32_t result = mDll->DecodeFrame(mMedia, index, target, 0);
  if (result < 0) {
    // The buffer content is not relied on after a failure; the next request decodes again.
    mLastFrame = -1;
    LogWrite(std::string(caption) + " " + std::to_string(index) + " of file " + WideToUTF8(mFileName) +
             " Error= " + std::to_string(result));
    return false;
  }
  mLastFrame = index;
  // A new picture makes both converted copies stale.
  mOutputFrame = mRgbFrame = -1;
  return true;
}

bool TWinVideoSource::GetFrame(int32_t index, TYUVImage* image) {
  SLM_ASSERT(mDll != nullptr && mOutput != nullptr && mMedia != nullptr, "Assertion failure");
  if (image == nullptr || !Decode(index, "GetFrame")) return false;
  // mOutputFrame changes only after a conversion that worked, so a failed one is tried again on
  // the next call.
  if (mNative != nullptr && mOutputFrame != index) {
    if (mNative->Picture->Planes[0] == nullptr ||
        mDll->ConvertBuffer(mMedia, mNative, mOutput, mMedia->PixelFormat, platform::kVideoYUV420P) < 0)
      return false;
    mOutputFrame = index;
  }
  const TVideoPicture& picture = *mOutput->Picture;
  const int32_t width = mMedia->Width, height = mMedia->Height;
  TImageLock lock(image);
  if (image->RGBAMode()) {
    if (picture.Planes[0] == nullptr) {
      LogWrite("RGBA data not found");
      return false;
    }
    TSysBitmap* plane = image->LockPlane(kPlaneRGBA);
    if (plane == nullptr) return false;
    CopyPlane(plane, picture.Planes[0], picture.LineSizes[0], width, height, 4);
    image->UnlockPlane(kPlaneRGBA, plane);
    image->Commit();
    return true;
  }
  if (picture.Planes[0] == nullptr || picture.Planes[1] == nullptr || picture.Planes[2] == nullptr) {
    LogWrite("YUV data not found");
    return false;
  }
  if (image->GrayMode()) {
    TSysBitmap* plane = image->LockPlane(kPlaneGray);
    if (plane == nullptr) return false;
    // Gray reads the luma plane alone and maps it to 16-bit pixels through the table made in Open.
    const int32_t rows = std::min(height, plane->Height()), columns = std::min(width, plane->Width());
    for (int32_t y = 0; y < rows; ++y) {
      const uint8_t* luma = picture.Planes[0] + static_cast<ptrdiff_t>(y) * picture.LineSizes[0];
      uint16_t* out = plane->ScanLine16(y);
      for (int32_t x = 0; x < columns; ++x) out[x] = mGrayTable[luma[x]];
    }
    image->UnlockPlane(kPlaneGray, plane);
    image->Commit();
    return true;
  }
  TSysBitmap* planes[3] = {nullptr, nullptr, nullptr};
  for (int32_t p = 0; p < 3; ++p) {
    planes[p] = image->LockPlane(p);
    if (planes[p] == nullptr) {
      // Planes locked before the failing one are given back, and nothing is committed.
      for (int32_t q = 0; q < p; ++q) image->UnlockPlane(q, planes[q]);
      return false;
    }
  }
  // Every row, the last of an odd height and the last chroma column of an odd width included.
  CopyPlane(planes[0], picture.Planes[0], picture.LineSizes[0], width, height, 1);
  // Chroma planes are half size, rounded up: a width of 719 has 360 chroma columns, where plain
  // halving would lose the last.
  CopyPlane(planes[1], picture.Planes[1], picture.LineSizes[1], (width + 1) / 2, (height + 1) / 2, 1);
  CopyPlane(planes[2], picture.Planes[2], picture.LineSizes[2], (width + 1) / 2, (height + 1) / 2, 1);
  for (int32_t p = 0; p < 3; ++p) image->UnlockPlane(p, planes[p]);
  image->Commit();
  return true;
}

bool TWinVideoSource::GetFrame24(int32_t index, TSysBitmap* bitmap) {
  SLM_ASSERT(mDll != nullptr && mOutput != nullptr && mMedia != nullptr, "Assertion failure");
  if (bitmap == nullptr || bitmap->BytesPerPixel() != 3) return false;
  // With RGB24 material the decode buffer itself is read and mRgb is not made.
  const bool nativeRgb = mMedia->PixelFormat == platform::kVideoRGB24 && mNative != nullptr;
  if (!nativeRgb && mRgb == nullptr) {
    mRgb = mDll->Api().AllocBufferWithData(mMedia, platform::kVideoRGB24);
    if (mRgb == nullptr) return false;
  }
  if (!Decode(index, "GetFrame24")) return false;
  TFrameBuffer* source = nativeRgb ? mNative : mRgb;
  if (!nativeRgb && mRgbFrame != index) {
    // Converts from the picture as decoded, not from the YUV copy that GetFrame may have made of
    // it.
    TFrameBuffer* decoded = mNative != nullptr ? mNative : mOutput;
    if (decoded->Picture->Planes[0] != nullptr &&
        mDll->ConvertBuffer(mMedia, decoded, mRgb, mMedia->PixelFormat, platform::kVideoRGB24) >= 0)
      mRgbFrame = index;
  }
  const TVideoPicture& picture = *source->Picture;
  // A differing mRgbFrame means the conversion failed and mRgb does not hold this frame.
  if (picture.Planes[0] == nullptr || (!nativeRgb && mRgbFrame != index)) {
    LogWrite("RGB data not found");
    return false;
  }
  const int32_t rows = std::min(mMedia->Height, bitmap->Height());
  const int32_t columns = std::min(mMedia->Width, bitmap->Width());
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* in = picture.Planes[0] + static_cast<ptrdiff_t>(y) * picture.LineSizes[0];
    uint8_t* out = bitmap->ScanLine(y);
    for (int32_t x = 0; x < columns; ++x, in += 3, out += 3) {
      // RGB24 stores red first, the bitmap blue first.
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
  }
  return true;
}

TFrameSource* CreateVideoFileSource(TStream* stream, bool ownsStream, const std::u16string& fileName) {
  if (stream == nullptr) return nullptr;
  TRef<TWinVideoSource> source;
  try {
    source = MakeRef<TWinVideoSource>(stream, fileName, ownsStream);
  } catch (...) {
    // No source exists yet to release the stream, so an owned one is freed here.
    if (ownsStream) slm::Free(stream);
    throw;
  }
  // A failure releases the source, and with it an owned stream.
  if (!source->Open()) return nullptr;
  return source.Detach();
}

void InstallFrameSources() {
  static std::once_flag once;
  std::call_once(once, [] {
    FrameSourceFactory = CreateVideoFileSource;
    InstallVideoDecodingTest();
    // Must come last: it saves the factory and filter it finds in place and passes files without
    // the .gif extension on to them.
    InstallGifSource();
  });
}

}  // namespace slm
