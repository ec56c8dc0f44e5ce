/*
 * Checks how media files are measured, first directly and then through the probe that measures on
 * another thread. The first test makes a video, pictures and a sound with outside tools and
 * compares MeasureMediaFile with what those tools read back. The fixture tests replace the probe's
 * Measure with a stub, so the file names they request need not exist. A request then goes through
 * Measure to OnImageSize while the test pumps the application, and the tests compare the files
 * measured with the results reported.
 */
#include "editor/timeline/templates/GetImageSizeThread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "editor/controls/forms/kvMainWindowState.h"
#include "editor/controls/services/ThreadExecuter.h"
#include "foundation/app/ApplicationTestSupport.h"
#include "foundation/text/kvUTF8.h"
#include "media/video/FFMpegVideoSource.h"
#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"
#include "support/TestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm {
namespace {

// What ImageMagick's identify says: "width height".
std::string IdentifiedSize(const std::string& file) {
  const std::string out = file + ".identify.txt";
  // A failed run returns a text that can't equal a "width height" pair, so the caller's comparison
  // fails and shows the reason.
  if (test::RunTool({"identify", "-format", "%w %h", file}, out) != 0) return "<identify failed>";
  return test::ReadBytes(out);
}

// Sizes and durations of files the outside tools made, as those tools read them back.
TEST(MediaFileSize, SizesAndDurationsAreThoseOfFfprobeAndIdentify) {
  SLM_REQUIRE_TOOLS("ffmpeg", "ffprobe", "convert", "identify");
  InstallFrameSources();
  test::TempDir dir;
  const std::string video = dir / "clip.mp4";
  // At 25 frames a second, 2.4 seconds make 60 frames, so the duration expected below is 60 / 25 *
  // 1000 = 2400 ms. Both sides of the picture are even because yuv420p halves the colour planes in
  // each direction.
  ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x176:rate=25:duration=2.4", "-c:v", "libx264",
                            "-pix_fmt", "yuv420p", video}));
  auto probe = test::Probe(video);
  const double frames = std::atof(probe["streams.stream.0.nb_frames"].c_str());
  const double rate = test::RateOf(probe["streams.stream.0.r_frame_rate"]);
  // The rate is the divisor of the expected duration, so a probe that gave none must stop the test
  // here.
  ASSERT_GT(rate, 0);
  TMediaFileSize size = MeasureMediaFile(UTF8ToWide(video));
  EXPECT_TRUE(size.Valid);
  EXPECT_EQ(std::to_string(size.Width), probe["streams.stream.0.width"]);
  EXPECT_EQ(std::to_string(size.Height), probe["streams.stream.0.height"]);
  EXPECT_EQ(size.DurationMs, std::lround(frames / rate * 1000));

  struct Picture {
    const char* name;
    const char* geometry;
  };
  // No picture is square, so a swapped width and height would show in any of the four formats.
  const Picture pictures[] = {{"wide.png", "123x45"}, {"photo.jpg", "640x427"}, {"tall.gif", "17x300"},
                              {"old.bmp", "31x29"}};
  for (const Picture& p : pictures) {
    const std::string file = dir / p.name;
    ASSERT_EQ(test::RunTool({"convert", "-size", p.geometry, "gradient:red-blue", file}), 0) << p.name;
    size = MeasureMediaFile(UTF8ToWide(file));
    EXPECT_TRUE(size.Valid) << p.name;
    EXPECT_EQ(std::to_string(size.Width) + " " + std::to_string(size.Height), IdentifiedSize(file)) << p.name;
    EXPECT_EQ(size.DurationMs, 0) << p.name;
  }

  const std::string sound = dir / "voice.wav";
  ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1.75", sound}));
  probe = test::Probe(sound);
  size = MeasureMediaFile(UTF8ToWide(sound));
  EXPECT_TRUE(size.Valid);
  // The length is compared in whole milliseconds, rounded to the nearest: 1.75 seconds are 1750.
  EXPECT_EQ(size.DurationMs, std::lround(std::atof(probe["format.duration"].c_str()) * 1000));

  EXPECT_FALSE(MeasureMediaFile(UTF8ToWide(dir / "missing.png")).Valid);
}

// Gives each test an application to pump and two records: the files Measure was called with and
// the results that were reported. Measured files are kept under a lock, since Measure can run on a
// worker thread while the test reads them. Reports has no lock, so OnImageSize must arrive on the
// thread that pumps.
class ImageSizeThread : public test::ApplicationFixture {
 protected:
  void TearDown() override {
    // The closing flag is global and one test sets it, so it is cleared here before it can reach
    // the next test.
    SetMainWindowClosing(false);
    EXPECT_EQ(FinalizeThreadExecuter(test::kHangMs), 0u);
    test::ApplicationFixture::TearDown();
  }
  // A probe that records the files it measured and makes every file 10 x 20, 30 ms.
  void Record(TGetImageSizeThread& probe) {
    probe.Measure = [this](const std::u16string& file) {
      std::lock_guard<std::mutex> lock(mLock);
      mMeasured.push_back(WideToUTF8(file));
      return TMediaFileSize{true, 10, 20, 30};
    };
    probe.OnImageSize = [this](TGetImageSizeThread*, int32_t w, int32_t h, int32_t d, const std::string& file) {
      Reports.push_back(file + " " + std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(d));
    };
  }
  std::vector<std::string> Measured() {
    std::lock_guard<std::mutex> lock(mLock);
    return mMeasured;
  }
  bool PumpUntil(const std::function<bool()>& done) { return test::PumpUntil(app, done, test::kHangMs); }

  std::vector<std::string> Reports;

 private:
  std::mutex mLock;
  std::vector<std::string> mMeasured;
};

// Nothing is pumped between the five requests. The first starts at once, and each later one
// replaces the one waiting, so b, c and d are never measured. The result for a.jpg is dropped
// because newer requests followed it, which leaves e.jpg as the only report.
TEST_F(ImageSizeThread, QuickRequestsMeasureTheFirstAndTheLastOnly) {
  TGetImageSizeThread probe;
  Record(probe);
  for (const char16_t* file : {u"a.jpg", u"b.jpg", u"c.jpg", u"d.jpg", u"e.jpg"}) probe.Request(file);
  ASSERT_TRUE(PumpUntil([&] { return !Reports.empty() && !probe.InFlight(); }));
  ASSERT_TRUE(PumpUntil([] { return ThreadExecuterCount() == 0; }));
  EXPECT_EQ(Measured(), (std::vector<std::string>{"a.jpg", "e.jpg"}));
  EXPECT_EQ(Reports, std::vector<std::string>{"e.jpg 10x20 30"});
}

TEST_F(ImageSizeThread, InvalidResultsAndAClosingWindowReportNothing) {
  TGetImageSizeThread probe;
  Record(probe);
  probe.Measure = [](const std::u16string&) { return TMediaFileSize{}; };
  probe.Request(u"gone.png");
  ASSERT_TRUE(PumpUntil([&] { return !probe.InFlight(); }));
  ASSERT_TRUE(PumpUntil([] { return ThreadExecuterCount() == 0; }));
  EXPECT_TRUE(Reports.empty());
  // The recording stub is put back so that a measurement started while the window closes would
  // show up in Measured().
  Record(probe);
  SetMainWindowClosing(true);
  probe.Request(u"late.png");
  EXPECT_FALSE(probe.InFlight());
  EXPECT_TRUE(Measured().empty());
}

TEST_F(ImageSizeThread, AProbeFreedWhileMeasuringReportsNothing) {
  auto probe = std::make_unique<TGetImageSizeThread>();
  Record(*probe);
  probe->Request(u"a.jpg");
  // The stub captures the fixture and not the probe, so a measurement still running can finish
  // after the probe is gone. Whether a.jpg was measured is left unchecked, as that depends on
  // timing.
  probe.reset();
  ASSERT_TRUE(PumpUntil([] { return ThreadExecuterCount() == 0 && ThreadsAwaitingReap() == 0; }));
  EXPECT_TRUE(Reports.empty());
}

}  // namespace
}  // namespace slm
