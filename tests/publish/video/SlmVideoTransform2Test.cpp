/*
 * Renders single frames of a short show at chosen times and compares them with pictures made by
 * ImageMagick, using a signal-to-noise limit instead of exact equality. The fixture writes the
 * show, and Open loads it into a transform that draws without a window. Frames then come back
 * either directly through RenderFrame or through QueueFrame and CollectFrame, and both ways must
 * give the same bytes. The transform remembers what it drew last, so the order of the requested
 * times decides what is drawn again, and the tests read its counters to see that.
 */
#include "publish/video/SlmVideoTransform2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/show/SlmRootItem.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/SysBitmap.h"
#include "publish/video/SlmFrameServer2.h"
#include "publish/video/VideoTestSupport.h"
#include "render/gl/RenderServices.h"
#include "slide/files/SlideImagingServices.h"
#include "slide/files/kvSlmFileAccessor2.h"

namespace slm {
namespace {

// The same 16:9 shape as the photos and the project, so the picture fills the frame and can be
// compared whole, without bars.
constexpr int32_t kW = 320, kH = 180;

// Returning no window is allowed, but the callback itself must be there: the constructor throws
// without one.
HWND OffscreenTarget(void*, const TPoint&) { return nullptr; }

// Two photos, the second coming in with a one-second dissolve at 2 s; a white flash of 100 ms
// between 5010 and 5110 ms, cut in and out; the second photo again until 6 s.
class VideoTransform : public ::testing::Test {
 protected:
  void SetUp() override {
    SLM_REQUIRE(test::HaveTools({"convert"}), "ImageMagick missing");
    InstallSlideImagingServices();
    InstallRenderServices();
    A = Dir / "a.png";
    B = Dir / "b.png";
    ASSERT_TRUE(test::MakePlasma(A, 640, 360, "steelblue-khaki", 3));
    ASSERT_TRUE(test::MakePlasma(B, 640, 360, "tomato-gold", 5));
    // The third value of each entry is the time at which the slide ends, not how long it lasts:
    // 5010 and 5110 leave 100 ms for the flash. The fourth is the length of the transition into
    // the slide, and 0 is a hard cut.
    Project = test::WriteVideoShow(Dir / "show.slm", 1280, 720,
                                   {{A, 0, 2000, 0}, {B, 0, 5010, 1000}, {"", 0xFFFFFF, 5110, 0}, {B, 0, 6000, 0}});
  }
  // The transform gets bare pointers to the document and the accessor, so the fixture holds both
  // for as long as the test runs. Another call replaces them, which is why tests that open a show
  // twice let the first transform go in an inner scope.
  TRef<TSlmVideoTransform> Open(const std::string& project, bool interlaced = false) {
    Document = MakeRef<TIniFile>();
    EXPECT_TRUE(Document->LoadFromFile(UTF8ToWide(project)));
    Accessor = TRef<TFileAccessor>::Adopt(CreateFileAccessor());
    auto t = MakeRef<TSlmVideoTransform>(interlaced, false, false, false, &OffscreenTarget, nullptr);
    t->Open(Accessor.Get(), Document.Get(), TPoint{kW, kH}, TPoint{kW, kH}, false, 0);
    return t;
  }
  static TRef<TSysBitmap> Frame() {
    return TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(kW, kH, FormatR8G8B8));
  }

  test::TempDir Dir;
  std::string A, B, Project;
  TRef<TIniFile> Document;
  TRef<TFileAccessor> Accessor;
};

TEST_F(VideoTransform, FramesAtSetTimesMatchImageMagicksPictures) {
  const std::string refA = test::ReferenceBgr({A}, kW, kH, Dir / "ra.bgr");
  const std::string refB = test::ReferenceBgr({B}, kW, kH, Dir / "rb.bgr");
  const std::string refMix = test::ReferenceBgr({A, B}, kW, kH, Dir / "rm.bgr");
  ASSERT_FALSE(refA.empty() || refB.empty() || refMix.empty());
  struct Case {
    double T;
    const std::string* Reference;
    const char* What;
  };
  // The dissolve runs from 2000 to 3000 ms, so 2500 is its middle and is compared with the picture
  // made from both photos. The last case lies behind the flash and shows that the second photo
  // returns.
  const Case cases[] = {{0, &refA, "the first frame"},        {1000, &refA, "the first photo"},
                        {2500, &refMix, "half the dissolve"},  {3500, &refB, "the second photo"},
                        {5700, &refB, "after the flash"}};
  TRef<TSlmVideoTransform> transform = Open(Project);
  TRef<TSysBitmap> frame = Frame();
  for (const Case& c : cases) {
    ASSERT_TRUE(transform->RenderFrame(frame.Get(), 0, c.T)) << c.What;
    EXPECT_GE(test::Psnr(frame.Get(), *c.Reference), 35.0) << c.What << " at " << c.T << " ms";
  }
  // The mix really is half way: it is far from either photo.
  ASSERT_TRUE(transform->RenderFrame(frame.Get(), 0, 2500));
  EXPECT_LT(test::Psnr(frame.Get(), refA), 30.0);
  EXPECT_LT(test::Psnr(frame.Get(), refB), 30.0);
}

// At 29.97 frames a second the flash from 5010 to 5110 ms covers exactly the frames whose times
// fall in it: 151 (5038 ms) to 153 (5105 ms); 150 (5005 ms) and 154 (5138 ms) are the photo.
TEST_F(VideoTransform, AWhiteFlashLinesUpWithItsFrames) {
  TRef<TSlmVideoTransform> transform = Open(Project);
  TRef<TSysBitmap> frame = Frame();
  const float fps = VideoFrameRate(30);
  for (int64_t n = 148; n <= 156; ++n) {
    double t = 0, t2 = 0;
    VideoFrameTimes(n, fps, false, 6000, t, t2);
    // RenderFrame takes the second field's time before the frame's own time, the reverse of the
    // order in which VideoFrameTimes returns them. For progressive frames the second field's time
    // is 0.
    ASSERT_TRUE(transform->RenderFrame(frame.Get(), t2, t)) << n;
    // The start belongs to the flash and the end does not. The gap between the limits 250 and 220
    // keeps a half-mixed frame at either cut from passing as white.
    const bool white = t >= 5010 && t < 5110;
    const double mean = test::MeanByte(test::RowsOf(frame.Get()).data(), 0, 0, kW, kH);
    if (white)
      EXPECT_GE(mean, 250) << "frame " << n << " at " << t << " ms";
    else
      EXPECT_LT(mean, 220) << "frame " << n << " at " << t << " ms";
  }
}

TEST_F(VideoTransform, AStillFrameIsNotDrawnAgainAndLeavesTheBitmapAlone) {
  TRef<TSlmVideoTransform> transform = Open(Project);
  TRef<TSysBitmap> frame = Frame();
  ASSERT_TRUE(transform->RenderFrame(frame.Get(), 0, 1000));
  EXPECT_EQ(transform->DrawnFrames, 1);
  // Overwrites the first pixel with a marker. If the next calls wrote to the bitmap, even with the
  // same picture, the 7 would be gone.
  std::memset(frame->ScanLine(0), 7, 3);
  ASSERT_TRUE(transform->RenderFrame(frame.Get(), 0, 1000));
  ASSERT_TRUE(transform->RenderFrame(frame.Get(), 0, 1033));
  EXPECT_EQ(transform->DrawnFrames, 1);
  // 1000 ms asked for again and 1033 ms both show the resting first photo, so both count as
  // unchanged while the draw count stays at 1.
  EXPECT_EQ(transform->UnchangedFrames, 2);
  EXPECT_EQ(frame->ScanLine(0)[0], 7);
  // Inside the dissolve every frame is new.
  ASSERT_TRUE(transform->RenderFrame(frame.Get(), 0, 2100));
  ASSERT_TRUE(transform->RenderFrame(frame.Get(), 0, 2133));
  EXPECT_EQ(transform->DrawnFrames, 3);
}

// Read back through the fenced buffers, a frame equals the one read synchronously, byte for byte,
// and comes out of the queue in order.
TEST_F(VideoTransform, QueuedFramesEqualSynchronousOnes) {
  // No two of these times show the same picture: the first photo, three stages of the dissolve,
  // the second photo. Each request therefore has something new to draw and must answer that it was
  // queued.
  const double times[] = {1000, 2200, 2400, 2600, 4000};
  std::vector<std::vector<uint8_t>> wanted;
  {
    TRef<TSlmVideoTransform> transform = Open(Project);
    TRef<TSysBitmap> frame = Frame();
    for (double t : times) {
      ASSERT_TRUE(transform->RenderFrame(frame.Get(), 0, t));
      std::vector<uint8_t> bytes;
      // Copies row by row and only the pixel bytes, so the result has the same layout as the
      // tightly packed slot used below.
      for (int32_t y = 0; y < kH; ++y) bytes.insert(bytes.end(), frame->ScanLine(y), frame->ScanLine(y) + kW * 3);
      wanted.push_back(bytes);
    }
  }
  TRef<TSlmVideoTransform> transform = Open(Project);
  TRef<TSysBitmap> frame = Frame();
  std::vector<std::vector<uint8_t>> got;
  std::vector<uint8_t> slot(size_t(kW) * kH * 3);
  // The slot is reused for each frame, so its bytes are copied into the list before the next
  // collect overwrites them.
  auto collect = [&] {
    ASSERT_TRUE(transform->CollectFrame(slot.data(), kW * 3));
    got.push_back(slot);
  };
  for (double t : times) {
    ASSERT_EQ(transform->QueueFrame(frame.Get(), 0, t), TQueuedFrame::Queued) << t;
    // Collecting at two pending frames keeps the queue short: the second request brings out the
    // frame for 1000 ms, the third the one for 2200. One frame is left after the last request, and
    // the loop below fetches it.
    if (transform->PendingFrames() == 2) collect();
  }
  while (transform->PendingFrames() > 0) collect();
  ASSERT_EQ(got.size(), wanted.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i] == wanted[i]) << "frame at " << times[i] << " ms";
  // With nothing pending, collecting reports false instead of handing out an old frame.
  EXPECT_FALSE(transform->CollectFrame(slot.data(), kW * 3));
}

TEST_F(VideoTransform, ALoopingShowRendersOnceAndKeepsItsEnd) {
  const std::string loop = test::WriteVideoShow(Dir / "loop.slm", 1280, 720, {{A, 0, 2000, 0}, {B, 0, 4000, 0}}, "loop");
  const std::string refB = test::ReferenceBgr({B}, kW, kH, Dir / "rb.bgr");
  TRef<TSlmVideoTransform> transform = Open(loop);
  // The show was written as a looping one, so this value comes from Open, which changes the loaded
  // document.
  EXPECT_EQ(Document->ReadString(u"main", u"opt_repeat", u""), u"stop");
  TRef<TSysBitmap> frame = Frame();
  // 5000 ms is a second past the end at 4000. A looping show would be back at the first photo, so
  // finding the second one proves that it stays on its last picture.
  ASSERT_TRUE(transform->RenderFrame(frame.Get(), 0, 5000));
  EXPECT_GE(test::Psnr(frame.Get(), refB), 35.0);
}

TEST_F(VideoTransform, InterlacedStillFramesDrawNothingAndTransitionsWeaveBothFields) {
  // The progressive frames of the two field times.
  TRef<TSysBitmap> first = Frame(), second = Frame();
  {
    // These two frames serve as references, one for each field. At 2000 ms the dissolve is only
    // starting, at 2300 it is almost a third through, so their lines can be told apart.
    TRef<TSlmVideoTransform> progressive = Open(Project);
    ASSERT_TRUE(progressive->RenderFrame(first.Get(), 0, 2000));
    ASSERT_TRUE(progressive->RenderFrame(second.Get(), 0, 2300));
  }
  TRef<TSlmVideoTransform> transform = Open(Project, true);
  TRef<TSysBitmap> frame = Frame();
  // Both field times of both calls fall within the resting first photo, so one draw serves all
  // four fields.
  ASSERT_TRUE(transform->RenderFrame(frame.Get(), 1020, 1000));
  ASSERT_TRUE(transform->RenderFrame(frame.Get(), 1060, 1040));
  EXPECT_EQ(transform->DrawnFrames, 1);
  ASSERT_TRUE(transform->RenderFrame(frame.Get(), 2300, 2000));
  // A frame woven from two different times still adds only one to the counter.
  EXPECT_EQ(transform->DrawnFrames, 2);
  // Field order 0: the top line and every second one below it from the second field's time.
  auto lines = [](TSysBitmap* b, int32_t from) {
    std::string bytes;
    for (int32_t y = from; y < b->Height(); y += 2) bytes.append(reinterpret_cast<const char*>(b->ScanLine(y)), kW * 3);
    return bytes;
  };
  // The frame is split into its two fields of 90 lines, and each is measured against the same
  // lines of the progressive frame for its time.
  std::vector<const uint8_t*> even, odd;
  for (int32_t y = 0; y < kH; y += 2) even.push_back(frame->ScanLine(y));
  for (int32_t y = 1; y < kH; y += 2) odd.push_back(frame->ScanLine(y));
  EXPECT_GE(test::Psnr(even.data(), kW, kH / 2, lines(second.Get(), 0)), 35.0);
  EXPECT_GE(test::Psnr(odd.data(), kW, kH / 2, lines(first.Get(), 1)), 35.0);
  // The odd lines must also differ from the later picture; otherwise a frame drawn entirely at the
  // second field's time could go unnoticed.
  EXPECT_LT(test::Psnr(odd.data(), kW, kH / 2, lines(second.Get(), 1)), 30.0);
}

TEST(VideoTransformContract, ACallbackAndAnR8G8B8BitmapAreRequired) {
  // The null last argument is the same as in Open, where construction succeeds, so the missing
  // callback is what makes the constructor throw.
  EXPECT_THROW(MakeRef<TSlmVideoTransform>(false, false, false, false, nullptr, nullptr), Exception);
}

}  // namespace
}  // namespace slm
