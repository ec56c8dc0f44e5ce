// The file pane on real folders: roots read kind by kind and read again once drive changes settle,
// quick tree clicks that list only the last folder, shell changes that show in tree and list, and
// the splitter's layout. The roots come from a stand-in enumerator; the clock is fake.
#include "editor/filebrowser/filepane/kvFileTreeHelper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "editor/filebrowser/background/BackgroundTestSupport.h"
#include "editor/filebrowser/filelist/FileListTestSupport.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "foundation/app/ApplicationTestSupport.h"
#include "foundation/desktop/kvUserFolders.h"
#include "foundation/desktop/winFolderMonitor.h"
#include "foundation/desktop/winShellFolders.h"
#include "foundation/desktop/winShellNotification.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"
#include "support/TestSupport.h"
#include "support/ToolTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/lists/kvFrameList.h"
#include "toolkit/lists/kvFrameListBox.h"

namespace slm {
namespace {

using test::TempDir;

// The places each kind announces: (path with "/", caption).
std::map<std::string, std::vector<std::pair<std::string, std::string>>> gPlaces;
// The kinds asked for, in order. A test clears it before an action to count the readings that
// follow.
std::vector<std::string> gReadKinds;

// Announces the places a test has put in gPlaces for one kind, in the order given there, and then
// the end. Sorting and removing roots is left to the pane, which is what the tests check.
class TFakeRootEnum : public TShellFolderRootEnum2 {
 public:
  // The places are copied when the enumerator is made. A test may therefore change gPlaces right
  // after a reading has started without altering what that reading announces. A kind with no
  // places gives an empty list.
  TFakeRootEnum(std::string kind, int32_t code, TShellRootHandler handler)
      : TShellFolderRootEnum2(code, std::move(handler)), mPlaces(gPlaces[kind]), mKind(std::move(kind)) {}
  void Execute() override {
    for (const auto& [path, caption] : mPlaces) {
      auto* folder = New<TUserFolder>(UTF8ToWide(path), UTF8ToWide(caption));
      folder->Kind = UTF8ToWide(mKind);
      bool stop = false;
      PostFolder(folder, stop);
    }
    // The end is posted even when there were no places. A test that empties the drives relies on
    // it, both to see the reading finish and to see the old root go.
    PostEnd();
  }

 protected:
  // Not public, so the object's life runs through its reference count and it cannot be deleted
  // directly or put on the stack.
  ~TFakeRootEnum() override = default;

 private:
  // Must stay declared before mKind: members are initialised in this order, and kind has to be
  // looked up in gPlaces before it is moved into mKind.
  std::vector<std::pair<std::string, std::string>> mPlaces;
  std::string mKind;
};

// Takes the place of the real creator through CreateShellRootEnumHook. The enumerator is already
// started when it is returned, and Detach hands the reference held here to the caller.
TShellFolderRootEnum2* CreateFakeRootEnum(const std::string& kind, int32_t code, TShellRootHandler handler) {
  gReadKinds.push_back(kind);
  TRef<TFakeRootEnum> created = MakeRef<TFakeRootEnum>(kind, code, std::move(handler));
  created->StartEnum();
  return created.Detach();
}

// Each test fills gPlaces, makes its pane and then waits for the roots, as reading them starts
// with the pane and ends while the application is pumped.
class FilePane : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    RegisterFolderMonitor();
    gPlaces.clear();
    gReadKinds.clear();
    // The hook has to be in place before a pane is made, or the pane would read the machine's own
    // roots. The previous creator is kept for TearDown.
    mPreviousEnum = CreateShellRootEnumHook.exchange(&CreateFakeRootEnum);
  }
  void TearDown() override {
    // The pane goes first, while the hook and the notifications it uses are still there.
    if (frames) frames.reset();
    CreateShellRootEnumHook.store(mPreviousEnum);
    FinalizeShellNotification();
    test::ControlsTest::TearDown();
  }
  // Gives up after kHangMs and returns false, so a condition that never holds fails the test
  // instead of blocking it.
  bool PumpUntil(const std::function<bool()>& done) { return test::PumpUntil(app, done, test::kHangMs); }
  // Places for the first reading must be set before this call. The pane belongs to the frames and
  // is gone once they are reset.
  TFrameFileTreeHelper* MakePane(int32_t width = 600, int32_t height = 400) {
    frames = std::make_unique<test::TStandaloneTree>(width + 20, height + 20);
    pane = New<TFrameFileTreeHelper>(frames->Root->CreateChildFrame());
    pane->SetBounds(TRect{0, 0, width, height});
    return pane;
  }
  std::vector<std::string> Roots() const {
    std::vector<std::string> roots;
    for (int32_t i = 0; i < pane->Tree()->RootCount(); ++i) roots.push_back(pane->Tree()->RootName(i));
    return roots;
  }
  std::string Listed() const {
    std::string out;
    TFrameFileListHelper* list = pane->FileList();
    for (int32_t i = 0; i < list->ItemCount(); ++i) out += (i ? " " : "") + WideToUTF8(list->GetItem(i)->FileName);
    return out;
  }
  static std::vector<std::string> Children(TTreeItem* node) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < node->ChildCount(); ++i) out.push_back(node->GetChild(i)->Name);
    return out;
  }
  // The clock moves before the tick, so the tick already sees the new time. Settling times are
  // tested to the millisecond this way, without real waiting.
  void Tick(uint32_t advanceMs) {
    clock.Advance(advanceMs);
    pane->RefreshTick();
  }

  test::TFakeIcons icons;
  std::unique_ptr<test::TStandaloneTree> frames;
  TFrameFileTreeHelper* pane = nullptr;

 private:
  TCreateShellRootEnum mPreviousEnum = nullptr;
};

TEST_F(FilePane, RootsAreReadKindByKindAndReadAgainOnceDriveChangesSettle) {
  TempDir dir;
  for (const char* name : {"disk", "stick", "card", "Links", "Music"}) std::filesystem::create_directories(dir / name);
  // The stick is announced before the disk on purpose: the expected order below can then only come
  // from sorting by path.
  gPlaces["drives"] = {{dir / "stick/", "Stick"}, {dir / "disk/", "Disk"}};
  gPlaces["links"] = {{dir / "Links/", "Links"}};
  gPlaces["librarys"] = {{dir / "Music/", "Music"}};
  MakePane();
  ASSERT_TRUE(PumpUntil([&] { return !pane->ReadingRoots(); })) << "the reading never ended";
  EXPECT_EQ(gReadKinds, (std::vector<std::string>{"drives", "links", "librarys"}));
  const std::vector<std::string> first = {dir / "disk/", dir / "stick/", dir / "Links/", dir / "Music/"};
  EXPECT_EQ(Roots(), first) << "drives by path, then links and libraries";
  TFolderTreeItem* links = pane->Tree()->RootNode(2);

  // The stick goes, a card comes. Drive events 1.5 s apart end in one reading 2 s after the last.
  gPlaces["drives"] = {{dir / "disk/", "Disk"}, {dir / "card/", "Card"}};
  gReadKinds.clear();
  TEventsEx* drives = DriveChangeNotifier()->Events();
  drives->Fire(TDriveChangeShellNotifier::kDriveChanged, nullptr);
  // The second event comes 1500 ms after the first and restarts the wait. The ticks after it add
  // up to 1500 + 500 = 2000 ms, which is still too early, and one more millisecond starts the
  // reading.
  Tick(1500);
  drives->Fire(TDriveChangeShellNotifier::kDriveChanged, nullptr);
  Tick(1500);
  Tick(500);
  EXPECT_TRUE(pane->RootsRefreshPending()) << "2000 ms after the last change: not yet";
  EXPECT_TRUE(gReadKinds.empty());
  Tick(1);
  EXPECT_FALSE(pane->RootsRefreshPending());
  ASSERT_TRUE(PumpUntil([&] { return !pane->ReadingRoots(); }));
  // Three kinds are read once each. Two readings, one per drive event, would have left six.
  EXPECT_EQ(gReadKinds.size(), 3u) << "one reading";
  EXPECT_EQ(Roots(), (std::vector<std::string>{dir / "card/", dir / "disk/", dir / "Links/", dir / "Music/"}));
  // One drive went and one came, so the links are still at index 2. The pointer is the one taken
  // before the reading, so the node was kept and not replaced.
  EXPECT_EQ(pane->Tree()->RootNode(2), links) << "a root announced again keeps its node";
}

TEST_F(FilePane, AReadingReplacedBeforeItsEndRemovesNoRoot) {
  TempDir dir;
  std::filesystem::create_directories(dir / "disk");
  gPlaces["drives"] = {{dir / "disk/", "Disk"}};
  MakePane();
  ASSERT_TRUE(PumpUntil([&] { return !pane->ReadingRoots(); }));
  ASSERT_EQ(Roots(), std::vector<std::string>{dir / "disk/"});
  // The next reading finds nothing, but is replaced by one that finds the disk again.
  gPlaces["drives"] = {};
  // This reading has taken its empty list of drives by the time the call returns, so putting the
  // disk back afterwards does not reach it. If its end were still honoured, the disk's root would
  // be removed.
  pane->RefreshRoots();
  gPlaces["drives"] = {{dir / "disk/", "Disk"}};
  pane->RefreshRoots();
  ASSERT_TRUE(PumpUntil([&] { return !pane->ReadingRoots(); }));
  EXPECT_EQ(Roots(), std::vector<std::string>{dir / "disk/"});
  // Without a replacement a root nobody announces goes.
  gPlaces["drives"] = {};
  // The same empty reading, now left to finish, shows that a root does go when a completed reading
  // did not announce it.
  pane->RefreshRoots();
  ASSERT_TRUE(PumpUntil([&] { return !pane->ReadingRoots(); }));
  EXPECT_TRUE(Roots().empty());
}

TEST_F(FilePane, QuickClicksInTheTreeListOnlyTheLastFolder) {
  TempDir dir;
  for (const char* name : {"a", "b", "c"}) std::filesystem::create_directories(dir / name);
  test::WriteBytes(dir / "c/photo.jpg", "x");
  gPlaces["links"] = {{dir.Path() + "/", "Work"}};
  MakePane();
  TFrameFolderTree* tree = pane->Tree();
  ASSERT_TRUE(PumpUntil([&] { return tree->RootCount() == 1 && tree->RootNode(0)->ChildCount() == 3; }));
  TFolderTreeItem* root = tree->RootNode(0);
  // Opened so that the rows of a, b and c can be focused in the steps below.
  root->SetExpandState(kTreeExpanded);
  std::vector<std::string> synced;
  // Records each folder the pane reports, so a listing of a or b that was quickly replaced would
  // still be noticed.
  pane->OnFolderChanged = [&](TFrameFileTreeHelper* sender) { synced.push_back(WideToUTF8(sender->FileList()->CurrentFolder())); };
  TFrameList* rows = tree->Box()->List;
  struct Step {
    uint32_t AdvanceMs;
    const char* Click;   // a folder focused in the tree, or none
    const char* Listed;  // the file list's folder below dir after the tick
  };
  // The clicks fall at 0, 20 and 49 ms. At 99 ms the first is long past its 50 ms, yet nothing is
  // listed, because each click starts the wait again. At 100 ms, 51 after the last, c is listed.
  const Step steps[] = {
      {0, "a", ""}, {20, "b", ""}, {29, "c", ""},  // less than 50 ms apart
      {50, nullptr, ""},                           // 50 ms after the last: still settling
      {1, nullptr, "/c"},                          // past it: the last click is listed
  };
  int n = 0;
  for (const Step& s : steps) {
    // Moved before the click, so that the click is stamped with the step's own time.
    clock.Advance(s.AdvanceMs);
    if (s.Click) rows->SetFocusedChild(root->FindChildNoCase(s.Click)->ListItem);
    pane->RefreshTick();
    const std::string folder = WideToUTF8(pane->FileList()->CurrentFolder());
    // Before the first listing the folder is empty and cannot be cut. Afterwards the temporary
    // folder's path is taken off, which leaves "/c".
    EXPECT_EQ(folder.empty() ? "" : folder.substr(dir.Path().size()), s.Listed) << "step " << n;
    ++n;
  }
  EXPECT_EQ(synced, std::vector<std::string>{dir / "c"}) << "one folder listed";
  ASSERT_TRUE(PumpUntil([&] { return Listed() == ".. photo.jpg"; })) << Listed();
  // The listing's change comes back to the tree, which already shows that folder.
  Tick(51);
  EXPECT_EQ(pane->CurrentTreePath(), dir.Path() + "/c/");
  // Nothing is left waiting, so tree and list do not keep setting each other off.
  EXPECT_FALSE(pane->SyncPending());
}

TEST_F(FilePane, AFolderOpenedInTheListIsShownInTheTreeOnceItsListingSettles) {
  TempDir dir;
  std::filesystem::create_directories(dir / "a/deep");
  gPlaces["links"] = {{dir.Path() + "/", "Work"}};
  MakePane();
  TFrameFolderTree* tree = pane->Tree();
  // The roots must be complete first, so that the one change left to settle is the list's.
  ASSERT_TRUE(PumpUntil([&] { return !pane->ReadingRoots() && tree->RootCount() == 1; }));
  int changes = 0;
  test::TEventCounter* counter = New<test::TEventCounter>();
  pane->Events()->AddHandler(kCtlChange, counter);
  pane->OnFolderChanged = [&](TFrameFileTreeHelper*) { ++changes; };
  // As a double click on a folder row does.
  pane->FileList()->SetFolder(UTF8ToWide(dir / "a/deep"));
  // The folder is empty, so its listing is the parent entry alone. Pumping does not count towards
  // the settling time, as the clock moves only in Tick.
  ASSERT_TRUE(PumpUntil([&] { return Listed() == ".."; })) << Listed();
  Tick(50);
  EXPECT_EQ(pane->CurrentTreePath(), "") << "still settling";
  Tick(1);
  // Neither a nor deep was opened in the tree before, so the path down to the folder was built
  // during the sync.
  EXPECT_EQ(pane->CurrentTreePath(), dir / "a/deep/") << "the nodes are made at once";
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(counter->Counts[kCtlChange], 1) << "the pane's change follows every sync";
  // The tree's own focus change during the sync was not taken for a new change.
  EXPECT_FALSE(pane->SyncPending());
  pane->Events()->DetachHandler(counter);
  counter->Free();
}

TEST_F(FilePane, TheListsEventsReachTheHostsCallbacks) {
  MakePane();
  std::vector<std::string> calls;
  pane->OnActivate = [&](TFrameFileTreeHelper*) { calls.push_back("activate"); };
  // The flag is written into the text, so a selection reported as still settling would not match
  // the plain "selection" the cases expect.
  pane->OnSelectionChanged = [&](TFrameFileTreeHelper*, bool settling) {
    calls.push_back(settling ? "selection settling" : "selection");
  };
  struct Case {
    int32_t Code;
    bool Focused;  // the file list has the focus
    const char* Call;
  };
  // A focus event counts as a selection change when the list has gained the focus, and the last
  // case shows that losing it is not reported.
  const Case cases[] = {
      {kFileListActivated, false, "activate"},
      {kFileListSelectionChanged, false, "selection"},
      {kCtlFocusChanged, true, "selection"},
      {kCtlFocusChanged, false, nullptr},  // the list lost the focus
  };
  for (const Case& c : cases) {
    pane->FileList()->SetFocused(c.Focused);
    // Cleared after the focus is set, since setting it may itself fire events that do not belong
    // to the case.
    calls.clear();
    pane->FileList()->Notify(c.Code, nullptr);
    EXPECT_EQ(calls, c.Call ? std::vector<std::string>{c.Call} : std::vector<std::string>{}) << "event " << c.Code;
  }
}

TEST_F(FilePane, TheListsDragNotificationsReachTheHostsCallbacks) {
  // The pane puts its own handlers on the list when it is made. That is why the list's callbacks
  // can be called below before the host has set one of its own.
  MakePane();
  std::vector<std::string> calls;
  // Without the host's callbacks the list's notifications go nowhere.
  pane->FileList()->OnDragMove(pane->FileList());
  pane->FileList()->OnDragEnded(pane->FileList());
  pane->OnDragMove = [&](TFrameFileTreeHelper* p) { calls.push_back(p == pane ? "move" : "move from elsewhere"); };
  pane->OnDragEnded = [&](TFrameFileTreeHelper* p) { calls.push_back(p == pane ? "ended" : "ended elsewhere"); };
  pane->FileList()->OnDragMove(pane->FileList());
  pane->FileList()->OnDragMove(pane->FileList());
  pane->FileList()->OnDragEnded(pane->FileList());
  EXPECT_EQ(calls, (std::vector<std::string>{"move", "move", "ended"}));
}

TEST_F(FilePane, MkdirRmAndTouchInAShellShowInTreeAndList) {
  TempDir dir;
  // The folder to be removed has a child, so the removal deletes more than one level.
  std::filesystem::create_directories(dir / "show/old/inner");
  std::filesystem::create_directories(dir / "show/keep");
  gPlaces["links"] = {{dir / "show/", "Show"}};
  MakePane();
  pane->NavigateTo(UTF8ToWide(dir / "show"));
  TFrameFolderTree* tree = pane->Tree();
  ASSERT_TRUE(PumpUntil([&] { return tree->RootCount() == 1 && tree->RootNode(0)->ChildCount() == 2; }));
  ASSERT_TRUE(PumpUntil([&] { return Listed() == ".. keep old"; })) << Listed();
  TFolderTreeItem* root = tree->RootNode(0);
  root->SetExpandState(kTreeExpanded);
  EXPECT_EQ(pane->CurrentTreePath(), dir / "show/");
  bool ran = false;
  // The shell takes the first argument after the script as $0, so the folder's path needs no
  // quoting of its own inside the script. The && stops at the first command that fails.
  test::RunOutput({"sh", "-c", "cd \"$0\" && mkdir new && rm -r old && touch song.mp3", dir / "show"}, &ran);
  ASSERT_TRUE(ran);
  const std::vector<std::string> folders = {"keep", "new"};
  // The new file is left out of the tree's expectation, since the tree holds folders alone. Both
  // checks are EXPECT, so a tree that lags does not hide the state of the list.
  EXPECT_TRUE(PumpUntil([&] { return Children(root) == folders; })) << "the tree never followed";
  EXPECT_TRUE(PumpUntil([&] { return Listed() == ".. keep new song.mp3"; })) << "the list never followed: " << Listed();
}

TEST_F(FilePane, TheSplitterHidesANarrowTreeAndANarrowListHides) {
  MakePane(600, 400);
  std::vector<std::pair<int32_t, bool>> moves;
  pane->OnSplitterMoved = [&](TFrameFileTreeHelper*, int32_t position, bool fromSplitter) {
    moves.emplace_back(position, fromSplitter);
  };
  TFrameListBox* tree = pane->Tree()->Box();
  TFrameFileListHelper* list = pane->FileList();
  TFrameSplitterControl* splitter = pane->Splitter();
  auto bounds = [](TFrameControl* c) {
    TRect r;
    c->GetBoundsRect(r);
    return r;
  };
  // Each case starts from the state the one before it left. SplitterX is where the bar stands and
  // Stored the width that is remembered; they differ whenever the tree is hidden.
  struct Case {
    const char* What;
    int32_t DragTo;  // -1: no drag
    double Width;    // 0: unchanged
    bool Show;
    int32_t SplitterX;
    double Stored;
    bool TreeShown;
    bool ListShown;
  };
  // A hidden tree puts the splitter at 1 but keeps its stored width, so showing it again after 200
  // brings back 200. In the last case the list runs from 580 + 5 = 585 to 598, which is 13 pixels.
  const Case cases[] = {
      {"the default width", -1, 0, true, 256, 256, true, true},
      {"a drag to 120", 120, 0, true, 120, 120, true, true},
      {"a drag to 30 hides the tree", 30, 0, true, 1, 30, false, true},
      {"a drag to 100 shows it again", 100, 0, true, 100, 100, true, true},
      {"a stored width below 40", -1, 39, true, 1, 39, false, true},
      {"hidden", -1, 200, false, 1, 200, false, true},
      {"shown again", -1, 0, true, 200, 200, true, true},
      {"a list of 13 pixels hides", -1, 580, true, 580, 580, true, false},
  };
  for (const Case& c : cases) {
    if (c.Width > 0) pane->SetTreeWidth(c.Width);
    // Width and visibility are set before the drag, so a drag acts on the layout that the case
    // describes.
    pane->SetShowTree(c.Show);
    // As the split helper moves the bar under the pointer.
    if (c.DragTo >= 0) splitter->SetPosition(c.DragTo, 1);
    EXPECT_EQ(bounds(splitter).Left, c.SplitterX) << c.What;
    EXPECT_EQ(pane->TreeWidth(), c.Stored) << c.What;
    EXPECT_EQ(tree->IsVisible(), c.TreeShown) << c.What;
    EXPECT_EQ(list->IsVisible(), c.ListShown) << c.What;
    if (c.TreeShown) {
      const TRect t = bounds(tree);
      EXPECT_EQ(t.Left, 1) << c.What;
      EXPECT_EQ(t.Right, c.SplitterX) << c.What;
      // One pixel is left free above and below: 400 - 2 = 398.
      EXPECT_EQ(t.Bottom - t.Top, 398) << c.What;
    }
    const TRect l = bounds(list);
    // The splitter is 5 pixels wide and the list begins right after it. This holds for a hidden
    // tree too, where the list starts at 6.
    EXPECT_EQ(l.Left, c.SplitterX + 5) << c.What;
    EXPECT_EQ(l.Right, 600 - 1 - 1) << c.What;
  }
  // Drags are the user's; the layout's own moves are not.
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves[0], std::make_pair(120, true));
  EXPECT_EQ(moves[1], std::make_pair(30, true));
  // After the drag to 30 the bar ends at 1, yet the next move reported is the drag to 100: the
  // snap to the edge is not passed on.
  EXPECT_EQ(moves[2], std::make_pair(100, true));
  EXPECT_EQ(moves[3], std::make_pair(0, false)) << "the layout's move for a width below 40";
  // A resize keeps the stored width the tree was hidden at.
  pane->SetTreeWidth(120);
  // The drag replaces the 120 just set, so the width that must outlast the resize is 30, and not
  // 120 or the bar's position of 1.
  splitter->SetPosition(30, 1);
  pane->SetSize(500, 300);
  EXPECT_EQ(pane->TreeWidth(), 30);
  EXPECT_FALSE(tree->IsVisible());
}

TEST_F(FilePane, SystemFilesAndTheMaskReachTreeAndList) {
  MakePane();
  EXPECT_TRUE(pane->ShowSystemFiles());
  EXPECT_EQ(pane->Tree()->ShownAttributes, kFileItemSystem);
  EXPECT_EQ(pane->FileList()->Entries().ShownAttributes(), kFileItemSystem);
  EXPECT_EQ(pane->GetMask(), u"*.*");
  // The hidden bit is set on the list alone, by the host. Turning system files off must then clear
  // one bit of the list's attributes and not reset them to zero, while the tree, which had just
  // the system bit, ends at 0.
  pane->FileList()->SetShownAttributes(kFileItemHidden | kFileItemSystem);
  pane->SetShowSystemFiles(false);
  EXPECT_EQ(pane->Tree()->ShownAttributes, 0u);
  EXPECT_EQ(pane->FileList()->Entries().ShownAttributes(), kFileItemHidden) << "the hidden bit is the host's";
  pane->SetMask(u"*.jpg;*.png");
  EXPECT_EQ(pane->GetMask(), u"*.jpg;*.png");
}

}  // namespace
}  // namespace slm
