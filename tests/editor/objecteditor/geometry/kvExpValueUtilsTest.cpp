/*
 * Checks an exponential scale that maps a position between 0 and a length to a value between two
 * bounds, and back again. Init takes the length, the value at the far end, the value at position 0
 * and the exponent, and comes before any conversion. The text conversions apply the same mapping
 * to typed strings, and their output can depend on the shared decimal separator in LocalFormats().
 */
#include "editor/objecteditor/geometry/kvExpValueUtils.h"

#include <gtest/gtest.h>

#include <cmath>

#include "editor/objecteditor/ObjectEditorTestSupport.h"
#include "foundation/locale/kvLocal.h"

namespace slm {
namespace {

TEST(ExpValueScale, EndsMapToTheBoundsAndPositionsRoundTrip) {
  TExpValueScale scale;
  scale.Init(1000, 500, 0.5, 4);
  EXPECT_NEAR(scale.ToValue(0), 0.5, 1e-12);
  EXPECT_NEAR(scale.ToValue(1000), 500, 1e-9);
  // Halfway is far below the mean: (e^2 - 1) / (e^4 - 1) of the span.
  EXPECT_NEAR(scale.ToValue(500), 0.5 + 499.5 * (std::exp(2.0) - 1) / (std::exp(4.0) - 1), 1e-9);
  for (double x : {0.0, 0.25, 17.0, 500.0, 999.9, 1000.0}) EXPECT_NEAR(scale.ToPosition(scale.ToValue(x)), x, 1e-9) << x;

  TExpValueScale falling;
  falling.Init(10, -3, 7, -2);  // a negative exponent and bounds given high to low
  EXPECT_NEAR(falling.ToValue(0), 7, 1e-12);
  EXPECT_NEAR(falling.ToValue(10), -3, 1e-9);
  for (double x : {0.0, 3.3, 10.0}) EXPECT_NEAR(falling.ToPosition(falling.ToValue(x)), x, 1e-9) << x;
}

TEST(ExpValueScale, EmptyRangesAreRefused) {
  TExpValueScale scale;
  EXPECT_FALSE(test::AssertionOf([&] { scale.Init(0, 10, 0, 1); }).empty());
  // A zero exponent would make the divisor e^0 - 1 zero. The last case shows that bounds only 1e-8
  // apart already count as equal.
  EXPECT_FALSE(test::AssertionOf([&] { scale.Init(10, 10, 0, 0); }).empty());
  EXPECT_FALSE(test::AssertionOf([&] { scale.Init(10, 5, 5, 1); }).empty());
  EXPECT_FALSE(test::AssertionOf([&] { scale.Init(10, 5, 5.00000001, 1); }).empty());
}

TEST(ExpValueScale, TextsUseTheCrossedDecimalCounts) {
  TExpValueScale scale;
  scale.Init(100, 100, 0, 1);
  const char16_t saved = LocalFormats().DecimalSeparator;
  LocalFormats().DecimalSeparator = u',';
  struct Case {
    const char16_t* Position;
    const char16_t* Value;
  };
  // Values written with the position count (1) and the interface's separator.
  const Case toValue[] = {{u"100", u"100,0"}, {u"0", u"0,0"}, {u"abc", u"0,0"}, {u"50,0", u"37,8"}, {u" 50.0 ", u"37,8"}};
  // Unreadable text counts as position 0, and outer blanks and either separator are accepted.
  // Position 50 gives 100 * (e^0.5 - 1) / (e - 1) = 37.75, written as 37,8.
  for (const Case& c : toValue) {
    std::u16string out;
    scale.PositionTextToValueText(c.Position, out);
    EXPECT_EQ(out, c.Value) << std::string(c.Position, c.Position + std::char_traits<char16_t>::length(c.Position));
  }
  // The EXPECT checks above do not leave the test on failure, so the shared separator is still put
  // back for later tests.
  LocalFormats().DecimalSeparator = saved;
  // Positions written with the value count (7) and ".".
  std::u16string out;
  scale.ValueTextToPositionText(u"100", out);
  EXPECT_EQ(out, u"100.0000000");
  scale.ValueTextToPositionText(u"no number", out);
  EXPECT_EQ(out, u"0.0000000");
  scale.SetDecimals(0, 2);
  scale.ValueTextToPositionText(u"37,754", out);
  EXPECT_EQ(out, u"50.00");
}

}  // namespace
}  // namespace slm
