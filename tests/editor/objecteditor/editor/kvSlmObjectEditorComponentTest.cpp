// The objects editor on a real project drawn off screen: binding a slide, the layout's limits, the
// data source's change event, the mouse in the view (select, Ctrl+click, drag as one undo state,
// Esc), the keys and the zoom box and scroll bars.
#include "editor/objecteditor/editor/kvSlmObjectEditor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/objecteditor/ObjectEditorTestSupport.h"
#include "editor/objecteditor/drag/kvSlmSlideViewDragdrop.h"
#include "editor/objecteditor/editor/EditorOnTree.h"
#include "editor/objecteditor/view/kvSlmSlideView3D.h"
#include "engine/viewer/ViewerTestSupport.h"
#include "foundation/app/kvInputTypes.h"
#include "foundation/documents/kvIni.h"
#include "platform/window/WindowMessages.h"
#include "render/drawer/DrawerTestSupport.h"
#include "slide/objects/kvSlmObjectProps.h"
#include "slide/objects/kvSlmSlide.h"
#include "support/FakeTimerSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/forms/FormTestSupport.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

using test::Narrow;

// A box of a third of the slide's width at a position.
void AddBox(TIniObject* root, const char16_t* name, int x, int y) {
  TIniObject* box = TIniObject::Create(root, name, u"Box");
  box->WriteString(u"Size", u"400,300");
  box->WriteString(u"Color1", u"#E04030");
  TIniObject* key = TIniObject::Create(box, u"K", u"KeyPoint");
  key->WriteString(u"Time", u"0");
  key->WriteString(u"ScaleX", u"30");
  key->WriteString(u"ScaleY", u"30");
  const std::string position = std::to_string(x) + "," + std::to_string(y);
  key->WriteString(u"Position", std::u16string(position.begin(), position.end()));
}

class ObjectEditor : public test::EditorOnTree {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    InstallRenderServices();
    test::ResetProgram();
    project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({12000, 3000}));
    TIniObject* root = project->GetSlides()->GetItem(0)->GetRootObject();
    root->WriteString(u"$trackpos", u"1500");
    // Side by side, the right one over the left one's right half.
    AddBox(root, u"Left", -10, 0);
    AddBox(root, u"Right", 10, 0);
    undo = InstallSlmUndo(project.Get());
    PrepareTree();
    OpenEditor(false, true);
  }
  void TearDown() override {
    CloseTree();
    test::ControlsTest::TearDown();
  }
  // The view point of the middle of an object.
  TPoint Middle(const char16_t* name, float fx = 0.5f, float fy = 0.5f) {
    TSlmObject* object = editor->View->FindObject(name);
    EXPECT_NE(object, nullptr) << Narrow(name);
    if (object == nullptr) return {};
    TVec3 corners[4];
    object->GetOutlineVertices(corners, 3, 0);
    TFloatPoint a, b;
    editor->View->SlideToView(corners[0], a);
    editor->View->SlideToView(corners[2], b);
    return TPoint{int32_t(a.X + (b.X - a.X) * fx), int32_t(a.Y + (b.Y - a.Y) * fy)};
  }
  void Mouse(uint8_t kind, const TPoint& at, uint8_t shift, int32_t button = kButtonLeft) {
    TRef<TMouseData> m = MakeRef<TMouseData>();
    m->Kind = kind;
    m->Shift = shift;
    m->Button = button;
    m->LocalPt = at;
    editor->ViewMouse(m.Get());
    lastCursor = m->Cursor;
  }
  void Click(const TPoint& at, uint8_t modifiers = 0) {
    Mouse(kMouseDown, at, modifiers | ssLeft);
    Mouse(kMouseUp, at, modifiers);
  }
  bool Key(uint8_t kind, uint16_t key, uint8_t modifiers = 0) {
    TRef<test::TKeyRecord> k = MakeRef<test::TKeyRecord>(kind, key, modifiers);
    // As the window gives keys: from the root down the focus chain, unhandled ones back up.
    editor->View->SetFocus();
    tree->Root->DispatchKey(k.Get());
    return k->Handled;
  }
  TSlmObjectProps* State(const char16_t* name) { return editor->View->FindObjectProps(name); }
  float PosX(const char16_t* name) {
    float value = 0;
    TryKeyFrameFieldValue(State(name)->KeyFrames[0], 1, value);
    return value;
  }
  std::vector<std::string> Selected() {
    std::vector<std::string> names;
    for (const char16_t* name : {u"Left", u"Right"})
      if (State(name) && State(name)->IsSelected()) names.push_back(Narrow(name));
    return names;
  }

  TSlmUndo* undo = nullptr;
  int32_t lastCursor = -2;
};

TEST_F(ObjectEditor, BindingLoadsTheSlideAtItsTrackPositionWithItsDurationAndCaption) {
  ASSERT_TRUE(editor->Loaded);
  ASSERT_NE(editor->View->GetSlide(), nullptr);
  EXPECT_EQ(editor->View->LocalTime, 1500);
  EXPECT_EQ(editor->Panes->GetTimelineTime(), 1500);
  EXPECT_NE(State(u"Left"), nullptr);
  EXPECT_EQ(editor->SlideCountSeen, 2);
  EXPECT_GT(editor->SlideTimes.FullDuration, 0);
  EXPECT_EQ(editor->StatusPanel->Caption, FullDurationText(editor->SlideTimes.FullDuration));
  EXPECT_EQ(services->Caption, editor->CaptionText());
  EXPECT_NE(Narrow(services->Caption).find("(Slide 1 of 2)"), std::string::npos) << Narrow(services->Caption);
  // Unbinding empties the view; binding the second slide shows its own caption.
  auto second = MakeRef<TSlmProjectEditorSrc>(project.Get(), 1);
  editor->SetSource(second.Get());
  EXPECT_NE(Narrow(services->Caption).find("(Slide 2 of 2)"), std::string::npos) << Narrow(services->Caption);
  editor->SetSource(nullptr);
  EXPECT_EQ(editor->View->GetSlide(), nullptr);
}

TEST_F(ObjectEditor, TheLayoutKeepsItsMinimumsWhateverTheWantedSizes) {
  editor->PropsWidth = 100;
  editor->TimelineHeight = 10;
  editor->PropListHeight = 10;
  editor->Layout();
  EXPECT_EQ(editor->PropsPane->Width(), 280);
  EXPECT_EQ(editor->Panes->Timeline->Height(), 80);
  EXPECT_EQ(editor->Panes->PropList->Height(), 160);
  EXPECT_EQ(editor->TopBar->Height(), 34);
  EXPECT_EQ(editor->BottomBar->Height(), 41);
  // The view fills the area above the timeline; the scroll bars lie over its edges (in its own
  // coordinates) and the slide is shown left of and above them.
  const TRect view = editor->View->BoundsRect();
  EXPECT_EQ(view.Top, 34);
  EXPECT_EQ(view.Right, editor->PropsPane->BoundsRect().Left);
  EXPECT_EQ(view.Bottom, editor->Panes->Timeline->BoundsRect().Top);
  EXPECT_EQ(editor->HorzScroll->BoundsRect().Bottom, editor->View->Height());
  EXPECT_EQ(editor->VertScroll->BoundsRect().Right, editor->View->Width());
  TRect shown;
  ASSERT_TRUE(editor->View->GetViewRect(shown));
  EXPECT_EQ(shown.Right, editor->VertScroll->BoundsRect().Left);
  EXPECT_EQ(shown.Bottom, editor->HorzScroll->BoundsRect().Top);
  EXPECT_EQ(editor->PropsPane->BoundsRect().Left, 1100 - 280);
  // A property list larger than the pane leaves the tree 100 pixels.
  editor->PropListHeight = 5000;
  editor->Layout();
  EXPECT_EQ(editor->Panes->PropList->Height(), editor->PropsPane->Height() - 100);
  // The timeline splitter dragged up by 50 makes the timeline 50 higher.
  editor->TimelineHeight = 200;
  editor->Layout();
  TRect splitter = editor->TimelineSplitter->BoundsRect();
  editor->TimelineSplitter->SetPosition(splitter.Left, splitter.Top - 50);
  EXPECT_EQ(editor->TimelineHeight, 250);
  EXPECT_EQ(editor->Panes->Timeline->Height(), 250);
}

TEST_F(ObjectEditor, CommitsWithFlagOneKeepTheViewsObjectsAndFlagZeroReloadsThem) {
  TIniObject* key = source->GetSection(u"Slide1")
                        ->FindObjectOfClass(u"Container", u"Root")
                        ->FindObject(u"Left")
                        ->FindObject(u"K");
  ASSERT_NE(key, nullptr);
  const float before = PosX(u"Left");
  key->WriteString(u"Position", u"-10,0");
  source->Commit(kCommitKeepObjects);
  EXPECT_FLOAT_EQ(PosX(u"Left"), before) << "flag 1 reloaded the view's objects";
  key->WriteString(u"Position", u"-11,0");
  source->Commit(0);
  EXPECT_NE(PosX(u"Left"), before) << "flag 0 kept the old objects";
  EXPECT_EQ(editor->ToolbarHold, 0);
}

TEST_F(ObjectEditor, AnEditedSlideThatDisappearsClosesTheWindow) {
  auto second = MakeRef<TSlmProjectEditorSrc>(project.Get(), 1);
  editor->SetSource(second.Get());
  TSlide* removed = project->GetSlides()->Remove(1);
  ASSERT_NE(removed, nullptr);
  second->Changed();
  ASSERT_EQ(services->Closed.size(), 1u);
  EXPECT_TRUE(services->Closed[0]);
  EXPECT_EQ(editor->ToolbarHold, 0);
  removed->Free();
  editor->SetSource(nullptr);
}

TEST_F(ObjectEditor, ClicksSelectCtrlClicksFlipTheSelectionAndNeverDrag) {
  const int32_t state = undo->GetCurrentState();
  Click(Middle(u"Right"));
  EXPECT_EQ(Selected(), std::vector<std::string>{"Right"});
  EXPECT_EQ(editor->View->OutlinedCount(), 1);
  EXPECT_EQ(editor->GetSelectedObject(), State(u"Right"));
  // Over the focused box's right side handle the pointer shows the west-east sizing cursor.
  Mouse(kMouseMove, Middle(u"Right", 1.0f, 0.5f), 0);
  EXPECT_EQ(lastCursor, 1);
  Mouse(kMouseMove, Middle(u"Right"), 0);
  EXPECT_EQ(lastCursor, 0);
  // Ctrl adds the left box, then takes the right one away again; the mouse moving with the button
  // held after a Ctrl press drags nothing.
  Click(Middle(u"Left", 0.2f), ssCtrl);
  EXPECT_EQ(Selected(), (std::vector<std::string>{"Left", "Right"}));
  const TPoint right = Middle(u"Right");
  const float x = PosX(u"Right");
  Mouse(kMouseDown, right, ssCtrl | ssLeft);
  Mouse(kMouseMove, TPoint{right.X + 40, right.Y}, ssCtrl | ssLeft);
  Mouse(kMouseUp, TPoint{right.X + 40, right.Y}, ssCtrl);
  EXPECT_EQ(Selected(), std::vector<std::string>{"Left"});
  EXPECT_EQ(PosX(u"Right"), x);
  // A click on nothing clears the selection; a press and release without moving makes no state.
  Click(TPoint{5, 5});
  EXPECT_TRUE(Selected().empty());
  EXPECT_EQ(undo->GetCurrentState(), state);
}

TEST_F(ObjectEditor, ADragIsOneUndoStateAndEscCancelsIt) {
  const int32_t state = undo->GetCurrentState();
  const TPoint at = Middle(u"Right");
  const float x = PosX(u"Right");
  Mouse(kMouseDown, at, ssLeft);
  EXPECT_EQ(editor->DragState, kEditorDragPressed);
  // Within the threshold nothing moves yet.
  Mouse(kMouseMove, TPoint{at.X + 3, at.Y}, ssLeft);
  EXPECT_EQ(editor->DragState, kEditorDragPressed);
  for (int dx = 10; dx <= 60; dx += 10) Mouse(kMouseMove, TPoint{at.X + dx, at.Y}, ssLeft);
  EXPECT_EQ(editor->DragState, kEditorDragging);
  EXPECT_GT(PosX(u"Right"), x);
  EXPECT_EQ(undo->GetCurrentState(), state) << "the drag made undo states before the release";
  Mouse(kMouseUp, TPoint{at.X + 60, at.Y}, 0);
  EXPECT_EQ(editor->DragState, kEditorDragIdle);
  EXPECT_EQ(undo->GetCurrentState(), state + 1);
  // The refill after the commit keeps the box focused with its handles.
  EXPECT_EQ(editor->GetSelectedObject(), State(u"Right"));
  EXPECT_EQ(editor->View->HostItem->FocusIndex, 0);
  const float moved = PosX(u"Right");
  EXPECT_GT(moved, x);

  // Esc in the middle of the next drag puts the box back where the last state has it.
  const TPoint from = Middle(u"Right");
  Mouse(kMouseDown, from, ssLeft);
  for (int dx = 10; dx <= 50; dx += 10) Mouse(kMouseMove, TPoint{from.X + dx, from.Y}, ssLeft);
  ASSERT_EQ(editor->DragState, kEditorDragging);
  EXPECT_TRUE(Key(kKeyRecordDown, platform::VK_ESCAPE));
  EXPECT_EQ(editor->DragState, kEditorDragIdle);
  EXPECT_FLOAT_EQ(PosX(u"Right"), moved);
  Mouse(kMouseUp, TPoint{from.X + 50, from.Y}, 0);
  EXPECT_EQ(undo->GetCurrentState(), state + 1);
  EXPECT_FLOAT_EQ(PosX(u"Right"), moved);
}

TEST_F(ObjectEditor, ASecondButtonDuringADragCancelsIt) {
  const TPoint at = Middle(u"Left", 0.2f);
  const float x = PosX(u"Left");
  Mouse(kMouseDown, at, ssLeft);
  for (int dy = 10; dy <= 40; dy += 10) Mouse(kMouseMove, TPoint{at.X, at.Y + dy}, ssLeft);
  ASSERT_EQ(editor->DragState, kEditorDragging);
  Mouse(kMouseDown, TPoint{at.X, at.Y + 40}, ssLeft | ssRight, kButtonRight);
  EXPECT_EQ(editor->DragState, kEditorDragIdle);
  EXPECT_FLOAT_EQ(PosX(u"Left"), x);
}

TEST_F(ObjectEditor, IgnoringNonSelectedObjectsAClickElsewhereClearsTheSelection) {
  editor->IgnoreNonSelected = true;
  Click(Middle(u"Left", 0.2f));
  ASSERT_EQ(Selected(), std::vector<std::string>{"Left"});
  // The right box lies over the left one's right half: a press there still drags the left box.
  const TPoint shared = Middle(u"Left", 0.9f);
  Mouse(kMouseDown, shared, ssLeft);
  EXPECT_EQ(Narrow(editor->PressObjectKey), "Left");
  Mouse(kMouseUp, shared, 0);
  Click(Middle(u"Right", 0.9f));
  EXPECT_TRUE(Selected().empty());
}

TEST_F(ObjectEditor, ARubberBandSelectsTheObjectsItTouches) {
  const TPoint left = Middle(u"Left", 0.1f, 0.1f);
  Mouse(kMouseDown, TPoint{left.X - 30, left.Y - 30}, ssLeft);
  EXPECT_EQ(editor->DragState, kEditorDragRubberBand);
  Mouse(kMouseMove, TPoint{left.X + 5, left.Y + 5}, ssLeft);
  EXPECT_FALSE(IsEmptyRect(editor->View->RubberBand));
  Mouse(kMouseUp, TPoint{left.X + 5, left.Y + 5}, 0);
  EXPECT_EQ(Selected(), std::vector<std::string>{"Left"});
  EXPECT_TRUE(IsEmptyRect(editor->View->RubberBand));
}

TEST_F(ObjectEditor, ZoomKeysTheZoomBoxAndTheScrollBarsSteerTheView) {
  editor->ZoomBox->SetText(u"200%");
  EXPECT_FLOAT_EQ(editor->View->GetScale(), 2.0f);
  EXPECT_TRUE(Key(kKeyRecordChar, u'*'));
  // Fitted with a border of 16 show pixels into the part the scroll bars leave free.
  const TPoint show = editor->View->HostItem->ShowSize;
  TRect shown;
  ASSERT_TRUE(editor->View->GetViewRect(shown));
  EXPECT_FLOAT_EQ(editor->View->GetScale(), std::min((shown.Right - shown.Left) / (show.X + 32.0f),
                                                     (shown.Bottom - shown.Top) / (show.Y + 32.0f)));
  const std::u16string automatic = editor->ZoomBox->GetText();
  EXPECT_LT(ParseScalePercent(automatic), 0.00001) << Narrow(automatic);
  EXPECT_TRUE(Key(kKeyRecordChar, u'/'));
  EXPECT_EQ(editor->ZoomBox->GetText(), u"100%");
  EXPECT_FLOAT_EQ(editor->View->GetScale(), 1.0f);
  EXPECT_TRUE(Key(kKeyRecordChar, u'0', ssCtrl));
  EXPECT_EQ(editor->ZoomBox->GetText(), automatic);
  // Typed text is normalised once the box is left: a comma decimal and the percent sign.
  editor->ZoomBox->SetText(u"12.5");
  EXPECT_EQ(Narrow(editor->ZoomBox->GetText()), "12,5%");
  EXPECT_FLOAT_EQ(editor->View->GetScale(), 0.125f);
  // The scroll bar pans at the kept scale.
  editor->HorzScroll->SetParams(0.7f, 0.33f);
  EXPECT_NEAR(editor->View->HostItem->Pan.X, 0.2f, 1e-6);
  EXPECT_FLOAT_EQ(editor->View->GetScale(), 0.125f);
  // Ctrl and the wheel over the view put the next step into the box.
  editor->ZoomBox->SetText(u"100%");
  TRef<TMouseData> wheel = MakeRef<TMouseData>();
  wheel->Kind = kMouseWheel;
  wheel->Shift = ssCtrl;
  wheel->WheelSteps = -1;
  wheel->LocalPt = TPoint{100, 100};
  editor->ViewMouse(wheel.Get());
  EXPECT_EQ(editor->ZoomBox->GetText(), u"90%");
  // Automatic zoom puts both bars back in the middle.
  EXPECT_TRUE(Key(kKeyRecordChar, u'*'));
  EXPECT_FLOAT_EQ(editor->HorzScroll->Position, 0.5f);
  EXPECT_FLOAT_EQ(editor->VertScroll->Position, 0.5f);
}

TEST_F(ObjectEditor, ArrowKeysStayInTheViewAndUnknownKeysPassOn) {
  EXPECT_TRUE(Key(kKeyRecordDown, platform::VK_LEFT));
  EXPECT_FALSE(Key(kKeyRecordDown, 'Q'));
  EXPECT_FALSE(Key(kKeyRecordDown, platform::VK_ESCAPE, ssCtrl));
}

}  // namespace
}  // namespace slm
