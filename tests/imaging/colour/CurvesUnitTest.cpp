/*
 * Checks the 256-level table that TCurvesData builds from presets, from a stream of points and
 * from a store of integer keys. ReferenceTable computes a second table from the same points in
 * plain doubles, and the curve is compared with it level by level. StreamForm makes the bytes for
 * the stream reads, while ReadKey and WriteKey put a std::map behind the void pointer that the ini
 * methods pass through. The failure cases first load a preset, so a curve that fails to read has
 * older contents to lose.
 */
#include "imaging/colour/CurvesUnit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/streams/kvStream.h"

namespace slm {
namespace {

using TPoints = std::vector<std::pair<int, int>>;

// The table by the plain Catmull-Rom formula evaluated at t = step / 1000, ends repeated: the
// forward differences of the curve must land on the same levels within one.
std::vector<int> ReferenceTable(const TPoints& p) {
  // Identity is the fallback for a column that no sample lands on. The points must not be empty,
  // since front() and back() are read below.
  std::vector<int> table(256);
  for (int i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = i;
  const size_t n = p.size();
  for (size_t j = 0; j + 1 < n; ++j) {
    // With the two points 0 and 255 the controls become 0, 0, 255, 255, which gives 127.5 at t =
    // 0.5.
    const auto& p0 = p[j == 0 ? 0 : j - 1];
    const auto& p1 = p[j];
    const auto& p2 = p[j + 1];
    const auto& p3 = p[j + 2 < n ? j + 2 : j + 1];
    // The polynomial gives b at t = 0 and c at t = 1, so neighbouring segments meet in their
    // shared point.
    auto at = [](double a, double b, double c, double d, double t) {
      return 0.5 * (2 * b + (c - a) * t + (2 * a - 5 * b + 4 * c - d) * t * t + (3 * b - a - 3 * c + d) * t * t * t);
    };
    // When several samples round to the same column, the last one written stays.
    for (int step = 0; step <= 1000; ++step) {
      const double t = step / 1000.0;
      // The spline can overshoot its points, so x is clamped before it serves as an index and y
      // before it is stored as a level.
      const int x = static_cast<int>(std::clamp(std::nearbyint(at(p0.first, p1.first, p2.first, p3.first, t)), 0.0, 255.0));
      const int y = static_cast<int>(std::clamp(std::nearbyint(at(p0.second, p1.second, p2.second, p3.second, t)), 0.0, 255.0));
      table[static_cast<size_t>(x)] = y;
    }
  }
  // Columns outside the points stay flat at the end levels. Cove - Deep starts at x = 1 and ends
  // at x = 192, so column 0 gets 63 and columns 192 to 255 get 255.
  for (int i = 0; i < p.front().first; ++i) table[static_cast<size_t>(i)] = p.front().second;
  for (int i = p.back().first; i < 256; ++i) table[static_cast<size_t>(i)] = p.back().second;
  // Written last, so that a nearby sample rounded into the same column cannot replace the exact
  // level of a point.
  for (const auto& [x, y] : p) table[static_cast<size_t>(x)] = y;
  return table;
}

TEST(CurvesData, PresetsFollowTheSplineThroughTheirPoints) {
  struct Case {
    int Index;
    const char* Name;
    TPoints Points;
  };
  const Case cases[] = {
      {0, "Linear", {{0, 0}, {255, 255}}},
      {1, "Cone", {{0, 0}, {128, 255}, {255, 0}}},
      {3, "Cove - Deep", {{1, 63}, {148, 110}, {192, 255}}},
      {5, "Gaussian", {{0, 0}, {63, 11}, {113, 63}, {146, 194}, {191, 241}, {255, 255}}},
      {8, "Ring - Double", {{0, 0}, {48, 255}, {105, 0}, {158, 253}, {214, 1}, {255, 255}}},
      {9, "Tooth", {{0, 0}, {64, 127}, {128, 1}, {193, 127}, {255, 0}}},
  };
  for (const Case& c : cases) {
    TCurvesData curve;
    curve.LoadPreset(c.Index);
    EXPECT_EQ(curve.PresetIndex, c.Index);
    EXPECT_EQ(curve.Name, c.Name);
    // PointCount leaves out the first and last point: Cone has three points and reports 1.
    EXPECT_EQ(curve.PointCount(), static_cast<int32_t>(c.Points.size()) - 2);
    const std::vector<int> ref = ReferenceTable(c.Points);
    for (int level = 0; level < 256; ++level)
      EXPECT_NEAR(curve.GetValue(level), ref[static_cast<size_t>(level)], 1) << c.Name << " level " << level;
    // The tolerance of one ends at the points themselves, where the level must be exact.
    for (const auto& [x, y] : c.Points) EXPECT_EQ(curve.GetValue(x), y) << c.Name;
  }
  TCurvesData linear;
  linear.LoadPreset(0);
  for (int level = 0; level < 256; ++level) EXPECT_EQ(linear.Table[level], level);
  TCurvesData deep;
  deep.LoadPreset(3);
  EXPECT_EQ(deep.Table[0], 63);
  for (int level = 192; level < 256; ++level) EXPECT_EQ(deep.Table[level], 255);
  // An unknown index only marks the curve custom.
  deep.LoadPreset(12);
  // Only the index and the name are cleared. The points and table of preset 3 stay, as the 63 at
  // level 0 and the one inner point show.
  EXPECT_EQ(deep.PresetIndex, -1);
  EXPECT_EQ(deep.Name, "");
  EXPECT_EQ(deep.Table[0], 63);
  EXPECT_EQ(deep.PointCount(), 1);
}

TEST(CurvesData, PresetBytesHaveTheStreamForm) {
  const std::string bytes = CurvePresetBytes(1);
  // The name length is stored low byte first, but the count and the coordinates high byte first:
  // 128 is 00 80. The explicit size of 22 keeps the string from ending at its first zero byte.
  const std::string expected = std::string("\x04\0\0\0Cone\0\x03\0\0\0\0\0\x80\0\xFF\0\xFF\0\0", 4 + 4 + 2 + 12);
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(CurvePresetBytes(10), "");
}

// A count of zero or more replaces the true number of points, so the header can disagree with the
// data.
std::string StreamForm(const TPoints& points, int count = -1) {
  std::string out;
  // Two bytes, high one first: 300 becomes 01 2C, so values above 255 can be written for the
  // failure cases.
  auto word = [&out](int v) {
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
  };
  word(count < 0 ? static_cast<int>(points.size()) : count);
  for (const auto& [x, y] : points) {
    word(x);
    word(y);
  }
  return out;
}

TEST(CurvesData, StreamReadsAndFailures) {
  struct Case {
    std::string Bytes;
    bool Ok;
    int Between;  // points kept between the first and the last
  };
  // In the second case the 300 drops both middle points, yet the last point still sets level 255
  // to 30. In the final case 8 bytes hold the count, one whole point and only the x of the next.
  const Case cases[] = {
      {StreamForm({{0, 10}, {100, 200}, {255, 30}}), true, 1},
      {StreamForm({{0, 10}, {100, 300}, {50, 50}, {255, 30}}), true, 0},  // an invalid point and the rest dropped
      {StreamForm({{0, 10}}, 1), false, 0},                               // count below 2
      {StreamForm({{0, 10}, {255, 30}}, 256), false, 0},                  // count above 255
      {StreamForm({{256, 10}, {255, 30}}), false, 0},                     // invalid first point
      {StreamForm({{0, 10}, {255, 300}}), false, 0},                      // invalid last point
      {StreamForm({{0, 10}, {100, 20}, {255, 30}}).substr(0, 8), false, 0},  // cut short
  };
  for (const Case& c : cases) {
    TCurvesData curve;
    curve.LoadPreset(4);
    TStringStream* stream = New<TStringStream>(c.Bytes);
    EXPECT_EQ(curve.LoadFromStream(stream), c.Ok);
    stream->Free();
    EXPECT_EQ(curve.PointCount(), c.Between);
    if (c.Ok) {
      EXPECT_EQ(curve.Table[0], 10);
      EXPECT_EQ(curve.Table[255], 30);
    } else {
      // A failed read leaves the identity curve.
      EXPECT_EQ(curve.FirstPoint.X, 0);
      EXPECT_EQ(curve.LastPoint.Y, 255);
      for (int level = 0; level < 256; ++level) EXPECT_EQ(curve.Table[level], level);
    }
  }
}

using TIniMap = std::map<std::string, int32_t>;

// The document must be a TIniMap. A missing key gives the caller's default and is not added to the
// map.
int32_t ReadKey(void* document, const std::string& section, const std::string& key, int32_t defaultValue) {
  const TIniMap& map = *static_cast<TIniMap*>(document);
  const auto it = map.find(section + "/" + key);
  return it == map.end() ? defaultValue : it->second;
}

void WriteKey(void* document, const std::string& section, const std::string& key, int32_t value) {
  (*static_cast<TIniMap*>(document))[section + "/" + key] = value;
}

TEST(CurvesData, IniFormReadsAndWritesBack) {
  // A preset is stored by its index.
  TCurvesData preset;
  preset.LoadPreset(7);
  TIniMap ini;
  preset.WriteToIni(WriteKey, &ini, "S");
  // Comparing the whole map also proves that no point keys are written beside the count of -1 and
  // the index.
  EXPECT_EQ(ini, (TIniMap{{"S/cdCount", -1}, {"S/cdIndex", 7}}));
  TCurvesData back;
  EXPECT_TRUE(back.ReadFromIni(ReadKey, &ini, "S"));
  EXPECT_EQ(back.PresetIndex, 7);
  EXPECT_EQ(back.Name, "Ring");

  // Explicit points come back as explicit points, not as a preset.
  TIniMap points{{"S/cdCount", 4}, {"S/cd0X", 0},   {"S/cd0Y", 40},  {"S/cd1X", 90},
                 {"S/cd1Y", 170},  {"S/cd2X", 160}, {"S/cd2Y", 60},  {"S/cd3X", 255}, {"S/cd3Y", 220}};
  TCurvesData custom;
  EXPECT_TRUE(custom.ReadFromIni(ReadKey, &points, "S"));
  EXPECT_EQ(custom.PresetIndex, -1);
  // cdCount includes both end points, so 4 stored points leave 2 between them.
  EXPECT_EQ(custom.PointCount(), 2);
  TIniMap written;
  custom.WriteToIni(WriteKey, &written, "S");
  EXPECT_EQ(written, points);
  const std::vector<int> ref = ReferenceTable({{0, 40}, {90, 170}, {160, 60}, {255, 220}});
  for (int level = 0; level < 256; ++level) EXPECT_NEAR(custom.Table[level], ref[static_cast<size_t>(level)], 1);

  // A middle point out of range is dropped with those after it; the table comes from the rest.
  TIniMap bad{{"S/cdCount", 3}, {"S/cd0X", 0}, {"S/cd0Y", 0}, {"S/cd1X", 300}, {"S/cd1Y", 10},
              {"S/cd2X", 255}, {"S/cd2Y", 128}};
  TCurvesData dropped;
  EXPECT_TRUE(dropped.ReadFromIni(ReadKey, &bad, "S"));
  EXPECT_EQ(dropped.PointCount(), 0);
  const std::vector<int> ends = ReferenceTable({{0, 0}, {255, 128}});
  for (int level = 0; level < 256; ++level) EXPECT_NEAR(dropped.Table[level], ends[static_cast<size_t>(level)], 1);

  // Counts out of range, a missing count and a bad end point fail and leave the identity curve.
  for (const TIniMap& wrong : {TIniMap{{"S/cdCount", 1}}, TIniMap{{"S/cdCount", 256}}, TIniMap{},
                               TIniMap{{"S/cdCount", 2}, {"S/cd0X", 0}, {"S/cd0Y", 0}, {"S/cd1X", 255}}}) {
    TCurvesData curve;
    curve.LoadPreset(1);
    // The list elements are const and ReadKey takes a plain void pointer, so the call needs a
    // mutable copy.
    TIniMap copy = wrong;
    // The last map has no S/cd1Y, so ReadKey hands back the caller's default and the read must
    // fail on that end point.
    EXPECT_FALSE(curve.ReadFromIni(ReadKey, &copy, "S"));
    for (int level = 0; level < 256; ++level) EXPECT_EQ(curve.Table[level], level);
  }
}

}  // namespace
}  // namespace slm
