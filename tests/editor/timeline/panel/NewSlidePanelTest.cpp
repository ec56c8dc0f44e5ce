// The slide panel on a tree without window (its root sized by hand) over a real project: the view
// each mode shows and where the others wait, the drop-here captions, Ctrl+Tab with and without the
// switch, nested updates, and files of another program's drag fed into the panel's own drag.
#include "editor/timeline/panel/NewSlidePanel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/filebrowser/dragdrop/kvDragDrop.h"
#include "editor/timeline/panel/NewSlidePanelEvents.h"
#include "editor/timeline/slidelist/kvSlmSlideView.h"
#include "editor/timeline/sound/kvSlmWaveTracks.h"
#include "editor/timeline/tableview/kvSlmTableView.h"
#include "editor/timeline/timeline/kvSlmTimeline.h"
#include "foundation/app/kvInputTypes.h"
#include "foundation/app/kxCommandLine.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

class NewSlidePanelTest : public test::ControlsTest {
 protected:
  // The switch is program-wide state and is turned off here, so a test does not depend on what ran
  // before it.
  void SetUp() override {
    ControlsTest::SetUp();
    test::ResetProgram();
    SetTableViewSwitch(false);
  }
  // A drag still running is ended while its panel exists. The panel goes before the form whose
  // window it was created in, then the controls waiting to be freed. The project stops being the
  // active one before the fixture drops its reference.
  void TearDown() override {
    CancelFrameDrag(nullptr);
    if (panel) panel->Free();
    panel = nullptr;
    if (form) form->Free();
    form = nullptr;
    FreeDeferredControls();
    SetActiveProject(nullptr);
    project = nullptr;
    FinalizeCommandLine();
    SetTableViewSwitch(false);
    ControlsTest::TearDown();
  }
  // The active project of that many 2-second slides and a panel of 900 x 240 over it.
  void Open(int32_t slides) {
    project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides(std::vector<int32_t>(static_cast<size_t>(slides), 2000)));
    undo = InstallSlmUndo(project.Get());
    SetActiveProject(project.Get());
    // The form is kept when Open is called again, so tests with a table open a new project and
    // panel per row. They have to free the old panel themselves first, since the pointer is
    // overwritten here.
    if (!form) {
      form = New<TVclForm>();
      form->SetBorderStyle(0);
      form->SetBounds(TRect{100, 80, 1100, 400});
      form->Show();
    }
    panel = CreateSlidePanel(form->Handle(), nullptr);
    // Stands in for the program's own handling of added files: it notes the arguments and reports
    // success, but puts no slide into the project.
    panel->PanelEvents()->OnAddFiles = [this](int32_t time, int32_t index, const std::vector<std::u16string>& files) {
      added.push_back({time, index, files});
      return true;
    };
    panel->SetBounds(TRect{0, 0, 900, 240});
    // The later expectations are worked out from a width of 900. A failure here leaves Open, not
    // the test that called it.
    ASSERT_EQ(panel->RootControl()->Width(), 900);
  }
  // Sound tracks of the timeline, committed as one state.
  void AddSoundTracks(int32_t count) {
    TWaveTrackList* sound = panel->Timeline()->SoundTracks.Get();
    for (int32_t t = 0; t < count; ++t) {
      TTrackFileList* track = sound->Model()->AddTrack();
      TTrackFile& record = track->Items[static_cast<size_t>(track->AddItem())];
      // The track number becomes one digit of the identifier, {clip0} for the first, so count must
      // not go above 10.
      record.Guid = u"{clip" + std::u16string(1, static_cast<char16_t>(u'0' + t)) + u"}";
      record.FileName = u"/music/missing.wav";
      record.Duration = 1000;
      record.Volume = 100;
    }
    // Committed after the loop, so two tracks arrive in the timeline as one change instead of two.
    sound->Commit(sound);
  }
  bool CtrlTab(bool shift) {
    // Sends a character record with code 9, the Tab character. The result tells whether the key
    // was handled, which the tests use apart from the mode itself.
    return test::SendKey(panel->RootControl(), kKeyRecordChar, 9, shift ? ssCtrl | ssShift : ssCtrl);
  }
  TPoint ListPoint() {
    // A screen point 40 pixels inside the slide list, since the drag calls take screen
    // coordinates.
    TPoint at;
    panel->SlideView()->ClientToScreen(40, 40, at);
    return at;
  }

  struct TAdded {
    int32_t Time;
    int32_t Index;
    std::vector<std::u16string> Files;
  };
  TRef<TSlmProject> project;
  TSlmUndo* undo = nullptr;
  TVclForm* form = nullptr;
  TNewSlidePanel* panel = nullptr;
  std::vector<TAdded> added;
};

TEST_F(NewSlidePanelTest, EachModeShowsItsViewOverTheBorderInsideAndParksTheOthersBelow) {
  Open(3);
  struct Case {
    uint8_t mode;
    const char* name;
  };
  // The panel starts in list mode, so the list is put last and is reached here by a real change of
  // mode as well.
  const Case cases[] = {{kPanelModeTimeline, "timeline"}, {kPanelModeTable, "table"}, {kPanelModeList, "list"}};
  for (const Case& c : cases) {
    panel->SetMode(c.mode);
    ASSERT_EQ(panel->GetMode(), c.mode) << c.name;
    TBorder* border = panel->Handler()->Border();
    // For a panel 900 wide the border runs from -1 to 902, so its left and right edges lie outside
    // the visible part.
    EXPECT_EQ(border->BoundsRect(), (TRect{-1, 0, 902, 240})) << c.name;
    // The array is indexed by mode, so its order has to match the mode values: list, timeline,
    // table.
    TFrameControl* views[3] = {panel->SlideView(), panel->Timeline(), panel->TableView()};
    for (uint8_t m = 0; m < 3; ++m) {
      const TRect r = views[m]->BoundsRect();
      if (m == c.mode) {
        EXPECT_EQ(r, border->InnerRect()) << c.name << ": view " << int(m);
        EXPECT_EQ(border->FocusedChild(), views[m]) << c.name;
        EXPECT_TRUE(views[m]->IsEnabled()) << c.name;
      } else {
        // The waiting views are not hidden but moved at least 10000 below the visible area. They
        // are disabled too, and the focus expectation above ties the border's focus to the shown
        // view.
        EXPECT_GE(r.Top, border->InnerRect().Bottom + 10000) << c.name << ": view " << int(m);
        // A parked view keeps its width, one less than the inner right edge, instead of shrinking
        // to nothing.
        EXPECT_EQ(r.Right - r.Left, border->InnerRect().Right - 1) << c.name << ": view " << int(m);
        EXPECT_FALSE(views[m]->IsEnabled()) << c.name << ": view " << int(m);
      }
    }
    // Animation follows the mode, so the slide list does not run it while it is parked.
    EXPECT_EQ(panel->SlideView()->Animated(), c.mode == kPanelModeList) << c.name;
  }
}

TEST_F(NewSlidePanelTest, EmptyCaptionsFollowTheModeTheSlidesAndTheSoundTracks) {
  struct Case {
    const char* name;
    uint8_t mode;
    int32_t slides;
    int32_t sounds;
    bool list, track, audio;
  };
  // The list caption depends on the slides alone and serves both list and table. In the timeline
  // the track caption means no slides, and the audio caption means fewer than two sound tracks: it
  // shows with 0 or 1 and goes with 2, whether or not there are slides.
  const Case cases[] = {
      {"empty list", kPanelModeList, 0, 0, true, false, false},
      {"list with slides", kPanelModeList, 2, 0, false, false, false},
      {"empty table", kPanelModeTable, 0, 0, true, false, false},
      {"table with slides", kPanelModeTable, 2, 1, false, false, false},
      {"empty timeline, one sound track", kPanelModeTimeline, 0, 1, false, true, true},
      {"empty timeline, two sound tracks", kPanelModeTimeline, 0, 2, false, true, false},
      {"timeline with slides, no sound", kPanelModeTimeline, 2, 0, false, false, true},
  };
  for (const Case& c : cases) {
    Open(c.slides);
    AddSoundTracks(c.sounds);
    // The mode is set after the slides and tracks are in place, so this table covers the choice
    // made on a mode change. The two tests after it cover content that changes later.
    panel->SetMode(c.mode);
    EXPECT_EQ(panel->EmptyListCaption()->IsVisible(), c.list) << c.name;
    EXPECT_EQ(panel->EmptyTrackCaption()->IsVisible(), c.track) << c.name;
    EXPECT_EQ(panel->EmptyAudioCaption()->IsVisible(), c.audio) << c.name;
    if (c.track) {
      // Over the slide track, from the track area's top down.
      TPoint track, caption;
      // Both points are taken at the full height of their control and turned into screen
      // coordinates, so the lower edges can be compared although the controls need not share a
      // parent.
      panel->Timeline()->SlideTrack->ClientToScreen(0, panel->Timeline()->SlideTrack->Height(), track);
      panel->EmptyTrackCaption()->ClientToScreen(0, panel->EmptyTrackCaption()->Height(), caption);
      EXPECT_EQ(caption.Y, track.Y) << c.name;
    }
    // The panel is freed before the next row opens another, and the controls put aside for later
    // freeing are cleared with it.
    panel->Free();
    panel = nullptr;
    FreeDeferredControls();
  }
  Open(0);
  EXPECT_EQ(panel->EmptyListCaption()->Text, u"Add images, videos, or music here from a file list above");
  EXPECT_EQ(panel->EmptyTrackCaption()->Text, u"Add images or videos here from a file list above");
  EXPECT_EQ(panel->EmptyAudioCaption()->Text, u"Add audio here from a file list above");
  EXPECT_EQ(panel->EmptyListCaption()->Font.TextColor, (TRgbColor{255, 100, 100}));
  EXPECT_EQ(panel->EmptyListCaption()->Font.Size, 12);
}

TEST_F(NewSlidePanelTest, CaptionsComeAndGoAsSlidesAreAddedAndRemoved) {
  Open(0);
  panel->SetMode(kPanelModeTimeline);
  EXPECT_TRUE(panel->EmptyTrackCaption()->IsVisible());
  project->GetSlides()->AddSlide()->SetDuration(1000);
  // The new slide is announced to the undo object and then committed. The caption is checked after
  // the commit because that is what sets off the timeline's rebuild.
  undo->AllSlidesChanged();
  undo->Commit();
  EXPECT_FALSE(panel->EmptyTrackCaption()->IsVisible()) << "the timeline's rebuild tells the panel";
  // The list has its own caption, which also has to know about the slide that was added while the
  // timeline was showing.
  panel->SetMode(kPanelModeList);
  EXPECT_FALSE(panel->EmptyListCaption()->IsVisible());
}

TEST_F(NewSlidePanelTest, TheAudioCaptionGoesWhenASecondSoundTrackComes) {
  Open(0);
  AddSoundTracks(1);
  panel->SetMode(kPanelModeTimeline);
  // With one track the caption must be there first, otherwise its absence at the end would prove
  // nothing.
  ASSERT_TRUE(panel->EmptyAudioCaption()->IsVisible());
  // Only the sound tracks change: the timeline's rebuild is what tells the panel.
  AddSoundTracks(1);
  ASSERT_EQ(panel->Timeline()->SoundTracks->TrackCount(), 2);
  EXPECT_FALSE(panel->EmptyAudioCaption()->IsVisible());
  EXPECT_TRUE(panel->EmptyTrackCaption()->IsVisible());
}

TEST_F(NewSlidePanelTest, CtrlTabCyclesTheModesOnlyWithTheSwitch) {
  Open(2);
  // False means the key was not consumed, so without the switch it stays free for other handlers.
  EXPECT_FALSE(CtrlTab(false));
  EXPECT_EQ(panel->GetMode(), kPanelModeList) << "without -tableview Ctrl+Tab changes nothing";
  SetTableViewSwitch(true);
  struct Case {
    bool shift;
    uint8_t after;
  };
  // Three steps forwards go list, timeline, table and back to list; three with Shift go the other
  // way round. Each row starts from the mode the row before it left, so the order of the rows
  // matters.
  const Case forwards[] = {{false, kPanelModeTimeline}, {false, kPanelModeTable}, {false, kPanelModeList},
                           {true, kPanelModeTable}, {true, kPanelModeTimeline}, {true, kPanelModeList}};
  for (size_t i = 0; i < std::size(forwards); ++i) {
    EXPECT_TRUE(CtrlTab(forwards[i].shift)) << "row " << i;
    EXPECT_EQ(panel->GetMode(), forwards[i].after) << "row " << i;
  }
  // A character message handed in by the main window, Control read from the keyboard.
  platform::SetKeyStateDown(platform::VK_CONTROL, true);
  EXPECT_TRUE(panel->HandleKeyMessage(TMessage{platform::WM_CHAR, 9, 1}));
  // Released at once, because the key state outlives the message and would make later plain keys
  // look like Ctrl combinations.
  platform::SetKeyStateDown(platform::VK_CONTROL, false);
  EXPECT_EQ(panel->GetMode(), kPanelModeTimeline);
  EXPECT_FALSE(panel->HandleKeyMessage(TMessage{platform::WM_MOUSEMOVE, 0, 0})) << "no key message";
  // Alt joined in, or a plain Tab: no mode change.
  test::SendKey(panel->RootControl(), kKeyRecordChar, 9, ssCtrl | ssAlt);
  test::SendKey(panel->RootControl(), kKeyRecordChar, 9, 0);
  EXPECT_EQ(panel->GetMode(), kPanelModeTimeline);
}

TEST_F(NewSlidePanelTest, TheSwitchIsAnArgumentEqualToTableview) {
  struct Case {
    const char16_t* line;
    bool on;
  };
  // The argument may stand anywhere after the program name, but it has to match exactly: other
  // capitals or a second dash leave the switch off.
  const Case cases[] = {{u"photavia -tableview", true},  {u"photavia a.slm -tableview", true},
                        {u"photavia -TableView", false}, {u"photavia --tableview", false},
                        {u"photavia", false}};
  for (const Case& c : cases) {
    LoadCommandLine(c.line);
    // Loading the line does not set the switch by itself; it has to be read again after each load,
    // and it must also go back to off for the rows without the argument.
    ReadTableViewSwitch();
    EXPECT_EQ(TableViewSwitch(), c.on) << std::string(c.line, c.line + std::char_traits<char16_t>::length(c.line));
  }
}

TEST_F(NewSlidePanelTest, NestedUpdatesLayOutOnceAtTheOutermostEnd) {
  Open(2);
  panel->BeginUpdate();
  panel->BeginUpdate();
  const int32_t before = panel->Handler()->Layouts;
  const TRect listBefore = panel->SlideView()->BoundsRect();
  panel->SetMode(kPanelModeTimeline);
  EXPECT_EQ(panel->SlideView()->BoundsRect(), listBefore) << "the views stay while an update is open";
  // Counted after SetMode and not before it, so the checks below measure the two EndUpdate calls
  // alone.
  const int32_t inUpdate = panel->Handler()->Layouts;
  // The inner end closes one of two open updates, so the count stays. The outer end then adds
  // exactly 1, and the timeline takes the inner rectangle.
  panel->EndUpdate();
  EXPECT_EQ(panel->Handler()->Layouts, inUpdate);
  panel->EndUpdate();
  EXPECT_EQ(panel->Handler()->Layouts, inUpdate + 1);
  // Opening the panel has already laid it out, so the counter is known to work before it is relied
  // on.
  EXPECT_GE(before, 1);
  EXPECT_EQ(panel->Timeline()->BoundsRect(), panel->Handler()->Border()->InnerRect());
}

TEST_F(NewSlidePanelTest, FilesOfAnotherProgramsDragBecomeSlidesAtThePointerUnknownTypesAreRefused) {
  struct Case {
    const char* name;
    // Known on entering, or only with the drop (as an X11 drag gives them).
    bool namesAtEnter;
    std::vector<std::u16string> offered;
    bool leave;
    // What entering and moving answer. When the names are not known yet the drag is taken on
    // trust, so a row with nothing but unknown types still enters and is turned down at the drop.
    bool entered;
    std::vector<std::u16string> dropped;
  };
  // The text file is left out of the known list, the rest keeps its order, and the extension .JPG
  // counts in capitals.
  const std::vector<std::u16string> mixed{u"/p/a.JPG", u"/p/b.txt", u"/p/c.mp3", u"/p/d.mkv"};
  const std::vector<std::u16string> known{u"/p/a.JPG", u"/p/c.mp3", u"/p/d.mkv"};
  const Case cases[] = {
      {"pictures, a sound and a video", true, mixed, false, true, known},
      {"the same, names with the drop", false, mixed, false, true, known},
      {"only unknown types", true, {u"/p/notes.txt", u"/p/folder"}, false, false, {}},
      {"only unknown types, names with the drop", false, {u"/p/notes.txt"}, false, true, {}},
      {"left before the drop", true, {u"/p/a.png"}, true, true, {}},
      {"left before the drop, names with the drop", false, {u"/p/a.png"}, true, true, {}},
  };
  for (const Case& c : cases) {
    // A new panel per row, so a drag left over from one row cannot help the next.
    Open(3);
    added.clear();
    // Both outputs start with values the panel has to change: effect from -1 to 2, and hides from
    // true to false. An output left untouched therefore fails.
    int32_t effect = -1;
    bool hides = true;
    // Over the right part of the second slide: the files go in after it.
    TFrameControl* second = panel->SlideView()->Items(1);
    TPoint at;
    second->ClientToScreen(second->Width() * 4 / 5, second->Height() / 2, at);
    // The expected index is asked for at the point where the drop will happen, 3 pixels right of
    // the entry point, and must be 2: after the second of three slides.
    const int32_t index = panel->SlideView()->InsertIndexAt(TPoint{at.X + 3, at.Y});
    ASSERT_EQ(index, 2) << c.name;
    EXPECT_EQ(panel->ShellDragEnter(true, c.namesAtEnter ? c.offered : std::vector<std::u16string>{}, at, effect, hides),
              c.entered)
        << c.name;
    EXPECT_EQ(effect, 2) << c.name << ": always the link effect";
    EXPECT_FALSE(hides) << c.name;
    EXPECT_EQ(panel->InternalDragRunning(), c.entered) << c.name;
    EXPECT_EQ(panel->ShellDragOver(TPoint{at.X + 3, at.Y}, effect, hides), c.entered) << c.name;
    if (c.leave) {
      panel->ShellDragLeave();
    } else {
      // The drop is given the names in each case, also when they were known on entering. It
      // returns true when at least one file was accepted.
      EXPECT_EQ(panel->ShellDrop(c.offered, TPoint{at.X + 3, at.Y}, effect), !c.dropped.empty()) << c.name;
    }
    // The panel's drag and the manager's drag both have to be over, whether it was dropped,
    // refused or left.
    EXPECT_FALSE(panel->InternalDragRunning()) << c.name;
    EXPECT_FALSE(GetDragDropManager()->Dragging()) << c.name;
    if (c.dropped.empty()) {
      EXPECT_TRUE(added.empty()) << c.name;
    } else {
      ASSERT_EQ(added.size(), 1u) << c.name;
      EXPECT_EQ(added[0].Files, c.dropped) << c.name;
      // In the slide list the index says where the files go; the time stays at -1.
      EXPECT_EQ(added[0].Time, -1) << c.name;
      EXPECT_EQ(added[0].Index, index) << c.name;
    }
    panel->Free();
    panel = nullptr;
    FreeDeferredControls();
  }
}

TEST_F(NewSlidePanelTest, ADragThatOffersNoFilesIsRefusedAndStartsNothing) {
  Open(2);
  int32_t effect = -1;
  bool hides = false;
  TPoint at;
  panel->SlideView()->ClientToScreen(20, 20, at);
  // The first argument says that the drag offers no files. Moving on and even dropping after that
  // refusal must also answer false and leave the manager idle.
  EXPECT_FALSE(panel->ShellDragEnter(false, {}, at, effect, hides));
  EXPECT_FALSE(panel->ShellDragOver(at, effect, hides));
  EXPECT_FALSE(GetDragDropManager()->Dragging());
  EXPECT_FALSE(panel->ShellDrop({}, at, effect));
  EXPECT_TRUE(added.empty());
}

TEST_F(NewSlidePanelTest, TheDragCarriesTheFileKindsAndTheNames) {
  Open(1);
  uint32_t kinds = 0;
  bool started = false;
  // The panel asks for the files through this event, so the test can choose them without a drag
  // from outside.
  panel->OnGetDragFiles = [](TNewSlidePanel*, std::vector<std::u16string>& files) {
    files = {u"/x/a.png", u"/x/b.wav"};
  };
  // False while the drag goes on. The manager's data exists from this call on and is read while
  // the drag is running.
  EXPECT_FALSE(panel->FeedFileDrag(ListPoint(), false, false));
  TDragDropData* data = GetDragDropManager()->Data();
  ASSERT_NE(data, nullptr);
  if (TMemoryStream* info = data->FindFormat(kSlmFileTypeInfo, kDragDropKindFileTypes)) {
    started = true;
    // The stream is rewound before reading, as its position may stand behind what was written. The
    // kinds are one raw 32-bit value: a picture and a sound, joined as bits.
    info->SetPosition(0);
    info->ReadBuf(&kinds, sizeof(kinds));
  }
  // Tells a missing format apart from one that was there but held the wrong kinds.
  EXPECT_TRUE(started);
  EXPECT_EQ(kinds, kFileKindPicture | kFileKindAudio);
  EXPECT_TRUE(panel->DragAccepted()) << "the slide list takes files";
  // Ends the drag far outside the panel as a cancelled one, so it does not stay open for the tear
  // down.
  panel->FeedFileDrag(TPoint{30000, 30000}, true, true);
  EXPECT_TRUE(added.empty()) << "a cancelled drop adds nothing";
}

TEST_F(NewSlidePanelTest, SlideHintsOfTheThreeKindsAndNoOther) {
  Open(1);
  struct Case {
    int32_t kind;
    bool handled;
  };
  const Case cases[] = {{0, true}, {1, true}, {2, true}, {3, false}, {-1, false}};
  for (const Case& c : cases) {
    // The digit is the kind plus 1, so kind 0 gets "hint 1" and -1 still gives a valid "hint 0".
    // The texts differ per kind, so a hint stored under the wrong kind is noticed below.
    EXPECT_EQ(panel->SetSlideHint(c.kind, u"hint " + std::u16string(1, static_cast<char16_t>(u'0' + c.kind + 1))), c.handled)
        << "kind " << c.kind;
    if (c.handled)
      EXPECT_EQ(panel->SlideView()->SharedHint(c.kind)->Lines,
                std::vector<std::u16string>{u"hint " + std::u16string(1, static_cast<char16_t>(u'0' + c.kind + 1))});
  }
}

}  // namespace
}  // namespace slm
