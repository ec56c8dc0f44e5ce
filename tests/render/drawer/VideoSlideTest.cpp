// A slide with a 1080p H.264 clip made by ffmpeg, drawn by the 3D drawer off screen: the frame comes
// out as ffmpeg converts it to RGB, for clips tagged BT.601 and BT.709, in the studio and in the
// full range.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "media/video/FFMpegVideoSource.h"
#include "render/drawer/DrawerTestSupport.h"
#include "slide/files/SlideImagingServices.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "slide/generated/kvSlmSlideHost.h"
#include "slide/objects/kvSlmSlide.h"
#include "support/MediaTestSupport.h"

namespace slm {
namespace {

constexpr int32_t kVideoWidth = 1920, kVideoHeight = 1080;

// Smooth colours well inside the gamut, far from grey, so that the matrix and the range show and
// the way chroma is placed between its samples does not.
const char* const kPicture =
    "nullsrc=size=1920x1080:duration=1,format=gbrp,"
    "geq=r='128+90*sin(2*PI*X/W)':g='128+85*cos(2*PI*Y/H)':b='128+80*sin(2*PI*(X+Y)/(W+H)+1)'";

TEST(VideoSlide, FramesComeOutAsFfmpegConvertsThemForEveryMatrixAndRange) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  InstallSlideImagingServices();
  InstallFrameSources();
  test::OffscreenDrawer out(kVideoWidth, kVideoHeight);
  ASSERT_TRUE(out.Drawer->IsReady());
  test::TempDir dir;
  auto accessor = TRef<TFileAccessor>::Adopt(CreateFileAccessor());
  auto host = TRef<TSlmSlideHost>::Adopt(
      New<TSlmSlideHost>(accessor.Get(), false, u"", StandaloneHostCallbacks(kVideoWidth, kVideoHeight)));
  host->ScreenWidth = kVideoWidth;
  host->ScreenHeight = kVideoHeight;
  struct Case {
    const char* Name;
    const char* Matrix;  // ffmpeg's name
    const char* Range;
  };
  const std::string picture = dir / "picture.png";
  ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", kPicture, "-frames:v", "1", picture}));
  const Case cases[] = {{"bt601_tv", "bt470bg", "tv"},
                        {"bt709_tv", "bt709", "tv"},
                        {"bt601_pc", "bt470bg", "pc"},
                        {"bt709_pc", "bt709", "pc"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string clip = dir / (std::string(c.Name) + ".mp4");
    ASSERT_TRUE(test::Ffmpeg({"-i", picture, "-vf",
                              std::string("scale=out_color_matrix=") + c.Matrix + ":out_range=" + c.Range, "-c:v",
                              "libx264", "-qp", "0", "-pix_fmt", "yuv420p", "-colorspace", c.Matrix, "-color_range",
                              c.Range, clip}));
    const std::string raw = clip + ".bgra";
    ASSERT_TRUE(test::Ffmpeg({"-i", clip, "-sws_flags", "bilinear+accurate_rnd+full_chroma_int", "-pix_fmt", "bgra",
                              "-f", "rawvideo", raw}));
    const std::string expected = test::ReadBytes(raw);
    ASSERT_EQ(expected.size(), size_t(kVideoWidth) * kVideoHeight * 4);
    auto ini = MakeRef<TIniFile>();
    auto text = MakeRef<TStringStream>(
        "\xEF\xBB\xBF[Times]\nopt_slidescount=1\nopt_synchpos0=0\nopt_synchpos1=10000\n[Slide0]\nbstyle=3\nbcolorstyle=1\n"
        "bcolor1=#000000\nbcolor2=#000000\nobject Container:Root\n  object V:Video\n    FileName=" + clip +
        "\n  end\nend\n");
    ASSERT_TRUE(ini->LoadFromStream(text.Get()));
    auto slide = TRef<TSlmSlide>::Adopt(New<TSlmSlide>(host.Get(), 0));
    slide->Load(ini->FindSection(u"Main"), ini->FindSection(u"Slide0"), ini->FindSection(u"Times"), false, 0, 0, 0,
                false);
    slide->ScreenPos = TFloatPoint{kVideoWidth / 2.0f, kVideoHeight / 2.0f};
    slide->Update(true, 0);
    slide->PrepareForTime(out.Drawer.Get(), 0);
    TRef<TSysBitmap> frame = out.Render(slide.Get());
    EXPECT_TRUE(test::SamePixels(frame.Get(), [&](int32_t x, int32_t y) {
      uint32_t p;
      std::memcpy(&p, expected.data() + (size_t(y) * kVideoWidth + x) * 4, 4);
      return p;
    }, 2, false));
  }
}

}  // namespace
}  // namespace slm
