// TFastDIB: a device-independent bitmap (header, colour table, pixel memory and a table of row
// pointers), and TDibBitmap, its view as a TSysBitmap.
//
// The pixel memory is plain memory with the layout of a Windows DIB section: rows padded to 4
// bytes, stored bottom-up (stored row 0 is the bottom row of the picture). Drawing into it
// (brush fills, blits) is done by our own loops on that memory; text goes through the DibTextOut
// hook that the text layer fills. The unit chains a creator into BitmapFactory that hands out
// DIB-backed bitmaps when a caller asks for class TDibBitmap.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/pixels/PixelPool.h"
#include "imaging/pixels/SysBitmap.h"
#include "platform/base/WinTypes.h"
#include "imaging/codecs/kvBitmapLoader.h"

namespace slm {

class TStream;
class TFastDIB;

struct TRGBQuad {
  uint8_t Blue = 0;
  uint8_t Green = 0;
  uint8_t Red = 0;
  uint8_t Reserved = 0;
};

// The information header of a DIB (the 40-byte BITMAPINFOHEADER), as the BMP reader has it.
using TDibInfoHeader = TBmpInfoHeader;

// The header and room for 256 colour entries; for 16- and 32-bit bit-field DIBs the first three
// entries hold the red, green and blue masks.
struct TDibInfo {
  TDibInfoHeader Header;
  TRGBQuad Colors[256];
  uint32_t Mask(int i) const;
  void SetMask(int i, uint32_t mask);
};

// Brush styles and hatches of SetBrush.
constexpr uint32_t BS_SOLID = 0;
constexpr uint32_t BS_NULL = 1;
constexpr uint32_t BS_HATCHED = 2;

// The font SetFont selects.
struct TDibFont {
  std::string FaceName;  // at most 31 characters
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Weight = 0;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
};

// Draws 8-bit text at (x, y) of the DIB with its font, text colour and transparency; filled by the
// text layer. Without it TextOut draws nothing.
using TDibTextOutHook = void (*)(TFastDIB* dib, int32_t x, int32_t y, const std::string& text);
extern TDibTextOutHook DibTextOut;

// Bits per pixel of the screen (what bit count 0 means): the X11 screen's when there is one, else 32.
int32_t ScreenBitsPerPixel();
// Green bits of a 16-bit screen.
int32_t Probe16BitGreen();

// An n-bit channel widened to 8 bits by bit replication.
uint8_t ExpandBits(uint32_t value, int32_t bits);
// The palette index (0..lastIndex) nearest to the colour (blue in the low byte) by summed channel
// difference; the first such index wins.
int32_t ClosestColor(const TRGBQuad* palette, int32_t lastIndex, uint32_t colour);
// 32-bit colour alpha, red, green, blue from the most significant byte.
uint32_t MakeColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);

class TFastDIB : public TRefObject {
 public:
  // Empty (no pixels).
  TFastDIB();
  void Dispose() override;

  // SetSizeEx without masks.
  void SetSize(int32_t width, int32_t height, int32_t bitCount);
  // SetSize for a caller that writes every pixel of every row next: the new memory is not cleared
  // (only the row padding is), and large pixel memory comes from the pixel pool.
  void SetSizeForWriting(int32_t width, int32_t height, int32_t bitCount);
  // New memory (or the given external memory, not owned) for the size; bit count 0 is the screen's.
  // Channel bits given make a bit-field DIB. Unchanged parameters without external memory cost nothing.
  void SetSizeEx(uint8_t* memory, int32_t width, int32_t height, int32_t bitCount, int32_t redBits = 0,
                 int32_t greenBits = 0, int32_t blueBits = 0);
  // Size, bit count, channel bits (from bit-field masks) and colour table from a header.
  void SetSizeIndirect(const TDibInfo& info);

  // A complete BMP file from the stream's position; false (and an empty 24-bit DIB) on failure.
  bool LoadFromStream(TStream* stream, bool makeOpaque);
  // The same from a program resource, without making it opaque; nothing when it is missing.
  void LoadFromRes(void* instance, const std::u16string& name, int type);

  // Copies the whole DIB 1:1 to (x, y) of the target.
  void Draw(TFastDIB* target, int32_t x, int32_t y);

  // Brush, font and text state of the DIB's drawing; FillRect fills picture coordinates (row 0 at
  // the top, right and bottom exclusive) with the brush, as a device-context fill does (the alpha
  // byte of 32-bit pixels becomes 0).
  void SetBrush(uint32_t style, uint32_t hatch, TColorRef colour);
  void FillRect(const TRect& rect);
  void SetFont(const std::string& faceName, int32_t width, int32_t height, int32_t weight, bool italic,
               bool underline, bool strikeOut);
  void SetTextColor(TColorRef colour) { mTextColor = colour; }
  void SetTransparent(bool on) { mTransparent = on; }
  void TextOut(int32_t x, int32_t y, const std::string& text);
  const TDibFont& Font() const { return mFont; }
  TColorRef TextColor() const { return mTextColor; }
  bool Transparent() const { return mTransparent; }
  TColorRef BrushColor() const { return mBrushColor; }
  uint32_t BrushStyle() const { return mBrushStyle; }

  // Pixels by stored row; colours with blue in the low byte (32-bit DIBs: the whole value).
  uint32_t GetPixel(int32_t row, int32_t column) const;
  void SetPixel(int32_t row, int32_t column, uint32_t colour);
  // Palette indices of 1-, 4- and 8-bit DIBs.
  uint8_t GetIndex(int32_t row, int32_t column) const;
  void SetIndex(int32_t row, int32_t column, uint8_t index);

  // Copies a rectangle of the source (picture coordinates, row 0 at the top) to (x, y), clipped
  // to both; converts between bit counts pixel by pixel.
  void CopyRect(TFastDIB* source, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX,
                int32_t sourceY);
  // 32 bits only (asserted): when no alpha byte is non-zero, every alpha byte becomes 255.
  void MakeOpaque();

  // A TDibBitmap over this DIB in the pixel format of its bit count.
  class TDibBitmap* CreateBitmap(bool owns);

  int32_t Width() const { return mInfo.Header.Width; }
  int32_t Height() const { return mAbsHeight; }
  int32_t BitCount() const { return mInfo.Header.BitCount; }
  int32_t RowSize() const { return mRowSize; }
  int32_t Gap() const { return mGap; }
  int32_t ImageSize() const { return static_cast<int32_t>(mInfo.Header.SizeImage); }
  uint8_t* Bits() const { return mBits; }
  TDibInfo& Info() { return mInfo; }
  const TDibInfo& Info() const { return mInfo; }
  TRGBQuad* Colors() { return mInfo.Colors; }
  bool BitFields() const { return mInfo.Header.Compression == 3; }
  int32_t RedBits() const { return mRedBits; }
  int32_t GreenBits() const { return mGreenBits; }
  int32_t BlueBits() const { return mBlueBits; }
  int32_t RedShift() const { return mRedShift; }
  int32_t GreenShift() const { return mGreenShift; }
  int32_t BlueShift() const { return mBlueShift; }
  int32_t RedLeft() const { return mRedLeft; }
  int32_t GreenLeft() const { return mGreenLeft; }
  // Stored row i (row 0 is the bottom of the picture); the table serves every pixel size.
  uint8_t* ScanLine(int32_t i) const { return mScanLines[static_cast<size_t>(i)]; }
  const std::vector<uint8_t*>& ScanLines() const { return mScanLines; }

  // Called at the end of every size change.
  std::function<void(TFastDIB*)> OnChange;

 protected:
  ~TFastDIB() override = default;

 private:
  void FreeMemory();
  void Resize(uint8_t* memory, int32_t width, int32_t height, int32_t bitCount, int32_t redBits, int32_t greenBits,
              int32_t blueBits, bool clear);
  void Reset24();
  // The stored row and column lie inside the picture, and there are pixels.
  bool HasPixel(int32_t row, int32_t column) const;
  void DecodeRLE8(const uint8_t* data, size_t size);
  void DecodeRLE4(const uint8_t* data, size_t size);
  // A pixel's colour (blue low) in any bit count; WriteColor packs one in (keeping alpha).
  uint32_t ReadColor(int32_t row, int32_t column) const;
  void WriteColor(int32_t row, int32_t column, uint32_t colour);

  TDibInfo mInfo;
  int32_t mAbsHeight = 0;
  int32_t mRowSize = 0;
  int32_t mGap = 0;
  uint8_t* mBits = nullptr;
  TPixelBuffer mOwnedBits;
  std::vector<uint8_t*> mScanLines;
  int32_t mRedBits = 0, mGreenBits = 0, mBlueBits = 0;
  int32_t mRedShift = 0, mGreenShift = 0, mBlueShift = 0;
  int32_t mRedLeft = 0, mGreenLeft = 0;
  uint32_t mBrushStyle = BS_NULL;
  uint32_t mBrushHatch = 0;
  TColorRef mBrushColor = 0;
  TDibFont mFont;
  TColorRef mTextColor = 0;
  bool mTransparent = false;
};

// A TFastDIB seen as a TSysBitmap: rows in picture order (row 0 = the last stored row). The format
// must have the DIB's bit count ("Pixel Formats Not Compatible").
class TDibBitmap : public TSysBitmap {
  SLM_BITMAP_CLASS(TDibBitmap, TSysBitmap)
 public:
  TDibBitmap(TFastDIB* dib, TPixelFormat* format, bool owns);
  void Dispose() override;
  TFastDIB* Dib() const { return mDib; }
  bool Owns() const { return mOwns; }

 protected:
  ~TDibBitmap() override = default;

 private:
  TFastDIB* mDib;
  bool mOwns;
};

// The pixel format of a bit count: 8 "Y8", 15 "B5G5R5X1", 16 "B5G6R5", 24 "R8G8B8", 32 "A8R8G8B8";
// any other count asserts.
TPixelFormat* DibFormatForBits(int32_t bitCount);
// The format of a DIB as it is: a 16-bit DIB of 5 green bits is "B5G5R5X1".
TPixelFormat* DibFormatForDib(const TFastDIB* dib);
// A new zeroed DIB of that size in a TDibBitmap that owns it (8 bits: a grey palette).
TDibBitmap* CreateDibBitmap(int32_t width, int32_t height, int32_t bitCount);
// The creator this unit chains into BitmapFactory.
TBitmap* DibBitmapFactory(int32_t width, int32_t height, TPixelFormat* format, TBitmapClass cls, TBitmap* source,
                          const TProgressMethod& progress);

}  // namespace slm
