// The colour dialog used from the keyboard in a real X11 window under openbox: xdotool presses the
// keys a user presses in the preset grid and types into the numeric fields. Screenshots go to the
// build tree (editor_colours/).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/controls/colours/kvColorCache.h"
#include "editor/controls/colours/kvColorSamplePanel.h"
#include "editor/controls/colours/kvFrameColorHelper.h"
#include "editor/controls/colours/kvFrameColorSamplePanel.h"
#include "editor/controls/dialogs/XDialogTestSupport.h"
#include "toolkit/tabs/kvFrameTabControl.h"

namespace slm {
namespace {

constexpr char kColorDialogTitle[] = "Color Dialog";

class ColorDialogKeysInX11Window : public test::XDialogsTest {
 protected:
  void SetUp() override {
    test::XDialogsTest::SetUp();
    PictureFolder = "editor_colours";
  }
  void TearDown() override {
    caller.Reset();
    test::XDialogsTest::TearDown();
  }
  void StartDialogSession() {
    ASSERT_NO_FATAL_FAILURE(StartSession());
    caller = TRef<TFormServices>::Adopt(CreateHostForm(kHostSizeable));
    ASSERT_TRUE(caller);
    caller->SetBounds(TRect{100, 80, 1100, 720});
    GetColorCache()->SetCount(0);
  }
  static TFrameColorDlgPanel* Panel() { return dynamic_cast<TFrameColorDlgPanel*>(test::gHostForms.Made); }
  static std::vector<TArgbColor> Cached() {
    std::vector<TArgbColor> cached;
    for (int32_t i = 0; i < GetColorCache()->Count(); ++i) cached.push_back(GetColorCache()->Color(i));
    return cached;
  }

  TRef<TFormServices> caller;
};

TEST_F(ColorDialogKeysInX11Window, ArrowsMoveThroughThePresetsSpaceTakesOneAndEnterKeepsIt) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_NO_FATAL_FAILURE(StartDialogSession());
  TArgbColor colour = 0xFF102030u;
  struct Step {
    const char* Keys;  // xdotool key names, one press each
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
    ASSERT_TRUE(WaitShown(kColorDialogTitle)) << "the dialog was not shown";
    ASSERT_TRUE(ClickOn(kColorDialogTitle, panel->Sheets[TFrameColorDlgPanel::kPresetSheet]->TabButton()));
    ASSERT_TRUE(PumpUntil([&] { return panel->ActiveSheet() == TFrameColorDlgPanel::kPresetSheet; }));
    ASSERT_TRUE(ClickOn(kColorDialogTitle, panel->Presets->Cells[0]));
    ASSERT_TRUE(PumpUntil([&] { return panel->Color() == 0xFFFF8080u; })) << "the click on cell 0 was not taken";
    for (const Step& s : steps) {
      ASSERT_TRUE(Xdo({"key", s.Keys})) << s.Keys;
      const bool arrived = PumpUntil([&] {
        TFrameControl* cell = panel->Presets->Cells[static_cast<size_t>(s.Focused)];
        return cell->Focused() && panel->Color() == s.Colour;
      });
      ASSERT_TRUE(arrived) << s.Keys << " to cell " << s.Focused << ": the colour is " << std::hex << panel->Color();
      EXPECT_EQ(panel->Comparison->NewColor(), s.Colour) << s.Keys;
    }
    Screenshot("colour_dialog_preset_keys");
    EXPECT_TRUE(EndsTheBox([] { return Xdo({"key", "Return"}); })) << "Enter did not end the dialog";
  }));
  EXPECT_TRUE(RunColorDialog(caller.Get(), colour, false, nullptr));
  EXPECT_EQ(colour, 0xFFFF0000u);
  EXPECT_EQ(Cached(), std::vector<TArgbColor>{0xFFFF0000u});
}

}  // namespace
}  // namespace slm
