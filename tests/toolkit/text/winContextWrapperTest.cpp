/*
 * Exercises a reference-counted object that selects its font and colours into a text context
 * between BeginUse and EndUse. The first BeginUse selects them, nested calls on the same context
 * only raise a count, and the last EndUse hands the context its former font back. SetFont may come
 * inside or outside such a pass, and the tests check that it touches only what differs. The
 * expected metrics come from GetFontMetricsOf, asked about the same parameters. Calls out of order
 * must throw EAbort and leave the current pass as it was.
 */
#include "toolkit/text/winContextWrapper.h"

#include <gtest/gtest.h>

#include "platform/text/PlatformText.h"
#include "support/TestSupport.h"
#include "foundation/core/kxExceptions.h"
#include "toolkit/text/winFontUtils.h"

namespace slm {
namespace {

// Both colours have the same type, so mind the order: text colour first, then background. The
// SetFont cases pass a plain 0 or 1 as the mode while their base uses kFontBackOpaque; the rows
// that expect no colour change depend on 0 being that same mode.
TFontParams Params(const std::u16string& name, float size, uint8_t style, TRgbColor text, TRgbColor back,
                   uint8_t mode) {
  TFontParams p;
  p.Name = name;
  p.Size = size;
  p.Style = style;
  p.TextColor = text;
  p.BackColor = back;
  p.BackMode = mode;
  return p;
}

// A context that holds a font of its own before the pass.
struct TForeignDC {
  TTextDC DC;
  TFontHandle Own;
  TForeignDC() {
    Own = CreateFontHandle(u"DejaVu Serif", 96, 0, 30);
    DC.Font = Own;
    // A marker that is deliberately not the real face name. It shows that the recorded parameters
    // are put back along with the handle.
    DC.SelectedParams.Name = u"Own";
    DC.TextColor = TRgbColor{1, 2, 3};
  }
};

TEST(WinContextWrapper, StartsWithTahomaTenPointsWindowColours) {
  TRef<TWinContextWrapper> w = MakeRef<TWinContextWrapper>();
  EXPECT_EQ(w->Font().Name, u"Tahoma");
  EXPECT_EQ(w->Font().Size, 10);
  EXPECT_EQ(w->Font().Style, 0);
  EXPECT_EQ(w->Font().TextColor, (TRgbColor{0, 0, 0}));
  EXPECT_EQ(w->Font().BackColor, (TRgbColor{255, 255, 255}));
  EXPECT_EQ(w->Font().BackMode, kFontBackOpaque);
  EXPECT_EQ(w->DpiX(), 96);
  EXPECT_EQ(w->DpiY(), 96);
  EXPECT_EQ(w->UseCount(), 0);
  EXPECT_EQ(w->DC(), nullptr);
}

// The use count goes 1, 2, 1, 0 here, and the context's own font may return only at 0. The default
// 10 points at 96 dpi are 10 * 96 / 72 = 13.33, hence the 13 pixels expected of the request.
TEST(WinContextWrapper, NestedPassesKeepTheFontSelectedUntilTheLastEnd) {
  TRef<TWinContextWrapper> w = MakeRef<TWinContextWrapper>();
  TForeignDC f;
  w->BeginUse(&f.DC);
  const TFontHandle selected = f.DC.Font;
  ASSERT_TRUE(selected);
  EXPECT_NE(selected, f.Own);
  EXPECT_EQ(f.DC.SelectedParams.Name, u"Tahoma");
  EXPECT_EQ(f.DC.TextColor, (TRgbColor{0, 0, 0}));
  EXPECT_FALSE(f.DC.Transparent);
  EXPECT_EQ(f.DC.BackColor, (TRgbColor{255, 255, 255}));
  // Tahoma falls back to another face here; its 10 points are 13 pixels all the same.
  EXPECT_EQ(selected->Request().PixelSize, 13);

  w->BeginUse(&f.DC);
  EXPECT_EQ(w->UseCount(), 2);
  w->EndUse();
  EXPECT_EQ(f.DC.Font, selected);
  EXPECT_EQ(w->DC(), &f.DC);
  w->EndUse();
  EXPECT_EQ(f.DC.Font, f.Own);
  EXPECT_EQ(f.DC.SelectedParams.Name, u"Own");
  EXPECT_EQ(w->DC(), nullptr);

  // The next pass selects the very same font again: nothing was recreated.
  w->BeginUse(&f.DC);
  EXPECT_EQ(f.DC.Font, selected);
  w->EndUse();
}

TEST(WinContextWrapper, MetricsOfTheSelectedFont) {
  TRef<TWinContextWrapper> w = MakeRef<TWinContextWrapper>();
  const TFontParams params = Params(u"Liberation Sans", 24, 0, {}, {}, 0);
  w->SetFont(params);
  TTextDC dc;
  w->BeginUse(&dc);
  int32_t ascent = 0, descent = 0, height = 0;
  // Metrics are read while the font is still selected; without a pass this call throws, as
  // MisuseIsAnAssertion shows.
  w->GetTextMetrics(ascent, descent, height);
  w->EndUse();
  TFontMetrics expected;
  GetFontMetricsOf(params, expected);
  EXPECT_EQ(ascent, expected.Ascent);
  EXPECT_EQ(descent, expected.Descent);
  EXPECT_EQ(height, expected.Height);
  // The 24 is in points and the height in pixels: the em alone is 24 * 96 / 72 = 32 pixels at 96
  // dpi.
  EXPECT_GT(height, 24);
}

// Each row runs twice, once with SetFont called during a pass and once between two passes. NewFont
// and NewColours say what must change relative to the base parameters.
TEST(WinContextWrapper, SetFontChangesOnlyWhatDiffers) {
  const TFontParams base = Params(u"Liberation Sans", 12, 0, {10, 20, 30}, {200, 210, 220}, kFontBackOpaque);
  struct TCase {
    const char* What;
    TFontParams Next;
    bool NewFont;
    bool NewColours;
  } cases[] = {
      {"same params", base, false, false},
      {"bigger", Params(u"Liberation Sans", 20, 0, {10, 20, 30}, {200, 210, 220}, 0), true, false},
      {"bold", Params(u"Liberation Sans", 12, kFontBold, {10, 20, 30}, {200, 210, 220}, 0), true, false},
      {"other face", Params(u"Liberation Serif", 12, 0, {10, 20, 30}, {200, 210, 220}, 0), true, false},
      {"text colour", Params(u"Liberation Sans", 12, 0, {99, 20, 30}, {200, 210, 220}, 0), false, true},
      {"transparent", Params(u"Liberation Sans", 12, 0, {10, 20, 30}, {200, 210, 220}, 1), false, true},
      {"bigger and red", Params(u"Liberation Sans", 20, 0, {0, 0, 255}, {200, 210, 220}, 0), true, true},
  };
  for (const TCase& c : cases) {
    for (bool inUse : {true, false}) {
      SCOPED_TRACE(std::string(c.What) + (inUse ? " in use" : " not in use"));
      TRef<TWinContextWrapper> w = MakeRef<TWinContextWrapper>();
      w->SetFont(base);
      TForeignDC f;
      w->BeginUse(&f.DC);
      const TFontHandle before = f.DC.Font;
      f.DC.TextColor = TRgbColor{7, 7, 7};  // only a colour change may touch it again
      // Outside a pass SetFont has no context to write to, so its effect is seen only after the
      // BeginUse that follows it. Either way a pass is open again by the time of the checks.
      if (!inUse) w->EndUse();
      w->SetFont(c.Next);
      if (!inUse) w->BeginUse(&f.DC);
      // Handles are compared, not parameters. With an unchanged font the same handle must come
      // back, even after an EndUse and a new BeginUse.
      EXPECT_EQ(f.DC.Font != before, c.NewFont);
      if (c.NewFont) {
        TFontMetrics expected;
        GetFontMetricsOf(c.Next, expected);
        int32_t a = 0, d = 0, h = 0;
        w->GetTextMetrics(a, d, h);
        EXPECT_EQ(h, expected.Height);
        EXPECT_EQ(f.DC.Font->Match().Bold, (c.Next.Style & kFontBold) != 0);
      }
      // A fresh BeginUse writes the colours whatever changed, so the 7, 7, 7 marker survives only
      // when SetFont ran during the pass and the colours were equal. The row "bigger" keeps the
      // marker in use and loses it when not in use.
      if (c.NewColours || !inUse) {
        EXPECT_EQ(f.DC.TextColor, c.Next.TextColor);
        EXPECT_EQ(f.DC.Transparent, c.Next.BackMode != 0);
      } else {
        EXPECT_EQ(f.DC.TextColor, (TRgbColor{7, 7, 7}));
      }
      EXPECT_TRUE(SameFontParams(w->Font(), c.Next));
      w->EndUse();
      EXPECT_EQ(f.DC.Font, f.Own);  // the context gets its own font back
    }
  }
}

TEST(WinContextWrapper, MisuseIsAnAssertion) {
  // Collects the assertion reports raised below, so that the last check can look for them.
  test::CaptureReports capture;
  TRef<TWinContextWrapper> w = MakeRef<TWinContextWrapper>();
  int32_t a = 0, d = 0, h = 0;
  EXPECT_THROW(w->EndUse(), EAbort);
  EXPECT_THROW(w->GetTextMetrics(a, d, h), EAbort);
  TTextDC one, other;
  w->BeginUse(&one);
  // Nesting is allowed only on the same context. The refused call must leave the count at 1 and
  // the first context in place, or the EndUse below would not balance.
  EXPECT_THROW(w->BeginUse(&other), EAbort);
  EXPECT_EQ(w->UseCount(), 1);
  EXPECT_EQ(w->DC(), &one);
  // A face name longer than a face name holds (from a document) is cut, not refused.
  const TFontHandle selected = one.Font;
  EXPECT_NO_THROW(w->SetFont(Params(std::u16string(40, u'x'), 12, 0, {}, {}, 0)));
  EXPECT_NE(one.Font, selected);
  EXPECT_NE(one.Font, nullptr);
  w->EndUse();
  // This context had no font before the pass, so giving back its former font means null.
  EXPECT_EQ(one.Font, nullptr);
  EXPECT_FALSE(capture.DebugLines().empty() && capture.Boxes().empty());
}

// Free is called with the count still at 2. It must restore the context at once rather than wait
// for the two missing EndUse calls. A raw pointer is used because the test ends the object's life
// itself, and nothing may be called on it afterwards.
TEST(WinContextWrapper, FreeingDuringAPassGivesTheContextItsFontBack) {
  TForeignDC f;
  TWinContextWrapper* w = New<TWinContextWrapper>();
  w->BeginUse(&f.DC);
  w->BeginUse(&f.DC);
  w->Free();
  EXPECT_EQ(f.DC.Font, f.Own);
  EXPECT_EQ(f.DC.SelectedParams.Name, u"Own");
}

}  // namespace
}  // namespace slm
