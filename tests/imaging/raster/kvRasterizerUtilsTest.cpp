/*
 * Paints paths on 32-bit bitmaps and compares the pixels with exact values, with a second drawing
 * of the same shape, or with the output of another renderer. A path is a list of points with
 * command numbers: 0 starts a sub-path, 1 ends a line or curve, 3 then 2 are the control points of
 * a cubic, a lone 2 is that of a quadratic, and 9 closes. Drawing has to happen between BeginPaint
 * and EndPaint; Canvas wraps that pair for a fresh bitmap, while the tests of caller bitmaps,
 * misuse and leaks call the helper directly. The later tests go through RenderSvgPath and
 * ParseSvgPath, which start from SVG path text.
 */
#include "imaging/raster/kvRasterizerUtils.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cmath>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "imaging/pixels/BitmapTestSupport.h"
#include "imaging/codecs/CodecTestSupport.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/raster/kvSvgUtils.h"

namespace slm {
namespace {

constexpr TArgbColor kRed = 0xFFFF0000u;

// The braces in the tables hold X, Y, command, whereas AddPathPoint takes the command first, so
// the order is swapped here.
TPath PathOf(const std::vector<TPathElement>& elements) {
  TPath p;
  for (const TPathElement& e : elements) AddPathPoint(p, e.Command, e.X, e.Y);
  return p;
}

// Coordinates name pixel edges, not centres: SquarePath(1, 0, 2.5, 1) covers all of pixel 1 in row
// 0 and half of pixel 2. The coordinates of the closing element are just zeros.
TPath SquarePath(float l, float t, float r, float b) {
  return PathOf({{l, t, 0}, {r, t, 1}, {r, b, 1}, {l, b, 1}, {0, 0, 9}});
}

// Copies the rows top to bottom through Row32, so entry i is the pixel at x = i % width, y = i /
// width. The copy stays valid after the bitmap is freed.
std::vector<uint32_t> Pixels(TDirectBitmap* b) {
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < b->Height(); ++y) out.insert(out.end(), b->Row32(y), b->Row32(y) + b->Width());
  return out;
}

// Sum of alpha over the bitmap, in pixels (255 = one pixel).
double AlphaArea(TDirectBitmap* b) {
  // Partly covered pixels count by their share: one with alpha 127 adds 127 / 255, about 0.498.
  double sum = 0;
  for (uint32_t p : Pixels(b)) sum += AlphaOf(p);
  return sum / 255.0;
}

// A helper painting on a fresh transparent bitmap; the bitmap is freed with the fixture.
struct Canvas {
  TRef<TRasterHelper> helper = MakeRef<TRasterHelper>();
  TRef<TDirectBitmap> bitmap;
  Canvas(int32_t w, int32_t h, TArgbColor colour = kRed) {
    helper->Color = colour;
    helper->BeginPaint(w, h);
  }
  // Ends the painting on the first call and returns the same bitmap on later ones, so a test may
  // call it repeatedly. The Canvas keeps ownership; the pointer must not outlive it. A second
  // painting on the same helper needs its own EndPaint, as this would still return the first
  // bitmap.
  TDirectBitmap* End() {
    if (!bitmap) bitmap = TRef<TDirectBitmap>::Adopt(helper->EndPaint());
    return bitmap.Get();
  }
  // A test may leave without calling End, for instance after a failed ASSERT. Freeing a helper
  // that is still painting is reported as an error, so the painting is closed first.
  ~Canvas() {
    if (helper->Painting()) End();
  }
};

TEST(RasterHelper, FillsAndBlendsCoverage) {
  Canvas c(4, 3);
  // A pixel half covered and one fully covered, on a canvas of the paint colour at alpha 0.
  EXPECT_TRUE(c.helper->DrawPath(SquarePath(1, 0, 2.5f, 1), false));
  TDirectBitmap* b = c.End();
  EXPECT_EQ(b->PixelFormat(), FormatA8R8G8B8);
  EXPECT_EQ(b->Row32(0)[0], 0x00FF0000u);
  EXPECT_EQ(b->Row32(0)[1], kRed);
  // Half of 255 is 127.5 and arrives as 0x7F. The colour channels stay at full red; coverage goes
  // into alpha alone.
  EXPECT_EQ(b->Row32(0)[2], 0x7FFF0000u);
  EXPECT_EQ(b->Row32(1)[1], 0x00FF0000u);
}

TEST(RasterHelper, MalformedPathsDrawNothing) {
  // The second case begins with a complete, closed triangle. It must not show either: a path is
  // refused as a whole, not painted up to the faulty element.
  const struct {
    const char* name;
    std::vector<TPathElement> elements;
  } cases[] = {
      {"line-to first", {{0, 0, 1}, {4, 0, 1}, {4, 4, 1}}},
      {"no move after close", {{0, 0, 0}, {4, 0, 1}, {4, 4, 1}, {0, 0, 9}, {0, 4, 1}, {4, 4, 1}}},
      {"quadratic cut short", {{0, 0, 0}, {4, 0, 1}, {4, 4, 2}}},
      {"cubic cut short", {{0, 0, 0}, {4, 0, 1}, {4, 4, 3}, {0, 4, 2}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Canvas c(5, 5);
    EXPECT_FALSE(c.helper->DrawPath(PathOf(k.elements), false));
    EXPECT_FALSE(c.helper->StrokePath(PathOf(k.elements), false, 1));
    for (uint32_t p : Pixels(c.End())) EXPECT_EQ(p, 0x00FF0000u);
  }
  Canvas c(5, 5);
  // A command number outside the known set raises an assertion, unlike a wrong order of known
  // ones, which just makes DrawPath return false.
  test::ExpectAssertion([&] { c.helper->DrawPath(PathOf({{0, 0, 0}, {1, 1, 5}}), false); }, "Unknown Path Command");
}

TEST(RasterHelper, FillRules) {
  // Both squares run in the same direction, so a point inside is wound twice. Even-odd filling
  // (flag true) leaves it empty; non-zero filling (flag false) paints it.
  TPath twice = SquarePath(1, 1, 3, 3);
  const TPath second = SquarePath(1, 1, 3, 3);
  for (int32_t i = 0; i < second.Count; ++i) AddPathPoint(twice, second.Elements[i].Command, second.Elements[i].X, second.Elements[i].Y);
  Canvas even(4, 4);
  EXPECT_TRUE(even.helper->DrawPath(twice, true));
  for (uint32_t p : Pixels(even.End())) EXPECT_EQ(AlphaOf(p), 0);
  // Half-transparent paint is needed here: with an opaque colour, painting the overlap twice would
  // look the same as painting it once.
  Canvas nonZero(4, 4, 0x80102030u);
  EXPECT_TRUE(nonZero.helper->DrawPath(twice, false));
  TDirectBitmap* b = nonZero.End();
  EXPECT_EQ(b->Row32(1)[1], 0x80102030u);  // painted once, not twice
  EXPECT_EQ(b->Row32(2)[2], 0x80102030u);
  EXPECT_EQ(b->Row32(0)[0], 0x00102030u);
}

TEST(RasterHelper, StrokesBandsWithSquareEnds) {
  TPath line = PathOf({{2, 5, 0}, {8, 5, 1}});
  {
    Canvas c(10, 10);
    // A width this close to zero paints nothing, yet the call still returns true, because the path
    // itself is well formed.
    EXPECT_TRUE(c.helper->StrokePath(line, false, 0.00005f));
    for (uint32_t p : Pixels(c.End())) EXPECT_EQ(AlphaOf(p), 0);
  }
  {
    Canvas c(10, 10);
    // Width 2 around y = 5 covers y from 4 to 6, that is rows 4 and 5. The ends are cut at x = 2
    // and x = 8, without being lengthened by half the width.
    EXPECT_TRUE(c.helper->StrokePath(line, false, 2));
    TDirectBitmap* b = c.End();
    for (int32_t y = 0; y < 10; ++y)
      for (int32_t x = 0; x < 10; ++x)
        EXPECT_EQ(AlphaOf(b->Row32(y)[x]), (y == 4 || y == 5) && x >= 2 && x < 8 ? 255 : 0) << x << "," << y;
    // The stroke mode does not stick: the next DrawPath fills again.
    c.helper->BeginPaint(10, 10);
    EXPECT_TRUE(c.helper->DrawPath(SquarePath(0, 0, 2, 2), false));
    // End() would hand back the bitmap of the first painting, so the second one is fetched and
    // owned here.
    TRef<TDirectBitmap> filled = TRef<TDirectBitmap>::Adopt(c.helper->EndPaint());
    EXPECT_EQ(AlphaOf(filled->Row32(1)[1]), 255);
  }
  {
    // A closed stroke of a square outline is a ring: the centre stays empty.
    Canvas c(12, 12);
    // The outline runs from 2 to 10, so at width 2 the bands cover 1 to 3 and 9 to 11. Hence rows
    // 9 and 10 are filled in column 6, while rows 8 and 11 are empty.
    EXPECT_TRUE(c.helper->StrokePath(PathOf({{2, 2, 0}, {10, 2, 1}, {10, 10, 1}, {2, 10, 1}, {2, 2, 1}}), true, 2));
    TDirectBitmap* b = c.End();
    EXPECT_EQ(AlphaOf(b->Row32(6)[6]), 0);
    EXPECT_EQ(AlphaOf(b->Row32(6)[2]), 255);
    EXPECT_EQ(AlphaOf(b->Row32(1)[6]), 255);
    EXPECT_EQ(AlphaOf(b->Row32(8)[6]), 0);
    EXPECT_EQ(AlphaOf(b->Row32(9)[6]), 255);
    EXPECT_EQ(AlphaOf(b->Row32(10)[6]), 255);
    EXPECT_EQ(AlphaOf(b->Row32(11)[6]), 0);
  }
}

TEST(RasterHelper, ClipsApplyToPathsNotPolygons) {
  // Reaches past the 16 x 16 canvas, so without a clip the bitmap's own edge is the limit.
  const TFloatPoint polygon[] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}};
  Canvas c(16, 16);
  c.helper->ClipLeft = 3;
  c.helper->ClipTop = 2;
  c.helper->ClipRight = 10;
  c.helper->ClipBottom = 12;
  // For paths the clip is half open: ClipLeft and ClipTop are painted, ClipRight and ClipBottom
  // are not, which gives columns 3 to 9 and rows 2 to 11.
  EXPECT_TRUE(c.helper->DrawPath(SquarePath(0, 0, 20, 20), false));
  TDirectBitmap* b = c.End();
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x)
      EXPECT_EQ(AlphaOf(b->Row32(y)[x]), x >= 3 && x < 10 && y >= 2 && y < 12 ? 255 : 0) << x << "," << y;

  Canvas d(16, 16);
  d.helper->ClipLeft = 3;
  d.helper->ClipTop = 2;
  d.helper->ClipRight = 10;
  d.helper->ClipBottom = 12;
  // With the same clip fields a polygon still starts at column 3 and row 2, but runs on to the
  // right and bottom edges of the bitmap.
  d.helper->DrawPolygon(polygon, 4, false);
  d.helper->DrawPolygon(polygon, 1, false);  // too few points: nothing
  b = d.End();
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x)
      EXPECT_EQ(AlphaOf(b->Row32(y)[x]), x >= 3 && y >= 2 ? 255 : 0) << x << "," << y;
}

TEST(RasterHelper, TransformsApplyInTurn) {
  TRef<TRasterHelper> h = MakeRef<TRasterHelper>();
  EXPECT_EQ(h->PointTransform(h.Get(), {3, 4}), (TFloatPoint{3, 4}));
  h->MultiplyTransform(TranslationMatrix(1, 2));
  h->MultiplyTransform(ScaleMatrix(2, 3));
  // MultiplyTransform appends: (3, 4) is first moved to (4, 6), then scaled to (8, 18). The other
  // order would give (7, 14).
  EXPECT_EQ(h->PointTransform(h.Get(), {3, 4}), (TFloatPoint{8, 18}));
  EXPECT_EQ(h->MatrixPointTransform({0, 0}), (TFloatPoint{2, 6}));
  h->ResetTransform();
  EXPECT_EQ(h->PointTransform(h.Get(), {3, 4}), (TFloatPoint{3, 4}));
  // SetTransform replaces what was there; the next MultiplyTransform then builds on it: (3, 4)
  // becomes (6, 8), then (7, 8).
  h->SetTransform(ScaleMatrix(2, 2));
  h->MultiplyTransform(TranslationMatrix(1, 0));
  EXPECT_EQ(h->PointTransform(h.Get(), {3, 4}), (TFloatPoint{7, 8}));

  // Drawn through a transform: a unit square scaled by 2 and moved by (1, 1).
  Canvas c(5, 5);
  // The left factor applies first: corner (1, 1) goes to (2, 2), then (3, 3), so pixels 1 and 2
  // are filled each way. Swapped factors would put the square at 2 to 4.
  c.helper->SetTransform(MultiplyMatrix(ScaleMatrix(2, 2), TranslationMatrix(1, 1)));
  EXPECT_TRUE(c.helper->DrawPath(SquarePath(0, 0, 1, 1), false));
  TDirectBitmap* b = c.End();
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 5; ++x)
      EXPECT_EQ(AlphaOf(b->Row32(y)[x]), x >= 1 && x < 3 && y >= 1 && y < 3 ? 255 : 0) << x << "," << y;
}

TEST(RasterHelper, HugeCoordinatesAreClamped) {
  Canvas c(4, 4);
  EXPECT_TRUE(c.helper->DrawPath(SquarePath(-1e20f, -1e20f, 1e20f, 1e20f), false));
  // NaN and infinite coordinates do not make a path malformed, since its command order is valid.
  // The canvas is already opaque red, so the check below shows that the pixels survive, not which
  // area this path covers.
  EXPECT_TRUE(c.helper->DrawPath(PathOf({{NAN, 0, 0}, {INFINITY, 1, 1}, {0, NAN, 3}, {1, 2, 2}, {3, 3, 1}}), false));
  for (uint32_t p : Pixels(c.End())) EXPECT_EQ(p, kRed);
}

// Curves reaching far beyond the bitmap (damaged glyph caches hold such): pieces outside the view are
// drawn as their chords, which changes no pixel of the view, and flattening ends at once.
TEST(RasterHelper, FarCurvesOutsideTheViewActAsTheirChords) {
  // In both pairs the far curve starts and ends outside the 64 x 64 view and bulges away from it.
  // The cubic runs from (0, -5) to (60, -5) with controls at y = -5e7, so it never comes below y =
  // -5, and its chord encloses the same part of the view.
  struct Case {
    const char* what;
    TPath curved;
    TPath straight;
  };
  const Case cases[] = {
      {"cubic far above", PathOf({{0, 60, 0}, {0, -5, 1}, {0, -5e7f, 3}, {60, -5e7f, 2}, {60, -5, 1}, {60, 60, 1}}),
       PathOf({{0, 60, 0}, {0, -5, 1}, {60, -5, 1}, {60, 60, 1}})},
      {"quadratic far left", PathOf({{10, 10, 0}, {-4, 10, 1}, {-6e7f, 20, 2}, {-4, 30, 1}, {10, 30, 1}}),
       PathOf({{10, 10, 0}, {-4, 10, 1}, {-4, 30, 1}, {10, 30, 1}})},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Canvas curved(64, 64), straight(64, 64);
    EXPECT_TRUE(curved.helper->DrawPath(k.curved, false));
    EXPECT_TRUE(straight.helper->DrawPath(k.straight, false));
    EXPECT_EQ(Pixels(curved.End()), Pixels(straight.End()));
    // Two empty bitmaps would also be equal, so this makes sure that something was painted.
    EXPECT_GT(AlphaArea(curved.End()), 100);
  }
}

// A curve through the polygon of many points on it: the flattened curve must cover the same pixels.
TEST(RasterHelper, CurvesFollowTheirPolynomial) {
  const struct {
    const char* name;
    TFloatPoint p0, p1, p2, p3;
  } curves[] = {
      {"arch", {4, 40}, {10, 2}, {50, 2}, {56, 40}},
      {"s-bend", {4, 30}, {60, -20}, {0, 80}, {56, 30}},
      // Start and end coincide: only the control points tell that this is not a point.
      {"loop", {30, 50}, {70, 0}, {-10, 0}, {30, 50}},
      {"tiny loop", {30, 30}, {36, 25}, {24, 25}, {30, 30}},
  };
  for (const auto& k : curves) {
    SCOPED_TRACE(k.name);
    Canvas curve(60, 60);
    // No closing element is given: filling joins the last point to the first by itself, as
    // DrawPolygon does for the reference.
    EXPECT_TRUE(curve.helper->DrawPath(
        PathOf({{k.p0.X, k.p0.Y, 0}, {k.p1.X, k.p1.Y, 3}, {k.p2.X, k.p2.Y, 2}, {k.p3.X, k.p3.Y, 1}}), false));
    std::vector<TFloatPoint> polygon;
    // 2001 points including both ends, dense enough for the polygon to stand in for the exact
    // curve.
    for (int i = 0; i <= 2000; ++i) {
      const double t = i / 2000.0;
      polygon.push_back({static_cast<float>(CubicBezierValue(k.p0.X, k.p1.X, k.p2.X, k.p3.X, t)),
                         static_cast<float>(CubicBezierValue(k.p0.Y, k.p1.Y, k.p2.Y, k.p3.Y, t))});
    }
    Canvas reference(60, 60);
    reference.helper->DrawPolygon(polygon.data(), static_cast<int32_t>(polygon.size()), false);
    const std::vector<uint32_t> a = Pixels(curve.End());
    const std::vector<uint32_t> b = Pixels(reference.End());
    const double area = AlphaArea(reference.End());
    // Guards against comparing two blank canvases. The tiny loop is the smallest figure, at about
    // 9 pixels.
    EXPECT_GT(area, 5.0);
    double diff = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      const int d = std::abs(AlphaOf(a[i]) - AlphaOf(b[i]));
      EXPECT_LE(d, 48) << "pixel " << i % 60 << "," << i / 60;
      diff += d / 255.0;
    }
    // The share of the area covers long outlines, the constant covers small figures: an area of 9
    // allows 0.68 pixels in total, an area of 600 allows 12.5.
    EXPECT_LT(diff, 0.02 * area + 0.5);
  }
  // Quadratics too: a parabolic segment closed by its chord.
  Canvas q(40, 40);
  // At t = 0.5 the curve is at y = 35/4 - 5/2 + 35/4 = 15, which is 20 above the chord at y = 35.
  EXPECT_TRUE(q.helper->DrawPath(PathOf({{5, 35, 0}, {20, -5, 2}, {35, 35, 1}}), false));
  // Parabolic segment area = 2/3 * base (30) * height to the apex (20) = 400.
  EXPECT_NEAR(AlphaArea(q.End()), 400.0, 2.0);
}

TEST(RasterHelper, EllipseAreaIsNearPiAB) {
  Canvas c(64, 48);
  TPath p;
  // Centre (32, 24) with radii 25 and 15 spans 7 to 57 and 9 to 39, so the canvas cuts nothing off
  // the area.
  AddEllipseToPath(p, 32, 24, 25, 15);
  EXPECT_TRUE(c.helper->DrawPath(p, false));
  // k = 0.552 makes the arcs very slightly flatter than a circle's.
  EXPECT_NEAR(AlphaArea(c.End()), M_PI * 25 * 15, 0.005 * M_PI * 25 * 15);
}

TEST(RasterHelper, PaintsOnCallersBitmap) {
  EnsurePixelFormats();
  TRef<TDirectBitmap> abgr = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(3, 3, FormatA8B8G8R8));
  abgr->FillRect(TRect{0, 0, 3, 3}, 0xFF000000u);
  TRef<TRasterHelper> h = MakeRef<TRasterHelper>();
  // Color is written in the bitmap's own channel order without conversion, so the value given here
  // is the value read back below.
  h->Color = 0xFF0000FFu;  // red in the bitmap's channel order
  h->BeginPaint(abgr.Get());
  EXPECT_TRUE(h->DrawPath(SquarePath(1, 1, 2, 2), false));
  // For a caller's bitmap EndPaint returns that same object. It already belongs to abgr, so the
  // result must not be adopted again.
  EXPECT_EQ(h->EndPaint(), abgr.Get());
  EXPECT_EQ(abgr->Row32(1)[1], 0xFF0000FFu);
  EXPECT_EQ(abgr->Row32(0)[0], 0xFF000000u);
  // Half-transparent paint over opaque pixels.
  h->Color = 0x80FFFFFFu;
  h->BeginPaint(abgr.Get());
  h->DrawPath(SquarePath(0, 0, 1, 1), false);
  h->EndPaint();
  // The target stays opaque, and white at alpha 0x80 over black comes out as 0x7F per channel, not
  // 0x80.
  EXPECT_EQ(abgr->Row32(0)[0], 0xFF7F7F7Fu);
  // A wider fill colour on a new canvas.
  h->BeginPaint(2, 2, 0xFF00FF00u);
  TRef<TDirectBitmap> green = TRef<TDirectBitmap>::Adopt(h->EndPaint());
  EXPECT_EQ(Pixels(green.Get()), std::vector<uint32_t>(4, 0xFF00FF00u));
}

TEST(RasterHelper, MisuseIsReported) {
  EnsurePixelFormats();
  TRef<TRasterHelper> h = MakeRef<TRasterHelper>();
  test::ExpectAssertion([&] { h->BeginPaint(0, 10); }, "TRasterHelper.BeginPaint: W or H = 0");
  // A refused BeginPaint must leave the helper idle, or the next valid call would be rejected as
  // nested.
  EXPECT_FALSE(h->Painting());
  test::ExpectAssertion([&] { h->BeginPaint(10, -1); }, "TRasterHelper.BeginPaint: W or H = 0");
  EXPECT_FALSE(h->Painting());
  test::ExpectAssertion([&] { h->EndPaint(); }, "No Previous Call of TRasterHelper.BeginPaint");
  test::ExpectAssertion([&] { h->DrawPath(SquarePath(0, 0, 1, 1), false); }, "No Previous Call of TRasterHelper.BeginPaint");
  test::ExpectAssertion([&] { h->BeginPaint(nullptr); }, "ABitmap Parameter Not Assigned");
  TRef<TDirectBitmap> rgb = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(2, 2, FormatR8G8B8));
  test::ExpectAssertion([&] { h->BeginPaint(rgb.Get()); }, "Ivalid ABitmap PixelFormat");
  EXPECT_FALSE(h->Painting());
  h->BeginPaint(2, 2);
  // The nested call is refused but the first painting stays open, so the EndPaint below still
  // returns its canvas.
  test::ExpectAssertion([&] { h->BeginPaint(2, 2); }, "Previous TRasterHelper.BeginPaint not Closed");
  TRef<TDirectBitmap> b = TRef<TDirectBitmap>::Adopt(h->EndPaint());
  // Freed while painting: reported, and nothing leaks or throws.
  TRef<TDirectBitmap> target = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(2, 2, FormatA8R8G8B8));
  test::CaptureReports reports;
  // Held as a plain pointer so that Free happens at a known point, while painting is still open.
  // The target stays owned by the test.
  TRasterHelper* lost = New<TRasterHelper>();
  lost->BeginPaint(target.Get());
  lost->Free();
  bool reported = false;
  // The destructor's complaint is looked for among the captured debug lines, not as a raised
  // assertion.
  for (const std::string& line : reports.DebugLines())
    if (line.find("Previous TRasterHelper.BeginPaint not Closed") != std::string::npos) reported = true;
  EXPECT_TRUE(reported);
}

// A helper freed in the middle of painting takes the canvas BeginPaint made with it.
TEST(RasterHelper, FreedWhilePaintingFreesItsOwnCanvas) {
  test::CaptureReports reports;
  auto inUse = [] {
    // glibc serves large blocks by mmap and counts them in hblkhd, apart from the ordinary heap in
    // uordblks. A canvas may land in either, so both are added.
    const struct mallinfo2 m = ::mallinfo2();
    return m.uordblks + m.hblkhd;
  };
  const size_t before = inUse();
  for (int i = 0; i < 4; ++i) {
    TRasterHelper* lost = New<TRasterHelper>();
    lost->BeginPaint(1024, 1024);
    lost->Free();
  }
  // Four 4 MiB canvases would stay behind.
  EXPECT_LT(inUse(), before + (size_t(4) << 20));
}

TEST(RasterHelper, CubicBezierValue) {
  // At t = 0.5 the weights are 1, 3, 3, 1 over 8, giving 44 / 8 = 5.5; at t = 0.25 they are 27,
  // 27, 9, 1 over 64, giving 178 / 64 = 2.78125.
  const struct {
    double t, expected;
  } cases[] = {{0, 1}, {1, 7}, {0.5, (1 + 3 * 2 + 3 * 10 + 7) / 8.0}, {0.25, 27 / 64.0 + 3 * 9 / 64.0 * 2 + 3 * 3 / 64.0 * 10 + 7 / 64.0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(CubicBezierValue(1, 2, 10, 7, c.t), c.expected) << c.t;
}

TEST(RenderSvgPath, StretchesTheFigureToTheRectangle) {
  EnsurePixelFormats();
  TRef<TDirectBitmap> svg = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(30, 30, FormatA8R8G8B8));
  svg->FillRect(TRect{0, 0, 30, 30}, 0);
  ASSERT_TRUE(RenderSvgPath(svg.Get(), "M0,0 L13,0 L12,1 L1,1 L1,12 L0,13", TRect{2, 3, 28, 29}, kRed));
  // The same figure scaled by 2 by hand.
  const TFloatPoint twice[] = {{2, 3}, {28, 3}, {26, 5}, {4, 5}, {4, 27}, {2, 29}};
  TRef<TDirectBitmap> byHand = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(30, 30, FormatA8R8G8B8));
  byHand->FillRect(TRect{0, 0, 30, 30}, 0);
  TRef<TRasterHelper> h = MakeRef<TRasterHelper>();
  h->Color = kRed;
  h->BeginPaint(byHand.Get());
  h->DrawPolygon(twice, 6, false);
  h->EndPaint();
  EXPECT_EQ(Pixels(svg.Get()), Pixels(byHand.Get()));
  EXPECT_EQ(svg->Row32(3)[2], kRed);
  EXPECT_EQ(svg->Row32(27)[2], kRed);
  EXPECT_EQ(svg->Row32(28)[2], 0x7FFF0000u);  // under the diagonal end
}

TEST(RenderSvgPath, RefusesBadInput) {
  EnsurePixelFormats();
  TRef<TDirectBitmap> b = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(10, 10, FormatA8R8G8B8));
  b->FillRect(TRect{0, 0, 10, 10}, 0);
  const std::string good = "M0,0 L5,0 L5,5 Z";
  // The rectangle must be non-empty and lie wholly inside the bitmap; it is refused, not cut to
  // fit. A figure without height is refused too, since no scale could stretch it to the rectangle.
  const struct {
    const char* name;
    TDirectBitmap* bitmap;
    std::string text;
    TRect rect;
  } cases[] = {
      {"no bitmap", nullptr, good, {0, 0, 5, 5}},
      {"empty rectangle", b.Get(), good, {2, 2, 2, 5}},
      {"negative rectangle", b.Get(), good, {5, 5, 2, 2}},
      {"rectangle past the bitmap", b.Get(), good, {5, 5, 11, 9}},
      {"rectangle left of the bitmap", b.Get(), good, {-1, 0, 5, 5}},
      {"syntax error", b.Get(), "M0,0 L5,0 A1,1 0 0 1 2,2", {0, 0, 5, 5}},
      {"flat figure", b.Get(), "M0,0 L5,0", {0, 0, 5, 5}},
  };
  for (const auto& c : cases) EXPECT_FALSE(RenderSvgPath(c.bitmap, c.text, c.rect, kRed)) << c.name;
  // Checked after all the cases: a refused call may not leave even a partial drawing on the
  // bitmap.
  for (uint32_t p : Pixels(b.Get())) EXPECT_EQ(p, 0u);
}

TEST(RenderSvgPath, MakesAnImage) {
  // Width and height are stretched separately, here by 2 and 1.5, so the square fills all 48
  // pixels instead of keeping its proportions.
  TImage* image = RenderSvgPathImage("M0,0 L4,0 L4,4 L0,4 Z", 8, 6, kRed);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Width(), 8);
  EXPECT_EQ(image->Height(), 6);
  TDirectBitmap* b = GetImageDirectBitmap(image);
  EXPECT_EQ(Pixels(b), std::vector<uint32_t>(48, kRed));
  image->Free();
  image = RenderSvgPathImage("not a path", 3, 2, kRed);  // still an image, transparent
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(Pixels(GetImageDirectBitmap(image)), std::vector<uint32_t>(6, 0u));
  image->Free();
}

// Real icons against an outside renderer. Single-path symbolic icons whose data the reader takes
// (no arcs, no smooth segments, numbers separated, every relative move after "z" starting from the
// sub-path's end = its start); the path data is read from the installed file.
TEST(RenderSvgPath, IconsMatchRsvgConvert) {
  SLM_REQUIRE(test::HaveTools({"rsvg-convert", "convert"}), "rsvg-convert or ImageMagick missing");
  EnsurePixelFormats();
  const char* icons[] = {
      "status/starred-symbolic.svg",           "status/weather-clear-night-symbolic.svg",
      "ui/window-close-symbolic.svg",          "actions/go-home-symbolic.svg",
      "actions/document-open-recent-symbolic.svg", "devices/network-wired-symbolic.svg",
      "places/start-here-symbolic.svg",        "status/weather-tornado-symbolic.svg",
  };
  constexpr int32_t kSize = 64;
  test::TempDir dir;
  int compared = 0;
  for (const char* icon : icons) {
    SCOPED_TRACE(icon);
    const std::string file = std::string("/usr/share/icons/Adwaita/scalable/") + icon;
    const std::string svg = test::ReadBytes(file);
    // Icon sets differ between systems, so a missing file is skipped; the count checked after the
    // loop keeps the test from passing with nothing compared.
    if (svg.empty()) continue;  // not installed
    std::smatch m;
    // The white space before d keeps the pattern from matching the end of id="...". The match
    // refers into svg, which therefore has to stay unchanged until m[1] is used.
    ASSERT_TRUE(std::regex_search(svg, m, std::regex("\\sd=\"([^\"]*)\"")));
    // The scale of 64 / 16 = 4 used below holds just for a 16 x 16 view box.
    ASSERT_TRUE(std::regex_search(svg, std::regex("viewBox=\"0 0 16 16\"")));
    TPath path;
    // Zero means that the whole text was read; otherwise the result is the 1-based position where
    // reading stopped.
    ASSERT_EQ(ParseSvgPath(m[1].str(), path), 0);

    Canvas ours(kSize, kSize, 0xFF000000u);
    ours.helper->SetTransform(ScaleMatrix(kSize / 16.0f, kSize / 16.0f));
    ASSERT_TRUE(ours.helper->DrawPath(path, false));
    const std::vector<uint32_t> mine = Pixels(ours.End());

    const std::string png = dir / "icon.png";
    const std::string alpha = dir / "icon.gray";
    ASSERT_EQ(test::RunShell("rsvg-convert -w 64 -h 64 -o '" + png + "' '" + file + "'"), 0);
    // Writes the alpha channel as raw bytes without a header, one per pixel, row by row, which
    // matches the order of Pixels.
    ASSERT_EQ(test::RunShell("convert '" + png + "' -alpha extract -depth 8 'gray:" + alpha + "'"), 0);
    const std::string theirs = test::ReadBytes(alpha);
    ASSERT_EQ(theirs.size(), static_cast<size_t>(kSize * kSize));

    int maxDiff = 0;
    double sumDiff = 0, area = 0;
    for (size_t i = 0; i < mine.size(); ++i) {
      const int a = AlphaOf(mine[i]);
      // char may be signed, so without the cast full coverage could read as -1 instead of 255.
      const int b = static_cast<uint8_t>(theirs[i]);
      maxDiff = std::max(maxDiff, std::abs(a - b));
      sumDiff += std::abs(a - b);
      // Summed in alpha units like sumDiff, so the two can be compared without dividing by 255.
      area += b;
    }
    // Tolerance: no pixel differs by more than 32 of 255 (1/8 of a pixel) and the summed difference
    // stays below 0.5 % of the covered area (16 x 16 sampling and flattening against exact coverage).
    EXPECT_LE(maxDiff, 32);
    EXPECT_LT(sumDiff, 0.005 * area);
    ++compared;
  }
  SLM_REQUIRE(compared != 0, "no Adwaita icons installed");
}

}  // namespace
}  // namespace slm
