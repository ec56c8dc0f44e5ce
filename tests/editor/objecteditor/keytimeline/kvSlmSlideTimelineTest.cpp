// The keyframe timeline inside the objects editor on a real project drawn off screen: the time axis
// and its widening by keyframes outside the slide, where added keyframes go, jumps between
// keyframes, deleting that keeps one keyframe, mark drags that snap to the slide's landmarks and
// record their origin, one undo state per repeated property edit, and playing at the slide's end.
#include "editor/objecteditor/keytimeline/kvSlmSlideTimeline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/objecteditor/ObjectEditorTestSupport.h"
#include "editor/objecteditor/editor/EditorOnTree.h"
#include "editor/objecteditor/editor/kvSlmObjectEditor.h"
#include "editor/objecteditor/proplist/kvSlmObjectPropList.h"
#include "editor/objecteditor/tree/kvSlmObjectsTree.h"
#include "editor/objecteditor/view/kvSlmSlideView3D.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "slide/objects/kvSlmObjectProps.h"
#include "support/FileTestSupport.h"
#include "toolkit/controls/kvCommFrameControls.h"

namespace slm {
namespace {

using test::Narrow;

// A box with keyframes at the given times (ms from the slide's begin).
void AddKeyedBox(TIniList* root, const char16_t* name, const std::vector<int>& times) {
  TIniObject* box = TIniObject::Create(root, name, u"Box");
  box->WriteString(u"Size", u"400,300");
  int n = 0;
  for (int t : times) {
    TIniObject* key = TIniObject::Create(box, (u"KeyPoint" + std::u16string(1, char16_t(u'1' + n++))).c_str(), u"KeyPoint");
    key->WriteString(u"Time", IntToStrW(t));
    key->WriteString(u"Position", u"0,0");
  }
}

class KeyTimeline : public test::EditorOnTree {
 protected:
  // scaleMode: keyframe times follow the slide's times instead of keeping to landmarks.
  void Open(const std::vector<std::pair<const char16_t*, std::vector<int>>>& boxes, int32_t scaleMode = 0) {
    InstallRenderServices();
    test::ResetProgram();
    project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({12000, 3000}));
    project->GetSlides()->GetItem(0)->SetScaleMode(scaleMode);
    TIniObject* root = project->GetSlides()->GetItem(0)->GetRootObject();
    for (const auto& box : boxes) AddKeyedBox(root, box.first, box.second);
    undo = InstallSlmUndo(project.Get());
    PrepareTree();
    OpenEditor(false, false);
    timeline = editor->Panes->SlideTimeline;
    ASSERT_NE(timeline, nullptr);
    source->GetSlideTimes(0, times);
  }
  void TearDown() override {
    if (project) CloseTree();
    test::ControlsTest::TearDown();
  }
  void Select(std::vector<const char16_t*> names) {
    std::vector<TSlmObjectProps*> states;
    for (const char16_t* name : names) states.push_back(editor->View->FindObjectProps(name));
    editor->Panes->SetSelection(states);
  }
  // The row of the named object.
  TObjectLine* Row(const char16_t* name) {
    for (TObjectLine* row : timeline->Rows)
      if (row->Object != nullptr && row->Object->Name.ToWide() == name) return row;
    ADD_FAILURE() << "no row for " << Narrow(name);
    return nullptr;
  }
  std::vector<double> Times(const char16_t* name) {
    std::vector<double> result;
    for (TSlmKeyFrame* k : editor->View->FindObjectProps(name)->KeyFrames) result.push_back(k->Time);
    return result;
  }
  // The mark's middle in root coordinates.
  TPoint MarkMiddle(TKeyFrameMark* mark) {
    TPoint at;
    mark->Frame()->GetAbsolutePos(at);
    return TPoint{at.X + mark->Width() / 2, at.Y + mark->Height() / 2};
  }
  // A mouse record on the mark: kind, button, the root point; captured by the left button after
  // the press.
  void MouseOnMark(TKeyFrameMark* mark, uint8_t kind, const TPoint& at, uint8_t shift = 0) {
    TRef<TMouseData> mouse = MakeRef<TMouseData>();
    mouse->Kind = kind;
    mouse->Button = kButtonLeft;
    mouse->Shift = shift;
    mouse->ScreenPt = at;
    TPoint origin;
    mark->Frame()->GetAbsolutePos(origin);
    mouse->LocalPt = TPoint{at.X - origin.X, at.Y - origin.Y};
    mouse->Captured = kind != kMouseDown;
    mouse->CapturedButton = kind != kMouseDown ? kButtonLeft : 0;
    mark->MouseEvent(mouse.Get());
  }
  int32_t TimelineLeft() {
    TPoint at;
    timeline->Frame()->GetAbsolutePos(at);
    return at.X;
  }

  TSlmUndo* undo = nullptr;
  TSlideTimeline* timeline = nullptr;
  TEditorSlideTimes times;
};

TEST_F(KeyTimeline, TheAxisSpansTheSlideAndWidensForKeyFramesOutsideIt) {
  Open({{u"Inside", {0, 3000}}, {u"Early", {-500, 2000}}, {u"Late", {1000, 20000}}});
  ASSERT_GT(times.FullDuration, 0);
  struct Case {
    const char16_t* Name;
    int32_t MinTime;
    int32_t MaxTime;
  };
  const Case cases[] = {
      {u"Inside", 0, times.FullDuration},
      {u"Early", -500, times.FullDuration},
      {u"Late", 0, 20000},
  };
  for (const Case& c : cases) {
    Select({c.Name});
    ASSERT_EQ(timeline->Rows.size(), 1u) << Narrow(c.Name);
    EXPECT_EQ(timeline->MinTime, c.MinTime) << Narrow(c.Name);
    EXPECT_EQ(timeline->MaxTime, c.MaxTime) << Narrow(c.Name);
    // The axis fits the span between the names column and two margins of 64 pixels.
    const double pixels = timeline->Width() - timeline->NamesWidth - 128;
    EXPECT_NEAR(timeline->PixelsPerMs, pixels / (c.MaxTime - c.MinTime + 1), 1e-9) << Narrow(c.Name);
    // The 0 ms line moves right by the time before it.
    EXPECT_EQ(timeline->TimeToX(0),
              timeline->NamesWidth + 64 + static_cast<int32_t>(std::nearbyint(-c.MinTime * timeline->PixelsPerMs)))
        << Narrow(c.Name);
    EXPECT_EQ(timeline->TimeToX(c.MinTime), timeline->NamesWidth + 64) << Narrow(c.Name);
    EXPECT_NEAR(timeline->XToTime(timeline->TimeToX(1500), false), 1500, 1 / timeline->PixelsPerMs) << Narrow(c.Name);
  }
  // Every selected object has its row, each mark at its keyframe's x.
  Select({u"Inside", u"Early", u"Late"});
  ASSERT_EQ(timeline->Rows.size(), 3u);
  EXPECT_EQ(timeline->MinTime, -500);
  EXPECT_EQ(timeline->MaxTime, 20000);
  for (TObjectLine* row : timeline->Rows)
    for (TKeyFrameMark* mark : row->Marks) {
      TPoint at;
      mark->GetPosition(at);
      EXPECT_EQ(at.X + timeline->Theme->MarkWidth / 2, timeline->TimeToX(mark->Time()));
    }
}

TEST_F(KeyTimeline, AddingAKeyFrameGoesToTheCursorOrBetweenItsNeighbours) {
  Open({{u"Box", {0, 4000}}});
  const int32_t full = times.FullDuration;
  struct Case {
    double Cursor;
    double Expected;
  };
  // One after the other on keyframes 0 and 4000.
  const Case cases[] = {
      {2500, 2500},                       // between two keyframes: at the cursor
      {4000, double(full)},               // on the last keyframe before the end: at the slide's end
      {0, 1250},                          // on a keyframe with a next one: halfway to it
      {double(full), double((4000 + full) / 2)},  // on the last one, at the end: halfway from the one before
  };
  Select({u"Box"});
  for (const Case& c : cases) {
    const int32_t state = undo->GetCurrentState();
    timeline->SetTrackPos(c.Cursor);
    std::vector<double> before = Times(u"Box");
    ASSERT_TRUE(editor->ExecuteCommand(150)) << c.Cursor;
    std::vector<double> after = Times(u"Box");
    ASSERT_EQ(after.size(), before.size() + 1) << c.Cursor;
    EXPECT_NE(std::find(after.begin(), after.end(), c.Expected), after.end()) << c.Cursor;
    EXPECT_DOUBLE_EQ(timeline->TrackPos, c.Expected) << c.Cursor;
    EXPECT_EQ(undo->GetCurrentState(), state + 1) << c.Cursor;
    // The row shows the new keyframe as a mark.
    ASSERT_EQ(timeline->Rows.size(), 1u);
    EXPECT_EQ(timeline->Rows[0]->Marks.size(), after.size());
  }
}

TEST_F(KeyTimeline, PreviousAndNextStopAtTheSlidesEndsUnlessKeyFramesLieBeyond) {
  Open({{u"Inner", {1000, 5000}}, {u"Outer", {-300, 20000}}});
  const int32_t full = times.FullDuration;
  struct Case {
    const char16_t* Name;
    double Cursor;
    int32_t Direction;
    double Expected;
  };
  const Case cases[] = {
      {u"Inner", 3000, -1, 1000}, {u"Inner", 3000, 1, 5000},          {u"Inner", 500, -1, 0},
      {u"Inner", 6000, 1, double(full)}, {u"Outer", 5000, -1, -300}, {u"Outer", 5000, 1, 20000},
      {u"Outer", 20000, 1, 20000},
  };
  for (const Case& c : cases) {
    Select({c.Name});
    timeline->SetTrackPos(c.Cursor);
    editor->ExecuteCommand(c.Direction < 0 ? 154 : 155);
    EXPECT_DOUBLE_EQ(timeline->TrackPos, c.Expected) << Narrow(c.Name) << " from " << c.Cursor;
  }
}

TEST_F(KeyTimeline, DeletingEverySelectedKeyFrameKeepsTheFirst) {
  Open({{u"Box", {0, 2000, 4000}}});
  Select({u"Box"});
  ASSERT_EQ(timeline->Rows.size(), 1u);
  for (TKeyFrameMark* mark : timeline->Rows[0]->Marks) mark->SetSelected(true);
  timeline->StoreSelection(true);
  uint8_t check = 0;
  EXPECT_TRUE(editor->GetCommandState(151, check));
  ASSERT_TRUE(editor->ExecuteCommand(151));
  EXPECT_EQ(Times(u"Box"), (std::vector<double>{0}));
  // One keyframe left: nothing more to delete.
  ASSERT_EQ(timeline->Rows[0]->Marks.size(), 1u);
  timeline->Rows[0]->Marks[0]->SetSelected(true);
  EXPECT_FALSE(editor->GetCommandState(151, check));
  EXPECT_FALSE(timeline->DeleteSelectedKeyFrames());
  EXPECT_EQ(Times(u"Box"), (std::vector<double>{0}));
}

TEST_F(KeyTimeline, AMarkDraggedNearALandmarkSnapsOntoItAndTakesItsOrigin) {
  Open({{u"Box", {2000, 6000}}, {u"Other", {3000}}});
  ASSERT_GT(times.TransitionIn, 0);
  struct Case {
    const char* Name;
    double Target;    // the time the mouse is moved to (before snapping)
    int32_t Pixels;   // then this many pixels further right
    double Expected;
    const char16_t* Origin;
    bool Plus;        // the label ends with " +"
  };
  const double in = times.TransitionIn;
  const double outStart = times.FullDuration - times.TransitionOut;
  const Case cases[] = {
      {"two pixels past the transition's end", in, 2, in, u"PrevEffectEnd", true},
      {"three pixels before the transition out", outStart, -3, outStart, u"NextEffectBegin", true},
      {"onto another object's keyframe", 3000, 1, 3000, u"SlideBegin", false},
  };
  for (const Case& c : cases) {
    Select({u"Box", u"Other"});
    ASSERT_EQ(timeline->Rows.size(), 2u) << c.Name;
    TKeyFrameMark* mark = Row(u"Box")->Marks[0];
    const int32_t state = undo->GetCurrentState();
    const TPoint press = MarkMiddle(mark);
    MouseOnMark(mark, kMouseDown, press);
    // Out of the snapping distance first, then to the target.
    MouseOnMark(mark, kMouseMove, TPoint{press.X + 12, press.Y});
    const int32_t x = TimelineLeft() + timeline->TimeToX(c.Target) + c.Pixels;
    MouseOnMark(mark, kMouseMove, TPoint{x, press.Y});
    EXPECT_DOUBLE_EQ(mark->Time(), c.Expected) << c.Name;
    MouseOnMark(mark, kMouseUp, TPoint{x, press.Y});
    // One undo state; the keyframe's stored origin and its label after the rebuild.
    EXPECT_EQ(undo->GetCurrentState(), state + 1) << c.Name;
    // Dragged past its neighbour, the keyframe comes after it; it stays the selected one.
    TSlmObjectProps* box = editor->View->FindObjectProps(u"Box");
    std::u16string selected;
    box->GetSelFrames(selected);
    const size_t index = c.Expected > 6000 ? 1 : 0;
    EXPECT_EQ(Narrow(selected), std::to_string(index)) << c.Name;
    TSlmKeyFrame* moved = box->KeyFrames[index];
    EXPECT_DOUBLE_EQ(moved->Time, c.Expected) << c.Name;
    EXPECT_EQ(Narrow(moved->Node->ReadString(u"Origin", u"")), Narrow(c.Origin)) << c.Name;
    ASSERT_EQ(timeline->Rows.size(), 2u);
    EXPECT_TRUE(Row(u"Box")->Marks[index]->Selected) << c.Name;
    const std::u16string label = Row(u"Box")->Marks[index]->Label->Caption;
    EXPECT_EQ(label.size() >= 2 && label.substr(label.size() - 2) == u" +", c.Plus) << c.Name << ": " << Narrow(label);
    source->UndoRedo(false, false);
  }
  // Four pixels away nothing snaps: the time under the mouse.
  Select({u"Box", u"Other"});
  TKeyFrameMark* mark = Row(u"Box")->Marks[0];
  const TPoint press = MarkMiddle(mark);
  MouseOnMark(mark, kMouseDown, press);
  MouseOnMark(mark, kMouseMove, TPoint{press.X + 12, press.Y});
  const int32_t x = TimelineLeft() + timeline->TimeToX(in) + 4 + timeline->SnapDistance - 3;
  MouseOnMark(mark, kMouseMove, TPoint{x, press.Y});
  EXPECT_NE(mark->Time(), in);
  EXPECT_DOUBLE_EQ(mark->Time(), std::nearbyint(timeline->XToTime(x, true)));
}

// Runs the action once, at the first event it hears.
class TOnceHandler : public TEventHandler {
 public:
  std::function<void()> Action;
  void HandleEvent(TObject*, int32_t, void*) override {
    if (auto action = std::exchange(Action, nullptr)) action();
  }
};

// A release whose commit takes the dragged mark's row away (the object left the selection as the
// change went out): the row and its marks are disposed once, the keyframe keeps its new time, and
// the released mark is not touched again.
TEST_F(KeyTimeline, AMarkWhoseRowGoesWithTheCommitOfItsReleaseIsFreedOnce) {
  Open({{u"Other", {3000}}, {u"Box", {2000, 6000}}});
  struct Case {
    const char* Name;
    bool KeepOther;  // the commit leaves the other row's object selected, else none
    size_t Rows;
  };
  const Case cases[] = {
      {"the last row goes", true, 1},
      {"every row goes", false, 0},
  };
  for (const Case& c : cases) {
    Select({u"Other", u"Box"});
    ASSERT_EQ(timeline->Rows.size(), 2u) << c.Name;
    // The rows go from the last: its mark is dragged.
    TObjectLine* dragged = timeline->Rows.back();
    const std::u16string name = dragged->Object->Name.ToWide();
    const std::u16string other = timeline->Rows.front()->Object->Name.ToWide();
    TKeyFrameMark* mark = dragged->Marks[0];
    const TPoint press = MarkMiddle(mark);
    MouseOnMark(mark, kMouseDown, press);
    MouseOnMark(mark, kMouseMove, TPoint{press.X + 12, press.Y});
    const int32_t x = TimelineLeft() + timeline->TimeToX(4000);
    MouseOnMark(mark, kMouseMove, TPoint{x, press.Y});
    ASSERT_TRUE(mark->Dragging) << c.Name;
    const double moved = mark->Time();
    auto deselect = MakeRef<TOnceHandler>();
    deselect->Action = [&] {
      if (c.KeepOther) Select({other.c_str()});
      else Select({});
    };
    // The tree tells of its reload from the committed slide.
    TEvents* treeEvents = editor->Panes->ObjectTree->List->Events();
    treeEvents->AddHandler(kCtlChange, deselect.Get());
    const int32_t state = undo->GetCurrentState();
    MouseOnMark(mark, kMouseUp, TPoint{x, press.Y});
    treeEvents->DetachHandler(deselect.Get());
    EXPECT_EQ(deselect->Action, nullptr) << c.Name << ": the commit was not heard";
    EXPECT_EQ(undo->GetCurrentState(), state + 1) << c.Name;
    EXPECT_EQ(timeline->Rows.size(), c.Rows) << c.Name;
    EXPECT_TRUE(mark->Released()) << c.Name;
    EXPECT_EQ(Times(name.c_str())[0], moved) << c.Name;
    // As at the end of the window message: the deferred releases are carried out.
    FreeDeferredControls();
    EXPECT_EQ(DeferredControlCount(), 0) << c.Name;
    source->UndoRedo(false, false);
  }
}

TEST_F(KeyTimeline, EditingOneFieldOfTheSameKeyFramesAgainIsOneUndoStep) {
  Open({{u"Box", {0, 4000}}});
  Select({u"Box"});
  auto field = [&](int index) {
    float value = 0;
    TryKeyFrameFieldValue(editor->View->FindObjectProps(u"Box")->KeyFrames[static_cast<size_t>(index)], kFieldPosX, value);
    return value;
  };
  auto edit = [&](int index, float value) {
    TSlmKeyFrame* k = editor->View->FindObjectProps(u"Box")->KeyFrames[static_cast<size_t>(index)];
    k->SetFieldValue(kFieldPosX, value);
    std::vector<TSlmKeyFrame*> edited{k};
    TPropChangeInfo info;
    info.Kind = kPropChangeField;
    info.KeyFrames = &edited;
    info.Count = 1;
    info.Text1 = u"Pos";
    timeline->OnPropChanged(info);
  };
  const int32_t state = undo->GetCurrentState();
  struct Step {
    int Index;
    float Value;
    int32_t States;  // undo states after the opening
  };
  const Step steps[] = {{0, 10, 1}, {0, 20, 1}, {0, 30, 1}, {1, 5, 2}, {1, 6, 2}, {0, 40, 3}};
  for (const Step& s : steps) {
    edit(s.Index, s.Value);
    EXPECT_EQ(undo->GetCurrentState(), state + s.States) << s.Index << " " << s.Value;
    EXPECT_FLOAT_EQ(field(s.Index), s.Value);
  }
  // Undo goes back a whole run of edits at once.
  source->UndoRedo(false, false);
  EXPECT_FLOAT_EQ(field(0), 30);
  source->UndoRedo(false, false);
  EXPECT_FLOAT_EQ(field(1), 0);
  EXPECT_FLOAT_EQ(field(0), 30);
  source->UndoRedo(false, false);
  EXPECT_FLOAT_EQ(field(0), 0);
}

TEST_F(KeyTimeline, PlayingFromTheSlidesEndStopsAtOnceAndStopReturnsToTheStart) {
  test::EnvGuard env;
  env.Set("SDL_AUDIODRIVER", "dummy");
  Open({{u"Box", {0}}});
  Select({u"Box"});
  timeline->SetTrackPos(times.FullDuration);
  editor->ExecuteCommand(kCmdPlayStop);
  EXPECT_TRUE(timeline->Playing);
  EXPECT_TRUE(editor->View->Preview);
  EXPECT_DOUBLE_EQ(timeline->PlayStart, 0);
  // The ticks find the music at the slide's end as soon as it runs: the cursor never leaves it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (timeline->Playing && std::chrono::steady_clock::now() < deadline) {
    timeline->HandleEvent(tree->Root, kRefreshEvent, nullptr);
    EXPECT_DOUBLE_EQ(timeline->TrackPos, times.FullDuration);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(timeline->Playing);
  EXPECT_FALSE(editor->View->Preview);
  EXPECT_FALSE(timeline->Stop());
  EXPECT_DOUBLE_EQ(timeline->TrackPos, 0);
}

}  // namespace
}  // namespace slm

namespace slm {
namespace {

TEST_F(KeyTimeline, ClicksOnSelectedMarksWithoutMovingChangeTheSelectionOnRelease) {
  Open({{u"Box", {0, 2000, 4000}}});
  Select({u"Box"});
  struct Case {
    const char* Name;
    uint8_t Shift;
    const char* Selected;  // "$SelFrames" after the press and release on keyframe 1
  };
  const Case cases[] = {
      {"a plain click leaves it the only selected one", 0, "1"},
      {"a Ctrl+click deselects it", 8, "0,2"},
  };
  for (const Case& c : cases) {
    TObjectLine* row = timeline->Rows[0];
    for (TKeyFrameMark* mark : row->Marks) mark->SetSelected(true);
    timeline->StoreSelection(true);
    TKeyFrameMark* mark = row->Marks[1];
    const int32_t state = undo->GetCurrentState();
    MouseOnMark(mark, kMouseDown, MarkMiddle(mark), c.Shift);
    MouseOnMark(mark, kMouseUp, MarkMiddle(mark), c.Shift);
    std::u16string selected;
    editor->View->FindObjectProps(u"Box")->GetSelFrames(selected);
    EXPECT_EQ(Narrow(selected), c.Selected) << c.Name;
    EXPECT_EQ(Times(u"Box"), (std::vector<double>{0, 2000, 4000})) << c.Name;
    EXPECT_EQ(undo->GetCurrentState(), state) << c.Name;
  }
}

TEST_F(KeyTimeline, ShiftingMovesTheSelectedKeyFramesOrEveryOneWhenNoneIsSelected) {
  Open({{u"Red", {0, 2000}}, {u"Blue", {1000, 3000}}});
  struct Case {
    const char* Name;
    bool SelectOne;  // Blue's keyframe at 3000 alone
    const char16_t* Typed;
    std::vector<double> Red;
    std::vector<double> Blue;
  };
  const Case cases[] = {
      {"nothing selected: all of both rows", false, u"500", {500, 2500}, {1500, 3500}},
      {"one selected: only that one", true, u" -250 ", {0, 2000}, {1000, 2750}},
      {"not a number: nothing", false, u"12x", {0, 2000}, {1000, 3000}},
  };
  for (const Case& c : cases) {
    Select({u"Red", u"Blue"});
    ASSERT_EQ(timeline->Rows.size(), 2u);
    for (TObjectLine* row : timeline->Rows) row->SelectOnly(nullptr);
    if (c.SelectOne) Row(u"Blue")->Marks[1]->SetSelected(true);
    timeline->StoreSelection(true);
    timeline->OnAskShift = [&](TSlideTimeline*, std::u16string& text) {
      text = c.Typed;
      return true;
    };
    const int32_t state = undo->GetCurrentState();
    ASSERT_TRUE(editor->ExecuteCommand(153)) << c.Name;
    EXPECT_EQ(Times(u"Red"), c.Red) << c.Name;
    EXPECT_EQ(Times(u"Blue"), c.Blue) << c.Name;
    const bool changed = c.Red != std::vector<double>{0, 2000} || c.Blue != std::vector<double>{1000, 3000};
    EXPECT_EQ(undo->GetCurrentState(), state + (changed ? 1 : 0)) << c.Name;
    if (changed) source->UndoRedo(false, false);
  }
}

TEST_F(KeyTimeline, SplittersShowNoMarksAndTakeNoKeyFrames) {
  Open({{u"Box", {0}}});
  TIniObject* root = project->GetSlides()->GetItem(0)->GetRootObject();
  TIniObject* splitter = TIniObject::Create(root, u"Split", u"Splitter");
  TIniObject::Create(splitter, u"KeyPoint1", u"KeyPoint")->WriteString(u"Time", u"0");
  source->Commit(0);
  Select({u"Split"});
  ASSERT_EQ(timeline->Rows.size(), 1u);
  EXPECT_TRUE(timeline->Rows[0]->Marks.empty());
  timeline->SetTrackPos(1000);
  EXPECT_FALSE(editor->ExecuteCommand(150));
  EXPECT_EQ(editor->View->FindObjectProps(u"Split")->KeyFrames.size(), 1u);
}

TEST_F(KeyTimeline, LargerMarksKeepTheirCentresAndInScaleModeNoTimeIsALandmark) {
  Open({{u"Box", {0, 2000}}}, 1);
  Select({u"Box"});
  TKeyFrameMark* mark = timeline->Rows[0]->Marks[1];
  const TPoint before = MarkMiddle(mark);
  ASSERT_TRUE(editor->Panes->SetMarkScale(200));
  EXPECT_EQ(mark->Width(), TimelineMarkWidth(timeline->Theme->Scale, 200));
  EXPECT_EQ(mark->Width() % 2, 1);
  EXPECT_EQ(MarkMiddle(mark).X, before.X);
  // Scaled keyframes follow the slide's times: no label marks a landmark.
  EXPECT_EQ(timeline->OriginAt(0), kLandmarkNone);
  EXPECT_EQ(timeline->OriginAt(times.TransitionIn), kLandmarkNone);
  EXPECT_EQ(Narrow(mark->Label->Caption).find('+'), std::string::npos) << Narrow(mark->Label->Caption);
  editor->Panes->SetMarkScale(100);
}

}  // namespace
}  // namespace slm

namespace slm {
namespace {

TEST_F(KeyTimeline, ArrowKeysJumpBetweenKeyFramesAndRowsAndDeleteRemovesTheSelected) {
  Open({{u"Red", {0, 2000, 5000}}, {u"Blue", {1000}}});
  Select({u"Red", u"Blue"});
  ASSERT_EQ(timeline->Rows.size(), 2u);
  ASSERT_NE(timeline->KeyHook, nullptr);
  Row(u"Red")->MakeCurrent();
  ASSERT_EQ(timeline->CurrentRow(), Row(u"Red"));
  timeline->SetTrackPos(0);
  auto press = [&](uint16_t key) {
    TRef<test::TKeyRecord> record = MakeRef<test::TKeyRecord>(kKeyRecordDown, key, 0);
    timeline->KeyHook->KeyEvent(record.Get());
    return record->Handled;
  };
  struct Case {
    uint16_t Key;
    double Cursor;
    const char16_t* Current;
  };
  const Case cases[] = {{39, 2000, u"Red"}, {39, 5000, u"Red"}, {37, 2000, u"Red"}};
  for (const Case& c : cases) {
    EXPECT_TRUE(press(c.Key)) << c.Key;
    EXPECT_DOUBLE_EQ(timeline->TrackPos, c.Cursor) << c.Key;
    EXPECT_EQ(timeline->CurrentRow(), Row(c.Current)) << c.Key;
  }
  // At the cursor the current row's keyframe is the selected one: Delete removes it.
  ASSERT_TRUE(Row(u"Red")->Marks[1]->Selected);
  EXPECT_TRUE(press(46));
  EXPECT_EQ(Times(u"Red"), (std::vector<double>{0, 5000}));
  EXPECT_EQ(Times(u"Blue"), (std::vector<double>{1000}));
  // The row below the current one becomes current.
  const std::u16string first = timeline->Rows[0]->ObjectId;
  timeline->Rows[0]->MakeCurrent();
  EXPECT_TRUE(press(40));
  EXPECT_EQ(timeline->CurrentRow(), timeline->Rows[1]);
  EXPECT_NE(timeline->CurrentRow()->ObjectId, first);
}

TEST_F(KeyTimeline, RowsBeyondTheVisibleHeightScrollAndShowNoCaptions) {
  std::vector<std::pair<const char16_t*, std::vector<int>>> boxes;
  static const char16_t* const kNames[] = {u"B1", u"B2", u"B3", u"B4", u"B5", u"B6", u"B7", u"B8", u"B9", u"B10", u"B11", u"B12"};
  for (const char16_t* name : kNames) boxes.push_back({name, {0, 1000}});
  Open(boxes);
  Select(std::vector<const char16_t*>(std::begin(kNames), std::end(kNames)));
  ASSERT_EQ(timeline->Rows.size(), 12u);
  const int32_t visible = timeline->ClipBox->Height() - 1;
  ASSERT_LT(visible, 12 * timeline->Theme->RowHeight) << "the rows fit: nothing to scroll";
  ASSERT_NE(timeline->ScrollBar, nullptr);
  timeline->ScrollTo(0);
  EXPECT_TRUE(timeline->Rows.front()->InView);
  TObjectLine* last = timeline->Rows.back();
  EXPECT_FALSE(last->InView);
  EXPECT_TRUE(static_cast<TFramePanel*>(last->Caption)->Caption.empty());
  EXPECT_TRUE(last->Marks[0]->Label->Caption.empty());
  timeline->EnsureVisible(last);
  EXPECT_TRUE(last->InView);
  EXPECT_FALSE(timeline->Rows.front()->InView);
  EXPECT_FALSE(static_cast<TFramePanel*>(last->Caption)->Caption.empty());
  EXPECT_FALSE(last->Marks[0]->Label->Caption.empty());
}

}  // namespace
}  // namespace slm
