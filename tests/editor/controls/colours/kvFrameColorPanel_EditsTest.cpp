/*
 * Tests the numeric side of colour editing: a row that joins caption, number field and slider, and
 * a panel of six such rows with a hex and an alpha field. Typed keys and slider moves go in at one
 * field, and the tests check that the others follow and that change events are sent. Values set
 * from code must show up without an event. The fixture owns the frame tree, a second panel that
 * can take the focus, and the recorder, so a test has to make its tree before it uses any of them.
 */
#include "editor/controls/colours/kvFrameColorPanel_Edits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "editor/controls/edits/NumberEditTestSupport.h"
#include "editor/controls/edits/kvFloatEditHelper.h"
#include "editor/controls/edits/kvFrameSpinEditHelper.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/popups/kvFrameMediaControls.h"

namespace slm {
namespace {

using test::Narrow;

// A tree holding the control under test and a panel that can take the focus from its edits.
class ColorEditsTest : public test::NativeToolkitTest {
 protected:
  // Deleting a null tree does nothing, so a test that never made one still ends properly. The tree
  // goes before the base class tears down.
  void TearDown() override {
    delete tree;
    test::NativeToolkitTest::TearDown();
  }
  void MakeTree() {
    // The old tree is not deleted here. Loops that build a panel per case therefore delete it
    // themselves before they call MakePanel again.
    tree = new test::TStandaloneTree(400, 400);
    tree->Root->SetFocused(true);
    other = test::AddPanel(tree->Root, TRect{0, 380, 50, 400}, 0xFF000000);
    recorder = TRef<test::TEventRecorder>::Adopt(New<test::TEventRecorder>());
  }
  TFrameColorPanel_Edits* MakePanel() {
    MakeTree();
    auto* panel = New<TFrameColorPanel_Edits>(tree->Root->CreateChildFrame());
    panel->SetBounds(TRect{0, 0, 300, panel->GetPreferredHeight(300)});
    // The recorder starts to listen only after the panel is built and placed, so events from
    // before that are not in Codes.
    recorder->Follow(panel, {kCtlChange});
    return panel;
  }
  // Focuses the edit, selects its text and types the characters one by one.
  void Type(TFrameEdit* edit, const std::u16string& text) {
    // With all text selected the first character replaces the old text. Every character is a key
    // event of its own, so the control also sees the values on the way: 75 is typed as 7, then 75.
    edit->TextControl()->SetFocus();
    edit->TextControl()->SelectAll();
    for (char16_t c : text) test::SendKey(tree->Root, kKeyRecordChar, c);
  }
  void Leave() { other->SetFocus(); }
  // The six rows' texts, red first.
  static std::vector<std::string> RowTexts(TFrameColorPanel_Edits* panel) {
    std::vector<std::string> texts;
    for (TColorComponentEdit* row : panel->Rows) texts.push_back(Narrow(row->Edit->GetText()));
    return texts;
  }

  test::TStandaloneTree* tree = nullptr;
  test::TTestPanel* other = nullptr;
  TRef<test::TEventRecorder> recorder;
};

using Texts = std::vector<std::string>;

TEST_F(ColorEditsTest, ARowShowsWholeNumbersAndItsSliderFollowsWithoutReporting) {
  MakeTree();
  auto* row = New<TColorComponentEdit>(tree->Root->CreateChildFrame());
  recorder->Follow(row, {kCtlChange});
  EXPECT_EQ(Narrow(row->Edit->GetText()), "255");
  EXPECT_EQ(row->Value(), 255);
  EXPECT_FLOAT_EQ(row->Slider->Position, 1.0f);
  struct Case {
    double A, B, X;
    const char* Shown;
    float Position;
  };
  // Value gives back what was set, fraction and overshoot included; only the text and the slider
  // adapt. The text drops the fraction, 127.9 showing as 127, and the slider takes the place
  // within the range, 90 of 0 to 360 being 0.25.
  const Case cases[] = {
      {0, 255, 127.9, "127", 127.9f / 255},
      {360, 0, 90, "90", 0.25f},      // the smaller bound is the minimum
      {0, 100, 150, "150", 1.0f},     // clamped on the slider only
      {0, 100, -5, "-5", 0.0f},
      {50, 50, 50, "50", 1.0f},       // an empty range puts the thumb at the end
  };
  for (const Case& c : cases) {
    row->SetRange(c.A, c.B);
    row->SetValue(c.X);
    EXPECT_EQ(row->Min(), std::min(c.A, c.B)) << c.X;
    EXPECT_EQ(row->Value(), c.X) << c.X;
    EXPECT_EQ(Narrow(row->Edit->GetText()), c.Shown) << c.X;
    EXPECT_NEAR(row->Slider->Position, c.Position, 1e-6) << c.X;
  }
  EXPECT_TRUE(recorder->Codes.empty());
}

TEST_F(ColorEditsTest, TypingAndDraggingMoveTheOtherHalfOfTheRowAndReport) {
  MakeTree();
  auto* row = New<TColorComponentEdit>(tree->Root->CreateChildFrame());
  row->SetBounds(TRect{0, 0, 300, row->GetPreferredHeight(300)});
  row->SetRange(0, 100);
  row->SetValue(20);
  recorder->Follow(row, {kCtlChange});
  row->Edit->TextControl()->SetFocus();
  EXPECT_EQ(Narrow(row->Edit->TextControl()->GetSelText()), "20");
  Type(row->Edit, u"75");
  EXPECT_EQ(Narrow(row->Edit->GetText()), "75");
  EXPECT_EQ(row->Value(), 75);
  EXPECT_FLOAT_EQ(row->Slider->Position, 0.75f);
  // Two characters, two reports: one for 7 and one for 75.
  EXPECT_EQ(recorder->Codes, (std::vector<int32_t>{kCtlChange, kCtlChange}));
  // Live normalising keeps a typed value inside the range.
  Type(row->Edit, u"300");
  EXPECT_EQ(Narrow(row->Edit->GetText()), "100");
  EXPECT_EQ(row->Value(), 100);
  Leave();

  // Typing 300 has reported as well, so the list is emptied to see the slider's events alone.
  recorder->Codes.clear();
  // 0.333 of 0 to 100 is 33.3, but a slider move leaves the whole number 33 as the value, where
  // SetValue would keep the fraction.
  row->Slider->SetPositionEx(true, 0.333f);
  EXPECT_EQ(Narrow(row->Edit->GetText()), "33");
  EXPECT_EQ(row->Value(), 33);
  ASSERT_FALSE(recorder->Codes.empty());
  row->Slider->SetPositionEx(true, 1.0f);
  EXPECT_EQ(row->Value(), 100);
}

TEST_F(ColorEditsTest, ARowPlacesCaptionEditAndSliderAroundItsLabelWidth) {
  MakeTree();
  auto* row = New<TColorComponentEdit>(tree->Root->CreateChildFrame());
  row->SetCaption(u"Hue:");
  const int32_t caption = row->Caption->GetPreferredWidth();
  ASSERT_GT(caption, 0);
  const int32_t height = row->GetPreferredHeight(300);
  EXPECT_EQ(height, row->Edit->GetPreferredHeight(50));
  // A label width of 0 lets the caption decide: the edit starts 10 after the caption's own width.
  // With 60 the edit spans 60 to 110, the caption ends at 50 and the slider runs from 120 to the
  // right edge. Caption and slider are centred in the height.
  for (int32_t labelWidth : {0, 60}) {
    row->SetLabelWidth(labelWidth);
    row->SetBounds(TRect{0, 0, 300, height});
    const int32_t x = labelWidth > 0 ? labelWidth : 10 + caption;
    EXPECT_EQ(test::BoundsOf(row->Edit), (TRect{x, 0, x + 50, height})) << labelWidth;
    const TRect c = test::BoundsOf(row->Caption);
    EXPECT_EQ(c.Right, x - 10) << labelWidth;
    EXPECT_EQ(c.Right - c.Left, caption) << labelWidth;
    EXPECT_EQ(c.Top, (height - (c.Bottom - c.Top)) / 2) << labelWidth;
    const TRect s = test::BoundsOf(row->Slider);
    EXPECT_EQ(s.Left, x + 60) << labelWidth;
    EXPECT_EQ(s.Right, 300) << labelWidth;
    EXPECT_EQ(s.Top, (height - (s.Bottom - s.Top)) / 2) << labelWidth;
  }
}

TEST_F(ColorEditsTest, ANewPanelShowsOpaqueBlackWithoutItsAlphaField) {
  TFrameColorPanel_Edits* panel = MakePanel();
  EXPECT_EQ(panel->Color(), 0xFF000000u);
  EXPECT_EQ(Narrow(panel->Hex->GetText()), "000000");
  EXPECT_EQ(RowTexts(panel), (Texts{"0", "0", "0", "0", "0", "0"}));
  EXPECT_FALSE(panel->AlphaShown());
  EXPECT_FALSE(panel->AlphaCaption->IsVisible());
  EXPECT_EQ(panel->GetAlpha(), 255);
  EXPECT_EQ(Narrow(panel->Alpha->GetText()), "255");
  EXPECT_EQ(panel->Rows[kEditRowHue]->Name, "edit_hue");
  EXPECT_EQ(panel->Rows[kEditRowHue]->Max(), 360);
  EXPECT_EQ(panel->Rows[kEditRowBrightness]->Max(), 100);
  EXPECT_FALSE(panel->HexCaption->Truncate);
  EXPECT_TRUE(panel->HexCaption->MouseTransparent);
  EXPECT_TRUE(recorder->Codes.empty());
}

TEST_F(ColorEditsTest, TypingIntoOneFieldRewritesEveryOtherOnce) {
  struct Case {
    const char* Name;
    TArgbColor Start;
    int32_t Row;  // -1: the hex field
    const char16_t* Typed;
    const char* Hex;
    Texts Rows;  // red, green, blue, hue, saturation, brightness
  };
  // Row texts drop fractions: red 128 is a brightness of 50.2 and shows 50, and 0x336699 has a
  // saturation of 102 / 153, shown as 66. Channels are rounded instead, so half saturation of red
  // gives 127.5, or 128. At brightness 0 the hue 210 and saturation 66 stay, though black alone
  // could not give them back. Hex text keeps the case it was typed in.
  const Case cases[] = {
      {"128 into red of black", 0xFF000000u, kEditRowRed, u"128", "800000", {"128", "0", "0", "0", "100", "50"}},
      {"green into red", 0xFFFF0000u, kEditRowGreen, u"255", "FFFF00", {"255", "255", "0", "60", "100", "100"}},
      {"a grey has hue 0", 0xFF000000u, -1, u"808080", "808080", {"128", "128", "128", "0", "0", "50"}},
      {"hue 120 of red", 0xFFFF0000u, kEditRowHue, u"120", "00FF00", {"0", "255", "0", "120", "100", "100"}},
      {"half saturation of red", 0xFFFF0000u, kEditRowSaturation, u"50", "FF8080",
       {"255", "128", "128", "0", "50", "100"}},
      {"brightness 0", 0xFF336699u, kEditRowBrightness, u"0", "000000", {"0", "0", "0", "210", "66", "0"}},
      {"lower-case hex", 0xFF000000u, -1, u"ff8000", "ff8000", {"255", "128", "0", "30", "100", "100"}},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh tree and panel; on the first pass the pointer is still null.
    delete tree;
    TFrameColorPanel_Edits* panel = MakePanel();
    panel->SetColor(c.Start);
    recorder->Codes.clear();
    TFrameEdit* field = c.Row < 0 ? panel->Hex : panel->Rows[c.Row]->Edit;
    Type(field, c.Typed);
    EXPECT_EQ(Narrow(panel->Hex->GetText()), c.Hex) << c.Name;
    EXPECT_EQ(RowTexts(panel), c.Rows) << c.Name;
    // One report per typed character.
    EXPECT_EQ(recorder->Codes.size(), std::u16string(c.Typed).size()) << c.Name;
    EXPECT_EQ(AlphaOf(panel->Color()), 255) << c.Name;
  }
}

TEST_F(ColorEditsTest, LeavingTheHexFieldWritesTheWholeColourUnlessItWasWhole) {
  struct Case {
    const char16_t* Typed;
    const char* Shown;
    TArgbColor Colour;
  };
  // Fewer than six digits are filled with zeros on the left, and of seven the last six count. Six
  // digits are left as typed, in either case. Text that is no number gives black; the panel starts
  // out white, so that black must come from the entry.
  const Case cases[] = {
      {u"12345", "012345", 0xFF012345u},
      {u"ff8000", "ff8000", 0xFFFF8000u},
      {u"FF8000", "FF8000", 0xFFFF8000u},
      {u"zz", "000000", 0xFF000000u},
      {u"1234567", "234567", 0xFF234567u},
  };
  for (const Case& c : cases) {
    delete tree;
    TFrameColorPanel_Edits* panel = MakePanel();
    panel->SetColor(0xFFFFFFFFu);
    Type(panel->Hex, c.Typed);
    Leave();
    EXPECT_EQ(Narrow(panel->Hex->GetText()), c.Shown) << Narrow(c.Typed);
    EXPECT_EQ(panel->Color(), c.Colour) << Narrow(c.Typed);
  }
}

TEST_F(ColorEditsTest, DraggingASliderToItsEndUpdatesEveryRow) {
  TFrameColorPanel_Edits* panel = MakePanel();
  panel->SetColor(0xFF800000u);
  recorder->Codes.clear();
  // Red 128 with blue 255 has its hue at 240 + 60 * 128 / 255 = 270.1, shown as 270.
  panel->Rows[kEditRowBlue]->Slider->SetPositionEx(true, 1.0f);
  EXPECT_EQ(RowTexts(panel), (Texts{"128", "0", "255", "270", "100", "100"}));
  EXPECT_EQ(Narrow(panel->Hex->GetText()), "8000FF");
  EXPECT_FALSE(recorder->Codes.empty());
  // The hue slider's end is 360, the same hue as 0.
  panel->Rows[kEditRowHue]->Slider->SetPositionEx(true, 1.0f);
  // The row keeps 360 and is not folded back to 0, so the thumb stays where it was dragged.
  EXPECT_EQ(panel->Rows[kEditRowHue]->Value(), 360);
  EXPECT_EQ(Narrow(panel->Hex->GetText()), "FF0000");
}

TEST_F(ColorEditsTest, CodeSettersShowTheirValuesWithoutReporting) {
  TFrameColorPanel_Edits* panel = MakePanel();
  // 77 is 0x4D, the top byte expected below; the 0x12 passed in with the colour is ignored.
  panel->SetAlpha(77);
  panel->SetColor(0x12336699u);
  // The alpha is the field's, not the colour's.
  EXPECT_EQ(panel->Color(), 0x4D336699u);
  EXPECT_EQ(Narrow(panel->Hex->GetText()), "336699");
  EXPECT_EQ(RowTexts(panel), (Texts{"51", "102", "153", "210", "66", "60"}));
  TRgbColor rgb;
  panel->GetRGB(rgb);
  EXPECT_EQ(rgb, MakeRGB24(0x33, 0x66, 0x99));

  // SetHSV takes brightness, saturation and hue, while GetHSV hands them out hue first. The hue is
  // in degrees and the other two are fractions; a brightness of 0.5 gives blue 127.5, rounded to
  // 0x80.
  panel->SetHSV(0.5, 1.0, 240.0);
  EXPECT_EQ(Narrow(panel->Hex->GetText()), "000080");
  EXPECT_EQ(RowTexts(panel), (Texts{"0", "0", "128", "240", "100", "50"}));
  double h = 0, s = 0, v = 0;
  panel->GetHSV(h, s, v);
  EXPECT_EQ(h, 240.0);
  EXPECT_EQ(s, 1.0);
  EXPECT_EQ(v, 0.5);
  // The rows keep the fractions the caller gave, though they show whole numbers.
  panel->SetHSV(0.255, 0.5, 100.5);
  // The brightness row runs to 100, so 0.255 stands there as 25.5 and shows 25, yet reading it
  // must give 0.255 again.
  panel->GetHSV(h, s, v);
  EXPECT_DOUBLE_EQ(v, 0.255);
  EXPECT_EQ(h, 100.5);
  EXPECT_EQ(Narrow(panel->Rows[kEditRowBrightness]->Edit->GetText()), "25");
  // A grey's missing hue (-1) shows as 0.
  panel->SetHSV(0.5, 0.0, -1.0);
  EXPECT_EQ(Narrow(panel->Hex->GetText()), "808080");
  EXPECT_EQ(RowTexts(panel), (Texts{"128", "128", "128", "0", "0", "50"}));
  EXPECT_TRUE(recorder->Codes.empty());
}

TEST_F(ColorEditsTest, TheAlphaFieldShowsOnRequestReportsEditsAndScrubsWholeNumbers) {
  TFrameColorPanel_Edits* panel = MakePanel();
  panel->ShowAlpha(true);
  EXPECT_TRUE(panel->AlphaShown());
  EXPECT_TRUE(panel->AlphaCaption->IsVisible());
  struct Case {
    int32_t Set, Got;
  };
  // Alpha is limited to 0 to 255 when it is set, so the colour never gets a wrapped byte from 300
  // or -4.
  for (const Case& c : {Case{128, 128}, Case{300, 255}, Case{-4, 0}}) {
    panel->SetAlpha(c.Set);
    EXPECT_EQ(panel->GetAlpha(), c.Got) << c.Set;
    EXPECT_EQ(AlphaOf(panel->Color()), c.Got) << c.Set;
  }
  EXPECT_TRUE(recorder->Codes.empty());
  Type(panel->Alpha, u"64");
  EXPECT_EQ(panel->GetAlpha(), 64);
  EXPECT_EQ(AlphaOf(panel->Color()), 64);
  EXPECT_EQ(recorder->Codes.size(), 2u);
  // The caption scrubs the field in whole steps, which the integer field reads back.
  TFloatEditHelper* scrub = AttachFloatEditToCaption(panel->Alpha, panel->AlphaCaption, 0, 0, false);
  ASSERT_NE(scrub, nullptr);
  EXPECT_EQ(scrub->Default, 255);
  scrub->SetValue(100.4);
  EXPECT_EQ(Narrow(panel->Alpha->GetText()), "100");
  EXPECT_EQ(panel->GetAlpha(), 100);
  // Up and Down step the field once, though two helpers hear the key.
  panel->Alpha->TextControl()->SetFocus();
  // From 100 one Up must give 101; if both helpers acted on the key it would be 102. The two Downs
  // then lead to 99.
  test::SendKey(tree->Root, kKeyRecordDown, 38);
  EXPECT_EQ(Narrow(panel->Alpha->GetText()), "101");
  test::SendKey(tree->Root, kKeyRecordDown, 40);
  test::SendKey(tree->Root, kKeyRecordDown, 40);
  EXPECT_EQ(Narrow(panel->Alpha->GetText()), "99");
  panel->ShowAlpha(false);
  EXPECT_FALSE(panel->AlphaShown());
}

TEST_F(ColorEditsTest, RowsStackInThreesAboveTheHexAndAlphaFields) {
  TFrameColorPanel_Edits* panel = MakePanel();
  panel->ShowAlpha(true);
  for (int32_t margin : {10, 7}) {
    panel->SetMargin(margin);
    panel->SetBounds(TRect{0, 0, 320, 400});
    int32_t label = 0;
    // The widest caption sets the label width of all six rows, which makes their edits start at
    // the same x.
    for (TColorComponentEdit* row : panel->Rows) label = std::max(label, row->Caption->GetPreferredWidth());
    // The first row starts half a margin down, 5 for 10 and 3 for 7 by whole-number division. Each
    // row is followed by one margin, and the third and sixth by a second one, which sets the
    // groups apart.
    int32_t y = margin / 2;
    for (int32_t i = 0; i < 6; ++i) {
      const TRect r = test::BoundsOf(panel->Rows[i]);
      EXPECT_EQ(r.Left, margin) << "margin " << margin << " row " << i;
      EXPECT_EQ(r.Right, 320 - margin) << "margin " << margin << " row " << i;
      EXPECT_EQ(r.Top, y) << "margin " << margin << " row " << i;
      EXPECT_EQ(panel->Rows[i]->LabelWidth(), label);
      y = r.Bottom + margin + (i == 2 || i == 5 ? margin : 0);
    }
    const TRect hex = test::BoundsOf(panel->Hex);
    // A row starts one margin in and its edit one label width further, so the hex field stands
    // right below the rows' edits.
    EXPECT_EQ(hex.Left, label + margin) << margin;
    EXPECT_EQ(hex.Top, y) << margin;
    EXPECT_EQ(hex.Right - hex.Left, 75) << margin;
    EXPECT_EQ(test::BoundsOf(panel->HexCaption).Right, hex.Left - margin) << margin;
    const TRect alphaCaption = test::BoundsOf(panel->AlphaCaption);
    EXPECT_EQ(alphaCaption.Left, hex.Right + 2 * margin) << margin;
    const TRect alpha = test::BoundsOf(panel->Alpha);
    EXPECT_EQ(alpha.Left, alphaCaption.Right + margin) << margin;
    EXPECT_EQ(alpha.Right - alpha.Left, std::min(75, 320 - margin - alpha.Left)) << margin;
    // Seven lines of 23 are the six rows and the hex line. A margin of 10 gives 161 + 90 = 251.
    EXPECT_EQ(panel->GetPreferredHeight(320), 7 * 23 + 9 * margin) << margin;
  }
  // A narrow panel gives the alpha field what is left.
  panel->SetBounds(TRect{0, 0, 200, 400});
  // The margin is still 7 from the last pass of the loop, so the field may reach 193 at most. If
  // it would start beyond that, its width becomes 0 and not negative.
  const TRect alpha = test::BoundsOf(panel->Alpha);
  EXPECT_EQ(alpha.Right, std::max(alpha.Left, 200 - 7));
}

}  // namespace
}  // namespace slm
