/*
 * Drives the background worker that makes text pictures and their shadows, and checks what reaches
 * the caller when requests are replaced, cancelled or cut off by a stop. A provider that blocks on
 * a gate holds the worker at a known point, so the main thread can queue, cancel or stop meanwhile
 * without depending on timing. Pumping the application then lets the results arrive in a collector
 * that owns them. The last test compares a background picture with one loaded directly.
 */
#include "slide/generated/kvSlmTextThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "foundation/app/kvAppPostman.h"
#include "foundation/app/kvApplication.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/codecs/CodecTestSupport.h"
#include "imaging/pixels/kvImage.h"
#include "slide/SlideTestSupport.h"
#include "slide/files/JpegExif.h"
#include "slide/files/Slm_MacrosToTextParser.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "slide/generated/ShadowGenerator2.h"
#include "slide/generated/kvSlmSlideHost.h"
#include "slide/generated/kvSlmTextParams.h"
#include "support/FileTestSupport.h"
#include "support/TestSupport.h"
#include "support/TextTestSupport.h"

namespace slm {
namespace {

using test::TempDir;
using test::W;

using test::PumpApplication;
using test::TPumpApplication;

// A picture provider that waits for the test before answering "Slow" names.
struct TGate {
  // Guards Open and Entered; Changed is signalled after a change to either.
  std::mutex Lock;
  std::condition_variable Changed;
  bool Open = false;
  int Entered = 0;
};

TImage* GatedProvider(void* data, TFileSource*, const std::u16string& name) {
  if (name.rfind(u"Slow", 0) != 0) return nullptr;
  auto* gate = static_cast<TGate*>(data);
  std::unique_lock<std::mutex> lock(gate->Lock);
  // Counted before the wait, so WaitEntered can return while the worker is still held.
  ++gate->Entered;
  gate->Changed.notify_all();
  // The wait gives up the lock while it sleeps, which lets OpenGate take it; a gate already open
  // lets the worker straight through.
  gate->Changed.wait(lock, [gate] { return gate->Open; });
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(4, 4, FormatA8R8G8B8));
  return ImageFromBitmap(bitmap.Detach(), true, name);
}

class TextProduction : public ::testing::Test {
 protected:
  void SetUp() override {
    test::InstallTextServices();
    mApp = PumpApplication();
    mAccessor = TRef<TFileAccessor>::Adopt(CreateFileAccessor());
    mHost = TRef<TSlmSlideHost>::Adopt(
        New<TSlmSlideHost>(mAccessor.Get(), false, u"", StandaloneHostCallbacks(640, 480)));
    // The provider is given a plain pointer to mGate, so the gate has to outlive the handle. It is
    // registered before the producer starts, so the first task already meets it.
    mGateHandle = TRef<TCallbackHandle>::Adopt(AddPictureProvider(mAccessor->Source(), GatedProvider, &mGate));
    mHost->StartAsyncProducer();
  }
  void TearDown() override {
    // A worker may still be waiting in the provider, so the gate opens before the host goes. The
    // host in turn goes before the accessor it was built on.
    OpenGate();
    mHost.Reset();
    mGateHandle.Reset();
    mAccessor.Reset();
  }
  void OpenGate() {
    std::lock_guard<std::mutex> lock(mGate.Lock);
    // Set under the lock, or a worker between its check and its sleep could miss the signal.
    mGate.Open = true;
    mGate.Changed.notify_all();
  }
  void WaitEntered(int n) {
    std::unique_lock<std::mutex> lock(mGate.Lock);
    // The time limit turns a worker that never arrives into a failure instead of a hang.
    ASSERT_TRUE(mGate.Changed.wait_for(lock, std::chrono::milliseconds(test::kHangMs),
                                       [&] { return mGate.Entered >= n; }));
  }

  TGate mGate;
  TPumpApplication* mApp = nullptr;
  TRef<TFileAccessor> mAccessor;
  TRef<TSlmSlideHost> mHost;
  TRef<TCallbackHandle> mGateHandle;
};

// The same index in the three lists belongs to one delivery. The pictures and shadows handed over
// are freed here, and as the callback holds this object's address, it must outlive the last
// delivery. There is no lock, so callbacks and checks have to run on the same thread.
struct TDelivered {
  std::vector<std::u16string> Names;
  std::vector<TImage*> Pictures;
  std::vector<TShadow*> Shadows;
  ~TDelivered() {
    for (TImage* p : Pictures) Free(p);
    for (TShadow* s : Shadows) Free(s);
  }
  TImageTaskCallback Callback() {
    return [this](const std::u16string& name, TImage* picture, TShadow* shadow) {
      Names.push_back(name);
      Pictures.push_back(picture);
      Shadows.push_back(shadow);
    };
  }
};

const std::u16string kShadow = u"Shadow: 0:0:0:0:0:0:255:16:0:8:255:255:0:";

TEST_F(TextProduction, OnlyTheNewestRequestOfAnObjectIsMade) {
  TDelivered delivered;
  TAsynTextProducer* producer = mHost->GetAsyncProducer();
  AddTextTask(producer, u"busy", u"Slow", false, u"", delivered.Callback());
  WaitEntered(1);  // the worker is held inside the first task
  AddTextTask(producer, u"obj", u"Text: Arial:1:0:0::1:1.000000:0:\"first\"", false, kShadow, delivered.Callback());
  AddTextTask(producer, u"obj", u"Text: Arial:1:0:0::1:1.000000:0:\"second\"", false, kShadow, delivered.Callback());
  // The second request took the place of the first, which has the same object name; the busy task
  // is already in work and not counted.
  EXPECT_EQ(producer->WaitingCount(), 1);
  OpenGate();
  ASSERT_TRUE(mApp->PumpUntil([&] { return delivered.Names.size() == 2; }));
  EXPECT_EQ(delivered.Names[0], u"Slow");
  EXPECT_EQ(delivered.Names[1], u"Text: Arial:1:0:0::1:1.000000:0:\"second\"");
  ASSERT_NE(delivered.Shadows[1], nullptr);
  EXPECT_NE(delivered.Shadows[1]->Picture, nullptr);
}

TEST_F(TextProduction, ACancelledTaskIsFinishedButNotDelivered) {
  TDelivered delivered;
  TAsynTextProducer* producer = mHost->GetAsyncProducer();
  AddTextTask(producer, u"obj", u"Slow one", false, kShadow, delivered.Callback());
  WaitEntered(1);
  // The worker is already inside this task, so its result has to be dropped when it finishes. Had
  // it been delivered, "Slow one" would be the first name below.
  CancelTextTasks(producer, u"obj");
  AddTextTask(producer, u"other", u"Text: Arial:1:0:0::1:1.000000:0:\"after\"", true, kShadow, delivered.Callback());
  OpenGate();
  ASSERT_TRUE(mApp->PumpUntil([&] { return delivered.Names.size() == 1 && producer->WaitingCount() == 0; }));
  EXPECT_EQ(delivered.Names[0], u"");  // the picture was released as asked; only the shadow comes
  EXPECT_EQ(delivered.Pictures[0], nullptr);
  EXPECT_NE(delivered.Shadows[0], nullptr);
}

TEST_F(TextProduction, StoppingJoinsABusyWorkerAndDeliversNothingLater) {
  TDelivered delivered;
  TAsynTextProducer* producer = mHost->GetAsyncProducer();
  AddTextTask(producer, u"obj", u"Slow two", false, u"", delivered.Callback());
  WaitEntered(1);
  // StopTextProducer blocks this thread until the worker ends, so another thread has to open the
  // gate.
  std::thread opener([this] {
    // Opens once the stop has begun; the stop must wait for the worker.
    while (!mHost->GetAsyncProducer()->Stopping()) std::this_thread::yield();
    OpenGate();
  });
  StopTextProducer(producer);
  opener.join();
  EXPECT_TRUE(producer->Finished());
  // After the stop a new task is refused, so nothing is left waiting.
  AddTextTask(producer, u"obj", u"Text: Arial:1:0:0::1:1.000000:0:\"late\"", false, u"", delivered.Callback());
  EXPECT_EQ(producer->WaitingCount(), 0);
  // One round of pumping gives a result posted before the stop the chance to show up.
  mApp->PumpUntil([] { return true; });
  EXPECT_TRUE(delivered.Names.empty());
}

// The text of a text object with macros answered from a photo's EXIF block, checked against
// exiftool on the same photo, rendered at once and in the background alike.
TEST_F(TextProduction, MacroTextWithExifFieldsRendersInBothWays) {
  // A missing tool skips the test on a workstation but fails it under CI, where a skip could go
  // unnoticed.
  if (!test::HaveTools({"convert-im6.q16", "exiftool"})) {
    if (std::getenv("CI")) FAIL() << "ImageMagick or exiftool missing";
    GTEST_SKIP() << "ImageMagick or exiftool missing";
  }
  TempDir dir;
  const std::string photo = dir / "Trip/img01.jpg";
  std::filesystem::create_directories(dir / "Trip");
  ASSERT_EQ(test::RunShell("convert-im6.q16 -size 32x24 xc:teal -quality 90 '" + photo + "'"), 0);
  ASSERT_EQ(test::RunShell("exiftool -q -overwrite_original -ModifyDate='2022:07:08 09:10:11' "
                           "-ImageDescription='Harbour at dusk' '" + photo + "'"),
            0);
  // The option -s3 prints the bare value without the tag name.
  auto exiftool = [&](const std::string& tag) {
    return test::CommandOutput("exiftool -s3 -" + tag + " '" + photo + "'");
  };
  TExif exif;
  exif.LoadFromFile(W(photo));
  // Date and Time both get the full time stamp, and the parser cuts out its part: 2022:07:08 and
  // 09:10:11. FileName is not answered here; the parser derives img01 from the path.
  auto parser = MakeRef<TMTParser>([&](TMTParser*, const std::u16string& macro, std::u16string& value) {
    if (macro == u"<%MainImg.PathNameExt%>") value = W(photo);
    else if (macro == u"<%MainImg.Exif.Date%>" || macro == u"<%MainImg.Exif.Time%>") value = exif.DateTime;
    else if (macro == u"<%MainImg.Exif.Description%>") value = exif.Description;
    else return false;
    return true;
  });
  std::u16string line;
  parser->Expand(u"<%MainImg.Exif.Description%> (<%MainImg.FileName%>) <%MainImg.Exif.Date%> <%MainImg.Exif.Time%>",
                 line);
  const std::string date = exiftool("ModifyDate");  // "2022:07:08 09:10:11"
  EXPECT_EQ(test::U8(line), exiftool("ImageDescription") + " (img01) " + date.substr(0, 10) + " " + date.substr(11));

  TTextParams params = DefaultTextParams();
  params.FontName = u"Liberation Sans";
  params.Scale = 2;
  std::u16string name;
  BuildTextPictureName(MarkTextCase({line}), params, name);
  auto now = TRef<TImage>::Adopt(mAccessor->LoadImage(name));
  ASSERT_TRUE(dynamic_cast<TTextBitmapStore*>(now->Store()));
  test::ExpectMatchesReference(now.Get(), "text_exif_macros");

  // The same name made by the background producer on a fresh cache entry gives the same pixels.
  const std::vector<uint32_t> expected = test::PixelsOf(now.Get());
  now.Reset();
  TDelivered delivered;
  AddTextTask(mHost->GetAsyncProducer(), u"text", name, false, kShadow, delivered.Callback());
  ASSERT_TRUE(mApp->PumpUntil([&] { return delivered.Names.size() == 1; }));
  ASSERT_NE(delivered.Pictures[0], nullptr);
  EXPECT_EQ(test::PixelsOf(delivered.Pictures[0]), expected);
  ASSERT_NE(delivered.Shadows[0], nullptr);
  // Text shadows take the whole text picture as their rectangle.
  EXPECT_EQ(delivered.Shadows[0]->Params.Rect.Right, float(delivered.Pictures[0]->Width()));
}

}  // namespace
}  // namespace slm
