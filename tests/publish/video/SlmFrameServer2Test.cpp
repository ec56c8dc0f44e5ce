/*
 * Plays the encoding program's part against the frame server and checks what comes back through
 * shared memory. The first tests call the plain functions behind it: request parsing, frame times,
 * picture placement and the header check. The rest open a block with a header and three frame
 * slots, let a server draw a small two-photo show into it, take the frames out by number, and then
 * set the stop word. That order matters, because a server that has delivered its last frame still
 * waits for the stop word before it finishes. The last tests repeat this with the server running
 * in a separate process, where the block and an exit code are what the test can see.
 */
#include "publish/video/SlmFrameServer2.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "publish/encoder/SysSharedMonitor.h"
#include "publish/video/VideoTestSupport.h"
#include "render/gl/RenderServices.h"
#include "slide/files/SlideImagingServices.h"
#include "slide/files/kvSlmFileAccessor2.h"

namespace slm {
namespace {

// Copies the four bytes instead of casting the pointer, so any offset works without alignment or
// aliasing trouble. The value is in the machine's own byte order, which both sides of a shared
// block have in common.
int32_t Get32(const uint8_t* block, int32_t offset) {
  int32_t v = 0;
  std::memcpy(&v, block + offset, 4);
  return v;
}

void Put32(uint8_t* block, int32_t offset, int32_t v) { std::memcpy(block + offset, &v, 4); }

TEST(FrameRequest, NineFieldsSplitAtBarsWithMissingNumbersZero) {
  // The numbers fit together: 1920 x 1080 x 3 bytes plus a 28-byte header is 6220828. The flags
  // word 9 is 8 + 1, so exactly two of the five options come out set. The path is the last field
  // and takes the rest of the text, which is why the bar inside it survives.
  const TFrameRequest r = ParseFrameRequest(u"{VIDEO}|6220828|{SOUND}|82008|1920|1080|30|9|/home/me/a|b.slm");
  EXPECT_EQ(r.VideoBlock, u"{VIDEO}");
  EXPECT_EQ(r.VideoSize, 6220828);
  EXPECT_EQ(r.SoundBlock, u"{SOUND}");
  EXPECT_EQ(r.SoundSize, 82008);
  EXPECT_EQ(r.Width, 1920);
  EXPECT_EQ(r.Height, 1080);
  EXPECT_EQ(r.Fps, 30);
  EXPECT_TRUE(r.Interlaced());
  EXPECT_TRUE(r.PanAndScan());
  EXPECT_FALSE(r.FieldOrder() || r.Smoothing() || r.ColourCorrection());
  EXPECT_EQ(r.ProjectFile, u"/home/me/a|b.slm");
  EXPECT_EQ(ParseFrameRequest(FormatFrameRequest(r)).ProjectFile, r.ProjectFile);
  // Five fields instead of nine. "12x" counts as no number at all rather than as 12, "-" and "w"
  // become zero too, and the fields after the fifth keep zero or empty values.
  const TFrameRequest bad = ParseFrameRequest(u"v|12x||-|w");
  EXPECT_EQ(bad.VideoSize, 0);
  EXPECT_EQ(bad.SoundSize, 0);
  EXPECT_EQ(bad.Width, 0);
  EXPECT_EQ(bad.Height, 0);
  EXPECT_EQ(bad.Fps, 0);
  EXPECT_EQ(bad.ProjectFile, u"");
}

TEST(FrameTimes, FramesFallOnRoundedTimesInsideTheShow) {
  struct Case {
    int32_t Fps;
    int64_t Frame;
    bool Interlaced;
    double Length;
    double T, T2;
  };
  // Frame 2 at 29.97 a second is 66.73 ms, rounded to 67. At 25 a second, frame 199 would be at
  // 7960 ms, so a 5000 ms show holds it at 4999, the last millisecond inside. A show of length 0
  // gives 0, not -1. Interlaced frames get a second time half a frame later, 20 ms at 25 a second;
  // progressive ones get 0.
  const Case cases[] = {
      {30, 1, false, 10000, 33, 0},   {30, 2, false, 10000, 67, 0},  {25, 1, false, 10000, 40, 0},
      {25, 199, false, 5000, 4999, 0}, {25, 150, false, 5000, 4999, 0}, {25, 0, true, 5000, 0, 20},
      {60, 1, false, 10000, 17, 0},   {24, 1, false, 10000, 42, 0},   {30, 0, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    double t = -1, t2 = -1;
    VideoFrameTimes(c.Frame, VideoFrameRate(c.Fps), c.Interlaced, c.Length, t, t2);
    EXPECT_EQ(t, c.T) << c.Fps << " fps, frame " << c.Frame;
    EXPECT_EQ(t2, c.T2) << c.Fps << " fps, frame " << c.Frame;
  }
  // The nominal rates 30, 60 and 24 stand for the NTSC rates, each a thousandth slower, while 25
  // is exact. Times worked out from the nominal number would drift away from the served frames.
  EXPECT_FLOAT_EQ(VideoFrameRate(30), 29.97f);
  EXPECT_FLOAT_EQ(VideoFrameRate(60), 59.94f);
  EXPECT_FLOAT_EQ(VideoFrameRate(24), 23.976f);
  EXPECT_FLOAT_EQ(VideoFrameRate(25), 25.0f);
}

TEST(FrameGeometry, BarsOrPanAndScanPlaceTheRenderedPicture) {
  struct Case {
    const char* Name;
    TPoint Project, Output;
    bool PanAndScan;
    TPoint Render;
    TRect Dest;
    TPoint Origin;
  };
  // Bars use the smaller of the two scales, pan and scan the larger. For 1024 x 768 into 1920 x
  // 1080 these are 1.40625, giving 1440 x 1080 with 240 columns free on either side, and 1.875,
  // giving 1920 x 1440 with (1440 - 1080) / 2 = 180 rows cut off the top. In the fourth case the
  // height is 266.67: the picture is rendered 267 high but its destination spans 268 rows, from
  // 106 to 374, so the two sizes are not interchangeable.
  const Case cases[] = {
      {"4:3 with bars", {1024, 768}, {1920, 1080}, false, {1440, 1080}, {240, 0, 1680, 1080}, {0, 0}},
      {"4:3 pan and scan", {1024, 768}, {1920, 1080}, true, {1920, 1440}, {0, 0, 1920, 1080}, {0, 180}},
      {"16:9 as it is", {1280, 720}, {1920, 1080}, false, {1920, 1080}, {0, 0, 1920, 1080}, {0, 0}},
      {"wide into 4:3", {1920, 800}, {640, 480}, false, {640, 267}, {0, 106, 640, 374}, {0, 0}},
      {"wide, pan and scan", {1920, 800}, {640, 480}, true, {1152, 480}, {0, 0, 640, 480}, {256, 0}},
  };
  for (const Case& c : cases) {
    const TVideoFrameGeometry g = VideoFrameGeometry(c.Project, c.Output, c.PanAndScan);
    EXPECT_EQ(g.RenderSize, c.Render) << c.Name;
    EXPECT_EQ(g.Dest, c.Dest) << c.Name;
    EXPECT_EQ(g.SourceOrigin, c.Origin) << c.Name;
  }
}

// A block is used only when its header fits its size: an encoder (or anything else) that names a
// frame larger than the block never makes the server write past it.
TEST(FrameBlockCheck, TheHeaderMustFitTheBlock) {
  struct Case {
    const char* Name;
    int32_t Width, Height, Count, Size;
    bool Ok;
  };
  // A 4 x 2 frame needs 24 bytes and three slots 72, so with the header 100 bytes are just enough
  // and 99 are refused. The huge frame has 2^32 pixels, which wraps to 0 in 32 bits, so the needed
  // size has to be worked out in a wider type.
  const Case cases[] = {
      {"exact", 4, 2, 10, 28 + 3 * 4 * 2 * 3, true},
      {"one byte short", 4, 2, 10, 28 + 3 * 4 * 2 * 3 - 1, false},
      {"no width", 0, 2, 10, 1000, false},
      {"negative height", 4, -2, 10, 1000, false},
      {"huge frame", 65536, 65536, 10, 1 << 30, false},
      {"negative count", 4, 2, -1, 1000, false},
      {"smaller than the header", 1, 1, 1, 20, false},
  };
  for (const Case& c : cases) {
    // At least 28 bytes are allocated even when the case claims 20, so that the header writes
    // below stay inside the vector. The check is still given the claimed size.
    std::vector<uint8_t> block(size_t(std::max(c.Size, 28)), 0);
    Put32(block.data(), frameblock::kWidth, c.Width);
    Put32(block.data(), frameblock::kHeight, c.Height);
    Put32(block.data(), frameblock::kFrameCount, c.Count);
    std::string why;
    // The reason must be filled in exactly when the block is refused; a reason left behind on
    // success fails the test as well.
    EXPECT_EQ(CheckFrameBlock(block.data(), c.Size, why), c.Ok) << c.Name;
    EXPECT_EQ(why.empty(), c.Ok) << c.Name << ": " << why;
  }
}

// The encoding program's side of a frame block, in this process.
struct TFakeEncoder {
  // Opens the block under an empty name and later hands on the name the monitor reports. The
  // header is complete before Peer can be called, so no lock is needed here.
  TFakeEncoder(int32_t width, int32_t height, int32_t count) : Width(width), Height(height) {
    Block = MakeRef<TSharedMonitor>();
    const int64_t bytes = FrameBlockBytes(width, height);
    EXPECT_TRUE(Block->Open(int32_t(bytes), u""));
    uint8_t* m = Block->Memory();
    Put32(m, frameblock::kWidth, width);
    Put32(m, frameblock::kHeight, height);
    Put32(m, frameblock::kFrameCount, count);
    // -1 marks an empty slot. Zero would not do, because 0 is a valid frame number and Take would
    // read a blank slot as the first frame.
    for (int32_t k = 0; k < 3; ++k) Put32(m, frameblock::kSlotNumbers + 4 * k, -1);
  }
  // The server's own monitor of the same block.
  TSharedMonitor* Peer() {
    // The reference is detached, so whoever receives the pointer has to take over its ownership.
    auto peer = MakeRef<TSharedMonitor>();
    EXPECT_TRUE(peer->Open(Block->Size(), Block->Name()));
    return peer.Detach();
  }
  // Takes frames in order until count are in (or stopAfter), as the encoder reads them.
  void Take(int32_t count, int32_t stopAfter = -1) {
    // The deadline keeps a server that stops delivering from hanging the test. Take then returns
    // with fewer frames, so callers check the size of Frames before they index it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    uint8_t* m = Block->Memory();
    const size_t frameBytes = size_t(Width) * size_t(Height) * 3;
    Block->Enter();
    while (int32_t(Frames.size()) < count && std::chrono::steady_clock::now() < deadline) {
      bool took = false;
      // The wanted number grows as frames are taken, so one pass can empty several slots. With 3,
      // 4, 5 in the slots and 3 wanted, all go in one pass; with 5, 3, 4 the pass takes 3 and 4,
      // and the next one finds 5. The pixels are copied before the slot is marked empty, since the
      // server may fill it again afterwards.
      for (int32_t k = 0; k < 3; ++k)
        if (Get32(m, frameblock::kSlotNumbers + 4 * k) == int32_t(Frames.size())) {
          const uint8_t* pixels = m + frameblock::kPixels + size_t(k) * frameBytes;
          Frames.emplace_back(pixels, pixels + frameBytes);
          Put32(m, frameblock::kSlotNumbers + 4 * k, -1);
          took = true;
        }
      if (stopAfter >= 0 && int32_t(Frames.size()) >= stopAfter) break;
      // Waits only after a pass that found nothing, because a frame taken may have made one in an
      // earlier slot the next in line. The monitor is held around the whole loop, so the server
      // can make progress only during this wait.
      if (!took) Block->Wait(500);
    }
    Block->Leave();
  }
  void Stop() {
    Block->Enter();
    Put32(Block->Memory(), frameblock::kStop, 1);
    Block->Leave();
  }

  int32_t Width, Height;
  TRef<TSharedMonitor> Block;
  std::vector<std::vector<uint8_t>> Frames;
};

// A 4:3 show into a 16:9 frame: photo A until 150 ms, then B dissolving in over 100 ms.
class FrameServer : public ::testing::Test {
 protected:
  // Both photos are 480 x 360, the same 4:3 shape as the 1024 x 768 project, so any bars come from
  // the output frame and not from the slides.
  void SetUp() override {
    SLM_REQUIRE(test::HaveTools({"convert"}), "ImageMagick missing");
    InstallSlideImagingServices();
    InstallRenderServices();
    A = Dir / "a.png";
    B = Dir / "b.png";
    ASSERT_TRUE(test::MakePlasma(A, 480, 360, "steelblue-khaki", 3));
    ASSERT_TRUE(test::MakePlasma(B, 480, 360, "tomato-gold", 5));
    Project = test::WriteVideoShow(Dir / "show.slm", 1024, 768, {{A, 0, 150, 0}, {B, 0, 1000, 100}});
    // Bars in red ("opt_scr_hidercolor" is a colour number, red in its low byte).
    std::string text = test::ReadBytes(Project);
    // The offset 8 is the length of the section header with its line end, which puts the option on
    // the first line of the section. The show must contain exactly this header.
    text.insert(text.find("[Main]\r\n") + 8, "opt_scr_hidercolor=255\r\n");
    test::WriteBytes(Project, text);
  }
  // The document, the file accessor and the encoder's peer monitor go to the server as bare
  // pointers, and the fixture keeps no reference to them. Tests declare the encoder before the
  // server, so the server is released first, even when an assertion leaves the test early.
  TRef<TFrameServer> Start(TFakeEncoder& encoder, bool panAndScan, double showLength = 1000) {
    TIniFile* document = New<TIniFile>();
    EXPECT_TRUE(document->LoadFromFile(UTF8ToWide(Project)));
    return TRef<TFrameServer>::Adopt(New<TFrameServer>(encoder.Peer(), false, panAndScan, false, false, false,
                                                       VideoFrameRate(30), TPoint{kW, kH}, TPoint{1024, 768},
                                                       showLength, document, CreateFileAccessor()));
  }
  static constexpr int32_t kW = 320, kH = 180;
  test::TempDir Dir;
  std::string A, B, Project;
};

TEST_F(FrameServer, ServesEveryFrameInOrderWithBarsAroundTheShow) {
  TFakeEncoder encoder(kW, kH, 12);
  TRef<TFrameServer> server = Start(encoder, false);
  // 1024 x 768 scaled by 180 / 768 is 240 x 180, which leaves 40 columns on either side of the
  // 320.
  ASSERT_EQ(server->Geometry().Dest, (TRect{40, 0, 280, 180}));
  encoder.Take(12);
  ASSERT_EQ(encoder.Frames.size(), 12u);
  EXPECT_FALSE(server->Finished()) << "the server waits for the stop word";
  encoder.Stop();
  server->WaitFor();
  EXPECT_TRUE(server->Finished());
  EXPECT_FALSE(server->Incomplete());
  EXPECT_EQ(server->Served(), 12);
  // Frames 1 to 4 repeat frame 0 without a draw; 5 to 8 are the dissolve.
  EXPECT_LE(server->DrawnFrames, 7);
  // At 29.97 frames a second, frame 4 is at 133 ms, before the change at 150, and frames 5 to 8
  // are at 167, 200, 234 and 267 ms. From frame 9 on the second photo stands still, so frames 9 to
  // 11 need no draw either.
  EXPECT_GE(server->UnchangedFrames, 5);

  const std::string refA = test::ReferenceBgr({A}, 240, 180, Dir / "ra.bgr");
  const std::string refB = test::ReferenceBgr({B}, 240, 180, Dir / "rb.bgr");
  ASSERT_FALSE(refA.empty() || refB.empty());
  struct Case {
    size_t Frame;
    const std::string* Reference;
  };
  const Case cases[] = {{0, &refA}, {2, &refA}, {4, &refA}, {9, &refB}, {11, &refB}};
  for (const Case& c : cases) {
    std::vector<const uint8_t*> rows;
    // Each row starts 40 pixels in and is compared over 240, which leaves the bars out of the
    // measurement.
    for (int32_t y = 0; y < kH; ++y) rows.push_back(encoder.Frames[c.Frame].data() + (size_t(y) * kW + 40) * 3);
    EXPECT_GE(test::Psnr(rows.data(), 240, kH, *c.Reference), 35.0) << "frame " << c.Frame;
  }
  for (size_t n : {0u, 6u, 11u}) {
    const std::vector<uint8_t>& f = encoder.Frames[n];
    // The columns are the outer and inner edge of each bar, so a picture shifted by one pixel
    // shows up. Pixels are stored blue, green, red, hence the 255 in the last byte.
    for (int32_t x : {0, 39, 280, 319})
      for (int32_t y : {0, 90, 179}) {
        const uint8_t* p = f.data() + (size_t(y) * kW + size_t(x)) * 3;
        EXPECT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 255) << "frame " << n << " bar pixel " << x << "," << y;
      }
  }
  // The dissolve's frames lie between the photos.
  std::vector<const uint8_t*> mid;
  // Frame 6 is at 200 ms, half way through the dissolve from 150 to 250 ms, so it has to differ
  // clearly from both photos.
  for (int32_t y = 0; y < kH; ++y) mid.push_back(encoder.Frames[6].data() + (size_t(y) * kW + 40) * 3);
  EXPECT_LT(test::Psnr(mid.data(), 240, kH, refA), 30.0);
  EXPECT_LT(test::Psnr(mid.data(), 240, kH, refB), 30.0);
}

TEST_F(FrameServer, PanAndScanServesTheCentreOfTheCoveringPicture) {
  TFakeEncoder encoder(kW, kH, 3);
  TRef<TFrameServer> server = Start(encoder, true);
  EXPECT_EQ(server->Geometry().RenderSize, (TPoint{320, 240}));
  encoder.Take(3);
  encoder.Stop();
  server->WaitFor();
  ASSERT_EQ(encoder.Frames.size(), 3u);
  // ImageMagick's picture at 320 x 240, rows 30 to 209.
  const std::string whole = test::ReferenceBgr({A}, 320, 240, Dir / "ra.bgr");
  ASSERT_EQ(whole.size(), size_t(320) * 240 * 3);
  // The covering picture is 240 rows high and the frame 180, so (240 - 180) / 2 = 30 rows are
  // dropped at the top and as many at the bottom.
  const std::string centre = whole.substr(size_t(30) * 320 * 3, size_t(180) * 320 * 3);
  EXPECT_GE(test::Psnr(test::RowsOf(encoder.Frames[1].data(), kW, kH).data(), kW, kH, centre), 35.0);
}

// The encoder's stop word ends the server before the last frame, also while it waits for a slot.
TEST_F(FrameServer, TheStopWordEndsServingEarly) {
  TFakeEncoder encoder(kW, kH, 1000);
  TRef<TFrameServer> server = Start(encoder, false);
  // Only a few of the 1000 announced frames are taken, so the server still has work left when the
  // stop word arrives and must report itself incomplete.
  encoder.Take(1000, 4);
  encoder.Stop();
  server->WaitFor();
  EXPECT_TRUE(server->Finished());
  EXPECT_TRUE(server->Incomplete());
  EXPECT_LE(server->Served(), 4 + 3);
}

TEST_F(FrameServer, AFinishedServerLeavesNoNamesBehindInTheSharedMemoryFolder) {
  TFakeEncoder encoder(kW, kH, 3);
  TRef<TFrameServer> server = Start(encoder, false);
  encoder.Take(3);
  encoder.Stop();
  server->WaitFor();
  ASSERT_TRUE(server->Finished());
  // The block and its helper files share this path and differ only in the suffix; the empty suffix
  // is the block itself. The path is built while the encoder's monitor is still open.
  const std::string path = "/dev/shm/slm." + std::to_string(getuid()) + "." + WideToUTF8(encoder.Block->Name());
  // The window keeps a finished server, and its block, for the preview; the encoder closes.
  encoder.Block->Close();
  for (const char* suffix : {"", ".mutex", ".mutex2", ".event"})
    EXPECT_FALSE(std::filesystem::exists(path + suffix)) << path + suffix;
  // Removing a name from the shared memory folder does not end existing mappings on Linux, so the
  // finished server can still read its last picture.
  TRef<TSysBitmap> preview = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(kW, kH, FormatR8G8B8));
  EXPECT_TRUE(server->GetPreview(preview.Get())) << "the block stays mapped";
}

TEST_F(FrameServer, AMissingProjectOrBlockStartsNothing) {
  TFakeEncoder encoder(kW, kH, 3);
  TFrameRequest r;
  // The block named here exists and has the right size, so the project file alone decides: first a
  // path where no file is, then no path at all.
  r.VideoBlock = encoder.Block->Name();
  r.VideoSize = encoder.Block->Size();
  r.Width = kW;
  r.Height = kH;
  r.Fps = 30;
  r.ProjectFile = UTF8ToWide(Dir / "none.slm");
  EXPECT_EQ(StartFrameServer(FormatFrameRequest(r)), nullptr);
  r.ProjectFile = u"";
  EXPECT_EQ(StartFrameServer(FormatFrameRequest(r)), nullptr);
}

}  // namespace
}  // namespace slm

namespace slm {
namespace {

// The editor started with "-frameserver" serves this process's block as it would serve the
// encoding program, and ends when told to stop; a block whose header does not fit it is refused.
class FrameServerProgram : public FrameServer {
 protected:
  // Declared before the variables below because they take their paths from it. Members are
  // destroyed in reverse order, so the old environment is back before the folder goes. The started
  // process inherits these settings, which keep it out of the user's own folders and let it run
  // without a display or sound device.
  test::TempDir Home;
  test::ScopedEnv HomeVar{"HOME", Home.Path()};
  test::ScopedEnv Config{"XDG_CONFIG_HOME", Home / "config"};
  test::ScopedEnv Data{"XDG_DATA_HOME", Home / "data"};
  test::ScopedEnv Cache{"XDG_CACHE_HOME", Home / "cache"};
  test::ScopedEnv Runtime{"XDG_RUNTIME_DIR", Home.Path()};
  test::ScopedEnv Video{"SDL_VIDEODRIVER", "offscreen"};
  test::ScopedEnv Audio{"SDL_AUDIODRIVER", "dummy"};

  // The whole request travels as a single argument. No option flags are set, so the picture has
  // bars and starts at column 40.
  pid_t Run(const TFakeEncoder& encoder, int32_t size) {
    TFrameRequest r;
    r.VideoBlock = encoder.Block->Name();
    r.VideoSize = size;
    r.Width = kW;
    r.Height = kH;
    r.Fps = 30;
    r.ProjectFile = UTF8ToWide(Project);
    return test::Spawn({PHOTAVIA_PROGRAM, "-frameserver", WideToUTF8(FormatFrameRequest(r))}, -1, true);
  }
};

TEST_F(FrameServerProgram, TheEditorServesTheBlockAndEndsOnTheStopWord) {
  TFakeEncoder encoder(kW, kH, 8);
  const pid_t pid = Run(encoder, encoder.Block->Size());
  ASSERT_GT(pid, 0);
  encoder.Take(8);
  ASSERT_EQ(encoder.Frames.size(), 8u);
  // The stop word has to be set before the exit code is asked for, because the program keeps
  // serving the block until it sees it.
  encoder.Stop();
  EXPECT_EQ(test::ExitCodeOf(pid), 0);
  const std::string refA = test::ReferenceBgr({A}, 240, 180, Dir / "ra.bgr");
  std::vector<const uint8_t*> rows;
  for (int32_t y = 0; y < kH; ++y) rows.push_back(encoder.Frames[2].data() + (size_t(y) * kW + 40) * 3);
  EXPECT_GE(test::Psnr(rows.data(), 240, kH, refA), 35.0);
}

TEST_F(FrameServerProgram, ABlockSmallerThanItsHeaderSaysIsRefused) {
  // The encoder names a frame twice as high as the block holds.
  TFakeEncoder encoder(kW, kH, 8);
  // Changed after the block was opened for 180 rows. Three slots then hold 518400 bytes of pixels,
  // while the header now asks for 1036800.
  Put32(encoder.Block->Memory(), frameblock::kHeight, kH * 2);
  const pid_t pid = Run(encoder, encoder.Block->Size());
  ASSERT_GT(pid, 0);
  EXPECT_EQ(test::ExitCodeOf(pid), 0);
  // A refusal also ends with exit code 0, so the untouched slots are what proves that no frame was
  // written.
  for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(Get32(encoder.Block->Memory(), frameblock::kSlotNumbers + 4 * k), -1);
}

}  // namespace
}  // namespace slm
