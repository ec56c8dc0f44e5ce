// The colour dialog in a real X11 window under openbox, driven with xdotool as a user drives it:
// a click on the presets tab and on a preset, a typed hexadecimal colour, Tab out of the grid,
// Enter for OK, Esc for Cancel, a click on Cancel. Screenshots of the dialog go to the build tree
// (editor_colours/).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "editor/controls/colours/kvColorCache.h"
#include "editor/controls/colours/kvColorSamplePanel.h"
#include "editor/controls/colours/kvFrameColorHelper.h"
#include "editor/controls/colours/kvFrameColorPanel.h"
#include "editor/controls/colours/kvFrameColorPanel_Edits.h"
#include "editor/controls/colours/kvFrameColorSamplePanel.h"
#include "editor/controls/dialogs/XDialogTestSupport.h"
#include "imaging/colour/kvColorProfile.h"
#include "imaging/colour/kvColorProfileRes.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/tabs/kvFrameTabControl.h"

namespace slm {
namespace {

// Drives the colour dialog, and a button that opens it, with real mouse and key input, then checks
// the colour handed back and the cache of recent colours. A modal run blocks its caller, so a
// TWhileOpen step is built beforehand; it finds the open dialog through Panel(), works on it and
// ends it with a key or a click. Values needed after the run are copied out to locals of the test.
// The cases of the first test share one cache, so their order matters.
constexpr char kColorDialogTitle[] = "Color Dialog";

// The control holding the keyboard focus: the end of the focused-child chain from the root.
TFrameControl* FocusedControl(TFrameControl* root) {
  // With no focused child the root itself comes back, so the result is never null for a non-null
  // root.
  TFrameControl* c = root;
  while (c->FocusedChild() != nullptr) c = c->FocusedChild();
  return c;
}

// A control counts as inside itself, so this holds whether the focus sits on the ancestor or on
// something below it. A null control gives false.
bool Inside(TFrameControl* control, TFrameControl* ancestor) {
  for (TFrameControl* c = control; c != nullptr; c = c->Parent())
    if (c == ancestor) return true;
  return false;
}

// Searches depth first and returns the first match in child order. A button with another caption
// does not stop the search, as its own children are still visited; null means the subtree has no
// such button.
TFrameButton* ButtonCaptioned(TFrameControl* control, const std::u16string& caption) {
  if (auto* button = dynamic_cast<TFrameButton*>(control))
    if (button->Caption()->Text == caption) return button;
  for (TFrameControl* c = control->FirstChild(); c; c = c->NextSibling())
    if (TFrameButton* found = ButtonCaptioned(c, caption)) return found;
  return nullptr;
}

class ColorDialogInX11Window : public test::XDialogsTest {
 protected:
  void SetUp() override {
    test::XDialogsTest::SetUp();
    PictureFolder = "editor_colours";
  }
  void TearDown() override {
    // Releases the host form before the base fixture takes down its own state.
    caller.Reset();
    test::XDialogsTest::TearDown();
  }
  // Looked up on each call; the cast gives null when Made holds nothing or something other than a
  // colour dialog. Steps assert on it first, because PickPreset needs a non-null panel.
  static TFrameColorDlgPanel* Panel() { return dynamic_cast<TFrameColorDlgPanel*>(test::gHostForms.Made); }

  // Clicks the presets tab and the cell, and waits until the dialog took the cell's colour.
  bool PickPreset(int32_t cell) {
    TFrameColorDlgPanel* panel = Panel();
    TFramePage* sheet = panel->Sheets[TFrameColorDlgPanel::kPresetSheet];
    // The tab is clicked only when another sheet is active, and the wait makes sure the preset
    // sheet is active before a cell is clicked.
    if (panel->ActiveSheet() != TFrameColorDlgPanel::kPresetSheet) {
      if (!ClickOn(kColorDialogTitle, sheet->TabButton())) return false;
      if (!PumpUntil([&] { return panel->ActiveSheet() == TFrameColorDlgPanel::kPresetSheet; })) return false;
    }
    // Cells are numbered row by row, eight to a row: cell 28 is column 4 of row 3, and cell 9 is
    // column 1 of row 1.
    const TArgbColor wanted = panel->Presets->CellColor(cell % 8, cell / 8);
    if (!ClickOn(kColorDialogTitle, panel->Presets->Cells[static_cast<size_t>(cell)])) return false;
    // Compares red, green and blue only, so the alpha the dialog holds does not affect the match.
    return PumpUntil([&] { return (panel->Color() & 0x00FFFFFFu) == (wanted & 0x00FFFFFFu); });
  }

  TRef<TFormServices> caller;
};

TEST_F(ColorDialogInX11Window, PresetsClickedThenEnterRecordTheColourWhileEscAndCancelRecordNothing) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_NO_FATAL_FAILURE(StartSession());
  caller = TRef<TFormServices>::Adopt(CreateHostForm(kHostSizeable));
  ASSERT_TRUE(caller);
  caller->SetBounds(TRect{100, 80, 1100, 720});
  // Empties the cache and seeds one colour, so the first case already has a recent colour to list
  // and the expected contents are known exactly.
  GetColorCache()->SetCount(0);
  GetColorCache()->AddColor(0xFF336699u);

  enum TEnd { Enter, Esc, CancelClick };
  struct Case {
    const char* Name;
    int32_t Preset;  // -1: the hexadecimal text typed instead
    TEnd End;
    bool Result;
    // The caller's variable after the run: the chosen colour on OK, the untouched starting colour
    // 102030 on cancel.
    TArgbColor Colour;
    // Newest first and cumulative: each accepted case puts its colour in front of what the earlier
    // cases left, and a cancelled one repeats the previous list.
    std::vector<TArgbColor> Cached;  // after the run
    bool UseAlpha = false;
  };
  const Case cases[] = {
      {"yellow, Enter", 9, Enter, true, 0xFFFFFF00u, {0xFFFFFF00u, 0xFF336699u}},
      {"ff8000 typed, Enter", -1, Enter, true, 0xFFFF8000u, {0xFFFF8000u, 0xFFFFFF00u, 0xFF336699u}},
      {"blue with alpha, Esc", 28, Esc, false, 0xFF102030u, {0xFFFF8000u, 0xFFFFFF00u, 0xFF336699u}, true},
      {"pink, Cancel clicked", 0, CancelClick, false, 0xFF102030u, {0xFFFF8000u, 0xFFFFFF00u, 0xFF336699u}},
  };
  for (const Case& c : cases) {
    TArgbColor colour = 0xFF102030u;
    // Filled inside the step but checked after the dialog has closed, hence declared outside the
    // lambda.
    std::vector<TArgbColor> listed;
    bool tabLeftTheGrid = false;
    // Must exist before RunColorDialog is called below, since that call does not return until the
    // dialog ends. A failed ASSERT inside leaves only the lambda, not the test.
    test::TWhileOpen step(app, Guarded([&] {
      TFrameColorDlgPanel* panel = Panel();
      ASSERT_NE(panel, nullptr) << c.Name;
      ASSERT_TRUE(WaitShown(kColorDialogTitle)) << c.Name << ": the dialog was not shown";
      // Copied before any input, so it shows the recent colours as the dialog opened with them.
      for (TFrameColorPanel* item : panel->RecentList->Items) listed.push_back(item->Color());
      if (c.Preset < 0) {
        Screenshot("colour_dialog");
        ASSERT_TRUE(ClickOn(kColorDialogTitle, panel->Edits->Hex));
        // Selects the old text so that the typed digits replace it instead of being added to it.
        ASSERT_TRUE(Xdo({"key", "ctrl+a"}));
        ASSERT_TRUE(Xdo({"type", "--delay", "0", "ff8000"}));
        ASSERT_TRUE(PumpUntil([&] { return panel->Color() == 0xFFFF8000u; })) << c.Name << ": typing did not arrive";
        // The focus is still in the text field, so the Return that follows is pressed there and
        // not on the OK button.
        EXPECT_TRUE(Inside(FocusedControl(panel->TopControl()), panel->Edits->Hex)) << c.Name;
        EXPECT_TRUE(EndsTheBox([&] { return Xdo({"key", "Return"}); })) << c.Name << ": Enter did not end the dialog";
        return;
      }
      EXPECT_EQ(panel->Edits->AlphaShown(), c.UseAlpha) << c.Name;
      if (c.UseAlpha) Screenshot("colour_dialog_alpha");
      ASSERT_TRUE(PickPreset(c.Preset)) << c.Name << ": the preset was not taken";
      // The new half of the comparison follows the pick while the old half keeps the colour the
      // dialog was opened with.
      EXPECT_EQ(panel->Comparison->NewColor(), panel->Color()) << c.Name;
      EXPECT_EQ(panel->Comparison->OldColor(), 0xFF102030u) << c.Name;
      TFrameControl* root = panel->TopControl();
      ASSERT_TRUE(Inside(FocusedControl(root), panel->Presets)) << c.Name << ": the clicked cell has the focus";
      if (c.End == Enter) {
        Screenshot("colour_dialog_presets");
        // Tab leaves the grid; Enter still presses OK from wherever the focus went.
        ASSERT_TRUE(Xdo({"key", "Tab"}));
        // Stored rather than asserted: an ASSERT here would leave the step before Enter is sent to
        // end the dialog. The test checks the flag after the run.
        tabLeftTheGrid = PumpUntil([&] { return !Inside(FocusedControl(root), panel->Presets); });
      }
      EXPECT_TRUE(EndsTheBox([&] {
        switch (c.End) {
          case Enter: return Xdo({"key", "Return"});
          case Esc: return Xdo({"key", "Escape"});
          default: return ClickOn(kColorDialogTitle, ButtonCaptioned(panel, u"Cancel"));
        }
      })) << c.Name << ": the dialog did not end";
    }));
    // Blocks while the step above runs; colour goes in as the starting value and comes back
    // changed only on OK.
    EXPECT_EQ(RunColorDialog(caller.Get(), colour, c.UseAlpha, nullptr), c.Result) << c.Name;
    EXPECT_EQ(colour, c.Colour) << c.Name;
    if (c.Preset >= 0 && c.End == Enter) {
      EXPECT_TRUE(tabLeftTheGrid) << c.Name << ": Tab did not leave the preset grid";
    }
    // Guards the front() call on the next line.
    ASSERT_FALSE(listed.empty()) << c.Name;
    // On OK the new colour takes index 0 and pushes the one listed first to index 1. In the first
    // case 336699 was listed first and is found at 1 behind yellow; after Esc or Cancel the index
    // stays 0.
    EXPECT_EQ(listed.front(), GetColorCache()->Color(c.Result ? 1 : 0)) << c.Name << ": the newest recent colour first";
    std::vector<TArgbColor> cached;
    for (int32_t i = 0; i < GetColorCache()->Count(); ++i) cached.push_back(GetColorCache()->Color(i));
    EXPECT_EQ(cached, c.Cached) << c.Name;
  }
}

TEST_F(ColorDialogInX11Window, AColourButtonShowsItsColourAndAClickChangesItThroughTheDialog) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_NO_FATAL_FAILURE(StartSession());
  const std::string title = "Colour button";
  caller = TRef<TFormServices>::Adopt(CreateHostForm(kHostSizeable));
  ASSERT_TRUE(caller);
  caller->SetCaption(u"Colour button");
  caller->SetBounds(TRect{200, 150, 600, 400});
  TFrameButton* button = AllocFrameButton(caller->RootControl()->CreateChildFrame(), nullptr);
  button->SetBounds(TRect{40, 40, 160, 80});
  TColorDlgHelper* helper = GetColorDlgHelper(button);
  helper->SetColor(0xFF3366CCu);
  // A plain panel of the same colour beside it: the window's way to the screen is exact.
  TFramePanel* plain = AllocFramePanel(caller->RootControl()->CreateChildFrame(), nullptr);
  plain->SetBounds(TRect{200, 40, 260, 80});
  plain->SetColor(0xFF3366CCu);
  caller->SetVisible(true);
  ASSERT_TRUE(WaitShown(title)) << "the form was not shown";
  const TPoint plainMiddle = test::CentreOf(test::ScreenRectOf(plain));
  auto plainShows = [&] {
    const test::Picture shot =
        test::ScreenPicture(TRect{plainMiddle.X, plainMiddle.Y, plainMiddle.X + 1, plainMiddle.Y + 1});
    // An empty picture reads as black, which is none of the colours waited for, so a failed
    // capture just leads to another try.
    return shot.Pixels.empty() ? 0u : shot.Pixels[0] & 0x00FFFFFFu;
  };
  EXPECT_TRUE(PumpUntil([&] { return plainShows() == 0x3366CCu; })) << "the plain panel shows " << std::hex
                                                                     << plainShows();
  const TRect swatch = test::ScreenRectOf(helper);
  // Measured once, so the form has to stay where it is until the last colour check.
  const TPoint middle = test::CentreOf(swatch);
  auto shownAtMiddle = [&] {
    const test::Picture shot = test::ScreenPicture(TRect{middle.X, middle.Y, middle.X + 1, middle.Y + 1});
    return shot.Pixels.empty() ? 0u : shot.Pixels[0] & 0x00FFFFFFu;
  };
  // The screen shows the very colour: an opaque swatch covers the button's face exactly.
  auto shows = [&](TArgbColor colour) { return shownAtMiddle() == colour; };
  // The sampled pixel has its top byte masked off, so expected colours are given without alpha:
  // 0x3366CC can match, 0xFF3366CC could not.
  EXPECT_TRUE(PumpUntil([&] { return shows(0x3366CCu); })) << "the button shows " << std::hex << shownAtMiddle();
  // A display profile holding sRGB's bytes that is not the built-in object sends the swatch through
  // the profile's lookup table, which must give every level back (these levels lie between nodes).
  {
    auto copy = TRef<TColorProfile>::Adopt(CreateColorProfileFromData(ProfileDataSRGB(), u"display sRGB"));
    SetDisplayColorProfile(copy.Get(), false);
    // A colour different from the one on screen, so the wait cannot be satisfied by the earlier
    // painting.
    helper->SetColor(0xFF1438C6u);
    EXPECT_TRUE(PumpUntil([&] { return shows(0x1438C6u); })) << "through an sRGB copy the button shows " << std::hex
                                                              << shownAtMiddle();
    // Takes the copy out of use before its reference is dropped at the end of this block, and lets
    // the later checks run without it.
    SetDisplayColorProfile(nullptr, false);
    // Put back because the dialog is expected to open with 3366CC as its old colour.
    helper->SetColor(0xFF3366CCu);
  }

  // The dialog opens inside the click; the step runs in its modal run.
  std::unique_ptr<test::TWhileOpen> step;
  TArgbColor oldShown = 0;
  TRef<test::TEventRecorder> clicks = TRef<test::TEventRecorder>::Adopt(New<test::TEventRecorder>());
  // The step is kept in a variable outside this handler, as it has to outlive the handler's return
  // to act during the modal run.
  clicks->OnEvent = [&](TObject*, int32_t, void*) {
    step = std::make_unique<test::TWhileOpen>(app, Guarded([&] {
      ASSERT_NE(Panel(), nullptr) << "no dialog";
      ASSERT_TRUE(WaitShown(kColorDialogTitle)) << "the dialog was not shown";
      oldShown = Panel()->Comparison->OldColor();
      ASSERT_TRUE(PickPreset(9)) << "the preset was not taken";
      EXPECT_TRUE(EndsTheBox([] { return Xdo({"key", "Return"}); })) << "Enter did not end the dialog";
    }));
  };
  clicks->Follow(button, {kCtlClick});
  // Coordinates within the form's root, matching the --window option below, which makes xdotool
  // count from that window's corner.
  const TPoint atButton = test::CentreInRoot(button);
  ASSERT_TRUE(Xdo({"mousemove", "--window", XWindowOf(title), std::to_string(atButton.X), std::to_string(atButton.Y),
                   "click", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return helper->GetColor() == 0xFFFFFF00u; })) << "the dialog did not set the colour";
  EXPECT_EQ(oldShown, 0xFF3366CCu) << "the dialog starts with the button's colour";
  EXPECT_TRUE(PumpUntil([&] { return shows(0xFFFF00u); })) << "the button shows " << std::hex << shownAtMiddle();
  test::WritePng(test::ActualPicturePath(PictureFolder, "colour_button.png"),
                 test::ScreenPicture(test::ScreenRectOf(caller->RootControl())));
  // Dropped explicitly while oldShown, which the step writes to by reference, is still in scope.
  step.reset();
  caller->SetVisible(false);
}

}  // namespace
}  // namespace slm
