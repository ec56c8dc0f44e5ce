/*
 * Tests the panel that compares a new colour with an old one: two swatches in one bevel, each with
 * a caption. A click on the old swatch must copy its colour to the new one and report a change.
 * The layout test recomputes the expected rectangles from the caption widths, since these depend
 * on the font, and the last test swaps the language hook to change one caption.
 */
#include "editor/controls/colours/kvColorSamplePanel.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/locale/kvLocal.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdBevel.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

class ColorComparison : public test::NativeToolkitTest {};

TEST_F(ColorComparison, ClickingTheOldColourMakesBothSwatchesEqualAndReportsIt) {
  test::TStandaloneTree tree(300, 120);
  TFrameColorPanelReg* registry = New<TFrameColorPanelReg>();
  // The test keeps its own reference to the registry and gives it up at the end, so the list can
  // still be read after the panel is gone.
  auto* panel = New<TColorSamplePanel>(tree.Root->CreateChildFrame(), registry, 0xFF102030u);
  EXPECT_EQ(panel->NewColor(), 0xFF102030u);
  EXPECT_EQ(panel->OldColor(), 0xFF102030u);
  EXPECT_EQ(registry->Panels, (std::vector<TFrameColorPanel*>{panel->NewSwatch, panel->OldSwatch}));
  // Set before the recorder follows the panel, so the single code expected below can come only
  // from the click.
  panel->SetNewColor(0xFFFF0000u);
  TRef<test::TEventRecorder> recorder = TRef<test::TEventRecorder>::Adopt(New<test::TEventRecorder>());
  recorder->Follow(panel, {kCtlChange});
  panel->OldSwatch->Face->Click();
  EXPECT_EQ(panel->NewColor(), 0xFF102030u);
  EXPECT_EQ(recorder->Codes, (std::vector<int32_t>{kCtlChange}));
  // The new swatch does not take the mouse.
  EXPECT_EQ(panel->NewSwatch->Face->MouseMode, 0);
  panel->Free();
  FreeDeferredControls();
  // The caller's reference still holds the registry.
  EXPECT_TRUE(registry->Panels.empty());
  registry->Release();
}

TEST_F(ColorComparison, SwatchesSitInOneBevelWithCaptionsEndingBeforeThem) {
  test::TStandaloneTree tree(400, 120);
  auto* panel = New<TColorSamplePanel>(tree.Root->CreateChildFrame(), nullptr, 0xFF000000u);
  panel->SetBounds(TRect{0, 0, 300, 80});
  // Both captions get the width of the wider one.
  const int32_t c = std::max(panel->NewCaption->GetPreferredWidth(), panel->OldCaption->GetPreferredWidth());
  ASSERT_GT(c, 0);
  ASSERT_LT(c, 180);
  // Scale 1: m 10, b 2, room 300 - c - 20 is over 48: swatch 88 wide, 28 high.
  const int32_t bevelX = std::max(c + 20, (300 - 20 - 88) / 2);
  // The bevel adds 4 on each side: 88 + 8 = 96 wide and 2 * 28 + 8 = 64 high.
  EXPECT_EQ(test::BoundsOf(panel->Bevel), (TRect{bevelX, 10, bevelX + 96, 10 + 64}));
  EXPECT_EQ(test::BoundsOf(panel->NewSwatch), (TRect{bevelX + 4, 14, bevelX + 92, 42}));
  EXPECT_EQ(test::BoundsOf(panel->OldSwatch), (TRect{bevelX + 4, 42, bevelX + 92, 70}));
  for (TFrameCaption* caption : {panel->NewCaption, panel->OldCaption}) {
    const TRect r = test::BoundsOf(caption);
    EXPECT_EQ(r.Right, bevelX + 4 - 10);
    EXPECT_EQ(r.Right - r.Left, c);
  }
  const TRect newCaption = test::BoundsOf(panel->NewCaption);
  EXPECT_EQ(newCaption.Top, 14 + (28 - (newCaption.Bottom - newCaption.Top)) / 2);
  // Two swatches, the bevel's 8 and a margin of 10 above and below: 84.
  EXPECT_EQ(panel->GetPreferredHeight(300), 2 * 28 + 8 + 20);

  // A narrow panel falls back to the half swatch.
  panel->SetBounds(TRect{0, 0, c + 40, 80});
  // The room is c + 40 - c - 20 = 20, less than 48, so the swatch keeps 48.
  EXPECT_EQ(test::BoundsOf(panel->NewSwatch).Right - test::BoundsOf(panel->NewSwatch).Left, 48);
  panel->Free();
}

TEST_F(ColorComparison, CaptionsComeFromTheLanguage) {
  test::TStandaloneTree tree(400, 120);
  auto* panel = New<TColorSamplePanel>(tree.Root->CreateChildFrame(), nullptr, 0xFF000000u);
  EXPECT_EQ(panel->NewCaption->Text, u"New color:");
  EXPECT_EQ(panel->OldCaption->Text, u"Old color:");
  TLanguageHook saved = LanguageHook;
  LanguageHook = [](const std::u16string& section, const std::u16string& key, std::u16string& text,
                    const std::u16string& def) {
    // Only the key curcolor is translated; other texts keep their default, so the old caption must
    // not change.
    text = section == u"ColorForm" && key == u"curcolor" ? u"Neue Farbe:" : def;
  };
  panel->Localise();
  // Restored before the checks, so a failure cannot leave the hook set.
  LanguageHook = saved;
  EXPECT_EQ(panel->NewCaption->Text, u"Neue Farbe:");
  EXPECT_EQ(panel->OldCaption->Text, u"Old color:");
  panel->Free();
}

}  // namespace
}  // namespace slm
