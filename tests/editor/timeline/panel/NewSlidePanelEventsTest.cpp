// The slide panel's event record and its per-control callers on a real application queue: what is
// raised at once, what arrives later on the main thread with its arguments, the defaults of
// unassigned events, and the kinds of dropped files against files made on disk.
#include "editor/timeline/panel/NewSlidePanelEvents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/app/vclApplication.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "support/FileTestSupport.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/native/winFrames.h"
#include "toolkit/text/ToolkitTextServices.h"

namespace slm {
namespace {

// An application on the test's thread.
class SlideEventsTest : public ::testing::Test {
 protected:
  // Another application still alive would mean an earlier test left its own behind; the assertion
  // stops the test before a second one is made.
  void SetUp() override {
    ASSERT_EQ(GetApplication(), nullptr);
    app = CreateVCLApplication(true, true);
    events = MakeRef<TSlidePanelEvents>();
  }
  // The application goes last, because the steps before it release things that may still refer to
  // it. Shutdown is skipped when the application is already finalised, but Free is called either
  // way.
  void TearDown() override {
    events.Reset();
    FreeDeferredControls();
    FreeSharedWinDevice();  // a tree's root joins the shared device, which hooks this application
    if (!app->Finalised()) app->Shutdown();
    app->Free();
  }
  // Every event of the record writes one line.
  void RecordAll() {
    // A caller made without a control passes a null sender, which is logged as "nil" instead of
    // being followed.
    auto name = [](TFrameControl* sender) { return sender == nullptr ? std::string("nil") : sender->Name; };
    // The handlers outlive this function, so they hold the name helper as a copy. The log is
    // reached through the fixture pointer. Four events get a handler here and the rest of the
    // record stays unassigned.
    events->OnShowSlideEffect = [=, this](TFrameControl* s) { log.push_back("effect " + name(s)); };
    events->OnSlideDblClick = [=, this](TFrameControl* s, int32_t button) {
      log.push_back("double " + name(s) + " " + std::to_string(button));
    };
    events->OnShowOptions = [=, this](TFrameControl* s, const std::string& text, int32_t track, int32_t clip) {
      log.push_back("options " + name(s) + " " + text + " " + std::to_string(track) + " " + std::to_string(clip));
    };
    events->OnToolsMenu = [=, this](TFrameControl* s, const TRect& r) {
      log.push_back("tools " + name(s) + " " + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," +
                    std::to_string(r.Right) + "," + std::to_string(r.Bottom));
    };
  }

  TVCLApplication* app = nullptr;
  // One record serves all callers of a test; they are given the plain pointer, and the fixture's
  // reference keeps the record alive until TearDown.
  TRef<TSlidePanelEvents> events;
  std::vector<std::string> log;
};

TEST_F(SlideEventsTest, DeferredEventsArriveLaterOnTheMainThreadWithTheirArguments) {
  RecordAll();
  test::TStandaloneTree tree;
  TFrameControl* list = tree.Root;
  list->Name = "list";
  TRef<TSlideEventsCaller> caller = MakeRef<TSlideEventsCaller>(list, events.Get());
  // A second caller on the same record, without a control. It is used further down to show what
  // happens to a post whose caller is freed.
  TRef<TSlideEventsCaller> other = MakeRef<TSlideEventsCaller>(nullptr, events.Get());
  EXPECT_NE(caller->EventId, other->EventId) << "each caller listens on its own identifier";
  std::vector<std::string> completions;
  // Checks both arguments of the completion: the object handed to ShowToolsMenu has to come back
  // unchanged, together with the caller that raised the menu.
  auto completion = [&](TObject* panel, TSlideEventsCaller* by) {
    completions.push_back(std::string(panel == list ? "panel" : "other") + (by == caller.Get() ? " caller" : " ?"));
  };
  struct Case {
    const char* Name;
    std::function<void(bool deferred)> Raise;
    std::string Expected;
  };
  const Case cases[] = {
      {"the effect button", [&](bool d) { caller->ShowSlideEffect(d); }, "effect list"},
      {"a double click", [&](bool d) { caller->SlideDblClick(1, d); }, "double list 1"},
      {"a sound clip's options", [&](bool d) { caller->EditAudioItem("{C1}", 2, 5, d); }, "options list {C1} 2 5"},
      {"the tools menu",
       [&](bool d) { EXPECT_TRUE(caller->ShowToolsMenu(TRect{1, 2, 30, 40}, d, completion, list)); },
       "tools list 1,2,30,40"},
  };
  // The log length tells the two ways apart. The direct call makes it 1, the deferred call leaves
  // it at 1, and ProcessMessages brings it to 2 with the same text, so the arguments survived the
  // wait in the queue.
  for (const Case& c : cases) {
    log.clear();
    completions.clear();
    c.Raise(false);
    EXPECT_EQ(log, std::vector<std::string>{c.Expected}) << c.Name << " at once";
    c.Raise(true);
    EXPECT_EQ(log.size(), 1u) << c.Name << ": posted, not yet delivered";
    app->ProcessMessages();
    EXPECT_EQ(log, (std::vector<std::string>{c.Expected, c.Expected})) << c.Name << " deferred";
  }
  // Completions are cleared at the start of each row, so this sees the last row alone. The tools
  // menu has to stay last in the table: one entry from the direct call and one from the deferred
  // call.
  EXPECT_EQ(completions, (std::vector<std::string>{"panel caller", "panel caller"}))
      << "the completion runs after the menu, at once and deferred";

  // Anything else goes to the owner's handler; a caller that is gone gets nothing.
  std::vector<TObject*> others;
  caller->OnOtherData = [&](TSlideEventsCaller*, TObject* data) { others.push_back(data); };
  // Data that is not one of the caller's own events reaches OnOtherData as it is, even a null
  // pointer.
  caller->Post(nullptr);
  other->SlideDblClick(3, true);
  // Detach takes the caller out of its reference, so that it can be freed here while its click is
  // still waiting in the queue.
  TSlideEventsCaller* gone = other.Detach();
  gone->Free();
  app->ProcessMessages();
  EXPECT_EQ(others, std::vector<TObject*>{nullptr});
  // The 2 lines are left from the last table row; a click delivered for the freed caller would
  // have made it 3.
  EXPECT_EQ(log.size(), 2u) << "the freed caller's click is not delivered";
}

TEST_F(SlideEventsTest, UnassignedEventsGiveTheirDefaults) {
  // RecordAll is not called in this test, so the record starts without handlers and the answers
  // below come from the callers themselves.
  TRef<TSlideEventsCaller> caller = MakeRef<TSlideEventsCaller>(nullptr, events.Get());
  bool completed = false;
  EXPECT_EQ(caller->GetPanelHeight(), 0);
  EXPECT_EQ(caller->GetSplitterHeight(), 0);
  EXPECT_FALSE(caller->IsPlaying()) << "the toolbar treats the preview as stopped";
  EXPECT_TRUE(caller->CanRender()) << "rendering proceeds";
  EXPECT_EQ(caller->GetSlideBitmap(u"a.jpg"), nullptr);
  EXPECT_FALSE(caller->DropFiles(-1, 0, {u"a.jpg"}));
  // False tells the caller that no menu was shown, and the completion is left out with it. Code
  // that waits for the completion has to look at the result too.
  EXPECT_FALSE(caller->ShowToolsMenu(TRect{}, false, [&](TObject*, TSlideEventsCaller*) { completed = true; }, nullptr));
  EXPECT_FALSE(completed) << "no menu, no completion";
  caller->SetPanelHeight(5);
  caller->TogglePlayback();
  caller->Zoom(120);
  caller->ShowSlideMenu(1, 2);
  caller->ShowAudioMenu(1, 2, "", -1, -1);
  // A deferred event is posted without a handler as well. The queue has to be run to show that its
  // delivery copes with that.
  caller->SlideDblClick(1, true);
  app->ProcessMessages();
  RaiseAudioCommand(events.Get(), nullptr, kAudioRemoveClip);
  // The record itself may be null, not just the handler inside it.
  RaiseAudioCommand(nullptr, nullptr, kAudioRemoveClip);
  // A nil caller: the heights are 0 and setting one does nothing.
  EXPECT_EQ(GetPanelHeight(nullptr), 0);
  SetPanelHeight(nullptr, 10);

  int32_t height = 150;
  int32_t command = 0;
  events->OnGetPanelHeight = [&] { return height; };
  events->OnSetPanelHeight = [&](int32_t h) { height = h; };
  events->OnAudioCommand = [&](TFrameControl*, int32_t code) { command = code; };
  // Goes through the caller to the record's setter and back through its getter, so 220 replaces
  // the 150 that height started with.
  SetPanelHeight(caller.Get(), 220);
  EXPECT_EQ(GetPanelHeight(caller.Get()), 220);
  RaiseAudioCommand(events.Get(), nullptr, kAudioUnlinkClip);
  // The number is written out instead of the constant, so renumbering the audio commands fails
  // here.
  EXPECT_EQ(command, 12);
}

TEST(SlidePanelFileKinds, FilesAreKnownByFolderThenExtension) {
  test::TempDir dir;
  // This is the one entry created on disk. The other names in the tables do not exist there, so
  // their kinds have to come from the extension alone.
  std::filesystem::create_directory(dir / "photos.jpg");  // a folder, whatever its name
  const auto path = [&](const char* name) { return dir.WPath(name); };
  struct Case {
    const char* Name;
    uint32_t Kind;
  };
  // Upper and lower case are equal, and the last extension decides: archive.mp3.zip is no sound. A
  // name without an extension counts as other, and the folder wins over its .jpg ending.
  const Case cases[] = {
      {"song.mp3", kFileKindAudio},     {"SONG.WAV", kFileKindAudio},      {"clip.mkv", kFileKindVideo},
      {"Clip.M2TS", kFileKindVideo},    {"photo.jpeg", kFileKindPicture},  {"PHOTO.PNG", kFileKindPicture},
      {"notes.txt", kFileKindOther},    {"README", kFileKindOther},        {"photos.jpg", kFileKindFolder},
      {"archive.mp3.zip", kFileKindOther},
  };
  for (const Case& c : cases) EXPECT_EQ(GetFileKind(path(c.Name)), c.Kind) << c.Name;

  struct ListCase {
    const char* Name;
    std::vector<const char*> Files;
    uint32_t Kinds;
  };
  // The kinds are joined as bits, so a second picture changes nothing and the last row gives 5.
  // 0xC0000007 has five bits set for the five kinds. The folder is placed first and last to catch
  // a scan that stops once the four file kinds are found.
  const ListCase lists[] = {
      {"nothing", {}, 0},
      {"a folder before all four kinds counts", {"photos.jpg", "a.mp3", "b.avi", "c.png", "d.txt"}, 0xC0000007u},
      {"a folder after all four kinds counts", {"a.mp3", "b.avi", "c.png", "d.txt", "photos.jpg"}, 0xC0000007u},
      {"pictures and a sound", {"c.png", "a.mp3", "e.gif"}, 5},
  };
  for (const ListCase& c : lists) {
    std::vector<std::u16string> files;
    for (const char* f : c.Files) files.push_back(path(f));
    EXPECT_EQ(GetFileKinds(files), c.Kinds) << c.Name;
  }

  // Every order of all kinds and a folder: the folder is never missed.
  std::vector<std::u16string> everyKind{path("a.mp3"), path("b.avi"), path("c.png"), path("d.txt"), path("photos.jpg")};
  // next_permutation steps upwards and stops after the highest order, so it must start from the
  // sorted one to visit all 5 * 4 * 3 * 2 * 1 = 120.
  std::sort(everyKind.begin(), everyKind.end());
  int orders = 0;
  do {
    ++orders;
    EXPECT_EQ(GetFileKinds(everyKind), 0xC0000007u) << "order " << orders;
  } while (std::next_permutation(everyKind.begin(), everyKind.end()));
  EXPECT_EQ(orders, 120);

  const std::vector<std::u16string> files{path("a.mp3"), path("photos.jpg"), path("c.PNG"), path("d.txt"), path("e.gif")};
  std::vector<std::u16string> pictures;
  // Kinds can be combined in the filter. The matches are the folder and two pictures, and the list
  // below keeps them in their input order.
  EXPECT_EQ(CountFilesOfKind(&pictures, files, kFileKindPicture | kFileKindFolder), 3);
  EXPECT_EQ(pictures, (std::vector<std::u16string>{path("photos.jpg"), path("c.PNG"), path("e.gif")}));
  // The list is optional; with a null pointer the files are just counted.
  EXPECT_EQ(CountFilesOfKind(nullptr, files, kFileKindAudio), 1);
}

TEST(SlidePanelText, TextIsRenderedByTheTextRasteriser) {
  InstallToolkitTextServices();
  const TFontParams font = MakeFontParams(u"DejaVu Sans", 0, true, 12, TRgbColor{0, 0, 0}, TRgbColor{255, 255, 255});
  TPoint size;
  TImage* image = RenderTextImage(nullptr, font, u"Slide 1", size);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(size, image->Size());
  EXPECT_GT(size.X, size.Y) << "a line of text is wider than high";
  // The image comes back with a reference that the test has to give up. Its size was copied out
  // before and serves to check the bitmap below.
  ReleaseImageRef(image);

  TDirectBitmap* bitmap = RenderTextBitmap(nullptr, font, u"Slide 1");
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->Width(), size.X);
  EXPECT_EQ(bitmap->Height(), size.Y);
  ASSERT_TRUE(bitmap->PixelFormat()->HasAlpha());
  // Sorts the pixels by their alpha byte. Both counts must be above 0: no ink would mean an empty
  // copy, no clear pixel a filled background.
  int32_t ink = 0, clear = 0;
  for (int32_t y = 0; y < bitmap->Height(); ++y)
    for (int32_t x = 0; x < bitmap->Width(); ++x) ((bitmap->Row32(y)[x] >> 24) != 0 ? ink : clear)++;
  EXPECT_GT(ink, 0) << "the copy holds the drawn text";
  EXPECT_GT(clear, 0) << "on a transparent ground";
  bitmap->Free();
  // Empty text gives no bitmap at all, so the result has to be checked for null before use.
  EXPECT_EQ(RenderTextBitmap(nullptr, font, u""), nullptr);
}

}  // namespace
}  // namespace slm
