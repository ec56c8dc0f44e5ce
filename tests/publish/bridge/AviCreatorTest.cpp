// The AVI creator: uncompressed files that ffprobe and ffmpeg read frame for frame as they were
// drawn, frame-reference files, and the frame server's channel driven as the codec driver drives it.
#include "publish/bridge/AviCreator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "foundation/streams/kvTempManager.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/FastDIB.h"
#include "platform/ipc/MappedFiles.h"
#include "publish/bridge/BridgeTestSupport.h"
#include "publish/bridge/SlmVideoRender2.h"
#include "publish/video/VideoTestSupport.h"
#include "render/gl/RenderServices.h"
#include "slide/files/SlideImagingServices.h"
#include "support/XSessionTestSupport.h"

namespace slm {
namespace {

// A frame whose every byte depends on its number and place.
void DrawPattern(TFastDIB* dib, int32_t frame) {
  // The cast keeps the low 8 bits, so frame 1, row 2, byte 3 gives 7 + 6 + 3 = 16. Padding bytes
  // at the end of a row are not written; a byte comparison of whole bitmaps therefore needs a
  // width without padding.
  for (int32_t row = 0; row < dib->Height(); ++row) {
    uint8_t* p = dib->ScanLine(row);
    for (int32_t x = 0; x < dib->Width() * 3; ++x) p[x] = uint8_t(frame * 7 + row * 3 + x);
  }
}

// The picture's rows top first, 3 bytes a pixel, as ffmpeg's raw bgr24 has them.
std::string TopDown(TFastDIB* dib) {
  std::string out;
  for (int32_t y = dib->Height() - 1; y >= 0; --y)
    out.append(reinterpret_cast<const char*>(dib->ScanLine(y)), size_t(dib->Width()) * 3);
  return out;
}

// The samples of an AVI's "00db" or "00dc" chunks, in file order.
std::vector<std::string> Samples(const std::string& avi) {
  std::vector<std::string> out;
  // Starting at "movi" skips the headers, where the same four letters could stand for something
  // else than a sample.
  for (size_t at = avi.find("movi"); at != std::string::npos && at + 8 <= avi.size();) {
    // npos is the largest size_t, so the minimum picks whichever tag is present and is npos when
    // neither is.
    const size_t next = std::min(avi.find("00db", at), avi.find("00dc", at));
    if (next == std::string::npos || next + 8 > avi.size() || avi.compare(next, 4, "idx1") == 0) break;
    uint32_t size = 0;
    std::memcpy(&size, avi.data() + next + 4, 4);
    // The index after the samples repeats their tags in its entries. A tag found behind "idx1" is
    // therefore an index entry and ends the walk, as does a size that runs past the file.
    if (next + 8 + size > avi.size() || avi.find("idx1", at) < next) break;
    out.push_back(avi.substr(next + 8, size));
    // RIFF chunks start at even offsets, so an odd-sized sample is followed by one pad byte that
    // its size does not count.
    at = next + 8 + size + (size & 1);
  }
  return out;
}

class AviCreator : public ::testing::Test {
 protected:
  void SetUp() override {
    SLM_REQUIRE(test::HaveTools({"ffmpeg", "ffprobe", "gsf", "convert"}), "ffmpeg, ffprobe, gsf or ImageMagick missing");
  }
  test::TempDir dir;
};

// A 10 s show at 25 frames a second: 250 frames, each the one the renderer drew.
TEST_F(AviCreator, TenSecondsAt25GiveTheFramesTheRendererDrew) {
  InstallSlideImagingServices();
  InstallRenderServices();
  const std::string a = dir / "a.png", b = dir / "b.png";
  ASSERT_TRUE(test::MakePlasma(a, 320, 180, "steelblue-khaki", 3));
  ASSERT_TRUE(test::MakePlasma(b, 320, 180, "tomato-gold", 5));
  const std::string project = test::WriteVideoShow(dir / "show.slm", 640, 360, {{a, 0, 4000, 0}, {b, 0, 10000, 2000}});
  TRef<TIniFile> document = MakeRef<TIniFile>();
  ASSERT_TRUE(document->LoadFromFile(UTF8ToWide(project)));
  TRef<TSlmVideoRender> render = MakeRef<TSlmVideoRender>();
  render->Setup(document.Get(), 10000, false, false, false, false, false, 25.0f, 640, 360, 180, 320);

  TAviCreator creator;
  // The rate is in thousandths of a frame per second: 25000 is 25 a second, which over 10000 ms
  // makes 250 frames.
  creator.SetVideoFormat(320, 180, 0, 25000);
  creator.SetDuration(10000, 0);
  creator.SetNoSound(true);
  std::string raw;
  creator.OnFrame = [&](TFastDIB* bitmap, int32_t n) {
    // An ASSERT in a lambda leaves just the lambda, so a failed render adds no bytes and WriteAvi
    // goes on. The size check after the writing stops the test in that case.
    ASSERT_TRUE(render->RenderFrame(n, bitmap)) << n;
    raw += TopDown(bitmap);
  };
  const std::string avi = dir / "show.avi";
  ASSERT_EQ(creator.WriteAvi(UTF8ToWide(avi)), kAviDone);
  ASSERT_EQ(raw.size(), 250u * 320 * 180 * 3);

  // Counting makes ffprobe decode the stream, so nb_read_frames is what the file really holds,
  // while nb_frames comes from the header. The two are checked separately because either can be
  // wrong alone.
  const auto probe = test::Probe(avi, {"-count_frames"});
  EXPECT_EQ(probe.at("streams.stream.0.nb_read_frames"), "250");
  EXPECT_EQ(probe.at("streams.stream.0.nb_frames"), "250") << "the stream header's length";
  EXPECT_EQ(probe.at("streams.stream.0.width"), "320");
  EXPECT_EQ(probe.at("streams.stream.0.r_frame_rate"), "25/1");
  test::WriteBytes(dir / "frames.bgr", raw);
  const std::vector<std::string> written = test::FrameMd5s({"-i", avi}, dir / "avi.md5");
  // The drawn bytes go through ffmpeg as raw video too, so both lists are hashes of decoded frames
  // and can be compared one by one.
  const std::vector<std::string> drawn = test::FrameMd5s(
      {"-f", "rawvideo", "-pix_fmt", "bgr24", "-s", "320x180", "-r", "25", "-i", dir / "frames.bgr"}, dir / "raw.md5");
  ASSERT_EQ(written.size(), 250u);
  EXPECT_EQ(written, drawn);
  // Frame 120 lies at 4800 ms. Without this check a show that stood still would pass the
  // comparison above.
  EXPECT_NE(written[0], written[120]) << "the frames differ: the dissolve moves";
}

// Rows of an odd width are padded to 4 bytes in the file, as readers of uncompressed frames expect.
TEST_F(AviCreator, OddWidthsAndFrameReferencesAsTheHandlerSays) {
  struct Case {
    const char* What;
    std::string Handler;
    int32_t Width;
  };
  const Case cases[] = {{"uncompressed, 322 wide", "DIB ", 322}, {"frame references", "slmv", 320}};
  for (const Case& c : cases) {
    test::TAviConfig config;
    // The handler reaches the creator by way of the options file: it is written into the compound
    // file's streams, and LoadOptions reads it from there.
    config.Handler = c.Handler;
    const std::string file = dir / (c.Handler == "DIB " ? "dib.avk" : "slmv.avk");
    ASSERT_TRUE(test::WriteCompoundFile(file, config.Streams(), dir)) << c.What;
    TAviCreator creator;
    int32_t flags = 0;
    ASSERT_TRUE(creator.LoadOptions(UTF8ToWide(file), flags)) << c.What;
    // 10 frames a second over 1000 ms give the 10 samples expected below.
    creator.SetVideoFormat(c.Width, 90, 0, 10000);
    creator.SetDuration(1000, 0);
    std::string raw;
    int32_t drawn = 0;
    creator.OnFrame = [&](TFastDIB* bitmap, int32_t n) {
      DrawPattern(bitmap, n);
      raw += TopDown(bitmap);
      ++drawn;
    };
    const std::string avi = dir / (std::string(c.Handler == "DIB " ? "dib" : "refs") + ".avi");
    ASSERT_EQ(creator.WriteAvi(UTF8ToWide(avi)), kAviDone) << c.What;
    const std::vector<std::string> samples = Samples(test::ReadBytes(avi));
    ASSERT_EQ(samples.size(), 10u) << c.What;
    if (c.Handler == "DIB ") {
      test::WriteBytes(dir / "odd.bgr", raw);
      EXPECT_EQ(test::FrameMd5s({"-i", avi}, dir / "odd.md5"),
                test::FrameMd5s({"-f", "rawvideo", "-pix_fmt", "bgr24", "-s", "322x90", "-i", dir / "odd.bgr"},
                                dir / "oddraw.md5"))
          << c.What;
      // A row of 322 pixels has 966 bytes; (966 + 3) / 4 * 4 rounds that up to 968, and 90 rows
      // make 87120.
      EXPECT_EQ(samples[0].size(), size_t((322 * 3 + 3) / 4 * 4 * 90)) << c.What;
    } else {
      EXPECT_EQ(drawn, 0) << "references need no drawing";
      for (int32_t i = 0; i < 10; ++i) {
        // A reference is two 32-bit numbers, the frame's number and then the creator's identifier,
        // by which a reader finds the frame server to ask.
        ASSERT_EQ(samples[size_t(i)].size(), 8u) << i;
        int32_t frame = 0, id = 0;
        std::memcpy(&frame, samples[size_t(i)].data(), 4);
        std::memcpy(&id, samples[size_t(i)].data() + 4, 4);
        EXPECT_EQ(frame, i);
        EXPECT_EQ(id, creator.Id());
      }
      // Packets are counted instead of frames, since these samples hold no picture to decode.
      EXPECT_EQ(test::Probe(avi, {"-count_packets"}).at("streams.stream.0.nb_read_packets"), "10");
    }
  }
}

TEST_F(AviCreator, ResultCodesTellWhyNoFileWasWritten) {
  TAviCreator creator;
  creator.SetDuration(1000, 0);
  EXPECT_EQ(creator.WriteAvi(UTF8ToWide(dir / "none.avi")), kAviDone) << "nothing without a callback";
  EXPECT_FALSE(test::Exists(dir / "none.avi"));
  creator.OnFrame = [](TFastDIB* bitmap, int32_t n) { DrawPattern(bitmap, n); };
  const std::string locked = dir / "locked.avi";
  test::WriteBytes(locked, "keep");
  ::chmod(locked.c_str(), 0444);
  // The folder itself is writable, so the refusal comes from the file's own read-only mode.
  EXPECT_EQ(creator.WriteAvi(UTF8ToWide(locked)), kAviNotDeletable);
  EXPECT_EQ(test::ReadBytes(locked), "keep");
  EXPECT_EQ(creator.WriteAvi(UTF8ToWide(dir / "no/such/folder.avi")), kAviNotOpened);
  // The one name left is locked.avi, so neither failed attempt put anything beside it.
  EXPECT_EQ(dir.Names().size(), 1u) << "no temporary file is left";
}

// The driver's side of the channel, in this process.
class TDriver {
 public:
  // The frame server must be running already: the data file is mapped at the size found on disk,
  // and the message event is opened by its name. If the file is missing mFile stays unopened,
  // which the test catches by checking the view for null.
  explicit TDriver(TAviCreator& creator) : mCreator(creator) {
    const std::string path = WideToUTF8(AviDataFileName(creator.Id()));
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) mFile.Open(path, size_t(st.st_size));
    mMessage.Open(AviMessageEventName(creator.Id()));
  }
  // Kept apart from the constructor so that a test can ask before the driver's event exists.
  bool MakeEvent() { return mDriver.Create(AviDriverEventName(mCreator.Id()), false, false); }
  // Writes the request, signals and waits until the thread handled it; whether it answered.
  bool Ask(int32_t request) {
    // Read before signalling; otherwise a quick server could raise the count first and the wait
    // would run to its limit.
    const int64_t before = mCreator.WakeUps();
    std::memcpy(mFile.View(), &request, 4);
    mMessage.Set();
    EXPECT_TRUE(test::WaitOnRealClock([&] { return mCreator.WakeUps() > before; }, 60)) << request;
    // Wait(0) polls without waiting, so this relies on the count rising after the answer was
    // signalled.
    return mDriver.IsOpen() && mDriver.Wait(0);
  }
  int32_t At(size_t offset) const {
    int32_t v = 0;
    std::memcpy(&v, mFile.View() + offset, 4);
    return v;
  }
  platform::TMappedFile mFile;

 private:
  TAviCreator& mCreator;
  platform::TProcessEvent mMessage, mDriver;
};

TEST_F(AviCreator, TheFrameServerAnswersTheDriverOnlyOnceItsEventExists) {
  TAviCreator creator;
  creator.SetVideoFormat(64, 32, 0, 25000);
  creator.SetDuration(10000, 0);
  creator.OnFrame = [](TFastDIB* bitmap, int32_t n) { DrawPattern(bitmap, n); };
  ASSERT_TRUE(creator.StartFrameServer());
  const std::string data = WideToUTF8(AviDataFileName(creator.Id()));
  // rfind with position 0 can match at the start alone, which makes this a test that the path
  // begins with the temporary root.
  EXPECT_EQ(data.rfind(WideToUTF8(GetTempRoot()), 0), 0u) << data;
  struct stat st {};
  ASSERT_EQ(::stat(data.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, AviDataFileBytes(64, 32));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  TDriver driver(creator);
  ASSERT_NE(driver.mFile.View(), nullptr);
  EXPECT_FALSE(driver.Ask(kDriverAsksFormat)) << "no driver event yet: no answer";
  // An unanswered request stays where it was written, as the server leaves the view untouched.
  EXPECT_EQ(driver.At(0), kDriverAsksFormat);
  ASSERT_TRUE(driver.MakeEvent());
  ASSERT_TRUE(driver.Ask(kDriverAsksFormat));
  // Width, height, the rate as 25000 over 1000, and the number of frames in 10 s.
  const int32_t format[] = {64, 32, 25000, 1000, 250};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(driver.At(size_t(4 * i)), format[i]) << "format field " << i;

  TRef<TFastDIB> expected = MakeRef<TFastDIB>();
  // 64 pixels take 192 bytes, a multiple of 4, so rows have no padding and the whole bitmap can be
  // compared.
  expected->SetSize(64, 32, 24);
  // Last frame second and then back to 17: frames are served in whatever order they are asked for.
  for (int32_t n : {0, 249, 17}) {
    ASSERT_TRUE(driver.Ask(n)) << n;
    DrawPattern(expected.Get(), n);
    // An answer is 0, the image size and, from byte 8, the pixels. For n = 0 this line would hold
    // without an answer; 249 and 17 show that the request is overwritten.
    EXPECT_EQ(driver.At(0), 0);
    ASSERT_EQ(driver.At(4), expected->ImageSize()) << n;
    EXPECT_EQ(std::memcmp(driver.mFile.View() + 8, expected->Bits(), size_t(expected->ImageSize())), 0) << n;
  }
  EXPECT_FALSE(driver.Ask(kDriverCloses)) << "closing is not answered";
  EXPECT_TRUE(driver.Ask(kDriverAsksFormat)) << "the event opens again";
  creator.StopFrameServer();
  // The driver's mapping stays readable after the file is removed, so the mark can still be read
  // here.
  EXPECT_EQ(driver.At(0), 1) << "the end mark";
  EXPECT_FALSE(test::Exists(data)) << "the data file goes with the server";
  EXPECT_FALSE(creator.Serving());
}

// Two creators never share an identifier, nor the names made from it.
TEST_F(AviCreator, CreatorsReserveIdentifiersOfTheirOwn) {
  // The creators are kept alive together, since identifiers have to differ among those that exist
  // at the same time.
  std::vector<std::unique_ptr<TAviCreator>> creators;
  for (int i = 0; i < 5; ++i) creators.push_back(std::make_unique<TAviCreator>());
  for (size_t i = 0; i < creators.size(); ++i) {
    EXPECT_GT(creators[i]->Id(), 0);
    for (size_t j = i + 1; j < creators.size(); ++j) EXPECT_NE(creators[i]->Id(), creators[j]->Id());
  }
}

}  // namespace
}  // namespace slm
