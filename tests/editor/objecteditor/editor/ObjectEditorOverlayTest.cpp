// The objects editor with the controls drawn over its view: the window's mouse reaches the overlay
// first and the editor only where no overlay control takes it; the view's centre mark is the
// compiled-in picture.
#include <gtest/gtest.h>

#include <string>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/objecteditor/editor/EditorOnTree.h"
#include "editor/objecteditor/view/kv3DFrames.h"
#include "editor/objecteditor/view/kvSlmSlideViewExtras.h"
#include "foundation/app/kvInputTypes.h"
#include "foundation/documents/kvIni.h"
#include "imaging/pixels/kvImage.h"
#include "slide/objects/kvSlmObjectProps.h"
#include "slide/objects/kvSlmSlide.h"

namespace slm {
namespace {

class EditorOverlay : public test::EditorOnTree {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    InstallRenderServices();
    test::ResetProgram();
    project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({12000}));
    TIniObject* root = project->GetSlides()->GetItem(0)->GetRootObject();
    TIniObject* box = TIniObject::Create(root, u"Box1", u"Box");
    box->WriteString(u"Size", u"400,300");
    TIniObject* key = TIniObject::Create(box, u"K", u"KeyPoint");
    key->WriteString(u"Time", u"0");
    PrepareTree();
    OpenEditor(false, false);
  }
  void TearDown() override {
    CloseTree();
    test::ControlsTest::TearDown();
  }
  // A record at a view point, as the window gives it.
  void Mouse(uint8_t kind, const TPoint& view, uint8_t shift, int32_t button = 0) {
    TPoint origin;
    editor->View->GetPosition(origin);
    tree->Frame->MouseInput(shift, view.X + origin.X, view.Y + origin.Y, button, kind);
  }
  TPoint BoxMiddle() {
    TVec3 corners[4];
    editor->View->FindObject(u"Box1")->GetOutlineVertices(corners, 3, 0);
    TFloatPoint p;
    editor->View->SlideToView(MidVec3(corners[0], corners[2]), p);
    return TPoint{int32_t(p.X), int32_t(p.Y)};
  }
};

TEST_F(EditorOverlay, TheWindowsMouseReachesTheEditorThroughTheOverlay) {
  TSlmSlideViewExtras* overlay = GetSlideViewExtras(editor->View);
  ASSERT_NE(overlay, nullptr);
  ASSERT_NE(editor->View->CentreMark, nullptr);
  EXPECT_EQ(editor->View->CentreMark->Width(), 7);
  // A click on the box selects it: the overlay has nothing there.
  const TPoint middle = BoxMiddle();
  Mouse(kMouseMove, middle, 0);
  Mouse(kMouseDown, middle, ssLeft, kButtonLeft);
  Mouse(kMouseUp, middle, 0, kButtonLeft);
  TSlmObjectProps* box = editor->View->FindObjectProps(u"Box1");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->IsSelected());
  editor->Panes->ClearSelection();
  // An overlay control over the box takes the same click; the editor never sees it.
  auto* panel = New<test::TTestPanel>(overlay->NewOverlayFrame(), 0xFF000000u);
  panel->SetBounds(TRect{middle.X - 20, middle.Y - 20, middle.X + 20, middle.Y + 20});
  Mouse(kMouseMove, middle, 0);
  Mouse(kMouseDown, middle, ssLeft, kButtonLeft);
  Mouse(kMouseMove, TPoint{middle.X + 60, middle.Y}, ssLeft);
  EXPECT_EQ(editor->DragState, kEditorDragIdle);
  Mouse(kMouseUp, TPoint{middle.X + 60, middle.Y}, 0, kButtonLeft);
  EXPECT_FALSE(box->IsSelected());
  EXPECT_EQ(panel->Mouse.size(), 4u);
}

TEST_F(EditorOverlay, TheScrollBarsAndCornerGripLieOnTheOverlayAndTakeTheirGestures) {
  TSlmSlideViewExtras* overlay = GetSlideViewExtras(editor->View);
  ASSERT_NE(overlay, nullptr);
  for (TFrameControl* control : {static_cast<TFrameControl*>(editor->HorzScroll),
                                 static_cast<TFrameControl*>(editor->VertScroll),
                                 static_cast<TFrameControl*>(editor->Corner),
                                 static_cast<TFrameControl*>(editor->CornerGrip)}) {
    auto* frame = dynamic_cast<T3DFrame*>(control->Frame());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Root, overlay->Root);
  }
  // A press on the horizontal bar's track, left of the thumb, pages it; the drag that follows
  // off the bar stays with it and never reaches the editor.
  const TRect bar = editor->HorzScroll->BoundsRect();
  const TPoint track{bar.Left + (bar.Right - bar.Left) / 6, (bar.Top + bar.Bottom) / 2};
  Mouse(kMouseMove, track, 0);
  Mouse(kMouseDown, track, ssLeft, kButtonLeft);
  Mouse(kMouseMove, TPoint{track.X, bar.Top - 100}, ssLeft);
  Mouse(kMouseUp, TPoint{track.X, bar.Top - 100}, 0, kButtonLeft);
  EXPECT_LT(editor->HorzScroll->Position, 0.5f);
  EXPECT_EQ(editor->DragState, kEditorDragIdle);
  // The grip moved 40 up and 30 left (in the view's coordinates) makes the timeline 40 higher
  // and the properties pane 30 wider.
  const int32_t timeline = editor->Panes->Timeline->Height();
  const int32_t props = editor->PropsPane->Width();
  const TRect grip = editor->CornerGrip->BoundsRect();
  editor->CornerGrip->SetPosition(grip.Left - 30, grip.Top - 40);
  EXPECT_EQ(editor->Panes->Timeline->Height(), timeline + 40);
  EXPECT_EQ(editor->PropsPane->Width(), props + 30);
}

}  // namespace
}  // namespace slm
