/*
 * Tests the resampler from the inside out: kernel values, the weight tables built from them, the
 * resampling of whole DIBs, and then the blending, DPI scaling, icon, bitmap and PNG conversions.
 * Small helpers make DIBs from a fill byte or from raw picture bytes and measure how far two
 * pictures differ; ImageMagick supplies the references. DIB rows are counted in memory order,
 * bottom row first, so picture row y is row h - 1 - y throughout. Load mode and screen DPI are
 * global settings, changed only through scope objects that put the old value back.
 */
#include "editor/controls/graphics/FastResize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "foundation/app/kxLoadCallBack.h"
#include "foundation/desktop/winExtCommon.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/kxFileStream.h"
#include "imaging/pixels/FastDIB.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm {
namespace {

// A DIB of the size and depth with every byte set to the value.
TRef<TFastDIB> FilledDib(int32_t w, int32_t h, int32_t bits, uint8_t value) {
  TRef<TFastDIB> dib = MakeRef<TFastDIB>();
  dib->SetSize(w, h, bits);
  // Only the pixel bytes of a row are set, not any padding after them. At 32 bits the alpha byte
  // gets the value too, so 255 gives opaque white.
  for (int32_t y = 0; y < h; ++y) std::memset(dib->ScanLine(y), value, static_cast<size_t>(w) * (bits / 8));
  return dib;
}

// Top-down RGB (or RGBA) bytes as a bottom-up DIB of B, G, R (, A).
TRef<TFastDIB> DibFromRaw(const std::string& raw, int32_t w, int32_t h, int32_t channels) {
  TRef<TFastDIB> dib = MakeRef<TFastDIB>();
  dib->SetSize(w, h, channels * 8);
  for (int32_t y = 0; y < h; ++y) {
    // Flips the rows: with h = 142, picture row 0 goes to memory row 141. The raw bytes must hold
    // w * h * channels values, as nothing here checks their length.
    uint8_t* d = dib->ScanLine(h - 1 - y);
    const char* s = raw.data() + static_cast<size_t>(y) * w * channels;
    for (int32_t x = 0; x < w; ++x, d += channels, s += channels) {
      d[0] = static_cast<uint8_t>(s[2]);
      d[1] = static_cast<uint8_t>(s[1]);
      d[2] = static_cast<uint8_t>(s[0]);
      if (channels == 4) d[3] = static_cast<uint8_t>(s[3]);
    }
  }
  return dib;
}

// Peak signal-to-noise ratio of a 24-bit DIB against top-down RGB bytes.
double Psnr(TFastDIB* dib, const std::string& raw) {
  // The caller must check first that raw holds w * h * 3 bytes.
  const int32_t w = dib->Width(), h = dib->Height();
  double sum = 0;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* d = dib->ScanLine(h - 1 - y);
    const uint8_t* s = reinterpret_cast<const uint8_t*>(raw.data()) + static_cast<size_t>(y) * w * 3;
    for (int32_t x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k) {
        // The DIB stores blue first and the raw bytes red first, so channel k is compared with raw
        // byte 2 - k.
        const double e = double(d[3 * x + k]) - double(s[3 * x + 2 - k]);
        sum += e * e;
      }
  }
  const double mse = sum / (double(w) * h * 3);
  // Equal pictures would divide by zero, so they get 99. An error of 1 in every channel gives
  // about 48 dB, and 40 dB is a root mean square error of about 2.5 levels.
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Restores the global load mode on leaving the block, also when a failed ASSERT returns early;
// otherwise a stop would carry over into later tests.
class TLoadModeScope {
 public:
  explicit TLoadModeScope(uint8_t mode) : mSaved(LoadCallbackMode()) { SetLoadCallbackMode(mode); }
  ~TLoadModeScope() { SetLoadCallbackMode(mSaved); }

 private:
  uint8_t mSaved;
};

// Does the same for the screen's DPI. Loops create one per case, so each case starts from the
// original value.
class TDpiScope {
 public:
  explicit TDpiScope(int32_t dpi) : mSaved(ScreenPixelsPerInch()) { SetScreenPixelsPerInch(dpi); }
  ~TDpiScope() { SetScreenPixelsPerInch(mSaved); }

 private:
  int32_t mSaved;
};

TEST(FastResizeKernels, GiveTheirValuesInSinglePrecision) {
  struct Case {
    int32_t Kernel;
    float X;
    float Value;
  };
  // The box takes 0.5 but not -0.5, so a point halfway between two pixels belongs to one of them
  // only. The spline at 1.5 is (2 - 1.5)^3 / 6 = 0.125 / 6.
  const Case cases[] = {
      {kKernelBox, 0.5f, 1.0f},          {kKernelBox, -0.5f, 0.0f},        {kKernelBox, 0.75f, 0.0f},
      {kKernelTriangle, -0.25f, 0.75f},  {kKernelTriangle, 1.0f, 0.0f},    {kKernelSpline, 0.0f, 2.0f / 3.0f},
      {kKernelSpline, 1.5f, 0.125f / 6}, {kKernelLanczos3, 0.0f, 1.0f},    {kKernelLanczos3, 3.0f, 0.0f},
      {kKernelMitchell, 0.0f, 16.0f / 18}, {kKernelMitchell, 1.0f, 1.0f / 18}, {kKernelMitchell, 2.0f, 0.0f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(ResizeKernels[c.Kernel].Filter(c.X), c.Value, 1e-6) << "kernel " << c.Kernel << " at " << c.X;
  // Listed in the order of the kernel indices; a new kernel needs its entry at the same place.
  const float supports[kResizeKernelCount] = {1, 1, 2, 3, 2};
  for (int32_t k = 0; k < kResizeKernelCount; ++k) EXPECT_EQ(ResizeKernels[k].Support, supports[k]) << k;
  // sin(pi / 2) / (pi / 2) is 2 / pi.
  EXPECT_NEAR(SincValue(0.5f), 2 / 3.14159265, 1e-6);
  // Lanczos is zero at whole distances other than 0. The tolerance is needed because the sine of a
  // single-precision pi is not exactly zero.
  EXPECT_NEAR(ResizeKernels[kKernelLanczos3].Filter(1.0f), 0.0f, 1e-6);
}

TEST(FastResizeTable, EveryClusterSumsTo256) {
  struct Case {
    int32_t Source, Dest;
  };
  // Covers enlarging, reducing and equal sizes, with extremes such as 100 to 3, where many source
  // pixels share one cluster, and 3 to 200, where most kernels reach past the edges.
  const Case cases[] = {{32, 48}, {48, 32}, {2, 7}, {100, 3}, {640, 97}, {5, 5}, {3, 200}, {4000, 1920}};
  for (const Case& c : cases)
    for (int32_t k = 0; k < kResizeKernelCount; ++k) {
      TMappingTable table;
      BuildResampleTable(c.Source, 0, c.Dest, c.Dest, k, nullptr, table);
      ASSERT_EQ(table.size(), size_t(c.Dest)) << c.Source << "->" << c.Dest << " kernel " << k;
      for (size_t i = 0; i < table.size(); ++i) {
        ASSERT_FALSE(table[i].empty()) << c.Source << "->" << c.Dest << " kernel " << k << " cluster " << i;
        int32_t sum = 0;
        for (const TContributor& p : table[i]) {
          sum += p.Weight;
          // Near an edge the kernel reaches outside the source, but the positions must still name
          // existing pixels because they index the source.
          EXPECT_GE(p.Position, 0);
          EXPECT_LT(p.Position, c.Source);
        }
        // Weights are in units of 1/256. Rounding each one separately can miss the total by a few
        // units, which would make a flat picture slightly lighter or darker.
        EXPECT_EQ(sum, 256) << c.Source << "->" << c.Dest << " kernel " << k << " cluster " << i;
      }
    }
}

TEST(FastResizeTable, EdgeSizesGiveTheirFixedClusters) {
  TMappingTable table;
  // A width of 1 samples the middle source column only.
  BuildResampleTable(9, 0, 1, 1, kKernelLanczos3, nullptr, table);
  // The middle of columns 0 to 8 is 4, and it carries the whole weight. The same table is passed
  // to the calls below, and each one replaces its content.
  ASSERT_EQ(table.size(), 1u);
  ASSERT_EQ(table[0].size(), 1u);
  EXPECT_EQ(table[0][0].Position, 4);
  EXPECT_EQ(table[0][0].Weight, 256);
  // A 1-pixel source gives every column the single pair (0, 256).
  BuildResampleTable(1, 0, 5, 5, kKernelMitchell, nullptr, table);
  ASSERT_EQ(table.size(), 5u);
  for (const TCluster& c : table) {
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].Position, 0);
    EXPECT_EQ(c[0].Weight, 256);
  }
  // Box enlargement: one pair per cluster.
  BuildResampleTable(32, 0, 48, 48, kKernelBox, nullptr, table);
  for (size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].size(), 1u) << i;
  // An empty source axis gives no table.
  BuildResampleTable(0, 0, 5, 5, kKernelBox, nullptr, table);
  // The 48 clusters of the call before must be gone, not just left unextended.
  EXPECT_TRUE(table.empty());
  // A part of the axis: clusters of destination pixels first .. end - 1.
  TMappingTable whole, part;
  BuildResampleTable(40, 0, 25, 25, kKernelSpline, nullptr, whole);
  // The last size is still the full 25, so the scale is that of the whole axis; only clusters 10
  // to 14 are made, and they must equal those of the full table.
  BuildResampleTable(40, 10, 15, 25, kKernelSpline, nullptr, part);
  ASSERT_EQ(part.size(), 5u);
  for (size_t i = 0; i < part.size(); ++i) {
    // Has to hold before the loop below indexes both clusters with the same j.
    ASSERT_EQ(part[i].size(), whole[10 + i].size()) << i;
    for (size_t j = 0; j < part[i].size(); ++j) {
      EXPECT_EQ(part[i][j].Position, whole[10 + i][j].Position) << i;
      EXPECT_EQ(part[i][j].Weight, whole[10 + i][j].Weight) << i;
    }
  }
}

TEST(FastResize, AStopWhileTheWeightsAreMadeLeavesTheDestinationUntouched) {
  struct Case {
    int32_t Bits;
    int32_t SourceW, SourceH, DestW, DestH;
  };
  const Case cases[] = {{8, 40, 30, 17, 11}, {24, 40, 30, 60, 45}, {32, 16, 16, 16, 9}};
  for (const Case& c : cases) {
    TRef<TFastDIB> source = FilledDib(c.SourceW, c.SourceH, c.Bits, 200);
    TRef<TFastDIB> dest = FilledDib(c.DestW, c.DestH, c.Bits, 7);
    {
      // The block limits the stop to building and resampling; the old mode is back before the
      // pixels are checked.
      TLoadModeScope stop(kLoadModeStop);
      TMappingTable table;
      // Shows what the resamplers meet under a stop: a table of full length whose first cluster is
      // filled and whose last is empty. Drawing with it would leave part of the picture wrong, so
      // they must draw nothing.
      BuildResampleTable(c.SourceW, 0, c.DestW, c.DestW, kKernelLanczos3, nullptr, table);
      ASSERT_EQ(table.size(), size_t(c.DestW));
      EXPECT_FALSE(table.front().empty()) << c.Bits;
      EXPECT_TRUE(table.back().empty()) << c.Bits << ": clusters after the stop stay empty";
      if (c.Bits == 8) ResampleDIB8(source.Get(), dest.Get(), kKernelLanczos3, nullptr);
      if (c.Bits == 24) ResampleDIB24(source.Get(), dest.Get(), kKernelLanczos3, nullptr);
      if (c.Bits == 32) ResampleDIB32(source.Get(), dest.Get(), kKernelLanczos3, nullptr);
    }
    // The source is filled with 200 and the destination with 7, so a single written byte shows.
    for (int32_t y = 0; y < c.DestH; ++y)
      for (int32_t x = 0; x < c.DestW * c.Bits / 8; ++x)
        ASSERT_EQ(dest->ScanLine(y)[x], 7) << c.Bits << " bits, row " << y << " byte " << x;
  }
}

TEST(FastResize, ResamplesOnlyPairsOfOneDepthAndKeepsAFlatPictureFlat) {
  struct Case {
    int32_t SourceBits, DestBits;
    bool Drawn;
  };
  const Case cases[] = {{8, 8, true}, {24, 24, true}, {32, 32, true}, {24, 32, false}, {32, 8, false}};
  for (const Case& c : cases) {
    TRef<TFastDIB> source = FilledDib(23, 17, c.SourceBits, 180);
    // 23 x 17 to 9 x 40 reduces the width and enlarges the height, so one case runs both
    // directions.
    TRef<TFastDIB> dest = FilledDib(9, 40, c.DestBits, 3);
    ResampleDIB(source.Get(), dest.Get());
    // Weights that sum to 256 reproduce 180 exactly. Pairs of different depths are refused and
    // keep their 3.
    const uint8_t expected = c.Drawn ? 180 : 3;
    for (int32_t y = 0; y < dest->Height(); ++y)
      for (int32_t x = 0; x < dest->Width() * c.DestBits / 8; ++x)
        ASSERT_EQ(dest->ScanLine(y)[x], expected) << c.SourceBits << "/" << c.DestBits << " row " << y;
  }
}

// ImageMagick centres destination pixel i on source (i + 0.5) S / D - 0.5, the same from either
// edge; the resampler on (i + 0.5) (S - 1) / (D - 1) - 0.5, counting rows from the DIB's first memory
// row, the bottom. The cases pick sizes where both are the same: a reduction by k reads the bottom-left
// k (D - 1) + 1 pixels of a picture that ImageMagick resizes whole from k D; an enlargement by k is
// compared with the bottom-left k (S - 1) + 1 pixels of ImageMagick's k S.
TEST(FastResize, MitchellAndLanczosMatchImageMagicksResize) {
  SLM_REQUIRE(test::HaveTools({"convert"}), "ImageMagick missing");
  test::TempDir dir;
  const std::string picture = dir.Path() + "/in.png";
  bool ok = false;
  // Colour clouds with detail down to a few pixels, so that the kernels' shapes tell.
  test::RunOutput({"convert", "-seed", "3", "-size", "194x142", "plasma:fractal", "-blur", "0x0.8", "-depth", "8",
                   picture},
                  &ok);
  ASSERT_TRUE(ok);
  struct Case {
    int32_t Kernel;
    const char* Filter;
    int32_t SourceW, SourceH;  // the resampler's source: the picture's bottom-left part
    int32_t W, H;              // its destination
    std::string Resize;        // ImageMagick's resize of the whole picture ("" for the source) ...
    std::string Crop;          // ... and the part of it that is compared
  };
  // Reduction by 2: 2 * 96 + 1 = 193 and 2 * 70 + 1 = 141 source pixels, against a whole picture
  // of 194 x 142. Enlargement by 3: 3 * 63 + 1 = 190 and 3 * 47 + 1 = 142, against 192 x 144; the
  // crop starts at row 2 to keep the bottom 142 rows. The exclamation mark makes ImageMagick take
  // the size as given, whatever the aspect ratio.
  const Case cases[] = {
      {kKernelLanczos3, "Lanczos", 193, 141, 97, 71, "97x71!", "97x71+0+0"},
      {kKernelMitchell, "Mitchell", 193, 141, 97, 71, "97x71!", "97x71+0+0"},
      {kKernelLanczos3, "Lanczos", 64, 48, 190, 142, "192x144!", "190x142+0+2"},
      {kKernelMitchell, "Mitchell", 64, 48, 190, 142, "192x144!", "190x142+0+2"},
  };
  const std::string whole = dir.Path() + "/whole.rgb";
  test::RunOutput({"convert", picture, "-depth", "8", "rgb:" + whole}, &ok);
  ASSERT_TRUE(ok);
  TRef<TFastDIB> full = DibFromRaw(test::ReadBytes(whole), 194, 142, 3);
  for (const Case& c : cases) {
    const std::string name = std::string(c.Filter) + c.Resize;
    // The first picture row of the bottom part: 142 - 141 = 1 for the reductions and 142 - 48 = 94
    // for the enlargements.
    const int32_t top = 142 - c.SourceH;
    const std::string part = dir.Path() + "/part" + std::to_string(c.SourceW) + ".png";
    const std::string size = std::to_string(c.SourceW) + "x" + std::to_string(c.SourceH);
    // Without +repage the PNG would keep the crop's offset, and later steps would work relative to
    // the old canvas.
    test::RunOutput({"convert", picture, "-crop", size + "+0+" + std::to_string(top), "+repage", part}, &ok);
    ASSERT_TRUE(ok) << name;
    TRef<TFastDIB> source = MakeRef<TFastDIB>();
    source->SetSize(c.SourceW, c.SourceH, 24);
    source->CopyRect(full.Get(), 0, 0, c.SourceW, c.SourceH, 0, top);
    const std::string out = dir.Path() + "/" + c.Filter + std::to_string(c.W) + ".rgb";
    // Only the enlargements start from the cut part (128 < 190); for the reductions ImageMagick
    // needs the whole picture (386 is not below 97).
    const std::string from = c.SourceW * 2 < c.W ? part : picture;
    test::RunOutput({"convert", from, "-filter", c.Filter, "-resize", c.Resize, "-crop", c.Crop, "+repage", "-depth",
                     "8", "rgb:" + out},
                    &ok);
    ASSERT_TRUE(ok) << name;
    TRef<TFastDIB> dest = MakeRef<TFastDIB>();
    dest->SetSize(c.W, c.H, 24);
    ResampleDIB24(source.Get(), dest.Get(), c.Kernel, nullptr);
    const std::string reference = test::ReadBytes(out);
    // Psnr reads the reference without a bounds check, so a short file has to stop the test here.
    ASSERT_EQ(reference.size(), size_t(c.W) * c.H * 3) << name;
    // Kept in a variable because the destination is drawn again with the other kernel below.
    const double psnr = Psnr(dest.Get(), reference);
    EXPECT_GT(psnr, 40.0) << name;
    // The other kernel stays well below: the comparison tells the kernels apart (about 58-66 dB
    // against 48-53 dB on this picture).
    ResampleDIB24(source.Get(), dest.Get(), c.Kernel == kKernelMitchell ? kKernelLanczos3 : kKernelMitchell, nullptr);
    EXPECT_GT(psnr, Psnr(dest.Get(), reference) + 6.0) << name;
  }
}

TEST(FastResize, AlphaDrawBlendsEachPixelWhereTheSourceLands) {
  struct Case {
    uint8_t Alpha, Source, Dest, Result;
  };
  // Alpha 0 keeps the destination and 255 gives the source exactly. Between them the source's
  // share is alpha / 256: 20 + (100 - 20) * 64 / 256 = 40. At 128, mixing 255 and 0 gives 127.5,
  // which becomes 127 whichever of the two is on top.
  const Case cases[] = {{0, 255, 10, 10}, {255, 40, 200, 40}, {128, 255, 0, 127}, {128, 0, 255, 127}, {64, 100, 20, 40}};
  for (const Case& c : cases) {
    TRef<TFastDIB> source = FilledDib(1, 1, 32, c.Source);
    // The fill set the alpha byte to the source value as well, so the wanted alpha is written
    // afterwards.
    source->ScanLine(0)[3] = c.Alpha;
    TRef<TFastDIB> dest = FilledDib(1, 1, 24, c.Dest);
    AlphaDrawDIB(source.Get(), dest.Get(), 0, 0);
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(dest->ScanLine(0)[k], c.Result) << "alpha " << int(c.Alpha) << " of " << int(c.Source) << " over "
                                                << int(c.Dest);
  }
  // A source 3 rows high at y = -2 puts its last memory row onto the destination's first.
  TRef<TFastDIB> source = FilledDib(2, 3, 32, 255);
  // Marks the blue byte of column 0 with 10, 20 and 30, so that the result shows which source row
  // landed.
  for (int32_t y = 0; y < 3; ++y) source->ScanLine(y)[0] = static_cast<uint8_t>(10 * (y + 1));
  TRef<TFastDIB> dest = FilledDib(4, 2, 24, 0);
  AlphaDrawDIB(source.Get(), dest.Get(), 1, -2);
  // Byte 3 is the blue of column 1, where source column 0 lands; 30 is the mark of source row 2,
  // shifted to row 0 by the -2.
  EXPECT_EQ(dest->ScanLine(0)[3], 30);
  EXPECT_EQ(dest->ScanLine(0)[6], 255);
  EXPECT_EQ(dest->ScanLine(0)[0], 0) << "column 0 lies left of the source";
  EXPECT_EQ(dest->ScanLine(1)[3], 0) << "row 1 lies below the source";
  // Other depths draw nothing.
  TRef<TFastDIB> wide = FilledDib(4, 2, 32, 0);
  // The destination has to be 24-bit; a 32-bit one is left alone even with a 32-bit source.
  AlphaDrawDIB(source.Get(), wide.Get(), 0, 0);
  EXPECT_EQ(wide->ScanLine(0)[0], 0);
}

TEST(FastResize, ScalingToTheScreenDpiMakesTheSizeOfTheDpi) {
  {
    TDpiScope dpi(96);
    // The function takes the pointer by reference and may put another DIB in its place, so the
    // test holds a plain pointer with its own reference and releases whatever is there at the end.
    TFastDIB* dib = FilledDib(32, 32, 32, 255).Detach();
    TFastDIB* before = dib;
    ScaleDIBToScreenDpi(dib);
    EXPECT_EQ(dib, before) << "96 dpi keeps the DIB";
    dib->Release();
  }
  struct Case {
    int32_t Dpi, Bits, Side, Scaled;
  };
  // The side is side * dpi / 96 rounded down: 32 at 120 dpi gives 40, 10 gives 12.5 and so 12, and
  // 2 gives 2.5 and so stays 2.
  const Case cases[] = {{120, 32, 32, 40}, {144, 24, 32, 48}, {120, 32, 10, 12}, {120, 32, 2, 2}};
  for (const Case& c : cases) {
    TDpiScope dpi(c.Dpi);
    TFastDIB* dib = FilledDib(c.Side, c.Side, c.Bits, 255).Detach();
    ScaleDIBToScreenDpi(dib);
    EXPECT_EQ(dib->Width(), c.Scaled) << c.Dpi << " dpi, side " << c.Side;
    EXPECT_EQ(dib->Height(), c.Scaled) << c.Dpi << " dpi, side " << c.Side;
    // The 24-bit case has to come out at 32 bits too.
    EXPECT_EQ(dib->BitCount(), 32) << c.Dpi;
    // Away from the black column and row the copy stretched from, the picture stays white and opaque.
    EXPECT_EQ(dib->GetPixel(0, 0), 0xFFFFFFFFu) << c.Dpi << " dpi, side " << c.Side;
    dib->Release();
  }
}

TEST(FastResize, IconsBecomeDibsOfTheScreensSizeOverTheColour) {
  // A 32 x 32 icon: clear, with an opaque red square from 8 to 24 and a half-clear blue pixel.
  auto* bitmap = New<TDirectBitmap>(32, 32, FormatA8R8G8B8);
  bitmap->FillRect(TRect{0, 0, 32, 32}, 0x00000000u);
  bitmap->FillRect(TRect{8, 8, 24, 24}, 0xFFFF0000u);
  // A single pixel at column 2, row 2.
  bitmap->FillRect(TRect{2, 2, 3, 3}, 0x800000FFu);
  TRef<TImage> icon = TRef<TImage>::Adopt(ImageFromBitmap(bitmap, true, u"icon"));
  ASSERT_TRUE(icon);
  struct Case {
    int32_t Dpi, Side;
  };
  const Case cases[] = {{96, 32}, {144, 48}, {120, 40}};
  for (const Case& c : cases) {
    TDpiScope dpi(c.Dpi);
    TRef<TFastDIB> dib = TRef<TFastDIB>::Adopt(IconToDIB(icon.Get(), 0x808080));
    ASSERT_EQ(dib->Width(), c.Side) << c.Dpi;
    ASSERT_EQ(dib->Height(), c.Side) << c.Dpi;
    ASSERT_EQ(dib->BitCount(), 24) << c.Dpi;
    EXPECT_EQ(dib->GetPixel(0, 0), 0x808080u) << c.Dpi << ": the colour shows through the clear corner";
    // The square covers the middle half of the icon at any scale, so the centre is far enough from
    // its edges to stay pure red.
    EXPECT_EQ(dib->GetPixel(c.Side / 2, c.Side / 2), 0xFF0000u) << c.Dpi << ": the opaque square";
    // At other sizes the single pixel is mixed with its clear neighbours, so only the unscaled
    // icon has an exact value. Red and green fall from 128 to 128 - 64 = 0x40.
    if (c.Dpi == 96) {
      // Picture row 2 is memory row 29; blue at alpha 128 over grey: 128 + floor(128 * 127 / 256).
      EXPECT_EQ(dib->GetPixel(29, 2), 0x4040BFu);
    }
  }
}

TEST(FastResize, BitmapsBecomeBottomUpDibsWithOrWithoutAlpha) {
  TRef<TSysBitmap> wide = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(2, 3, FormatA8R8G8B8));
  // Each pixel's colour names its place, for example 0x21 for row 2, column 1, so swapped rows or
  // columns would show. The alpha of 0x10 is there to be told apart from the result's.
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 2; ++x) wide->ScanLine32(y)[x] = 0x10000000u | uint32_t(y * 16 + x);
  TRef<TSysBitmap> narrow = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(2, 3, FormatR8G8B8));
  narrow->CopyFrom(wide.Get());
  for (TSysBitmap* bitmap : {wide.Get(), narrow.Get()})
    for (bool alpha : {false, true}) {
      const int32_t bytes = bitmap->BytesPerPixel();
      TRef<TFastDIB> dib = MakeRef<TFastDIB>();
      BitmapToDIB(bitmap, dib.Get(), alpha);
      ASSERT_EQ(dib->BitCount(), alpha ? 32 : 24) << bytes;
      ASSERT_EQ(dib->Width(), 2) << bytes;
      ASSERT_EQ(dib->Height(), 3) << bytes;
      // With alpha asked for, every pixel comes out as 0xFF, even from the 32-bit bitmap that
      // holds 0x10: the bitmap's own alpha is not carried over.
      for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 2; ++x)
          EXPECT_EQ(dib->GetPixel(2 - y, x), (alpha ? 0xFF000000u : 0u) | uint32_t(y * 16 + x))
              << bytes << " bytes a pixel, picture row " << y << ", column " << x << (alpha ? ", with alpha" : "");
    }
}

TEST(FastResize, PalettePngsWithTranslucentEntriesDecodeToImageMagicksRgba) {
  SLM_REQUIRE(test::HaveTools({"convert"}), "ImageMagick missing");
  test::TempDir dir;
  const std::string png = dir.Path() + "/palette.png";
  // Four colours of four alphas: ImageMagick writes them as a 4-bit palette picture with a tRNS chunk.
  bool ok = false;
  test::RunOutput({"convert", "-size", "4x1", "xc:none", "-fill", "rgba(255,0,0,1)", "-draw", "point 0,0", "-fill",
                   "rgba(0,128,255,0.5)", "-draw", "point 1,0", "-fill", "rgba(20,200,40,0.25)", "-draw", "point 2,0",
                   "-scale", "800%", png},
                  &ok);
  ASSERT_TRUE(ok);
  // Colour type 3 is a palette picture. Had ImageMagick chosen another type, the test would pass
  // without touching the palette path.
  EXPECT_EQ(test::RunOutput({"identify", "-format", "%[png:IHDR.color-type-orig]", png}), "3");
  const std::string raw = dir.Path() + "/palette.rgba";
  test::RunOutput({"convert", png, "-depth", "8", "rgba:" + raw}, &ok);
  ASSERT_TRUE(ok);
  const std::string expected = test::ReadBytes(raw);
  ASSERT_EQ(expected.size(), size_t(32 * 8 * 4));
  TRef<TMemoryStream> stream = MakeRef<TMemoryStream>();
  const std::string bytes = test::ReadBytes(png);
  stream->Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0,
                static_cast<int32_t>(bytes.size()));
  // Writing left the position at the end, and the decoder reads from the current position.
  stream->SetPosition(0);
  TRef<TFastDIB> dib = MakeRef<TFastDIB>();
  ASSERT_TRUE(PngStreamToDIB(dib.Get(), stream.Get(), true));
  ASSERT_EQ(dib->BitCount(), 32);
  TRef<TFastDIB> want = DibFromRaw(expected, 32, 8, 4);
  int32_t translucent = 0;
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 32; ++x) {
      const uint32_t got = dib->GetPixel(y, x), ref = want->GetPixel(y, x);
      const uint32_t alpha = ref >> 24;
      if (alpha > 0 && alpha < 255) ++translucent;
      EXPECT_EQ(got >> 24, alpha) << "alpha at " << x << "," << y;
      // The colour under a fully clear pixel is invisible, so it is not compared.
      if (alpha != 0) {
        EXPECT_EQ(got & 0xFFFFFF, ref & 0xFFFFFF) << "colour at " << x << "," << y;
      }
    }
  // Each of the four points was scaled to 8 x 8 = 64 pixels. The count proves that the picture
  // really had partial alpha to decode.
  EXPECT_EQ(translucent, 2 * 64) << "two entries are translucent";

  // The same picture as a resource of the program.
  static const std::string resource = bytes;
  // The string is static because the registration is not undone here and may be used after this
  // test has returned.
  RegisterProgramResource("FASTRESIZE_PALETTE", reinterpret_cast<const uint8_t*>(resource.data()), resource.size());
  TRef<TFastDIB> fromResource = MakeRef<TFastDIB>();
  ASSERT_TRUE(PngResourceToDIB(fromResource.Get(), u"FASTRESIZE_PALETTE", true));
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 32; ++x)
      ASSERT_EQ(fromResource->GetPixel(y, x), dib->GetPixel(y, x)) << "resource pixel " << x << "," << y;

  // Without alpha the transparent entry's pixels keep what the DIB had; the others are opaque colours.
  TRef<TFastDIB> flat = FilledDib(32, 8, 24, 77);
  // The earlier decoding moved the position, so the stream is rewound.
  stream->SetPosition(0);
  ASSERT_TRUE(PngStreamToDIB(flat.Get(), stream.Get(), false));
  // Column 31 lies in the fourth block, which was left clear; 77 is 0x4D.
  EXPECT_EQ(flat->GetPixel(0, 31), 0x4D4D4Du) << "the transparent entry is not written";
  EXPECT_EQ(flat->GetPixel(0, 0), want->GetPixel(0, 0) & 0xFFFFFF);
}

TEST(FastResize, APngThatDoesNotLoadLeavesTheDibAsItWas) {
  TRef<TFastDIB> dib = FilledDib(3, 2, 24, 9);
  TRef<TMemoryStream> stream = MakeRef<TMemoryStream>();
  // The signature is a valid PNG one, so the data cannot be turned away by its first eight bytes;
  // what follows is no chunk.
  const char garbage[] = "\x89PNG\r\n\x1a\nnot a picture";
  stream->Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(garbage), sizeof garbage), 0,
                sizeof garbage);
  stream->SetPosition(0);
  for (bool alpha : {false, true}) {
    stream->SetPosition(0);
    // With alpha a successful load would have made the DIB 32-bit, so the unchanged depth shows
    // that nothing was resized before the failure.
    EXPECT_FALSE(PngStreamToDIB(dib.Get(), stream.Get(), alpha));
    EXPECT_EQ(dib->Width(), 3);
    EXPECT_EQ(dib->BitCount(), 24);
    EXPECT_EQ(dib->GetPixel(1, 2), 0x090909u);
  }
  // An unknown resource name is reported by the result, like damaged data, and leaves the pixels
  // alone.
  EXPECT_FALSE(PngResourceToDIB(dib.Get(), u"NO_SUCH_PICTURE", true));
  EXPECT_EQ(dib->GetPixel(0, 0), 0x090909u);
}

}  // namespace
}  // namespace slm
