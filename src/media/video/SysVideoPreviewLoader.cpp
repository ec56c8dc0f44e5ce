/*
 * Turns a video into one still picture for the image loaders. OpenVideoPreviewStore wraps a stream
 * in a frame source and a TVideoPreviewImage, which decodes a single frame into YUV planes, keeps
 * those and lets the source go. Loading level 0 then converts the planes to RGB, stretches them to
 * the display aspect and passes the result to VideoFrameDecorator, by default the film strip drawn
 * down both sides. InstallPreviewLoaders has to run before the loader is known for the video
 * extensions.
 */
#include "media/video/SysVideoPreviewLoader.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "imaging/geometry/SysBilinearUtils.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/SysBitmapUtils.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/codecs/kvBitmapLoader.h"
#include "foundation/core/kvLists.h"
#include "foundation/streams/kvStream.h"
#include "media/video/FFMpegVideoSource.h"

namespace slm {

// --- TDirectYUVImage ----------------------------------------------------------------------------

TDirectYUVImage::TDirectYUVImage(const TVideoParams& params)
    : TYUVImage(params.Width, params.Height),
      mDisplaySize(VideoDisplaySize(params)),
      mColorMatrix(params.ColorMatrix),
      mFullRange(params.FullRange != 0) {
  SLM_ASSERT(params.Width > 0 && params.Height > 0, "Assertion failure");
  // Chroma planes have half the size, rounded up so that an odd last column or row keeps its own
  // sample: 719 x 5 luma gives 360 x 3. The 64-bit sum keeps the + 1 from overflowing.
  const int32_t cw = static_cast<int32_t>((int64_t{params.Width} + 1) / 2);
  const int32_t ch = static_cast<int32_t>((int64_t{params.Height} + 1) / 2);
  const TPoint sizes[3] = {{params.Width, params.Height}, {cw, ch}, {cw, ch}};
  for (int i = 0; i < 3; ++i)
    mPlanes[i] = New<TSysDirectWrapper>(New<TDirectBitmap>(sizes[i].X, sizes[i].Y, FormatA8), true);
}

void TDirectYUVImage::Dispose() {
  for (TSysDirectWrapper*& plane : mPlanes) FreeAndNil(plane);
  TYUVImage::Dispose();
}

TSysBitmap* TDirectYUVImage::LockPlane(int32_t plane) {
  SLM_ASSERT(plane >= 0 && plane <= 2, "Assertion failure");
  return mPlanes[plane];
}

// LockPlane hands out the plane itself, so there is nothing to copy back; the result only tells
// whether the bitmap is the one that was locked.
bool TDirectYUVImage::UnlockPlane(int32_t plane, TSysBitmap* bitmap) {
  SLM_ASSERT(plane >= 0 && plane <= 2, "Assertion failure");
  return bitmap == mPlanes[plane];
}

TDirectBitmap* TDirectYUVImage::Plane(int32_t plane) const {
  SLM_ASSERT(plane >= 0 && plane <= 2, "Assertion failure");
  return mPlanes[plane]->Bitmap();
}

// --- sizes ----------------------------------------------------------------------------------------

namespace {
// 2^26 is 67108864 pixels, for example 8192 x 8192, or 256 MiB at four bytes a pixel.
constexpr int64_t kMaxPreviewPixels = int64_t{1} << 26;
}  // namespace

TPoint VideoDisplaySize(const TVideoParams& params) {
  int64_t width = params.Width;
  // The height is kept and the width follows the aspect, rounded down: 720 x 576 becomes 768 wide
  // with code 1 and 1024 with code 2. Other codes keep the coded width.
  if (params.AspectCode == 1) width = int64_t{params.Height} * 4 / 3;
  if (params.AspectCode == 2) width = int64_t{params.Height} * 16 / 9;
  return TPoint{static_cast<int32_t>(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX)), params.Height};
}

// The display size is limited separately because stretching can enlarge a small frame: 100 x 10000
// with aspect code 2 becomes 17777 x 10000, far above the limit.
bool IsPreviewableVideo(const TVideoParams& params) {
  const TPoint display = VideoDisplaySize(params);
  return params.Width > 0 && params.Height > 0 && display.X > 0 &&
         int64_t{params.Width} * params.Height <= kMaxPreviewPixels &&
         int64_t{display.X} * display.Y <= kMaxPreviewPixels;
}

// Picks the frame ten seconds in, or the middle one of a shorter clip: at 25 frames a second, 1000
// frames give 250 and 200 frames give 100. A NaN or negative rate and a count below 2 give frame
// 0.
int32_t PreviewFrameIndex(const TVideoParams& params) {
  double atTen = std::nearbyint(params.FrameRate * 10.0);
  if (!(atTen >= 0)) atTen = 0;
  atTen = std::min(atTen, 2147483647.0);
  const int32_t middle = std::max(params.FrameCount / 2, 0);
  return std::min(static_cast<int32_t>(atTen), middle);
}

// --- YUV to RGB -----------------------------------------------------------------------------------

namespace {

inline uint8_t Channel16(int32_t sum) {
  if (sum <= 0) return 0;
  // Adding half of 65536 rounds to nearest.
  const int32_t v = (sum + 32768) >> 16;
  return static_cast<uint8_t>(v > 255 ? 255 : v);
}

// Fixed-point conversion (1/65536) of one matrix and range.
struct TYuvCoefficients {
  int32_t Luma, LumaOffset, Rv, Bu, Gu, Gv;
};

TYuvCoefficients CoefficientsOf(uint8_t matrix, bool fullRange) {
  // The records are compared by address below, so each matrix code that VideoMatrixOf maps to the
  // same record as 6 takes the preview coefficients.
  const TVideoMatrix& m = VideoMatrixOf(matrix);
  // Previews of BT.601 studio-range frames keep their own rounding of the coefficients.
  if (!fullRange && &m == &VideoMatrixOf(6)) return TYuvCoefficients{76309, 16, 104595, 132252, 25625, 53281};
  if (!fullRange) return TYuvCoefficients{76309, 16, m.Rv, m.Bu, m.Gu, m.Gv};
  // Full-range chroma spans 255 levels where the studio range spans 224.
  auto full = [](int32_t c) { return int32_t((int64_t{c} * 224 + 127) / 255); };
  // Full-range luma needs neither scaling nor offset. The + 127 rounds the chroma division to
  // nearest: 104595 would become 91880.
  return TYuvCoefficients{65536, 0, full(m.Rv), full(m.Bu), full(m.Gu), full(m.Gv)};
}

// One pixel: blue, green, red (and 255) from luma y and the pair's chroma u and v.
template <int Bpp>
inline void PutPixel(uint8_t* out, const TYuvCoefficients& k, int32_t y, int32_t u, int32_t v) {
  // Studio white, y = 235 with u = v = 128, gives 76309 x 219 = 16711671, which Channel16 rounds
  // to 255; y = 16 gives 0.
  const int32_t d = k.Luma * (y - k.LumaOffset);
  out[0] = Channel16(d + k.Bu * (u - 128));
  out[1] = Channel16(d - k.Gu * (u - 128) - k.Gv * (v - 128));
  out[2] = Channel16(d + k.Rv * (v - 128));
  if constexpr (Bpp == 4) out[3] = 255;
}

template <int Bpp>
void ConvertRows(TDirectBitmap* target, TDirectYUVImage* image) {
  TDirectBitmap* py = image->Plane(kPlaneY);
  TDirectBitmap* pu = image->Plane(kPlaneU);
  TDirectBitmap* pv = image->Plane(kPlaneV);
  const int32_t w = target->Width(), h = target->Height();
  const TYuvCoefficients k = CoefficientsOf(image->ColorMatrix(), image->FullRange());
  for (int32_t row = 0; row < h; ++row) {
    const uint8_t* ys = py->RowBytes(row);
    // Two luma rows share one chroma row: of five rows, 0 and 1 read chroma row 0 and the last
    // reads row 2.
    const uint8_t* us = pu->RowBytes(row / 2);
    const uint8_t* vs = pv->RowBytes(row / 2);
    uint8_t* out = target->RowBytes(row);
    int32_t x = 0;
    // Runs only while a full pair is left, so a width of 5 converts columns 0 to 3 here and column
    // 4 after the loop.
    for (; x + 1 < w; x += 2, out += 2 * Bpp) {
      const int32_t u = us[x / 2], v = vs[x / 2];
      PutPixel<Bpp>(out, k, ys[x], u, v);
      PutPixel<Bpp>(out + Bpp, k, ys[x + 1], u, v);
    }
    // The last column of an odd width has its own chroma sample.
    if (x < w) PutPixel<Bpp>(out, k, ys[x], us[x / 2], vs[x / 2]);
  }
}

}  // namespace

// Converts at the coded size first and stretches afterwards only if the display size differs. The
// caller owns the returned bitmap; the intermediate one is freed on success and on failure.
TDirectBitmap* YUVToBitmap(TDirectYUVImage* image, bool withAlpha) {
  TPixelFormat* format = withAlpha ? FormatA8R8G8B8 : FormatR8G8B8;
  TDirectBitmap* frame = New<TDirectBitmap>(image->Width(), image->Height(), format);
  if (withAlpha) {
    ConvertRows<4>(frame, image);
  } else {
    ConvertRows<3>(frame, image);
  }
  const TPoint display = image->DisplaySize();
  if (display == frame->Size() || display.X <= 0 || display.Y <= 0) return frame;
  TDirectBitmap* resized = nullptr;
  try {
    resized = New<TDirectBitmap>(display.X, display.Y, format);
    StretchBilinear(resized, frame);
  } catch (...) {
    slm::Free(resized);
    frame->Free();
    throw;
  }
  frame->Free();
  return resized;
}

// --- the store ------------------------------------------------------------------------------------

namespace {

// The assertion sits here because the base class constructor needs the size before the body of
// TVideoPreviewImage's constructor could check the source.
TPoint SourceDisplaySize(TFrameSource* source) {
  SLM_ASSERT(source != nullptr, "Assertion failure");
  return VideoDisplaySize(source->Params());
}

}  // namespace

TVideoPreviewImage::TVideoPreviewImage(const std::u16string& name, TFrameSource* source, bool ownsSource,
                                       TLevelProcessorFactory factory, void* factoryData)
    : TSysBitmapStore(name, SourceDisplaySize(source), FormatA8R8G8B8, factory, factoryData),
      mSource(source),
      mOwnsSource(ownsSource) {}

void TVideoPreviewImage::Dispose() {
  FreeAndNil(mYUV);
  if (mOwnsSource) slm::Free(mSource);
  mSource = nullptr;
  TSysBitmapStore::Dispose();
}

// Decodes at most once: the source is dropped after a success and after an ordinary failure, so
// later calls return at the first line. An EAbort leaves the source in place, and the next call
// tries again.
void TVideoPreviewImage::ReadPreviewFrame() {
  if (mYUV != nullptr || mSource == nullptr) return;
  const TVideoParams& params = mSource->Params();
  if (IsPreviewableVideo(params)) {
    TDirectYUVImage* image = New<TDirectYUVImage>(params);
    bool decoded = false;
    try {
      // EAbort has to be caught ahead of the general handler, which would otherwise turn a
      // cancelled load into a failed decode.
      decoded = mSource->GetFrame(PreviewFrameIndex(params), image);
    } catch (const EAbort&) {
      image->Free();
      throw;
    } catch (...) {
      decoded = false;
    }
    if (decoded) {
      mYUV = image;
    } else {
      image->Free();
    }
  }
  if (mOwnsSource) slm::Free(mSource);
  mSource = nullptr;
}

void TVideoPreviewImage::LoadLevel(int32_t level, TLoadRecord& record) {
  // Only level 0 is produced here; for other levels, or without a decoded frame, the record stays
  // untouched.
  if (level != 0) return;
  ReadPreviewFrame();
  if (mYUV == nullptr) return;
  TBitmap* bitmap = YUVToBitmap(mYUV, true);
  // With true the decorator takes over the bitmap, so only its result is handed on.
  if (VideoFrameDecorator != nullptr) bitmap = VideoFrameDecorator(bitmap, true);
  record.Bitmap = bitmap;
  record.Owned = true;
  record.Level = 0;
}

// --- the loader -----------------------------------------------------------------------------------

TBitmapStore* OpenVideoPreviewStore(TStream* stream, const std::u16string& name, bool ownsStream,
                                    TLevelProcessorFactory factory, void* factoryData) {
  if (stream == nullptr) return nullptr;
  // Remembered so that a declined stream goes back to the caller where it stood; the caller keeps
  // the stream then, even with ownsStream.
  const int64_t start = stream->GetPosition();
  TFrameSource* source = nullptr;
  try {
    source = CreateFrameSource(stream, false, name);
  } catch (...) {
    source = nullptr;
  }
  // Sizes come from the file: a source whose frames cannot be previewed is declined as well.
  if (source != nullptr && !IsPreviewableVideo(source->Params())) FreeAndNil(source);
  if (source == nullptr) {
    try {
      stream->SetPosition(start);
    } catch (...) {
    }
    return nullptr;
  }
  TVideoPreviewImage* store = New<TVideoPreviewImage>(name, source, true, factory, factoryData);
  // An owned stream is attached to the source, so decoding can wait until LoadLevel. A borrowed
  // one may be gone by then, so the frame is read now, which also releases the source.
  if (ownsStream) {
    source->GetAttachedObjects()->Add(stream);
  } else {
    try {
      store->ReadPreviewFrame();
    } catch (...) {
      store->Free();
      throw;
    }
  }
  return store;
}

const char16_t* const kVideoPreviewExtensions =
    u"avi mpg mpeg mpe mp2 mov mp4 mkv divx xvid 3gp wmv flv rm ram rmvb mts m2ts m2v m2t f4v";

// Characters up to code 32 separate the words, and runs of them count as one: "avi  mp4" gives
// ".avi" and ".mp4". Empty text gives an empty list.
std::vector<std::u16string> SplitExtensionList(const std::u16string& text) {
  std::vector<std::u16string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] <= 32) ++i;
    const size_t begin = i;
    while (i < text.size() && text[i] > 32) ++i;
    if (i > begin) words.push_back(u"." + text.substr(begin, i - begin));
  }
  return words;
}

void InstallPreviewLoaders() {
  static std::once_flag once;
  std::call_once(once, [] {
    // OpenVideoPreviewStore opens files through CreateFrameSource, so the frame sources are
    // installed before the loader is registered.
    InstallFrameSources();
    RegisterImageLoader(OpenVideoPreviewStore, SplitExtensionList(kVideoPreviewExtensions),
                        TLoaderRank::VideoPreview);
  });
}

// --- the film strip -------------------------------------------------------------------------------

TVideoFrameDecorator VideoFrameDecorator = FilmStripDecoration;

namespace {

constexpr int32_t kStripWidth = 58;
constexpr int32_t kStripHeight = 187;

void PutLE(std::string& out, uint32_t value, int bytes) {
  // The lowest byte goes first: 0x4D42 in two bytes is written as 42 4D, the letters "BM".
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Near-black bands, each with eight light rounded perforations.
std::string EncodeFilmStrip() {
  // 58 x 187 x 4 = 43384 bytes; rows of 32-bit pixels need no padding. With the 14-byte file
  // header and the 40-byte info header the file has 43438 bytes.
  const uint32_t pixelBytes = kStripWidth * kStripHeight * 4;
  std::string bmp;
  PutLE(bmp, 0x4D42, 2);
  PutLE(bmp, 14 + 40 + pixelBytes, 4);
  PutLE(bmp, 0, 4);
  PutLE(bmp, 14 + 40, 4);
  PutLE(bmp, 40, 4);
  PutLE(bmp, kStripWidth, 4);
  PutLE(bmp, kStripHeight, 4);  // bottom-up
  PutLE(bmp, 1, 2);
  PutLE(bmp, 32, 2);
  PutLE(bmp, 0, 4);
  PutLE(bmp, pixelBytes, 4);
  PutLE(bmp, 2835, 4);
  PutLE(bmp, 2835, 4);
  PutLE(bmp, 0, 4);
  PutLE(bmp, 0, 4);
  const double period = double(kStripHeight) / 8.0;
  for (int32_t stored = 0; stored < kStripHeight; ++stored) {
    // A positive height means the bottom row is stored first, so stored row 0 is y = 186.
    const int32_t y = kStripHeight - 1 - stored;
    for (int32_t x = 0; x < kStripWidth; ++x) {
      // The picture holds two bands of 29 columns, one for each side of the frame, with the holes
      // centred in each.
      const double centreX = x < kStripWidth / 2 ? 14.5 : 43.5;
      const double py = y + 0.5, px = x + 0.5;
      const double centreY = (std::floor(py / period) + 0.5) * period;
      // A rounded hole 12 x 14 with a corner radius of 3.
      const double qx = std::fabs(px - centreX) - 3.0, qy = std::fabs(py - centreY) - 4.0;
      const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
      // Signed distance to the hole's edge, negative inside: at the centre it is -3 - 3 = -6, and
      // 6 pixels to the side it is 0.
      const double d = std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - 3.0;
      // Blends over one pixel around the edge: full light from half a pixel inside, half on the
      // edge, none from half a pixel outside.
      const double cover = std::clamp(0.5 - d, 0.0, 1.0);
      const auto mix = [cover](double dark, double light) {
        return static_cast<uint32_t>(std::lround(dark + (light - dark) * cover));
      };
      const uint32_t b = mix(20, 214), g = mix(18, 210), r = mix(18, 206);
      PutLE(bmp, b | g << 8 | r << 16 | 0xFF000000u, 4);
    }
  }
  return bmp;
}

}  // namespace

const std::string& FilmStripBmpData() {
  static const std::string data = EncodeFilmStrip();
  return data;
}

TSysDirectWrapper* FilmStripPicture() {
  // Built on the first call and kept for the life of the program. A null result is kept too, and
  // FilmStripDecoration then returns frames without a strip.
  static TSysDirectWrapper* const picture = []() -> TSysDirectWrapper* {
    TStringStream* stream = New<TStringStream>(FilmStripBmpData());
    TDirectBitmap* bitmap = nullptr;
    try {
      bitmap = ReadBmpFile(stream);
    } catch (...) {
      bitmap = nullptr;
    }
    stream->Free();
    if (bitmap == nullptr) return nullptr;
    if (bitmap->PixelFormat() != FormatA8R8G8B8) {
      TDirectBitmap* converted = New<TDirectBitmap>(bitmap->Width(), bitmap->Height(), FormatA8R8G8B8);
      converted->CopyFrom(bitmap);
      bitmap->Free();
      bitmap = converted;
    }
    return New<TSysDirectWrapper>(bitmap, true);
  }();
  return picture;
}

TBitmap* FilmStripDecoration(TBitmap* bitmap, bool takeOver) {
  if (bitmap == nullptr) return nullptr;
  TDirectBitmap* frame = nullptr;
  // With takeOver a bitmap already in the right class and format is used in place; any other is
  // converted and then freed, also when the conversion throws.
  if (takeOver && bitmap->IsClass(TDirectBitmap::Class()) && bitmap->PixelFormat() == FormatA8R8G8B8) {
    frame = static_cast<TDirectBitmap*>(bitmap);
  } else {
    try {
      frame = static_cast<TDirectBitmap*>(CreateBitmapAs(bitmap, FormatA8R8G8B8, TDirectBitmap::Class()));
    } catch (...) {
      if (takeOver) bitmap->Free();
      throw;
    }
    if (takeOver) bitmap->Free();
  }
  TSysDirectWrapper* result = New<TSysDirectWrapper>(frame, true);
  TSysDirectWrapper* strip = FilmStripPicture();
  if (strip == nullptr) return result;

  const int32_t w = frame->Width(), h = frame->Height();
  // Frames up to 16:9 count as narrow: 1920 x 1080 gives 17280 on both sides and still does.
  const bool narrow = int64_t{w} * 9 <= int64_t{h} * 16;
  // Wider frames get larger perforations: the strip is scaled to 1.4 times the height and a
  // seventh is cut at top and bottom. A height of 100 gives a band of 140 and an inset of 20,
  // which leaves 100 rows.
  const double band = std::nearbyint(h * (narrow ? 1.0 : 1.4));
  const double stripWidth = std::nearbyint(band * strip->Width() / strip->Height());
  const double inset = std::nearbyint(band * (narrow ? 0.0 : 1.0 / 7.0));
  // Frames too small to carry the perforations stay as they are.
  if (band < 1 || stripWidth < 4 || band > 65536 || stripWidth > 65536) return result;
  const int32_t b = static_cast<int32_t>(band), e = static_cast<int32_t>(stripWidth);
  // Nearly half the stretched strip goes to each side. The width check above keeps e at 4 or more,
  // so f is at least 1.
  const int32_t f = (e - 2) / 2;
  const int32_t g = static_cast<int32_t>(inset);
  TSysBitmap* stretched = CreateDirectSysBitmap(e, b, FormatA8R8G8B8);
  try {
    StretchNearest32(strip, stretched);
    // The left side is filled from column 1 of the stretched strip and the right side from column
    // f, both g rows down. For a height of 1080, e is 335 and f is 166, so the frame loses 165
    // columns on the left and 166 on the right.
    result->CopyRect(TRect{0, 0, f - 1, b - 2 * g}, stretched, TPoint{1, g});
    result->CopyRect(TRect{w - f, 0, w, b - 2 * g}, stretched, TPoint{f, g});
  } catch (...) {
    stretched->Free();
    result->Free();
    throw;
  }
  stretched->Free();
  return result;
}

}  // namespace slm
