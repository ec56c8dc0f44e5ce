#include "editor/objecteditor/view/kvSlmSlideView3D.h"

#include <gtest/gtest.h>

#include "editor/objecteditor/ObjectEditorTestSupport.h"

#include <limits>
#include <string>

namespace slm {
namespace {

using test::Narrow;

TEST(ScalePercent, ZoomsAreWrittenWithAtMostTwoDecimals) {
  struct Case {
    double Value;
    const char16_t* Text;
  };
  const Case cases[] = {
      {150, u"150"},      {12.5, u"12,5"},    {33.333, u"33,33"},   {4, u"5"},       {100000, u"10000"},
      {10, u"10"},        {51.24, u"51,24"},  {99.999, u"100"},     {5.005, u"5"},   {std::numeric_limits<double>::quiet_NaN(), u"5"},
      {-20, u"5"},        {1000.1, u"1000,1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Narrow(FormatScalePercent(c.Value)), Narrow(c.Text)) << c.Value;
}

TEST(ScalePercent, TypedZoomsAreReadAndHeldInRange) {
  struct Case {
    const char16_t* Text;
    double Value;
  };
  const Case cases[] = {
      {u"75%", 75},  {u"abc", 0},    {u"1,5", 5},      {u"12,5", 12.5},  {u"12.5%", 12.5}, {u"20000", 10000},
      {u"0", 0},     {u"-5", 0},     {u"", 0},         {u"%", 0},        {u"50%%", 0},     {u"1,5,0", 0},
      {u"33,33", 33.33},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ParseScalePercent(c.Text), c.Value) << Narrow(c.Text);
  // What is written reads back.
  for (double v : {5.0, 12.5, 33.33, 150.0, 10000.0}) EXPECT_DOUBLE_EQ(ParseScalePercent(FormatScalePercent(v)), v) << v;
}

}  // namespace
}  // namespace slm
