/*
 * Exercises the user-folder lists for drives, bookmarked links and libraries, with fakes in place
 * of the drive manager, the icon lookup and the fallback list creator. The fixture installs the
 * fakes, registers the unit's creator on top of a recording one, and undoes this once the task
 * manager is idle. Lists fill on a worker thread, so a test prepares its data first, asks for the
 * list, then pumps the application until a counted change event has come. Fakes and tests meet in
 * file-level globals, with a mutex around what the worker reaches.
 */
#include "foundation/desktop/winUserFolders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/app/ApplicationTestSupport.h"
#include "support/FileTestSupport.h"
#include "support/TestSupport.h"
#include "foundation/streams/kvDiskUtils.h"
#include "foundation/desktop/kvIconUtils.h"
#include "foundation/core/kvLists.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/streams/winDiskUtils.h"
#include "foundation/desktop/winShellNotification.h"

namespace slm {
namespace {

using test::PumpUntil;

// --- doubles -----------------------------------------------------------------------------------

struct TFakeDrive {
  // Both texts are UTF-8 and are widened when a TDrive is made from them. An empty Label makes the
  // list show the folder's name.
  std::string Root;
  std::string Label;
};

// A drive manager listing what the test says.
class TFakeDriveManager : public TDriveManager {
 public:
  // Replaces the whole set under the lock, since a worker task may be inside GetDrives at that
  // moment.
  void Set(std::vector<TFakeDrive> drives) {
    std::lock_guard<std::mutex> l(mLock);
    mDrives = std::move(drives);
  }
  // Builds a new list on each call, in the order the test gave, so that sorting is left to the
  // code under test.
  TDrives* GetDrives() override {
    std::lock_guard<std::mutex> l(mLock);
    auto* list = New<TWinDrives>();
    for (const TFakeDrive& d : mDrives) list->Add(New<TDrive>(UTF8ToWide(d.Root), UTF8ToWide(d.Label), DRIVE_FIXED));
    return list;
  }

 protected:
  ~TFakeDriveManager() override = default;

 private:
  std::mutex mLock;
  std::vector<TFakeDrive> mDrives;
};

// Owned by the fixture: SetUp creates it before the getter is installed, and TearDown frees it
// after the previous getter is back.
TFakeDriveManager* gDrives = nullptr;
// Adds a reference per call, so that a caller can release what it got while the fixture's own
// reference stays.
TDriveManager* FakeDriveManagerGetter() {
  gDrives->AddRef();
  return gDrives;
}

// Calls seen by the two icon fakes. The lock is needed because locations are asked for on the
// worker while the test's thread reads the record.
struct TIconCalls {
  std::mutex Lock;
  std::vector<std::thread::id> LocationThreads;
  std::vector<std::string> Loads;
} gIcons;

// Derives the location from the path, "/b" giving "icon:/b", so a test can tell which folder it
// was made for.
void FakeIconLocation(const std::u16string& path, std::u16string& location) {
  std::lock_guard<std::mutex> l(gIcons.Lock);
  gIcons.LocationThreads.push_back(std::this_thread::get_id());
  location = u"icon:" + path;
}

// Logs a request as location, index and size, for example "icon:/b|1|32x32". No image is ever
// returned, so a test checks the log and not the picture.
TImage* FakeLoadIcon(const std::u16string& location, int32_t index, int32_t width, int32_t height) {
  std::lock_guard<std::mutex> l(gIcons.Lock);
  gIcons.Loads.push_back(WideToUTF8(location) + "|" + std::to_string(index) + "|" + std::to_string(width) + "x" +
                         std::to_string(height));
  return nullptr;
}

std::vector<std::string> gPreviousKinds;
// Answers nothing, so a kind that reaches it ends as a null list, and the record shows that the
// unit passed the kind on.
TUserFolderList* RecordingCreator(const std::string& kind) {
  gPreviousKinds.push_back(kind);
  return nullptr;
}

// Lets a test receive events in a lambda; the event's third argument is dropped.
class TFolderEventHandler : public TEventHandler {
 public:
  explicit TFolderEventHandler(std::function<void(TObject*, int32_t)> fn) : mFn(std::move(fn)) {}
  void HandleEvent(TObject* sender, int32_t tag, void*) override { mFn(sender, tag); }

 protected:
  ~TFolderEventHandler() override = default;

 private:
  std::function<void(TObject*, int32_t)> mFn;
};

// Counts its disposal; attached to a folder it tells when the folder went.
class TFolderProbe : public TRefObject {
 public:
  // The counter is borrowed and has to outlive the folder that carries the probe.
  explicit TFolderProbe(std::atomic<int>* gone) : mGone(gone) {}
  // Counts first, because after the base class has disposed of the object its members are not to
  // be touched.
  void Dispose() override {
    mGone->fetch_add(1);
    TRefObject::Dispose();
  }

 protected:
  ~TFolderProbe() override = default;

 private:
  std::atomic<int>* mGone;
};

// Creates the folder's list on first use. The attached object goes when the folder goes, which is
// what makes a freed folder visible in the probe's count.
void Attach(TUserFolder* folder, TRefObject* object) {
  if (!folder->Attached) folder->Attached = New<TList>();
  folder->Attached->Add(object);
}

using test::ScopedEnv;

// Makes one level only, so parents must be made first. A failed assertion leaves just this helper,
// and the calling test runs on.
void MakeDir(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path; }

// --- start-up ----------------------------------------------------------------------------------

// As a program starts: nothing here installs the creator (each test runs in a process of its own).
TEST(UserFoldersAtStart, TheCreatorIsInstalledWhenTheProgramStarts) {
  // Read before any other call, since registering and finalizing both change the hook.
  const TCreateUserFolderList atStart = CreateUserFolderListHook.load();
  ASSERT_NE(atStart, nullptr) << "programs would get no user-folder lists";
  // Registration answers with the creator it finds in the hook. Here that is its own, put there at
  // start; in SetUp below it is the recording one.
  EXPECT_EQ(RegisterWin32UserFolders(), atStart) << "the unit's own creator is in place";
  for (const char* kind : {"drives", "links", "librarys"}) {
    TUserFolderList* list = GetUserFolderList(kind);
    EXPECT_NE(dynamic_cast<TWin32UserFolderList*>(list), nullptr) << kind;
    EXPECT_EQ(GetUserFolderList(kind), list) << kind;
  }
  EXPECT_EQ(GetUserFolderList("favorites"), nullptr);
  FinalizeWin32UserFolders();
  EXPECT_EQ(CreateUserFolderListHook.load(), nullptr) << "the end puts back what was there before the start";
  FinalizeTaskManager();
  // Puts the creator back in the hook, as the start of the program had left it.
  RegisterWin32UserFolders();
}

// --- fixture -----------------------------------------------------------------------------------

// One application for the suite: the global postman, which the task manager uses, keeps the
// event it registered with the first application it served.
class UserFoldersTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(GetApplication(), nullptr);
    test::DropQuitMessages();
    app = CreateVCLApplication(true, true);
  }
  static void TearDownTestSuite() {
    // A test may have shut the application down already, and it is not to be shut down twice.
    if (!app->Finalised()) app->Shutdown();
    FreeAndNil(app);
    test::DropQuitMessages();
  }
  // The fakes go in before the creator is registered, so that no list can be made that would ask
  // the real drive manager or icon code.
  void SetUp() override {
    gDrives = New<TFakeDriveManager>();
    previousGetter = SetDriveManagerGetter(&FakeDriveManagerGetter);
    previousLocation = SetGetIconLocationHook(&FakeIconLocation);
    previousLoad = SetLoadIconImageHook(&FakeLoadIcon);
    {
      std::lock_guard<std::mutex> l(gIcons.Lock);
      gIcons.LocationThreads.clear();
      gIcons.Loads.clear();
    }
    gPreviousKinds.clear();
    startUpCreator = CreateUserFolderListHook.load();
    FinalizeWin32UserFolders();  // the start-up's creator steps aside for one that records
    // Has to be in the hook before registration, which remembers what it finds there and sends
    // unknown kinds to it.
    CreateUserFolderListHook.store(&RecordingCreator);
    EXPECT_EQ(RegisterWin32UserFolders(), &RecordingCreator);
  }
  void TearDown() override {
    // Comes first, because a task still running on the worker would go on calling the fakes that
    // are taken down below.
    EXPECT_TRUE(PumpUntil(app, [] { return !TaskManager()->Busy(); }));
    // May be nil already: either no list was asked for through List, or the test let go of the
    // handler itself.
    FreeAndNil(changes);
    FinalizeWin32UserFolders();
    EXPECT_EQ(CreateUserFolderListHook.load(), &RecordingCreator) << "the replaced creator is back";
    // Back to what the program had at start.
    CreateUserFolderListHook.store(nullptr);
    // Registers over an empty hook, as at program start, so the next SetUp finds the same state
    // again.
    if (startUpCreator != nullptr) RegisterWin32UserFolders();
    FinalizeTaskManager();
    SetLoadIconImageHook(previousLoad);
    SetGetIconLocationHook(previousLocation);
    SetDriveManagerGetter(previousGetter);
    FreeAndNil(gDrives);
    WaitForActiveMonitors(5000);
  }

  TCreateUserFolderList startUpCreator = nullptr;

  // The list of a kind, with its change events counted.
  TUserFolderList* List(const std::string& kind) {
    TUserFolderList* list = GetUserFolderList(kind);
    // Only the first list obtained in a test gets the handler; a list of a second kind would come
    // back uncounted.
    if (list && !changes) {
      changes = New<TFolderEventHandler>([this](TObject* sender, int32_t tag) {
        EXPECT_EQ(tag, TUserFolderList::kChangedEvent);
        EXPECT_NE(sender, nullptr);
        ++changed;
      });
      list->Events()->AddHandler(TUserFolderList::kChangedEvent, changes);
    }
    return list;
  }
  // Counts from the start of the test, not from the last wait: after a wait for 1, two refreshes
  // are awaited with 3. The idle check makes sure that no task is left which could still change
  // the list.
  bool WaitForChanges(int n) { return PumpUntil(app, [&] { return changed >= n && !TaskManager()->Busy(); }); }

  // Keeps the list's order, so comparing the result checks the sorting too.
  static std::vector<std::string> Paths(TUserFolderList* list) {
    std::vector<std::string> paths;
    for (int32_t i = 0; i < list->Count(); ++i) paths.push_back(WideToUTF8(list->Items(i)->Path));
    return paths;
  }
  static std::vector<std::string> Names(TUserFolderList* list) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < list->Count(); ++i) names.push_back(WideToUTF8(list->Items(i)->DisplayName));
    return names;
  }

  static inline TVCLApplication* app = nullptr;
  test::TempDir dir;
  // These three hold what the setters returned in SetUp, for TearDown to put back.
  TDriveManagerGetter previousGetter = nullptr;
  TGetIconLocationProc previousLocation = nullptr;
  TLoadIconImageProc previousLoad = nullptr;
  TFolderEventHandler* changes = nullptr;
  int changed = 0;
  std::atomic<int> gone{0};  // probes attached to folders
};

// --- tests -------------------------------------------------------------------------------------

TEST_F(UserFoldersTest, CreatorServesItsThreeKindsOnceEachAndPassesOthersOn) {
  TUserFolderList* drives = GetUserFolderList("drives");
  ASSERT_NE(dynamic_cast<TWin32DrivesList*>(drives), nullptr);
  EXPECT_EQ(GetUserFolderList("drives"), drives) << "one shared list per kind";
  auto* links = dynamic_cast<TWin32UserFolderList*>(GetUserFolderList("links"));
  auto* libraries = dynamic_cast<TWin32UserFolderList*>(GetUserFolderList("librarys"));
  ASSERT_NE(links, nullptr);
  ASSERT_NE(libraries, nullptr);
  EXPECT_EQ(dynamic_cast<TWin32DrivesList*>(links), nullptr);
  EXPECT_EQ(links->Kind(), "links");
  EXPECT_EQ(libraries->Kind(), "librarys");
  EXPECT_NE(links->EventId(), libraries->EventId());
  // Kinds the unit serves must not reach the previous creator at all.
  EXPECT_TRUE(gPreviousKinds.empty());

  EXPECT_EQ(GetUserFolderList("Drives"), nullptr);
  EXPECT_EQ(GetUserFolderList("libraries"), nullptr);
  EXPECT_EQ(gPreviousKinds, (std::vector<std::string>{"Drives", "libraries"})) << "names are exact";

  // A second registration changes nothing: other kinds still reach the first creator.
  RegisterWin32UserFolders();
  EXPECT_EQ(GetUserFolderList("drives"), drives);
  // Had the second registration remembered the unit's own creator as the previous one, this kind
  // would never get to the recorder.
  EXPECT_EQ(GetUserFolderList("other"), nullptr);
  EXPECT_EQ(gPreviousKinds.back(), "other");
}

TEST_F(UserFoldersTest, DrivesListFillsOnTheWorkerAndMergesKeepingFoldersThatStay) {
  // Only b exists on disk. The drives list takes what the drive manager names without looking for
  // the folders, so A and c appear as well.
  MakeDir(dir / "b");
  gDrives->Set({{dir / "b/", "Beta"}, {dir / "A/", ""}, {dir / "c/", ""}});
  TUserFolderList* list = List("drives");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Count(), 0) << "empty until the first task comes back";
  ASSERT_TRUE(WaitForChanges(1));
  EXPECT_EQ(Paths(list), (std::vector<std::string>{dir / "A/", dir / "b/", dir / "c/"})) << "sorted ignoring case";
  EXPECT_EQ(Names(list), (std::vector<std::string>{"A", "Beta", "c"})) << "the label, else the folder's name";
  auto* b = dynamic_cast<TWin32UserFolder*>(list->Items(1));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(WideToUTF8(b->IconLocation), "icon:" + dir / "b/");
  {
    std::lock_guard<std::mutex> l(gIcons.Lock);
    // One lookup for each of the three drives.
    ASSERT_EQ(gIcons.LocationThreads.size(), 3u);
    for (auto id : gIcons.LocationThreads) EXPECT_NE(id, std::this_thread::get_id()) << "listed on the worker";
  }

  // One probe on a drive that is about to go and one on a drive that stays: the count must end at
  // 1, neither 0 nor 2.
  Attach(list->Items(0), New<TFolderProbe>(&gone));  // A
  Attach(b, New<TFolderProbe>(&gone));

  // A drive goes, one is renamed, one comes; the notifier's change refreshes the list.
  gDrives->Set({{dir / "d/", "Delta"}, {dir / "c/", ""}, {dir / "b/", "Bravo"}});
  // Fired through the notifier instead of calling Refresh, which also proves that the list
  // registered itself there.
  DriveChangeNotifier()->Events()->Fire(TDriveChangeShellNotifier::kDriveChanged, nullptr);
  ASSERT_TRUE(WaitForChanges(2));
  EXPECT_EQ(Paths(list), (std::vector<std::string>{dir / "b/", dir / "c/", dir / "d/"}));
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Bravo", "c", "Delta"}));
  // Folders are matched by path: the label went from Beta to Bravo and the place from 1 to 0, yet
  // the object is the same.
  EXPECT_EQ(list->Items(0), b) << "a kept drive keeps its folder object";
  EXPECT_EQ(gone.load(), 1) << "the removed drive's folder was freed, the kept one not";
}

TEST_F(UserFoldersTest, AFreedDrivesListNoLongerListensToTheDriveChangeNotifier) {
  gDrives->Set({{"/", ""}});
  ASSERT_NE(List("drives"), nullptr);
  ASSERT_TRUE(WaitForChanges(1));
  TEvents* notifier = DriveChangeNotifier()->Events();
  // Taken while the list is still registered, so that freeing it must lower the count by exactly
  // one.
  const int32_t before = notifier->RegistrationCount();
  FreeAndNil(changes);
  // Frees the shared lists and restores the previous creator. TearDown calls it again, so a second
  // call must change nothing.
  FinalizeWin32UserFolders();
  EXPECT_EQ(notifier->RegistrationCount(), before - 1);
  // A change now reaches no freed list and queues nothing.
  notifier->Fire(TDriveChangeShellNotifier::kDriveChanged, nullptr);
  EXPECT_FALSE(TaskManager()->Busy());
}

TEST_F(UserFoldersTest, RefreshOfUnchangedDrivesChangesNothingButStillNotifies) {
  gDrives->Set({{"/", ""}, {dir / "x/", "X"}});
  auto* list = dynamic_cast<TWin32UserFolderList*>(List("drives"));
  ASSERT_TRUE(WaitForChanges(1));
  // The root has no last path part to take a name from and is shown as "/".
  EXPECT_EQ(Names(list), (std::vector<std::string>{"/", "X"}));
  TUserFolder* first = list->Items(0);
  list->Refresh();
  list->Refresh();
  // One event from the first fill and one for each refresh make three, so refreshes in quick
  // succession are not merged.
  ASSERT_TRUE(WaitForChanges(3));
  EXPECT_EQ(list->Count(), 2);
  EXPECT_EQ(list->Items(0), first);
}

TEST_F(UserFoldersTest, WithoutADriveManagerTheDrivesListStaysEmpty) {
  test::CaptureReports reports;
  SetDriveManagerGetter(nullptr);  // the default reports the missing unit
  TUserFolderList* list = List("drives");
  // The change event comes even though nothing could be listed, so whoever waits for the first
  // fill is not left waiting.
  ASSERT_TRUE(WaitForChanges(1));
  EXPECT_EQ(list->Count(), 0);
  EXPECT_FALSE(reports.Boxes().empty());
  // The capture ends with this test body, before TearDown runs, so the reporting default must not
  // stay installed.
  SetDriveManagerGetter(&FakeDriveManagerGetter);
}

TEST_F(UserFoldersTest, LibrariesAreTheXdgFoldersThatExist) {
  const std::string home = dir / "home";
  MakeDir(home);
  MakeDir(dir / "config");
  for (const char* name : {"Docs", "Vids", "Pics"}) MakeDir(home + "/" + name);
  test::WriteBytes(dir / "config/user-dirs.dirs",
                   "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_VIDEOS_DIR=\"$HOME/Vids\"\n"
                   "XDG_PICTURES_DIR=\"$HOME/Pics\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n");
  // Set before the list is asked for, since that starts the task which reads them, and kept until
  // the wait is over. HOME also fills in the $HOME of the entries.
  ScopedEnv h("HOME", home);
  ScopedEnv c("XDG_CONFIG_HOME", dir / "config");
  TUserFolderList* list = List("librarys");
  ASSERT_TRUE(WaitForChanges(1));
  EXPECT_EQ(Paths(list), (std::vector<std::string>{home + "/Docs", home + "/Pics", home + "/Vids"}))
      << "the missing music folder is left out";
  // Names come from the folders, not from the XDG keys: Docs and not DOCUMENTS.
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Docs", "Pics", "Vids"}));
}

TEST_F(UserFoldersTest, LinksAreTheBookmarkedFoldersThatExist) {
  MakeDir(dir / "config");
  MakeDir(dir / "config/gtk-3.0");
  MakeDir(dir / "With Space");
  MakeDir(dir / "plain");
  MakeDir(dir / "viaLocalhost");
  test::WriteBytes(dir / "config/gtk-3.0/bookmarks",
                   "file://" + dir.Path() + "/With%20Space Favourite\r\n"  // escapes decoded, label kept
                   "file://" + dir.Path() + "/plain\n"                     // no label: the folder's name
                   "file://" + dir.Path() + "/gone Gone\n"                 // missing: left out
                   "sftp://host/x Remote\n"                                // not in the file system
                   "file://localhost" + dir.Path() + "/viaLocalhost Local\n"
                   "file://otherhost" + dir.Path() + "/plain Elsewhere\n"
                   "\n");
  ScopedEnv c("XDG_CONFIG_HOME", dir / "config");
  TUserFolderList* list = List("links");
  ASSERT_TRUE(WaitForChanges(1));
  // The order is by path ignoring case, so With Space follows viaLocalhost although a capital W
  // has the lower code. Sorting by label would put Favourite first. The folder plain appears once:
  // its second entry names another host and is dropped although the path exists.
  EXPECT_EQ(Paths(list), (std::vector<std::string>{dir / "plain", dir / "viaLocalhost", dir / "With Space"}));
  EXPECT_EQ(Names(list), (std::vector<std::string>{"plain", "Local", "Favourite"}));
}

// Both calls give null, so the log decides: the folder without a location must not reach the hook.
// The one size passed serves as width and height.
TEST_F(UserFoldersTest, IconsComeThroughTheIconHookOnlyWithALocation) {
  TRef<TWin32UserFolder> none = MakeRef<TWin32UserFolder>(u"/a", u"a", u"");
  EXPECT_EQ(none->GetIcon(16), nullptr);
  TRef<TWin32UserFolder> some = MakeRef<TWin32UserFolder>(u"/b", u"b", u"icon:/b");
  EXPECT_EQ(some->GetIcon(32), nullptr);
  std::lock_guard<std::mutex> l(gIcons.Lock);
  EXPECT_EQ(gIcons.Loads, (std::vector<std::string>{"icon:/b|1|32x32"}));
}

// Runs without the fixture, so both hooks still hold their defaults. The location starts as
// "stale" to show that it is cleared and not left alone, and each call adds one report.
TEST(IconHooks, DefaultsReportTheMissingUnitAndAnswerNothing) {
  test::CaptureReports reports;
  std::u16string location = u"stale";
  GetIconLocation(u"/x", location);
  EXPECT_EQ(location, u"");
  EXPECT_EQ(LoadIconImageHook(u"x", 1, 16, 16), nullptr);
  ASSERT_EQ(reports.Boxes().size(), 2u);
  EXPECT_NE(reports.Boxes()[0].find("no module <sys>IconUtils in uses"), std::string::npos);
}

TEST(UserFolderBase, WithoutACreatorNoKindIsServed) {
  // Taken out and put back by hand. The check between is an EXPECT, which lets the test go on to
  // the restoring line even when it fails.
  const TCreateUserFolderList atStart = CreateUserFolderListHook.exchange(nullptr);
  EXPECT_EQ(GetUserFolderList("drives"), nullptr);
  CreateUserFolderListHook.store(atStart);
}

}  // namespace
}  // namespace slm
