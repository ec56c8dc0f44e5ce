#include "media/video/SlmVideoExtractor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "support/TestSupport.h"
#include "imaging/pixels/kvBitmap.h"
#include "media/video/SysVideoPreviewLoader.h"

namespace slm {
namespace {

// A source that writes the frame number into the first luma byte and records what it was asked.
class TNumberSource : public TFrameSource {
 public:
  explicit TNumberSource(int32_t count) {
    TVideoParams p;
    p.Width = 4;
    p.Height = 4;
    p.FrameRate = 25;
    p.FrameCount = count;
    SetParams(p);
  }
  bool GetFrame(int32_t index, TYUVImage* image) override {
    {
      std::lock_guard<std::mutex> lock(Lock);
      Asked.push_back(index);
    }
    image->Lock();
    static_cast<TDirectYUVImage*>(image)->Plane(kPlaneY)->RowBytes(0)[0] = static_cast<uint8_t>(index);
    image->Unlock();
    Changed.notify_all();
    return index < Params().FrameCount;
  }
  bool GetFrame24(int32_t, TSysBitmap*) override { return false; }
  std::vector<int32_t> AskedSoFar() {
    std::lock_guard<std::mutex> lock(Lock);
    return Asked;
  }

  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<int32_t> Asked;

 protected:
  ~TNumberSource() override = default;
};

struct ExtractorFixture : ::testing::Test {
  void SetUp() override {
    source = New<TNumberSource>(250);
    extractor = New<TSlmVideoExtractor>(source, true);
    for (int i = 0; i < 2; ++i) {
      auto image = TRef<TDirectYUVImage>::Adopt(New<TDirectYUVImage>(source->Params()));
      images.push_back(image);
    }
  }
  void TearDown() override {
    extractor->StopExtractor();
    extractor->WaitFor();
    EXPECT_TRUE(extractor->Finished());
    extractor->Free();
  }
  // Asks for the frame and waits (on the extractor's monitor) until the worker has decoded it.
  bool WaitHeld(int32_t frame) {
    extractor->RequestFrame(true, frame * 40.0);
    const std::vector<int32_t> asked = source->AskedSoFar();
    return std::find(asked.begin(), asked.end(), frame) != asked.end();
  }

  TNumberSource* source = nullptr;
  TSlmVideoExtractor* extractor = nullptr;
  std::vector<TRef<TDirectYUVImage>> images;
};

TEST(VideoExtractor, FramesOfTimes) {
  auto* source = New<TNumberSource>(250);
  auto* extractor = New<TSlmVideoExtractor>(source, true);
  struct Case {
    double Ms;
    int32_t Frame;
  } const cases[] = {{1000, 25}, {1019, 25}, {1021, 26}, {0, 0}, {-500, 0}, {9980, 249}, {1e9, 249}};
  for (const Case& c : cases) EXPECT_EQ(extractor->FrameOfTime(c.Ms), c.Frame) << c.Ms;
  double from = 0, to = 0;
  extractor->FrameTimeRange(25, from, to);
  EXPECT_DOUBLE_EQ(from, 980);
  EXPECT_DOUBLE_EQ(to, 1020);
  extractor->StopExtractor();
  extractor->WaitFor();
  extractor->Free();
}

TEST_F(ExtractorFixture, EmptyPoolGivesNoImage) {
  TExtractorEntry entry;
  entry.Image = images[0].Get();
  EXPECT_FALSE(extractor->TakeFrame(entry, 1000, 60));
  EXPECT_EQ(entry.Image, nullptr);
}

// With one buffer taken the worker has none to fill: what it is asked for next can be seen.
TEST_F(ExtractorFixture, TakingAsksForTheNextFrame) {
  extractor->AddImage(images[0].Get());
  ASSERT_TRUE(WaitHeld(25));
  // Display rate 60 at 25 frames a second: 1016.7 ms is still frame 25, so 26 is asked for.
  TExtractorEntry entry;
  EXPECT_TRUE(extractor->TakeFrame(entry, 1000, 60));
  EXPECT_EQ(entry.Held, 25);
  EXPECT_EQ(entry.Wanted, 25);
  EXPECT_EQ(static_cast<TDirectYUVImage*>(entry.Image)->Plane(kPlaneY)->RowBytes(0)[0], 25);
  EXPECT_EQ(extractor->RequestedFrame(), 26);
  extractor->ReturnFrame(entry);
  EXPECT_EQ(entry.Image, nullptr);
  EXPECT_EQ(entry.Held, kNoVideoFrame);
  extractor->RequestFrame(true, 1040);  // returns once the worker has decoded 26
  EXPECT_TRUE(extractor->TakeFrame(entry, 1040, 0));
  EXPECT_EQ(entry.Held, 26);
  EXPECT_EQ(extractor->RequestedFrame(), 27);  // without a display rate: the next frame
  // A wanted frame the buffer does not hold answers false with the nearest one.
  extractor->ReturnFrame(entry);
  extractor->RequestFrame(true, 1080);
  EXPECT_FALSE(extractor->TakeFrame(entry, 2000, 0));
  EXPECT_EQ(entry.Held, 27);
  EXPECT_EQ(entry.Wanted, 50);
  extractor->ReturnFrame(entry);
}

// A new frame goes into the buffer farthest from it; the nearest one is taken.
TEST_F(ExtractorFixture, TheFarthestBufferIsReplaced) {
  for (auto& image : images) extractor->AddImage(image.Get());
  EXPECT_EQ(extractor->PoolCount(), 2);
  ASSERT_TRUE(WaitHeld(0));
  ASSERT_TRUE(WaitHeld(1));
  ASSERT_TRUE(WaitHeld(200));  // replaces frame 0
  TExtractorEntry entry;
  EXPECT_TRUE(extractor->TakeFrame(entry, 40, 0));
  EXPECT_EQ(entry.Held, 1);
  extractor->ReturnFrame(entry);
  EXPECT_EQ(source->AskedSoFar()[0], 0);
  EXPECT_GE(extractor->Decodes(), 3);
}

TEST_F(ExtractorFixture, LostContentIsDecodedAgain) {
  for (auto& image : images) extractor->AddImage(image.Get());
  ASSERT_TRUE(WaitHeld(40));
  const size_t before = source->AskedSoFar().size();
  for (auto& image : images) image->MarkContentLost();  // the notification asks again
  ASSERT_TRUE(WaitHeld(40));
  EXPECT_GT(source->AskedSoFar().size(), before);
  EXPECT_FALSE(images[0]->ContentLost() && images[1]->ContentLost());
}

TEST_F(ExtractorFixture, StoppingReleasesThePool) {
  for (auto& image : images) extractor->AddImage(image.Get());
  const int32_t refs = images[0]->RefCount();
  extractor->StopExtractor();
  EXPECT_EQ(extractor->PoolCount(), 0);
  EXPECT_EQ(images[0]->RefCount(), refs - 1);
  TExtractorEntry entry;
  EXPECT_FALSE(extractor->TakeFrame(entry, 0, 0));
}

}  // namespace
}  // namespace slm
