// The thumbnail worker with a stand-in for the slide renderer: jobs, refusals, failures, section
// requests through the main thread, picture-only jobs and the file lists of thumbnails.
#include "editor/timeline/thumbnails/kvAsyncSlideRenderer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/timeline/thumbnails/ThumbnailTestSupport.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/SysBitmap.h"
#include "support/MediaTestSupport.h"

namespace slm {
namespace {

// Behaves as the slide section's key "Stand" says: "stuck" never completes, "throw" raises in
// Prepare, "empty" fits nothing, "ask" asks for the section named by "Ask" and paints the length of
// its "Value"; anything else completes at once, painted in the grey of "Grey".
class TStandInRenderer : public TSlideRenderer {
 public:
  // The base is initialised before the member, so it copies the callback while it is still whole
  // and only then is it moved into mAsk.
  explicit TStandInRenderer(TSectionCallback sections) : TSlideRenderer(sections), mAsk(std::move(sections)) {}

  // The three sections belong to the renderer when take is true, so they are freed here. The box
  // comes back unchanged as the fitted size, which makes a 40 x 30 job deliver a 40 x 30 picture.
  TPoint Prepare(TIniList* slide, TIniList* main, int32_t width, int32_t height, double, double, int32_t, bool take,
                 TIniList* times) override {
    EXPECT_TRUE(take);
    mStand = ReadString(slide, u"Stand", u"");
    mGrey = ReadInteger(FindKey(slide, u"Grey"), 0);
    const std::u16string ask = ReadString(slide, u"Ask", u"");
    // Both strings have been copied out by now. Freeing before the branches means that the throw
    // and the early return leak nothing; no section may be read after this line.
    for (TIniList* section : {slide, main, times}) section->Free();
    if (mStand == u"throw") throw Exception("broken slide");
    if (mStand == u"empty") return TPoint{0, 0};
    if (mStand == u"ask") {
      TIniList* answer = mAsk(ask);
      // The length counts UTF-16 units: "third" gives 5. A section without a Value gives 0, which
      // keeps it distinct from a missing section.
      mGrey = answer != nullptr ? int32_t(ReadString(answer, u"Value", u"").size()) : 255;
    }
    return TPoint{width, height};
  }
  bool RenderStep(TSysBitmap* surface) override {
    // A promise can be fulfilled once and a second set_value throws, hence the test for the first
    // attempt. Attempts is not reset between jobs.
    if (++Attempts == 1 && FirstAttempt) FirstAttempt->set_value();
    // The multiplication copies the grey into all three channels: 90 is 0x5A and becomes 0x5A5A5A.
    // This holds for 0 to 255; a larger value would carry into the next channel.
    surface->FillRect(TRect{0, 0, surface->Width(), surface->Height()}, 0xFF000000u | mGrey * 0x010101u);
    // False asks for another attempt, so a stuck slide is painted again until the worker gives up
    // or is stopped.
    return mStand != u"stuck";
  }

  // Atomic because the drawing thread counts while the test's thread reads.
  std::atomic<int32_t> Attempts{0};
  // Borrowed from the test; it has to stay alive until the first attempt has been made.
  std::promise<void>* FirstAttempt = nullptr;

 protected:
  ~TStandInRenderer() override = default;

 private:
  TSectionCallback mAsk;
  std::u16string mStand;
  int32_t mGrey = 0;
};

// The project outlives the workers that point to it: TearDown stops them, and the Project member
// goes later, with the fixture itself.
class AsyncSlideRenderer : public test::ThumbnailTest {
 protected:
  void SetUp() override {
    ThumbnailTest::SetUp();
    test::ResetProgram();
    Project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({3000, 3000, 3000, 3000}));
  }
  // The creator runs when a slide is first drawn, not when the worker is made. Made is therefore
  // null until then, and FirstAttempt may still be set after this call, as long as no slide job
  // has started.
  TAsyncSlideRenderer* StandIn() {
    return Renderer(Project.Get(), [this](TSectionCallback sections) {
      Made = New<TStandInRenderer>(std::move(sections));
      Made->FirstAttempt = FirstAttempt;
      return Made;
    });
  }
  // Writes into the project's own section, so call it before starting the job that should see the
  // value.
  void SetSlide(int32_t index, const std::u16string& key, const std::u16string& value) {
    Project->GetSlides()->GetItem(index)->GetSection()->WriteString(key, value);
  }

  TRef<TSlmProject> Project;
  TStandInRenderer* Made = nullptr;  // held by its worker
  std::promise<void>* FirstAttempt = nullptr;
};

// Reads a single pixel as 0xRRGGBB, which is enough because the pictures tested are of one colour.
// It serves for colours as well as greys.
uint32_t Grey(TImage* picture) {
  TRgbColor pixel{};
  GetImageSysBitmap(picture, false, false)->GetPixels24(&pixel, 1, 0, 0, 0, 1);
  return uint32_t(pixel.R) << 16 | uint32_t(pixel.G) << 8 | pixel.B;
}

TEST_F(AsyncSlideRenderer, ASlideThatNeverCompletesIsGivenUpAndTheNextJobRuns) {
  struct Case {
    const char16_t* Stand;
    bool Delivers;
  };
  const Case cases[] = {{u"stuck", false}, {u"throw", false}, {u"empty", false}, {u"", true}};
  TAsyncSlideRenderer* renderer = StandIn();
  // A small limit and no pause let the stuck slide fail quickly and make its number of attempts
  // exact.
  renderer->MaxRenderAttempts = 7;
  renderer->RetryPauseMs = 0;
  SetSlide(1, u"Grey", u"90");
  for (const Case& c : cases) {
    const std::string row = WideToUTF8(c.Stand);
    SetSlide(0, u"Stand", c.Stand);
    const int32_t before = Made != nullptr ? Made->Attempts.load() : 0;
    test::TDelivery failed = Render(renderer, "first", 0, 40, 30);
    EXPECT_EQ(failed.Key, "first") << row;
    EXPECT_EQ(failed.Picture.Get() != nullptr, c.Delivers) << row;
    // Building a string compares the text; two char16_t pointers would compare addresses.
    if (c.Stand == std::u16string(u"stuck")) {
      EXPECT_EQ(Made->Attempts - before, 7) << row;
    }
    EXPECT_FALSE(renderer->IsBusy()) << row;
    // The renderer is free for the next slide, which renders.
    test::TDelivery next = Render(renderer, "next", 1, 40, 30);
    ASSERT_TRUE(next.Picture) << row;
    EXPECT_EQ(next.Picture->Name(), u"slide:next") << row;
    EXPECT_EQ(next.Picture->Size(), (TPoint{40, 30})) << row;
    EXPECT_EQ(Grey(next.Picture.Get()), 0x5A5A5Au) << row;
  }
}

TEST_F(AsyncSlideRenderer, JobsAreRefusedWhilePendingOrWithoutWhatTheyDraw) {
  TAsyncSlideRenderer* renderer = StandIn();
  std::promise<void> started;
  FirstAttempt = &started;
  SetSlide(0, u"Stand", u"stuck");
  // With this limit and no pause the job cannot run out of attempts during the test, so it stays
  // pending until Stop.
  renderer->MaxRenderAttempts = 1 << 30;
  renderer->RetryPauseMs = 0;
  // Once the worker is running, a refusal below comes from the job asked for and not from a thread
  // that is still starting.
  ASSERT_TRUE(App->PumpUntil([&] { return renderer->State() == TActiveMonitor::kStateRunning; }));
  // No slide 5, no picture on slide 1.
  EXPECT_FALSE(renderer->StartJob("missing", 4, false, 40, 30));
  EXPECT_FALSE(renderer->StartJob("no picture", 1, true, 40, 30));
  EXPECT_FALSE(renderer->IsBusy());
  ASSERT_TRUE(renderer->StartJob("stuck", 0, false, 40, 30));
  // Blocks until the worker is drawing, so the next request meets a job under way. Blocking
  // without pumping is possible because a stuck slide asks the main thread for no section.
  started.get_future().wait();
  EXPECT_TRUE(renderer->IsBusy());
  EXPECT_FALSE(renderer->StartJob("second", 1, false, 40, 30));
  // Stopping ends the job that keeps loading; it delivers nothing, and nothing starts afterwards.
  renderer->Stop();
  App->PumpUntil([] { return true; });
  EXPECT_TRUE(Delivered.empty());
  EXPECT_FALSE(renderer->StartJob("after", 1, false, 40, 30));
}

TEST_F(AsyncSlideRenderer, ASlideAsksForAnotherSectionThroughTheMainThread) {
  struct Case {
    const char16_t* Ask;
    uint32_t Grey;
  };
  // The grey is the length of the value read; 255 when the section is missing.
  const Case cases[] = {{u"Slide3", 5}, {u"Extra", 11}, {u"Slide9", 255}};
  // Indexes count from 0 and section names from 1, so index 2 is the Slide3 asked for below.
  SetSlide(2, u"Value", u"third");
  Project->GetIniFile()->FindOrAddSection(u"Extra")->WriteString(u"Value", u"extra value");
  TAsyncSlideRenderer* renderer = StandIn();
  SetSlide(0, u"Stand", u"ask");
  for (const Case& c : cases) {
    SetSlide(0, u"Ask", c.Ask);
    test::TDelivery done = Render(renderer, "ask", 0, 8, 6);
    ASSERT_TRUE(done.Picture) << WideToUTF8(c.Ask);
    EXPECT_EQ(Grey(done.Picture.Get()), c.Grey * 0x010101u) << WideToUTF8(c.Ask);
  }
  // The worker read copies: the project's sections are where they were.
  EXPECT_EQ(ReadString(Project->GetSlides()->GetItem(2)->GetSection(), u"Value", u""), u"third");
}

TEST_F(AsyncSlideRenderer, APictureOnlyJobScalesTheSlidesPictureIntoTheBox) {
  SLM_REQUIRE_TOOLS("convert");
  test::TempDir dir;
  const std::string file = dir / "wide.png";
  ASSERT_EQ(test::RunTool({"convert", "-size", "200x100", "xc:#208040", file}), 0);
  SetSlide(0, u"Picture", UTF8ToWide(file));
  // This file is not created. The job is still accepted, since the slide names a picture, and
  // fails later with a nil result; a slide that names none is refused by StartJob.
  SetSlide(1, u"Picture", dir.WPath("missing.png"));
  TAsyncSlideRenderer* renderer = StandIn();
  test::TDelivery done = Render(renderer, "p", 0, 50, 50, true);
  ASSERT_TRUE(done.Picture);
  EXPECT_EQ(done.Picture->Name(), u"pic:" + UTF8ToWide(file));
  // The width decides: 50/200 is 0.25 against 50/100 for the height, so 200 x 100 becomes 50 x 25.
  EXPECT_EQ(done.Picture->Size(), (TPoint{50, 25}));
  EXPECT_EQ(Grey(done.Picture.Get()), 0x208040u);
  // An unreadable picture gives nothing; the renderer goes on.
  test::TDelivery missing = Render(renderer, "q", 1, 50, 50, true);
  EXPECT_FALSE(missing.Picture);
  EXPECT_FALSE(renderer->IsBusy());
  EXPECT_EQ(Made, nullptr);  // no slide was drawn for either
}

TEST_F(AsyncSlideRenderer, TheOwnerKeepsAPictureByAReferenceOrByTakingTheRenderersOwn) {
  TAsyncSlideRenderer* renderer = StandIn();
  std::vector<TRef<TImage>> kept;
  bool take = false;
  // Replaces the fixture's handler, so Delivered stays empty here and the wait below watches kept
  // instead.
  renderer->OnDone = [&](TAsyncSlideRenderer*, const std::string&, TImage*& picture) {
    if (take) {
      // Adopt takes over the renderer's reference without adding one. Clearing the pointer tells
      // the renderer that it has nothing left to release; without that the same reference would be
      // given up twice.
      kept.push_back(TRef<TImage>::Adopt(picture));
      picture = nullptr;
    } else {
      // Share adds a reference and leaves the pointer set, so the renderer still drops its own
      // afterwards.
      kept.push_back(TRef<TImage>::Share(picture));
    }
  };
  for (bool taking : {false, true}) {
    take = taking;
    ASSERT_TRUE(App->PumpUntil([&] { return !renderer->IsBusy(); }));
    ASSERT_TRUE(renderer->StartJob("k", 1, false, 16, 12));
    ASSERT_TRUE(App->PumpUntil([&] { return kept.size() == (taking ? 2u : 1u); }));
    // Once the result is handled the owner's reference is the only one.
    EXPECT_EQ(kept.back()->RefCount(), 1) << (taking ? "taken" : "shared");
    EXPECT_EQ(kept.back()->Size(), (TPoint{16, 12})) << (taking ? "taken" : "shared");
  }
}

TEST(FileListTag, ListsThePicturesOfImageObjectsWhateverTheirCase) {
  TRef<TIniFile> ini = TRef<TIniFile>::Adopt(test::LoadIniText(
      "[Slide1]\n"
      "object Container:Root\n"
      "  object A:Image\n    ImageName=/photos/Sea.jpg\n  end\n"
      "  object B:IMAGE\n    ImageName=/photos/sea.JPG\n  end\n"
      "  object C:Container\n"
      "    object D:image\n      ImageName=/photos/Straße.png\n    end\n"
      "    object E:Video\n      ImageName=/clips/v.mp4\n    end\n"
      "    object F:Image\n      ImageName=\n    end\n"
      "  end\n"
      "end\n"));
  // The search goes into nested containers and ignores the case of the class name, so IMAGE and
  // image count too. Videos and empty names are passed over.
  TRef<TFileListTag> tag = MakeRef<TFileListTag>(ini->FindSection(u"Slide1"));
  struct Case {
    const char16_t* Name;
    bool Contained;
  };
  // Case is matched letter by letter: ß equals itself but does not expand to SS, so STRASSE finds
  // nothing.
  const Case cases[] = {
      {u"/photos/sea.jpg", true}, {u"/PHOTOS/SEA.JPG", true}, {u"/photos/STRASSE.png", false},
      {u"/photos/straße.png", true}, {u"/clips/v.mp4", false}, {u"", false}, {u"/photos/other.jpg", false},
  };
  for (const Case& c : cases) EXPECT_EQ(tag->Contains(c.Name), c.Contained) << WideToUTF8(c.Name);
  // Sea.jpg and sea.JPG are one entry and Straße.png is the other.
  EXPECT_EQ(tag->Count(), 2);
  EXPECT_EQ(MakeRef<TFileListTag>(nullptr)->Count(), 0);
}

}  // namespace
}  // namespace slm
