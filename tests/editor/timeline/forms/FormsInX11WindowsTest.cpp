// The progress window and the editor choice in real X11 windows under openbox, used as a user uses
// them: xdotool presses Escape, clicks the choices and the browse button, and types a program's
// path into the file chooser. Screenshots go to the build tree (timeline_forms/).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "editor/controls/dialogs/BoxTestSupport.h"
#include "editor/controls/dialogs/XDialogTestSupport.h"
#include "editor/controls/dialogs/kvFrameInputBox.h"
#include "editor/controls/progress/kvFrameSmallProgress.h"
#include "editor/timeline/forms/ProgressForm.h"
#include "editor/timeline/forms/SlmChooseEditorFrame.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

// Runs the progress window and the editor choice on a live X display and checks both the pixels on
// the screen and the answers the caller gets. Each test returns at once when RunInXSessions
// answers true; otherwise it starts its session before it opens a form. ChooseEditor returns only
// when its dialog ends, so the user's actions are handed to a TWhileOpen step beforehand and the
// answers are checked afterwards. The browse test nests this once more: DrivenChooser sets up a
// second step around the path box, fed through the globals gRealChooser and gDriveChooser.
class FormsInX11Windows : public test::XDialogsTest {
 protected:
  void SetUp() override {
    test::XDialogsTest::SetUp();
    PictureFolder = "timeline_forms";
  }
};

// Forces the alpha byte to 0xFF so that only the colour counts when the pixel is compared with one
// from the screen: 0x00336699 becomes 0xFF336699. The caller keeps x and y inside the picture.
uint32_t BarPictureAt(TImage* image, int32_t x, int32_t y) { return GetImageDirectBitmap(image)->Row32(y)[x] | 0xFF000000u; }

TEST_F(FormsInX11Windows, TheProgressWindowShowsItsLineAndBarOnTheScreen) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_NO_FATAL_FAILURE(StartSession());
  TRef<TFormServices> host;
  TProgressForm* form = ShowProgressForm(nullptr, host);
  ASSERT_NE(form, nullptr);
  form->SetProgress(u"Converting holiday.mp4", 45.26);
  auto* vcl = static_cast<TVclForm*>(host->GetForm());
  ASSERT_TRUE(PumpUntil([&] { return vcl->Paints > 0; })) << "the window never painted";
  TFrameSmallProgress* bar = form->Bar();
  EXPECT_EQ(WideToUTF8(bar->ShownText()), "45.3%");
  // On the screen: the fill at the bar's left end, the empty bar at its right end (away from the
  // text), each as the bar's pictures have it.
  const TRect shot = test::ScreenRectOf(bar);
  const int32_t width = shot.Right - shot.Left;
  test::Picture picture;
  // Pixels lie row by row, so in a bar 230 wide the point (4, 4) is entry 4 * 230 + 4 = 924. The
  // picture must not be empty when this is called, which is why both uses below test that first.
  auto px = [&](int32_t x, int32_t y) { return picture.Pixels[static_cast<size_t>(y * width + x)]; };
  // At 45.26 percent of a bar 230 wide the fill ends near 104, so x = 4 lies well inside it and x
  // = 226 well beyond it.
  const uint32_t filled = BarPictureAt(bar->Pictures().Filled, 4, 4), empty = BarPictureAt(bar->Pictures().Empty, width - 4, 4);
  // Polled, because a counted paint need not be on the screen yet. The last picture taken stays in
  // the outer variable for the failure message.
  const bool shown = PumpUntil([&] {
    picture = test::ScreenPicture(shot);
    return !picture.Pixels.empty() && px(4, 4) == filled && px(width - 4, 4) == empty;
  });
  Screenshot("progress_window");
  ASSERT_TRUE(shown) << std::hex << "the screen shows " << (picture.Pixels.empty() ? 0 : px(4, 4)) << " for the fill "
                     << filled;
  // The window stands in the middle of the screen.
  TRect bounds;
  host->GetBounds(bounds);
  const TRect area = PrimaryWorkArea();
  EXPECT_NEAR(RectCenterX(bounds), RectCenterX(area), 1);
  EXPECT_NEAR(RectCenterY(bounds), RectCenterY(area), 1);
  host.Reset();
  FreeDeferredControls();
}

TEST_F(FormsInX11Windows, EscapeKeepsThePathAfterTheUserPickedTheDefaultProgram) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_NO_FATAL_FAILURE(StartSession());
  const std::string title = "Picture editor";
  bool checkedDefault = false, editDisabled = false;
  // The step must exist before ChooseEditor is called. A failed ASSERT in the lambda leaves only
  // the lambda, so the two flags start false and are checked again after the call.
  test::TWhileOpen step(app, Guarded([&] {
    auto* frame = dynamic_cast<TChooseEditorFrame*>(test::gHostForms.Made);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(WaitShown(title)) << "the dialog was not shown";
    ASSERT_TRUE(ClickOn(title, frame->DefaultRadio()));
    checkedDefault = PumpUntil([&] { return frame->DefaultRadio()->Checked && !frame->CustomRadio()->Checked; });
    editDisabled = !frame->PathEdit()->IsEnabled() && !frame->BrowseButton()->IsEnabled();
    Screenshot("editor_choice_default");
    EXPECT_TRUE(EndsTheBox([] { return Xdo({"key", "Escape"}); })) << "Escape did not end the dialog";
  }));
  // Starts as the opposite of the expected answer, so a call that never wrote it would fail the
  // test.
  bool ok = true;
  std::u16string path;
  ChooseEditor(nullptr, kEditorPicture, u"/opt/paint/bin/paint", ok, path);
  EXPECT_TRUE(checkedDefault) << "the click did not choose the default program";
  EXPECT_TRUE(editDisabled);
  EXPECT_FALSE(ok);
  EXPECT_EQ(WideToUTF8(path), "/opt/paint/bin/paint");
  EXPECT_EQ(ScreenFormCount(), 0);
}

// The file chooser as the editor has it without its file dialogs (a path box); the wrapper only
// drives that box from the test while it runs.
TChooseProgramFileHook gRealChooser = nullptr;
// Filled by the outer step just before it clicks the browse button. The function refers to locals
// of the test, so it may run only while that test does.
std::function<void()> gDriveChooser;
bool DrivenChooser(TFormServices* owner, const std::u16string& filter, std::u16string& fileName) {
  test::TWhileOpen step(GetApplication(), gDriveChooser);
  return gRealChooser(owner, filter, fileName);
}

TEST_F(FormsInX11Windows, ABrowsedProgramBecomesTheChoiceOnOk) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_NO_FATAL_FAILURE(StartSession());
  test::TempDir dir;
  const std::string program = dir / "paint";
  // The execute right set below matters: browsing refuses a file without it, and the path would
  // never reach the edit.
  test::WriteBytes(program, "#!/bin/sh\nexit 0\n");
  ::chmod(program.c_str(), 0755);
  const std::string title = "Video editor";
  // Save first, then replace. In the other order gRealChooser would hold DrivenChooser, which
  // would then call itself without end.
  gRealChooser = ChooseProgramFileHook;
  ChooseProgramFileHook = &DrivenChooser;
  std::u16string shownInEdit;
  test::TWhileOpen step(app, Guarded([&] {
    auto* frame = dynamic_cast<TChooseEditorFrame*>(test::gHostForms.Made);
    ASSERT_NE(frame, nullptr);
    // The record names the newest host form, and the path box will overwrite it, so the dialog's
    // own entry is copied here.
    const test::THostFormRecord chooser = test::gHostForms;
    ASSERT_TRUE(WaitShown(title)) << "the dialog was not shown";
    ASSERT_TRUE(ClickOn(title, frame->CustomRadio()));
    ASSERT_TRUE(PumpUntil([&] { return frame->BrowseButton()->IsEnabled(); })) << "browse stayed disabled";
    // The path box: the user types the program's path and presses Enter.
    gDriveChooser = Guarded([&] {
      ASSERT_NE(dynamic_cast<TInputBoxFrame*>(test::gHostForms.Made), nullptr) << "no path box";
      ASSERT_TRUE(WaitShown("Choose a program")) << "the path box was not shown";
      ASSERT_TRUE(Xdo({"type", "--delay", "0", program}));
      auto* box = static_cast<TInputBoxFrame*>(test::gHostForms.Made);
      std::u16string typed;
      // The comma expression reads the box afresh on each round and then compares, because the
      // typed keys arrive one by one.
      ASSERT_TRUE(PumpUntil([&] { return box->GetValue(typed), typed == UTF8ToWide(program); })) << "typing did not arrive";
      Screenshot("editor_choice_path_box");
      EXPECT_TRUE(EndsTheBox([] { return Xdo({"key", "Return"}); })) << "Enter did not end the path box";
    });
    ASSERT_TRUE(ClickOn(title, frame->BrowseButton()));
    ASSERT_TRUE(PumpUntil([&] { return frame->PathEdit()->GetText() == UTF8ToWide(program); }))
        << "the edit shows " << WideToUTF8(frame->PathEdit()->GetText());
    // The path box has ended, so the record is pointed back at the dialog before the remaining
    // steps.
    test::gHostForms.Made = chooser.Made;
    test::gHostForms.Services = chooser.Services;
    shownInEdit = frame->PathEdit()->GetText();
    ASSERT_TRUE(WaitShown(title));
    Screenshot("editor_choice_program");
    EXPECT_TRUE(EndsTheBox([&] { return ClickOn(title, frame->OkButton()); })) << "OK did not end the dialog";
  }));
  bool ok = false;
  std::u16string path;
  ChooseEditor(nullptr, kEditorVideo, u"", ok, path);
  ChooseProgramFileHook = gRealChooser;
  EXPECT_EQ(WideToUTF8(shownInEdit), program);
  EXPECT_TRUE(ok);
  EXPECT_EQ(WideToUTF8(path), program);
  EXPECT_EQ(ScreenFormCount(), 0);
}

}  // namespace
}  // namespace slm
