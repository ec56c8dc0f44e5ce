// The envelope point list: order, insertion and deletion at the edges, the pixel mapping, and what
// its drawing puts into a bitmap (level runs beyond the ends, markers red above the maximum, the
// segments that lead into and out of a drawn middle range).
#include "editor/timeline/sound/kvGraphPointList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/pixels/kvBitmap.h"

namespace slm {
namespace {

// Points is storage whose size is the capacity, so only its first Count() entries are points;
// after three appends it already holds 16. The copy stops at Count() so that spare entries stay
// out of the comparisons.
std::vector<TGraphPoint> PointsOf(const TGraphPointList* list) {
  return {list->Points.begin(), list->Points.begin() + list->Count()};
}

TRef<TDirectBitmap> BlankBitmap(int32_t w, int32_t h) {
  EnsurePixelFormats();
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(w, h, FormatA8R8G8B8));
  // Filling with 0 gives each pixel a zero alpha, the state IsPainted takes as untouched; without
  // it the checks for unpainted pixels would mean nothing.
  bitmap->FillRect(TRect{0, 0, w, h}, 0);
  return bitmap;
}

uint32_t PixelOf(TDirectBitmap* b, int32_t x, int32_t y) { return b->Row32(y)[x]; }
bool IsPainted(TDirectBitmap* b, int32_t x, int32_t y) { return (PixelOf(b, x, y) >> 24) != 0; }

TEST(GraphPointList, SortOrdersByTimeAndClearsTheFlag) {
  auto list = MakeRef<TGraphPointList>();
  list->Add(10, 1);
  EXPECT_FALSE(list->Unsorted) << "one point is in order";
  list->Add(5, 2);
  EXPECT_TRUE(list->Unsorted);
  list->Add(20, 3);
  EXPECT_TRUE(list->Unsorted) << "the flag stays until Sort";
  list->Sort();
  EXPECT_FALSE(list->Unsorted);
  EXPECT_EQ(PointsOf(list.Get()), (std::vector<TGraphPoint>{{5, 2}, {10, 1}, {20, 3}}));
  EXPECT_EQ(list->Points.size(), 16u) << "capacity 16 at the first append";
  // Three points plus 14 make 17, one more than the first capacity, so the last of these appends
  // has to grow the storage.
  for (int32_t i = 0; i < 14; ++i) list->Add(100 + i, 0);
  EXPECT_EQ(list->Points.size(), 32u) << "doubled when full";
  EXPECT_EQ(list->Count(), 17);
}

TEST(GraphPointList, InsertAndDeleteTakeOnlyIndexesInRange) {
  auto list = MakeRef<TGraphPointList>();
  EXPECT_TRUE(list->Insert(0, 1, 10)) << "insert into an empty list";
  EXPECT_TRUE(list->Insert(1, 3, 30)) << "index Count appends";
  EXPECT_TRUE(list->Insert(1, 2, 20));
  // The list holds three points here, so 3 would still append and 4 is the first index refused.
  EXPECT_FALSE(list->Insert(4, 9, 9));
  EXPECT_FALSE(list->Insert(-1, 9, 9));
  EXPECT_EQ(PointsOf(list.Get()), (std::vector<TGraphPoint>{{1, 10}, {2, 20}, {3, 30}}));
  // Delete has a tighter range than Insert: index Count is a valid place to insert but names no
  // point to delete.
  EXPECT_FALSE(list->Delete(3)) << "index Count";
  EXPECT_FALSE(list->Delete(-1));
  EXPECT_TRUE(list->Delete(0));
  EXPECT_EQ(PointsOf(list.Get()), (std::vector<TGraphPoint>{{2, 20}, {3, 30}}));
  EXPECT_FALSE(list->SetPoint(1, 3, 30)) << "unchanged";
  EXPECT_TRUE(list->SetPoint(1, 3, 31));
}

TEST(GraphPointList, PixelsFollowTheScalesAndStopAtTheMaximum) {
  auto list = MakeRef<TGraphPointList>();
  list->ScaleX = 0.5;
  list->ScaleY = 0.001;
  list->Add(100, 65536);
  list->Add(200, 200000);
  struct Case {
    int32_t Index;
    float X, Y;
  };
  // X is time times ScaleX less the second argument, Y the third argument less value times ScaleY.
  // Point 1 has the value 200000, which is cut to 131072 before scaling, hence 131.072 and not
  // 200. An index outside the list gives (0, 0).
  const Case cases[] = {{0, 50 - 7, 100 - 65.536f}, {1, 100 - 7, 100 - 131.072f}, {2, 0, 0}, {-1, 0, 0}};
  for (const Case& c : cases) {
    const TFloatPoint p = list->GetPixel(c.Index, 7, 100);
    EXPECT_FLOAT_EQ(p.X, c.X) << "point " << c.Index;
    EXPECT_FLOAT_EQ(p.Y, c.Y) << "point " << c.Index;
  }
  EXPECT_EQ(list->ClampValue(200000), 131072);
}

TEST(GraphPointList, DrawsLevelBeyondTheEndsAndMarksValuesAboveTheMaximumRed) {
  auto list = MakeRef<TGraphPointList>();
  list->ScaleY = 10.0 / 65536;  // unity 10 pixels above the base
  list->FillColour = 0xFF00FF00u;
  list->Add(20, 65536);
  list->Add(40, 200000);  // drawn at 20 pixels
  TRef<TDirectBitmap> b = BlankBitmap(60, 40);
  // Base 30.5 less 10 and 20 pixels puts the two levels at 20.5 and 10.5, the centres of rows 20
  // and 10 that the checks below read. On a whole-numbered base the line would straddle two rows
  // and its colour would be blended.
  list->Draw(b.Get(), 0, 1, 30.5, 0);  // lines on pixel centres
  // Level to the left of the first point at its height, to the right of the last at its height.
  EXPECT_EQ(PixelOf(b.Get(), 5, 20) & 0x00FFFFFFu, 0xFFA064u) << "the line runs level in from the left";
  EXPECT_EQ(PixelOf(b.Get(), 55, 10) & 0x00FFFFFFu, 0xFFA064u) << "the line runs level out to the right";
  EXPECT_EQ(PixelOf(b.Get(), 5, 25), 0xFF00FF00u) << "filled under the line";
  EXPECT_FALSE(IsPainted(b.Get(), 5, 35)) << "nothing below the base";
  EXPECT_FALSE(IsPainted(b.Get(), 5, 15)) << "nothing above the line";
  EXPECT_EQ(PixelOf(b.Get(), 20, 20), 0xFF0000FFu) << "a marker in the point colour";
  EXPECT_EQ(PixelOf(b.Get(), 40, 10), 0xFFFF0000u) << "a value above the maximum is marked red";
}

TEST(GraphPointList, AMiddleRangeDrawsTheSegmentsLeadingInAndOut) {
  auto list = MakeRef<TGraphPointList>();
  list->ScaleY = 1;
  // The value 10 above base 25 puts the line in row 15, and a radius of 4 lets a marker reach row
  // 11. The line does not reach that row, so paint there can only come from a marker.
  list->PointRadius = 4;
  const int32_t xs[] = {0, 20, 40, 60, 80};
  for (int32_t x : xs) list->Add(x, 10);
  TRef<TDirectBitmap> b = BlankBitmap(100, 30);
  // First and last are both point 2, at x 40. The checks read the middle of each segment: 30 and
  // 50 lie next to the drawn point, 10 and 70 one segment further out.
  list->Draw(b.Get(), 2, 2, 25, 0);
  EXPECT_TRUE(IsPainted(b.Get(), 30, 15)) << "segment from point 1";
  EXPECT_TRUE(IsPainted(b.Get(), 50, 15)) << "segment to point 3";
  EXPECT_FALSE(IsPainted(b.Get(), 10, 15)) << "segment 0-1 is not drawn";
  EXPECT_FALSE(IsPainted(b.Get(), 70, 15)) << "segment 3-4 is not drawn";
  EXPECT_EQ(PixelOf(b.Get(), 40, 15), 0xFF0000FFu) << "the drawn point has a marker";
  EXPECT_TRUE(IsPainted(b.Get(), 38, 11)) << "the drawn point's marker";
  EXPECT_FALSE(IsPainted(b.Get(), 18, 11)) << "no marker on the point before";
  TRef<TDirectBitmap> none = BlankBitmap(10, 10);
  list->Draw(none.Get(), 3, 2, 5, 0);
  EXPECT_FALSE(IsPainted(none.Get(), 5, 5)) << "last before first draws nothing";
}

}  // namespace
}  // namespace slm
