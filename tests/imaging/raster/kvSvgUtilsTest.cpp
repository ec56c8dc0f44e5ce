#include "imaging/raster/kvSvgUtils.h"
#include "imaging/raster/PathTestSupport.h"

#include <gtest/gtest.h>

#include "support/ToolTestSupport.h"

#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace slm {
namespace {

using TElements = std::vector<TPathElement>;

using test::PathElements;

std::string Describe(const TPath& path) {
  std::ostringstream out;
  for (const TPathElement& e : PathElements(path)) out << "(" << e.X << "," << e.Y << " " << e.Command << ") ";
  return out.str();
}

TEST(SvgNumber, ReadsSeparatedNumbersAndStopsAtTheOffendingCharacter) {
  struct Case {
    const char* text;
    int32_t start;
    bool ok;
    float value;
    int32_t position;  // after the call
  };
  const Case cases[] = {
      {"1", 1, true, 1, 2},
      {"  -2.5  , 7", 1, true, -2.5f, 10},  // separators and one comma after the number are skipped
      {"1,,2", 1, true, 1, 3},              // only one comma
      {"\t\n+.5e1 ", 1, true, 5, 9},
      {"1e-3", 1, true, 0.001f, 5},
      {"5.", 1, true, 5, 3},
      {"x 3", 3, true, 3, 4},
      {"1E+2x", 1, true, 100, 5},
      {"1e-50", 1, true, 0, 6},            // underflows to zero
      {"", 1, false, 0, 1},
      {"   ", 1, false, 0, 4},
      {", 1", 1, false, 0, 1},            // a comma is no separator before the number
      {"abc", 1, false, 0, 1},
      {"1-2", 1, false, 0, 2},            // one run; the sign cannot follow a digit
      {"1.5.5", 1, false, 0, 4},
      {" -.e3", 1, false, 0, 4},          // no digits before the exponent
      {"7e", 1, false, 0, 3},             // the run ends inside the exponent
      {"--1", 1, false, 0, 2},
      {"1e99", 1, false, 0, 1},           // beyond the single range
  };
  for (const Case& c : cases) {
    int32_t position = c.start;
    float value = -99;
    EXPECT_EQ(ParseSvgNumber(c.text, position, value), c.ok) << c.text;
    EXPECT_EQ(position, c.position) << c.text;
    if (c.ok) {
      EXPECT_FLOAT_EQ(value, c.value) << c.text;
    }
  }

  int32_t position = 0;
  float value = 0;
  EXPECT_FALSE(ParseSvgNumber("1", position, value));
  position = 1;
  TFloatPoint p;
  EXPECT_TRUE(ParseSvgPoint("3 , -4,5", position, p));
  EXPECT_EQ(p, FloatPoint(3, -4));
  EXPECT_EQ(position, 8);
  position = 1;
  EXPECT_FALSE(ParseSvgPoint("3", position, p));
  EXPECT_EQ(position, 2);
}

TEST(SvgNumber, IgnoresTheProcessLocale) {
  const char* locales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"};
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  for (const char* name : locales) {
    if (std::setlocale(LC_ALL, name) == nullptr) continue;
    int32_t position = 1;
    float value = 0;
    EXPECT_TRUE(ParseSvgNumber("2.75", position, value)) << name;
    EXPECT_EQ(value, 2.75f) << name;
  }
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(SvgPath, ParsesCommands) {
  struct Case {
    const char* text;
    TElements expected;
  };
  const Case cases[] = {
      {"M0,0 L13,0 L12,1 L1,1 L1,12 L0,13",
       {{0, 0, 0}, {13, 0, 1}, {12, 1, 1}, {1, 1, 1}, {1, 12, 1}, {0, 13, 1}}},
      // Numbers after a relative move are relative lines; Z adds nothing.
      {"m10,10 5,0 0,5 z", {{10, 10, 0}, {15, 10, 1}, {15, 15, 1}}},
      {"M1 2 3 4", {{1, 2, 0}, {3, 4, 1}}},
      // The reflection of (2,2) through (3,3) is the first control point of the smooth cubic.
      {"M0,0 C1,1 2,2 3,3 S5,5 6,6", {{0, 0, 0}, {1, 1, 3}, {2, 2, 2}, {3, 3, 1}, {4, 4, 3}, {5, 5, 2}, {6, 6, 1}}},
      // Relative control points are relative to the segment's start.
      {"M10,10 c1,0 2,1 3,3 s1,2 2,2",
       {{10, 10, 0}, {11, 10, 3}, {12, 11, 2}, {13, 13, 1}, {14, 15, 3}, {14, 15, 2}, {15, 15, 1}}},
      {"M0,0 Q1,2 3,0 T6,0", {{0, 0, 0}, {1, 2, 2}, {3, 0, 1}, {5, -2, 2}, {6, 0, 1}}},
      {"M0 0 q1 2 3 0 t3 0 3 0", {{0, 0, 0}, {1, 2, 2}, {3, 0, 1}, {5, -2, 2}, {6, 0, 1}, {7, 2, 2}, {9, 0, 1}}},
      {"M1,1 H5 V7 h-2 v-3", {{1, 1, 0}, {5, 1, 1}, {5, 7, 1}, {3, 7, 1}, {3, 4, 1}}},
      // Numbers repeating an H are read as pairs.
      {"M0,0 H5 6,7", {{0, 0, 0}, {5, 0, 1}, {6, 7, 1}}},
      {"M0,0 L1,1 2,2 l1,0 0,1", {{0, 0, 0}, {1, 1, 1}, {2, 2, 1}, {3, 2, 1}, {3, 3, 1}}},
      {"M0,0 C1,0 2,0 3,0 4,1 5,1 6,1", {{0, 0, 0}, {1, 0, 3}, {2, 0, 2}, {3, 0, 1}, {4, 1, 3}, {5, 1, 2}, {6, 1, 1}}},
      {"M0,0L1,0L1,1ZM5,5L6,5", {{0, 0, 0}, {1, 0, 1}, {1, 1, 1}, {5, 5, 0}, {6, 5, 1}}},
      {"  \t\n", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    TPath path;
    EXPECT_EQ(ParseSvgPath(c.text, path), 0) << c.text;
    EXPECT_EQ(PathElements(path), c.expected) << c.text << " -> " << Describe(path);
  }
}

TEST(SvgPath, SmoothCurvesAndClosesFollowSvg) {
  struct Case {
    const char* text;
    TElements expected;
  };
  const Case cases[] = {
      // After a line there is no control point to mirror: the current point is the first one.
      {"M0,0 L4,0 S6,2 8,0", {{0, 0, 0}, {4, 0, 1}, {4, 0, 3}, {6, 2, 2}, {8, 0, 1}}},
      {"M0,0 v4 s2,2 4,0", {{0, 0, 0}, {0, 4, 1}, {0, 4, 3}, {2, 6, 2}, {4, 4, 1}}},
      {"M0,0 C1,1 2,2 3,3 T5,5", {{0, 0, 0}, {1, 1, 3}, {2, 2, 2}, {3, 3, 1}, {3, 3, 2}, {5, 5, 1}}},
      {"M0,0 Q1,1 2,0 S4,1 5,0", {{0, 0, 0}, {1, 1, 2}, {2, 0, 1}, {2, 0, 3}, {4, 1, 2}, {5, 0, 1}}},
      // A repeated S mirrors again.
      {"M0,0 C0,1 1,1 1,0 S2,-1 2,0 3,1 3,0",
       {{0, 0, 0}, {0, 1, 3}, {1, 1, 2}, {1, 0, 1}, {1, -1, 3}, {2, -1, 2}, {2, 0, 1}, {2, 1, 3}, {3, 1, 2}, {3, 0, 1}}},
      // After Z a relative move starts from the sub-path's first point.
      {"m2,2 l4,0 0,4 z m1,1 l1,0", {{2, 2, 0}, {6, 2, 1}, {6, 6, 1}, {3, 3, 0}, {4, 3, 1}}},
      {"M2,2 L6,2 z m0,0", {{2, 2, 0}, {6, 2, 1}, {2, 2, 0}}},
  };
  for (const Case& c : cases) {
    TPath path;
    EXPECT_EQ(ParseSvgPath(c.text, path), 0) << c.text;
    EXPECT_EQ(PathElements(path), c.expected) << c.text << " -> " << Describe(path);
  }
}

TEST(SvgPath, ErrorsReportTheStopPositionAndKeepWhatWasRead) {
  struct Case {
    const char* text;
    int32_t position;
    int32_t kept;  // elements appended before the stop
  };
  const Case cases[] = {
      {"L1,1", 1, 0},                       // no move first
      {"1,1", 1, 0},
      {"M0,0 Z 1,1", 8, 1},                 // a number after a close
      {"M0,0 Z L1,1", 8, 1},
      {"M0,0 Z Z", 8, 1},
      {"M0,0 A1,1 0 0 1 2,2", 6, 1},        // arcs are not read
      {"M0,0 a1,1 0 0 1 2,2", 6, 1},
      {"M1-2", 3, 0},                       // compact numbers are one run
      {"M0,0 L1.5.5,2", 10, 1},
      {"M0,0 L1,1 +2,2", 11, 2},            // "+" cannot begin an implicit repetition
      {"M0,0 S1,1 2,2", 6, 1},              // a smooth curve needs a line or curve before it
      {"M0,0 T1,1", 6, 1},
      {"M0,0 C1,1 2,2", 14, 3},             // the cubic's end point is missing; its controls stay
      {"M0,0 L1", 8, 1},
      {"M0,0 L1,1 X", 11, 2},
      {"M0,0 L1,1,,2,2", 11, 2},
      {"M0,0 l\xC3\xA9", 7, 1},             // a non-ASCII byte is no separator
  };
  for (const Case& c : cases) {
    TPath path;
    AddPathPoint(path, kPathLineTo, 7, 7);  // what the path held before stays
    EXPECT_EQ(ParseSvgPath(c.text, path), c.position) << c.text;
    EXPECT_EQ(path.Count, 1 + c.kept) << c.text << " -> " << Describe(path);
    EXPECT_EQ(path.Elements[0], (TPathElement{7, 7, 1}));

    SvgToPath(c.text, path);
    EXPECT_EQ(path.Count, 0) << c.text;
  }
  TPath path;
  EXPECT_EQ(ParseSvgPath("M1 -2", path), 0);
  EXPECT_EQ(PathElements(path), (TElements{{1, -2, 0}}));
  AddPathPoint(path, kPathLineTo, 3, 3);
  SvgToPath("M5,5 L6,6", path);
  EXPECT_EQ(PathElements(path), (TElements{{5, 5, 0}, {6, 6, 1}}));
}

// --- real icons ---------------------------------------------------------------------------------

// Path data from the symbolic icons of the desktop's icon theme, written by others.
TEST(SvgPath, ReadsRealIconPaths) {
  TPath path;
  // actions/bookmark-new-symbolic.svg, the plus sign: horizontal and vertical steps.
  ASSERT_EQ(ParseSvgPath("m 11 8 v 3 h -3 v 2 h 3 v 3 h 2 v -3 h 3 v -2 h -3 v -3 z m 0 0", path), 0);
  EXPECT_EQ(PathElements(path), (TElements{{11, 8, 0},  {11, 11, 1}, {8, 11, 1},  {8, 13, 1},  {11, 13, 1},
                                       {11, 16, 1}, {13, 16, 1}, {13, 13, 1}, {16, 13, 1}, {16, 11, 1},
                                       {13, 11, 1}, {13, 8, 1},  {11, 8, 0}}));

  // actions/action-unavailable-symbolic.svg: a circle of radius 8 drawn with one cubic and three
  // smooth cubics, followed by two inner sub-paths.
  const std::string circle =
      "m 8 0 c -4.410156 0 -8 3.589844 -8 8 s 3.589844 8 8 8 s 8 -3.589844 8 -8 s -3.589844 -8 -8 -8 z "
      "m 0 2 c 3.332031 0 6 2.667969 6 6 c 0 1.300781 -0.40625 2.503906 -1.105469 3.480469 l -8.378906 "
      "-8.375 c 0.980469 -0.699219 2.183594 -1.105469 3.484375 -1.105469 z m -4.894531 2.519531 l "
      "8.378906 8.375 c -0.980469 0.699219 -2.183594 1.105469 -3.484375 1.105469 c -3.332031 0 -6 "
      "-2.667969 -6 -6 c 0 -1.300781 0.40625 -2.503906 1.105469 -3.480469 z m 0 0";
  SvgToPath(circle, path);
  ASSERT_EQ(path.Count, 13 + 11 + 11 + 1);
  const float a = 3.589844f, b = 12.410156f;
  const TElements outer = {{8, 0, 0}, {a, 0, 3},  {0, a, 2},  {0, 8, 1},  {0, b, 3},  {a, 16, 2}, {8, 16, 1},
                           {b, 16, 3}, {16, b, 2}, {16, 8, 1}, {16, a, 3}, {b, 0, 2},  {8, 0, 1}};
  for (size_t i = 0; i < outer.size(); ++i) {
    EXPECT_NEAR(path.Elements[i].X, outer[i].X, 1e-5f) << i;
    EXPECT_NEAR(path.Elements[i].Y, outer[i].Y, 1e-5f) << i;
    EXPECT_EQ(path.Elements[i].Command, outer[i].Command) << i;
  }
  // The relative moves after each close start from the sub-path's first point.
  EXPECT_EQ(path.Elements[13], (TPathElement{8, 2, 0}));
  EXPECT_NEAR(path.Elements[24].X, 8 - 4.894531f, 1e-5f);
  EXPECT_NEAR(path.Elements[24].Y, 2 + 2.519531f, 1e-5f);
  EXPECT_EQ(path.Elements[35], path.Elements[24]);
  // Every point lies in the 16 x 16 view box; end points of the outer circle lie on it.
  for (const TPathElement& e : PathElements(path)) {
    EXPECT_GE(e.X, 0);
    EXPECT_LE(e.X, 16);
    EXPECT_GE(e.Y, 0);
    EXPECT_LE(e.Y, 16);
  }

  // actions/camera-switch-symbolic.svg: the second sub-path starts relative to the first's start.
  SvgToPath("m 13.265625 10.476562 l 2.1875 -2.476562 h 0.546875 v 5.003906 h -0.535156 z m -6.265625 "
            "-3.476562 h 5 c 0.554688 0 1 0.445312 1 1 v 5 c 0 0.554688 -0.445312 1 -1 1 h -5 c -0.554688 "
            "0 -1 -0.445312 -1 -1 v -5 c 0 -0.554688 0.445312 -1 1 -1 z m 0 0",
            path);
  ASSERT_EQ(path.Count, 5 + 1 + 1 + 3 + 1 + 3 + 1 + 3 + 1 + 3 + 1);
  const TFloatPoint expected[] = {{7, 7}, {12, 7}};
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(path.Elements[5 + i].X, expected[i].X, 1e-5f);
    EXPECT_NEAR(path.Elements[5 + i].Y, expected[i].Y, 1e-5f);
    EXPECT_EQ(path.Elements[5 + i].Command, i);
  }
  EXPECT_EQ(path.Elements[path.Count - 1], path.Elements[5]);  // the final "m 0 0"

  // legacy/text-editor-symbolic.svg: "2-7" is a compact pair and stops at the sign.
  EXPECT_EQ(ParseSvgPath("M5.002 10L12 3l2 2-7 7H5z", path), 19);
  // legacy/preferences-system-sharing-symbolic.svg: "5.969.9" is read as one run.
  EXPECT_EQ(ParseSvgPath("M12.613 2.146L.748 7.924l11.854 5.969.9-1.788-8.248-4.15 8.234-4.012z", path), 38);
  // legacy/applets-screenshooter-symbolic.svg: an arc.
  EXPECT_EQ(ParseSvgPath("M11 12a2 2 0 01-2 2 2 2 0 01-2-2 2 2 0 012-2 2 2 0 012 2z", path), 7);
}

// Where a path of the theme must stop, by the reader's rules: at the first arc letter, at the
// first character of a number run that breaks the number syntax, at an S or T right after a move,
// or nowhere. Computed here from the text alone.
int32_t ExpectedStop(const std::string& d) {
  auto isNum = [](char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E'; };
  char previousCommand = 0;
  for (size_t i = 0; i < d.size();) {
    const char c = d[i];
    if (isNum(c)) {
      // Sign first or right after the exponent letter; one dot before the exponent.
      size_t j = i;
      bool dot = false, exp = false;
      for (; j < d.size() && isNum(d[j]); ++j) {
        const char n = d[j];
        const bool signOk = j == i || d[j - 1] == 'e' || d[j - 1] == 'E';
        if ((n == '+' || n == '-') && !signOk) return static_cast<int32_t>(j) + 1;
        if (n == '.' && (dot || exp)) return static_cast<int32_t>(j) + 1;
        dot |= n == '.';
        exp |= n == 'e' || n == 'E';
      }
      i = j;
      continue;
    }
    if (std::isalpha(static_cast<unsigned char>(c))) {
      if (c == 'A' || c == 'a') return static_cast<int32_t>(i) + 1;
      if ((c == 'S' || c == 's' || c == 'T' || c == 't') && (previousCommand == 'M' || previousCommand == 'm'))
        return static_cast<int32_t>(i) + 1;
      previousCommand = c;
    }
    ++i;
  }
  return 0;
}

TEST(SvgPath, ThemeIconsParseOrStopWhereTheRulesSay) {
  const std::filesystem::path root = "/usr/share/icons/Adwaita";
  SLM_REQUIRE(std::filesystem::is_directory(root), "the icon theme is not installed");
  int32_t files = 0, parsed = 0, failed = 0, arcs = 0, boxed = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || !name.ends_with("-symbolic.svg")) continue;
    ++files;
    std::ifstream in(entry.path());
    const std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t at = svg.find(" d=\""); at != std::string::npos; at = svg.find(" d=\"", at)) {
      at += 4;
      const size_t close = svg.find('"', at);
      ASSERT_NE(close, std::string::npos) << entry.path();
      const std::string d = svg.substr(at, close - at);
      TPath path;
      const int32_t stop = ParseSvgPath(d, path);
      ASSERT_EQ(stop, ExpectedStop(d)) << entry.path() << "\n" << d;
      if (stop != 0) {
        ++failed;
        arcs += d[static_cast<size_t>(stop) - 1] == 'a' || d[static_cast<size_t>(stop) - 1] == 'A';
        continue;
      }
      ++parsed;
      // Most of the theme draws in a 16 x 16 box; a misread relative coordinate would leave it.
      if (svg.find("viewBox=\"0 0 16 16\"") == std::string::npos || svg.find("transform") != std::string::npos)
        continue;
      ++boxed;
      for (const TPathElement& e : PathElements(path)) {
        ASSERT_TRUE(std::isfinite(e.X) && std::isfinite(e.Y)) << entry.path();
        ASSERT_TRUE(e.X >= -1 && e.X <= 17 && e.Y >= -1 && e.Y <= 17)
            << entry.path() << " (" << e.X << "," << e.Y << ")";
      }
    }
  }
  RecordProperty("parsed", parsed);
  RecordProperty("failed", failed);
  EXPECT_GT(files, 100);
  EXPECT_GT(parsed, 500);
  EXPECT_GT(boxed, 400);
  EXPECT_GT(failed, 50);
  EXPECT_GT(arcs, 10);
}

}  // namespace
}  // namespace slm
