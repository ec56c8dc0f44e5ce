// Preview sources against real projects and files made at test time: what each hands out for
// display and for playback, how the project preview keeps the timeline position and the current
// slide in step, and the creator thread's ordering of requests and its backing off after a failure.
#include "document/preview/kvSlmPreview.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "foundation/app/vclApplication.h"
#include "foundation/app/winAppEventList.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "slide/SlideTestSupport.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {

using test::TempDir;

class PreviewSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetProgram();
    test::InstallTextServices();
    mSavedDuration = MusicDurationHook;
    MusicDurationHook = [](const std::u16string&) { return 4000; };
    test::WriteBmp(dir / "photo.bmp", 40, 30, TRgbColor{1, 2, 3});
    test::WriteBytes(dir / "song.mp3", "not decoded here");
  }
  void TearDown() override { MusicDurationHook = mSavedDuration; }
  TempDir dir;

 private:
  std::function<int32_t(const std::u16string&)> mSavedDuration;
};

TEST_F(PreviewSourceTest, AFileIsShownAndPlayedByItsKind) {
  struct Case {
    const char* File;
    bool Made;
    int32_t Length;
    bool Playable;  // a document for playback
  };
  const Case cases[] = {
      {"photo.bmp", true, 0, true},
      {"song.mp3", true, 4000, false},  // sounds play in the file list, not in the preview
      {"gone.bmp", false, 0, false},
  };
  for (const Case& c : cases) {
    TRef<TFilePreview> preview = MakeRef<TFilePreview>();
    int changed = 0;
    preview->OnChanged = [&](TSlmPreviewSource*) { ++changed; };
    EXPECT_EQ(preview->SetFile(dir.WPath(c.File), 0x00332211), c.Made) << c.File;
    EXPECT_EQ(preview->HasShow(), c.Made) << c.File;
    EXPECT_EQ(preview->GetLength(), c.Length) << c.File;
    EXPECT_EQ(changed, c.Made ? 1 : 0) << c.File;
    TRef<TIniFile> shown = TRef<TIniFile>::Adopt(preview->GetDocument(false));
    TRef<TIniFile> played = TRef<TIniFile>::Adopt(preview->GetDocument(true));
    EXPECT_EQ(bool(shown), c.Made) << c.File;
    EXPECT_EQ(bool(played), c.Playable) << c.File;
    if (shown) {
      EXPECT_NE(shown.Get(), preview->Info.Document) << "the caller gets a copy";
      EXPECT_EQ(shown->ReadInteger(u"Main", u"opt_bcolor", 0), 0x112233) << c.File;
    }
    if (played) {
      EXPECT_EQ(played->ReadInteger(u"Main", u"opt_bcolor", -1), 0) << "played on black";
    }
    // Emptying a preview that showed something is a change too.
    preview->SetFile(dir.WPath("gone.bmp"), 0);
    EXPECT_EQ(changed, c.Made ? 2 : 0) << c.File;
  }
}

TEST_F(PreviewSourceTest, APreparedPreviewIsTakenOverOrCopied) {
  for (bool take : {true, false}) {
    TFilePreviewInfo info;
    ASSERT_TRUE(BuildFilePreviewProject(dir.WPath("photo.bmp"), info, true));
    TIniFile* built = info.Document;
    TRef<TFilePreview> preview = MakeRef<TFilePreview>();
    EXPECT_TRUE(preview->SetPrepared(dir.WPath("photo.bmp"), info, take));
    EXPECT_EQ(info.Document == nullptr, take);
    EXPECT_EQ(preview->Info.Document == built, take);
    FreeAndNil(info.Document);
    TFilePreviewInfo empty;
    EXPECT_FALSE(preview->SetPrepared(u"none", empty, take));
    EXPECT_FALSE(preview->HasShow());
  }
}

TEST(ProjectPreview, ThePreviewFollowsTheTimelineAndTheCurrentSlide) {
  test::ResetProgram();
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({3000, 4000, 5000}));
  project->GetIniFile()->FindOrAddSection(u"Slide2")->WriteString(u"Pers_EndAction", u"pause");
  SetActiveProject(project.Get());
  TRef<TProjectPreview> preview = MakeRef<TProjectPreview>();
  std::vector<std::pair<int32_t, bool>> moves;
  preview->OnPositionChanged = [&](TSlmPreviewSource* source, bool following) {
    moves.push_back({source->Position, following});
  };
  TSlides* slides = project->GetSlides();
  ASSERT_TRUE(preview->HasShow());
  EXPECT_EQ(preview->GetLength(), project->GetTotalDuration());

  // Dragging the timeline makes the slide under the position current, without echo.
  const int32_t inThird = slides->GetStartTime(2) + 10;
  preview->SetPosition(inThird, true);
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves.back(), (std::pair<int32_t, bool>{inThird, true}));
  EXPECT_EQ(slides->GetCurrentIndex(), 2);
  EXPECT_EQ(slides->GetTimePosition(), inThird) << "the slide change did not move the position back";

  // Choosing a slide moves the position just past its transition, not following.
  slides->SetCurrentIndex(1, true);
  EXPECT_EQ(slides->GetTimePosition(), slides->GetStartTime(1) + slides->GetTransitionDuration(1, true) + 1);
  EXPECT_FALSE(preview->Following);

  // The document plays straight through once.
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(preview->GetDocument(true));
  ASSERT_TRUE(document);
  EXPECT_EQ(document->ReadString(u"Main", u"opt_repeat", u""), u"stop");
  EXPECT_EQ(document->ReadInteger(u"Main", u"opt_syncmode", 0), 1);
  EXPECT_FALSE(document->ReadBool(u"Main", u"opt_pausewheninactive", true));
  EXPECT_EQ(document->ReadString(u"Slide2", u"Pers_EndAction", u"?"), u"");
  EXPECT_EQ(document->ReadInteger(u"Times", u"opt_synchpos3", 0), project->GetTotalDuration());
  EXPECT_EQ(project->GetIniFile()->ReadString(u"Slide2", u"Pers_EndAction", u""), u"pause") << "the project kept";

  SetActiveProject(nullptr);
  preview.Reset();
}

TEST(ProjectPreview, AProjectWhoseLastSlideEndsAtZeroHasNoShow) {
  test::ResetProgram();
  TRef<TSlmProject> empty = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({}));
  SetActiveProject(empty.Get());
  TRef<TProjectPreview> preview = MakeRef<TProjectPreview>();
  EXPECT_FALSE(preview->HasShow());
  EXPECT_EQ(preview->GetDocument(false), nullptr);
  SetActiveProject(nullptr);
}

// The creator's results reach the main thread through the application's message queue, which the
// test pumps.
class AsyncPreviewTest : public PreviewSourceTest {
 protected:
  void SetUp() override {
    PreviewSourceTest::SetUp();
    ASSERT_EQ(GetApplication(), nullptr);
    app = CreateVCLApplication(true, true);
    mSavedSupport = VideoSupportHook;
  }
  void TearDown() override {
    VideoSupportHook = mSavedSupport;
    if (!app->Finalised()) app->Shutdown();
    app->Free();
    PreviewSourceTest::TearDown();
  }
  bool PumpUntil(const std::function<bool()>& done) {
    for (const uint32_t start = GetTickMs(); !done();) {
      if (GetTickMs() - start > test::kHangMs) return false;
      app->ProcessMessages();
      std::this_thread::yield();
    }
    return true;
  }
  TVCLApplication* app = nullptr;

 private:
  std::function<bool(const std::u16string&)> mSavedSupport;
};

TEST_F(AsyncPreviewTest, TheNewestRequestWinsAndAMissingFileLeavesTheRequestAlone) {
  TRef<TAsyncPreviewCreator> creator = MakeRef<TAsyncPreviewCreator>();
  std::vector<std::string> ready;
  creator->OnPreviewReady = [&](const std::u16string& name, TFilePreviewInfo& info) {
    ready.push_back(WideToUTF8(ExtractFileNameW(name)));
    EXPECT_NE(info.Document, nullptr);
  };
  EXPECT_FALSE(creator->Request(u""));
  EXPECT_TRUE(creator->Request(dir.WPath("song.mp3")));
  EXPECT_TRUE(creator->Request(dir.WPath("photo.bmp")));
  EXPECT_FALSE(creator->Request(dir.WPath("gone.bmp")));
  ASSERT_TRUE(PumpUntil([&] { return !ready.empty() && ready.back() == "photo.bmp"; }));
  // A result that arrives after a newer request is dropped: the song shows only when it was built
  // before the photo was asked for.
  for (const std::string& name : ready) EXPECT_TRUE(name == "photo.bmp" || name == "song.mp3") << name;
  creator->Enter();
  EXPECT_TRUE(creator->Requested.empty());
  creator->Leave();
  creator->Terminate();
  creator->WaitFor();
}

TEST_F(AsyncPreviewTest, ShuttingDownWithAFinishedPreviewWaitingEnds) {
  TRef<TAsyncPreviewCreator> creator = MakeRef<TAsyncPreviewCreator>();
  bool delivered = false;
  creator->OnPreviewReady = [&](const std::u16string&, TFilePreviewInfo&) { delivered = true; };
  EXPECT_TRUE(creator->Request(dir.WPath("photo.bmp")));
  // The finished preview waits in the main thread's queue, which nobody handles meanwhile.
  for (const uint32_t start = GetTickMs(); app->Queue()->Count() == 0 && GetTickMs() - start < test::kHangMs;)
    std::this_thread::yield();
  ASSERT_EQ(app->Queue()->Count(), 1);
  creator->Terminate();
  auto ended = std::async(std::launch::async, [&] { creator->WaitFor(); });
  const bool endedInTime = ended.wait_for(std::chrono::milliseconds(test::kHangMs)) == std::future_status::ready;
  EXPECT_TRUE(endedInTime) << "the worker still waits for the main thread";
  if (!endedInTime) PumpUntil([&] { return ended.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; });
  app->ProcessMessages();
  EXPECT_FALSE(delivered) << "a terminated creator delivers nothing";
}

TEST_F(AsyncPreviewTest, AFailedBuildIsNotRepeatedUntilTheRequestChanges) {
  // A video the media subsystem refuses: its build fails every time.
  test::WriteBytes(dir / "clip.mp4", "no video");
  static std::atomic<int> attempts{0};
  attempts = 0;
  VideoSupportHook = [](const std::u16string&) {
    ++attempts;
    return false;
  };
  TRef<TAsyncPreviewCreator> creator = MakeRef<TAsyncPreviewCreator>();
  std::vector<std::string> ready;
  creator->OnPreviewReady = [&](const std::u16string& name, TFilePreviewInfo&) {
    ready.push_back(WideToUTF8(ExtractFileNameW(name)));
  };
  EXPECT_TRUE(creator->Request(dir.WPath("clip.mp4")));
  ASSERT_TRUE(PumpUntil([&] { return attempts > 0; }));
  // Another file is served while the failed one is not tried again.
  EXPECT_TRUE(creator->Request(dir.WPath("photo.bmp")));
  ASSERT_TRUE(PumpUntil([&] { return !ready.empty(); }));
  EXPECT_EQ(ready, (std::vector<std::string>{"photo.bmp"}));
  EXPECT_EQ(attempts, 1);
  // Asking for it anew tries once more.
  EXPECT_TRUE(creator->Request(dir.WPath("clip.mp4")));
  ASSERT_TRUE(PumpUntil([&] { return attempts == 2; }));
  creator->Terminate();
  creator->WaitFor();
  EXPECT_EQ(attempts, 2);
}

}  // namespace
}  // namespace slm
