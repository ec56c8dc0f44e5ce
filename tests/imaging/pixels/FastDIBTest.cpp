#include "imaging/pixels/FastDIB.h"

#include <gtest/gtest.h>

#include "imaging/codecs/BmpTestSupport.h"
#include "imaging/pixels/SysBitmap.h"
#include "support/TestSupport.h"
#include "imaging/codecs/CodecTestSupport.h"
#include "foundation/streams/kvStream.h"

namespace slm {
namespace {

struct TDibRef {
  TFastDIB* D = New<TFastDIB>();
  ~TDibRef() { D->Free(); }
  TFastDIB* operator->() const { return D; }
};

TEST(FastDIB, SizesRowsAndMemory) {
  TDibRef dib;
  EXPECT_EQ(dib->Bits(), nullptr);
  dib->SetSize(10, 5, 24);
  EXPECT_EQ(dib->RowSize(), 32);
  EXPECT_EQ(dib->Gap(), 2);
  EXPECT_EQ(dib->ImageSize(), 160);
  EXPECT_EQ(dib->ScanLine(1), dib->Bits() + 32);

  int changes = 0;
  dib->OnChange = [&](TFastDIB*) { ++changes; };
  dib->SetSize(3, 3, 32);
  uint8_t* memory = dib->Bits();
  EXPECT_EQ(dib->RowSize(), 12);
  dib->SetSize(3, 3, 32);
  EXPECT_EQ(dib->Bits(), memory);
  EXPECT_EQ(changes, 1);
  dib->SetSize(4, 3, 32);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(dib->RowSize(), 16);

  // Channel bits make a bit-field DIB with masks from blue up.
  dib->SetSizeEx(nullptr, 2, 2, 16, 5, 6, 5);
  EXPECT_TRUE(dib->BitFields());
  EXPECT_EQ(dib->Info().Mask(0), 0xF800u);
  EXPECT_EQ(dib->Info().Mask(1), 0x07E0u);
  EXPECT_EQ(dib->Info().Mask(2), 0x001Fu);
  dib->SetSize(2, 2, 16);
  EXPECT_FALSE(dib->BitFields());
  EXPECT_EQ(dib->Info().Mask(1), 0x03E0u);
  // Bit count 0 is the screen's.
  dib->SetSize(2, 2, 0);
  EXPECT_EQ(dib->BitCount(), ScreenBitsPerPixel());

  // External memory is used as it is.
  uint8_t external[4 * 8] = {};
  dib->SetSizeEx(external, 2, 4, 32);
  EXPECT_EQ(dib->Bits(), external);
  dib->SetPixel(0, 1, 0x80112233);
  EXPECT_EQ(external[4 + 3], 0x80);
}

TEST(FastDIB, BitmapViewIsInPictureOrder) {
  TDibRef dib;
  dib->SetSize(3, 4, 24);
  dib->SetPixel(0, 0, 0x0000FF);  // bottom-left stored first
  TDibBitmap* view = dib->CreateBitmap(false);
  EXPECT_EQ(view->PixelFormat(), FormatR8G8B8);
  EXPECT_EQ(view->ScanLine(0), dib->ScanLine(3));
  EXPECT_EQ(view->ScanLine24(3)[0], (TRgbColor{255, 0, 0}));
  EXPECT_TRUE(view->IsClass(TSysBitmap::Class()));
  view->Free();
  EXPECT_EQ(dib.D->RefCount(), 1);

  // A format of another bit count is refused.
  test::CaptureReports reports;
  EXPECT_THROW(New<TDibBitmap>(dib.D, FormatA8R8G8B8, false), EAbort);
  ASSERT_FALSE(reports.DebugLines().empty());
  EXPECT_NE(reports.DebugLines()[0].find("Pixel Formats Not Compatible"), std::string::npos);
  EXPECT_THROW(DibFormatForBits(12), EAbort);
}

TEST(FastDIB, ExpandBitsAndClosestColour) {
  struct Case {
    uint32_t Value;
    int Bits;
    uint8_t Expect;
  } cases[] = {{1, 1, 255}, {0, 1, 0},      {2, 2, 170},    {5, 3, 182},  {9, 4, 153},
               {31, 5, 255}, {16, 5, 132}, {63, 6, 255},  {32, 6, 130}, {100, 7, 201}, {77, 8, 77}};
  for (const Case& c : cases) EXPECT_EQ(ExpandBits(c.Value, c.Bits), c.Expect) << c.Value << "/" << c.Bits;

  TRGBQuad palette[4] = {{0, 0, 0, 0}, {0, 0, 200, 0}, {0, 20, 255, 0}, {20, 0, 255, 0}};
  EXPECT_EQ(ClosestColor(palette, 3, 0xFF0000), 2);  // 20 apart: 2 and 3 tie, the first wins
  EXPECT_EQ(ClosestColor(palette, 3, 0x000000), 0);
  EXPECT_EQ(ClosestColor(palette, 1, 0xFF0000), 1);
  EXPECT_EQ(MakeColor(1, 2, 3, 4), 0x04010203u);
}

TEST(FastDIB, CopyRectConvertsAndClips) {
  TDibRef source;
  source->SetSize(4, 3, 24);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) source->SetPixel(2 - y, x, 0xFF0000);  // pure red
  source->SetPixel(2, 0, 0x00FF00);                                    // picture (0, 0) green

  TDibRef target;
  target->SetSize(4, 3, 8);
  TRGBQuad* p = target->Colors();
  p[0] = {0, 0, 0, 0};
  p[1] = {0, 0, 250, 0};   // red 250: 5 away
  p[2] = {0, 255, 0, 0};   // green
  p[3] = {5, 0, 255, 0};   // 5 away too, later index
  target->CopyRect(source.D, 0, 0, 4, 3, 0, 0);
  EXPECT_EQ(target->GetIndex(2, 0), 2);
  EXPECT_EQ(target->GetIndex(2, 1), 1);
  EXPECT_EQ(target->GetIndex(0, 3), 1);

  // Negative coordinates shift the other side; the rest is cut to both pictures.
  TDibRef small;
  small->SetSize(2, 2, 24);
  small->CopyRect(source.D, -1, -1, 10, 10, 0, 0);
  EXPECT_EQ(small->GetPixel(1, 0), 0xFF0000u);  // picture (0, 0) <- source (1, 1)
  small->CopyRect(source.D, 0, 0, 2, 2, 5, 5);   // nothing left
  small->CopyRect(source.D, 0, 0, 2, 2, -1, -1);
  EXPECT_EQ(small->GetPixel(0, 1), 0x00FF00u);  // picture (1, 1) <- source (0, 0)

  // 16-bit targets pack the channels, 32-bit targets keep their alpha.
  TDibRef wide;
  wide->SetSizeEx(nullptr, 1, 1, 16, 5, 6, 5);
  wide->CopyRect(source.D, 0, 0, 1, 1, 1, 0);
  EXPECT_EQ(reinterpret_cast<uint16_t*>(wide->Bits())[0], 0xF800);
  TDibRef alpha;
  alpha->SetSize(1, 1, 32);
  alpha->SetPixel(0, 0, 0x7F000000);
  alpha->CopyRect(wide.D, 0, 0, 1, 1, 0, 0);
  EXPECT_EQ(alpha->GetPixel(0, 0), 0x7FFF0000u);

  // Within one DIB the source is read before it is overwritten.
  TDibRef self;
  self->SetSize(3, 1, 4);
  for (int i = 0; i < 16; ++i) self->Colors()[i] = TRGBQuad{uint8_t(i * 16), uint8_t(i * 16), uint8_t(i * 16), 0};
  for (int i = 0; i < 3; ++i) self->SetIndex(0, i, uint8_t(i + 1));
  self->CopyRect(self.D, 1, 0, 2, 1, 0, 0);
  EXPECT_EQ(self->GetIndex(0, 0), 1);
  EXPECT_EQ(self->GetIndex(0, 1), 1);
  EXPECT_EQ(self->GetIndex(0, 2), 2);
}

TEST(FastDIB, BrushFillsAndFont) {
  TDibRef dib;
  dib->SetSize(4, 4, 32);
  dib->SetPixel(0, 0, 0xFFFFFFFF);
  dib->SetBrush(BS_SOLID, 0, 0x0000FF);  // red as a Windows colour
  dib->FillRect(TRect{-5, 2, 2, 10});    // picture rows 2 and 3, columns 0 and 1
  EXPECT_EQ(dib->GetPixel(0, 0), 0x00FF0000u);  // the fill leaves alpha 0
  EXPECT_EQ(dib->GetPixel(1, 1), 0x00FF0000u);
  EXPECT_EQ(dib->GetPixel(2, 0), 0u);
  EXPECT_EQ(dib->GetPixel(0, 2), 0u);
  dib->SetBrush(BS_NULL, 0, 0xFFFFFF);
  dib->FillRect(TRect{0, 0, 4, 4});
  EXPECT_EQ(dib->GetPixel(3, 3), 0u);

  dib->SetFont(std::string(40, 'F'), 0, 12, 400, true, false, false);
  EXPECT_EQ(dib->Font().FaceName.size(), 31u);
  EXPECT_TRUE(dib->Font().Italic);
}

TEST(FastDIB, MakeOpaqueOnlyWhenNoAlphaIsSet) {
  for (uint8_t a : {uint8_t(0), uint8_t(9)}) {
    test::TBmpLayout layout;
    layout.Width = 2;
    layout.Height = 1;
    layout.BitCount = 32;
    layout.Pixels = std::string("\x01\x02\x03\x00\x04\x05\x06", 7) + static_cast<char>(a);
    TStream* stream = test::StreamOf(test::MakeBmp(layout));
    TDibRef dib;
    ASSERT_TRUE(dib->LoadFromStream(stream, true));
    stream->Free();
    EXPECT_EQ(dib->GetPixel(0, 0) >> 24, a == 0 ? 255u : 0u);
    EXPECT_EQ(dib->GetPixel(0, 1) >> 24, a == 0 ? 255u : a);
  }
  TDibRef rgb;
  rgb->SetSize(1, 1, 24);
  test::CaptureReports reports;
  EXPECT_THROW(rgb->MakeOpaque(), EAbort);
}

TEST(FastDIB, LoadFromStreamRefusesDamagedFilesAndBoundsRunLengthData) {
  test::TBmpLayout layout;
  layout.Width = 3;
  layout.Height = -2;
  layout.Pixels = std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x00\x00\x00"
                            "\x11\x12\x13\x14\x15\x16\x17\x18\x19\x00\x00\x00", 24);
  {
    TStream* stream = test::StreamOf(test::MakeBmp(layout));
    TDibRef dib;
    ASSERT_TRUE(dib->LoadFromStream(stream, false));
    stream->Free();
    // Top-down rows are stored bottom-up like every DIB: picture row 0 is the last stored row.
    EXPECT_EQ(dib->GetPixel(1, 0), 0x030201u);
    EXPECT_EQ(dib->GetPixel(0, 2), 0x191817u);
  }
  const std::string damaged[] = {
      "", "BM", std::string(60, '\0'), test::MakeBmp(layout).substr(0, 30),
      [&] { std::string b = test::MakeBmp(layout); b[28] = 12; return b; }(),
      [&] { std::string b = test::MakeBmp(layout); test::SetLE32(b, 18, 40000); test::SetLE32(b, 22, 40000); return b; }(),
      // One row of 200 million pixels announced by a file of a few bytes.
      [&] { std::string b = test::MakeBmp(layout); test::SetLE32(b, 18, 200000000); test::SetLE32(b, 22, 1); return b; }(),
      // Bit-field masks wider than the pixel.
      [] {
        test::TBmpLayout wide;
        wide.Width = 1;
        wide.Height = 1;
        wide.BitCount = 16;
        wide.Compression = 3;
        wide.Masks = {0xFFFF, 0xFFFF, 0xFFFF};
        wide.Pixels = std::string(4, '\0');
        return test::MakeBmp(wide);
      }(),
  };
  for (const std::string& bytes : damaged) {
    TStream* stream = test::StreamOf(bytes);
    TDibRef dib;
    dib->SetSize(2, 2, 32);
    EXPECT_FALSE(dib->LoadFromStream(stream, false));
    stream->Free();
    EXPECT_EQ(dib->Width(), 0);
    EXPECT_EQ(dib->BitCount(), 24);
  }
  // Runs, blocks and moves that pass the row or the picture are clipped.
  test::TBmpLayout rle;
  rle.Width = 3;
  rle.Height = 2;
  rle.BitCount = 4;
  rle.Compression = 2;
  rle.Palette = std::vector<uint32_t>(16, 0);
  for (uint32_t i = 0; i < 16; ++i) rle.Palette[i] = i;
  rle.Pixels = std::string("\xFF\x12\x00\x09\x34\x56\x78\x90\x10\x00\x00\x02\xFF\xFF\x05\x77\x00\x01", 18);
  TStream* stream = test::StreamOf(test::MakeBmp(rle));
  TDibRef dib;
  ASSERT_TRUE(dib->LoadFromStream(stream, false));
  stream->Free();
  EXPECT_EQ(dib->GetIndex(0, 0), 1);
  EXPECT_EQ(dib->GetIndex(0, 1), 2);
  EXPECT_EQ(dib->GetIndex(0, 2), 1);
}

TEST(FastDIB, FactoryMakesDibBitmapsForItsClassOnly) {
  EnsurePixelFormats();
  TSysBitmap* source = CreateDirectSysBitmap(2, 2, FormatA8R8G8B8);
  source->FillRect(TRect{0, 0, 2, 2}, 0xFF102030);
  struct Case {
    TPixelFormat* Format;
    int Bits;
  } cases[] = {{FormatR8G8B8, 24}, {FormatA8R8G8B8, 32}, {FormatB5G6R5, 16}, {FormatY8, 8}};
  for (const Case& c : cases) {
    TBitmap* made = CreateBitmapAs(source, c.Format, TDibBitmap::Class());
    ASSERT_NE(made, nullptr) << c.Format->Name();
    ASSERT_TRUE(made->IsClass(TDibBitmap::Class()));
    TDibBitmap* dibBitmap = static_cast<TDibBitmap*>(made);
    EXPECT_EQ(dibBitmap->Dib()->BitCount(), c.Bits);
    EXPECT_EQ(made->PixelFormat(), c.Format);
    if (c.Bits >= 24) {
      EXPECT_EQ(dibBitmap->Dib()->GetPixel(0, 1) & 0xFFFFFF, 0x102030u);
    }
    if (c.Bits == 16) {
      EXPECT_EQ(dibBitmap->Dib()->GetPixel(0, 1), 0x102031u);  // 2, 8, 6 widened
    }
    made->Free();
  }
  // A format the DIB cannot hold goes down the chain, which has nothing for the class.
  EXPECT_EQ(CreateBitmapAs(source, FormatB8G8R8, TDibBitmap::Class()), nullptr);
  // Other classes are not the DIB's.
  TBitmap* plain = CreateBitmapAs(source, FormatR8G8B8, TSysBitmap::Class());
  EXPECT_FALSE(plain->IsClass(TDibBitmap::Class()));
  plain->Free();
  source->Free();

  TDibBitmap* dib = CreateDibBitmap(5, 3, 32);
  EXPECT_EQ(dib->PixelFormat(), FormatA8R8G8B8);
  EXPECT_EQ(dib->Size(), (TPoint{5, 3}));
  dib->Free();
}

// Bit count 0 is the screen's: what the X server reports for its root depth (xdpyinfo, the server's
// own account), and 32 without one (the offscreen windows).
TEST(FastDIBScreen, BitCountZeroIsTheScreensDepth) {
  SLM_REQUIRE(test::HaveTools({"Xvfb", "xdpyinfo"}), "Xvfb or xdpyinfo missing");
  for (int depth : {16, 24, 8}) {
    SCOPED_TRACE(depth);
    test::TXvfb server(depth);
    ASSERT_FALSE(server.Display().empty());
    test::EnvGuard env;
    env.Set("DISPLAY", server.Display());
    // "depth N, bits_per_pixel M" of the root depth, as the server lists its pixmap formats.
    test::TempDir dir;
    ASSERT_EQ(test::RunShell("xdpyinfo > '" + dir / "info'"), 0);
    const std::string text = test::ReadBytes(dir / "info");
    const std::string key = "depth " + std::to_string(depth) + ", bits_per_pixel ";
    const size_t at = text.find(key);
    ASSERT_NE(at, std::string::npos) << text;
    const int bits = std::atoi(text.c_str() + at + key.size());
    EXPECT_EQ(ScreenBitsPerPixel(), bits);
    auto dib = MakeRef<TFastDIB>();
    dib->SetSize(2, 2, 0);
    EXPECT_EQ(dib->BitCount(), bits);
  }
  test::EnvGuard noDisplay({"DISPLAY"});
  EXPECT_EQ(ScreenBitsPerPixel(), 32);
}

}  // namespace
}  // namespace slm
