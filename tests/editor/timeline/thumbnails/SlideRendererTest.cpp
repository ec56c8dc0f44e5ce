// Slide thumbnails on the real OpenGL device (EGL, off screen): the box arithmetic, and a show of
// twenty slides written through the document library whose every thumbnail is compared with the
// show engine's frame of the slide, scaled by ImageMagick.
#include "editor/timeline/thumbnails/SlideRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmLoadSave.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/project/SlmPrjEffectManager.h"
#include "document/tree/kvSlmSlideViewIni.h"
#include "editor/timeline/thumbnails/ThumbnailTestSupport.h"
#include "editor/timeline/thumbnails/kvAsyncSlideRenderer.h"
#include "engine/loading/kvSlmSlideUtils3.h"
#include "engine/timing/kvSlmSource2.h"
#include "foundation/app/kvMonitors.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "media/video/FFMpegVideoSource.h"
#include "render/drawer/DrawerTestSupport.h"
#include "slide/files/SlideImagingServices.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "slide/objects/kvSlmSlide.h"
#include "support/MediaTestSupport.h"

namespace slm {
namespace {

void InstallThumbnailServices() {
  InstallRenderServices();
  test::InstallTextServices();
  InstallSlideImagingServices();
  InstallFrameSources();
}

// The three sections of a one-slide show of that screen size and background.
TRef<TIniFile> OneSlideShow(int32_t width, int32_t height, const std::string& colour) {
  return TRef<TIniFile>::Adopt(test::LoadIniText(
      "[Main]\nopt_scr_width=" + std::to_string(width) + "\nopt_scr_height=" + std::to_string(height) +
      "\nopt_bcolor=" + colour +
      "\n[Times]\nopt_slidescount=1\nopt_synchpos1=3000\n[Slide1]\nobject Container:Root\nend\n"));
}

// The bytes (B, G, R) of an "R8G8B8" picture, rows from the top.
std::string PictureBytes(TImage* picture) {
  TSysBitmap* bitmap = GetImageSysBitmap(picture, false, false);
  std::string bytes;
  for (int32_t y = 0; y < bitmap->Height(); ++y)
    bytes.append(reinterpret_cast<const char*>(bitmap->ScanLine(y)), size_t(bitmap->Width()) * 3);
  return bytes;
}

double Psnr(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double d = double(uint8_t(a[i])) - double(uint8_t(b[i]));
    sum += d * d;
  }
  const double mse = sum / double(a.size());
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(SlideRenderer, FitsTheShowIntoTheBoxWithAOnePixelBorderRoundIt) {
  InstallThumbnailServices();
  struct Case {
    int32_t ScreenWidth, ScreenHeight, BoxWidth, BoxHeight;
    TPoint Fitted;
  };
  const Case cases[] = {
      {1920, 1080, 100, 100, {100, 56}},  // drawn at 102 x 58
      {1920, 1080, 5, 5, {5, 5}},         // the minimum of 8 x 6 yields to the box
      {640, 480, 100, 100, {100, 76}},    // 75 is odd
      {640, 480, 300, 100, {134, 100}},   // a wide box: the height decides
      {1920, 1080, 100, 3, {8, 3}},       // the width keeps its minimum, the height its box
      {0, 0, 64, 64, {64, 48}},           // no size given: 640 x 480
  };
  TRef<TSlideRenderer> renderer = MakeRef<TSlideRenderer>(nullptr);
  for (const Case& c : cases) {
    const std::string row = std::to_string(c.ScreenWidth) + "x" + std::to_string(c.ScreenHeight) + " in " +
                            std::to_string(c.BoxWidth) + "x" + std::to_string(c.BoxHeight);
    const double aspect = c.ScreenWidth > 0 ? double(c.ScreenWidth) / c.ScreenHeight : 4.0 / 3.0;
    EXPECT_EQ(FitAspect(c.BoxWidth, c.BoxHeight, aspect), c.Fitted) << row;
    TRef<TIniFile> show = c.ScreenWidth > 0 ? OneSlideShow(c.ScreenWidth, c.ScreenHeight, "#3080C0")
                                            : TRef<TIniFile>::Adopt(test::LoadIniText(
                                                  "[Main]\nopt_bcolor=#3080C0\n[Times]\n[Slide1]\n"));
    const TPoint fitted = renderer->Prepare(show->FindSection(u"Slide1"), show->FindSection(u"Main"), c.BoxWidth,
                                            c.BoxHeight, 0, 0, 0, false, show->FindSection(u"Times"));
    EXPECT_EQ(fitted, c.Fitted) << row;
    EXPECT_EQ(renderer->RenderSize(), (TPoint{c.Fitted.X + 2, c.Fitted.Y + 2})) << row;
    TRef<TSysBitmap> surface = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(fitted.X, fitted.Y, FormatR8G8B8));
    surface->FillRect(TRect{0, 0, fitted.X, fitted.Y}, 0xFF000000u);
    ASSERT_TRUE(renderer->RenderStep(surface.Get())) << row;
    // The background reaches every pixel of the surface: the border was cut off round it.
    for (int32_t y = 0; y < fitted.Y; ++y)
      for (int32_t x = 0; x < fitted.X; ++x) {
        const uint8_t* p = surface->ScanLine(y) + x * 3;
        ASSERT_EQ((uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0], 0x3080C0u) << row << " at " << x << "," << y;
      }
  }
}

// A show of twenty slides written through the document library: three photos made by ImageMagick
// (two of them on several slides), titles, one video clip made by ffmpeg, and one-second
// transitions into every second slide. The show is square: a thumbnail drawn with its one-pixel
// border then has the show's very shape, and the engine's frame scales onto it without distortion.
class TwentySlideShow : public test::ThumbnailTest {
 protected:
  static constexpr int32_t kWidth = 720, kHeight = 720;
  static constexpr int32_t kSlides = 20;

  void SetUp() override {
    ThumbnailTest::SetUp();
    SLM_REQUIRE_TOOLS("convert", "ffmpeg");
    InstallThumbnailServices();
    test::ResetProgram();
    ASSERT_EQ(test::RunTool({"convert", "-size", "800x600", "gradient:#F0C040-#2050A0", "-swirl", "60", Photo(0)}), 0);
    ASSERT_EQ(test::RunTool({"convert", "-size", "640x640", "radial-gradient:#FFFFFF-#208030", Photo(1)}), 0);
    ASSERT_EQ(
        test::RunTool({"convert", "-size", "1200x800", "gradient:#102040-#E08060", "-rotate", "90", Photo(2)}), 0);
    // Softened: its edges then scale alike on the GPU and in ImageMagick; the counter still tells the time.
    ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=4,gblur=sigma=1.5",
                              "-pix_fmt", "yuv420p", "-c:v", "mpeg4", "-q:v", "2", Dir / "clip.mp4"}));
    Project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides(std::vector<int32_t>(kSlides, 3000)));
    TIniSection* main = Project->GetIniFile()->FindOrAddSection(u"Main");
    main->WriteString(u"opt_scr_width", u"720");
    main->WriteString(u"opt_scr_height", u"720");
    main->WriteString(u"opt_bcolor", u"#182030");
    // A checked transition in the project's library: the show plays the slides' transitions.
    TIniObject::Create(Project->GetEffectManager()->GetEffectsNode(), u"dissolve", u"dissolve")
        ->WriteString(u"checked", u"1");
    for (int32_t i = 0; i < kSlides; ++i) {
      TSlide* slide = Project->GetSlides()->GetItem(i);
      TIniObject* root = slide->GetRootObject();
      switch (i % 5) {
        case 0: NewImageObject(root, UTF8ToWide(Photo(0))); break;
        case 1: NewImageObject(root, UTF8ToWide(Photo(1))); NewTextObject(root); break;
        case 2:
          slide->GetSection()->WriteString(u"bstyle", u"1");
          slide->GetSection()->WriteString(u"bcolor", u"#604020");
          NewTextObject(root);
          break;
        case 3: NewImageObject(root, UTF8ToWide(Photo(2))); break;
        default:
          if (i == 9) NewVideoObject(root, UTF8ToWide(Dir / "clip.mp4"), 4000);
          else NewImageObject(root, UTF8ToWide(Photo(i == 4 ? 0 : 1)));
          break;
      }
      if (i % 2 == 1) slide->SetTransitionDuration(1000, false);
    }
  }
  void TearDown() override {
    ThumbnailTest::TearDown();
    Project.Reset();
  }
  std::string Photo(int n) const { return Dir / ("photo" + std::to_string(n) + ".jpg"); }

  // Thumbnails of the slides on two renderers, each job given to the first one that is free; the
  // threads the renderers drew on are collected.
  std::vector<TRef<TImage>> RenderAll(const std::vector<int32_t>& slides, int32_t box) {
    std::vector<TAsyncSlideRenderer*> renderers;
    const int32_t before = ActiveMonitorCount();
    for (int32_t i = 0; i < kMaxSlideRenderers; ++i)
      renderers.push_back(Renderer(Project.Get(), [this](TSectionCallback sections) {
        std::lock_guard lock(mThreadsLock);
        Threads.insert(std::this_thread::get_id());
        return New<TSlideRenderer>(std::move(sections));
      }));
    EXPECT_EQ(ActiveMonitorCount() - before, kMaxSlideRenderers);
    std::vector<TRef<TImage>> pictures(kSlides);
    size_t next = 0;
    const size_t first = Delivered.size();
    const bool done = App->PumpUntil([&] {
      for (TAsyncSlideRenderer* r : renderers)
        if (next < slides.size() && !r->IsBusy() &&
            r->StartJob(std::to_string(slides[next]), slides[next], false, box, box))
          ++next;
      return next == slides.size() && Delivered.size() - first == slides.size();
    });
    EXPECT_TRUE(done);
    for (size_t i = first; i < Delivered.size(); ++i)
      pictures[size_t(std::stoi(Delivered[i].Key))] = Delivered[i].Picture;
    return pictures;
  }

  // The engine's frame of the slide when its incoming transition has ended, scaled by ImageMagick
  // to the thumbnail with its border and the border cut off: bytes B, G, R.
  std::string EngineThumbnail(TSlideProducer* producer, test::OffscreenDrawer& out, int32_t index, TPoint size) {
    TRef<TSlmSlide> slide = TRef<TSlmSlide>::Adopt(producer->MakeSlide(index, 0));
    if (!slide) return "";
    const double t = std::min(slide->GetOriginTime(1), slide->GetOriginTime(2));
    TRef<TSysBitmap> frame;
    // Drawn until every resource of the slide arrived, as the thumbnail is.
    slide->Preload(out.Drawer.Get());
    slide->PrepareForTime(out.Drawer.Get(), t);
    for (int attempt = 0; attempt < 500; ++attempt) {
      slide->Update(true, t);
      frame = out.Render(slide.Get());
      if (!slide->IsChanged()) break;
      std::this_thread::yield();
    }
    const std::string raw = Dir / ("engine" + std::to_string(index) + ".bgra");
    {
      std::ofstream file(raw, std::ios::binary);
      for (int32_t y = 0; y < frame->Height(); ++y)
        file.write(reinterpret_cast<const char*>(frame->ScanLine(y)), frame->Width() * 4);
    }
    const std::string small = Dir / ("engine" + std::to_string(index) + ".bgr");
    const std::string bordered = std::to_string(size.X + 2) + "x" + std::to_string(size.Y + 2) + "!";
    const std::string crop = std::to_string(size.X) + "x" + std::to_string(size.Y) + "+1+1";
    EXPECT_EQ(test::RunTool({"convert", "-size", std::to_string(kWidth) + "x" + std::to_string(kHeight), "-depth", "8",
                             "bgra:" + raw, "-alpha", "off", "-resize", bordered, "-crop", crop, "+repage", "-depth",
                             "8", "bgr:" + small}),
              0);
    return test::ReadBytes(small);
  }

  test::TempDir Dir;
  TRef<TSlmProject> Project;
  std::set<std::thread::id> Threads;

 private:
  std::mutex mThreadsLock;
};

TEST_F(TwentySlideShow, EveryThumbnailIsTheEnginesFrameOfItsSlideScaledDown) {
  std::vector<int32_t> all;
  for (int32_t i = 0; i < kSlides; ++i) all.push_back(i);
  std::vector<TRef<TImage>> thumbnails = RenderAll(all, 160);
  EXPECT_EQ(Threads.size(), size_t(kMaxSlideRenderers));

  TRef<TIniFile> document = MakeRef<TIniFile>();
  ASSERT_TRUE(BuildProjectIni(document.Get(), Dir.WPath("show.slm"), u"Save", Project.Get(), 0));
  TRef<TFileAccessor> accessor = TRef<TFileAccessor>::Adopt(CreateFileAccessor());
  TRef<TSlmSource> source = MakeRef<TSlmSource>(accessor.Get(), document.Get(), false, 1);
  TRef<TSlideProducer> producer = MakeRef<TSlideProducer>(source.Get(), false, TSlmHostCallbacks{}, nullptr);
  producer->SetView(TPoint{kWidth, kHeight}, false, 100, 100);
  test::OffscreenDrawer out(kWidth, kHeight);
  for (int32_t i = 0; i < kSlides; ++i) {
    ASSERT_TRUE(thumbnails[size_t(i)]) << "slide " << i;
    EXPECT_EQ(thumbnails[size_t(i)]->Size(), (TPoint{160, 160})) << "slide " << i;
    const double psnr = Psnr(PictureBytes(thumbnails[size_t(i)].Get()),
                             EngineThumbnail(producer.Get(), out, i, TPoint{160, 160}));
    EXPECT_GT(psnr, 30) << "slide " << i;
  }
}

TEST_F(TwentySlideShow, AChangedPictureFileReRendersExactlyTheSlidesThatUseIt) {
  std::vector<int32_t> all;
  for (int32_t i = 0; i < kSlides; ++i) all.push_back(i);
  std::vector<TRef<TImage>> before = RenderAll(all, 64);
  // The first photo, named in another case, as a file monitor may report it.
  std::u16string changed = UTF8ToWide(Photo(0));
  changed.replace(changed.size() - 3, 3, u"JPG");
  std::vector<int32_t> users;
  for (int32_t i = 0; i < kSlides; ++i) {
    ASSERT_TRUE(before[size_t(i)]) << "slide " << i;
    int32_t at = 0;
    ASSERT_TRUE(before[size_t(i)]->GetTags()->FindClass<TFileListTag>(at)) << "slide " << i;
    if (static_cast<TFileListTag*>(before[size_t(i)]->GetTags()->GetItem(at))->Contains(changed)) users.push_back(i);
  }
  EXPECT_EQ(users, (std::vector<int32_t>{0, 4, 5, 10, 15}));
  // Rendered anew, exactly those slides show the new picture.
  ASSERT_EQ(test::RunTool({"convert", "-size", "800x600", "xc:#E01010", Photo(0)}), 0);
  std::vector<TRef<TImage>> after = RenderAll(users, 64);
  for (int32_t i : users) {
    ASSERT_TRUE(after[size_t(i)]) << "slide " << i;
    TSysBitmap* bitmap = GetImageSysBitmap(after[size_t(i)].Get(), false, false);
    const uint8_t* centre = bitmap->ScanLine(bitmap->Height() / 2) + bitmap->Width() / 2 * 3;
    EXPECT_NEAR(centre[2], 0xE0, 8) << "slide " << i;
    EXPECT_NEAR(centre[1], 0x10, 8) << "slide " << i;
    EXPECT_NE(PictureBytes(before[size_t(i)].Get()), PictureBytes(after[size_t(i)].Get())) << "slide " << i;
  }
}

}  // namespace
}  // namespace slm
