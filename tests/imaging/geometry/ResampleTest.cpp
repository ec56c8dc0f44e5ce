#include "imaging/geometry/Resample.h"

#include <gtest/gtest.h>

#include "support/ToolTestSupport.h"

#include <cmath>
#include <string>

#include "imaging/pixels/BitmapTestSupport.h"
#include "imaging/geometry/ResizeTestSupport.h"

namespace slm {
namespace {

using test::Bytes;

TSysBitmap* Grey(int32_t w, int32_t h, uint32_t seed = 2) {
  return New<TSysDirectWrapper>(test::PhotoBitmap(w, h, FormatY8, seed), true);
}

TEST(ResampleFilters, TableValuesAndSupports) {
  struct Case {
    const char* Name;
    float Support;
    float X;
    float Value;
  };
  const Case cases[] = {
      {"Box", 0.5f, 0.5f, 1.0f},          {"Box", 0.5f, -0.5f, 0.0f},
      {"Triangle", 1.0f, -0.25f, 0.75f},  {"Hermite", 1.0f, 0.5f, 0.5f},
      {"Bell", 1.5f, 0.25f, 0.6875f},     {"Bell", 1.5f, 1.0f, 0.125f},
      {"B-Spline", 2.0f, 0.0f, 2.0f / 3}, {"B-Spline", 2.0f, 1.5f, 0.125f / 6},
      {"Lanczos3", 3.0f, 0.0f, 1.0f},     {"Lanczos3", 3.0f, 2.0f, 0.0f},
      {"Mitchell", 2.0f, 0.0f, 16.0f / 18}, {"Mitchell", 2.0f, 1.0f, 1.0f / 18},
  };
  for (const Case& c : cases) {
    const TResampleFilter* f = nullptr;
    for (const TResampleFilter& entry : ResampleFilters)
      if (std::string(entry.Name) == c.Name) f = &entry;
    ASSERT_NE(f, nullptr) << c.Name;
    EXPECT_EQ(f->Support, c.Support) << c.Name;
    EXPECT_NEAR(f->Filter(c.X), c.Value, 1e-6) << c.Name << " at " << c.X;
    EXPECT_EQ(f->Filter(c.Support + 0.01f), 0.0f) << c.Name;
    EXPECT_EQ(f->Filter(-c.Support - 0.01f), 0.0f) << c.Name;
  }
  EXPECT_EQ(std::string(ResampleFilters[4].Name), "B-Spline");
}

// Target column j is centred on source column j / scale. ImageMagick's resize centres it on
// (j + 0.5) / scale - 0.5: for 3x enlarging our column j is its column j + 1; for 1/3 reducing,
// its source padded by one column and row on the left and top gives our centres. Away from the
// edges (mirrored here, handled otherwise there) the same filter must agree within one level: the
// 16-bit intermediate and single-precision weights against ImageMagick's 16-bit quantum.
TEST(ResampleChannel, AgreesWithImageMagickForEachFilter) {
  const std::string convert = test::MagickConvert();
  SLM_REQUIRE(!convert.empty(), "ImageMagick missing");
  test::TempDir dir;
  const char* magickNames[kResampleFilterCount] = {"Box",    "Triangle", "Hermite", "Quadratic",
                                                   "Spline", "Lanczos",  "Mitchell"};
  struct Case {
    int32_t SW, SH, TW, TH;
    float Scale;
    int32_t Shift;  // our column j is ImageMagick's j + Shift
    const char* Pad;
  };
  const Case cases[] = {{40, 30, 120, 90, 3.0f, 1, ""}, {62, 47, 21, 16, 1.0f / 3, 0, " -splice 1x1"}};
  for (const Case& c : cases) {
    TSysBitmap* source = Grey(c.SW, c.SH);
    test::WriteBytes(dir / "s.pgm", test::PnmOf(source));
    for (int32_t f = 0; f < kResampleFilterCount; ++f) {
      const TResampleFilter& filter = ResampleFilters[f];
      TSysBitmap* target = CreateDirectSysBitmap(c.TW, c.TH, FormatY8);
      ResampleChannel(source, target, filter.Filter, nullptr, nullptr, nullptr, c.Scale, filter.Support);
      const std::string ref = dir / (std::string("r") + std::to_string(f) + ".pgm");
      ASSERT_EQ(test::RunShell(convert + " " + dir / "s.pgm" + " -gravity northwest" + c.Pad + " -filter " +
                               magickNames[f] + " -resize " + std::to_string(c.TW) + "x" + std::to_string(c.TH) +
                               "! -depth 16 " + ref),
                0);
      test::TPnm pnm;
      ASSERT_TRUE(test::ReadPnm(ref, pnm));
      // Columns whose window reaches an edge on either side are left out.
      const int32_t margin = static_cast<int32_t>(std::ceil((filter.Support + 1) * std::max(c.Scale, 1.0f / c.Scale)));
      // Our weights are the filter's values as they stand; ImageMagick divides by their sum,
      // which is 1 for every filter here but Lanczos3 (0.9956 between source pixels).
      auto weightSum = [&](int32_t j) {
        const double centre = j / double(c.Scale);
        double sum = 0;
        for (int32_t k = static_cast<int32_t>(centre) - 40; k <= static_cast<int32_t>(centre) + 40; ++k)
          sum += c.Scale >= 1 ? filter.Filter(static_cast<float>(centre - k))
                              : filter.Filter(static_cast<float>((centre - k) * c.Scale)) * c.Scale;
        return sum;
      };
      double worst = 0;
      for (int32_t y = margin; y < c.TH - margin - c.Shift; ++y)
        for (int32_t x = margin; x < c.TW - margin - c.Shift; ++x) {
          const double theirs =
              pnm.Raw(x + c.Shift, y + c.Shift, 0) * 255.0 / pnm.MaxVal * weightSum(x) * weightSum(y);
          worst = std::max(worst, std::fabs(target->ScanLine(y)[x] - theirs));
        }
      EXPECT_LE(worst, 1.0) << filter.Name << " scale " << c.Scale;
      target->Free();
    }
    source->Free();
  }
}

TEST(ResampleChannel, SmallSourcesFormatsAndIdentity) {
  // 2 x 2 works; 1 x 100 and 100 x 1 raise.
  TSysBitmap* tiny = test::SysFromBytes(2, 2, FormatY8, {0, 255, 255, 0});
  TSysBitmap* out = CreateDirectSysBitmap(4, 4, FormatY8);
  ResampleChannel(tiny, out, TriangleFilter, nullptr, nullptr, nullptr, 2.0f, 1.0f);
  EXPECT_EQ(out->ScanLine(0)[0], 0);
  EXPECT_EQ(out->ScanLine(0)[2], 255);
  for (auto [w, h] : {std::pair{1, 100}, std::pair{100, 1}}) {
    TSysBitmap* thin = CreateDirectSysBitmap(w, h, FormatY8);
    try {
      ResampleChannel(thin, out, BoxFilter, nullptr, nullptr, nullptr, 1.0f, 0.5f);
      ADD_FAILURE() << "no error for " << w << "x" << h;
    } catch (const EResampleError& e) {
      EXPECT_NE(std::string(e.what()).find("Source bitmap too small"), std::string::npos);
    }
    thin->Free();
  }
  TSysBitmap* rgb = CreateDirectSysBitmap(4, 4, FormatR8G8B8);
  test::ExpectAssertion([&] { ResampleChannel(rgb, out, BoxFilter, nullptr, nullptr, nullptr, 1.0f, 0.5f); },
                        "Assertion failure");
  test::ExpectAssertion([&] { ResampleChannel(out, rgb, BoxFilter, nullptr, nullptr, nullptr, 1.0f, 0.5f); },
                        "Assertion failure");
  rgb->Free();

  // Scale 1 with the box filter copies; a level table maps the 16-bit results.
  TSysBitmap* source = Grey(17, 13);
  TSysBitmap* copy = CreateDirectSysBitmap(17, 13, FormatY8);
  ResampleChannel(source, copy, BoxFilter, nullptr, nullptr, nullptr, 1.0f, 0.5f);
  EXPECT_EQ(test::BytesOf(copy), test::BytesOf(source));
  uint8_t table[4096];
  for (int i = 0; i < 4096; ++i) table[i] = static_cast<uint8_t>(255 - i / 16);
  ResampleChannel(source, copy, BoxFilter, nullptr, nullptr, table, 1.0f, 0.5f);
  for (int32_t y = 0; y < 13; ++y)
    for (int32_t x = 0; x < 17; ++x) {
      // v * 65525 / 255 rounded, then to 4095 steps.
      const double sum = std::nearbyint(source->ScanLine(y)[x] * 256.96078);
      EXPECT_EQ(copy->ScanLine(y)[x], table[static_cast<int>(std::nearbyint(sum * 4095 / 65535))]);
    }
  for (TSysBitmap* b : {tiny, out, source, copy}) b->Free();
}

// A window wider than the source (a tiny source enlarged with Lanczos3 and reduced with a wide
// window) stays inside the source.
TEST(ResampleChannel, WideWindowsStayInsideTheSource) {
  struct Case {
    const char* Title;
    TFilterProc Filter;
    float Scale, Support;
    int32_t TW, TH;
  } cases[] = {
      {"Lanczos3 enlarging", Lanczos3Filter, 5.0f, 3.0f, 12, 15},
      {"spline reducing", SplineFilter, 0.1f, 2.0f, 1, 1},
      {"spline enlarging", SplineFilter, 4.0f, 2.0f, 8, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Title);
    // A flat source stays flat: every tap lands on a source pixel, clamped taps included, and the
    // weights still sum to about one (Lanczos3 to 0.9956 between pixels).
    TSysBitmap* flat = test::SysFromBytes(2, 3, FormatY8, Bytes(6, 100));
    TSysBitmap* out = CreateDirectSysBitmap(c.TW, c.TH, FormatY8);
    ResampleChannel(flat, out, c.Filter, nullptr, nullptr, nullptr, c.Scale, c.Support);
    for (int32_t y = 0; y < c.TH; ++y)
      for (int32_t x = 0; x < c.TW; ++x) {
        EXPECT_NEAR(out->ScanLine(y)[x], 100, 2) << x << "," << y;
      }
    // The spline's weights are never negative: nothing leaves the source's range.
    TSysBitmap* source = test::SysFromBytes(2, 3, FormatY8, {10, 200, 30, 90, 250, 40});
    ResampleChannel(source, out, c.Filter, nullptr, nullptr, nullptr, c.Scale, c.Support);
    if (c.Filter == SplineFilter)
      for (int32_t y = 0; y < c.TH; ++y)
        for (int32_t x = 0; x < c.TW; ++x) {
          EXPECT_GE(out->ScanLine(y)[x], 9) << x << "," << y;
          EXPECT_LE(out->ScanLine(y)[x], 251) << x << "," << y;
        }
    for (TSysBitmap* b : {flat, out, source}) b->Free();
  }
}

struct TCancelAfter {
  int Calls = 0;
  int StopAt = 0;
};

void CancelAfter(void* object, bool& cancel) {
  auto* c = static_cast<TCancelAfter*>(object);
  if (++c->Calls > c->StopAt) cancel = true;
}

TEST(ResampleChannel, CancelStopsAtOnce) {
  TSysBitmap* source = Grey(20, 10);
  // Asked after each column of the weights (8), each source row (10), each row weight (4) and
  // each target column (8): a full run asks 30 times before the vertical pass.
  for (int stopAt : {0, 5, 10, 25, 1000}) {
    TSysBitmap* target = test::SysFromBytes(8, 4, FormatY8, Bytes(32, 7));
    TCancelAfter cancel{0, stopAt};
    ResampleChannel(source, target, TriangleFilter, CancelAfter, &cancel, nullptr, 0.4f, 1.0f);
    EXPECT_EQ(cancel.Calls, std::min(stopAt + 1, 8 + 10 + 4 + 8)) << stopAt;
    const bool untouched = test::BytesOf(target) == Bytes(32, 7);
    EXPECT_EQ(untouched, stopAt < 22) << stopAt;
    target->Free();
  }
  source->Free();
}

}  // namespace
}  // namespace slm
