// The bridge's frame renderer: frame times, frames equal to the show renderer's own, the show kept
// across frames, and failures that give up instead of waiting for ever.
#include "publish/bridge/SlmVideoRender2.h"

#include <gtest/gtest.h>

#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/FastDIB.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvColorTypes.h"
#include "publish/video/SlmVideoTransform2.h"
#include "publish/video/VideoTestSupport.h"
#include "render/gl/RenderServices.h"
#include "slide/files/SlideImagingServices.h"
#include "slide/files/kvSlmFileAccessor2.h"

namespace slm {
namespace {

HWND Offscreen(void*, const TPoint&) { return nullptr; }

TEST(BridgeFrameTimes, FramesFallOnRoundedTimesInsideTheShow) {
  struct Case {
    int32_t Frame;
    bool Interlaced;
    int32_t T, T2;
  };
  const Case cases[] = {{0, false, 0, 0}, {1, false, 40, 0}, {0, true, 0, 20}, {1, true, 40, 60}, {250, false, 9999, 0},
                        {-3, false, 0, 0}};
  TRef<TIniFile> document = MakeRef<TIniFile>();
  for (const Case& c : cases) {
    TRef<TSlmVideoRender> render = MakeRef<TSlmVideoRender>();
    render->Setup(document.Get(), 10000, false, false, false, false, c.Interlaced, 25.0f, 640, 360, 180, 320);
    int32_t t = -1, t2 = -1;
    render->FrameTimes(c.Frame, t, t2);
    EXPECT_EQ(t, c.T) << "frame " << c.Frame;
    EXPECT_EQ(t2, c.T2) << "frame " << c.Frame << (c.Interlaced ? " interlaced" : "");
  }
}

class BridgeRender : public ::testing::Test {
 protected:
  void SetUp() override {
    SLM_REQUIRE(test::HaveTools({"convert"}), "ImageMagick missing");
    InstallSlideImagingServices();
    InstallRenderServices();
    a = dir / "a.png";
    b = dir / "b.png";
    ASSERT_TRUE(test::MakePlasma(a, 320, 180, "steelblue-khaki", 3));
    ASSERT_TRUE(test::MakePlasma(b, 320, 180, "tomato-gold", 5));
    project = test::WriteVideoShow(dir / "show.slm", 640, 360, {{a, 0, 2000, 0}, {b, 0, 4000, 1000}});
    document = MakeRef<TIniFile>();
    ASSERT_TRUE(document->LoadFromFile(UTF8ToWide(project)));
  }
  test::TempDir dir;
  std::string a, b, project;
  TRef<TIniFile> document;
};

// The DIB holds what the show renderer draws at the frame's time, rows bottom-up; the show opens
// once per setup; a DIB of another size is given the frame's.
TEST_F(BridgeRender, FramesAreTheShowRenderersOwnAndTheShowOpensOncePerSetup) {
  TRef<TSlmVideoRender> render = MakeRef<TSlmVideoRender>();
  render->Setup(document.Get(), 4000, false, false, false, false, false, 25.0f, 640, 360, 180, 320);
  TRef<TIniFile> copy = MakeRef<TIniFile>();
  ASSERT_TRUE(copy->LoadFromFile(UTF8ToWide(project)));
  TRef<TFileAccessor> accessor = TRef<TFileAccessor>::Adopt(CreateFileAccessor());
  TRef<TSlmVideoTransform> engine = MakeRef<TSlmVideoTransform>(false, false, false, false, &Offscreen, nullptr);
  engine->Open(accessor.Get(), copy.Get(), TPoint{640, 360}, TPoint{320, 180}, false, 0);
  TRef<TSysBitmap> expected = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(320, 180, FormatR8G8B8));
  TRef<TFastDIB> dib = MakeRef<TFastDIB>();
  dib->SetSize(8, 8, 32);
  TSlmVideoTransform* first = nullptr;
  for (int32_t n : {0, 60, 30, 30, 99}) {
    ASSERT_TRUE(render->RenderFrame(n, dib.Get())) << n;
    if (first == nullptr) first = render->Transform();
    EXPECT_EQ(render->Transform(), first) << "kept across frames";
    ASSERT_TRUE(engine->RenderFrame(expected.Get(), 0, n * 40.0)) << n;
    ASSERT_EQ(dib->Width(), 320);
    ASSERT_EQ(dib->BitCount(), 24);
    for (int32_t y = 0; y < 180; ++y)
      ASSERT_EQ(std::memcmp(dib->ScanLine(179 - y), expected->ScanLine(y), 320 * 3), 0) << "frame " << n << " row " << y;
  }
  // A frame the renderer finds unchanged still lands in a DIB that held something else.
  TRef<TFastDIB> other = MakeRef<TFastDIB>();
  other->SetSize(320, 180, 24);
  ASSERT_TRUE(render->RenderFrame(99, other.Get()));
  EXPECT_EQ(std::memcmp(other->Bits(), dib->Bits(), size_t(dib->ImageSize())), 0);
  render->Setup(document.Get(), 4000, false, false, false, false, false, 25.0f, 640, 360, 180, 320);
  ASSERT_TRUE(render->RenderFrame(0, dib.Get()));
  EXPECT_TRUE(render->Opened());
}

// A show that cannot be opened gives up at once, and opens again at the next frame.
TEST_F(BridgeRender, AShowThatCannotOpenGivesUpAndIsTriedAgain) {
  TRef<TIniFile> broken = MakeRef<TIniFile>();
  broken->FindOrAddSection(u"Times");
  TRef<TSlmVideoRender> render = MakeRef<TSlmVideoRender>();
  render->Setup(broken.Get(), 4000, false, false, false, false, false, 25.0f, 640, 360, 180, 320);
  TRef<TFastDIB> dib = MakeRef<TFastDIB>();
  EXPECT_FALSE(render->RenderFrame(0, dib.Get())) << "no section main";
  EXPECT_FALSE(render->Opened());
  EXPECT_FALSE(render->RenderFrame(1, dib.Get()));
  EXPECT_EQ(render->FailedFrames, 2);
  TRef<TSlmVideoRender> none = MakeRef<TSlmVideoRender>();
  EXPECT_ANY_THROW(none->RenderFrame(0, dib.Get())) << "no document set up";
}

}  // namespace
}  // namespace slm
