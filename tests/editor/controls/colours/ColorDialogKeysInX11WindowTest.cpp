// The colour dialog used from the keyboard in a real X11 window under openbox: xdotool presses the
// keys a user presses in the preset grid and types into the numeric fields. Screenshots go to the
// build tree (editor_colours/).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "editor/controls/colours/kvColorCache.h"
#include "editor/controls/colours/kvColorSamplePanel.h"
#include "editor/controls/colours/kvFrameColorHelper.h"
#include "editor/controls/colours/kvFrameColorPage.h"
#include "editor/controls/colours/kvFrameColorPanel_Edits.h"
#include "editor/controls/colours/kvFrameColorSamplePanel.h"
#include "editor/controls/dialogs/XDialogTestSupport.h"
#include "editor/controls/edits/NumberEditTestSupport.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/tabs/kvFrameTabControl.h"

namespace slm {
namespace {

// Uses the colour dialog from the keyboard and checks that the focus, the text fields, the pages,
// the comparison and the final colour agree. As each dialog run is modal, a step is built first
// and acts while RunColorDialog blocks; the returned colour and the cache are compared afterwards.
// Inside a step, each key or typed text is followed by a wait for its visible effect, because
// xdotool's input arrives through the event queue. StartDialogSession gives each test an empty
// cache, which then fills from case to case.
constexpr char kKeysDialogTitle[] = "Color Dialog";

// Equal within the rounding of a page's pixel grid.
bool NearPageColour(TArgbColor a, TArgbColor b) {
  // Checks red, green and blue separately and ignores alpha. The casts to int keep a negative
  // difference from wrapping: 7D against 80 differs by 3 and passes, 7B differs by 5 and fails.
  for (int shift : {16, 8, 0})
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 4) return false;
  return true;
}

class ColorDialogKeysInX11Window : public test::XDialogsTest {
 protected:
  void SetUp() override {
    test::XDialogsTest::SetUp();
    PictureFolder = "editor_colours";
  }
  void TearDown() override {
    // Releases the host form before the base fixture's own teardown.
    caller.Reset();
    test::XDialogsTest::TearDown();
  }
  // An ASSERT that fails here returns only from this helper, so the tests call it within
  // ASSERT_NO_FATAL_FAILURE to stop as well.
  void StartDialogSession() {
    ASSERT_NO_FATAL_FAILURE(StartSession());
    caller = TRef<TFormServices>::Adopt(CreateHostForm(kHostSizeable));
    ASSERT_TRUE(caller);
    caller->SetBounds(TRect{100, 80, 1100, 720});
    // Starts from an empty cache, so that Cached() later holds just what the test's own runs
    // recorded.
    GetColorCache()->SetCount(0);
  }
  // Null when Made holds nothing or something other than a colour dialog; the steps assert on it
  // before use.
  static TFrameColorDlgPanel* Panel() { return dynamic_cast<TFrameColorDlgPanel*>(test::gHostForms.Made); }
  // Copies the cache in index order, newest first, so one comparison covers the count, the values
  // and the order.
  static std::vector<TArgbColor> Cached() {
    std::vector<TArgbColor> cached;
    for (int32_t i = 0; i < GetColorCache()->Count(); ++i) cached.push_back(GetColorCache()->Color(i));
    return cached;
  }

  // Clicks into the field, selects its text with Ctrl+A and types over it.
  bool TypeInto(TFrameEdit* edit, const std::string& text) {
    if (!ClickOn(kKeysDialogTitle, edit->TextControl())) return false;
    // Keys go to whichever control has the focus, so without this wait Ctrl+A and the text could
    // land in the field used before.
    if (!PumpUntil([&] { return edit->TextControl()->Focused(); })) return false;
    // True means the keys were sent, not that they have arrived; callers wait for the text or
    // colour they expect.
    return Xdo({"key", "ctrl+a"}) && Xdo({"type", "--delay", "20", text});
  }

  TRef<TFormServices> caller;
};

TEST_F(ColorDialogKeysInX11Window, ArrowsMoveThroughThePresetsSpaceTakesOneAndEnterKeepsIt) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_NO_FATAL_FAILURE(StartDialogSession());
  TArgbColor colour = 0xFF102030u;
  struct Step {
    const char* Keys;  // xdotool key names, one press each
    // Cells are counted along rows of eight, 0 to 47: Down from 1 gives 9, Up from 46 gives 38 and
    // then 30. End and Home go to the last and first cell of the whole grid, and Up in the top row
    // stays put.
    int32_t Focused;   // the cell with the focus afterwards
    TArgbColor Colour; // the dialog's colour afterwards
  };
  // The grid starts from a click on cell 0 (FF8080); a key only moves the focus, Space takes it.
  const Step steps[] = {
      {"Right", 1, 0xFFFF8080u},
      {"Down", 9, 0xFFFF8080u},
      {"space", 9, 0xFFFFFF00u},
      {"End", 47, 0xFFFFFF00u},
      {"space", 47, 0xFFFFFFFFu},
      {"Left", 46, 0xFFFFFFFFu},
      {"Up", 38, 0xFFFFFFFFu},
      {"Up", 30, 0xFFFFFFFFu},
      {"space", 30, 0xFF800080u},
      {"Home", 0, 0xFF800080u},
      {"Up", 0, 0xFF800080u},
      {"Down", 8, 0xFF800080u},
      {"space", 8, 0xFFFF0000u},
  };
  test::TWhileOpen step(app, Guarded([&] {
    TFrameColorDlgPanel* panel = Panel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(WaitShown(kKeysDialogTitle)) << "the dialog was not shown";
    ASSERT_TRUE(ClickOn(kKeysDialogTitle, panel->Sheets[TFrameColorDlgPanel::kPresetSheet]->TabButton()));
    // The cells can be clicked only once their sheet is the active one.
    ASSERT_TRUE(PumpUntil([&] { return panel->ActiveSheet() == TFrameColorDlgPanel::kPresetSheet; }));
    ASSERT_TRUE(ClickOn(kKeysDialogTitle, panel->Presets->Cells[0]));
    // Fixes the starting point of the table: focus on cell 0 and its colour taken.
    ASSERT_TRUE(PumpUntil([&] { return panel->Color() == 0xFFFF8080u; })) << "the click on cell 0 was not taken";
    for (const Step& s : steps) {
      ASSERT_TRUE(Xdo({"key", s.Keys})) << s.Keys;
      // Waits for focus and colour together. For an arrow, Home or End the colour is the previous
      // one, which shows that moving took nothing; for space the focus stays and the colour
      // changes.
      const bool arrived = PumpUntil([&] {
        TFrameControl* cell = panel->Presets->Cells[static_cast<size_t>(s.Focused)];
        return cell->Focused() && panel->Color() == s.Colour;
      });
      // Fatal, because each step starts from the cell and colour the one before it left.
      ASSERT_TRUE(arrived) << s.Keys << " to cell " << s.Focused << ": the colour is " << std::hex << panel->Color();
      EXPECT_EQ(panel->Comparison->NewColor(), s.Colour) << s.Keys;
    }
    Screenshot("colour_dialog_preset_keys");
    EXPECT_TRUE(EndsTheBox([] { return Xdo({"key", "Return"}); })) << "Enter did not end the dialog";
  }));
  EXPECT_TRUE(RunColorDialog(caller.Get(), colour, false, nullptr));
  EXPECT_EQ(colour, 0xFFFF0000u);
  // Yellow, white and purple were also taken on the way, but only the colour held when Enter was
  // pressed is recorded.
  EXPECT_EQ(Cached(), std::vector<TArgbColor>{0xFFFF0000u});
}

TEST_F(ColorDialogKeysInX11Window, TypedNumbersMoveEveryPartAndOnlyEnterKeepsTheColour) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_NO_FATAL_FAILURE(StartDialogSession());
  struct Case {
    const char* Name;
    bool Hex;            // the hex field typed and left too, else the keys go to the red field
    const char* EndKey;
    bool Result;
    // The caller's variable after the run; a cancelled run leaves the black it started with.
    TArgbColor Colour;
    // Newest first, carried over from case to case: the Esc cases expect the same list as the case
    // before them.
    std::vector<TArgbColor> Cached;
  };
  const Case cases[] = {
      {"Enter keeps the typed colour", true, "Return", true, 0xFF012345u, {0xFF012345u}},
      {"Esc drops it", true, "Escape", false, 0xFF000000u, {0xFF012345u}},
      {"Enter in a field presses OK", false, "Return", true, 0xFF800000u, {0xFF800000u, 0xFF012345u}},
      {"Esc in a field cancels", false, "Escape", false, 0xFF000000u, {0xFF800000u, 0xFF012345u}},
  };
  for (const Case& c : cases) {
    // From black, typing 128 into red changes a single component, which keeps the expected hex and
    // HSV texts simple.
    TArgbColor colour = 0xFF000000u;
    test::TWhileOpen step(app, Guarded([&] {
      TFrameColorDlgPanel* panel = Panel();
      ASSERT_NE(panel, nullptr) << c.Name;
      ASSERT_TRUE(WaitShown(kKeysDialogTitle)) << c.Name << ": the dialog was not shown";
      TFrameColorPanel_Edits* edits = panel->Edits;
      ASSERT_EQ(panel->ActiveSheet(), 0) << c.Name;

      // 128 into red of black.
      ASSERT_TRUE(TypeInto(edits->Rows[kEditRowRed]->Edit, "128")) << c.Name;
      // Each digit may change the colour on its way through 1 and 12, so the wait is for the final
      // value, 128 being hexadecimal 80.
      ASSERT_TRUE(PumpUntil([&] { return panel->Color() == 0xFF800000u; }))
          << c.Name << ": the dialog holds " << std::hex << panel->Color();
      EXPECT_EQ(test::Narrow(edits->Hex->GetText()), "800000") << c.Name;
      std::vector<std::string> hsv;
      for (int32_t row : {kEditRowHue, kEditRowSaturation, kEditRowBrightness})
        hsv.push_back(test::Narrow(edits->Rows[row]->Edit->GetText()));
      // Pure red has hue 0 and full saturation; its brightness is 128 / 255, about 50.2 percent,
      // shown as 50.
      EXPECT_EQ(hsv, (std::vector<std::string>{"0", "100", "50"})) << c.Name;
      EXPECT_EQ(panel->Comparison->NewColor(), 0xFF800000u) << c.Name;
      // A page gives its colour back from a pixel position, so it is compared with a tolerance
      // instead of exactly.
      EXPECT_TRUE(NearPageColour(panel->HuePage->PickedColor(), 0x800000u))
          << c.Name << ": the hue page shows " << std::hex << panel->HuePage->PickedColor();
      EXPECT_TRUE(NearPageColour(panel->ValuePage->PickedColor(), 0x800000u))
          << c.Name << ": the value page shows " << std::hex << panel->ValuePage->PickedColor();

      if (!c.Hex) {
        // Confirms that the end key is pressed inside the number field, which is what these two
        // cases are about.
        ASSERT_TRUE(edits->Rows[kEditRowRed]->Edit->TextControl()->Focused()) << c.Name;
        EXPECT_TRUE(EndsTheBox([&] { return Xdo({"key", c.EndKey}); })) << c.Name << ": the dialog did not end";
        // Leaves the step only; the checks after RunColorDialog still run for this case.
        return;
      }
      // Five hexadecimal digits, then Tab out of the field.
      ASSERT_TRUE(TypeInto(edits->Hex, "12345")) << c.Name;
      // While the field is being edited the five digits stay as typed; they are not filled up yet.
      ASSERT_TRUE(PumpUntil([&] { return test::Narrow(edits->Hex->GetText()) == "12345"; }))
          << c.Name << ": the hex field shows " << test::Narrow(edits->Hex->GetText());
      ASSERT_TRUE(Xdo({"key", "Tab"})) << c.Name;
      // Leaving the field pads the text with a zero in front, 12345 becoming 012345, so red is 01,
      // green 23 and blue 45.
      ASSERT_TRUE(PumpUntil([&] { return test::Narrow(edits->Hex->GetText()) == "012345"; }))
          << c.Name << ": leaving left " << test::Narrow(edits->Hex->GetText());
      EXPECT_EQ(panel->Color(), 0xFF012345u) << c.Name;
      EXPECT_EQ(panel->Comparison->NewColor(), 0xFF012345u) << c.Name;
      // Reached with a true result in the first case alone, so the picture is written once.
      if (c.Result) Screenshot("colour_dialog_typed");
      EXPECT_TRUE(EndsTheBox([&] { return Xdo({"key", c.EndKey}); })) << c.Name << ": the dialog did not end";
    }));
    EXPECT_EQ(RunColorDialog(caller.Get(), colour, false, nullptr), c.Result) << c.Name;
    EXPECT_EQ(colour, c.Colour) << c.Name;
    // Compared after every case, as the next one builds on this list.
    EXPECT_EQ(Cached(), c.Cached) << c.Name;
  }
}

TEST_F(ColorDialogKeysInX11Window, WithAlphaTheTypedAndSteppedAlphaIsTheColoursAlpha) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_NO_FATAL_FAILURE(StartDialogSession());
  // Starts opaque, so a change of the top byte can come only from the alpha field.
  TArgbColor colour = 0xFF336699u;
  test::TWhileOpen step(app, Guarded([&] {
    TFrameColorDlgPanel* panel = Panel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(WaitShown(kKeysDialogTitle)) << "the dialog was not shown";
    TFrameColorPanel_Edits* edits = panel->Edits;
    // The field exists for the user only because the run below passes true for alpha.
    ASSERT_TRUE(edits->AlphaShown());
    ASSERT_TRUE(TypeInto(edits->Alpha, "128"));
    // 128 is hexadecimal 80 and lands in the top byte, while 336699 below it stays as it was.
    ASSERT_TRUE(PumpUntil([&] { return panel->Color() == 0x80336699u; })) << "the dialog holds " << std::hex << panel->Color();
    // One Up is one step, though the field has a spin and a scrubbing helper.
    ASSERT_TRUE(Xdo({"key", "Up"}));
    // 129 is hexadecimal 81, the top byte expected next; a step of two would show 130 instead.
    ASSERT_TRUE(PumpUntil([&] { return test::Narrow(edits->Alpha->GetText()) == "129"; }))
        << "Up left " << test::Narrow(edits->Alpha->GetText());
    ASSERT_TRUE(PumpUntil([&] { return panel->Color() == 0x81336699u; })) << "the dialog holds " << std::hex << panel->Color();
    EXPECT_EQ(panel->Comparison->NewColor(), 0x81336699u);
    Screenshot("colour_dialog_alpha");
    EXPECT_TRUE(EndsTheBox([] { return Xdo({"key", "Return"}); })) << "Enter did not end the dialog";
  }));
  EXPECT_TRUE(RunColorDialog(caller.Get(), colour, true, nullptr));
  EXPECT_EQ(colour, 0x81336699u);
  // The cache keeps the alpha along with the colour, not an opaque form of it.
  EXPECT_EQ(Cached(), std::vector<TArgbColor>{0x81336699u});
}

}  // namespace
}  // namespace slm
