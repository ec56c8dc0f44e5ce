/*
 * Plays looping GIF files as a source of RGBA frames. Load reads the whole stream once and keeps
 * for each image its rectangle, delay, disposal and the stream position behind it; apart from the
 * first, pictures are composed on demand. A requested frame number becomes a time, the time an
 * image index, and RenderGifFrame leaves that image composed in mLastCanvas, from which both frame
 * calls copy. The stream and reader are shared by all drawing, so their position matters. The
 * hooks at the end put this source in front of the factory and filter installed before.
 */
#include "media/video/GifVideoSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/app/kxLog.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kvWideStringUtils.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvBitmap.h"

namespace slm {

namespace {

// The hooks that were in place before InstallGifSource; null when there were none.
TFrameSourceFactory gNextFactory = nullptr;
TFrameSourceOpenFilter gNextFilter = nullptr;

// Frames within this distance of each other hold a cached canvas (every tenth is a key frame).
constexpr int32_t kKeyFrameDistance = 10;
// The frame count reported for a loop count of 0, which repeats without end.
constexpr int32_t kEndlessFrames = 1000000;
// A logical screen is a few canvases of its size: larger ones are no animation to play.
constexpr int64_t kMaxScreenPixels = int64_t{1} << 24;
// Key canvases are cached up to this many bytes; beyond, random access decodes from the last
// cached one.
constexpr int64_t kMaxCachedBytes = int64_t{256} << 20;

// Only A to Z are lowered, which is enough to make ".GIF" match.
bool HasGifExtension(const std::u16string& fileName) {
  std::u16string ext = ExtractFileExtW(fileName);
  for (char16_t& c : ext)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return ext == u".gif";
}

// Zero is a fully transparent pixel; ComposeGifFrame takes alpha 0 as the mark of a place the
// image did not draw.
void ClearCanvas(TDirectBitmap* canvas) {
  const size_t bytes = static_cast<size_t>(canvas->Width()) * 4;
  for (int32_t y = 0; y < canvas->Height(); ++y) std::memset(canvas->Row32(y), 0, bytes);
}

void CopyCanvas(TDirectBitmap* target, const TDirectBitmap* source) {
  const size_t bytes = static_cast<size_t>(std::min(target->Width(), source->Width())) * 4;
  const int32_t rows = std::min(target->Height(), source->Height());
  for (int32_t y = 0; y < rows; ++y)
    std::memcpy(target->Row32(y), const_cast<TDirectBitmap*>(source)->Row32(y), bytes);
}

// Copies the rectangle of the source canvas into the target canvas (both of the screen's size).
void CopyCanvasRect(TDirectBitmap* target, const TDirectBitmap* source, const TRect& rect) {
  auto* from = const_cast<TDirectBitmap*>(source);
  const int32_t left = std::max(rect.Left, 0), right = std::min(rect.Right, target->Width());
  const int32_t top = std::max(rect.Top, 0), bottom = std::min(rect.Bottom, target->Height());
  // Without this return a negative width would turn into a huge byte count. An empty height just
  // ends the loop.
  if (left >= right) return;
  for (int32_t y = top; y < bottom; ++y)
    std::memcpy(target->Row32(y) + left, from->Row32(y) + left, static_cast<size_t>(right - left) * 4);
}

// Right and bottom are exclusive: a rectangle from 10 to 20 holds 10 but not 20.
bool Inside(const TRect& r, int32_t x, int32_t y) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }

bool EmptyRect(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

TRect RectOf(const TGifFrameData& f) { return TRect{f.Left, f.Top, f.Left + f.Width, f.Top + f.Height}; }

}  // namespace

void TGifFrameData::Dispose() {
  FreeAndNil(Canvas);
  TRefObject::Dispose();
}

// Completes the layer in place: where it is transparent, the pixel of the canvas below shows
// through. The first image has nothing below it, and neither has one after disposal 3 without a
// restore index. After disposal 2 the previous image's rectangle counts as erased, so its pixels
// stay transparent unless the layer draws them.
void ComposeGifFrame(const TGifFrameData& frame, TDirectBitmap* layer, const TDirectBitmap* below) {
  if (frame.PreviousDisposal == -1 || below == nullptr) return;
  if (frame.PreviousDisposal == 3 && frame.RestoreIndex == -1) return;
  const bool keepCleared = frame.PreviousDisposal == 2 && !EmptyRect(frame.PreviousRect);
  auto* under = const_cast<TDirectBitmap*>(below);
  const int32_t width = std::min(layer->Width(), under->Width());
  const int32_t height = std::min(layer->Height(), under->Height());
  for (int32_t y = 0; y < height; ++y) {
    uint32_t* row = layer->Row32(y);
    const uint32_t* back = under->Row32(y);
    for (int32_t x = 0; x < width; ++x) {
      if ((row[x] >> 24) != 0) continue;
      if (keepCleared && Inside(frame.PreviousRect, x, y)) continue;
      row[x] = back[x];
    }
  }
}

// --- TGifVideoSource ------------------------------------------------------------------------------

TGifVideoSource::TGifVideoSource(TStream* stream, bool ownsStream, const std::u16string& fileName)
    : mStream(stream), mOwnsStream(ownsStream), mFileName(fileName), mReader(MakeRef<TFPReaderGif>()) {
  // A null stream is rejected without asking the reader; Load then refuses to run.
  mHeaderAccepted = stream != nullptr && mReader->IsGifStream(stream);
}

void TGifVideoSource::Dispose() {
  if (mOwnsStream) slm::Free(mStream);
  mStream = nullptr;
  mReader.Reset();
  mForwardResult.Reset();
  mLastCanvas.Reset();
  mLayer.Reset();
  mWork.Reset();
  mFrames.clear();
  TFrameSource::Dispose();
}

// Widened before multiplying, so the product cannot overflow 32 bits; four bytes a pixel.
int64_t TGifVideoSource::CanvasBytes() const { return int64_t{mScreenWidth} * mScreenHeight * 4; }

TDirectBitmap* TGifVideoSource::NewCanvas() const {
  return New<TDirectBitmap>(mScreenWidth, mScreenHeight, FormatA8R8G8B8);
}

bool TGifVideoSource::Load() {
  if (!mHeaderAccepted) return false;
  TDirectBitmap* first = nullptr;
  try {
    mReader->ReadFirstImage(mStream, first);
  } catch (const Exception&) {
    slm::Free(first);
    first = nullptr;
  }
  auto firstImage = TRef<TDirectBitmap>::Adopt(first);
  // A GIF without the loop extension is not taken as an animation, even if it holds several
  // images.
  if (!firstImage || !mReader->HasLoopExtension()) return false;
  mScreenWidth = mReader->ScreenWidth();
  mScreenHeight = mReader->ScreenHeight();
  // The limit is 16777216 pixels: 4096 x 4096 still passes, 4097 x 4096 does not.
  if (mScreenWidth <= 0 || mScreenHeight <= 0 || int64_t{mScreenWidth} * mScreenHeight > kMaxScreenPixels) return false;
  mLoopCount = mReader->LoopCount();

  int32_t previousDisposal = -1, restoreIndex = -1, lastCleared = -1;
  TRect previousRect;
  TRef<TDirectBitmap> image = firstImage;
  // Each round records the image the reader has just read and then reads the next, so all reader
  // values must be taken before ReadNextImage replaces them.
  for (int32_t index = 0;; ++index) {
    auto frame = MakeRef<TGifFrameData>();
    // The rectangle within the logical screen.
    const int32_t left = std::min<int32_t>(mReader->ImageLeft(), mScreenWidth);
    const int32_t top = std::min<int32_t>(mReader->ImageTop(), mScreenHeight);
    const int32_t right = std::min<int32_t>(mReader->ImageLeft() + mReader->ImageWidth(), mScreenWidth);
    const int32_t bottom = std::min<int32_t>(mReader->ImageTop() + mReader->ImageHeight(), mScreenHeight);
    frame->Left = static_cast<int16_t>(left);
    frame->Top = static_cast<int16_t>(top);
    // Clipped to the screen: an image at 90 with width 30 on a screen 100 wide keeps a width of
    // 10, and one that lies outside gets 0.
    frame->Width = static_cast<int16_t>(std::max(0, right - left));
    frame->Height = static_cast<int16_t>(std::max(0, bottom - top));
    frame->Descriptor = mReader->Descriptor().Packedbit;
    frame->Control = mReader->ControlBytes();
    frame->TransparentIndex = frame->Control.TransparentIndex;
    frame->PreviousDisposal = previousDisposal;
    frame->PreviousRect = previousRect;
    frame->RestoreIndex = restoreIndex;
    // The position behind this image, which is where DrawImageAt starts reading the following one.
    frame->StreamPosition = mStream->GetPosition();
    frame->KeyFrame = index % kKeyFrameDistance == 0;
    // Delays count hundredths of a second: 4 becomes 40 ms, while 0 is played as 50 ms.
    frame->DelayMs = frame->Control.Delay == 0 ? 50 : frame->Control.Delay * 10;
    if (index == 0) {
      // Image 0 gets its canvas here, outside the cache limit, so random access has a key canvas
      // to start from.
      frame->Canvas = NewCanvas();
      mCachedBytes += CanvasBytes();
      if (image) {
        // The first image, drawn at its place on the screen.
        const int32_t rows = std::min(image->Height(), int32_t{frame->Height});
        const size_t bytes = static_cast<size_t>(std::min(image->Width(), int32_t{frame->Width})) * 4;
        for (int32_t y = 0; y < rows; ++y)
          std::memcpy(frame->Canvas->Row32(top + y) + left, image->Row32(y), bytes);
      }
    }
    // An image is composed by the disposal of the one before it, so these values are carried into
    // the next round. With disposals 1, 2, 3, 1 image 3 gets PreviousDisposal 3 and RestoreIndex
    // 1, the last image with disposal 2.
    const int32_t disposal = frame->Disposal();
    previousDisposal = disposal;
    previousRect = RectOf(*frame);
    if (disposal == 2) lastCleared = index;
    if (disposal == 3) restoreIndex = lastCleared;
    mFrames.push_back(frame);
    // The next image: only its rectangle and timing are kept now.
    TDirectBitmap* next = nullptr;
    // A damaged image ends the list; the images before it still play.
    try {
      mReader->ReadNextImage(mStream, next);
    } catch (const Exception&) {
      slm::Free(next);
      next = nullptr;
    }
    image = TRef<TDirectBitmap>::Adopt(next);
    if (!image) break;
    ++mDecodedImages;
  }

  int64_t total = 0;
  // The shortest delay sets the frame rate, and starting at 1000 keeps that at 1 frame a second or
  // more. Delays of 100, 50 and 200 ms give 20 frames a second and a loop of 350 ms.
  int32_t shortest = 1000;
  for (const auto& f : mFrames) {
    total += f->DelayMs;
    shortest = std::min(shortest, f->DelayMs);
  }
  TVideoParams params;
  params.Width = mScreenWidth;
  params.Height = mScreenHeight;
  params.RGBAFrames = 1;
  params.FrameRate = 1000.0 / shortest;
  params.LoopDuration = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
  params.Codec = "GIF";
  // A limited loop count reports the frames of a single pass, 350 / 50 = 7 in the example above.
  // The bound is applied as a double, before the cast could overflow.
  params.FrameCount = mLoopCount != 0
                          ? static_cast<int32_t>(std::min(std::nearbyint(double(total) / shortest), 2147483647.0))
                          : kEndlessFrames;
  SetParams(params);
  // mLastCanvas holds the finished image mLastIndex; mLayer and mWork are scratch canvases. An
  // index of -1 says that nothing is rendered yet.
  mLastCanvas = MakeRef<TDirectBitmap>(mScreenWidth, mScreenHeight, FormatA8R8G8B8);
  mLayer = MakeRef<TDirectBitmap>(mScreenWidth, mScreenHeight, FormatA8R8G8B8);
  mWork = MakeRef<TDirectBitmap>(mScreenWidth, mScreenHeight, FormatA8R8G8B8);
  mLastIndex = -1;
  return true;
}

// Finds the first image that ends after the given time. With delays of 100, 50 and 200 ms, 99
// gives image 0, 100 gives image 1, and 350 or more falls through to the last.
int32_t TGifVideoSource::GifFrameAtTime(double ms) const {
  double sum = 0;
  for (size_t i = 0; i < mFrames.size(); ++i) {
    sum += mFrames[i]->DelayMs;
    if (sum > ms) return static_cast<int32_t>(i);
  }
  return static_cast<int32_t>(mFrames.size()) - 1;
}

int32_t TGifVideoSource::GifFrameOfNumber(int32_t n) const {
  const TVideoParams& params = Params();
  // Written as a negation so that a rate that is not a number is caught too.
  if (mFrames.empty() || !(params.FrameRate > 0)) return 0;
  double t = n / params.FrameRate * 1000.0;
  const double loop = params.LoopDuration;
  // With a loop of 350 ms at 20 frames a second, number 8 is at 400 ms and wraps to 50. With a
  // loop count of 2, number 14 reaches the end of the second pass and stays on the last image.
  if (loop > 0 && (mLoopCount == 0 || t / loop < mLoopCount)) {
    t = std::fmod(t, loop);
    if (t == 0 && n > 0) t = loop;  // the end of a pass shows its last frame, as the loop above would
  } else {
    t = loop;
  }
  return GifFrameAtTime(t);
}

// Reads from where the stream stands, so the caller must have it right behind image i - 1. The
// layer receives this image alone, transparent around it; composing is left to the caller.
bool TGifVideoSource::DrawNextImage(int32_t i, TDirectBitmap* layer) {
  TDirectBitmap* decoded = nullptr;
  try {
    mReader->ReadNextImage(mStream, decoded);
  } catch (const Exception&) {
    slm::Free(decoded);
    decoded = nullptr;
  }
  auto image = TRef<TDirectBitmap>::Adopt(decoded);
  if (!image) return false;
  ++mDecodedImages;
  ClearCanvas(layer);
  const TGifFrameData& f = *mFrames[static_cast<size_t>(i)];
  const int32_t rows = std::min(image->Height(), int32_t{f.Height});
  const size_t bytes = static_cast<size_t>(std::min(image->Width(), int32_t{f.Width})) * 4;
  for (int32_t y = 0; y < rows; ++y) std::memcpy(layer->Row32(f.Top + y) + f.Left, image->Row32(y), bytes);
  return true;
}

bool TGifVideoSource::DrawImageAt(int32_t i, TDirectBitmap* layer) {
  // Image 0 has no predecessor to position behind; it is available as a canvas since Load.
  if (i <= 0) return false;
  try {
    mStream->SetPosition(mFrames[static_cast<size_t>(i - 1)]->StreamPosition);
  } catch (const Exception&) {
    return false;
  }
  return DrawNextImage(i, layer);
}

// Gives the canvas of key image a, decoding on from image k, whose canvas must be cached. The
// caller does not own the result: it belongs to the key frame or to mForwardResult, which keeps it
// alive when the cache is full, until the next call resets it.
TDirectBitmap* TGifVideoSource::DecodeGifForward(int32_t k, int32_t a) {
  TGifFrameData& key = *mFrames[static_cast<size_t>(k)];
  mForwardResult.Reset();
  if (k == a || key.Canvas == nullptr) return key.Canvas;
  auto canvas = MakeRef<TDirectBitmap>(mScreenWidth, mScreenHeight, FormatA8R8G8B8);
  auto remembered = MakeRef<TDirectBitmap>(mScreenWidth, mScreenHeight, FormatA8R8G8B8);
  CopyCanvas(canvas.Get(), key.Canvas);
  CopyCanvas(remembered.Get(), key.Canvas);
  try {
    // One seek is enough, since the images that follow are read in order.
    mStream->SetPosition(key.StreamPosition);
  } catch (const Exception&) {
    return nullptr;
  }
  for (int32_t i = k + 1; i <= a; ++i) {
    TGifFrameData& frame = *mFrames[static_cast<size_t>(i)];
    // A new canvas for each image: the previous one may by now be cached or remembered and must
    // not be drawn over.
    auto layer = MakeRef<TDirectBitmap>(mScreenWidth, mScreenHeight, FormatA8R8G8B8);
    if (!DrawNextImage(i, layer.Get())) return nullptr;
    ComposeGifFrame(frame, layer.Get(), canvas.Get());
    if (frame.KeyFrame) {
      // The old canvas leaves the byte count together with its memory, or the cache limit would
      // drift.
      if (frame.Canvas != nullptr) {
        LogWrite(u"Twice Extracting KeyFrame#" + UTF8ToWide(std::to_string(i)) + u" at " + mFileName);
        mCachedBytes -= CanvasBytes();
        FreeAndNil(frame.Canvas);
      }
      // A screen of 1000 x 1000 takes 4000000 bytes, so 67 canvases fit, that of image 0 included.
      if (mCachedBytes + CanvasBytes() <= kMaxCachedBytes) {
        // This hold belongs to the frame and is given back in its Dispose.
        layer->AddRef();
        frame.Canvas = layer.Get();
        mCachedBytes += CanvasBytes();
      }
      remembered = layer;
      if (i == a) mForwardResult = layer;
    }
    // After disposal 3 the next image is composed over the latest key canvas instead of over this
    // image.
    if (frame.Disposal() != 3) canvas = layer;
    else canvas = remembered;
  }
  return mForwardResult.Get();
}

// Brings image n into mLastCanvas in the cheapest way that applies: copying a cached key canvas,
// adding one image to the canvas shown last, or composing anew from a key image.
bool TGifVideoSource::RenderGifFrame(int32_t n) {
  if (n < 0 || n >= FrameCount()) return false;
  TGifFrameData& frame = *mFrames[static_cast<size_t>(n)];
  const bool restores = frame.PreviousDisposal == 3 && frame.RestoreIndex != -1;
  if (frame.KeyFrame && frame.Canvas != nullptr) {
    CopyCanvas(mLastCanvas.Get(), frame.Canvas);
  } else if (mLastIndex >= 0 && n == mLastIndex + 1 && !restores) {
    // Seeks even for the next image in order, as other drawing may have moved the stream.
    // mLastCanvas is only read until the swap, so a failure leaves it intact.
    if (!DrawImageAt(n, mLayer.Get())) return false;
    ComposeGifFrame(frame, mLayer.Get(), mLastCanvas.Get());
    std::swap(mLayer, mLastCanvas);
  } else {
    // a is the nearest key image at or before n, k the nearest that is cached. For n = 37 with
    // canvases at 0 and 20, a is 30 and k is 20: images 21 to 30 are decoded forward, then 31 to
    // 37 are added below.
    int32_t a = -1, k = -1;
    for (int32_t i = n; i >= 1; --i) {
      const TGifFrameData& f = *mFrames[static_cast<size_t>(i)];
      if (!f.KeyFrame) continue;
      if (a < 0) a = i;
      if (f.Canvas != nullptr) {
        k = i;
        break;
      }
    }
    if (a < 0) a = 0;
    if (k < 0) k = 0;
    TDirectBitmap* keyCanvas = DecodeGifForward(k, a);
    if (keyCanvas == nullptr) return false;
    // Composing works on a copy, because the key canvas may be cached and is read again for
    // restoring.
    CopyCanvas(mWork.Get(), keyCanvas);
    if (a != n) {
      if (!restores) {
        for (int32_t g = a + 1; g <= n; ++g) {
          const TGifFrameData& f = *mFrames[static_cast<size_t>(g)];
          if (!DrawImageAt(g, mLayer.Get())) return false;
          if (f.PreviousDisposal == 3 && f.RestoreIndex != -1)
            CopyCanvasRect(mWork.Get(), keyCanvas, RectOf(*mFrames[static_cast<size_t>(a)]));
          ComposeGifFrame(f, mLayer.Get(), mWork.Get());
          std::swap(mLayer, mWork);
        }
      } else {
        // An image that restores goes straight over the key canvas; those between a and n are not
        // decoded.
        if (!DrawImageAt(n, mLayer.Get())) return false;
        ComposeGifFrame(frame, mLayer.Get(), mWork.Get());
        std::swap(mLayer, mWork);
      }
    }
    // Copied only once everything has worked, so mLastCanvas and mLastIndex keep matching after a
    // failure.
    CopyCanvas(mLastCanvas.Get(), mWork.Get());
  }
  mLastIndex = n;
  return true;
}

bool TGifVideoSource::GetFrame(int32_t index, TYUVImage* image) {
  if (image == nullptr || mFrames.empty()) return false;
  const int32_t frame = GifFrameOfNumber(index);
  // Neighbouring numbers often fall on one image: 200 ms at 50 ms a frame is rendered once and
  // copied four times.
  if (frame != mLastIndex && !RenderGifFrame(frame)) return false;
  image->Lock();
  TSysBitmap* plane = image->LockPlane(kPlaneRGBA);
  if (plane == nullptr) {
    image->Unlock();
    return false;
  }
  const int32_t rows = std::min(plane->Height(), mScreenHeight);
  const size_t bytes = static_cast<size_t>(std::min(plane->Width(), mScreenWidth)) * 4;
  for (int32_t y = 0; y < rows; ++y) std::memcpy(plane->ScanLine(y), mLastCanvas->Row32(y), bytes);
  image->UnlockPlane(kPlaneRGBA, plane);
  image->Commit();
  image->Unlock();
  return true;
}

bool TGifVideoSource::GetFrame24(int32_t index, TSysBitmap* bitmap) {
  if (bitmap == nullptr || bitmap->BytesPerPixel() != 3 || mFrames.empty()) return false;
  const int32_t frame = GifFrameOfNumber(index);
  if (frame != mLastIndex && !RenderGifFrame(frame)) return false;
  const int32_t rows = std::min(bitmap->Height(), mScreenHeight);
  const int32_t columns = std::min(bitmap->Width(), mScreenWidth);
  for (int32_t y = 0; y < rows; ++y) {
    const auto* in = reinterpret_cast<const uint8_t*>(mLastCanvas->Row32(y));
    uint8_t* out = bitmap->ScanLine(y);
    // The first three bytes of a canvas pixel are blue, green and red, the bitmap's own order;
    // alpha is dropped without blending.
    for (int32_t x = 0; x < columns; ++x, in += 4, out += 3) std::memcpy(out, in, 3);
  }
  return true;
}

// --- factory and filter ---------------------------------------------------------------------------

TFrameSource* CreateGifSource(TStream* stream, bool ownsStream, const std::u16string& fileName) {
  if (stream == nullptr) return nullptr;
  if (!HasGifExtension(fileName)) {
    // The next factory takes over the stream along with its ownership.
    if (gNextFactory != nullptr) return gNextFactory(stream, ownsStream, fileName);
    if (ownsStream) slm::Free(stream);
    return nullptr;
  }
  TRef<TGifVideoSource> source;
  try {
    source = MakeRef<TGifVideoSource>(stream, ownsStream, fileName);
  } catch (...) {
    // Construction failed, so no source will release the owned stream.
    if (ownsStream) slm::Free(stream);
    throw;
  }
  try {
    // Leaving without Detach releases the source and, through its Dispose, an owned stream.
    if (!source->HeaderAccepted() || !source->Load()) return nullptr;
  } catch (const Exception&) {
    return nullptr;  // a damaged picture is no animation
  }
  return source.Detach();
}

bool GifOpenFilter(const std::u16string& fileName) {
  // GIF names pass on their extension alone; the content is checked when the source is made.
  if (HasGifExtension(fileName)) return true;
  return gNextFilter == nullptr || gNextFilter(fileName);
}

void InstallGifSource() {
  // A second run would save CreateGifSource as its own successor, and a file of another type would
  // then recurse without end.
  if (FrameSourceFactory == CreateGifSource) return;
  gNextFactory = FrameSourceFactory;
  gNextFilter = FrameSourceOpenFilter;
  FrameSourceFactory = CreateGifSource;
  FrameSourceOpenFilter = GifOpenFilter;
}

bool ReadGifAnimationInfo(const std::u16string& fileName, int64_t& fileSize) {
  fileSize = 0;
  if (!HasGifExtension(fileName)) return false;
  TStream* opened = OpenReadStream(fileName);
  if (opened == nullptr) return false;
  auto stream = TRef<TStream>::Adopt(opened);
  try {
    // Set before the content is checked, so the size is given even for a GIF that turns out not to
    // be animated.
    fileSize = stream->GetSize();
    auto reader = MakeRef<TFPReaderGif>();
    if (!reader->IsGifStream(stream.Get())) return false;
    TDirectBitmap* first = nullptr;
    // The picture itself is not needed; reading it takes the reader past the header to the point
    // where Load also asks for the loop extension.
    reader->ReadFirstImage(stream.Get(), first);
    slm::Free(first);
    return reader->HasLoopExtension();
  } catch (const Exception&) {
    return false;
  }
}

bool IsAnimatedGifFile(const std::u16string& fileName) {
  int64_t size = 0;
  return ReadGifAnimationInfo(fileName, size);
}

}  // namespace slm
