// The objects editor's video commands on a selected video: the video times and chroma key dialogs
// preview their changes in the view, a confirmed dialog becomes one undo state and a cancelled one
// leaves the slide as it was; the clips menu pops up at the property list's button and its choices
// link, unlink and make masters, each committed.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/tree/kvSlmUtils.h"
#include "document/undo/SlmUndo.h"
#include "editor/objecteditor/ObjectEditorTestSupport.h"
#include "editor/objecteditor/editor/EditorOnTree.h"
#include "editor/objecteditor/proplist/kvSlmObjectPropList.h"
#include "editor/objecteditor/video/SlmChromakeyFrame.h"
#include "editor/objecteditor/video/SlmVideoTimesFrame.h"
#include "editor/objecteditor/video/VideoPanelTestSupport.h"
#include "editor/objecteditor/video/kvSlmVideoTrackHelper.h"
#include "editor/timeline/edits/kvSlmTimeEdit.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "slide/objects/SlmVideoObject.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {
namespace {

using test::Narrow;

// Keeps the last menu popped up.
class TMenuKeepingServices : public test::TFakeFormServices {
 public:
  // Returns at once without choosing, so the test can inspect the menu and call ChooseItem later.
  // With takeOver the caller's reference passes to Menu; otherwise Menu adds one of its own, and
  // in both cases the menu outlives the call.
  bool PopupMenu(TMenuDesc* menu, bool takeOver) override {
    Shown = menu->PopupPoint;
    Menu = takeOver ? TRef<TMenuDesc>::Adopt(menu) : TRef<TMenuDesc>::Share(menu);
    return true;
  }
  TRef<TMenuDesc> Menu;

 protected:
  // Being protected, it keeps the object off the stack and out of a plain delete; it is meant to
  // live by its references.
  ~TMenuKeepingServices() override = default;
};

std::function<bool(TVideoTimesComponent*)> gCommandTimes;
// Plain functions for the two dialog hooks. Each test sets the matching std::function before it
// runs the command, as an empty one throws when called.
bool RunCommandTimes(TVideoTimesComponent* panel, TFormServices*, TFormServices*) { return gCommandTimes(panel); }
std::function<bool(TChromakeyComponent*)> gCommandChroma;
bool RunCommandChroma(TChromakeyComponent* panel, TFormServices*, TFormServices*) { return gCommandChroma(panel); }

// Runs the commands in a real editor on a project with the same film on two slides. The first
// slide serves most tests, the second the linking of a clip made on the first. The hooks stand in
// for the modal loops, and the menu-keeping services replace the usual ones before the editor
// opens.
class VideoCommands : public test::EditorOnTree {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    SLM_REQUIRE_TOOLS("ffmpeg");
    InstallRenderServices();
    InitSlmVideoObjectUnit();
    InstallVclHostForms();
    test::ResetProgram();
    clip = test::MakeTestVideo(dir, "clip.mp4", 4, 25, "64x48");
    ASSERT_FALSE(clip.empty());
    project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({5000, 5000}));
    // The film is the first object of each slide, which FilmNode relies on. The single key point
    // lies at time 0.
    for (int32_t slide : {0, 1}) {
      TIniObject* video =
          TIniObject::Create(project->GetSlides()->GetItem(slide)->GetRootObject(), u"Film", u"Video");
      video->WriteString(u"FileName", UTF8ToWide(clip));
      video->WriteString(u"Duration", u"4000");
      TIniObject* key = TIniObject::Create(video, u"K", u"KeyPoint");
      key->WriteString(u"Time", u"0");
    }
    undo = InstallSlmUndo(project.Get());
    PrepareTree();
    // The old services let go of the root control before they are replaced, and the new ones get
    // it before OpenEditor, so the editor's menus reach keeper.
    services->SetRootControl(nullptr);
    keeper = MakeRef<TMenuKeepingServices>();
    services = TRef<test::TFakeFormServices>::Share(keeper.Get());
    services->SetRootControl(tree->Root);
    OpenEditor(false, false);
    // The commands act on the selected object, so a film that is missing, of another kind or not
    // selected stops the test here.
    ASSERT_NE(Film(), nullptr);
    ASSERT_EQ(Film()->Kind, kKindVideo);
    editor->Panes->SelectOnly(Film());
    ASSERT_EQ(editor->GetSelectedObject(), Film());
    VideoTimesModalHook = &RunCommandTimes;
    ChromakeyModalHook = &RunCommandChroma;
  }
  // gtest calls this even when SetUp stopped early, for example because the film could not be
  // made, so the tree may not exist yet.
  void TearDown() override {
    VideoTimesModalHook = nullptr;
    ChromakeyModalHook = nullptr;
    gCommandTimes = nullptr;
    gCommandChroma = nullptr;
    keeper.Reset();
    if (tree) CloseTree();
    FinalizeVclHostForms();
    FreeDeferredControls();
    test::ControlsTest::TearDown();
  }
  // Looked up by name on each call, so no pointer is kept across an undo or a change of source
  // that may rebuild the view's objects.
  TSlmObjectProps* Film() { return editor->View->FindObjectProps(u"Film"); }
  TIniObject* FilmNode(int32_t slide) {
    return project->GetSlides()->GetItem(slide)->GetRootObject()->FirstObject();
  }

  test::TempDir dir;
  std::string clip;
  TSlmUndo* undo = nullptr;
  TRef<TMenuKeepingServices> keeper;
};

TEST_F(VideoCommands, TheCommandsNeedASelectedVideo) {
  // Each round ends by selecting the film again, since the next command starts with the check that
  // it is enabled.
  for (int32_t command : {kCmdVideoTimes, kCmdChromaKey, kCmdVideoClips}) {
    uint8_t check = 0;
    EXPECT_TRUE(editor->GetCommandState(command, check)) << command;
    editor->Panes->ClearSelection();
    EXPECT_FALSE(editor->GetCommandState(command, check)) << command;
    editor->Panes->SelectOnly(Film());
  }
}

TEST_F(VideoCommands, AConfirmedTimesDialogIsOneUndoStateACancelledOneLeavesNothing) {
  // Counts the runs of the action. Without it a dialog that never opened would skip the checks
  // inside the lambda unnoticed.
  int reloads = 0;
  gCommandTimes = [&](TVideoTimesComponent* panel) {
    // The editor holds the edited node only while the dialog is open; after the command it must be
    // null again.
    EXPECT_EQ(editor->EditedVideo, FilmNode(0));
    panel->StartEdit->SetValue(1000);
    // The view shows the change while the dialog is open.
    ++reloads;
    EXPECT_EQ(Narrow(KeyText(FilmNode(0), u"StartVideoTime")), "1000");
    return true;
  };
  EXPECT_TRUE(editor->ExecuteCommand(kCmdVideoTimes));
  EXPECT_EQ(editor->EditedVideo, nullptr);
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(Narrow(KeyText(FilmNode(0), u"StartVideoTime")), "1000");
  EXPECT_TRUE(source->CanUndoRedo(false)) << "the confirmed change is no undo state";
  // Takes back the one state of the dialog. The start key was not there before, so it has to read
  // as empty and not as 0.
  source->UndoRedo(false, false);
  EXPECT_EQ(KeyText(FilmNode(0), u"StartVideoTime"), u"");

  editor->Panes->SelectOnly(Film());
  gCommandTimes = [&](TVideoTimesComponent* panel) {
    panel->EndEdit->SetValue(2000);
    return false;
  };
  // True also for a cancelled dialog: the result says that the command was handled, not that
  // something changed.
  EXPECT_TRUE(editor->ExecuteCommand(kCmdVideoTimes));
  EXPECT_EQ(Narrow(KeyText(FilmNode(0), u"Duration")), "4000");
  EXPECT_EQ(KeyText(FilmNode(0), u"FPSMultiplier"), u"");
  // The only state was undone above, so a cancelled dialog that still committed something would
  // show up here.
  EXPECT_FALSE(source->CanUndoRedo(false));
}

TEST_F(VideoCommands, TheChromaKeyDialogOpensAtTheViewsTime) {
  editor->MoveToTime(2000);
  // Starts at -1, a value the preview cannot take from the view, so a dialog that never ran fails
  // the comparison below.
  double opened = -1;
  gCommandChroma = [&](TChromakeyComponent* panel) {
    opened = panel->PreviewPosition;
    panel->ColourPicked(0x00FF00);
    return true;
  };
  EXPECT_TRUE(editor->ExecuteCommand(kCmdChromaKey));
  // The film has no start times and no speed of its own, so slide time and video time are the same
  // here.
  EXPECT_EQ(opened, 2000);
  EXPECT_EQ(Narrow(KeyText(FilmNode(0), u"Chromakey")).substr(0, 6), "0.5847");
}

TEST_F(VideoCommands, TheClipsMenuLinksUnlinksAndMakesMasters) {
  EXPECT_TRUE(editor->ExecuteCommand(kCmdVideoClips));
  ASSERT_TRUE(keeper->Menu);
  EXPECT_EQ(keeper->Menu->Name(), u"clips");
  ASSERT_EQ(keeper->Menu->Count(), 3) << "unlink, master, separator; no clip yet";
  keeper->Menu->ChooseItem(1);  // "+": a clip made from the film, its master
  // Dropping the menu lets the next check for one prove that a new menu popped up.
  keeper->Menu.Reset();
  std::u16string caption;
  EXPECT_EQ(GetVideoClipState(project.Get(), FilmNode(0), caption), kClipMaster);
  EXPECT_EQ(Narrow(caption), "clip");
  EXPECT_TRUE(source->CanUndoRedo(false));

  // On the second slide the film links to that clip through its menu entry.
  editor->SetSource(nullptr);
  // The editor has let go of the old source by now, so replacing the reference cannot leave it
  // with a source that is gone. Index 1 is the second slide, where Film finds that slide's copy.
  source = MakeRef<TSlmProjectEditorSrc>(project.Get(), 1);
  editor->SetSource(source.Get());
  editor->Panes->SelectOnly(Film());
  EXPECT_TRUE(editor->ExecuteCommand(kCmdVideoClips));
  ASSERT_TRUE(keeper->Menu);
  // The three fixed entries as before, plus the clip just made, which comes after them at index 3.
  ASSERT_EQ(keeper->Menu->Count(), 4);
  EXPECT_EQ(keeper->Menu->Item(3).Key, "clip");
  keeper->Menu->ChooseItem(3);
  keeper->Menu.Reset();
  EXPECT_EQ(GetVideoClipState(project.Get(), FilmNode(1), caption), kClipLinked);

  // Started from a property-list button, the menu pops up below it.
  auto* list = dynamic_cast<TSlmObjectPropList*>(editor->Panes->PropList);
  ASSERT_NE(list, nullptr);
  list->CommandButton = editor->ZoomBox;  // stands for the clicked button
  EXPECT_TRUE(editor->ExecuteCommand(kCmdVideoClips));
  list->CommandButton = nullptr;
  TPoint below;
  // The expected point is the button's lower left corner in screen coordinates, worked out apart
  // from the command.
  editor->ZoomBox->ClientToScreen(0, editor->ZoomBox->Height(), below);
  EXPECT_EQ(keeper->Shown.X, below.X);
  EXPECT_EQ(keeper->Shown.Y, below.Y);
  // Rules out a match of two points that are both still zero.
  EXPECT_GT(below.Y, 0);
}

// The selected video's trim button carries its caption, the one its row names.
TEST_F(VideoCommands, TheTrimButtonOfASelectedVideoShowsItsCaption) {
  auto* list = dynamic_cast<TSlmObjectPropList*>(editor->Panes->PropList);
  ASSERT_NE(list, nullptr);
  TSimplePropHelper* trim = nullptr;
  // The row is found by its untranslated caption key, so the search does not depend on the
  // language.
  for (TSimplePropHelper* row : list->Rows)
    if (row->Row->Caption == u":Button_AdjustTimeRange") trim = row;
  ASSERT_NE(trim, nullptr);
  // The row must also be shown, which depends on the film being selected in SetUp.
  ASSERT_TRUE(trim->IsShown());
  auto* button = dynamic_cast<TFrameButton*>(PropControl(trim->ValueCell));
  ASSERT_NE(button, nullptr);
  // Compares with the translated text and not with the key, so a button left empty or showing the
  // raw key fails wherever a translation exists.
  EXPECT_EQ(Narrow(button->Caption()->Text), Narrow(TranslatePropCaption(u":Button_AdjustTimeRange")));
}

}  // namespace
}  // namespace slm
