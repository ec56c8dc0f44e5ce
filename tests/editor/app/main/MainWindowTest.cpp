// The main window made off screen as the program makes it: what creation builds and in which
// order the bottom panels stack, what it reads of the program settings, the files it puts in place
// beside the user's settings, the keys it takes first, the file panel's width rule, the slide
// list's events, the slide double click, progress reports and what teardown gives back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "document/preview/SlmProjectUtils.h"
#include "document/preview/kvSlmPreview.h"
#include "document/files/slmEffResourceUtils.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmRecoveryProject.h"
#include "editor/app/AppTestSupport.h"
#include "editor/app/main/EditorProgramState.h"
#include "editor/app/main/FormProjectHandler.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/main/Unit1.h"
#include "editor/controls/menus/winExplorerMenu.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "editor/filebrowser/filepane/kvFileTreeHelper.h"
#include "editor/filebrowser/usedfiles/SLMFileViewManager.h"
#include "editor/timeline/panel/NewSlidePanel.h"
#include "editor/timeline/panel/kvFrameSlmPreview.h"
#include "editor/filebrowser/lists/kvFrameHeader.h"
#include "editor/timeline/sound/kvSlmWaveTracks.h"
#include "editor/timeline/tableview/kvSlmTableView.h"
#include "editor/timeline/timeline/kvSlmTimeline.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "foundation/app/kvTimer2.h"
#include "foundation/locale/kvLocal.h"
#include "imaging/pixels/kvBitmap.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {

namespace fs = std::filesystem;
namespace p = platform;

using MainWindow = test::MainWindowFixture<test::ControlsTest>;

// Follows one window from creation to teardown: its parts exist, then their geometry, timers,
// process-wide hooks and the order of the logged commands. After FreeWindow the same globals are
// asked again, so something the window registers globally belongs in both halves.
TEST_F(MainWindow, CreationBuildsThePanelsInOrderAndTeardownGivesEverythingBack) {
  MakeWindow();
  ASSERT_TRUE(window->Created());
  EXPECT_TRUE(window->Tracking());
  ASSERT_NE(window->FileTree(), nullptr);
  ASSERT_NE(window->FileMarks(), nullptr);
  ASSERT_NE(window->Preview(), nullptr);
  ASSERT_NE(window->SlidePanel(), nullptr);
  ASSERT_NE(window->ProjectHandler(), nullptr);
  ASSERT_NE(window->Recovery(), nullptr);
  EXPECT_EQ(GetRecoveryProject(), window->Recovery()) << "the project writes its copies through the window's object";
  ASSERT_NE(window->ImageSizeThread(), nullptr);
  EXPECT_EQ(window->SlidePanel()->Preview(), window->Preview()) << "the slide panel drives the preview pane";
  EXPECT_EQ(GetActiveProject(), window->GetProject());
  EXPECT_EQ(window->GetProject()->GetSlides()->GetCount(), 0);
  // From the top: splitter, bottom panel, buttons, status bar; the bar fills the bottom edge.
  EXPECT_LT(window->SplitterH()->Top(), window->PanelBottom()->Top());
  EXPECT_LT(window->PanelBottom()->Top(), window->PanelButtons()->Top());
  EXPECT_LT(window->PanelButtons()->Top(), window->Bar()->Top());
  EXPECT_EQ(window->Bar()->Top() + window->Bar()->Height(), window->ClientPanel()->Height());
  EXPECT_EQ(window->Bar()->Height(), 23);
  EXPECT_EQ(window->PanelButtons()->Height(), 41);
  EXPECT_EQ(window->PanelTop()->Height(), 33);
  EXPECT_EQ(window->PanelLeft()->Left(), 0);
  ASSERT_NE(window->SplitterV2(), nullptr);
  EXPECT_EQ(window->SplitterV2()->Left(), window->PanelLeft()->Width()) << "the splitter beside the file panel";
  EXPECT_EQ(window->PanelPreview()->Left(), window->SplitterV2()->Left() + window->SplitterV2()->Width())
      << "the preview beside the splitter";
  // The hosted boxes fill their panels from the start.
  EXPECT_EQ(window->Preview()->Width(), window->PanelPreview()->Width());
  EXPECT_EQ(window->Preview()->Height(), window->PanelPreview()->Height());
  TRect slides;
  window->SlidePanel()->GetBounds(slides);
  EXPECT_EQ(slides.Right - slides.Left, window->PanelBottom()->Width());
  EXPECT_EQ(slides.Bottom - slides.Top, window->PanelBottom()->Height());
  EXPECT_EQ(window->FileTree()->Width(), window->PanelFiles()->Width());
  // The timers of the form: made off, with their intervals.
  struct TimerCase {
    // Goes into the failure messages, so that a failing pass of the loop says which timer it was.
    const char* Name;
    TCustomTimer* Timer;
    int32_t Interval;
  };
  const TimerCase timers[] = {{"TimerNotify", window->TimerNotify(), 100},
                              {"TimerClose", window->TimerClose(), 60},
                              {"TxtCommentTimer", window->TxtCommentTimer(), 100},
                              {"TimerAutoSave", window->TimerAutoSave(), 60000}};
  for (const TimerCase& c : timers) {
    ASSERT_NE(c.Timer, nullptr) << c.Name;
    EXPECT_EQ(c.Timer->GetInterval(), c.Interval) << c.Name;
    EXPECT_FALSE(c.Timer->GetEnabled()) << c.Name;
  }
  ASSERT_NE(window->ConversionTimer(), nullptr);
  // Unlike the four form timers above, this one is already running when creation ends.
  EXPECT_TRUE(window->ConversionTimer()->GetEnabled());
  // The process-wide hooks are the window's while it lives.
  EXPECT_TRUE(static_cast<bool>(LanguageHook));
  EXPECT_TRUE(static_cast<bool>(ProjectModifiedHook));
  EXPECT_TRUE(static_cast<bool>(ProgramProgressHook));
  EXPECT_TRUE(static_cast<bool>(SetPathModifiersHook));
  EXPECT_TRUE(static_cast<bool>(MusicDurationHook));
  EXPECT_TRUE(static_cast<bool>(VideoSupportHook));
  ShowMenuHint(u"open|Opens the file");
  // The hint is stored whole under the key "hint": the part before the bar is not split off on the
  // way.
  EXPECT_EQ(EditorProgramState().StatusItems[u"hint"], u"open|Opens the file") << "menu hints reach the status bar";
  // Later parts are asked in creation order.
  const auto at = [&](const std::string& command) {
    // Gives the position of a command's first entry in the log. A command that was never logged
    // gives the log's size, which would pass as "later than everything", so both names are checked
    // with Has before their positions are compared.
    return std::find(log.Commands.begin(), log.Commands.end(), command) - log.Commands.begin();
  };
  ASSERT_TRUE(log.Has("Templates1Click") && log.Has("UpdateWindowCaption"));
  EXPECT_LT(at("Templates1Click"), at("UpdateWindowCaption"));
  EXPECT_NE(window->ToolbarStore(), nullptr) << "the tool bars are the window's own";

  // Freed here rather than at the end of the test, because the checks below need the globals as
  // teardown leaves them. A project or recovery pointer still set now would point at an object of
  // the gone window.
  FreeWindow();
  EXPECT_EQ(GetActiveProject(), nullptr);
  EXPECT_EQ(GetRecoveryProject(), nullptr);
  // The hint shown while the window lived is still in this process-wide map. Without clearing it
  // the check below would fail even if the hint handler had been removed properly.
  EditorProgramState().StatusItems.clear();
  ShowMenuHint(u"gone");
  EXPECT_TRUE(EditorProgramState().StatusItems.empty()) << "no hint after the window went";
  EXPECT_FALSE(static_cast<bool>(ProjectModifiedHook));
  EXPECT_FALSE(static_cast<bool>(ProgramProgressHook));
  EXPECT_FALSE(static_cast<bool>(LanguageHook));
}

// Three starts in a row: shipped layout without a user's file, shipped layout with a user's file,
// and neither of them. Each start needs a new window, since the copy is made during creation.
TEST_F(MainWindow, AFirstStartCopiesTheShippedToolbarLayoutAndALaterOneLeavesTheUsersAlone) {
  test::WriteBytes(programFolder + "/toolbar-default.ini", "[Toolbars]\nshipped=1\n");
  test::ResetProgramIn(programFolder);
  // A user's file left in place would be kept, as the second start shows, and then no copy would
  // be made to look at.
  fs::remove(UserFile("Toolbar.ini"));
  MakeWindow();
  ASSERT_TRUE(fs::exists(UserFile("Toolbar.ini")));
  // Compared byte for byte: the layout is copied as it is, not read and written again in another
  // form.
  EXPECT_EQ(test::ReadBytes(UserFile("Toolbar.ini")), "[Toolbars]\nshipped=1\n");
  FreeWindow();

  // The content differs from the shipped file on purpose, so an overwrite by the next start would
  // show.
  test::WriteBytes(UserFile("Toolbar.ini"), "[Toolbars]\nmine=1\n");
  MakeWindow();
  EXPECT_EQ(test::ReadBytes(UserFile("Toolbar.ini")), "[Toolbars]\nmine=1\n");
  FreeWindow();
  // Has to go before the third start, or the final check would find this file and not the absence
  // of a copy.
  fs::remove(UserFile("Toolbar.ini"));

  fs::remove(programFolder + "/toolbar-default.ini");
  MakeWindow();
  EXPECT_FALSE(fs::exists(UserFile("Toolbar.ini"))) << "nothing to copy without the shipped file";
}

// The player path is the program folder plus SlmViewer5, and the stub path equals it until
// PCExecutable.dat lies in that folder.
TEST_F(MainWindow, TheStubIsThePlayerUnlessTheStubFileLiesBesideTheEditor) {
  MakeWindow();
  const TEditorProgramState& state = EditorProgramState();
  EXPECT_EQ(WideToUTF8(state.PlayerPath), programFolder + "/SlmViewer5");
  EXPECT_EQ(state.StubPath, state.PlayerPath);
  FreeWindow();

  // Written before the next window is made, because creation picks the stub path. The content
  // plays no part here: four bytes of text are enough for the path to change.
  test::WriteBytes(programFolder + "/PCExecutable.dat", "stub");
  MakeWindow();
  EXPECT_EQ(WideToUTF8(EditorProgramState().StubPath), programFolder + "/PCExecutable.dat");
}

// MenuHints and ObjectHints are first set to the opposite of what is expected, so a pass proves
// that creation wrote them and did not just leave them alone.
TEST_F(MainWindow, CreationStartsWithMenuHintsOnWhateverWasStored) {
  EditorProgramState().MenuHints = false;
  EditorProgramState().ObjectHints = true;
  // A stored "0" would mean menu hints off. It must be written before FormCreate runs, and the
  // hints still have to come out on.
  test::ResetProgramIn(programFolder)->GetIniFile()->WriteString(u"Main", u"Show_HintMenu", u"0");
  // Built by hand in two steps, construction and then FormCreate, so the setting written just
  // above is in force when the form is created.
  window = New<TForm1>();
  window->FormCreate();
  EXPECT_TRUE(EditorProgramState().MenuHints);
  EXPECT_TRUE(EditorProgramState().ButtonHints);
  EXPECT_FALSE(EditorProgramState().ObjectHints);
  EXPECT_EQ(EditorProgramState().ButtonStyle, u"aqua");
}

TEST_F(MainWindow, TheFilePanelTakesItsWidthsModeAndOrderFromTheSettings) {
  MakeWindow("TreeView_Width=300\nFileViewColumn2=77\nSortMode=Size\nReverseOrder=1\nsav_FileViewItemScale=120");
  TFrameFileTreeHelper* pane = window->FileTree();
  EXPECT_EQ(pane->TreeWidth(), 300);
  TFrameFileListHelper* list = pane->FileList();
  // The stored names count columns from 1 and the list counts from 0, so FileViewColumn2=77
  // arrives as the width of column 1.
  EXPECT_EQ(list->GetColumnWidth(1), 77);
  EXPECT_EQ(list->Entries().SortKey(), TFileSortKey::Size);
  // ReverseOrder=1 turns into a descending sort: the setting and the list's flag have opposite
  // senses.
  EXPECT_FALSE(list->Entries().SortAscending());
  EXPECT_DOUBLE_EQ(list->Zoom(), 120);
  EXPECT_EQ(list->ViewMode(), kFileViewDetails) << "the table unless the stored mode is 1";
  const std::u16string mask = pane->GetMask();
  EXPECT_NE(mask.find(u"*.jpg"), std::u16string::npos);
  // Looks for the two masks side by side, so it fixes the border between the groups: *.f4v ends
  // the videos and *.mp3 starts the sounds. A new format added at that border changes this string.
  EXPECT_NE(mask.find(u"*.f4v;*.mp3"), std::u16string::npos) << "sound after the videos, joined by ';'";
  FreeWindow();

  // The view mode is stored in the section FileViewAndSlideView, not in Main. With "1" there the
  // list starts with thumbnails; the first half left it unset and got the table.
  test::ResetProgramIn(programFolder)->GetIniFile()->WriteString(u"FileViewAndSlideView", u"FileView_Mode", u"1");
  window = New<TForm1>();
  window->FormCreate();
  EXPECT_EQ(window->FileTree()->FileList()->ViewMode(), kFileViewThumbnails);
}

// Two limits lie next to each other. From 40 on the tree stays visible, but the item and the
// setting need more than 40: 41 gives shown and on, 40 shown and off, 39 hidden and off. A width
// that does not come from the user is ignored, even 20.
TEST_F(MainWindow, ATreeNarrowedByTheUserDecidesTheShowTreeItemAndSetting) {
  struct Case {
    int32_t Width;
    bool ByUser;
    bool Checked;
    bool Shown;
    const char16_t* Stored;  // nullptr: not written
  };
  const Case cases[] = {
      {40, true, false, true, u"0"},  // stays visible, but the item and setting are off
      {41, true, true, true, u"1"},
      {39, true, false, false, u"0"},
      {20, false, true, true, nullptr},  // the program's own moves change nothing
  };
  MakeWindow();
  for (const Case& c : cases) {
    // Item, tree and stored value are set back for every row. Otherwise the row with 39, which
    // hides the tree, would spoil the row with 20, which expects it still shown.
    window->SetShowTreeChecked(true);
    window->FileTree()->SetShowTree(true);
    // The dash is a marker the rule never writes. If it is still there after the call, nothing was
    // stored, which is what a null Stored in the table stands for.
    GetSlmProgram()->GetIniFile()->WriteString(u"Main", u"ShowTree", u"-");
    window->TreeWidthChanged(window->FileTree(), c.Width, c.ByUser);
    EXPECT_EQ(window->ShowTreeChecked(), c.Checked) << "width " << c.Width;
    EXPECT_EQ(window->FileTree()->ShowTree(), c.Shown) << "width " << c.Width;
    const std::u16string stored = GetSlmProgram()->GetIniFile()->ReadString(u"Main", u"ShowTree", u"-");
    EXPECT_EQ(WideToUTF8(stored), c.Stored ? WideToUTF8(c.Stored) : "-") << "width " << c.Width;
  }
}

// FormKeyDown is called directly, so each row checks two things separately: whether the window
// keeps the key from the focused control, and which command it asks for. A key may be consumed
// without a command, as numeric * on files is.
TEST_F(MainWindow, TheWindowTakesItsKeysByWhereTheFocusIs) {
  // kNone puts the focus on the main window itself, outside both panels.
  enum Focus { kNone, kFiles, kSlides };
  struct Case {
    const char* Name;
    Focus Where;
    uint16_t Key;
    TShiftState Shift;
    bool Consumed;
    const char* Command;  // the later part's command asked for, or ""
  };
  // The same key can end differently by focus. Delete is taken on the slides but left to the file
  // list, and Ctrl+F turns files or slides but passes through when neither panel has the focus.
  // Modifiers count as well: Space on files is taken, Shift+Space is not.
  const Case cases[] = {
      {"Delete on slides", kSlides, p::VK_DELETE, 0, true, "ButtonRemoveClick"},
      {"Delete on files", kFiles, p::VK_DELETE, 0, false, ""},
      {"Ctrl+F on files", kFiles, 'F', ssCtrl, true, "RotateFilesCW"},
      {"Alt+F on files", kFiles, 'F', ssAlt, true, "RotateFilesCCW"},
      {"Ctrl+F on slides", kSlides, 'F', ssCtrl, true, "RotateSlidesCW"},
      {"Alt+F on slides", kSlides, 'F', ssAlt, true, "RotateSlidesCCW"},
      {"Ctrl+F elsewhere", kNone, 'F', ssCtrl, false, ""},
      {"Space on files", kFiles, p::VK_SPACE, 0, true, "ViewSelectedPicture"},
      {"numeric * on files", kFiles, p::VK_MULTIPLY, 0, true, ""},
      {"numeric * on slides", kSlides, p::VK_MULTIPLY, 0, false, ""},
      {"Shift+Space on files", kFiles, p::VK_SPACE, ssShift, false, ""},
      {"Space on the slide list", kSlides, p::VK_SPACE, 0, false, ""},
      {"F2 on slides", kSlides, 0x71, 0, false, ""},
      {"Pause anywhere", kNone, p::VK_PAUSE, 0, true, ""},
      {"media play on files", kFiles, p::VK_MEDIA_PLAY_PAUSE, 0, true, ""},
      {"media stop on slides", kSlides, p::VK_MEDIA_STOP, 0, true, ""},
      {"browser back anywhere", kNone, p::VK_BROWSER_BACK, 0, true, ""},
  };
  MakeWindow();
  window->Show();
  for (const Case& c : cases) {
    if (c.Where == kFiles) p::SetFocus(window->FileBox()->Handle());
    if (c.Where == kSlides) p::SetFocus(window->SlidePanel()->Handle());
    if (c.Where == kNone) p::SetFocus(window->Handle());
    // Both focus answers are asserted before the key is sent. If the focus had not moved, the row
    // would test another panel's rule and could pass by chance.
    ASSERT_EQ(window->FilePanelFocused(), c.Where == kFiles) << c.Name;
    ASSERT_EQ(window->SlidePanelFocused(), c.Where == kSlides) << c.Name;
    log.Commands.clear();
    EXPECT_EQ(window->FormKeyDown(c.Key, c.Shift), c.Consumed) << c.Name;
    // The log is emptied for each row, so the last entry belongs to this key; an empty log is
    // compared as "".
    EXPECT_EQ(log.Commands.empty() ? std::string() : log.Commands.back(), c.Command) << c.Name;
  }
  // Alt+F on the slides is consumed even when nothing ran.
  log.Answer = false;
  p::SetFocus(window->SlidePanel()->Handle());
  // The return value must not depend on the command's answer, or the key would go on to the
  // focused control whenever the rotation reports failure.
  EXPECT_TRUE(window->FormKeyDown('F', ssAlt));
}

// Changes are made on the slide list itself, and the effects are read from the window's side: the
// file marks and the command log. The log is cleared before each step, so its entries belong to
// that step.
TEST_F(MainWindow, TheSlideListReportsClearingDeletingAndMovesToTheWindow) {
  MakeWindow();
  TSlmProject* project = window->GetProject();
  TSlides* slides = project->GetSlides();
  for (int i = 0; i < 3; ++i) slides->AddSlide();
  // Marks a file as used without giving any slide that file, so the mark can go away later only
  // through the clearing of the list.
  window->CurList_Add(u"/pictures/a.jpg");
  ASSERT_TRUE(window->FileMarks()->IsUsed(u"/pictures/a.jpg"));
  log.Commands.clear();
  slides->Clear(false, false);
  EXPECT_FALSE(window->FileMarks()->IsUsed(u"/pictures/a.jpg")) << "clearing the list clears the marks";
  // Guards the two indexed reads below. More commands may follow, but the first two and their
  // order are fixed.
  ASSERT_GE(log.Commands.size(), 2u);
  EXPECT_EQ(log.Commands[0], "Show_IndOfSlide");
  EXPECT_EQ(log.Commands[1], "UpdateSlideMenuStates");

  // Deleting some slides shows the index again; deleting the last one updates the menus too.
  for (int i = 0; i < 3; ++i) slides->AddSlide();
  // Starts from no selection, so that exactly slide 1 is selected and one deletion takes the count
  // from 3 to 2.
  slides->SetAllSelected(false);
  slides->GetItem(1)->SetSelected(true);
  slides->SetCurrentIndex(1, false);
  log.Commands.clear();
  ASSERT_TRUE(slides->DeleteSelected(false, false));
  EXPECT_EQ(slides->GetCount(), 2);
  EXPECT_TRUE(log.Has("Show_IndOfSlide"));
  // Two slides are left, so the menu states need no update yet; the deletion below that empties
  // the list must bring it.
  EXPECT_FALSE(log.Has("UpdateSlideMenuStates"));
  EXPECT_EQ(slides->GetSelectedCount(), 1) << "the current slide is selected again";
  slides->SetAllSelected(true);
  log.Commands.clear();
  ASSERT_TRUE(slides->DeleteSelected(false, false));
  EXPECT_EQ(slides->GetCount(), 0);
  EXPECT_TRUE(log.Has("UpdateSlideMenuStates"));

  // Keeping start times while slides move: only in the timeline view.
  ASSERT_TRUE(static_cast<bool>(slides->OnQueryKeepTimes));
  // The handler is set once and looks at the panel's mode when it is called: the same handler
  // answers false here and true after the switch to the timeline.
  window->SlidePanel()->SetMode(kPanelModeList);
  EXPECT_FALSE(slides->OnQueryKeepTimes(slides));
  window->SlidePanel()->SetMode(kPanelModeTimeline);
  EXPECT_TRUE(slides->OnQueryKeepTimes(slides));

  // A new project object replaces the old one and reports the same way.
  TSlmProject* fresh = window->NewProjectObject(nullptr);
  EXPECT_TRUE(static_cast<bool>(fresh->GetSlides()->OnClear));
  EXPECT_TRUE(static_cast<bool>(fresh->GetSlides()->OnDeleting));
  // The new project object is released by the test itself, after its two handlers were looked at.
  fresh->Free();
}

// A command runs only if the code is 1, the slide is selected and the stored value is one of 0, 1
// or 2. A stored "3", code 2 or an unselected slide each lead to no command.
TEST_F(MainWindow, ADoubleClickOnASelectedSlideRunsTheStoredCommand) {
  struct Case {
    const char* Stored;
    int32_t Code;
    bool Selected;
    const char* Command;
  };
  const Case cases[] = {
      {"0", 1, true, "ButtonSlideClick"},  {"1", 1, true, "ShowSlideStyleDialog"},
      {"2", 1, true, "ButtonObjectsClick"}, {"3", 1, true, ""},
      {"0", 2, true, ""},                  {"0", 1, false, ""},
  };
  MakeWindow();
  TSlides* slides = window->GetProject()->GetSlides();
  slides->AddSlide();
  for (const Case& c : cases) {
    // The setting is rewritten between clicks on the same window, so it has to be read at each
    // click and not remembered from creation.
    GetSlmProgram()->GetIniFile()->WriteString(u"Main", u"ActionOnSlideDoubleClick", UTF8ToWide(c.Stored));
    slides->SetAllSelected(c.Selected);
    log.Commands.clear();
    window->SlideDoubleClick(window->SlidePanel(), c.Code);
    EXPECT_EQ(log.Commands.empty() ? std::string() : log.Commands.back(), c.Command)
        << "stored " << c.Stored << ", code " << c.Code;
  }
}

// Each pass makes its own window, since these settings are taken over in FormCreate.
TEST_F(MainWindow, TheTimelineTakesItsLookFromTheSettings) {
  struct Case {
    const char* SynchScroll;
    int32_t Mode;
  };
  // The stored number is not the scroll mode itself: 0 stays 0, but 1 and 2 change places. Passing
  // the setting straight through would fail the second and third pass.
  for (const Case& c : {Case{"0", 0}, Case{"1", 2}, Case{"2", 1}}) {
    test::ResetProgramIn(programFolder)->GetIniFile()->WriteString(u"Options", u"SynchScroll", UTF8ToWide(c.SynchScroll));
    // Stored as a percentage: 150 becomes the factor 1.5. No sound height is written here, and
    // that factor comes out as 1.
    GetSlmProgram()->GetIniFile()->WriteString(u"Main", u"sav_timeline_trackslideheight2", u"150");
    GetSlmProgram()->GetIniFile()->WriteString(u"Main", u"sav_timeline_scale", u"0.05");
    GetSlmProgram()->GetIniFile()->WriteString(u"Main", u"sav_lockalltracks", u"1");
    // This name counts from 0, unlike the file list's FileViewColumn names: Section1 is column 1.
    // Column 0 gets no stored width here and comes out at 234.
    GetSlmProgram()->GetIniFile()->WriteString(u"Main", u"SlideView_Section1", u"88");
    window = New<TForm1>();
    window->FormCreate();
    TSlmTimeline* timeline = window->SlidePanel()->Timeline();
    EXPECT_EQ(timeline->ScrollMode, c.Mode) << "SynchScroll " << c.SynchScroll;
    EXPECT_FLOAT_EQ(timeline->SlideHeightFactor, 1.5f);
    EXPECT_FLOAT_EQ(timeline->SoundHeightFactor, 1.0f);
    EXPECT_DOUBLE_EQ(timeline->Scale, 0.05);
    EXPECT_TRUE(timeline->SoundTracks->AllLocked());
    TFrameHeader* columns = window->SlidePanel()->TableView()->ColumnHeader;
    ASSERT_NE(columns, nullptr);
    EXPECT_EQ(columns->GetColumnWidth(0), 234);
    EXPECT_EQ(columns->GetColumnWidth(1), 88);
    TFontParams caption;
    window->SlidePanel()->EmptyListCaption()->GetFont(caption);
    EXPECT_FLOAT_EQ(caption.Size, 12);
    // Freed inside the loop, so the next pass does not create a second window while this one still
    // holds the process-wide hooks.
    FreeWindow();
  }
}

TEST_F(MainWindow, AFileLabelIsItsTextOnTheFontsBackground) {
  MakeWindow();
  TFontParams font = MakeFontParams(u"Sans", 0, false, 10, TRgbColor{0, 0, 0}, TRgbColor{40, 200, 10});
  TDirectBitmap* label = window->DrawFileLabel(font, u"Holidays");
  ASSERT_NE(label, nullptr);
  EXPECT_GT(label->Width(), 20);
  EXPECT_GT(label->Height(), 5);
  // Measures the same text with the same font independently. The label must be exactly that wide,
  // so a margin added at the sides would break the check.
  TVclCanvas measure;
  measure.Font = font;
  EXPECT_EQ(label->Width(), measure.TextExtent(u"Holidays").X);
  // DrawFileLabel hands over the bitmap, and the caller has to free it.
  label->Free();
}

TEST_F(MainWindow, ProgressShowsOnTheTaskbarUntilItReachesAHundred) {
  MakeWindow();
  std::vector<int32_t> shown;
  // Stands in for the progress window and records each percentage passed on to it. It holds a
  // reference to the local vector above.
  ProgressWindowHook = [&](const std::u16string&, int32_t percent) {
    shown.push_back(percent);
    return true;
  };
  ProgramProgressHook(u"Packing", 40);
  EXPECT_NE(window->ProgressState(), 0);
  // The fraction runs from 0 to 1, so 40 percent is 0.4.
  EXPECT_DOUBLE_EQ(window->ProgressFraction(), 0.4);
  ProgramProgressHook(u"Done", 100);
  // A hundred ends the taskbar display at once, yet it is still passed on to the progress window,
  // as the recorded 40 and 100 show.
  EXPECT_EQ(window->ProgressState(), 0);
  EXPECT_EQ(shown, (std::vector<int32_t>{40, 100}));
  // Must be taken out before the test returns: the hook is process-wide, and a later call would
  // write into a vector that no longer exists.
  ProgressWindowHook = nullptr;
}

// A change of selection only starts the handler's timer; the update happens in Tick. Tick is
// called by hand here, so nothing depends on waiting.
TEST_F(MainWindow, SelectionChangesUpdateTheDisplayOnceTheSlidePanelIsIdle) {
  MakeWindow();
  TFormProjectHandler* handler = window->ProjectHandler();
  TSlides* slides = window->GetProject()->GetSlides();
  slides->AddSlide();
  slides->AddSlide();
  // Drops whatever adding the slides logged, so an UpdateSelectionInfo found later comes from the
  // two notices below.
  log.Commands.clear();
  NotifyProjectChange(window->GetProject(), kProjectSlideSelection, nullptr);
  NotifyProjectChange(window->GetProject(), kProjectCurrentSlide, nullptr);
  ASSERT_NE(handler->Timer(), nullptr);
  EXPECT_TRUE(handler->Timer()->GetEnabled());
  EXPECT_FALSE(log.Has("UpdateSelectionInfo")) << "nothing before the timer fires";
  handler->Tick();
  EXPECT_EQ(handler->SelectionUpdates, 1) << "two changes, one update";
  EXPECT_FALSE(handler->Timer()->GetEnabled());
  EXPECT_TRUE(log.Has("UpdateSelectionInfo"));
  // With no change pending, another tick must not count as an update.
  handler->Tick();
  EXPECT_EQ(handler->SelectionUpdates, 1);

  // Another project's selection is not the window's business.
  TRef<TSlmProject> other = MakeRef<TSlmProject>();
  NotifyProjectChange(other.Get(), kProjectSlideSelection, nullptr);
  // The last update left the timer off, so an enabled timer here could come only from the other
  // project's notice.
  EXPECT_FALSE(handler->Timer()->GetEnabled());
}

TEST_F(MainWindow, AReloadedProjectReadsTheResourceCacheOfItsFolderOrStaysEmpty) {
  MakeWindow();
  TSlmProject* project = window->GetProject();
  project->FileName = UTF8ToWide(dir / "Show.slm");
  // The folder is derived from the project's file name, which is why FileName is set first.
  const std::string resources = WideToUTF8(project->GetResourceFolder(true));
  fs::create_directories(resources);
  // One folder line, then blocks that run from an "object" line to "end". There are two blocks, so
  // the manager must hold two entries after the reload.
  test::WriteBytes(resources + "/resource.cache",
                   "folder=" + resources + "\r\nobject one:cache\r\n  filename=/src/a.png\r\n  cachename=" + resources +
                       "/Styles/a.png\r\nend\r\nobject two:cache\r\n  filename=/src/b.png\r\n  cachename=" + resources +
                       "/Styles/b.png\r\nend\r\n");
  ProjectEvents()->FireFrom(project, kProjectReplaced, nullptr);
  EXPECT_EQ(project->GetResourceManager()->GetEntryCount(), 2);
  fs::remove(resources + "/resource.cache");
  // The manager still holds the two entries of the first load. The event must empty it even though
  // there is no file to read, or the old project's entries would stay.
  ProjectEvents()->FireFrom(project, kProjectReplaced, nullptr);
  EXPECT_EQ(project->GetResourceManager()->GetEntryCount(), 0) << "a missing cache leaves the manager empty";
}

TEST_F(MainWindow, AReplacedProjectShowsInThePreviewPaneWithoutAClickOnASlide) {
  MakeWindow();
  TFrameSlmPreview* preview = window->Preview();
  ASSERT_NE(preview, nullptr);
  // Sent before Show on purpose: the same event that fills the pane of a visible window must leave
  // the source null here.
  ProjectEvents()->FireFrom(window->GetProject(), kProjectReplaced, nullptr);
  EXPECT_EQ(preview->Source, nullptr) << "a hidden window loads nothing";
  window->Show();
  ProjectEvents()->FireFrom(window->GetProject(), kProjectReplaced, nullptr);
  EXPECT_EQ(preview->Source, preview->ProjectSource) << "an opened project";
  // Moves the pane to the file source first. Without this step it would already stand on the
  // project source, and the last check would prove nothing.
  preview->ShowFileAsync(std::u16string());
  ASSERT_EQ(preview->Source, preview->FileSource);
  ProjectEvents()->FireFrom(window->GetProject(), kProjectReplaced, nullptr);
  EXPECT_EQ(preview->Source, preview->ProjectSource) << "another project replaces a file's preview";
}

}  // namespace
}  // namespace slm
