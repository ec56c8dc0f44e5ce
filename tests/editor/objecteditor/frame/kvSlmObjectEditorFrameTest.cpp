/*
 * Runs objects editor frames through their whole life with a scripted step in place of the user's
 * modal session, then checks what the editor showed and what was left in the program settings. The
 * fixture supplies fresh settings and an opener window; its frame builder swaps the modal loop for
 * a callback that runs while the window is visible. Settings must be stored before a frame is
 * made, and a slide given to a frame reaches its editor only at the next refresh tick, which the
 * tests call by hand.
 */
#include "editor/objecteditor/frame/kvSlmObjectEditorFrame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DialogTestSupport.h"
#include "document/DocumentTestSupport.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/timing/SlmEditorGrid.h"
#include "document/undo/SlmUndo.h"
#include "editor/objecteditor/ObjectEditorTestSupport.h"
#include "editor/objecteditor/data/kvSlmObjectEditorTypes.h"
#include "editor/objecteditor/editor/kvSlmObjectEditor.h"
#include "editor/objecteditor/view/kvSlmSlideView3D.h"
#include "engine/viewer/ViewerTestSupport.h"
#include "foundation/documents/kvIni.h"
#include "render/device/kxScreen.h"
#include "render/drawer/DrawerTestSupport.h"
#include "toolkit/edits/kvFrameEdit.h"

namespace slm {
namespace {

using test::Narrow;

// Objects editor frames in real host windows (SDL), over fresh program settings.
class EditorFrames : public test::DialogsTest {
 protected:
  // Render services and fresh settings come first, so each test starts from defaults and the
  // frames made later find both in place.
  void SetUp() override {
    test::DialogsTest::SetUp();
    InstallRenderServices();
    Program = test::ResetProgram();
    Owner = TRef<TFormServices>::Adopt(CreateHostForm(kHostSizeable));
    ASSERT_TRUE(Owner);
    Owner->SetBounds(TRect{100, 80, 900, 680});
  }
  // The opener is released before the base class tears down what it was created on.
  void TearDown() override {
    Owner = nullptr;
    test::DialogsTest::TearDown();
  }
  // A frame whose modal run is the step (the window is shown meanwhile).
  TSlmObjectEditorFrame* NewFrame(TRef<TFormServices>& services, std::function<void(TSlmObjectEditorFrame*)> step) {
    // The caller's reference owns the form, so it has to stay in scope as long as the frame is
    // used. The tests read frame and editor fields after Execute, which relies on this.
    TFormServices* made = nullptr;
    TSlmObjectEditorFrame* frame = CreateObjectEditorFrame(Program, true, made);
    services = TRef<TFormServices>::Adopt(made);
    EXPECT_NE(frame, nullptr);
    if (frame == nullptr) return nullptr;
    // The closure is stored in the frame and takes the services as a plain pointer, adding no
    // reference of its own. A null step just shows and hides the window, which is enough to make
    // the frame load and store its settings.
    frame->RunModal = [frame, step, s = services.Get()](TFormServices*) {
      s->SetVisible(true);
      if (step) step(frame);
      s->SetVisible(false);
      return true;
    };
    return frame;
  }
  std::u16string Setting(const std::u16string& path) { return Program->GetString(path); }

  test::TViewerDeviceInstall Devices;
  TSlmProgram* Program = nullptr;
  TRef<TFormServices> Owner;
};

TEST_F(EditorFrames, AFreshSettingsFileGivesAYellowHiddenGridAndTheDefaults) {
  TRef<TFormServices> services;
  TSlmObjectEditorFrame* frame = NewFrame(services, nullptr);
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->Execute(Owner.Get(), nullptr));
  TSlideView3D* view = frame->Editor->View;
  // Colours are alpha, red, green, blue from the high byte down: full red and green with no blue
  // is opaque yellow.
  EXPECT_EQ(view->Grid.Color, 0xFFFFFF00u);
  EXPECT_EQ(view->Grid.Color2, 0xFFFF8040u);
  EXPECT_FALSE(view->GridVisible);
  EXPECT_EQ(frame->Editor->TimelineHeight, 200);
  EXPECT_EQ(frame->Editor->PropsWidth, 300);
  EXPECT_EQ(frame->Editor->PropListHeight, 400);
  EXPECT_TRUE(frame->Editor->HideSelectionOnDragging);
  EXPECT_FALSE(frame->Editor->SafeZone);
  // What was stored reads back yellow.
  TEditorGridSettings grid;
  // Reading into a separate structure checks the stored text itself, not the values the view still
  // holds.
  ReadGridSettings(Program, grid);
  EXPECT_EQ(grid.Color, 0xFFFFFF00u);
  EXPECT_EQ(Narrow(Setting(u":ObjectEditor:HideSelctionOnDraging")), "1");
}

TEST_F(EditorFrames, SettingsRoundTripThroughTheEditor) {
  struct Case {
    const char16_t* Path;
    const char* Value;
  };
  // Several values differ from the defaults on purpose, such as a timeline height of 150 against
  // 200 and a properties width of 350 against 300. A setting dropped on loading would be written
  // back as its default and fail the final comparison.
  const Case cases[] = {
      {u":ObjectEditor:Grid_Enabled", "1"},      {u":ObjectEditor:Grid_Cell", "25"},
      {u":ObjectEditor:Grid_OffsetX", "10"},     {u":ObjectEditor:Grid_Magnetism", "0"},
      {u":ObjectEditor:Grid_HorCellNumber", "4"}, {u":ObjectEditor:IgnoreNonSelected", "1"},
      {u":ObjectEditor:HideSelctionOnDraging", "0"}, {u":ObjectEditor:SafeTVZone", "1"},
      {u":ObjectEditor:GlobalKFTime", "0"},      {u":ObjectEditor:ActiveTab", "0"},
      {u":ObjectEditor:PropModes", "0,2,0,1,1"}, {u":ObjectEditor:ShadowPos", "5,6,300,200"},
      {u":ObjectEditor:TimelineH", "150"},       {u":ObjectEditor:PropsW", "350"},
      {u":ObjectEditor:PropsDiv", "250"},        {u":ObjectEditor:KFScale", "120"},
      {u":ObjectEditor:Scale", "50%"},
  };
  for (const Case& c : cases) Program->SetString(c.Path, UTF8ToWide(c.Value));
  TRef<TFormServices> services;
  TSlmObjectEditorFrame* frame = NewFrame(services, [](TSlmObjectEditorFrame* f) {
    // What the editor shows while open.
    EXPECT_TRUE(f->Editor->View->GridVisible);
    EXPECT_EQ(f->Editor->View->Grid.CellSize, 25);
    EXPECT_EQ(f->Editor->View->Grid.Magnetism, 0);
    EXPECT_TRUE(f->Editor->IgnoreNonSelected);
    EXPECT_TRUE(f->Editor->View->SafeFrame);
    EXPECT_EQ(f->Editor->PropsWidth, 350);
    EXPECT_NEAR(f->Editor->View->GetScale(), 0.5, 1e-6);
    EXPECT_EQ(f->Editor->Panes->GetPropListTab(), 0);
  });
  ASSERT_NE(frame, nullptr);
  frame->Execute(Owner.Get(), nullptr);
  // The comparison is on text, so the format has to survive too: the scale is 0.5 in the view but
  // must return as "50%", and the lists keep their commas.
  for (const Case& c : cases) EXPECT_EQ(Narrow(Setting(c.Path)), c.Value) << Narrow(c.Path);
  // A stored cell count of 0 reads as 1.
  Program->SetString(u":ObjectEditor:Grid_HorCellNumber", u"0");
  TRef<TFormServices> again;
  frame = NewFrame(again, [](TSlmObjectEditorFrame* f) { EXPECT_EQ(f->Editor->View->Grid.HorCellNumber, 1); });
  frame->Execute(Owner.Get(), nullptr);
  // The corrected count is also written back, so the 0 doesn't stay in the settings.
  EXPECT_EQ(Narrow(Setting(u":ObjectEditor:Grid_HorCellNumber")), "1");
}

TEST_F(EditorFrames, PlacementIsKeptRelativeToTheOpenerAndEmptyOverIt) {
  TRect opener;
  // The bounds are read back from the window instead of reusing the fixture's rectangle, so the
  // checks compare with where it really stands.
  Owner->GetBounds(opener);
  // First run: the editor opens over the unmoved opener and keeps no placement.
  TRef<TFormServices> first;
  TRect shown;
  TSlmObjectEditorFrame* frame = NewFrame(first, [&](TSlmObjectEditorFrame* f) { f->Services()->GetBounds(shown); });
  ASSERT_NE(frame, nullptr);
  frame->Execute(Owner.Get(), nullptr);
  EXPECT_EQ(shown.Left, opener.Left);
  EXPECT_EQ(shown.Top, opener.Top);
  EXPECT_EQ(shown.Right, opener.Right);
  EXPECT_EQ(shown.Bottom, opener.Bottom);
  EXPECT_EQ(Narrow(Setting(u":ObjectEditor:Pos")), "");
  // Second run: the user moves and sizes it; the placement is kept.
  const TRect moved{200, 150, 840, 630};
  // The new rectangle is 640 by 480 where the opener was asked for 800 by 600, so both position
  // and size have to be kept.
  TRef<TFormServices> second;
  frame = NewFrame(second, [&](TSlmObjectEditorFrame* f) { f->Services()->SetBounds(moved); });
  frame->Execute(Owner.Get(), nullptr);
  EXPECT_NE(Narrow(Setting(u":ObjectEditor:Pos")), "");
  // Third run: it opens where it was left.
  TRef<TFormServices> third;
  // The opener hasn't moved between the runs, so a placement kept relative to it must give the
  // same screen rectangle again.
  frame = NewFrame(third, [&](TSlmObjectEditorFrame* f) { f->Services()->GetBounds(shown); });
  frame->Execute(Owner.Get(), nullptr);
  EXPECT_EQ(shown.Left, moved.Left);
  EXPECT_EQ(shown.Top, moved.Top);
  EXPECT_EQ(shown.Right, moved.Right);
  EXPECT_EQ(shown.Bottom, moved.Bottom);
}

TEST_F(EditorFrames, SlidesBindAtTheFirstTickAndSteppingKeepsTheOpeningUndoState) {
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({3000, 3000, 3000}));
  TSlmUndo* undo = InstallSlmUndo(project.Get());
  ASSERT_NE(undo, nullptr);
  TRef<TFormServices> services;
  TSlmObjectEditorFrame* frame = NewFrame(services, nullptr);
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->SetSlide(project.Get(), 0));
  // Bound before the first refresh tick: the editor gets the slide at that tick, not earlier.
  EXPECT_TRUE(frame->LoadDeferred);
  EXPECT_EQ(frame->Editor->Source, nullptr);
  // The tick is called directly, so the deferred binding happens at a known point without waiting
  // for a timer.
  frame->RefreshTick();
  EXPECT_FALSE(frame->LoadDeferred);
  EXPECT_EQ(frame->Editor->Source, frame->Source);
  // Taken before any edit; it is the state that undoing everything must reach, whichever slide is
  // bound by then.
  const int32_t opened = frame->Source->StateAtOpen;

  // An edit on slide 1, then on slide 2: undoing all from slide 2 goes back to the opening.
  project->GetSlides()->GetItem(0)->GetRootObject()->FindOrAddKey(u"Mark")->SetValue(u"one");
  frame->Source->Commit(0);
  frame->StepSlide(true);
  EXPECT_EQ(frame->Source->GetSlideIndex(), 1);
  EXPECT_EQ(frame->Editor->Source, frame->Source);
  // The opening state is carried over to the next slide. If stepping took a new one, undoing all
  // from slide 2 would stop after the edit on slide 1.
  EXPECT_EQ(frame->Source->StateAtOpen, opened);
  project->GetSlides()->GetItem(1)->GetRootObject()->FindOrAddKey(u"Mark")->SetValue(u"two");
  frame->Source->Commit(0);
  EXPECT_TRUE(frame->Source->UndoRedo(false, true));
  EXPECT_EQ(undo->GetCurrentState(), opened);
  // Slide 1 isn't the bound slide here, yet its mark is gone too: the one call took back both
  // commits.
  EXPECT_EQ(Narrow(ReadString(project->GetSlides()->GetItem(0)->GetRootObject(), u"Mark", u"")), "");

  // Stepping stops at the ends.
  frame->StepSlide(true);
  // The index is already 2, the last of three, so this second step changes nothing; the three
  // steps back then go 1, 0, 0.
  frame->StepSlide(true);
  EXPECT_EQ(frame->Source->GetSlideIndex(), 2);
  frame->StepSlide(false);
  frame->StepSlide(false);
  frame->StepSlide(false);
  EXPECT_EQ(frame->Source->GetSlideIndex(), 0);
  // An index outside the slides leaves the frame without a source.
  EXPECT_FALSE(frame->SetSlide(project.Get(), 3));
  // A failed call drops the earlier source instead of keeping it, and the editor lets go at once,
  // without waiting for a tick.
  EXPECT_EQ(frame->Source, nullptr);
  EXPECT_EQ(frame->Editor->Source, nullptr);
  frame->StepSlide(true);
  EXPECT_EQ(frame->Source, nullptr);
}

TEST_F(EditorFrames, TheFrameIsCurrentWhileItRuns) {
  TRef<TFormServices> services;
  TSlmObjectEditorFrame* seen = nullptr;
  TSlmObjectEditorFrame* frame = NewFrame(services, [&](TSlmObjectEditorFrame*) { seen = CurrentObjectEditorFrame(); });
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(CurrentObjectEditorFrame(), nullptr);
  frame->Execute(Owner.Get(), nullptr);
  EXPECT_EQ(seen, frame);
  // The current frame lasts only for the run, while the process-wide created flag checked next
  // stays set afterwards.
  EXPECT_EQ(CurrentObjectEditorFrame(), nullptr);
  EXPECT_TRUE(ObjectEditorProcessState().FrameCreated);
}

TEST_F(EditorFrames, AFullScreenShowIsEditedOnTheMonitorsProportions) {
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({3000}));
  InstallSlmUndo(project.Get());
  project->SetInt(u"::opt_scr_width", 1920);
  project->SetInt(u"::opt_scr_height", 1080);
  project->SetInt(u"::opt_scr_full", 1);
  TPoint shown;
  TRef<TFormServices> services;
  TSlmObjectEditorFrame* frame = NewFrame(services, [&](TSlmObjectEditorFrame* f) {
    // The slide was set before the run and is still waiting, so the show size is read only after
    // this tick has bound it.
    f->RefreshTick();
    shown = f->Editor->View->HostItem->ShowSize;
  });
  ASSERT_NE(frame, nullptr);
  frame->SetSlide(project.Get(), 0);
  frame->Execute(Owner.Get(), nullptr);
  // The whole monitor's proportions and size: min(monitor / show) per axis.
  const TPoint monitor = kxscreen::GetScreen()->GetPrimarySize();
  // The smaller ratio keeps the show inside the monitor on both axes. On 1280 by 1024 the ratios
  // are about 0.667 and 0.948, so 0.667 gives 1280 by 720.
  const double ratio = std::min(monitor.X / 1920.0, monitor.Y / 1080.0);
  EXPECT_EQ(shown.X, static_cast<int32_t>(std::nearbyint(1920 * ratio)));
  EXPECT_EQ(shown.Y, static_cast<int32_t>(std::nearbyint(1080 * ratio)));
  // The literal sizes hold for this monitor only; on others the computed ratio is the whole check.
  if (monitor.X == 1280 && monitor.Y == 1024) {
    EXPECT_EQ(shown.X, 1280);
    EXPECT_EQ(shown.Y, 720);
  }
}

}  // namespace
}  // namespace slm
