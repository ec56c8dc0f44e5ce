// The timeline's tool bar without window (its root sized by hand) beside a slide panel over a real
// project: the arrangement and its hot rectangle, the drag that resizes the bottom panel, the
// buttons' enabling and events, the position edit following the timeline's focused item, the
// check box driving the slide numbers, keys and the hook the start-up fills.
#include "editor/timeline/panel/TimelineToolbar.h"

#include <gtest/gtest.h>

#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/timeline/edits/kvSlmTimeEdit.h"
#include "editor/timeline/panel/NewSlidePanelEvents.h"
#include "editor/timeline/slidelist/kvSlmSlideView.h"
#include "editor/timeline/timeline/kvFrameTrackList.h"
#include "editor/timeline/timeline/kvSlmTimeline.h"
#include "foundation/app/kvInputTypes.h"
#include "imaging/pixels/kvImage.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

namespace p = platform;

// Drives the tool bar in process, with mouse input handed straight to its root frame and the
// bottom panel's height played by a plain field. Open builds the project, the form, the slide
// panel and the bar in that order, because the bar is created from both the form's handle and the
// panel. Requests then leave the bar through the panel's events, where the fixture counts or
// records them, while state shared with the timeline is read back from the timeline itself. SetUp
// fills the global creation hook before Open can make a bar, and TearDown restores it.
class TimelineToolbarTest : public test::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    test::ResetProgram();
    previousHook = InstallTimelineToolbar();
  }
  // The bar is freed before the panel whose timeline it watches, and the form that hosts both goes
  // last. Each pointer is tested and cleared, so this also works when Open never ran or when a
  // test has freed the panel itself, and a test may call it by hand between cases.
  void TearDown() override {
    if (toolbar) toolbar->Free();
    toolbar = nullptr;
    if (panel) panel->Free();
    panel = nullptr;
    if (form) form->Free();
    form = nullptr;
    FreeDeferredControls();
    SetActiveProject(nullptr);
    project = nullptr;
    CreateTimelineToolbarHook = previousHook;
    ControlsTest::TearDown();
  }
  // A project of that many 2-second slides, the panel in timeline mode and a 700 x 34 tool bar.
  void Open(int32_t slides) {
    // With 2000 ms each, three slides start at 0, 2000 and 4000, the times that the position tests
    // count on.
    project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides(std::vector<int32_t>(static_cast<size_t>(slides), 2000)));
    undo = InstallSlmUndo(project.Get());
    SetActiveProject(project.Get());
    form = New<TVclForm>();
    form->SetBorderStyle(0);
    form->SetBounds(TRect{100, 80, 1100, 500});
    form->Show();
    panel = CreateSlidePanel(form->Handle(), nullptr);
    panel->SetBounds(TRect{0, 0, 900, 240});
    panel->SetMode(kPanelModeTimeline);
    TSlidePanelEvents* events = panel->PanelEvents();
    // The height read stays at panelHeight because the setter beside it records without applying.
    // Expected heights can therefore be worked out from 300 throughout a drag.
    events->OnGetPanelHeight = [this] { return panelHeight; };
    events->OnSetPanelHeight = [this](int32_t h) { heights.push_back(h); };
    // Only counted: no time point is added to the project, so a test sees how often the request
    // was raised and nothing else changes.
    events->OnAddTimePoint = [this](TObject*) { ++addPoints; };
    events->OnIsPlaying = [this](TObject*) { return playing; };
    toolbar = CreateTimelineToolbar(form->Handle(), panel);
    ASSERT_NE(toolbar, nullptr);
    toolbar->Place(TRect{0, 250, 700, 284});
    bar = static_cast<TTimelineToolbarRef*>(toolbar)->Bar();
    tools = bar->Panel();
    ASSERT_EQ(tools->Width(), 700);
  }
  // A move that names a button passes 0x10 as its state, as a drag does, while presses, releases
  // and plain moves pass 0. Leaving the button out of a move therefore stands for the pointer
  // moving after the release.
  void Mouse(uint8_t kind, int32_t x, int32_t y, int32_t button = 0) {
    bar->RootFrame()->MouseInput(kind == kMouseMove && button ? 0x10 : 0, x, y, button, kind);
  }
  TSlmTimeline* Timeline() { return panel->Timeline(); }
  TSlides* Slides() { return project->GetSlides(); }

  TCreateTimelineToolbarHook previousHook = nullptr;
  TRef<TSlmProject> project;
  TSlmUndo* undo = nullptr;
  TVclForm* form = nullptr;
  TNewSlidePanel* panel = nullptr;
  ITimelineToolbar* toolbar = nullptr;
  TTimelineToolbar* bar = nullptr;
  TToolbarPanel* tools = nullptr;
  // The starting height for every drag in these tests; nothing here changes it.
  int32_t panelHeight = 300;
  std::vector<int32_t> heights;
  int32_t addPoints = 0;
  // The answer to OnIsPlaying, read when the bar asks, so a test can flip it between two presses.
  bool playing = false;
};

TEST_F(TimelineToolbarTest, ControlsStandLeftToRightWithTheirGapsAndTheToolsButtonAtTheRightEdge) {
  Open(3);
  // Gaps are taken through the bar's own scaling, so the expectations hold whatever style scale is
  // in force.
  const int32_t s8 = tools->Scale(8), s4 = tools->Scale(4);
  struct Case {
    const char* name;
    bool envelope;
  };
  const Case cases[] = {{"envelope hidden", false}, {"envelope shown", true}};
  for (const Case& c : cases) {
    // Switching the button on and off has to arrange the bar anew, since the bounds are read
    // straight after it without another Place.
    toolbar->SetEnvelopeButtonVisible(c.envelope);
    const TRect check = tools->TimePoints->BoundsRect(), add = tools->AddPointButton->BoundsRect(),
                remove = tools->RemovePointButton->BoundsRect(), edit = tools->PositionEdit->BoundsRect(),
                envelope = tools->EnvelopeButton->BoundsRect(), right = tools->ToolsButton->BoundsRect();
    EXPECT_EQ(check.Left, s8) << c.name;
    EXPECT_EQ(add.Left, check.Right + s8) << c.name;
    EXPECT_EQ(remove.Left, add.Right + s4) << c.name;
    EXPECT_EQ(edit.Left, remove.Right + s8) << c.name;
    EXPECT_EQ(right.Right, 700) << c.name;
    EXPECT_EQ(add.Bottom - add.Top, tools->Scale(26.1)) << c.name;
    EXPECT_EQ(edit.Right - edit.Left, tools->Scale(90)) << c.name;
    // 34 is the height given to Place in Open, so no control may hang over the lower edge.
    for (const TRect& r : {check, add, remove, edit, right}) EXPECT_LE(r.Bottom, 34) << c.name;
    EXPECT_EQ(tools->EnvelopeButton->IsVisible(), c.envelope) << c.name;
    if (c.envelope) EXPECT_EQ(envelope.Left, edit.Right + s8) << c.name;
    // The hot rectangle runs from the check box to the last placed control.
    EXPECT_EQ(tools->HotRect.Left, check.Left) << c.name;
    // A hidden envelope button must not keep its old place in the rectangle. Otherwise the space
    // it left would still refuse a drag.
    EXPECT_EQ(tools->HotRect.Right, c.envelope ? envelope.Right : edit.Right) << c.name;
  }
}

// The picture a button's caption holds, or nil.
TImage* ButtonPicture(TFrameSpeedButton* button) {
  // The picture is a direct child of the caption, not of the button, so the search goes through
  // the caption first.
  TFrameCaption* caption = button->CaptionControl();
  if (!caption) return nullptr;
  for (TFrameControl* child = caption->FirstChild(); child; child = child->NextSibling())
    if (auto* image = dynamic_cast<TFrameImage*>(child)) return image->Image;
  return nullptr;
}

TEST_F(TimelineToolbarTest, ButtonsShowTheirBuiltInPicturesScaledWithTheStyle) {
  Open(1);
  struct Case {
    const char* row;
    double scale;
    int32_t side;
  };
  const Case cases[] = {{"100 %", 1.0, 16}, {"150 %", 1.5, 24}, {"200 %", 2.0, 32}};
  const double scale = GlobalDefaultStyles()->ScaleX;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    // The scale is set before the bar is made, and each case makes a bar of its own, so the
    // pictures are checked as they are chosen at creation. The fixture's own bar is left as it
    // was.
    GlobalDefaultStyles()->ScaleX = c.scale;
    ITimelineToolbar* made = CreateTimelineToolbar(form->Handle(), panel);
    ASSERT_NE(made, nullptr);
    TToolbarPanel* p = static_cast<TTimelineToolbarRef*>(made)->Bar()->Panel();
    for (TFrameSpeedButton* button : {p->EnvelopeButton, p->AddPointButton, p->RemovePointButton, p->ToolsButton}) {
      TImage* picture = ButtonPicture(button);
      ASSERT_NE(picture, nullptr);
      // The tools picture carries 14 clear design pixels on its right for the drop arrow.
      EXPECT_EQ(picture->Width(), button == p->ToolsButton ? c.side * 30 / 16 : c.side);
      EXPECT_EQ(picture->Height(), c.side);
      EXPECT_EQ(button->CaptionControl()->Text, u"") << "a picture, no text symbol";
    }
    // The tools button's drop arrow: 7 x 4, 14 pixels in from its right edge, centred vertically.
    TFrameImage* arrow = nullptr;
    // Only the button's direct children are looked at. The tools picture sits one level deeper,
    // inside the caption, and so cannot be mistaken for the arrow.
    for (TFrameControl* child = p->ToolsButton->FirstChild(); child; child = child->NextSibling())
      if (auto* image = dynamic_cast<TFrameImage*>(child)) arrow = image;
    ASSERT_NE(arrow, nullptr);
    // The same 7 x 4 is expected in all three cases, so unlike the pictures the arrow does not
    // grow with the style scale.
    EXPECT_EQ(arrow->Width(), 7);
    EXPECT_EQ(arrow->Height(), 4);
    EXPECT_EQ(test::BoundsOf(arrow).Left, p->ToolsButton->Width() - 14);
    EXPECT_EQ(test::BoundsOf(arrow).Top, (p->ToolsButton->Height() - 4) / 2);
    // Each extra bar is gone before the next scale is set, so no two of them watch the same panel
    // at different scales.
    made->Free();
    FreeDeferredControls();
  }
  // The styles are shared by the whole program, so the old scale has to return for the tests that
  // follow.
  GlobalDefaultStyles()->ScaleX = scale;
}

TEST_F(TimelineToolbarTest, APressOutsideTheHotRectangleDragsThePanelHeightUntilRelease) {
  Open(3);
  // Twenty pixels past the hot rectangle is free space, provided the tools button starts further
  // right, which the next check makes sure of.
  const int32_t x = tools->HotRect.Right + 20;
  ASSERT_LT(x, tools->ToolsButton->BoundsRect().Left);
  Mouse(kMouseDown, x, 20, kButtonLeft);
  EXPECT_TRUE(tools->Dragging);
  Mouse(kMouseMove, x, 10, kButtonLeft);  // up by 10: the panel grows by 10
  // Moves are measured from the press at 20 and not from the move before: 300 + (20 - 25) gives
  // 295, whereas counting from the last move at 10 would give 285.
  Mouse(kMouseMove, x, 25, kButtonLeft);
  Mouse(kMouseUp, x, 25, kButtonLeft);
  // Comes after the release and names no button; a bar still dragging would add a third height
  // here.
  Mouse(kMouseMove, x, 5);
  EXPECT_EQ(heights, (std::vector<int32_t>{310, 295}));
  // Inside the hot rectangle, or while the slide list fills the window, a press drags nothing.
  heights.clear();
  Mouse(kMouseDown, tools->HotRect.Left + 2, tools->HotRect.Top + 2, kButtonLeft);
  Mouse(kMouseUp, tools->HotRect.Left + 2, tools->HotRect.Top + 2, kButtonLeft);
  // The same point that dragged before is used again, so only the full view can be what stops it.
  panel->SetFullView(true);
  Mouse(kMouseDown, x, 20, kButtonLeft);
  Mouse(kMouseMove, x, 5, kButtonLeft);
  Mouse(kMouseUp, x, 5, kButtonLeft);
  EXPECT_TRUE(heights.empty());
}

TEST_F(TimelineToolbarTest, PointButtonsFollowTheSlidesAndTheSelection) {
  struct Case {
    const char* name;
    int32_t slides;
    bool select;
    bool add, remove;
  };
  const Case cases[] = {{"no slides", 0, false, false, false},
                        {"slides, none selected", 3, false, true, false},
                        {"a slide selected", 3, true, true, true}};
  for (const Case& c : cases) {
    Open(c.slides);
    // Selection is cleared first so that each case begins from a known state, whatever a new
    // project selects.
    Slides()->SetAllSelected(false);
    if (c.select) Slides()->GetItem(1)->SetSelected(true);
    // Called directly, so the enabling is worked out from the slides and the selection as they are
    // now, without waiting for the bar to be told or to refresh itself.
    tools->UpdateButtons();
    EXPECT_EQ(tools->AddPointButton->IsEnabled(), c.add) << c.name;
    EXPECT_EQ(tools->RemovePointButton->IsEnabled(), c.remove) << c.name;
    // Every case needs a project with its own slide count, so the fixture is taken down and set up
    // by hand. Ending on SetUp leaves the framework's own TearDown a fresh fixture to undo.
    TearDown();
    SetUp();
  }
}

TEST_F(TimelineToolbarTest, AddTimePointRaisesOnClickOrOnThePressWhilePlaying) {
  Open(3);
  // The button has to be enabled before it can take a press, and the update does that because the
  // project has slides.
  tools->UpdateButtons();
  TFrameControl* add = tools->AddPointButton;
  TPoint at;
  // Gives the button's place in the root's coordinates, which Mouse expects; five pixels in from
  // the corner is inside it.
  add->GetPosition(at);
  const int32_t x = at.X + 5, y = at.Y + 5;
  Mouse(kMouseDown, x, y, kButtonLeft);
  EXPECT_EQ(addPoints, 0) << "stopped: the press alone adds nothing";
  Mouse(kMouseUp, x, y, kButtonLeft);
  EXPECT_EQ(addPoints, 1) << "stopped: the click adds";
  playing = true;
  Mouse(kMouseDown, x, y, kButtonLeft);
  EXPECT_EQ(addPoints, 2) << "playing: the press adds at once";
  Mouse(kMouseUp, x, y, kButtonLeft);
  // The release completes a click here too, so the bar has to tell this click from the stopped
  // one, or the point would be added twice.
  EXPECT_EQ(addPoints, 2) << "playing: the release adds nothing more";
}

TEST_F(TimelineToolbarTest, ToolsPressRaisesTheMenuLaterAndTheButtonStaysDownUntilItReturns) {
  Open(2);
  std::vector<TRect> menus;
  bool downDuringMenu = false;
  panel->PanelEvents()->OnToolsMenu = [&](TObject*, const TRect& r) {
    menus.push_back(r);
    // Taken inside the handler, because by the time the test looks again the button is already up.
    downDuringMenu = tools->ToolsButton->Down;
  };
  TPoint at;
  tools->ToolsButton->GetPosition(at);
  Mouse(kMouseDown, at.X + 4, at.Y + 4, kButtonLeft);
  EXPECT_TRUE(tools->ToolsButton->Down);
  EXPECT_TRUE(menus.empty()) << "raised later, not from inside the press";
  Mouse(kMouseDown, at.X + 4, at.Y + 4, kButtonLeft);  // a second press while down asks nothing more
  // Runs the queued request. One menu and not two shows that the second press queued nothing.
  Pump();
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_TRUE(downDuringMenu);
  EXPECT_FALSE(tools->ToolsButton->Down) << "up once the menu returned";
  // The handler gets the button's rectangle in screen coordinates, ready for placing a menu.
  EXPECT_EQ(menus[0], test::ScreenRectOf(tools->ToolsButton));
}

TEST_F(TimelineToolbarTest, APressOnTheToolsDropArrowRaisesTheMenuAsTheButtonDoes) {
  Open(2);
  int32_t menus = 0;
  panel->PanelEvents()->OnToolsMenu = [&](TObject*, const TRect&) { ++menus; };
  TPoint at;
  tools->ToolsButton->GetPosition(at);
  // The arrow's middle pixel: 14 in from the right edge plus 3, at the vertical centre.
  Mouse(kMouseDown, at.X + tools->ToolsButton->Width() - 11, at.Y + tools->ToolsButton->Height() / 2, kButtonLeft);
  EXPECT_TRUE(tools->ToolsButton->Down);
  Pump();
  EXPECT_EQ(menus, 1);
}

TEST_F(TimelineToolbarTest, RemoveTimePointChangesTheSelectedSlidesTimesInOneUndoState) {
  Open(3);
  ASSERT_NE(undo, nullptr);
  Slides()->SetAllSelected(false);
  // Clicked with no slide selected and before the undo states are counted, so whatever this click
  // leaves behind is already part of the starting count.
  tools->RemovePointButton->Click();
  const int32_t states = undo->GetStateCount();
  Slides()->GetItem(1)->SetSelected(true);
  // Slide 2 starts where slide 1 ends, so its start time shows a change made to the selected
  // slide's times.
  const int32_t before = Slides()->GetStartTime(2);
  tools->RemovePointButton->Click();
  EXPECT_NE(Slides()->GetStartTime(2), before);
  // However many times the click changes, the user takes them back in one step.
  EXPECT_EQ(undo->GetStateCount(), states + 1);
}

TEST_F(TimelineToolbarTest, TheCheckBoxShowsTheSlideNumbersAndSetsOnlyWhenItDiffers) {
  Open(3);
  toolbar->SetTimePointsChecked(true);
  EXPECT_TRUE(toolbar->IsTimePointsChecked());
  EXPECT_TRUE(Timeline()->ShowSlideNumbers);
  test::TEventRecorder* recorder = New<test::TEventRecorder>();
  // Attached after the first change, so only the two calls below can be recorded.
  recorder->Follow(tools->TimePoints, {kCtlChange});
  toolbar->SetTimePointsChecked(true);
  EXPECT_TRUE(recorder->Codes.empty()) << "the same state changes nothing";
  toolbar->SetTimePointsChecked(false);
  EXPECT_FALSE(Timeline()->ShowSlideNumbers);
  // Setting true again raised nothing, and going from true to false raised the single event
  // counted here.
  EXPECT_EQ(recorder->Codes.size(), 1u);
  // The check box would otherwise keep a handler that the next line frees.
  tools->TimePoints->Events()->DetachHandler(recorder);
  recorder->Free();
}

TEST_F(TimelineToolbarTest, TheEnvelopeButtonTogglesTheTimelinesEnvelopeModeAndFollowsIt) {
  Open(2);
  toolbar->SetEnvelopeButtonVisible(true);
  ASSERT_FALSE(Timeline()->EnvelopeMode);
  tools->EnvelopeButton->Click();
  EXPECT_TRUE(Timeline()->EnvelopeMode);
  EXPECT_TRUE(tools->EnvelopeButton->Down);
  // Changed on the timeline and not through the button, so the button has to learn of it from the
  // timeline.
  Timeline()->SetEnvelopeMode(false);
  EXPECT_FALSE(tools->EnvelopeButton->Down);
}

TEST_F(TimelineToolbarTest, ThePositionEditShowsTheFocusedSlideItemOnlyWhenItIsTheOneSelectedSlide) {
  Open(3);
  TFrameTrack* track = Timeline()->SlideTrack;
  ASSERT_NE(track, nullptr);
  // The cases index items 0 to 2 directly, so a shorter track has to stop the test here.
  ASSERT_GE(static_cast<int32_t>(track->Items.size()), 3);
  struct Case {
    const char* name;
    int32_t item;
    std::vector<int32_t> selected;
    int64_t shown;
    bool enabled;
  };
  const Case cases[] = {{"second slide, selected alone", 1, {1}, 2000, true},
                        {"first slide", 0, {0}, 0, false},
                        {"two selected", 1, {1, 2}, 0, false},
                        {"another slide selected", 2, {1}, 0, false},
                        {"no item", -1, {}, 0, false}};
  for (const Case& c : cases) {
    Slides()->SetAllSelected(false);
    for (const int32_t i : c.selected) Slides()->GetItem(i)->SetSelected(true);
    // An index of -1 stands for focus on nothing and is passed on as a null item.
    TTrackItem* item = c.item >= 0 ? track->Items[static_cast<size_t>(c.item)] : nullptr;
    // The event is handed to the bar directly, which allows pairs of focus and selection that
    // clicking on the timeline might not produce, such as item 2 focused while only slide 1 is
    // selected.
    tools->HandleEvent(Timeline(), kTimelineFocusedItem, item);
    // A value appears only when the focused item is also the one selected slide. Item 1 alone
    // shows its start, 2000; the first slide reads 0 and stays disabled though it is selected
    // alone.
    EXPECT_EQ(tools->PositionEdit->GetValue(), c.item >= 0 && c.item != 0 ? c.shown : 0) << c.name;
    EXPECT_EQ(tools->PositionEdit->IsEnabled(), c.enabled) << c.name;
  }
}

TEST_F(TimelineToolbarTest, ASlidePanelFreedFirstLeavesTheToolbarWorkingWithoutItsTimeline) {
  Open(3);
  Slides()->SetAllSelected(false);
  Slides()->GetItem(1)->SetSelected(true);
  // Gives the edit a live item first, so that there is a pointer for the bar to let go of when the
  // timeline dies.
  tools->HandleEvent(Timeline(), kTimelineFocusedItem, Timeline()->SlideTrack->Items[1]);
  ASSERT_TRUE(tools->PositionEdit->IsEnabled());
  panel->Free();
  panel = nullptr;
  // Finishes the panel's deferred destruction now. The bar must have dropped its item by then, and
  // the edit that showed it is disabled.
  FreeDeferredControls();
  EXPECT_EQ(tools->Item, nullptr);
  EXPECT_FALSE(tools->PositionEdit->IsEnabled());
  toolbar->SetTimePointsChecked(!toolbar->IsTimePointsChecked());  // no timeline to tell
  // Like the call before it, this has no result to check; the point is that it returns with no
  // timeline left to toggle.
  tools->EnvelopeButton->Click();
}

TEST_F(TimelineToolbarTest, KeyMessagesReachTheToolbarsTreeAndOthersAreNotHandled) {
  Open(1);
  // Focus decides which control in the tree gets the key, and the position edit is one that
  // handles the up key.
  tools->PositionEdit->SetFocus();
  TMessage other{};
  other.Msg = p::WM_MOUSEMOVE;
  // A message that is no key message is refused even though a control has the focus, so the caller
  // can pass it on.
  EXPECT_FALSE(toolbar->HandleKeyMessage(other));
  TMessage down{};
  down.Msg = p::WM_KEYDOWN;
  down.WParam = p::VK_UP;
  EXPECT_TRUE(toolbar->HandleKeyMessage(down));
}

TEST_F(TimelineToolbarTest, TextsCaptionTheCheckBoxAndSplitHintListsIntoLines) {
  Open(2);
  // The order is the check box caption, then the hints for the envelope, tools, add and remove
  // buttons. A bar character starts a new line, so "Keypoints|Drag them" becomes two, and a text
  // without one stays a single line.
  toolbar->SetTexts(u"Points", u"Keypoints|Drag them", u"Options", u"Add here|Or press while playing", u"Cut");
  EXPECT_EQ(tools->TimePoints->CaptionControl()->Text, u"Points");
  struct Case {
    const char* name;
    TFrameControl* button;
    std::vector<std::u16string> lines;
  };
  const Case cases[] = {{"envelope", tools->EnvelopeButton, {u"Keypoints", u"Drag them"}},
                        {"tools", tools->ToolsButton, {u"Options"}},
                        {"add", tools->AddPointButton, {u"Add here", u"Or press while playing"}},
                        {"remove", tools->RemovePointButton, {u"Cut"}}};
  for (const Case& c : cases) {
    TFrameControlHint* hint = FrameControlHintOf(c.button);
    // The next line reads through the hint, so a missing one must end the test here.
    ASSERT_NE(hint, nullptr) << c.name;
    EXPECT_EQ(hint->Lines, c.lines) << c.name;
  }
}

TEST(TimelineToolbarHook, WithoutTheHookFilledNoToolbarIsMade) {
  // A plain test without the fixture, so it saves and restores the global hook itself.
  const TCreateTimelineToolbarHook saved = CreateTimelineToolbarHook;
  CreateTimelineToolbarHook = nullptr;
  // With no hook the call gives nil before either argument matters, which is why nil can be passed
  // for both.
  EXPECT_EQ(CreateTimelineToolbar(nullptr, nullptr), nullptr);
  // Installing returns the hook that was there before, nil in this case. The fixtures above keep
  // that value for their teardown.
  EXPECT_EQ(InstallTimelineToolbar(), nullptr);
  EXPECT_NE(CreateTimelineToolbarHook, nullptr);
  CreateTimelineToolbarHook = saved;
}

}  // namespace
}  // namespace slm
