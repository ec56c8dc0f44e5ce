// The background wizard builder on its real worker thread, with results reaching the test's main
// thread through the application's post box: a build held at a gate (the style's project loader)
// while newer requests arrive, so that only the latest is built and delivered; terminated and idle
// builders; and delivery on the calling thread. Runs under ThreadSanitizer too.
#include "editor/styles/builder/kvThreadWizardBuilder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "editor/styles/StyleTestSupport.h"
#include "editor/styles/builder/kvWizardBuilder.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "slide/SlideTestSupport.h"
#include "support/FileTestSupport.h"
#include "support/TestSupport.h"

namespace slm {
namespace {

// Holds the worker inside a build until opened.
struct TGate {
  std::mutex Lock;
  std::condition_variable Changed;
  bool Open = false;
  int Entered = 0;

  void Pass() {
    std::unique_lock<std::mutex> lock(Lock);
    ++Entered;
    Changed.notify_all();
    Changed.wait(lock, [this] { return Open; });
  }
  bool WaitEntered() {
    std::unique_lock<std::mutex> lock(Lock);
    return Changed.wait_for(lock, std::chrono::milliseconds(test::kHangMs), [this] { return Entered > 0; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(Lock);
    Open = true;
    Changed.notify_all();
  }
  int EnteredCount() {
    std::lock_guard<std::mutex> lock(Lock);
    return Entered;
  }
};

// A builder that counts its release (on whichever thread it happens).
class TTrackedBuilder : public TWizardBuilder {
 public:
  TTrackedBuilder(TSlmTemplate* style, std::atomic<int>* released) : TWizardBuilder(style), mReleased(released) {}
  void Dispose() override {
    ++*mReleased;
    TWizardBuilder::Dispose();
  }

 protected:
  ~TTrackedBuilder() override = default;

 private:
  std::atomic<int>* mReleased;
};

class BackgroundWizardBuilder : public ::testing::Test {
 protected:
  // The application is the test's own: the toolkit's tests that follow make theirs.
  void SetUp() override {
    ASSERT_EQ(GetApplication(), nullptr);
    app = New<test::TPumpApplication>();
    outline.Slides = {test::Slide(1), test::Slide(1), test::Slide(1)};
    background = New<TThreadWizardBuilder>();
    background->SetResultHandler([this](TThreadWizardBuilder* sender, TIniFile* document) {
      EXPECT_EQ(sender, background);
      results.push_back(TRef<TIniFile>::Adopt(document));
      resultJobs.push_back(sender->GetJobId());
    });
  }
  void TearDown() override {
    if (background != nullptr) {
      background->Terminate();
      background->WaitFor();
      background->Free();
    }
    if (app != nullptr) app->Free();
  }

  // A style whose project appears only after it was read: the worker loads it at the start of the
  // build, through a loader that waits at the gate (or not, without one).
  TRef<TXMLSLMTemplate> StyleBehindGate(const std::string& folder, TGate* gate, std::atomic<int>* loads) {
    test::WriteBytes(folder + "/style.xml", test::StyleXmlText(outline));
    const std::string project = test::StyleProjectText(outline);
    auto style = TRef<TXMLSLMTemplate>::Adopt(
        LoadStyleTemplate(UTF8ToWide(folder + "/style.xml"), [gate, loads, project](const std::u16string&) {
          ++*loads;
          if (gate != nullptr) gate->Pass();
          return test::LoadIniText(project);
        }));
    test::WriteBytes(folder + "/source.slm", project);
    return style;
  }
  TWizardBuilder* Builder(TXMLSLMTemplate* style, const std::string& picture) {
    auto* builder = New<TTrackedBuilder>(style, &released);
    TPictureInfo info;
    info.FileName = UTF8ToWide(picture);
    info.Aspect = 1.5;
    builder->AddPictures({info}, 1);
    builder->PrepareSlides(0);
    return builder;
  }
  bool PumpUntil(const std::function<bool()>& done) { return app->PumpUntil(done); }
  std::u16string PictureOf(TIniFile* document) { return document->ReadString(u"Slide1", u"Picture", u""); }

  test::TPumpApplication* app = nullptr;
  test::TStyleOutline outline;
  TThreadWizardBuilder* background = nullptr;
  std::vector<TRef<TIniFile>> results;
  std::vector<std::u16string> resultJobs;
  std::atomic<int> released{0};
  test::TempDir dir;
};

TEST_F(BackgroundWizardBuilder, OnlyTheLatestRequestIsBuiltAndDelivered) {
  ASSERT_EQ(::mkdir((dir / "a").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "b").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "c").c_str(), 0755), 0);
  TGate gate;
  std::atomic<int> loadsA{0}, loadsB{0}, loadsC{0};
  auto running = StyleBehindGate(dir / "a", &gate, &loadsA);
  auto skipped = StyleBehindGate(dir / "b", nullptr, &loadsB);
  auto latest = StyleBehindGate(dir / "c", nullptr, &loadsC);
  ASSERT_TRUE(running && skipped && latest);

  const std::u16string first = background->Submit(Builder(running.Get(), "/first.jpg"));
  ASSERT_TRUE(gate.WaitEntered());
  EXPECT_FALSE(background->IsIdle());
  // Two quick requests while the first is being built: the second replaces the first at once.
  const std::u16string second = background->Submit(Builder(skipped.Get(), "/second.jpg"));
  const std::u16string third = background->Submit(Builder(latest.Get(), "/third.jpg"));
  EXPECT_EQ(released.load(), 1);
  EXPECT_NE(first, second);
  EXPECT_NE(second, third);
  EXPECT_EQ(background->GetJobId(), third);
  gate.Release();
  ASSERT_TRUE(PumpUntil([&] { return !results.empty(); }));
  ASSERT_TRUE(PumpUntil([&] { return background->IsIdle() && released.load() == 3; }));
  // The running build stopped at its next slide and delivered nothing; the skipped one never ran.
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(PictureOf(results[0].Get()), u"/third.jpg");
  EXPECT_EQ(resultJobs[0], third);
  EXPECT_EQ(results[0]->ReadInteger(u"Times", u"opt_slidescount", 0), 3);
  EXPECT_EQ(gate.EnteredCount(), 1);
  EXPECT_EQ(loadsB.load(), 0);
  EXPECT_EQ(loadsC.load(), 1);
  // Submitting the pending builder again changes nothing.
  TWizardBuilder* again = Builder(latest.Get(), "/again.jpg");
  background->Enter();  // keeps the worker from taking it in between
  const std::u16string id = background->Submit(again);
  EXPECT_EQ(background->Submit(again), id);
  background->Leave();
  ASSERT_TRUE(PumpUntil([&] { return results.size() == 2; }));
  EXPECT_EQ(PictureOf(results[1].Get()), u"/again.jpg");
  EXPECT_EQ(resultJobs[1], id);
}

TEST_F(BackgroundWizardBuilder, WaitAndDeliverHandsTheResultToTheCaller) {
  // Nothing submitted: returns at once with nothing.
  background->WaitAndDeliver();
  EXPECT_TRUE(results.empty());
  std::atomic<int> loads{0};
  auto style = StyleBehindGate(dir.Path(), nullptr, &loads);
  const std::u16string id = background->Submit(Builder(style.Get(), "/only.jpg"));
  background->WaitAndDeliver();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(PictureOf(results[0].Get()), u"/only.jpg");
  EXPECT_EQ(resultJobs[0], id);
  // The message posted for it finds nothing left to deliver.
  ASSERT_TRUE(PumpUntil([&] { return released.load() == 1; }));
  EXPECT_EQ(results.size(), 1u);
}

TEST_F(BackgroundWizardBuilder, AfterTerminateSubmissionsAreReleasedAtOnce) {
  std::atomic<int> loads{0};
  auto style = StyleBehindGate(dir.Path(), nullptr, &loads);
  background->Terminate();
  background->WaitFor();
  const std::u16string before = background->GetJobId();
  EXPECT_EQ(background->Submit(Builder(style.Get(), "/late.jpg")), before);
  EXPECT_EQ(released.load(), 1);
  EXPECT_TRUE(background->IsIdle());
  background->WaitAndDeliver();  // the worker is gone: no waiting
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(loads.load(), 0);
}

TEST_F(BackgroundWizardBuilder, AStyleThatCannotBeBuiltDeliversNothing) {
  outline.Slides[1].DurationMs = 0;
  std::atomic<int> loads{0};
  auto style = StyleBehindGate(dir.Path(), nullptr, &loads);
  background->Submit(Builder(style.Get(), "/broken.jpg"));
  background->WaitAndDeliver();
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(released.load(), 1);
  EXPECT_TRUE(background->IsIdle());
}

TEST_F(BackgroundWizardBuilder, AFinishedResultIsDroppedWhenANewerRequestComesBeforeItIsHandled) {
  ASSERT_EQ(::mkdir((dir / "a").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "b").c_str(), 0755), 0);
  TGate gate;
  std::atomic<int> loadsA{0}, loadsB{0};
  auto older = StyleBehindGate(dir / "a", nullptr, &loadsA);
  auto newer = StyleBehindGate(dir / "b", &gate, &loadsB);
  // The first build is done and its message posted, but the main thread has not handled it yet.
  background->Submit(Builder(older.Get(), "/older.jpg"));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(test::kHangMs);
  while (!background->IsIdle() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(background->IsIdle());
  const std::u16string latest = background->Submit(Builder(newer.Get(), "/newer.jpg"));
  ASSERT_TRUE(gate.WaitEntered());
  // The message of the first build finds nothing to hand on.
  ASSERT_TRUE(PumpUntil([&] { return released.load() == 1; }));
  for (int i = 0; i < 3; ++i) app->PumpUntil([] { return true; });
  EXPECT_TRUE(results.empty()) << "the older result reached the handler";
  gate.Release();
  ASSERT_TRUE(PumpUntil([&] { return results.size() == 1; }));
  EXPECT_EQ(PictureOf(results[0].Get()), u"/newer.jpg");
  EXPECT_EQ(resultJobs[0], latest);
}

}  // namespace
}  // namespace slm
