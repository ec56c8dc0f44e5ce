// The keyframe timeline of the objects editor in a real X11 window, driven by xdotool: a click in
// a row's time area moves the cursor there, the add button puts a keyframe at the cursor, and a
// mark dragged to within two pixels of the transition's end lands on it and is labelled " +". The
// shot of the editor with its timeline goes to the build tree (objecteditor/key_timeline.png).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/controls/hosts/VirtDrawBox.h"
#include "editor/controls/vcl/vclFrameDrawDevice.h"
#include "editor/objecteditor/editor/kvSlmObjectEditor.h"
#include "editor/objecteditor/keytimeline/kvSlmSlideTimeline.h"
#include "editor/objecteditor/tree/kvSlmObjectsTree.h"
#include "editor/objecteditor/view/kvSlmSlideView3D.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "render/drawer/DrawerTestSupport.h"
#include "slide/objects/kvSlmObjectProps.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/popups/kvFrameMediaControls.h"

namespace slm {
namespace {

namespace p = platform;

constexpr TRect kTimelineFormBounds{40, 40, 1140, 800};

// Runs the action once, at the first event it hears.
class TOnceOnEvent : public TEventHandler {
 public:
  std::function<void()> Action;
  void HandleEvent(TObject*, int32_t, void*) override {
    if (auto action = std::exchange(Action, nullptr)) action();
  }
};

void AddTimedBox(TIniObject* root, const char16_t* name, const char16_t* colour, const char16_t* position,
                 const std::vector<int>& times) {
  TIniObject* box = TIniObject::Create(root, name, u"Box");
  box->WriteString(u"Size", u"400,300");
  box->WriteString(u"Color1", colour);
  int n = 0;
  for (int t : times) {
    TIniObject* key = TIniObject::Create(box, (u"KeyPoint" + IntToStrW(++n)).c_str(), u"KeyPoint");
    key->WriteString(u"Time", IntToStrW(t));
    key->WriteString(u"Position", position);
    key->WriteString(u"ScaleX", u"30");
    key->WriteString(u"ScaleY", u"30");
  }
}

class TimelineInX11Window : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    SLM_REQUIRE(test::HaveTools({"Xvfb", "xdotool", "xwd", "convert"}), "Xvfb, xdotool, xwd or ImageMagick missing");
  }
  void TearDown() override {
    if (editor) editor->SetSource(nullptr);
    if (box) box->Free();
    if (form) form->Free();
    FreeDeferredControls();
    UninstallVclFrameDrawDevice();
    session.Stop();
    source.Reset();
    project.Reset();
    test::ControlsTest::TearDown();
  }
  // The red box keyed at 0 and 4 s, the blue one at 2.6 and 8 s, in the editor on the screen.
  void Open() {
    ASSERT_TRUE(session.Start("1280x1024"));
    InstallRenderServices();
    ASSERT_TRUE(session.StartWindows());
    p::TSdlWindowHost* host = session.Host();
    InstallVclFrameDrawDevice();
    test::ResetProgram();
    project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({12000, 3000}));
    project->GetSlides()->GetItem(0)->SetScaleMode(0);
    TIniObject* root = project->GetSlides()->GetItem(0)->GetRootObject();
    AddTimedBox(root, u"Red", u"#E04030", u"-20,0", {0, 4000});
    AddTimedBox(root, u"Blue", u"#3060E0", u"20,10", {2600, 8000});
    undo = InstallSlmUndo(project.Get());
    source = MakeRef<TSlmProjectEditorSrc>(project.Get(), 0);
    source->GetSlideTimes(0, times);
    ASSERT_GT(times.TransitionIn, 0);
    host->OpenGLWindows = true;
    form = New<TVclForm>();
    form->SetCaption(u"Slidemill objects editor");
    form->SetBorderStyle(0);
    form->SetBounds(kTimelineFormBounds);
    box = New<TVirtDrawBox>();
    box->CreateHandle(form->Handle());
    box->SetBounds(TRect{0, 0, 1100, 760});
    editor = CreateObjectEditor(box->RootControl(), false, false);
    editor->SetProject(project.Get());
    editor->SetSource(source.Get());
    form->Show();
    host->OpenGLWindows = false;
    p::SetActiveWindow(form->Handle());
    ASSERT_TRUE(PumpUntil([&] { return host->Presents() > 0 && box->Paints > 0 && editor->Loaded; }))
        << "the editor never showed";
  }
  template <class F>
  bool PumpUntil(F done) {
    return test::PumpXUntil(app, done);
  }
  TObjectLine* Row(const char16_t* name) {
    for (TObjectLine* row : editor->Panes->SlideTimeline->Rows)
      if (row->Object != nullptr && row->Object->Name.ToWide() == name) return row;
    return nullptr;
  }
  std::vector<double> Times(const char16_t* name) {
    std::vector<double> result;
    for (TSlmKeyFrame* k : editor->View->FindObjectProps(name)->KeyFrames) result.push_back(k->Time);
    return result;
  }
  TPoint ScreenOf(TFrameControl* control, int32_t x, int32_t y) {
    TPoint at;
    control->ClientToScreen(x, y, at);
    return at;
  }

  test::TXSession session;
  TVclForm* form = nullptr;
  TVirtDrawBox* box = nullptr;
  TRef<TSlmProject> project;
  TRef<TSlmProjectEditorSrc> source;
  TSlmObjectEditor* editor = nullptr;
  TSlmUndo* undo = nullptr;
  TEditorSlideTimes times;
};

TEST_F(TimelineInX11Window, AClickMovesTheCursorTheAddButtonAddsAndADragSnapsToTheTransitionEnd) {
  if (test::RunInXSessions({""})) return;
  ASSERT_NO_FATAL_FAILURE(Open());
  TSlideTimeline* timeline = editor->Panes->SlideTimeline;
  editor->Panes->SetSelection({editor->View->FindObjectProps(u"Red"), editor->View->FindObjectProps(u"Blue")});
  ASSERT_EQ(timeline->Rows.size(), 2u);
  ASSERT_NE(Row(u"Red"), nullptr);

  // A click in the red box's row at 6 s: the cursor goes there and the row becomes the current one.
  const TPoint at6 = ScreenOf(Row(u"Red"), timeline->TimeToX(6000), timeline->Theme->RowHeight / 2);
  ASSERT_TRUE(test::MovePointerTo(app, at6));
  ASSERT_TRUE(test::Xdo({"click", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return std::fabs(timeline->TrackPos - 6000) < 40 && Row(u"Red")->Active; }))
      << "the click never moved the cursor; it is at " << timeline->TrackPos;
  const double cursor = timeline->TrackPos;

  // The add button (the last of the strip) puts the red box's keyframe there: one undo state.
  const int32_t state = undo->GetCurrentState();
  TFrameMediaButton* add = timeline->Buttons[5];
  ASSERT_EQ(add->Name, "4");
  ASSERT_TRUE(test::MovePointerTo(app, ScreenOf(add, add->Width() / 2, add->Height() / 2)));
  ASSERT_TRUE(test::Xdo({"click", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return Times(u"Red").size() == 3; })) << "the add button added nothing";
  EXPECT_DOUBLE_EQ(Times(u"Red")[2], std::nearbyint(cursor));
  EXPECT_EQ(undo->GetCurrentState(), state + 1);

  // The blue box's first mark dragged to two pixels right of the transition's end lands on it.
  TObjectLine* blue = Row(u"Blue");
  ASSERT_NE(blue, nullptr);
  TKeyFrameMark* mark = blue->Marks[0];
  const TPoint from = ScreenOf(mark, mark->Width() / 2, mark->Height() / 2);
  const TPoint to = ScreenOf(blue, timeline->TimeToX(times.TransitionIn) + 2, timeline->Theme->RowHeight / 2);
  ASSERT_TRUE(test::MovePointerTo(app, from));
  ASSERT_TRUE(test::Xdo({"mousedown", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return timeline->PressedMark == mark; })) << "the press never reached the mark";
  ASSERT_TRUE(test::MovePointerInSteps(app, from, to, 6));
  ASSERT_TRUE(PumpUntil([&] { return mark->Dragging && std::fabs(mark->Time() - times.TransitionIn) < 0.5; }))
      << "the mark never snapped; it is at " << mark->Time();
  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return Times(u"Blue")[0] == times.TransitionIn && timeline->PressedMark == nullptr; }));
  EXPECT_EQ(undo->GetCurrentState(), state + 2);
  TSlmKeyFrame* snapped = editor->View->FindObjectProps(u"Blue")->KeyFrames[0];
  EXPECT_EQ(snapped->Node->ReadString(u"Origin", u""), u"PrevEffectEnd");
  ASSERT_NE(Row(u"Blue"), nullptr);
  const std::u16string label = Row(u"Blue")->Marks[0]->Label->Caption;
  EXPECT_TRUE(label.size() > 2 && label.substr(label.size() - 2) == u" +");
  ASSERT_TRUE(PumpUntil([&] { return !box->PaintPending(); }));

  test::Picture shot;
  const TRect area = kTimelineFormBounds;
  ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(area)).Pixels.empty(); }));
  test::WritePng(test::ActualPicturePath("objecteditor", "key_timeline.png"), shot);
}

// A mark dragged and let go whose commit takes its row away (its object left the selection as the
// change went out): the row and the mark are freed once, when the release's message has ended.
TEST_F(TimelineInX11Window, AMarkWhoseRowGoesWithTheCommitOfItsReleaseIsFreedOnce) {
  if (test::RunInXSessions({""})) return;
  ASSERT_NO_FATAL_FAILURE(Open());
  TSlideTimeline* timeline = editor->Panes->SlideTimeline;
  TSlmObjectProps* red = editor->View->FindObjectProps(u"Red");
  editor->Panes->SetSelection({red, editor->View->FindObjectProps(u"Blue")});
  ASSERT_EQ(timeline->Rows.size(), 2u);
  ASSERT_TRUE(PumpUntil([&] { return !box->PaintPending(); }));
  // The rows go from the last: its first mark is dragged.
  TObjectLine* dragged = timeline->Rows.back();
  const std::u16string name = dragged->Object->Name.ToWide();
  const std::u16string other = timeline->Rows.front()->Object->Name.ToWide();
  const double first = Times(name.c_str())[0];
  TKeyFrameMark* mark = dragged->Marks[0];
  const TPoint from = ScreenOf(mark, mark->Width() / 2, mark->Height() / 2);
  const TPoint to{from.X + 60, from.Y};
  ASSERT_TRUE(test::MovePointerTo(app, from));
  ASSERT_TRUE(test::Xdo({"mousedown", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return timeline->PressedMark == mark; })) << "the press never reached the mark";
  ASSERT_TRUE(test::MovePointerInSteps(app, from, to, 6));
  ASSERT_TRUE(PumpUntil([&] { return mark->Dragging && mark->Time() > first; })) << "the mark was not dragged";
  // The tree tells of its reload from the committed slide: the dragged row's object leaves it.
  auto leave = MakeRef<TOnceOnEvent>();
  leave->Action = [&] { editor->Panes->SetSelection({editor->View->FindObjectProps(other)}); };
  TEvents* treeEvents = editor->Panes->ObjectTree->List->Events();
  treeEvents->AddHandler(kCtlChange, leave.Get());
  const int32_t state = undo->GetCurrentState();
  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  const bool committed = PumpUntil([&] { return undo->GetCurrentState() == state + 1 && leave->Action == nullptr; });
  treeEvents->DetachHandler(leave.Get());
  ASSERT_TRUE(committed) << "the release was not written";
  ASSERT_TRUE(PumpUntil([&] { return DeferredControlCount() == 0 && timeline->PressedMark == nullptr; }));
  ASSERT_EQ(timeline->Rows.size(), 1u);
  EXPECT_EQ(timeline->Rows[0]->ObjectId, editor->View->FindObjectProps(other)->GUID.ToWide());
  EXPECT_GT(Times(name.c_str())[0], first) << "the keyframe kept its new time";
  // The remaining row still takes a click in its time area.
  const TPoint at6 = ScreenOf(timeline->Rows[0], timeline->TimeToX(6000), timeline->Theme->RowHeight / 2);
  ASSERT_TRUE(test::MovePointerTo(app, at6));
  ASSERT_TRUE(test::Xdo({"click", "1"}));
  EXPECT_TRUE(PumpUntil([&] { return std::fabs(timeline->TrackPos - 6000) < 40; }))
      << "the click never moved the cursor; it is at " << timeline->TrackPos;
}

}  // namespace
}  // namespace slm
