// Row-pointer bitmaps: TSysBitmap is a view over an array of row pointers whose memory belongs to
// someone else. TSysDirectWrapper views a TDirectBitmap, TRefBitmap and TCropBitmap view rows of
// another bitmap (a DIB section adds its own class). The fast pixel loops of the suite work on these
// row pointers. This unit chains itself into BitmapFactory: a request for no class, TBitmap,
// TSysBitmap or TSysDirectWrapper yields a TSysDirectWrapper over a new TDirectBitmap.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/pixels/kvBitmap.h"

namespace slm {

// Row pointers, shared by reference between views of the same rows.
using TScanLines = std::shared_ptr<std::vector<uint8_t*>>;
TScanLines MakeScanLines(std::vector<uint8_t*> rows);

class TSysBitmap : public TBitmap {
  SLM_BITMAP_CLASS(TSysBitmap, TBitmap)
 public:
  // Asserts width >= 0 and that the row array has height entries.
  TSysBitmap(const TPoint& size, TPixelFormat* format, TScanLines rows);
  void Dispose() override;

  // Copies min(count, (bufferLength - offset) div bytes per pixel, width - x) pixels; asserts
  // nothing (callers keep x and y inside).
  int32_t GetPixels(uint8_t* buffer, int32_t bufferLength, int32_t offset, int32_t x, int32_t y,
                    int32_t count) override;
  void GetPixels8(uint8_t* buffer, int32_t bufferLength, int32_t offset, int32_t x, int32_t y,
                  int32_t count) override;
  void GetPixels16(uint16_t* buffer, int32_t bufferLength, int32_t offset, int32_t x, int32_t y,
                   int32_t count) override;
  void GetPixels24(TRgbColor* buffer, int32_t bufferLength, int32_t offset, int32_t x, int32_t y,
                   int32_t count) override;
  void GetPixels32(uint32_t* buffer, int32_t bufferLength, int32_t offset, int32_t x, int32_t y,
                   int32_t count) override;

  // Copies the source from the origin into the target rectangle, clipped, top row first, asking
  // DoProgress before each row (false stops) and DoProgress(1) at the end. Premultiply mode 0
  // copies, 255 and 256 premultiply the copied target pixels (PremultiplyRow255/256); any other
  // mode asserts. A target without alpha always copies.
  void CopyRect(const TRect& target, TBitmap* source, const TPoint& sourceOrigin, int32_t premultiply = 0);
  void CopyFrom(TBitmap* source);
  // Fills the clipped rectangle with the colour converted to the bitmap's format; false for an
  // empty rectangle, else DoProgress(1).
  bool FillRect(const TRect& rect, TArgbColor colour);

  int32_t BytesPerPixel() const { return mFormat->BytesPerPixel(); }
  const TScanLines& ScanLines() const { return mRows; }
  // Row y (not checked) as bytes and as typed elements.
  uint8_t* ScanLine(int32_t y) const { return (*mRows)[static_cast<size_t>(y)]; }
  uint16_t* ScanLine16(int32_t y) const { return reinterpret_cast<uint16_t*>(ScanLine(y)); }
  TRgbColor* ScanLine24(int32_t y) const { return reinterpret_cast<TRgbColor*>(ScanLine(y)); }
  uint32_t* ScanLine32(int32_t y) const { return reinterpret_cast<uint32_t*>(ScanLine(y)); }

 protected:
  ~TSysBitmap() override = default;

  TScanLines mRows;
};

// A view that keeps an owner object; releases it on Dispose when told to.
class TRefBitmap : public TSysBitmap {
  SLM_BITMAP_CLASS(TRefBitmap, TSysBitmap)
 public:
  TRefBitmap(const TPoint& size, TPixelFormat* format, TScanLines rows, TRefObject* owner, bool releaseOwner);
  void Dispose() override;
  TRefObject* Owner() const { return mOwner; }

 protected:
  ~TRefBitmap() override = default;
  // The rectangle form (TCropBitmap): clipped rows of the source, which becomes the owner; an
  // empty result asserts with the class name given.
  TRefBitmap(const TRect& rect, TSysBitmap* source, bool releaseSource, const char* className);

  TRefObject* mOwner = nullptr;
  bool mReleaseOwner = false;
};

// The rows of a rectangle of a TSysBitmap. The rectangle is clipped to the source; an empty result
// asserts "TCropBitmap.Create - Bitmap is Empty". No reference is added: releaseSource hands the
// caller's reference to the crop (kept by the caller when the constructor asserts).
class TCropBitmap : public TRefBitmap {
  SLM_BITMAP_CLASS(TCropBitmap, TRefBitmap)
 public:
  TCropBitmap(const TRect& rect, TSysBitmap* source, bool releaseSource);

 protected:
  ~TCropBitmap() override = default;
};

// Views a TDirectBitmap (at least 1 x 1, asserted); releases it on Dispose when it owns it.
class TSysDirectWrapper : public TSysBitmap {
  SLM_BITMAP_CLASS(TSysDirectWrapper, TSysBitmap)
 public:
  TSysDirectWrapper(TDirectBitmap* bitmap, bool owns);
  void Dispose() override;
  TDirectBitmap* Bitmap() const { return mBitmap; }
  bool Owns() const { return mOwns; }

 protected:
  ~TSysDirectWrapper() override = default;

 private:
  TDirectBitmap* mBitmap;
  bool mOwns;
};

// BitmapFactory with class TSysBitmap, no source, no progress (nil when the chain yields nothing;
// a result of another class raises EInvalidCast).
TSysBitmap* CreateSysBitmap(int32_t width, int32_t height, TPixelFormat* format);
TSysBitmap* CreateSysBitmapOfSize(const TPoint& size, TPixelFormat* format);
// A TSysDirectWrapper owning a new TDirectBitmap, without the factory.
TSysBitmap* CreateDirectSysBitmap(int32_t width, int32_t height, TPixelFormat* format);
TSysBitmap* CreateDirectSysBitmapOfSize(const TPoint& size, TPixelFormat* format);

// 4-byte pixels, alpha in byte 3: each colour byte of a pixel whose alpha is not 255 becomes
// byte * alpha div 255 (Row255) or byte * alpha shr 8 (Row256).
void PremultiplyRow255(uint8_t* row, int32_t count);
void PremultiplyRow256(uint8_t* row, int32_t count);

// The routine this unit chains into BitmapFactory, and the one it found there.
TBitmap* SysBitmapFactory(int32_t width, int32_t height, TPixelFormat* format, TBitmapClass cls, TBitmap* source,
                          const TProgressMethod& progress);

}  // namespace slm
