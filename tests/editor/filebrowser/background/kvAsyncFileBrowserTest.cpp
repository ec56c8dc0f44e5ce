// The background folder listing on a real folder tree: order, options, icon locations, special
// folders, the subfolder probe, urgent requests, missing folders and termination.
#include "editor/filebrowser/background/kvAsyncFileBrowser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/filebrowser/background/BackgroundTestSupport.h"
#include "foundation/text/kvUTF8.h"
#include "slide/SlideTestSupport.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {

// Lists real folders of a temporary tree on a worker thread and checks the answers on the test's
// own thread. A test builds the tree, makes a browser, sets its options and queues requests;
// pumping the application then runs the handler, which moves each posted list into Answers. Icon
// locations and display names come from TFakeIcons, so they can be predicted, and its hold stops
// the worker in the middle of a listing when a test needs a fixed moment. Workers must be ended
// and waited for before the answers and the application go, because their handler writes into the
// fixture.
class AsyncFileBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(GetApplication(), nullptr);
    App = New<test::TPumpApplication>();
  }
  // The order matters: each worker is told to stop and waited for while the application and
  // Answers still exist. Icons is a member, so its functions stay installed until after this
  // method, and a worker finishing its last file can still ask them.
  void TearDown() override {
    for (TRef<TAsyncFileBrowser>& browser : Browsers) {
      browser->Terminate();
      browser->WaitFor();
    }
    Browsers.clear();
    Answers.clear();
    App->Free();
  }
  // The pointer returned is borrowed: Browsers holds the reference until TearDown, so a test must
  // not release it.
  TAsyncFileBrowser* Browser(const std::u16string& root) {
    TRef<TAsyncFileBrowser> browser = MakeRef<TAsyncFileBrowser>(root, [this](int32_t code, TObject*& object) {
      EXPECT_EQ(code, kFolderListedCode);
      Answers.push_back(TRef<TThreadFileList>::Adopt(static_cast<TThreadFileList*>(object)));
      // The list's reference now belongs to Answers, so the caller's pointer is cleared and cannot
      // be used to release it a second time.
      object = nullptr;
    });
    Browsers.push_back(browser);
    return browser.Get();
  }
  // More answers than asked for also end the wait, so tests compare the request ids or names
  // afterwards. Assert the result before indexing Answers, which may be too short after a failed
  // wait.
  bool WaitForAnswers(size_t count) {
    return App->PumpUntil([&] { return Answers.size() >= count; });
  }
  void MakeDir(const std::string& name) { std::filesystem::create_directories(Dir / name); }
  // The stream is a temporary and closes at the end of its statement, so the one-byte file is
  // complete on disk before a browser is asked to list it.
  void MakeFile(const std::string& name) {
    std::filesystem::create_directories(std::filesystem::path(Dir / name).parent_path());
    std::ofstream(Dir / name) << "x";
  }
  // Keeps the order of the list, so comparing the result also checks the sorting. These are file
  // names, even for an entry that was sorted by its display name.
  static std::vector<std::string> Names(TThreadFileList* list) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < list->Count(); ++i) names.push_back(WideToUTF8(list->Entry(i)->Params.Name));
    return names;
  }
  static std::vector<std::string> Ids(const std::vector<TRef<TThreadFileList>>& lists) {
    std::vector<std::string> ids;
    for (const auto& list : lists) ids.push_back(WideToUTF8(list->RequestId));
    return ids;
  }

  test::TempDir Dir;
  test::TFakeIcons Icons;
  test::TPumpApplication* App = nullptr;
  std::vector<TRef<TAsyncFileBrowser>> Browsers;
  std::vector<TRef<TThreadFileList>> Answers;
};

TEST_F(AsyncFileBrowser, ListsFoldersFirstInNaturalOrderWithTheirIconLocations) {
  // "Folder 2" and "folder 2" differ by case alone, so the tree needs a file system that tells
  // them apart. Just the lower-case one gets a subfolder, which lets the probe's results differ
  // between them.
  for (const char* dir : {"top/Folder 10", "top/Folder 2", "top/folder 2/inner", "top/Zeta"}) MakeDir(dir);
  for (const char* file : {"top/file10.txt", "top/file9.txt", "top/File9.TXT", "top/Setup.EXE", "top/saver.scr",
                           "top/noext", "top/Zeta/only.txt"})
    MakeFile(file);
  const std::u16string top = Dir.WPath("top") + u"/";
  // A special folder sorts by its display name, not by its file name.
  Icons.DisplayNames = {{top + u"Zeta", u"Aardvark"}};
  ::chmod((Dir / "top/Zeta").c_str(), 0555);

  TAsyncFileBrowser* browser = Browser(Dir.WPath());
  // The root is given without a closing slash and kept with one; entry paths are built on that
  // form.
  EXPECT_EQ(browser->Root(), Dir.WPath() + u"/");
  // Must come before the request: by default files are left out, and this test expects six of
  // them.
  browser->SetFoldersOnly(false);
  browser->Request(nullptr, "7", "top", false);
  ASSERT_TRUE(WaitForAnswers(1));
  TThreadFileList* list = Answers[0].Get();
  EXPECT_EQ(list->RequestId, u"7");
  EXPECT_EQ(list->RelativePath, u"top");
  EXPECT_EQ(list->Root, Dir.WPath() + u"/");
  // Folders precede files. "Zeta" leads as "Aardvark"; 2 sorts before 10 and 9 before 10 because
  // digits compare as numbers. Case matters just to break a tie, capitals first, so "saver.scr"
  // still precedes "Setup.EXE".
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Zeta", "Folder 2", "folder 2", "Folder 10", "File9.TXT",
                                                   "file9.txt", "file10.txt", "noext", "saver.scr", "Setup.EXE"}));

  struct Case {
    const char* Name;
    std::u16string Icon;
    bool NoSubfolders;
    const char16_t* DisplayName;
  };
  // Ordinary files are asked for by extension, with its case kept (".TXT") and empty for "noext",
  // which gives "ext:". The .scr and .EXE files are asked for by their full path, as folders are.
  const Case cases[] = {
      {"Zeta", u"folder:" + top + u"Zeta", true, u"Aardvark"},
      {"Folder 2", u"folder:" + top + u"Folder 2", true, u"Folder 2"},
      {"folder 2", u"folder:" + top + u"folder 2", false, u"folder 2"},
      // A file cannot be listed: the probe finds nothing below it.
      {"file9.txt", u"ext:.txt", true, u"file9.txt"},
      {"File9.TXT", u"ext:.TXT", true, u"File9.TXT"},
      {"noext", u"ext:", true, u"noext"},
      {"saver.scr", u"file:" + top + u"saver.scr", true, u"saver.scr"},
      {"Setup.EXE", u"file:" + top + u"Setup.EXE", true, u"Setup.EXE"},
  };
  for (const Case& c : cases) {
    const TFileInfoEx* entry = nullptr;
    for (int32_t i = 0; i < list->Count(); ++i)
      if (WideToUTF8(list->Entry(i)->Params.Name) == c.Name) entry = list->Entry(i);
    // The search leaves null when the name is not listed; stopping here keeps the checks below
    // from reading through it.
    ASSERT_NE(entry, nullptr) << c.Name;
    EXPECT_EQ(entry->Path, top + UTF8ToWide(c.Name)) << c.Name;
    EXPECT_EQ(entry->IconLocation, c.Icon) << c.Name;
    EXPECT_EQ(entry->NoSubfolders, c.NoSubfolders) << c.Name;
    EXPECT_TRUE(entry->CheckSubfolders) << c.Name;
    EXPECT_EQ(entry->GetDisplayName(), c.DisplayName) << c.Name;
  }
}

TEST_F(AsyncFileBrowser, FoldersOnlyAndTheProbeFollowTheSettingsOfTheirRequest) {
  MakeDir("files");
  MakeDir("empty");
  for (const char* file : {"files/a.jpg", "files/b.png"}) MakeFile(file);
  MakeDir("mixed/sub");
  // The probe has to find a folder among these files wherever the directory order puts it, so
  // stopping after a few plain entries would give a wrong answer.
  for (int i = 0; i < 300; ++i) MakeFile("mixed/f" + std::to_string(i));
  // A read-only folder without a shell name keeps its file name.
  MakeDir("mixed/Locked");
  ::chmod((Dir / "mixed/Locked").c_str(), 0555);

  TAsyncFileBrowser* browser = Browser(Dir.WPath());
  browser->Request(nullptr, "files", "files", false);
  browser->Request(nullptr, "empty", "empty", false);
  browser->Request(nullptr, "mixed", "mixed", false);
  ASSERT_TRUE(WaitForAnswers(3));
  EXPECT_EQ(Ids(Answers), (std::vector<std::string>{"files", "empty", "mixed"}));
  // Folders only is the default: a folder of files and an empty folder both answer empty lists.
  EXPECT_EQ(Answers[0]->Count(), 0);
  EXPECT_EQ(Answers[1]->Count(), 0);
  ASSERT_EQ(Names(Answers[2].Get()), (std::vector<std::string>{"Locked", "sub"}));
  EXPECT_EQ(Answers[2]->Entry(0)->GetDisplayName(), u"Locked");
  // DisplayNames is empty here, so the fake answers false and GetDisplayName falls back to the
  // file name.
  EXPECT_FALSE(Answers[2]->Entry(0)->HasDisplayName);
  // The probe of "mixed" itself: its one subfolder among 300 files.
  browser->Request(nullptr, "root", "", false);
  ASSERT_TRUE(WaitForAnswers(4));
  for (int32_t i = 0; i < Answers[3]->Count(); ++i) {
    const TFileInfoEx* entry = Answers[3]->Entry(i);
    // Of the three top folders, "files" and "empty" have no folder inside, so just "mixed" may
    // report NoSubfolders as false.
    EXPECT_EQ(entry->NoSubfolders, entry->Params.Name != u"mixed") << WideToUTF8(entry->Params.Name);
  }

  // All earlier requests have been answered by now, so the new settings can affect just the next
  // one. The same folder that gave an empty list before now gives its two files.
  browser->SetFoldersOnly(false);
  browser->SetCheckSubfolders(false);
  browser->Request(nullptr, "files", "files", false);
  ASSERT_TRUE(WaitForAnswers(5));
  EXPECT_EQ(Names(Answers[4].Get()), (std::vector<std::string>{"a.jpg", "b.png"}));
  for (int32_t i = 0; i < Answers[4]->Count(); ++i) {
    EXPECT_FALSE(Answers[4]->Entry(i)->CheckSubfolders);
    // With the probe off, false means "not looked at" and not "has subfolders": these entries are
    // plain files. Read NoSubfolders together with CheckSubfolders.
    EXPECT_FALSE(Answers[4]->Entry(i)->NoSubfolders);
  }
}

TEST_F(AsyncFileBrowser, AMissingFolderIsUnansweredAndTheNextRequestIsServed) {
  MakeDir("here/sub");
  MakeFile("plain");
  TAsyncFileBrowser* browser = Browser(Dir.WPath());
  // One path does not exist and the other is a file. Neither gets even an empty list, so a caller
  // cannot count on one answer for each request.
  browser->Request(nullptr, "gone", "nowhere", false);
  browser->Request(nullptr, "file", "plain", false);
  browser->Request(nullptr, "here", "here", false);
  ASSERT_TRUE(WaitForAnswers(1));
  // Requests are served in order: by the time "here" arrives the others were done.
  EXPECT_EQ(Ids(Answers), (std::vector<std::string>{"here"}));
  EXPECT_EQ(Names(Answers[0].Get()), (std::vector<std::string>{"sub"}));
}

TEST_F(AsyncFileBrowser, AnUrgentRequestIsListedBeforeTheQueuedOnes) {
  MakeFile("gate/held.gate");
  MakeDir("other");
  Icons.HoldAt(u".gate");
  TAsyncFileBrowser* browser = Browser(Dir.WPath());
  // The hold depends on this: with folders only, the .gate file would not be listed, its icon
  // would not be asked for, and WaitUntilHeld would wait for ever.
  browser->SetFoldersOnly(false);
  browser->Request(nullptr, "first", "gate", false);
  // Once held, "first" is being listed and is out of the queue. Without this wait "urgent" could
  // overtake it and the expected order would depend on timing.
  Icons.WaitUntilHeld();
  for (int i = 1; i <= 5; ++i) browser->Request(nullptr, "n" + std::to_string(i), "other", false);
  browser->Request(nullptr, "urgent", "other", true);
  Icons.Release();
  ASSERT_TRUE(WaitForAnswers(7));
  // "urgent" was queued last but passes n1 to n5, which keep their own order. It does not
  // interrupt "first", which was already running.
  EXPECT_EQ(Ids(Answers), (std::vector<std::string>{"first", "urgent", "n1", "n2", "n3", "n4", "n5"}));
}

TEST_F(AsyncFileBrowser, ATerminatedBrowserPostsNothingMore) {
  MakeFile("gate/held.gate");
  MakeDir("other");
  Icons.HoldAt(u".gate");
  TAsyncFileBrowser* browser = Browser(Dir.WPath());
  browser->SetFoldersOnly(false);
  browser->Request(nullptr, "running", "gate", false);
  Icons.WaitUntilHeld();
  browser->Request(nullptr, "queued", "other", false);
  // Terminate comes before Release, so the worker leaves the hold with the stop already requested.
  // The other way round it could post "running" before the stop was seen.
  browser->Terminate();
  Icons.Release();
  // After this the worker can post nothing more, so one round of pumping is enough to show any
  // stray answer.
  browser->WaitFor();
  // Everything posted has been dispatched once the queue runs dry.
  App->PumpUntil([] { return true; });
  EXPECT_TRUE(Answers.empty());
}

TEST(AsyncFileBrowserSettings, TheIconSizeNeedsBothSidesPositive) {
  struct Case {
    int32_t Width, Height;
    bool Taken;
  };
  const Case cases[] = {{32, 24, true}, {0, 16, false}, {16, 0, false}, {-1, -1, false}, {1, 1, true}};
  // No request is made, so the empty handler is not needed. An empty root stays empty and gets no
  // slash.
  TRef<TAsyncFileBrowser> browser = MakeRef<TAsyncFileBrowser>(u"", TPostBoxHandler());
  EXPECT_EQ(browser->Root(), u"");
  EXPECT_EQ(browser->IconSize(), (TPoint{16, 16}));
  // Holds the last accepted size. After 32 x 24 the three refused sizes must leave 32 x 24 in
  // place, not bring back 16 x 16 or change one side.
  TPoint expected{16, 16};
  for (const Case& c : cases) {
    EXPECT_EQ(browser->SetIconSize(c.Width, c.Height), c.Taken) << c.Width << "x" << c.Height;
    if (c.Taken) expected = TPoint{c.Width, c.Height};
    EXPECT_EQ(browser->IconSize(), expected) << c.Width << "x" << c.Height;
  }
  // There is no fixture here to end the worker, so the test stops it and waits before dropping its
  // reference.
  browser->Terminate();
  browser->WaitFor();
}

}  // namespace
}  // namespace slm
