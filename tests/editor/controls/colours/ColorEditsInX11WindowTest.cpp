// The colour dialog's numeric fields in a real X11 window, clicked and typed into through xdotool as
// a user does. The session runs in a fresh copy of the test program with an X server of its own;
// the screenshot goes to the build tree (editor_colours/).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/controls/colours/kvFrameColorPanel_Edits.h"
#include "editor/controls/edits/NumberEditTestSupport.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/popups/kvFrameMediaControls.h"

namespace slm {
namespace {

namespace p = platform;
using test::Narrow;

constexpr char kColorEditsSessionChild[] = "SLM_COLOR_EDITS_X_CHILD";

class ColorEditsInX11Window : public test::FormInXWindowTest {
 protected:
  // A click into the text of a field, away from its spin buttons.
  bool ClickInto(TFrameEdit* edit) {
    const TRect r = test::ScreenRectOf(edit->TextControl());
    const TPoint at{r.Left + 4, (r.Top + r.Bottom) / 2};
    if (!test::Xdo({"mousemove", std::to_string(at.X), std::to_string(at.Y), "click", "1"})) return false;
    return PumpUntil([&] { return edit->TextControl()->Focused(); });
  }
  std::vector<std::string> RowTexts() const {
    std::vector<std::string> texts;
    for (TColorComponentEdit* row : panel->Rows) texts.push_back(Narrow(row->Edit->GetText()));
    return texts;
  }

  TFrameColorPanel_Edits* panel = nullptr;
};

TEST_F(ColorEditsInX11Window, TypedKeysRewriteEveryFieldAndAShortHexIsCompletedOnLeaving) {
  if (test::RunTestInXSession(kColorEditsSessionChild, "")) return;
  ASSERT_TRUE(session.Start());
  ASSERT_TRUE(session.StartWindows());
  form = New<TVclForm>();
  form->SetCaption(u"Slidemill colour edits");
  form->SetBounds(TRect{100, 100, 420, 400});
  panel = New<TFrameColorPanel_Edits>(form->RootControl()->CreateChildFrame());
  panel->SetBounds(TRect{0, 0, 300, panel->GetPreferredHeight(300)});
  panel->ShowAlpha(true);
  panel->SetColor(0xFF000000u);
  auto recorder = TRef<test::TEventRecorder>::Adopt(New<test::TEventRecorder>());
  recorder->Follow(panel, {kCtlChange});
  form->Show();
  p::SetActiveWindow(form->Handle());
  ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0; })) << "the form never showed";

  // 128 typed over the red row's selected text.
  ASSERT_TRUE(ClickInto(panel->Rows[kEditRowRed]->Edit));
  ASSERT_TRUE(test::Xdo({"key", "ctrl+a"}));
  ASSERT_TRUE(test::Xdo({"type", "--delay", "20", "128"}));
  ASSERT_TRUE(PumpUntil([&] { return Narrow(panel->Hex->GetText()) == "800000"; }))
      << "the hex field shows " << Narrow(panel->Hex->GetText());
  EXPECT_EQ(RowTexts(), (std::vector<std::string>{"128", "0", "0", "0", "100", "50"}));
  EXPECT_FALSE(recorder->Codes.empty());
  // The slider followed the typed value.
  EXPECT_NEAR(panel->Rows[kEditRowRed]->Slider->Position, 128.0 / 255, 1e-6);

  // Up steps the focused row by one.
  ASSERT_TRUE(test::Xdo({"key", "Up"}));
  ASSERT_TRUE(PumpUntil([&] { return Narrow(panel->Hex->GetText()) == "810000"; }))
      << "the hex field shows " << Narrow(panel->Hex->GetText());

  // Five hexadecimal digits, then Tab out of the field: the whole colour replaces them.
  ASSERT_TRUE(ClickInto(panel->Hex));
  ASSERT_TRUE(test::Xdo({"key", "ctrl+a"}));
  ASSERT_TRUE(test::Xdo({"type", "--delay", "20", "12345"}));
  ASSERT_TRUE(PumpUntil([&] { return Narrow(panel->Hex->GetText()) == "12345"; }))
      << "the hex field shows " << Narrow(panel->Hex->GetText());
  EXPECT_EQ(RowTexts()[kEditRowGreen], "35");
  ASSERT_TRUE(ClickInto(panel->Rows[kEditRowBlue]->Edit));
  ASSERT_TRUE(PumpUntil([&] { return Narrow(panel->Hex->GetText()) == "012345"; }))
      << "the hex field shows " << Narrow(panel->Hex->GetText());
  EXPECT_EQ(panel->Color(), 0xFF012345u);
  EXPECT_EQ(RowTexts(), (std::vector<std::string>{"1", "35", "69", "210", "98", "27"}));

  // Dragging the blue slider to its far end.
  const TRect slider = test::ScreenRectOf(panel->Rows[kEditRowBlue]->Slider);
  const int32_t y = (slider.Top + slider.Bottom) / 2;
  ASSERT_TRUE(test::MovePointerTo(app, TPoint{slider.Left + 5, y}));
  ASSERT_TRUE(test::Xdo({"mousedown", "1"}));
  ASSERT_TRUE(test::MovePointerTo(app, TPoint{slider.Right + 40, y}));
  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return Narrow(panel->Hex->GetText()) == "0123FF"; }))
      << "the hex field shows " << Narrow(panel->Hex->GetText());
  EXPECT_EQ(RowTexts()[kEditRowBlue], "255");

  const TRect shotRect = test::ScreenRectOf(panel);
  test::Picture shot;
  ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(shotRect)).Pixels.empty(); })) << "xwd failed";
  test::WritePng(test::ActualPicturePath("editor_colours", "colour_edits.png"), shot);
}

}  // namespace
}  // namespace slm
