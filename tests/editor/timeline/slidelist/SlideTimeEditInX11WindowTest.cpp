// Three slide time edits in a real X11 window, driven by xdotool as a user drives them: the first
// links the other two while it has the focus (as the slide list does for a selection), takes typed
// text through its filter, steps with the arrow keys and the wheel, and Enter or Escape ends the
// edit. The screenshot goes to the build tree (editor_timeline/).
#include <gtest/gtest.h>

#include <string>

#include "editor/controls/edits/NumberEditTestSupport.h"
#include "editor/timeline/slidelist/kvSlmSlideControls.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/ThemedControlServices.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

namespace p = platform;

constexpr char kSlideTimeSessionChild[] = "SLM_SLIDE_TIME_X_CHILD";

using test::Narrow;

class SlideTimeEditInX11Window : public test::FormInXWindowTest {
 protected:
  void TearDown() override {
    for (TSlideTimeEdit*& e : edits) e = nullptr;
    test::FormInXWindowTest::TearDown();
  }
  bool PointAt(TFrameControl* control) {
    const TPoint at = test::CentreOf(test::ScreenRectOf(control));
    return test::Xdo({"mousemove", std::to_string(at.X), std::to_string(at.Y)});
  }
  bool ClickOn(TFrameControl* control) { return PointAt(control) && test::Xdo({"click", "1"}); }
  std::string Texts() const {
    return Narrow(edits[0]->GetText()) + "|" + Narrow(edits[1]->GetText()) + "|" + Narrow(edits[2]->GetText());
  }
  std::string Values() const {
    return std::to_string(edits[0]->Value()) + "|" + std::to_string(edits[1]->Value()) + "|" +
           std::to_string(edits[2]->Value());
  }

  TSlideTimeEdit* edits[3] = {};
};

TEST_F(SlideTimeEditInX11Window, TypingArrowsAndWheelReachTheLinkedEditsAndEnterOrEscapeEndIt) {
  if (test::RunTestInXSession(kSlideTimeSessionChild, "")) return;
  ASSERT_TRUE(session.Start());
  ASSERT_TRUE(session.StartWindows());
  InstallThemedControls();
  form = New<TVclForm>();
  form->SetCaption(u"Slidemill slide times");
  form->SetBounds(TRect{100, 100, 460, 260});
  auto* back = test::AddPanel(form->RootControl(), TRect{0, 0, 360, 160}, 0xFFFFFFFF);
  for (int32_t i = 0; i < 3; ++i) {
    edits[i] = New<TSlideTimeEdit>(back->CreateChildFrame());
    edits[i]->SetPosition(20 + 110 * i, 30);
    edits[i]->SetValue(1000 * (i + 1));
  }
  auto* elsewhere = test::AddPanel(back, TRect{20, 100, 120, 140}, 0xFF6080A0);
  elsewhere->OnMouse = [elsewhere](TMouseData* mouse) {
    if (mouse->Kind == kMouseDown) elsewhere->SetFocus();
  };
  // As the slide list does: the selection's other edits are linked while the first has the focus.
  TRef<test::TEventRecorder> focus = MakeRef<test::TEventRecorder>();
  focus->Follow(edits[0], {kCtlFocusChanged});
  focus->OnEvent = [&](TObject*, int32_t, void*) {
    if (edits[0]->Focused()) {
      edits[0]->Link(edits[1]);
      edits[0]->Link(edits[2]);
    } else {
      edits[0]->UnlinkAll();
    }
  };
  form->Show();
  p::SetActiveWindow(form->Handle());
  ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0; })) << "the form never showed";
  ASSERT_EQ(Texts(), "1.0|2.0|3.0");

  // Typing: the second ":" is refused; the linked edits follow every keystroke.
  ASSERT_TRUE(ClickOn(edits[0]->TextField()));
  ASSERT_TRUE(PumpUntil([&] { return edits[0]->Focused() && edits[1]->LinkCount() == 1; }));
  EXPECT_EQ(Texts(), "1.0|1.0|1.0") << "linked edits show the focused edit's value";
  ASSERT_TRUE(test::Xdo({"key", "ctrl+a", "BackSpace"}));
  ASSERT_TRUE(test::Xdo({"type", "--delay", "20", "1:2:3"}));
  ASSERT_TRUE(PumpUntil([&] { return Texts() == "1:23|1:23|1:23"; })) << "shows " << Texts();

  // Up steps half a second, the wheel too, Down below zero holds at zero.
  ASSERT_TRUE(test::Xdo({"key", "Up"}));
  ASSERT_TRUE(PumpUntil([&] { return Texts() == "1:23.5|1:23.5|1:23.5"; })) << "shows " << Texts();
  ASSERT_TRUE(PointAt(edits[0]->TextField()));
  ASSERT_TRUE(test::Xdo({"click", "4"}));
  ASSERT_TRUE(PumpUntil([&] { return Narrow(edits[0]->GetText()) == "1:24.0"; })) << "shows " << Texts();
  ASSERT_TRUE(test::Xdo({"click", "5", "click", "5"}));
  ASSERT_TRUE(PumpUntil([&] { return Narrow(edits[0]->GetText()) == "1:23.0"; })) << "shows " << Texts();
  EXPECT_EQ(Values(), "1000|2000|3000") << "nothing is committed before the edit ends";

  // Enter commits one value to all three and leaves the edit.
  ASSERT_TRUE(test::Xdo({"key", "Return"}));
  ASSERT_TRUE(PumpUntil([&] { return !edits[0]->Focused(); }));
  EXPECT_EQ(Values(), "83000|83000|83000");
  EXPECT_EQ(Texts(), "1:23.0|1:23.0|1:23.0");
  EXPECT_EQ(edits[1]->LinkCount(), 0) << "the links end with the edit";

  // Escape after typing restores every edit.
  edits[1]->SetValue(5500);
  ASSERT_TRUE(ClickOn(edits[0]->TextField()));
  ASSERT_TRUE(PumpUntil([&] { return edits[0]->Focused() && edits[1]->LinkCount() == 1; }));
  ASSERT_TRUE(test::Xdo({"key", "ctrl+a"}));
  ASSERT_TRUE(test::Xdo({"type", "--delay", "20", "0.3"}));
  ASSERT_TRUE(test::Xdo({"key", "Down"}));
  ASSERT_TRUE(PumpUntil([&] { return Texts() == "0.0|0.0|0.0"; })) << "shows " << Texts();
  const TRect shotRect = test::ScreenRectOf(back);
  test::Picture shot;
  ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(shotRect)).Pixels.empty(); })) << "xwd failed";
  test::WritePng(test::ActualPicturePath("editor_timeline", "slide_time_edits.png"), shot);
  ASSERT_TRUE(test::Xdo({"key", "Escape"}));
  ASSERT_TRUE(PumpUntil([&] { return !edits[0]->Focused(); }));
  EXPECT_EQ(Texts(), "1:23.0|5.5|1:23.0");
  EXPECT_EQ(Values(), "83000|5500|83000");

  // Clicking elsewhere after typing applies the typed value.
  ASSERT_TRUE(ClickOn(edits[0]->TextField()));
  ASSERT_TRUE(PumpUntil([&] { return edits[0]->Focused(); }));
  ASSERT_TRUE(test::Xdo({"key", "ctrl+a"}));
  ASSERT_TRUE(test::Xdo({"type", "--delay", "20", ".5"}));
  ASSERT_TRUE(PumpUntil([&] { return Texts() == ".5|.5|.5"; })) << "shows " << Texts();
  ASSERT_TRUE(ClickOn(elsewhere));
  ASSERT_TRUE(PumpUntil([&] { return !edits[0]->Focused(); }));
  EXPECT_EQ(Values(), "500|500|500");
  EXPECT_EQ(Texts(), "0.5|0.5|0.5");
}

}  // namespace
}  // namespace slm
