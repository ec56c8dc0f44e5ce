// The video panels' frame extractor: the frame of a time is the one ffmpeg selects by that
// number, requests made while the worker decodes coalesce into the newest, a terminated
// extractor delivers nothing, and requests race with the worker without a data race. Also the
// placing of a frame in a preview.
#include "editor/objecteditor/video/kvSimpleExtractor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "editor/objecteditor/video/VideoPanelTestSupport.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/SysBitmap.h"
#include "media/video/kvVideoSource.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"

namespace slm {
namespace {

TEST(FitAspectRect, CentresTheFrameInThePreview) {
  struct Case {
    TPoint Source, Target;
    TRect Expected;
  };
  const Case cases[] = {
      {{1920, 1080}, {400, 300}, {0, 37, 400, 262}},
      {{640, 480}, {400, 300}, {0, 0, 400, 300}},
      {{480, 640}, {400, 300}, {87, 0, 312, 300}},
      {{100, 100}, {320, 240}, {40, 0, 280, 240}},
      {{0, 100}, {320, 240}, {0, 0, 0, 0}},
      {{100, 100}, {0, 240}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    TRect r;
    FitAspectRect(c.Source, c.Target, r);
    EXPECT_EQ(r.Left, c.Expected.Left) << c.Source.X << "x" << c.Source.Y;
    EXPECT_EQ(r.Top, c.Expected.Top) << c.Source.X << "x" << c.Source.Y;
    EXPECT_EQ(r.Right, c.Expected.Right) << c.Source.X << "x" << c.Source.Y;
    EXPECT_EQ(r.Bottom, c.Expected.Bottom) << c.Source.X << "x" << c.Source.Y;
  }
}

class SimpleExtractor : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    SLM_REQUIRE_TOOLS("ffmpeg");
    video = test::MakeTestVideo(dir, "clip.mp4", 4, 25);
    ASSERT_FALSE(video.empty());
  }
  void TearDown() override {
    if (keep) keep->Free();
    if (extractor) {
      extractor->Terminate();
      extractor->Free();
    }
    test::ControlsTest::TearDown();
  }
  void Open() {
    TFrameSource* source = OpenVideoFrameSource(UTF8ToWide(video));
    ASSERT_NE(source, nullptr);
    extractor = New<TSimpleExtractor>(source, [this](int32_t id, TObject*& object) {
      auto* wrapper = dynamic_cast<TYUVWrapper*>(object);
      ASSERT_EQ(id, kExtractorFrame);
      ASSERT_NE(wrapper, nullptr);
      frames.push_back(wrapper->Frame());
      if (keep == nullptr) keep = wrapper->TakeBitmap();
    });
  }
  bool PumpUntil(const std::function<bool()>& done) { return test::PumpXUntil(app, done); }

  test::TempDir dir;
  std::string video;
  TSimpleExtractor* extractor = nullptr;
  std::vector<int32_t> frames;
  TSysBitmap* keep = nullptr;
};

TEST_F(SimpleExtractor, TheFrameOfATimeIsTheOneFfmpegSelectsByNumber) {
  Open();
  // 2500 ms at 25 frames a second is frame 62.5, rounded to the even neighbour.
  extractor->RequestFrame(2500);
  EXPECT_EQ(extractor->RequestedFrame(), 62);
  ASSERT_TRUE(PumpUntil([&] { return keep != nullptr; }));
  auto bitmap = TRef<TSysBitmap>::Adopt(keep);
  keep = nullptr;
  ASSERT_EQ(frames, std::vector<int32_t>{62});
  ASSERT_EQ(bitmap->Width(), 160);
  ASSERT_EQ(bitmap->Height(), 120);
  // Compared with ffmpeg's frames 61, 62 and 63: only 62 matches (within rounding).
  int nearest = -1;
  long best = -1;
  for (int n : {61, 62, 63}) {
    const std::string expected = test::FfmpegFrameBgr(video, n);
    ASSERT_EQ(expected.size(), 160u * 120u * 3u) << n;
    long sum = 0;
    int worst = 0;
    for (int32_t y = 0; y < 120; ++y) {
      const auto* row = reinterpret_cast<const uint8_t*>(bitmap->ScanLine24(y));
      for (int32_t i = 0; i < 160 * 3; ++i) {
        const int d = std::abs(int(row[i]) - int(uint8_t(expected[size_t(y) * 480 + size_t(i)])));
        sum += d;
        worst = std::max(worst, d);
      }
    }
    if (n == 62) {
      EXPECT_LE(worst, 3) << "frame 62 differs from ffmpeg's";
    }
    if (best < 0 || sum < best) {
      best = sum;
      nearest = n;
    }
  }
  EXPECT_EQ(nearest, 62);
}

TEST_F(SimpleExtractor, TimesPastTheEndAskForTheLastFrame) {
  Open();
  struct Case {
    double Ms;
    int32_t Frame;
  };
  const Case cases[] = {{0, 0}, {19, 0}, {20, 0}, {60, 2}, {-500, 0}, {3960, 99}, {99999, 99}};
  for (const Case& c : cases) {
    extractor->RequestFrame(c.Ms);
    EXPECT_EQ(extractor->RequestedFrame(), c.Frame) << c.Ms;
  }
}

TEST_F(SimpleExtractor, RequestsWhileDecodingCoalesceIntoTheNewest) {
  Open();
  for (int32_t ms = 0; ms <= 3000; ms += 40) extractor->RequestFrame(ms);
  ASSERT_TRUE(PumpUntil([&] { return !frames.empty() && frames.back() == 75; }));
  // The worker went on with the newest request, skipping most of the ones between.
  EXPECT_LT(frames.size(), 40u);
  EXPECT_LE(extractor->Decodes(), static_cast<int32_t>(frames.size()) + 1);
}

TEST_F(SimpleExtractor, ATerminatedExtractorDeliversNothing) {
  Open();
  extractor->Terminate();
  extractor->RequestFrame(1000);
  // Whatever the worker still did is refused by the closed box.
  extractor->WaitFor();
  app->ProcessMessages();
  EXPECT_TRUE(frames.empty());
}

// Requests from the main thread race with the worker reading the index: under the monitor on both
// sides (run under ThreadSanitizer with SLM_TSAN=1 to see it clean).
TEST_F(SimpleExtractor, RequestsRaceWithTheWorkerSafely) {
  Open();
  std::atomic<bool> stop{false};
  std::thread other([&] {
    for (int i = 0; !stop.load(); ++i) extractor->RequestFrame((i * 37) % 4000);
  });
  for (int32_t ms = 0; ms < 4000; ms += 120) {
    extractor->RequestFrame(ms);
    app->ProcessMessages();
  }
  stop = true;
  other.join();
  extractor->RequestFrame(1000);
  ASSERT_TRUE(PumpUntil([&] { return !frames.empty() && frames.back() == 25; }));
}

}  // namespace
}  // namespace slm
