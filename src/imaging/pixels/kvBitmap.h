// Pixel formats and bitmaps, the types every imaging routine passes around.
//
// Pixel formats are shared objects named by their channel layout from the most significant bits
// down: "A8R8G8B8" is stored as the bytes blue, green, red, alpha; "B8G8R8" as red, green, blue.
// "B5G6R5" and "B5G5R5X1" are the Windows 5-6-5 and 5-5-5 layouts with red in the top bits;
// "A8r8g8b8" and "A8b8g8r8" are the premultiplied twins. Formats are obtained by name and live
// until shutdown; callers hold no reference of their own. Row converters between two formats are
// obtained with ConverterFor and cached by the registry.
//
// TBitmap is the abstract rectangle of pixels in one format; TDirectBitmap owns one array per row.
// New bitmaps come from the BitmapFactory hook, so that the class a caller asks for decides which
// implementation it gets (a request for TBitmap or TSysBitmap yields a TSysDirectWrapper, one for
// TDirectBitmap a TDirectBitmap).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "platform/base/WinTypes.h"
#include "imaging/pixels/kvColorTypes.h"

namespace slm {

// --- pixel formats ---------------------------------------------------------------------------------

// Format kinds.
constexpr uint8_t kPixelKindColor = 0;       // colour channels without alpha
constexpr uint8_t kPixelKindNoColor = 2;     // grey or alpha only
constexpr uint8_t kPixelKindColorAlpha = 3;  // colour channels with alpha

// Channel codes of a layout ("A" and "Y" share one code).
constexpr uint8_t kChannelUnused = 0;  // "X"
constexpr uint8_t kChannelRed = 1;
constexpr uint8_t kChannelGreen = 2;
constexpr uint8_t kChannelBlue = 3;
constexpr uint8_t kChannelAlpha = 4;  // "A" or "Y"

struct TConvertEntry {
  uint8_t Channel = kChannelUnused;
  int32_t Width = 0;  // bits
};
// A channel layout: entry 0 lies in the least significant bits, each next entry directly above.
using TConvertFormat = std::vector<TConvertEntry>;

class TPixelFormat : public TRefObject {
 public:
  explicit TPixelFormat(std::string name);

  const std::string& Name() const { return mName; }
  uint8_t Kind() const { return mKind; }
  // Some channel's width is not a multiple of 8.
  bool BitPacked() const { return mBitPacked; }
  // The layout has an "A" or "Y" channel.
  bool HasAlpha() const { return mHasAlpha; }
  bool Premultiplied() const { return mPremultiplied; }
  int32_t BytesPerPixel() const { return mBytesPerPixel; }
  int32_t BitsPerPixel() const { return mBitsPerPixel; }

  void SetPremultiplied(bool value) { mPremultiplied = value; }

 protected:
  ~TPixelFormat() override = default;

  std::string mName;
  uint8_t mKind = kPixelKindNoColor;
  bool mBitPacked = false;
  bool mHasAlpha = false;
  bool mPremultiplied = false;
  int32_t mBytesPerPixel = 0;
  int32_t mBitsPerPixel = 0;
};

// A row converter between two formats. The rows are arrays of 1-, 2-, 3- or 4-byte target
// elements and a byte source; the slots convert count pixels from source + sourceOffset bytes
// into target + targetIndex elements. Row lengths are not checked.
class TPixelConverter : public TRefObject {
 public:
  // Converts count packed source pixels into count packed target pixels.
  virtual void ConvertPixels(void* target, const void* source, int32_t count) = 0;
  virtual void ConvertRow8(uint8_t* targetRow, const uint8_t* sourceRow, int32_t targetIndex,
                           int32_t sourceOffset, int32_t count) = 0;
  virtual void ConvertRow16(uint16_t* targetRow, const uint8_t* sourceRow, int32_t targetIndex,
                            int32_t sourceOffset, int32_t count) = 0;
  virtual void ConvertRow24(TRgbColor* targetRow, const uint8_t* sourceRow, int32_t targetIndex,
                            int32_t sourceOffset, int32_t count) = 0;
  virtual void ConvertRow32(uint32_t* targetRow, const uint8_t* sourceRow, int32_t targetIndex,
                            int32_t sourceOffset, int32_t count) = 0;

 protected:
  ~TPixelConverter() override = default;
};

// The base of every concrete converter: the row slots call ConvertPixels.
class TConvertOperator : public TPixelConverter {
 public:
  void ConvertRow8(uint8_t* targetRow, const uint8_t* sourceRow, int32_t targetIndex, int32_t sourceOffset,
                   int32_t count) override;
  void ConvertRow16(uint16_t* targetRow, const uint8_t* sourceRow, int32_t targetIndex, int32_t sourceOffset,
                    int32_t count) override;
  void ConvertRow24(TRgbColor* targetRow, const uint8_t* sourceRow, int32_t targetIndex, int32_t sourceOffset,
                    int32_t count) override;
  void ConvertRow32(uint32_t* targetRow, const uint8_t* sourceRow, int32_t targetIndex, int32_t sourceOffset,
                    int32_t count) override;

 protected:
  ~TConvertOperator() override = default;
};

// The two hooks the pixel-format unit (SysPixelFormat) fills.
using TPixelFormatCreator = TPixelFormat* (*)(const std::string& name);
using TConverterLookup = TPixelConverter* (*)(TPixelFormat* target, TPixelFormat* source);
extern TPixelFormatCreator PixelFormatCreator;
extern TConverterLookup ConverterLookup;

// The registered format of that name, made and registered on first use. Never nil.
TPixelFormat* PixelFormatByName(const std::string& name);
// The converter registered for the pair, made and registered on first use. Never nil; the
// registry keeps it.
TPixelConverter* ConverterFor(TPixelFormat* target, TPixelFormat* source);
// Creates the eleven standard formats in order and marks the premultiplied twins.
void RegisterStandardFormats();
// Makes sure the standard formats exist: code that runs during static initialisation calls it
// before reading the variables below (they are nil until the pixel-format unit initialises).
void EnsurePixelFormats();

// The standard formats.
extern TPixelFormat* FormatY8;              // "Y8"
extern TPixelFormat* FormatA8;              // "A8"
extern TPixelFormat* FormatR8G8B8;          // "R8G8B8": B, G, R
extern TPixelFormat* FormatA8R8G8B8;        // "A8R8G8B8": B, G, R, A
extern TPixelFormat* FormatB8G8R8;          // "B8G8R8": R, G, B
extern TPixelFormat* FormatA8B8G8R8;        // "A8B8G8R8": R, G, B, A
extern TPixelFormat* FormatB5G6R5;          // "B5G6R5": 16-bit, red in bits 11-15, blue in 0-4
extern TPixelFormat* FormatB5G5R5X1;        // "B5G5R5X1": 16-bit, red in bits 10-14, blue in 0-4
extern TPixelFormat* FormatX8B8G8R8;        // "X8B8G8R8": R, G, B, unused
extern TPixelFormat* FormatA8R8G8B8Premul;  // "A8r8g8b8": B, G, R, A, premultiplied
extern TPixelFormat* FormatA8B8G8R8Premul;  // "A8b8g8r8": R, G, B, A, premultiplied

// --- bitmap classes ----------------------------------------------------------------------------------

// A class reference: what the factory and BitmapMatches compare. Each bitmap class declares its
// own with SLM_BITMAP_CLASS.
struct TBitmapClassInfo {
  const char* Name;
  const TBitmapClassInfo* Parent;
};
using TBitmapClass = const TBitmapClassInfo*;

// The class is cls or descends from it (false for a nil class on either side).
bool InheritsFrom(TBitmapClass cls, TBitmapClass ancestor);

#define SLM_BITMAP_CLASS(Name, Parent)                                                \
 public:                                                                              \
  static constexpr ::slm::TBitmapClassInfo kClassInfo{#Name, &Parent::kClassInfo};    \
  static ::slm::TBitmapClass Class() { return &kClassInfo; }                          \
  ::slm::TBitmapClass ClassType() const override { return &kClassInfo; }

// --- bitmaps -------------------------------------------------------------------------------------

// Progress routine: (data, fraction 0..1) -> whether to go on.
using TProgressRoutine = bool (*)(void* data, float fraction);
struct TProgressMethod {
  TProgressRoutine Routine = nullptr;
  void* Data = nullptr;
  bool Assigned() const { return Routine != nullptr; }
};

class TBitmap : public TRefObject {
 public:
  static constexpr TBitmapClassInfo kClassInfo{"TBitmap", nullptr};
  static TBitmapClass Class() { return &kClassInfo; }
  virtual TBitmapClass ClassType() const { return &kClassInfo; }
  // This bitmap's class is cls or descends from it.
  bool IsClass(TBitmapClass cls) const { return InheritsFrom(ClassType(), cls); }

  const TPoint& Size() const { return mSize; }
  int32_t Width() const { return mSize.X; }
  int32_t Height() const { return mSize.Y; }
  TPixelFormat* PixelFormat() const { return mFormat; }

  const TProgressMethod& Progress() const { return mProgress; }
  void SetProgress(const TProgressMethod& progress) { mProgress = progress; }
  // The progress routine's answer; true without one.
  bool DoProgress(float fraction);

  // A new bitmap of the same class and format holding a copy.
  virtual TBitmap* CreateCopy();
  // Copies count pixels of row y from column x into buffer[offset...] (bufferLength bytes) in the
  // bitmap's own format; returns the bytes written.
  virtual int32_t GetPixels(uint8_t* buffer, int32_t bufferLength, int32_t offset, int32_t x, int32_t y,
                            int32_t count) = 0;
  // The same into arrays of 1-, 2-, 3- or 4-byte elements (length and offset in elements); they
  // assert that the format has that many bytes per pixel.
  virtual void GetPixels8(uint8_t* buffer, int32_t bufferLength, int32_t offset, int32_t x, int32_t y,
                          int32_t count) = 0;
  virtual void GetPixels16(uint16_t* buffer, int32_t bufferLength, int32_t offset, int32_t x, int32_t y,
                           int32_t count) = 0;
  virtual void GetPixels24(TRgbColor* buffer, int32_t bufferLength, int32_t offset, int32_t x, int32_t y,
                           int32_t count) = 0;
  virtual void GetPixels32(uint32_t* buffer, int32_t bufferLength, int32_t offset, int32_t x, int32_t y,
                           int32_t count) = 0;

 protected:
  TBitmap(int32_t width, int32_t height, TPixelFormat* format);
  ~TBitmap() override = default;

  TPoint mSize;
  TPixelFormat* mFormat;
  TProgressMethod mProgress;
};

// Factory: (width, height, format, wanted class or nil, source or nil, progress) -> new bitmap or
// nil. With a source the new bitmap receives a copy of it. Units that add bitmap classes chain
// themselves in: keep the previous routine and answer it for classes that are not theirs.
using TBitmapFactory = TBitmap* (*)(int32_t width, int32_t height, TPixelFormat* format, TBitmapClass cls,
                                    TBitmap* source, const TProgressMethod& progress);
extern TBitmapFactory BitmapFactory;
// The routine kvBitmap installs: TDirectBitmap for TBitmap, TDirectBitmap and its descendants.
TBitmap* DefaultBitmapFactory(int32_t width, int32_t height, TPixelFormat* format, TBitmapClass cls,
                              TBitmap* source, const TProgressMethod& progress);

// What every factory routine does with the bitmap it made: sets the progress and copies the
// source into it (when given); a copy that fails releases the bitmap.
template <class T>
T* FinishFactoryBitmap(T* bitmap, TBitmap* source, const TProgressMethod& progress) {
  bitmap->SetProgress(progress);
  if (source) {
    try {
      bitmap->CopyFrom(source);
    } catch (...) {
      bitmap->Free();
      throw;
    }
  }
  return bitmap;
}

// BitmapFactory(source size, format or the source's, cls, source, progress or the source's).
// Asserts the source.
TBitmap* CreateBitmapAs(TBitmap* source, TPixelFormat* format, TBitmapClass cls,
                        const TProgressMethod& progress = {});
// False when a format is given and is another object, or a class is given and the bitmap is not of it.
bool BitmapMatches(TBitmap* bitmap, TPixelFormat* format, TBitmapClass cls);

// Clips a copy of a w x h block from the source at (sx, sy) to the target at (x, y) against both
// bitmaps' sizes; true when something is left to copy.
bool ClipCopyRect(int32_t& x, int32_t& y, int32_t& w, int32_t& h, int32_t& sx, int32_t& sy, const TPoint& targetSize,
                  const TPoint& sourceSize);
// A copy of W x H pixels from (SX, SY) of the source to (X, Y) of the target.
struct TCopyArea {
  int32_t X = 0, Y = 0, W = 0, H = 0, SX = 0, SY = 0;
};
// ClipCopyRect of a target rectangle (its sides limited to 32 bits) and a source origin.
bool ClipCopyArea(const TRect& target, const TPoint& sourceOrigin, const TPoint& targetSize, const TPoint& sourceSize,
                  TCopyArea& area);

// Owns its pixels: one array per row, zero when new. Only the row table that fits the format's
// bytes per pixel is used (byte rows also serve formats of more than 4 bytes per pixel).
class TDirectBitmap : public TBitmap {
  SLM_BITMAP_CLASS(TDirectBitmap, TBitmap)
 public:
  // Asserts width > 0, height > 0 and a format.
  TDirectBitmap(int32_t width, int32_t height, TPixelFormat* format);
  void Dispose() override;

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

  // Copies the source from the origin into the target rectangle, clipped; converts between formats.
  void CopyRect(const TRect& target, TBitmap* source, const TPoint& sourceOrigin);
  void CopyFrom(TBitmap* source);
  // Fills the clipped rectangle with the colour in the bitmap's format.
  void FillRect(const TRect& rect, TArgbColor colour);

  // The first byte of row y, whatever its table (y is not checked).
  uint8_t* RowBytes(int32_t y);
  const uint8_t* RowBytes(int32_t y) const;
  // The typed rows; only the table of the format's bytes per pixel has rows.
  uint8_t* Row8(int32_t y) { return mRows8[static_cast<size_t>(y)].data(); }
  uint16_t* Row16(int32_t y) { return mRows16[static_cast<size_t>(y)].data(); }
  TRgbColor* Row24(int32_t y) { return mRows24[static_cast<size_t>(y)].data(); }
  uint32_t* Row32(int32_t y) { return mRows32[static_cast<size_t>(y)].data(); }
  // Bytes in one row.
  int32_t RowSize() const { return mSize.X * mFormat->BytesPerPixel(); }

 protected:
  ~TDirectBitmap() override = default;

 private:
  std::vector<std::vector<uint8_t>> mRows8;
  std::vector<std::vector<uint16_t>> mRows16;
  std::vector<std::vector<TRgbColor>> mRows24;
  std::vector<std::vector<uint32_t>> mRows32;
};

// Address of pixel (x, y) (not checked).
uint8_t* PixelAddress(TDirectBitmap* bitmap, int32_t x, int32_t y);

}  // namespace slm
