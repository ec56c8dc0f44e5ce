/*
 * Decodes single frames on a worker thread and hands them to the main thread as bitmaps.
 * RequestFrame stores an index, Work decodes it into the spare or a new bitmap, and a TYUVWrapper
 * carries the result to the post box handler. The receiver takes the bitmap, can show it with
 * ShowExtractedFrame and can give it back through RecycleBitmap for the next decode. The pending
 * index, the spare and the decode count are shared between the threads and are touched under the
 * monitor's lock.
 */
#include "editor/objecteditor/video/kvSimpleExtractor.h"

#include <algorithm>
#include <cmath>

#include "foundation/core/kxExceptions.h"
#include "foundation/streams/kvStream.h"
#include "imaging/geometry/SysBitmapResize.h"
#include "imaging/pixels/SysImage.h"
#include "imaging/pixels/kvImage.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvBitmap.h"
#include "media/video/SlmVideoExtractor.h"
#include "media/video/kvVideoSource.h"

namespace slm {

void TYUVWrapper::Dispose() {
  slm::Free(mBitmap);
  mBitmap = nullptr;
  TRefObject::Dispose();
}

TSysBitmap* TYUVWrapper::TakeBitmap() {
  TSysBitmap* bitmap = mBitmap;
  // Clearing the field moves the ownership: Dispose would otherwise release a bitmap the receiver
  // still uses.
  mBitmap = nullptr;
  return bitmap;
}

TSimpleExtractor::TSimpleExtractor(TFrameSource* source, TPostBoxHandler handler) : mSource(source) {
  SLM_ASSERT(source != nullptr, "Assertion failure");
  mWidth = source->Params().Width;
  mHeight = source->Params().Height;
  // Without a postman mBox stays null, and Work recycles its frames instead of posting them.
  if (TAppPostman* postman = AppPostman()) mBox = postman->CreatePostBox(std::move(handler));
  // Started last, because the worker reads the size and the box without the lock.
  Start(false, [this] { Work(); });
}

void TSimpleExtractor::Terminate() {
  if (mBox) mBox->Close();
  TActiveMonitor::Terminate();
}

void TSimpleExtractor::Dispose() {
  if (mBox) {
    mBox->Close();
    mBox->Free();
    mBox = nullptr;
  }
  slm::Free(mSpare);
  mSpare = nullptr;
  slm::Free(mSource);
  mSource = nullptr;
  TActiveMonitor::Dispose();
}

void TSimpleExtractor::RequestFrame(double timeMs) {
  // At 25 frames per second, 2000 ms gives frame 50.
  const int32_t index = FrameIndexOfTime(mSource->Params(), timeMs);
  TLocked<TMonitor> inside(this);
  mRequest = index;
}

int32_t TSimpleExtractor::RequestedFrame() {
  TLocked<TMonitor> inside(this);
  return mRequest;
}

int32_t TSimpleExtractor::Decodes() {
  TLocked<TMonitor> inside(this);
  return mDecodes;
}

void TSimpleExtractor::RecycleBitmap(TSysBitmap* bitmap) {
  if (bitmap == nullptr) return;
  {
    TLocked<TMonitor> inside(this);
    // One spare is kept. The size must match because Work decodes into the spare without checking
    // it again.
    if (mSpare == nullptr && bitmap->Width() == mWidth && bitmap->Height() == mHeight) {
      mSpare = bitmap;
      return;
    }
  }
  bitmap->Free();
}

void TSimpleExtractor::Work() {
  // Equal to the initial mRequest, so the worker sleeps until the first request. If 11 and then 12
  // are asked for while 10 is decoded, 12 comes next and 11 is skipped.
  int32_t last = -1;
  for (;;) {
    int32_t index = -1;
    TSysBitmap* bitmap = nullptr;
    {
      TLocked<TMonitor> inside(this);
      while (mRequest == last && !Terminated()) Wait();
      if (Terminated()) break;
      // The newest request, read under the lock: one made while this worker waited to run wins.
      index = mRequest;
      // Taking the spare out of the field makes it the worker's alone while it decodes without the
      // lock.
      bitmap = mSpare;
      mSpare = nullptr;
      ++mDecodes;
    }
    if (bitmap == nullptr) bitmap = CreateSysBitmap(mWidth, mHeight, FormatR8G8B8);
    bool decoded = false;
    try {
      decoded = bitmap != nullptr && mSource->GetFrame24(index, bitmap);
    } catch (const Exception&) {
      decoded = false;  // a damaged frame shows nothing; the panel keeps its last picture
    }
    if (decoded && mBox != nullptr) mBox->Post(kExtractorFrame, New<TYUVWrapper>(bitmap, index));
    else RecycleBitmap(bitmap);
    if (Terminated()) break;
    // Set after a failed decode too, so a damaged frame is not tried again until another index has
    // been taken up.
    last = index;
  }
}

void FitAspectRect(const TPoint& sourceSize, const TPoint& targetSize, TRect& rect) {
  rect = TRect{0, 0, 0, 0};
  if (sourceSize.X <= 0 || sourceSize.Y <= 0 || targetSize.X <= 0 || targetSize.Y <= 0) return;
  const double sourceAspect = static_cast<double>(sourceSize.X) / sourceSize.Y;
  const double targetAspect = static_cast<double>(targetSize.X) / targetSize.Y;
  if (sourceAspect > targetAspect) {
    const int32_t h = static_cast<int32_t>(std::trunc(targetSize.X / sourceAspect));
    // 200x100 into 300x200: aspect 2 exceeds 1.5, h is 150, and the rectangle runs from 25 to 175.
    // With an odd rest both edges round down alike, so the height stays h.
    rect = TRect{0, (targetSize.Y - h) / 2, targetSize.X, (targetSize.Y + h) / 2};
  } else {
    const int32_t w = static_cast<int32_t>(std::trunc(sourceAspect * targetSize.Y));
    rect = TRect{(targetSize.X - w) / 2, 0, (targetSize.X + w) / 2, targetSize.Y};
  }
}

TFrameSource* OpenVideoFrameSource(const std::u16string& fileName) {
  TFileAccessor* accessor = SharedFileAccessor();
  if (accessor == nullptr || fileName.empty()) return nullptr;
  // A copy, since resolving rewrites the name in place.
  std::u16string resolved = fileName;
  if (!accessor->ResolveFileName(resolved)) return nullptr;
  TStream* stream = accessor->OpenFileStream(resolved);
  if (stream == nullptr) return nullptr;
  try {
    return CreateFrameSource(stream, true, resolved);
  } catch (const Exception&) {
    return nullptr;  // a damaged file leaves the panel without preview
  }
}

void ShowExtractedFrame(TFrameImage* preview, TSysBitmap* frame) {
  if (preview == nullptr || frame == nullptr || preview->Width() <= 0 || preview->Height() <= 0) return;
  TImage* image = preview->Image;
  if (image == nullptr || image->Width() != preview->Width() || image->Height() != preview->Height()) {
    auto bitmap = TRef<TSysBitmap>::Adopt(CreateSysBitmap(preview->Width(), preview->Height(), FormatR8G8B8));
    if (!bitmap) return;
    image = SysImageFromBitmap(bitmap.Detach(), true, u"");
    preview->SetImage(image, true, kImageKeepSize, 255);
  }
  TSysBitmap* target = GetImageSysBitmap(image, false, false);
  if (target == nullptr) return;
  // The picture is reused, so without this the bands beside the fitted frame would keep old
  // pixels.
  for (int32_t y = 0; y < target->Height(); ++y) std::fill_n(target->ScanLine24(y), target->Width(), TRgbColor{});
  TRect fit;
  FitAspectRect(TPoint{frame->Width(), frame->Height()}, TPoint{target->Width(), target->Height()}, fit);
  StretchBitmap24Bilinear(target, frame, fit, TRect{0, 0, frame->Width(), frame->Height()});
  // A reused picture is changed in place without SetImage, so the redraw is asked for here.
  preview->Invalidate();
}

}  // namespace slm
