/*
 * Checks the drawing helpers for bevels, frames, clipped fills, focus outlines, and check box and
 * radio glyphs. The rectangle helpers draw onto a small surface that stores one letter per pixel,
 * so a result can be compared as text. The glyph functions return bitmaps instead, whose pixels
 * are compared with the style colours and then with ImageMagick's filling of the same paths. The
 * glyph tests free their bitmaps first and call FinalizeCtrlVectorDraw last.
 */
#include "toolkit/edits/kvCtrlVectorDraw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/pixels/kvBitmap.h"
#include "imaging/codecs/BmpTestSupport.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

// A surface of single-letter colours: FillRect writes the colour's letter, tiling records calls.
class TLetterSurface : public TDrawSurface {
 public:
  // Rows start as dots, so a dot in a picture means that nothing was drawn there.
  TLetterSurface(int32_t width, int32_t height) : Width(width), Rows(height, std::string(width, '.')) {}
  // The rectangle is cut to the surface first, so coordinates outside it cannot index past a row.
  // Only the low byte of the colour is kept; alpha is ignored here, so skipping transparent
  // colours is up to the helper being tested.
  void FillRect(const TRect& rect, TArgbColor colour) override {
    for (int32_t y = std::max(rect.Top, 0); y < std::min(rect.Bottom, int32_t(Rows.size())); ++y)
      for (int32_t x = std::max(rect.Left, 0); x < std::min(rect.Right, Width); ++x)
        Rows[y][x] = static_cast<char>(colour & 0xFF);
  }
  // The image is not touched, which lets a test pass nullptr and look at clips and origins alone.
  void TileBitmap(const TRect& clip, TImage*, const TPoint& origin) override { Tiles.push_back({clip, origin}); }
  void DrawTextElement(TTextElement*, const TPoint&, const TRect&) override {}
  void DrawBitmap(TImage*, const TRect&, int32_t, int32_t) override {}
  void DrawTransformed(TImage*, const TPoint[3], bool, const TRect&) override {}
  std::string Picture() const {
    std::string all;
    for (const std::string& row : Rows) all += row + "|";
    return all;
  }
  struct TTile {
    TRect Clip;
    TPoint Origin;
  };
  int32_t Width;
  std::vector<std::string> Rows;
  std::vector<TTile> Tiles;

 protected:
  // Being protected, it rules out surfaces on the stack and a direct delete; the tests hold theirs
  // through TRef.
  ~TLetterSurface() override = default;
};

// Alpha is 255 so that the helpers treat the letter as an opaque colour: 'S' (0x53) becomes
// 0xFF000053. The cast to uint8_t keeps a negative char from spreading its sign into the upper
// bytes.
constexpr TArgbColor Letter(char c) { return 0xFF000000u | static_cast<uint8_t>(c); }

TEST(VectorDraw, BevelsPutTheCornersWhereTheirColoursSay) {
  // The four colours stand in the order in which DrawBevelRect takes them, bottom right first. The
  // bottom right colour also fills the right and bottom edges, and the top left colour the other
  // two.
  struct Case {
    const char* Name;
    char BottomRight;
    char BottomLeft;
    char TopRight;
    char TopLeft;
    const char* Picture;
  };
  // A 5 x 4 bevel in a 5 x 4 surface.
  const Case cases[] = {
      {"plain", 'S', 'S', 'S', 'L', "LLLLS|L...S|L...S|SSSSS|"},
      {"own corners", 'S', 'b', 't', 'L', "LLLLt|L...S|L...S|bSSSS|"},
      {"left runs down", 'S', 'L', 'L', 'L', "LLLLL|L...S|L...S|LSSSS|"},
      {"one colour", 'S', 'S', 'L', 'L', "LLLLL|L...S|L...S|SSSSS|"},
  };
  for (const Case& c : cases) {
    TRef<TLetterSurface> s = MakeRef<TLetterSurface>(5, 4);
    DrawBevelRect(s.Get(), TRect{0, 0, 5, 4}, TRect{0, 0, 5, 4}, Letter(c.BottomRight), Letter(c.BottomLeft),
                  Letter(c.TopRight), Letter(c.TopLeft));
    EXPECT_EQ(s->Picture(), c.Picture) << c.Name;
  }
}

TEST(VectorDraw, FramesAndFillsStayInsideTheClip) {
  TRef<TLetterSurface> s = MakeRef<TLetterSurface>(6, 4);
  // The second rectangle is the clip. It ends at x = 4, so columns 4 and 5 stay empty and the
  // frame's right edge at x = 5 is missing.
  DrawFrameRect(s.Get(), TRect{0, 0, 6, 4}, TRect{0, 0, 4, 4}, Letter('F'));
  EXPECT_EQ(s->Picture(), "FFFF..|F.....|F.....|FFFF..|");
  TRect out{9, 9, 9, 9};
  // The last two arguments are height, then width. Left 2, top 1, height 3 and width 4 give {2, 1,
  // 6, 4}, and cutting that with the clip {3, 0, 6, 2} leaves {3, 1, 6, 2} in out.
  FillClippedRect(s.Get(), 2, 1, out, Letter('x'), TRect{3, 0, 6, 2}, 3, 4);
  EXPECT_EQ(out, (TRect{3, 1, 6, 2}));
  EXPECT_EQ(s->Rows[1], "F..xxx");
  // Transparent colours draw nothing and leave the rectangle alone.
  out = TRect{9, 9, 9, 9};
  FillClippedRect(s.Get(), 0, 0, out, 0x00FFFFFFu | 'y', TRect{0, 0, 6, 4}, 4, 6);
  EXPECT_EQ(out, (TRect{9, 9, 9, 9}));
  EXPECT_EQ(s->Picture().find('y'), std::string::npos);
  // Focus outlines tile each edge from the rectangle's corner.
  DrawFocusOutline(s.Get(), TRect{1, 1, 5, 4}, TRect{0, 0, 4, 6}, nullptr);
  ASSERT_EQ(s->Tiles.size(), 3u);  // the right edge lies outside the clip
  // Top and bottom edges come first and own the corners; the left edge covers just the row between
  // them, so no pixel is tiled twice.
  EXPECT_EQ(s->Tiles[0].Clip, (TRect{1, 1, 4, 2}));
  EXPECT_EQ(s->Tiles[1].Clip, (TRect{1, 3, 4, 4}));
  EXPECT_EQ(s->Tiles[2].Clip, (TRect{1, 2, 2, 3}));
  // One origin for all edges keeps the pattern in step around the corners, even where the clip
  // cuts an edge short.
  for (const auto& t : s->Tiles) EXPECT_EQ(t.Origin, (TPoint{1, 1}));
}

TEST(VectorDraw, CheckBoxOfThirteenPixelsDrawsDesignUnitsOneToOne) {
  TRef<TControlStyles> styles = MakeRef<TControlStyles>();
  // The colours set here all differ, so a wrong pixel shows which region was painted in its place.
  styles->ShadowColor = 0xFF808080u;
  styles->HighlightEdgeColor = 0xFFFFFFFFu;
  styles->FaceColor = 0xFFD4D0C8u;
  styles->WindowColor = 0xFFF0F0F0u;
  styles->DarkShadowColor = 0xFF404040u;
  styles->WindowFont.TextColor = TRgbColor{0x10, 0x20, 0x30};
  // TRgbColor lists blue, green, red, so {0x10, 0x20, 0x30} reads as 0x302010 once it is an ARGB
  // value.
  const TArgbColor ink = 0xFF302010u;
  struct Pixel {
    int32_t X;
    int32_t Y;
    TArgbColor Colour;
  };
  struct Case {
    const char* Name;
    bool Enabled;
    uint8_t Mark;
    std::vector<Pixel> Pixels;
  };
  // Disabling swaps colours but not shapes: the window area takes the face colour and the square
  // mark the shadow colour. The square covers pixels 3 to 9, hence the probes at 2 and 10 just
  // outside it.
  const Case cases[] = {
      {"empty", true, kCheckMarkNone,
       {{5, 0, 0xFF808080u}, {0, 5, 0xFF808080u}, {12, 5, 0xFFFFFFFFu}, {5, 12, 0xFFFFFFFFu}, {1, 5, 0xFFD4D0C8u},
        {5, 1, 0xFFD4D0C8u}, {11, 6, 0xFFD4D0C8u}, {2, 2, 0xFFF0F0F0u}, {6, 6, 0xFFF0F0F0u}, {10, 10, 0xFFF0F0F0u}}},
      {"disabled", false, kCheckMarkNone, {{6, 6, 0xFFD4D0C8u}, {5, 0, 0xFF808080u}}},
      {"square", true, kCheckMarkSquare, {{3, 3, 0xFF404040u}, {9, 9, 0xFF404040u}, {2, 6, 0xFFF0F0F0u},
                                          {10, 6, 0xFFF0F0F0u}}},
      {"square disabled", false, kCheckMarkSquare, {{6, 6, 0xFF808080u}, {2, 6, 0xFFD4D0C8u}}},
      {"check", true, kCheckMarkCheck, {{5, 8, ink}, {9, 9, 0xFFF0F0F0u}, {3, 3, 0xFFF0F0F0u}}},
  };
  for (const Case& c : cases) {
    TDirectBitmap* glyph = DrawCheckBoxGlyph(styles.Get(), 13, 13, c.Enabled, c.Mark);
    ASSERT_NE(glyph, nullptr) << c.Name;
    EXPECT_EQ(glyph->Width(), 13);
    for (const Pixel& p : c.Pixels) EXPECT_EQ(glyph->Row32(p.Y)[p.X], p.Colour) << c.Name << " at " << p.X << "," << p.Y;
    if (c.Mark == kCheckMarkCheck) {
      // Red runs from 0xF0 (window) to 0x30 (ink). With linear blending, a value below 0x80 needs
      // more than 112/192, about 58%, of ink. The zero colours in this list are not used.
      for (const Pixel& p : {Pixel{8, 5, 0}, Pixel{3, 6, 0}, Pixel{9, 4, 0}})  // mostly covered stroke pixels
        EXPECT_LT((glyph->Row32(p.Y)[p.X] >> 16) & 255, 0x80u) << c.Name << " at " << p.X << "," << p.Y;
    }
    for (int32_t y = 0; y < 13; ++y)
      for (int32_t x = 0; x < 13; ++x) EXPECT_EQ(glyph->Row32(y)[x] >> 24, 255u) << c.Name << " opaque at " << x << "," << y;
    glyph->Free();
  }
  // Twice the size, the same design: the window square starts at 4.
  TDirectBitmap* big = DrawCheckBoxGlyph(styles.Get(), 26, 26, true, kCheckMarkNone);
  // At two pixels per unit, pixel 4 is design unit 2, where the window area begins; row 3 is still
  // in the face ring of unit 1, and column 0 in the shadow edge.
  EXPECT_EQ(big->Row32(4)[4], 0xFFF0F0F0u);
  EXPECT_EQ(big->Row32(3)[12], 0xFFD4D0C8u);
  EXPECT_EQ(big->Row32(12)[0], 0xFF808080u);
  big->Free();
  // No glyph is held any more at this point. Later tests draw glyphs again, so drawing has to work
  // after this call too.
  FinalizeCtrlVectorDraw();
}

TEST(VectorDraw, RadioGlyphIsConcentricRingsOnTransparency) {
  TRef<TControlStyles> styles = MakeRef<TControlStyles>();
  styles->DarkShadowColor = 0xFF404040u;
  styles->WindowColor = 0xFFFFFFFFu;
  styles->FaceColor = 0xFFD4D0C8u;
  styles->ShadowColor = 0xFF808080u;
  styles->WindowFont.TextColor = TRgbColor{0, 0, 0};
  struct Case {
    bool Enabled;
    bool Checked;
    TArgbColor Centre;
    TArgbColor Ring;  // between the dot and the dark ring
  };
  // An unchecked button has the window colour in both places, which shows that no dot was drawn. A
  // disabled one shows a shadow coloured dot on the face colour.
  const Case cases[] = {
      {true, true, 0xFF000000u, 0xFFFFFFFFu},
      {true, false, 0xFFFFFFFFu, 0xFFFFFFFFu},
      {false, true, 0xFF808080u, 0xFFD4D0C8u},
  };
  for (const Case& c : cases) {
    TDirectBitmap* glyph = DrawRadioGlyph(styles.Get(), 26, 26, c.Enabled, c.Checked);
    // The circles' centre lies near design (300, 285): (300 - 62.5) / 486 * 26 = 12.7 across, 13.3 down.
    EXPECT_EQ(glyph->Row32(13)[12], c.Centre) << c.Enabled << c.Checked;
    // The middle of pixel 7 lies at design x = 7.5 * 486 / 26 + 62.5 = 202.7, left of the dot,
    // which starts near 215.7, and inside the window circle, which starts near 153.2.
    EXPECT_EQ(glyph->Row32(13)[7], c.Ring) << c.Enabled << c.Checked;
    EXPECT_EQ(glyph->Row32(13)[3], 0xFF404040u) << c.Enabled << c.Checked;
    // The outermost ring has a fixed colour that is none of the style colours set above. Alpha is
    // masked off, so only the colour is compared.
    EXPECT_EQ(glyph->Row32(13)[1] & 0xFFFFFFu, 0xFCFAECu) << c.Enabled << c.Checked;
    EXPECT_EQ(glyph->Row32(0)[0] >> 24, 0u) << "corners stay transparent";
    EXPECT_EQ(glyph->Row32(25)[25] >> 24, 0u) << "corners stay transparent";
    glyph->Free();
  }
  FinalizeCtrlVectorDraw();
}

// The glyphs' paths filled by ImageMagick with the same colours and placement.
TEST(VectorDraw, GlyphsMatchImageMagicksRenderingOfTheirPaths) {
  SLM_REQUIRE(test::HaveTools({"convert"}), "ImageMagick missing");
  TRef<TControlStyles> styles = MakeRef<TControlStyles>();
  styles->ShadowColor = 0xFF808080u;
  styles->HighlightEdgeColor = 0xFFFFFFFFu;
  styles->FaceColor = 0xFFD4D0C8u;
  styles->WindowColor = 0xFFF0F0F0u;
  styles->DarkShadowColor = 0xFF404040u;
  styles->WindowFont.TextColor = TRgbColor{0x10, 0x20, 0x30};  // blue, green, red: #302010
  // Builds the convert arguments for one filled path. ImageMagick carries them out in the order
  // given, so a later fill paints over an earlier one.
  auto fill = [](const char* colour, const std::string& transform, const char* path) {
    return std::vector<std::string>{"-fill", colour, "-draw", transform + " path '" + path + "'"};
  };
  // 13 design units fill 26 pixels.
  const std::string box = "scale 2,2";
  // The translation written last acts on the path first: x = 62.5 moves to 0 and x = 548.5 to 26.
  // The two scales differ because the design is 486 wide but 509 high.
  const std::string circle = "scale " + std::to_string(26.0 / 486) + "," + std::to_string(26.0 / 509) + " translate -62.5,-37";
  struct Case {
    const char* Name;
    bool Radio;
    std::vector<std::vector<std::string>> Fills;
  };
  // Fills run from the outside inwards, each covering the middle of what lies below it; another
  // order would hide the inner shapes.
  const Case cases[] = {
      {"check box", false,
       {fill("#808080", box, "M0,0 L13,0 L12,1 L1,1 L1,12 L0,13"), fill("#FFFFFF", box, "M13,0 L13,13 L0,13 L1,12 L12,12 L12,1"),
        fill("#D4D0C8", box, "M1,1 L12,1 L12,12 L1,12"), fill("#F0F0F0", box, "M2,2 L11,2 L11,11 L2,11"),
        fill("#302010", box, "M3,5 L5.5,8 L10,3 L10,5.5 L5.5,10 L3,7.5")}},
      {"radio", true,
       {fill("#FCFAEC", circle,
             "M 548.25549,291.37802 C 548.25549,431.74343 439.55141,545.66315 305.61254,545.66315 C 171.67365,545.66315 "
             "62.969493,431.74343 62.969493,291.37802 C 62.969493,151.01258 171.67365,37.092934 305.61254,37.092934 C "
             "439.55141,37.092934 548.25549,151.01258 548.25549,291.37802 z"),
        fill("#404040", circle,
             "M 497.96332,286.70553 C 497.96332,396.80081 409.98009,486.15321 301.57211,486.15321 C 193.16427,486.15321 "
             "105.18097,396.80081 105.18097,286.70553 C 105.18097,176.61024 193.16427,87.257544 301.57211,87.257544 C "
             "409.98009,87.257544 497.96332,176.61024 497.96332,286.70553 z"),
        fill("#F0F0F0", circle,
             "M 441.85673,283.2971 C 441.85673,366.86279 377.19888,434.68448 297.53113,434.68448 C 217.8634,434.68448 "
             "153.20545,366.86279 153.20545,283.2971 C 153.20545,199.7311 217.8634,131.90939 297.53113,131.90939 C "
             "377.19888,131.90939 441.85673,199.7311 441.85673,283.2971 z"),
        fill("#302010", circle,
             "M 377.01,282.69458 C 377.01,329.39869 340.87334,367.30338 296.34785,367.30338 C 251.82233,367.30338 "
             "215.68566,329.39869 215.68566,282.69458 C 215.68566,235.99019 251.82233,198.08547 296.34785,198.08547 C "
             "340.87334,198.08547 377.01,235.99019 377.01,282.69458 z")}},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    // The radio glyph starts from transparency so that its corners can be compared by alpha; the
    // check box starts opaque.
    std::vector<std::string> args = {"convert", "-size", "26x26", c.Radio ? "xc:none" : "xc:#D4D0C8"};
    for (const auto& f : c.Fills) args.insert(args.end(), f.begin(), f.end());
    const std::string raw = dir / "glyph.rgba";
    args.insert(args.end(), {"-depth", "8", "rgba:" + raw});
    ASSERT_TRUE(test::Run(args)) << c.Name;
    const std::string theirs = test::ReadBytes(raw);
    // The raw file has no header, just four bytes per pixel. The exact size also keeps the pointer
    // reads below within the buffer.
    ASSERT_EQ(theirs.size(), 26u * 26u * 4u) << c.Name;
    // Drawn after the asserts, which leave the test at once when they fail and would otherwise
    // leak this bitmap.
    TDirectBitmap* ours = c.Radio ? DrawRadioGlyph(styles.Get(), 26, 26, true, true)
                                  : DrawCheckBoxGlyph(styles.Get(), 26, 26, true, kCheckMarkCheck);
    // Edges are anti-aliased differently; inside every region (a pixel whose neighbours in
    // ImageMagick's picture all equal it) the colours must agree.
    auto theirsAt = [&](int32_t x, int32_t y) {
      // The file holds red, green, blue, alpha; they are packed as in Row32, so 30 20 10 FF
      // becomes 0xFF302010.
      const uint8_t* q = reinterpret_cast<const uint8_t*>(theirs.data()) + (y * 26 + x) * 4;
      return uint32_t(q[3]) << 24 | uint32_t(q[0]) << 16 | uint32_t(q[1]) << 8 | q[2];
    };
    int32_t interior = 0;
    // The outermost pixels are left out so that the 3 x 3 neighbourhood stays inside the picture.
    for (int32_t y = 1; y < 25; ++y)
      for (int32_t x = 1; x < 25; ++x) {
        const uint32_t q = theirsAt(x, y);
        bool uniform = true;
        for (int32_t dy = -1; dy <= 1; ++dy)
          for (int32_t dx = -1; dx <= 1; ++dx) uniform = uniform && theirsAt(x + dx, y + dy) == q;
        if (!uniform) continue;
        ++interior;
        const uint32_t p = ours->Row32(y)[x];
        EXPECT_EQ(p >> 24, q >> 24) << c.Name << " alpha at " << x << "," << y;
        // A fully transparent pixel has no visible colour, so just its alpha has to agree.
        if (q >> 24) { EXPECT_EQ(p & 0xFFFFFF, q & 0xFFFFFF) << c.Name << " at " << x << "," << y; }
      }
    // Without a lower bound the comparison would pass even if no pixel had counted as interior.
    EXPECT_GT(interior, c.Radio ? 40 : 100) << c.Name;  // 50 and 120 here
    ours->Free();
  }
  FinalizeCtrlVectorDraw();
}

}  // namespace
}  // namespace slm
