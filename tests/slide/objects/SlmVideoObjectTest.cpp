/*
 * Checks video objects on slides against a clip made by ffmpeg: which frame is drawn at which
 * time, how start, speed and duration map slide time to video time, and what is drawn when a file
 * cannot be played. The fixture builds a small ini document, loads one slide from it, updates and
 * prepares it, and draws it into a recorder that copies the luma of each frame. Track-list clips
 * are found through the host's section callback. The last test calls the field choice for
 * deinterlacing directly, without a slide.
 */
#include "slide/objects/SlmVideoObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "foundation/documents/kvIni.h"
#include "imaging/colour/kvColorProfile.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "media/video/FFMpegVideoSource.h"
#include "media/video/SysVideoPreviewLoader.h"
#include "slide/SlideTestSupport.h"
#include "slide/files/SlideImagingServices.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "slide/generated/kvSlmSlideHost.h"
#include "slide/objects/kvSlmSlide.h"
#include "support/MediaTestSupport.h"

namespace slm {
namespace {

using test::W;

// Must match the testsrc size given to ffmpeg below, as the frame offsets are worked out from it.
constexpr int32_t kClipWidth = 96;
constexpr int32_t kClipHeight = 64;
const char* const kGuid = "{6F1C2D3E-0A1B-4C5D-8E9F-102132435465}";

// Media made once by ffmpeg: a 5 s H.264 clip of 25 frames a second, a key frame every 10 frames,
// its frames as ffmpeg decodes them (yuv420p), and a file that is no video.
struct TClipFiles {
  test::TempDir Dir;
  std::string Clip;
  std::string Frames;
  int32_t Count = 0;
  double DurationMs = 0;
};

// The lambda runs on the first call and its result is kept for the whole process, so the tests
// share one encode. If ffmpeg fails, Frames stays empty and Count 0, which a test can check before
// it relies on them.
const TClipFiles& ClipFiles() {
  static TClipFiles* files = [] {
    auto* f = new TClipFiles;
    f->Clip = f->Dir / "clip.mp4";
    if (!test::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=96x64:rate=25:duration=5", "-c:v", "libx264", "-g", "10",
                       "-pix_fmt", "yuv420p", f->Clip}))
      return f;
    auto probe = test::Probe(f->Clip, {"-count_frames", "-select_streams", "v:0"});
    f->Count = std::stoi(probe["streams.stream.0.nb_read_frames"]);
    // 125 frames at 25 a second: 125 / 25 x 1000 = 5000 ms.
    f->DurationMs = f->Count / test::RateOf(probe["streams.stream.0.avg_frame_rate"]) * 1000.0;
    f->Frames = test::FfmpegFrames(f->Clip, "yuv420p");
    test::WriteBytes(f->Dir / "notes.mp4", "not a video at all");
    return f;
  }();
  return *files;
}

// One full luma plane and two chroma planes of half width and half height: 6144 + 2 x 1536 = 9216
// bytes.
constexpr size_t kFrameBytes = size_t(kClipWidth) * kClipHeight + 2 * size_t(kClipWidth / 2) * (kClipHeight / 2);

// Keeps the luma of every frame drawn as it was at the moment of drawing: the extractor reuses its
// buffers as soon as the frame is given back.
class TFrameCapture : public test::TRecordingDrawer {
 public:
  std::vector<std::string> Lumas;
  void DrawYUVImage(TYUVImage* image, const TVec3& position, const TFloatPoint& origin, const TVec3& axisX,
                    const TVec3& axisY, const TVideoDrawParams& params) override {
    auto* direct = static_cast<TDirectYUVImage*>(image);
    std::string luma;
    // Copied row by row and only to the visible width, since a row in memory can be longer while
    // ffmpeg's raw frames have no padding.
    for (int32_t y = 0; y < image->Height(); ++y)
      luma.append(reinterpret_cast<const char*>(direct->Plane(kPlaneY)->RowBytes(y)), size_t(image->Width()));
    Lumas.push_back(luma);
    // The base class still records the call, which is where the tests get their "Video" items
    // from.
    test::TRecordingDrawer::DrawYUVImage(image, position, origin, axisX, axisY, params);
  }
};

// A document of slides whose host answers its sections, so that track-list clips are found.
class VideoObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    test::InstallTextServices();
    InstallSlideImagingServices();
    InstallFrameSources();
    mAccessor = TRef<TFileAccessor>::Adopt(CreateFileAccessor());
    TSlmHostCallbacks callbacks = StandaloneHostCallbacks(800, 600);
    // mIni is read at each call, so the host follows whatever document Load set last; before the
    // first Load it finds nothing.
    callbacks.Section = [this](const std::u16string& name) -> TIniList* {
      return mIni ? static_cast<TIniList*>(mIni->FindSection(name)) : nullptr;
    };
    mHost = TRef<TSlmSlideHost>::Adopt(New<TSlmSlideHost>(mAccessor.Get(), false, u"", callbacks));
    mHost->ScreenWidth = 800;
    mHost->ScreenHeight = 600;
  }
  // The slide's videos are in the host's registry, so the slide goes while the host still exists.
  void TearDown() override { mSlide = nullptr; }

  // Loads slide n of a document of three 10 s slides: the Tracks section given and the slide's
  // object nodes; then updates it to ms.
  TSlmSlide* Load(int32_t n, const std::string& objects, double ms, const std::string& tracks = "") {
    // The old slide was loaded from sections of the old document, so it goes before mIni is
    // replaced.
    mSlide = nullptr;
    const std::string slide = "Slide" + std::to_string(n);
    mIni = TRef<TIniFile>::Adopt(test::LoadIniText(
        "[Times]\nopt_slidescount=3\nopt_synchpos0=0\nopt_synchpos1=10000\nopt_synchpos2=20000\n"
        "opt_synchpos3=30000\n[Tracks]\n" + tracks + "[" + slide + "]\nobject Container:Root\n" + objects + "end\n"));
    mSlide = TRef<TSlmSlide>::Adopt(New<TSlmSlide>(mHost.Get(), 0));
    mSlide->Load(nullptr, mIni->FindSection(W(slide)), mIni->FindSection(u"Times"), false, n, 0, 0, false);
    mSlide->Update(true, ms);
    return mSlide.Get();
  }
  // A Video node with extra keys.
  static std::string Video(const std::string& name, const std::string& keys) {
    return "  object " + name + ":Video\n" + keys + "  end\n";
  }
  static std::string OwnFile(const std::string& file, const std::string& keys = "") {
    return "    FileName=" + file + "\n" + keys;
  }
  // Looks only at direct children; an unknown name or a node that is not a video gives null.
  TSlmVideo* Get(const std::string& name) {
    for (int32_t i = 0; i < mSlide->GetChildCount(); ++i)
      if (mSlide->GetChild(i)->NodeName.ToStdString() == name) return dynamic_cast<TSlmVideo*>(mSlide->GetChild(i));
    return nullptr;
  }
  // Prepares and draws the slide at ms of the show.
  TRef<TFrameCapture> DrawAt(double ms) {
    auto drawer = MakeRef<TFrameCapture>();
    // The order matters: Update moves the slide to ms, PrepareForTime readies the frame for that
    // time, and only then is it drawn.
    mSlide->Update(true, ms);
    mSlide->PrepareForTime(drawer.Get(), ms);
    drawer->DrawItem(mSlide.Get());
    return drawer;
  }

  TRef<TFileAccessor> mAccessor;
  TRef<TSlmSlideHost> mHost;
  TRef<TIniFile> mIni;
  TRef<TSlmSlide> mSlide;
};

TEST_F(VideoObjects, FramesDrawnAtSlideTimesEqualFfmpegs) {
  SLM_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  const TClipFiles& files = ClipFiles();
  ASSERT_EQ(files.Frames.size(), kFrameBytes * size_t(files.Count));
  ASSERT_EQ(files.Count, 125);
  // Frames of 40 ms: frame n is shown from (n - 0.5) x 40 ms of video time on.
  struct Case {
    const char* Keys;
    double SlideMs;
    int32_t Frame;
  };
  // With the first set of keys, slide time 1480 is video time 400 + 480 = 880, and 880 / 40 =
  // frame 22. 1499 gives 22.475 and still 22, 1501 gives 22.525 and so 23. The end is 400 + 2000 =
  // 2400, frame 60. At double speed 1000 ms reach 2000, frame 50; a duration of -1 runs to the
  // last frame, 124.
  const Case cases[] = {
      {"    StartSLMTime=1000\n    StartVideoTime=400\n    Duration=2000\n", 0, 10},     // waits on its first frame
      {"    StartSLMTime=1000\n    StartVideoTime=400\n    Duration=2000\n", 1000, 10},
      {"    StartSLMTime=1000\n    StartVideoTime=400\n    Duration=2000\n", 1480, 22},
      {"    StartSLMTime=1000\n    StartVideoTime=400\n    Duration=2000\n", 1499, 22},
      {"    StartSLMTime=1000\n    StartVideoTime=400\n    Duration=2000\n", 1501, 23},
      {"    StartSLMTime=1000\n    StartVideoTime=400\n    Duration=2000\n", 3000, 60},
      {"    StartSLMTime=1000\n    StartVideoTime=400\n    Duration=2000\n", 9000, 60},  // the last frame stays
      {"    FPSMultiplier=2\n    Duration=-1\n", 1000, 50},
      {"    FPSMultiplier=2\n    Duration=-1\n", 2480, 124},
      {"    Duration=-1\n", 4960, 124},
      {"    Duration=-1\n", 8000, 124},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Keys) + " at " + std::to_string(c.SlideMs));
    Load(0, Video("V", OwnFile(files.Clip, c.Keys)), 0);
    auto drawer = DrawAt(c.SlideMs);
    const auto videos = drawer->Of("Video");
    ASSERT_EQ(videos.size(), 1u);
    ASSERT_EQ(drawer->Lumas.size(), 1u);
    // A frame takes 9216 bytes and its luma is the first 6144, so frame 22 starts at 202752.
    // EXPECT_TRUE keeps a mismatch from printing all those bytes.
    EXPECT_TRUE(drawer->Lumas[0] == files.Frames.substr(size_t(c.Frame) * kFrameBytes,
                                                        size_t(kClipWidth) * kClipHeight))
        << "not ffmpeg's frame " << c.Frame;
    const test::TDrawRecord& r = videos[0];
    EXPECT_TRUE(r.Video.SourceRect == (TFloatRect{0, 0, kClipWidth, kClipHeight}));
    EXPECT_EQ(r.Video.Deinterlace, 0);  // progressive: both fields
    EXPECT_EQ(r.Video.Opacity, 100);
    EXPECT_EQ(r.Video.ChromaKey, 0);
    TSlmVideo* video = Get("V");
    EXPECT_EQ(video->Size.X, kClipWidth);
    EXPECT_EQ(video->Size.Y, kClipHeight);
    // The frame goes back once the frame is done.
    EXPECT_FALSE(video->FrameHeld);
    EXPECT_EQ(video->Extractor->UseCount, 0);
  }
  // A later slide runs the video on its own clock (slide 1 begins at 10 s): the frame prepared for
  // the show time is the one drawn.
  Load(1, Video("V", OwnFile(files.Clip, "    StartSLMTime=1000\n    StartVideoTime=400\n    Duration=2000\n")), 10000);
  {
    auto later = MakeRef<TFrameCapture>();
    mSlide->Update(true, 11480);
    mSlide->PrepareForTime(later.Get(), 11480);
    TSlmVideoExtractor* extractor = Get("V")->Extractor->Extractor;
    TExtractorEntry entry;
    // Show time 11480 less the slide's 10000 is 1480 on the slide, hence 880 in the video. The
    // entry is given back at once so that the draw can take the same frame.
    EXPECT_TRUE(extractor->TakeFrame(entry, 880, 0)) << "the prepared frame is not the one shown";
    extractor->ReturnFrame(entry);
    later->DrawItem(mSlide.Get());
    ASSERT_EQ(later->Lumas.size(), 1u);
    EXPECT_TRUE(later->Lumas[0] == files.Frames.substr(22 * kFrameBytes, size_t(kClipWidth) * kClipHeight))
        << "not ffmpeg's frame 22";
  }
  // Drawing again without preparing shows a decoded frame too.
  Load(0, Video("V", OwnFile(files.Clip, "    Duration=-1\n")), 0);
  auto drawer = MakeRef<TFrameCapture>();
  mSlide->Update(true, 2000);
  drawer->DrawItem(mSlide.Get());
  ASSERT_EQ(drawer->Lumas.size(), 1u);
  // The video objects leave the host's registry with their slide.
  mSlide = nullptr;
  EXPECT_EQ(mHost->ExtractorCount(), 0);
}

TEST_F(VideoObjects, FilesThatAreNoVideoShowTheErrorPicture) {
  SLM_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  const TClipFiles& files = ClipFiles();
  ASSERT_FALSE(files.Frames.empty());
  const std::string truncated = test::TruncatedCopy(files.Clip);
  struct Case {
    std::string File;
    const char16_t* Message;
  };
  // A file that exists but does not open and a file that is missing get different messages; the
  // path follows the message in the picture's name.
  const Case cases[] = {
      {files.Dir / "notes.mp4", u"Video load error:"},
      {truncated, u"Video load error:"},
      {files.Dir / "missing.mp4", u"Video not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    // Border and shadow are switched on to show that the error picture gets no border, while a
    // shadow may come before it.
    Load(0, Video("V", OwnFile(c.File, "    ShadowEnable=1\n    EnableBorder=1\n")), 1000);
    TSlmVideo* video = Get("V");
    ASSERT_NE(video, nullptr);
    ASSERT_NE(video->ErrorPicture, nullptr);
    EXPECT_EQ(video->ErrorPicture->Name(), std::u16string(c.Message) + u" " + W(c.File));
    EXPECT_EQ(video->Size.X, video->ErrorPicture->Width());
    EXPECT_EQ(video->Size.Y, video->ErrorPicture->Height());
    EXPECT_EQ(video->GetVideoDuration(), 0);
    TFloatPoint content;
    video->GetContentSize(content);
    EXPECT_EQ(content.X, 0);
    auto drawer = DrawAt(2000);
    EXPECT_TRUE(drawer->Of("Video").empty());
    EXPECT_TRUE(drawer->Of("Border").empty());
    const auto images = drawer->Of("Image");
    ASSERT_FALSE(images.empty());
    EXPECT_EQ(images.back().Picture, video->ErrorPicture);  // after the shadow
  }
}

TEST_F(VideoObjects, VideoTimeFollowsStartSpeedAndDuration) {
  SLM_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  const TClipFiles& files = ClipFiles();
  ASSERT_EQ(files.DurationMs, 5000);
  Load(0, Video("V", OwnFile(files.Clip, "    StartSLMTime=1000\n    FPSMultiplier=2\n    StartVideoTime=500\n"
                                         "    Duration=4000\n")),
       0);
  TSlmVideo* video = Get("V");
  ASSERT_NE(video, nullptr);
  struct Case {
    double LifeBegin;  // the object appears this late on the slide
    double T;
    double Expected;
  };
  // Video time is 500 + (T - 1000) x 2, held between 500 and 500 + 4000: T 2000 gives 2500, and T
  // 4000 stays at 4500. The duration counts video time, so its 4000 ms pass in 2000 on the slide.
  // A late appearance does not shift the clock: an object that appears at 1500 begins at 500 + 500
  // x 2 = 1500, not at 500.
  const Case cases[] = {
      {0, 500, 500},  {0, 1000, 500},  {0, 2000, 2500},    {0, 3000, 4500},
      {0, 4000, 4500}, {1500, 1200, 500}, {1500, 1500, 1500}, {1500, 2500, 3500},
  };
  for (const Case& c : cases) {
    video->Props->DeltaTime1 = c.LifeBegin;
    EXPECT_DOUBLE_EQ(video->VideoTimeAt(c.T), c.Expected) << c.LifeBegin << " " << c.T;
  }
}

TEST_F(VideoObjects, DurationAndStartAreLimitedToTheFile) {
  SLM_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  const TClipFiles& files = ClipFiles();
  ASSERT_EQ(files.DurationMs, 5000);
  struct Case {
    const char* Keys;
    double Duration;
    double Start;
  };
  // A duration of -1 or beyond the file becomes the file's 5000. A start outside the file goes
  // back to 0 and not to the nearest end, yet a start of exactly 5000 is still allowed.
  const Case cases[] = {
      {"    Duration=-1\n    StartVideoTime=99999\n", 5000, 0},
      {"    Duration=99999\n    StartVideoTime=-5\n", 5000, 0},
      {"    Duration=1000\n    StartVideoTime=300\n", 1000, 300},
      {"    Duration=5000\n    StartVideoTime=5000\n", 5000, 5000},
      {"", 0, 0},  // no duration key: the video stays on its first frame
  };
  for (const Case& c : cases) {
    Load(0, Video("V", OwnFile(files.Clip, c.Keys)), 0);
    TSlmVideo* video = Get("V");
    EXPECT_EQ(video->GetVideoDuration(), c.Duration) << c.Keys;
    EXPECT_EQ(video->GetStartVideoTime(), c.Start) << c.Keys;
    // The key is made of slide index and object name.
    EXPECT_EQ(video->Extractor->Key, u"0:V") << c.Keys;
  }
}

TEST_F(VideoObjects, ClipGuidWithoutTrackNodeIsDropped) {
  SLM_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  const TClipFiles& files = ClipFiles();
  // No track nodes are given, so the GUID finds nothing; the object drops it and plays its own
  // file under its own key.
  Load(1, Video("V", OwnFile(files.Clip, std::string("    ClipGUID=") + kGuid + "\n    Duration=-1\n")), 10000);
  TSlmVideo* video = Get("V");
  ASSERT_NE(video, nullptr);
  EXPECT_TRUE(video->ClipGuid.empty());
  EXPECT_EQ(video->Clip, nullptr);
  EXPECT_EQ(video->Extractor->Key, u"1:V");
  EXPECT_NE(video->SourceParams(), nullptr);
  EXPECT_EQ(video->GetVideoDuration(), 5000);
}

TEST_F(VideoObjects, TrackListClipsAreSharedAndSavedToTheirNode) {
  SLM_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  const TClipFiles& files = ClipFiles();
  // The clip's data sits in the track node; objects A and B below carry only the GUID and so take
  // file, start and duration from here.
  const std::string tracks = std::string("object Clip1:VideoClip\n  ClipGUID=") + kGuid + "\n  FileName=" + files.Clip +
                             "\n  Duration=15000\n  StartVideoTime=200\n  StartSLMTime=500\n  FPSMultiplier=1\n"
                             "  StartSlideIdx=1\n  ClipCaption=Holiday\nend\n";
  const std::string clipKey = std::string("    ClipGUID=") + kGuid + "\n";
  // Slide 2 begins at 20 s; the clip began on slide 1 (10 s) at 500 ms.
  Load(2, Video("A", clipKey) + Video("B", clipKey + "    ImageIndex=3\n"), 20000, tracks);
  TSlmVideo* a = Get("A");
  TSlmVideo* b = Get("B");
  ASSERT_TRUE(a && b);
  ASSERT_NE(a->Clip, nullptr);
  EXPECT_EQ(a->Clip, b->Clip);
  EXPECT_EQ(a->Extractor, b->Extractor);
  EXPECT_EQ(mHost->ExtractorCount(), 1);
  // Slide index and GUID make the key, which is why both objects get one extractor.
  EXPECT_EQ(a->Extractor->Key, u"2:" + W(kGuid));
  EXPECT_EQ(a->Clip->SyncPosition, 10000);
  EXPECT_EQ(a->Clip->Caption, u"Holiday");
  // Loading keeps the stored 15000 although the file lasts only 5000.
  EXPECT_EQ(a->GetVideoDuration(), 15000);
  EXPECT_EQ(a->Size.X, kClipWidth);
  // The clip began at show time 10000 + 500. At T 1000 the show is at 21000, so 10500 ms have
  // passed and the video is at 200 + 10500 = 10700. At T 6000 it would be 15700, but the end is
  // 200 + 15000 = 15200.
  struct Case {
    double T;
    double Expected;
  } const times[] = {{0, 200}, {499, 200}, {1000, 10700}, {5000, 14700}, {6000, 15200}};
  for (const Case& c : times) EXPECT_DOUBLE_EQ(a->VideoTimeAt(c.T), c.Expected) << c.T;

  // The main picture is the marked video: its file and the source's size.
  std::u16string name;
  TPoint size;
  EXPECT_EQ(FindMainImage(mSlide.Get(), name, size), b);
  EXPECT_EQ(name, W(files.Clip));
  EXPECT_EQ(size, (TPoint{kClipWidth, kClipHeight}));

  // Changes go through the clip into the track node, which keeps its GUID.
  TIniObject* node = FindVideoClipByGuid(mIni->FindSection(u"Tracks"), W(kGuid));
  ASSERT_NE(node, nullptr);
  a->SetVideoDuration(1000);
  EXPECT_EQ(b->GetVideoDuration(), 1000);
  EXPECT_EQ(ReadFloat(FindKey(node, u"Duration"), 0), 1000);
  EXPECT_EQ(GetValue(FindKey(node, u"ClipGUID")), W(kGuid));
  a->SetVideoStart(99999);
  // A start beyond the file is written as 0. The fallback of -1 tells a missing key from a stored
  // 0.
  EXPECT_EQ(ReadFloat(FindKey(node, u"StartVideoTime"), -1), 0);
  a->SetVideoFileName(W(files.Dir / "missing.mp4"));
  EXPECT_EQ(GetValue(FindKey(node, u"FileName")), W(files.Dir / "missing.mp4"));
  EXPECT_EQ(ReadFloat(FindKey(node, u"Duration"), -1), 0);  // limited to the file it cannot open
  EXPECT_NE(a->ErrorPicture, nullptr);
  EXPECT_EQ(FindVideoClipByGuid(mIni->FindSection(u"Tracks"), W(kGuid)), node);
}

TEST_F(VideoObjects, BorderAndShadowAreDrawnBeforeTheFrame) {
  SLM_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  const TClipFiles& files = ClipFiles();
  Load(0, Video("V", OwnFile(files.Clip, "    Duration=-1\n    EnableBorder=1\n    BorderWidth=10\n"
                                         "    ShadowEnable=1\n    BorderColor=#FF0000,128\n")),
       0);
  TSlmVideo* video = Get("V");
  ASSERT_GT(video->BorderSize.X, 0);
  // The object's size includes the border on both sides, so taking it off leaves the clip's own
  // size.
  EXPECT_FLOAT_EQ(video->Size.X - 2 * video->BorderSize.X, kClipWidth);
  EXPECT_FLOAT_EQ(video->Size.Y - 2 * video->BorderSize.Y, kClipHeight);
  auto drawer = DrawAt(1000);
  std::vector<std::string> kinds;
  // What the slide draws for itself is left out; the Image that then comes first is the shadow.
  for (const test::TDrawRecord& r : drawer->Items)
    if (!r.BySlide) kinds.push_back(r.Kind);
  EXPECT_EQ(kinds, (std::vector<std::string>{"Image", "Border", "Video"}));
  const auto borders = drawer->Of("Border");
  ASSERT_EQ(borders.size(), 1u);
  // The 128 after the colour is its alpha and goes into the top byte as 0x80.
  EXPECT_EQ(borders[0].Colour, 0x80FF0000u);
  ASSERT_NE(video->ShadowObject, nullptr);
  EXPECT_EQ(video->ShadowObject->Params.FillAlpha, 0x80);
}

// What the renderer was asked for: the lookups a video's colour tables start from.
struct TLookupRequest {
  bool Rgb;
  TColorProfile* Profile;
  uint8_t Matrix;
  bool FullRange;
};
// RecordLookup is a plain function with no object to write to, so its requests go here; each case
// empties the list first.
std::vector<TLookupRequest> gLookupRequests;

TSysBitmap* RecordLookup(bool rgb, TColorProfile* profile, uint8_t matrix, bool fullRange) {
  gLookupRequests.push_back({rgb, profile, matrix, fullRange});
  return CreateSysBitmap(32, 1024, FormatA8R8G8B8);
}

// YUV frames always go through the video cube of their matrix and range, converted into the
// display profile under colour management only; with or without keyframes, graded or not.
TEST_F(VideoObjects, FramesGoThroughTheVideoCubeOfTheirColours) {
  SLM_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  const TClipFiles& files = ClipFiles();
  // The hooks and the lookup maker apply beyond this test, so the old ones are kept and put back
  // at the end.
  const TColorGradeTableHooks previous = SetColorGradeTableHooks(test::FakeTableHooks());
  const TVideoLookupMaker previousMaker = SetVideoLookupMaker(RecordLookup);
  EnsureColorProfiles();
  TColorProfile* display = BuiltInColorProfile(u"AdobeRGB");
  ASSERT_NE(display, nullptr);
  mHost->DisplayProfile = display;
  struct Case {
    const char* Name;
    bool ColourManaged;
    const char* KeyPoints;
  } const cases[] = {
      {"managed, one keyframe", true, "    object K1:KeyPoint\n      Time=0\n    end\n"},
      {"unmanaged, one keyframe", false, "    object K1:KeyPoint\n      Time=0\n    end\n"},
      {"unmanaged, no keyframe", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    gLookupRequests.clear();
    mHost->ColorManagement = c.ColourManaged;
    Load(0, Video("V", OwnFile(files.Clip, std::string("    Duration=-1\n") + c.KeyPoints)), 0);
    auto drawer = DrawAt(400);
    const auto videos = drawer->Of("Video");
    ASSERT_EQ(videos.size(), 1u);
    ASSERT_EQ(gLookupRequests.size(), 1u) << "one lookup, kept while nothing changes";
    const TLookupRequest& r = gLookupRequests[0];
    EXPECT_FALSE(r.Rgb);
    // Without colour management no profile may be passed, even though the host still has one.
    EXPECT_EQ(r.Profile, c.ColourManaged ? display : nullptr);
    // The clip is untagged studio-range H.264.
    EXPECT_EQ(r.Matrix, 2);
    EXPECT_FALSE(r.FullRange);
    TBitmap* lookup = Get("V")->GetContentBitmap();
    ASSERT_NE(lookup, nullptr);
    ASSERT_NE(videos[0].Video.GradeTable1, nullptr);
    ASSERT_NE(videos[0].Video.GradeTable2, nullptr);
    EXPECT_EQ(test::Table(videos[0].Video.GradeTable1)->Lookup, lookup);
    EXPECT_TRUE(test::Table(videos[0].Video.GradeTable1)->Mixing);
  }
  // The slide holds the tables, so it goes before they are counted and before the hooks that made
  // them are taken away.
  mSlide = nullptr;
  EXPECT_EQ(test::gLiveTables, 0);
  // The host lets go of the profile before it is freed.
  mHost->DisplayProfile = nullptr;
  display->Free();
  SetVideoLookupMaker(previousMaker);
  SetColorGradeTableHooks(previous);
}

TEST(VideoFields, DeinterlacingChoosesTheFieldByHalfFrame) {
  struct Case {
    uint8_t Mode;
    bool Interlaced;
    bool TopFirst;
    double T;  // within the window 980 .. 1020
    uint8_t Field;
  };
  // The window's middle is 1000, and 1000 itself belongs to the second half. Auto gives 0, both
  // fields, for a progressive frame; for interlaced ones it goes by field order, 2 then 1 with the
  // top field first and 1 then 2 otherwise. Bob even gives 1 then 2 even for a progressive frame,
  // and bob odd 2 then 1.
  const Case cases[] = {
      {kDeinterlaceAuto, false, true, 990, 0},       {kDeinterlaceAuto, true, true, 990, 2},
      {kDeinterlaceAuto, true, true, 1010, 1},       {kDeinterlaceAuto, true, false, 990, 1},
      {kDeinterlaceAuto, true, false, 1010, 2},      {kDeinterlaceWave, true, true, 990, 0},
      {kDeinterlaceBobEven, false, true, 990, 1},    {kDeinterlaceBobEven, false, true, 1000, 2},
      {kDeinterlaceBobOdd, true, true, 990, 2},      {kDeinterlaceBobOdd, true, true, 1019, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VideoFieldAt(c.Mode, c.Interlaced, c.TopFirst, c.T, 980, 1020), c.Field)
        << int(c.Mode) << " " << c.Interlaced << " " << c.TopFirst << " " << c.T;
  // A mode outside the known ones throws instead of falling back to a field.
  EXPECT_THROW(VideoFieldAt(4, false, true, 0, 0, 1), std::exception);
}

}  // namespace
}  // namespace slm
