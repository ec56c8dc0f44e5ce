// The preview pane in a frame tree of its own over a preview source whose position the test drives;
// the viewer's engine runs off screen without a drawer. Engine reports are either awaited on the
// application queue or given to the pane's handler directly, so each step is decided by the test.
#include "editor/timeline/panel/kvFrameSlmPreview.h"

#include <gtest/gtest.h>

#include <string>

#include "document/preview/kvSlmPreview.h"
#include "editor/timeline/panel/NewSlidePanelEvents.h"
#include "editor/timeline/slidelist/kvSlmSlideView.h"
#include "editor/timeline/timeline/kvSlmTimeline.h"
#include "engine/show/kvSlmEngine2.h"
#include "engine/viewer/ViewerTestSupport.h"
#include "engine/viewer/kvFrameShowViewer.h"
#include "foundation/app/winTimer.h"
#include "foundation/text/kvUTF8.h"
#include "player/PlayerTestSupport.h"
#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/forms/kvFrameForms.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/popups/kvFrameMediaControls.h"

namespace slm {
namespace {

// A show of two slides (3 s each) whose position the test sets.
class TDrivenSource : public TSlmPreviewSource {
 public:
  // One flag decides all three answers, so clearing it makes the source empty as a whole: no show,
  // length 0 and no document.
  bool HasShow() override { return Show; }
  int32_t GetLength() override { return Show ? 6000 : 0; }
  TIniFile* GetDocument(bool) override {
    // Counted before the flag is looked at, so a request made while there is no show counts as
    // well. The tests read this to tell a reload from a mere change of position.
    ++Documents;
    // The two times are the slides' ends on a common clock, so the last one, 6000, has to agree
    // with GetLength.
    return Show ? test::MakeShowDocument("opt_scr_width=800\nopt_scr_height=600", {3000, 6000}) : nullptr;
  }
  bool Show = true;
  int32_t Documents = 0;

 protected:
  // Protected because the source is counted by reference: it goes when its last holder lets go,
  // and nobody may delete it directly.
  ~TDrivenSource() override = default;
};

// The application, window timers and toolkit; a 400 x 300 pane whose viewer draws nothing.
class PreviewPaneTest : public test::PlayerAppTest {
 protected:
  void SetUp() override {
    // Returns the timer creator it replaces, which is kept for the last line of TearDown. It comes
    // before the base set-up, so the window timers are in place for whatever that starts.
    previousTimer = RegisterWinTimer();
    test::PlayerAppTest::SetUp();
    InstallToolkitTextServices();
    InstallNativeToolkit();
    tree = std::make_unique<test::TStandaloneTree>(400, 300);
    pane = CreateFrameSlmPreview(tree->Root);
    pane->SetSize(400, 300);
    // Must come before the first source is set, because that is when the viewer starts its engine
    // and would ask the hooks for a drawer.
    NoDrawer();
    source = MakeRef<TDrivenSource>();
  }
  // Undoes SetUp from the inside out. The tree takes the pane with it, deferred frees and queued
  // messages are then worked off while the application and toolkit still exist, and the timer
  // creator goes back last. The commit depth is a global, cleared here in case a test stopped
  // halfway.
  void TearDown() override {
    TimePointCommitDepth = 0;
    tree.reset();
    FreeDeferredControls();
    source.Reset();
    app->ProcessMessages();
    FinalizeNativeToolkit();
    FreeSharedMultiTimer();
    test::PlayerAppTest::TearDown();
    SetTimerCreator(previousTimer);
  }
  // Clears all hooks and then supplies a creator that returns nil. The engine still opens shows
  // and reports positions, but nothing is drawn.
  void NoDrawer() {
    pane->Viewer->DrawerHooks = TShowDrawerHooks{};
    pane->Viewer->DrawerHooks.Create = []() -> TDeviceDrawer* { return nullptr; };
  }
  // The source shown, its show opened, the engine's first report handled.
  void ShowSource() {
    // Setting the source starts the engine at once, so it can be checked on the next line. The
    // length comes later.
    pane->SetSource(source.Get(), false);
    ASSERT_NE(pane->Viewer->Engine, nullptr);
    // The length arrives with a report on the application queue, so messages are pumped until it
    // is there. Reports handled later then act on a pane that knows its length.
    ASSERT_TRUE(PumpUntil([&] { return pane->Viewer->ShowLength == 6000; }));
  }
  std::u16string PositionText() { return pane->PositionCaption->Text; }
  TRect Bounds(TFrameControl* control) {
    TRect r;
    control->GetBoundsRect(r);
    return r;
  }
  // The engine's report, handled here and now.
  void Report(int32_t ms) { pane->Viewer->OnPosition(pane->Viewer, ms); }

  TTimerCreator previousTimer = nullptr;
  test::TViewerDeviceInstall devices;
  std::unique_ptr<test::TStandaloneTree> tree;
  // Belongs to the tree, whose root it was created under, and is never freed by itself.
  TFrameSlmPreview* pane = nullptr;
  // The fixture holds its own reference, so the source outlives a pane that switches to another
  // one.
  TRef<TDrivenSource> source;
};

TEST(PreviewTimeTexts, MinutesAndSecondsWithHoursOnlyPastOneHour) {
  struct Case {
    int32_t Ms;
    const char* Text;
  };
  const Case cases[] = {
      {0, "00:00.000"},          {7, "00:00.007"},           {999, "00:00.999"},
      {61010, "01:01.010"},      {3599999, "59:59.999"},     {3600000, "60:00.000"},
      {3600999, "60:00.999"},    {3601000, "1:00:01.000"},   {36000000, "10:00:00.000"},
      {-5, "00:00.000"},
  };
  // The hour appears once the whole seconds pass 3600, not when they reach it: 3600999 ms is still
  // 3600 seconds and reads 60:00.999, while 3601000 reads 1:00:01.000. Negative times read as
  // zero.
  for (const Case& c : cases) EXPECT_EQ(WideToUTF8(FormatMs(c.Ms)), c.Text) << c.Ms;
  EXPECT_EQ(WideToUTF8(FormatSeconds(3600)), "60:00");
  EXPECT_EQ(WideToUTF8(FormatSeconds(3601)), "1:00:01");
  EXPECT_EQ(WideToUTF8(FormatSeconds(59)), "00:59");
}

TEST_F(PreviewPaneTest, PositionsGoFromTheSourceToTheShowAndBack) {
  ShowSource();
  // Opening the show asks for the document exactly once, the base that the reload tests count
  // from.
  EXPECT_EQ(source->Documents, 1);
  EXPECT_EQ(pane->Length, 6000);
  EXPECT_TRUE(pane->IsPaused()) << "a new source opens paused";

  // The timeline moves: the show seeks there and reports it.
  source->SetPosition(2000, false);
  EXPECT_EQ(pane->LastSentPosition, 2000);
  // The text follows the engine's report and not the call above, so it needs the queue, whereas
  // LastSentPosition is already set.
  EXPECT_TRUE(PumpUntil([&] { return PositionText() == u"00:02.000"; }));
  EXPECT_FLOAT_EQ(pane->Tracker->Position, 2000.0f / 6000.0f);
  EXPECT_EQ(WideToUTF8(pane->LengthCaption->Text), "00:06");

  // The show plays: its reports move the timeline, which does not come back as a seek.
  pane->SetPaused(false);
  EXPECT_TRUE(pane->IsPlaying());
  // The counter moves when the show is sent somewhere, so an unchanged value means no seek was
  // made.
  const int32_t opens = pane->Viewer->Engine->OpenCounter;
  Report(2500);
  EXPECT_EQ(source->Position, 2500);
  EXPECT_TRUE(source->Following) << "the show drives the timeline";
  EXPECT_EQ(pane->Viewer->Engine->OpenCounter, opens) << "no seek echoed back";
  // Still the last position the pane itself sent. Had the timeline's move to 2500 come back as a
  // seek, it would be here.
  EXPECT_EQ(pane->LastSentPosition, 2000);
  EXPECT_EQ(pane->PlayButton->IconIndex, kPreviewGlyphPause);

  // Past the end: paused at the length, which the position shows.
  Report(6040);
  EXPECT_TRUE(pane->IsPaused());
  EXPECT_EQ(WideToUTF8(PositionText()), "00:06.000");
  EXPECT_FLOAT_EQ(pane->Tracker->Position, 1.0f);
  EXPECT_EQ(pane->PlayButton->IconIndex, kPreviewGlyphPlay);
  EXPECT_EQ(source->Position, 2500) << "a paused show leaves the timeline alone";

  // A timeline position past the end sends the length, once.
  source->SetPosition(9000, false);
  EXPECT_EQ(pane->LastSentPosition, 6000);
  const int32_t atEnd = pane->Viewer->Engine->OpenCounter;
  // 9500 is cut to 6000 just as 9000 was, so there is nothing new to send. A position back inside
  // the show is sent again, as the last two lines check.
  source->SetPosition(9500, false);
  EXPECT_EQ(pane->Viewer->Engine->OpenCounter, atEnd) << "the length is sent only the first time";
  source->SetPosition(1000, false);
  EXPECT_EQ(pane->LastSentPosition, 1000);
}

TEST_F(PreviewPaneTest, DraggingTheTimelinePausesThePlayingShowAndReleasingResumesIt) {
  ShowSource();
  pane->SetPaused(false);
  // The second argument says that the position is still being dragged.
  source->SetPosition(3000, true);
  EXPECT_TRUE(pane->IsPaused());
  // Remembers that the drag did the pausing, which is what lets the release start the show again.
  EXPECT_TRUE(pane->AutoPaused);
  EXPECT_EQ(pane->LastSentPosition, 3000);
  source->SetPosition(3500, true);
  EXPECT_TRUE(pane->IsPaused()) << "still dragging";
  // The position is the same as before and only the drag flag changes, so the release alone must
  // be enough to resume.
  source->SetPosition(3500, false);
  EXPECT_TRUE(pane->IsPlaying()) << "released: playing from there";
  EXPECT_FALSE(pane->AutoPaused);
  EXPECT_EQ(pane->LastSentPosition, 3500);

  // A drag while paused leaves it paused; hiding the pane mid-drag resumes.
  pane->SetPaused(true);
  source->SetPosition(1000, true);
  source->SetPosition(1000, false);
  EXPECT_TRUE(pane->IsPaused());
  pane->SetPaused(false);
  source->SetPosition(1200, true);
  ASSERT_TRUE(pane->AutoPaused);
  // No release will reach a pane hidden in mid-drag, so hiding has to end the automatic pause
  // itself.
  pane->SetPaneVisible(false);
  EXPECT_TRUE(pane->IsPlaying());
  EXPECT_FALSE(pane->AutoPaused);
  EXPECT_EQ(Bounds(pane->Viewer).Left, kPreviewParkingLeft) << "a hidden pane parks its viewer";
}

TEST_F(PreviewPaneTest, AReloadTheHostRefusesIsDoneOnTheNextRefresh) {
  bool allowed = true;
  // Asked afresh each time, so changing the local variable changes the host's answer from then on.
  pane->OnCanPreview = [&](TFrameSlmPreview*) { return allowed; };
  ShowSource();
  allowed = false;
  source->OnChanged(source.Get());  // the project changed
  EXPECT_TRUE(pane->ReloadPending);
  EXPECT_EQ(source->Documents, 1);
  const int32_t sent = pane->LastSentPosition;
  // The source takes the new position although the pane does not send it. That is where the pane
  // finds 4000 once it is allowed again.
  source->SetPosition(4000, false);
  EXPECT_EQ(pane->LastSentPosition, sent) << "positions wait too";
  pane->Refresh();
  EXPECT_EQ(source->Documents, 1) << "still refused";
  allowed = true;
  // Takes the timer's way to a refresh instead of calling it. The timer is no longer armed once
  // its tick has come, which is what the wait looks for.
  pane->StartTimer();  // the next refresh tick refreshes
  EXPECT_TRUE(PumpUntil([&] { return !pane->TimerArmed; }));
  EXPECT_FALSE(pane->ReloadPending);
  EXPECT_EQ(source->Documents, 2);
  pane->Refresh();
  EXPECT_EQ(source->Documents, 2) << "nothing pending: the position only";
  // Set while the host refused, and sent without another SetPosition: the refresh reads the
  // position from the source.
  EXPECT_EQ(pane->LastSentPosition, 4000);
}

TEST_F(PreviewPaneTest, AReloadDuringATimePointCommitKeepsThePreviewPlaying) {
  ShowSource();
  struct Case {
    const char* Name;
    int32_t Depth;
    bool Playing;
  };
  const Case cases[] = {
      {"a time point being committed", 1, true},
      {"any other change", 0, false},
  };
  for (const Case& c : cases) {
    // Each case has to begin with a playing show, or staying paused could not be told from being
    // paused by the reload.
    pane->SetPaused(false);
    TimePointCommitDepth = c.Depth;
    const int32_t documents = source->Documents;
    source->OnChanged(source.Get());
    // The document is fetched again in both cases; only what happens to the playing differs.
    EXPECT_EQ(source->Documents, documents + 1) << c.Name;
    EXPECT_EQ(pane->IsPlaying(), c.Playing) << c.Name;
  }
}

TEST_F(PreviewPaneTest, DraggingTheBarSetsTheSlidePanelsHeight) {
  ShowSource();
  int32_t height = 200;
  TRef<TSlidePanelEvents> events = MakeRef<TSlidePanelEvents>();
  events->OnGetPanelHeight = [&] { return height; };
  // Unlike a recorder, this applies the height at once, so the pane reads a changed value during
  // the drag.
  events->OnSetPanelHeight = [&](int32_t h) { height = h; };
  // The caller that carries the height requests is attached to the pane as a tag, so it can be
  // looked up there and needs no field in this test.
  pane->BindSlideEvents(events.Get());
  ASSERT_NE(pane->FindTag<TSlideEventsCaller>(), nullptr) << "the caller lives in the pane's tag list";

  const int32_t barTop = 300 - pane->BarHeight();
  const int32_t x = 200, y = barTop + 1;  // the bar's edge, above its controls
  int32_t hit = 0;
  TPoint local;
  // Makes sure that the point falls on the pane itself. A button or the tracker lying there would
  // take the press and no drag would start.
  ASSERT_EQ(tree->Root->ControlAt(x, y, hit, local), pane);
  tree->Frame->MouseInput(0, x, y, kButtonLeft, kMouseDown);
  EXPECT_TRUE(pane->Dragging);
  tree->Frame->MouseInput(0x10, x, y - 40, kButtonLeft, kMouseMove);
  EXPECT_EQ(height, 240) << "dragged up by 40";
  tree->Frame->MouseInput(0x10, x, y + 10, kButtonLeft, kMouseMove);
  // Measured from the height at the press: 200 - 10 gives 190. Taking the height already changed
  // to 240 as the base would give 230.
  EXPECT_EQ(height, 190);
  tree->Frame->MouseInput(0, x, y + 10, kButtonLeft, kMouseUp);
  EXPECT_FALSE(pane->Dragging);
  // A pane still dragging would turn this into 260.
  tree->Frame->MouseInput(0, x, y - 60, 0, kMouseMove);
  EXPECT_EQ(height, 190) << "released";

  // Switched after a drag that worked at the same point, so the compact state is the only
  // difference.
  pane->SetCompact(true);
  tree->Frame->MouseInput(0, x, y, kButtonLeft, kMouseDown);
  EXPECT_FALSE(pane->Dragging) << "a compact pane has no splitter";
  tree->Frame->MouseInput(0, x, y, kButtonLeft, kMouseUp);
}

TEST_F(PreviewPaneTest, TheViewerGetsThePictureOrIsParkedOutOfSight) {
  ShowSource();
  struct Case {
    const char* Name;
    int32_t Width, Height;
    int32_t BarLess;  // OnBarHeight's answer, or -1 for none
    bool Show;
    TRect Viewer;
  };
  // A border of 1 on the left and top, and 32 pixels kept below for the bar and border, give 300 -
  // 32 = 268, or 264 when the host answers 4. The picture needs at least 32 x 24: a pane 35 wide
  // leaves 33 - 1 = 32, one of 34 leaves 31 and is parked. A pane 56 high leaves only 23, so its
  // parked viewer is held at 24, from 1 to 25.
  const Case cases[] = {
      {"room enough", 400, 300, -1, true, {1, 1, 398, 268}},
      {"a bar shortened by the host", 400, 300, 4, true, {1, 1, 398, 264}},
      {"just wide enough", 35, 300, -1, true, {1, 1, 33, 268}},
      {"too narrow", 34, 300, -1, false, {kPreviewParkingLeft, 1, kPreviewParkingLeft + 32, 268}},
      {"too low: the minimum size", 400, 56, -1, false, {kPreviewParkingLeft, 1, kPreviewParkingLeft + 397, 25}},
  };
  for (const Case& c : cases) {
    // Cleared on every turn, because the function of the case before refers to that case and would
    // shorten the next bar as well.
    pane->OnBarHeight = nullptr;
    if (c.BarLess >= 0) pane->OnBarHeight = [&](TFrameSlmPreview*) { return c.BarLess; };
    pane->SetSize(c.Width, c.Height);
    pane->Layout();
    EXPECT_EQ(Bounds(pane->Viewer), c.Viewer) << c.Name;
    EXPECT_EQ(pane->IsEnabled(), c.Show) << c.Name;
    if (!c.Show) {
      // A pane without room shows no length, though the source still has its 6000 ms. The bar's
      // places are not checked for it.
      EXPECT_EQ(WideToUTF8(pane->LengthCaption->Text), "00:00") << c.Name;
      continue;
    }
    // The bar: buttons from the left and right edges, the tracker between the captions.
    const int32_t bar = pane->BarHeight();
    const TRect play = Bounds(pane->PlayButton), start = Bounds(pane->StartButton), full = Bounds(pane->FullButton);
    const TRect position = Bounds(pane->PositionCaption), tracker = Bounds(pane->Tracker);
    const TRect length = Bounds(pane->LengthCaption);
    EXPECT_EQ(play.Left, 6) << c.Name;
    EXPECT_EQ(start.Left, play.Right + 3) << c.Name;
    EXPECT_EQ(position.Left, start.Right + 6) << c.Name;
    EXPECT_EQ(full.Right, c.Width - 6) << c.Name;
    EXPECT_EQ(length.Right, full.Left - 6) << c.Name;
    // The 35-pixel pane has no room between the captions for a tracker, so only the wide cases
    // check its place.
    if (c.Width >= 400) {
      EXPECT_EQ(tracker.Left, position.Right + 6) << c.Name;
      EXPECT_EQ(tracker.Right, length.Left - 6) << c.Name;
    }
    EXPECT_GE(play.Top, c.Height - bar) << c.Name;
    EXPECT_LE(play.Bottom, c.Height) << c.Name;
  }

  // Without a show the pane parks its viewer whatever its size.
  pane->OnBarHeight = nullptr;
  pane->SetSize(400, 300);
  // The flag alone tells the pane nothing; the change call on the next line makes it look again.
  // The size is back to 400 x 300, so only the missing show can park the viewer.
  source->Show = false;
  source->OnChanged(source.Get());
  EXPECT_EQ(Bounds(pane->Viewer).Left, kPreviewParkingLeft);
  EXPECT_FALSE(pane->IsEnabled());
  EXPECT_EQ(pane->Length, 0);
}

TEST_F(PreviewPaneTest, TheBarAndThePictureAct) {
  ShowSource();
  int32_t fullPreviews = 0;
  pane->OnFullPreview = [&](TFrameSlmPreview*) { ++fullPreviews; };
  // Sends the given kind and then a release at the same point, so one helper serves for clicks and
  // double clicks.
  const auto press = [&](const TPoint& p, int32_t button, uint8_t kind) {
    tree->Frame->MouseInput(0, p.X, p.Y, button, kind);
    tree->Frame->MouseInput(0, p.X, p.Y, button, kMouseUp);
  };
  const auto centre = [&](TFrameControl* c) {
    const TRect r = Bounds(c);
    return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  };
  const TPoint picture{200, 100};

  source->SetPosition(1500, false);
  press(centre(pane->PlayButton), kButtonLeft, kMouseDown);
  EXPECT_TRUE(pane->IsPlaying());
  // Playing records where it began, and the start button returns to this place below.
  EXPECT_EQ(pane->StartPosition, 1500);
  EXPECT_EQ(pane->PlayButton->IconIndex, kPreviewGlyphPause);
  // Moves the timeline away from 1500 first, so that the return to the start can be seen.
  Report(2200);
  ASSERT_EQ(source->Position, 2200);

  // Back to where playing started: paused there, the timeline too.
  press(centre(pane->StartButton), kButtonLeft, kMouseDown);
  EXPECT_TRUE(pane->IsPaused());
  EXPECT_EQ(source->Position, 1500);
  EXPECT_EQ(pane->LastSentPosition, 1500);

  // The position text sends the timeline to 0.
  press(centre(pane->PositionCaption), kButtonLeft, kMouseDown);
  EXPECT_EQ(source->Position, 0);
  EXPECT_FALSE(source->Following);

  // A click on the picture plays and pauses; the full view opens from its button, a double click on
  // the picture and the fourth button on it.
  press(picture, kButtonLeft, kMouseDown);
  // The two presses on the picture are alike; the first plays and the second pauses because each
  // one turns the present state round.
  EXPECT_TRUE(pane->IsPlaying());
  press(picture, kButtonLeft, kMouseDown);
  EXPECT_TRUE(pane->IsPaused());
  press(centre(pane->FullButton), kButtonLeft, kMouseDown);
  press(picture, kButtonLeft, kMouseDouble);
  press(picture, kButtonRight, kMouseDown);
  // One each from the button, the double click and the other mouse button. A double click must not
  // also count as a click, or the show would be playing afterwards.
  EXPECT_EQ(fullPreviews, 3);
  EXPECT_TRUE(pane->IsPaused()) << "none of them plays";

  // The tracker moved by the user moves the timeline, following while it is dragged.
  std::vector<bool> follows;
  // Takes the place of the pane's own handler on the source, so from here the calls are recorded
  // and no longer reach the pane.
  source->OnPositionChanged = [&](TSlmPreviewSource*, bool following) { follows.push_back(following); };
  // Half of 6000 is 3000. A single move by the user gives two calls, one following and one that
  // ends the following.
  pane->Tracker->SetPositionEx(true, 0.5f);
  EXPECT_EQ(source->Position, 3000);
  EXPECT_EQ(follows, (std::vector<bool>{true, false}));
}

TEST_F(PreviewPaneTest, AFileIsShownBuiltHereOrByTheCreator) {
  SLM_REQUIRE_TOOLS("convert");
  test::TempDir dir;
  ASSERT_EQ(test::RunTool({"convert", "-size", "64x48", "xc:#3060C0", dir / "photo.png"}), 0);
  ShowSource();
  ASSERT_TRUE(pane->ShowFile(dir.WPath("photo.png")));
  EXPECT_EQ(pane->Source, pane->FileSource);
  // The source's info holds the colour with red and blue exchanged against the pane's, so the two
  // are equal only after the swap.
  EXPECT_EQ(pane->FileSource->Info.BackColor, SwapRedBlue(pane->BackgroundColour)) << "on the pane's ground";
  EXPECT_EQ(Bounds(pane->Viewer), (TRect{1, 1, 398, 268}));
  EXPECT_EQ(pane->Length, 0) << "a picture has no length";
  // With a length of 0 there is nothing to play, and the button says so.
  EXPECT_FALSE(pane->PlayButton->IsEnabled());
  EXPECT_EQ(WideToUTF8(pane->PositionCaption->Text), "00:00.000");

  pane->ShowProject();
  EXPECT_EQ(pane->Source, static_cast<TSlmPreviewSource*>(pane->ProjectSource));
  // True means that the work was taken on. The pane keeps the project until the creator has
  // finished, so it does not stand empty meanwhile.
  ASSERT_TRUE(pane->ShowFileAsync(dir.WPath("photo.png")));
  EXPECT_EQ(pane->Source, static_cast<TSlmPreviewSource*>(pane->ProjectSource)) << "until the creator is done";
  // The change of source comes through the queue, and the file source already has its show by
  // then.
  ASSERT_TRUE(PumpUntil([&] { return pane->Source == pane->FileSource; }));
  EXPECT_TRUE(pane->FileSource->HasShow());
  EXPECT_EQ(pane->FileSource->FileName, dir.WPath("photo.png"));
  EXPECT_EQ(Bounds(pane->Viewer).Left, 1);
}

TEST_F(PreviewPaneTest, AFileThatIsNotThereLeavesThePaneEmpty) {
  ShowSource();
  EXPECT_FALSE(pane->ShowFileAsync(u"/nonexistent/photo.jpg"));
  // The failure is known at once, without pumping. The pane does not fall back to the project but
  // stays on a file source that has no show.
  EXPECT_EQ(pane->Source, pane->FileSource);
  EXPECT_FALSE(pane->FileSource->HasShow());
  EXPECT_EQ(Bounds(pane->Viewer).Left, kPreviewParkingLeft);
  EXPECT_TRUE(pane->IsPaused());
  // A handler left on the old source would let later changes of the project move a pane that no
  // longer shows it.
  EXPECT_EQ(source->OnPositionChanged, nullptr) << "the old source is let go";
}

TEST_F(PreviewPaneTest, TheFullViewButtonsHintShowsTheLinesTheHostFilled) {
  std::vector<std::u16string>& lines = pane->FullButtonHint();
  EXPECT_TRUE(lines.empty());
  // The list is returned by reference, so filling it here fills the hint itself with no further
  // call.
  lines = {u"Full screen preview", u"(F11)"};
  TFrameControlHint* hint = FrameControlHintOf(pane->FullButton);
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->Lines, (std::vector<std::u16string>{u"Full screen preview", u"(F11)"}));
  EXPECT_EQ(&pane->FullButtonHint(), &hint->Lines) << "one list";
  // The test gives the tree the focus and sets the delay to 0 before the pointer moves, so the
  // hint can open as soon as the queue is worked off.
  tree->Root->SetFocused(true);
  hint->DelayMs = 0;
  const TPoint at = test::CentreOf(test::ScreenRectOf(pane->FullButton));
  tree->Frame->MouseInput(0, at.X, at.Y, 0, kMouseMove);
  ASSERT_TRUE(PumpUntil([&] { return hint->State() == TFrameControlHint::kShowing; })) << "the hint never showed";
  ASSERT_NE(hint->Window(), nullptr);
  TRect bounds;
  hint->Window()->GetBounds(bounds);
  EXPECT_EQ(bounds.Left, at.X);
  EXPECT_GT(bounds.Bottom - bounds.Top, 2 * 8) << "two lines";
}

TEST_F(PreviewPaneTest, ThePaneIsDrawnWithItsBarAndBorders) {
  ShowSource();
  source->SetPosition(2000, false);
  ASSERT_TRUE(PumpUntil([&] { return PositionText() == u"00:02.000"; }));
  // Paints what is out of date into the tree's surface, which has to happen before the surface is
  // read.
  tree->Frame->BuildInvalidRegion();
  const test::Picture picture = test::PictureOfSurface(tree->Surface());
  test::WritePng(test::ActualPicturePath("editor", "preview_pane.png"), picture);
  ASSERT_EQ(picture.Width, 400);
  // Pixels lie row by row, so the index is y * width + x; the mask leaves out the top byte and
  // compares colour only.
  auto at = [&](int32_t x, int32_t y) { return picture.Pixels[static_cast<size_t>(y * picture.Width + x)] & 0xFFFFFF; };
  const uint32_t background = pane->BackgroundColour;
  EXPECT_EQ(at(0, 150), at(399, 150)) << "the picture's border";
  EXPECT_NE(at(0, 150), background);
  // The viewer ends before x = 398 and the border stands at 399, so this one column shows the
  // pane's own ground.
  EXPECT_EQ(at(398, 150), background) << "the ground beside the show";
  const int32_t barTop = 300 - pane->BarHeight();
  EXPECT_NE(at(200, barTop + 1), background) << "the bar has the face colour";
  // Something is drawn on the bar: its buttons and captions.
  int32_t inked = 0;
  // Counts the pixels on the bar's middle row that differ from a sample of its plain face near the
  // top edge, where no control stands. The exact drawing may change without breaking this, while
  // an empty bar would count 0.
  for (int32_t x = 0; x < 400; ++x) inked += at(x, barTop + pane->BarHeight() / 2) != at(200, barTop + 1) ? 1 : 0;
  EXPECT_GT(inked, 40);
}

}  // namespace
}  // namespace slm
