// The colour dialog and colour buttons: the modal buttons, the dialog's parts kept in step, its
// layout, and whole runs in real host forms of the window layer with keys and clicks posted while
// the modal run goes on.
#include "editor/controls/colours/kvFrameColorHelper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "editor/controls/colours/ColorSettingsTestSupport.h"
#include "editor/controls/colours/kvColorCache.h"
#include "editor/controls/colours/kvColorSamplePanel.h"
#include "editor/controls/colours/kvFrameColorPage.h"
#include "editor/controls/colours/kvFrameColorPanel.h"
#include "editor/controls/colours/kvFrameColorPanel_Edits.h"
#include "editor/controls/colours/kvFrameColorSamplePanel.h"
#include "editor/controls/colours/kvFramePipette.h"
#include "editor/controls/dialogs/BoxTestSupport.h"
#include "document/options/kvIniBridge.h"
#include "foundation/documents/kvIni.h"
#include "foundation/locale/kvLocal.h"
#include "imaging/colour/kvColorProfile.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/tabs/kvFrameTabControl.h"

namespace slm {
namespace {

namespace p = platform;

// Drives the colour dialog, its modal button row and the colour buttons through real controls,
// then compares colours, rectangles, events and cached entries. Three fixtures build on each
// other: the first empties the shared colour cache around a test, the second adds a bare control
// tree holding one dialog panel, the third adds a calling form and a recorder through which the
// running dialog is reached. A modal run holds up its caller, so a step that acts on the open
// dialog must be set up before the call that opens it. Pages pick colours by caret pixel, so their
// colours are mostly compared with a tolerance, while the dialog's own colour is compared exactly.
TRect DialogRectOf(TFrameControl* control) {
  TRect r;
  control->GetBoundsRect(r);
  return r;
}

// An image pixel with its alpha.
TArgbColor ArgbOf(TImage* image, int32_t x, int32_t y) {
  TBitmap* level = image->Store()->GetMipLevel(0, FormatA8R8G8B8, nullptr);
  // An image without that level reads as 0, the value of a fully transparent pixel.
  if (level == nullptr) return 0;
  uint8_t pixel[4] = {0, 0, 0, 0};
  // The four bytes lie in memory as blue, green, red, alpha: CC 66 33 FF becomes 0xFF3366CC in the
  // return below.
  level->GetPixels(pixel, 4, 0, x, y, 1);
  return TArgbColor{pixel[3]} << 24 | TArgbColor{pixel[2]} << 16 | TArgbColor{pixel[1]} << 8 | pixel[0];
}

// Equal within the rounding of a page's pixel grid.
bool NearColour(TArgbColor a, TArgbColor b) {
  // Alpha is compared along with the three colour channels, so a colour written without its alpha
  // byte does not match an opaque one. 0xFF3366CC and 0xFF3068CC differ by 3 in red and 2 in green
  // and count as equal; a difference of 5 in one channel does not. The casts to int keep the
  // subtraction signed.
  for (int shift : {24, 16, 8, 0})
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 4) return false;
  return true;
}

// Reads the colours from the list's own controls, in the order shown. This can be shorter than
// what CachedColours gives, because the panel leaves out translucent entries while alpha is off.
std::vector<TArgbColor> RecentColours(TFrameColorDlgPanel* panel) {
  std::vector<TArgbColor> colours;
  for (TFrameColorPanel* item : panel->RecentList->Items) colours.push_back(item->Color());
  return colours;
}

// Reads the shared cache itself, index 0 being the colour accepted last, whatever a dialog would
// list.
std::vector<TArgbColor> CachedColours() {
  std::vector<TArgbColor> colours;
  for (int32_t i = 0; i < GetColorCache()->Count(); ++i) colours.push_back(GetColorCache()->Color(i));
  return colours;
}

// The cache outlives a single test, so it is emptied on both sides: a colour left by one test
// would otherwise turn up in the recent list of the next. Both times this happens while the base
// fixture is set up.
class ColorDialogTest : public test::DialogsTest {
 protected:
  void SetUp() override {
    test::DialogsTest::SetUp();
    GetColorCache()->SetCount(0);
  }
  void TearDown() override {
    GetColorCache()->SetCount(0);
    test::DialogsTest::TearDown();
  }
};

// --- modal buttons -------------------------------------------------------------------------------

TEST_F(ColorDialogTest, ModalButtonsSitFromTheRightWithTheirRolesAndLanguageTexts) {
  test::TStandaloneTree tree(400, 60);
  TFramePanel* host = CreateFramePanel(tree.Root->CreateChildFrame(), nullptr);
  host->SetBounds(TRect{0, 0, 400, 52});
  // Adopt takes over the reference that New hands out, so the helper is released at the end of the
  // test without a further call.
  auto helper = TRef<TModalFormHelper>::Adopt(New<TModalFormHelper>(host, kModalOkButton | kModalCancelButton));
  ASSERT_NE(helper->OkButton, nullptr);
  ASSERT_NE(helper->CancelButton, nullptr);
  EXPECT_EQ(helper->OkButton->Caption()->Text, u"Ok");
  EXPECT_EQ(helper->CancelButton->Caption()->Text, u"Cancel");
  EXPECT_TRUE(helper->OkButton->IsDefault());
  EXPECT_TRUE(helper->CancelButton->IsCancel());
  const TRect ok = DialogRectOf(helper->OkButton), cancel = DialogRectOf(helper->CancelButton);
  // Cancel is the outermost button, its right edge at 390 in the 400-pixel host, and OK ends 10
  // pixels to the left of it.
  EXPECT_EQ(cancel.Right, 400 - 10);
  EXPECT_EQ(ok.Right, cancel.Left - 10);
  EXPECT_EQ(cancel.Top, (52 - (cancel.Bottom - cancel.Top)) / 2);
  // The row's height is the taller button plus 10 pixels above and 10 below.
  EXPECT_EQ(helper->GetButtonsHeight(), std::max(ok.Bottom - ok.Top, cancel.Bottom - cancel.Top) + 20);

  // Left-aligned: Cancel first from the left edge.
  helper->RightAligned = false;
  // The flag is set before the host is resized, so the rectangles read below come from a layout
  // made with the new alignment.
  host->SetBounds(TRect{0, 0, 300, 52});
  EXPECT_EQ(DialogRectOf(helper->CancelButton).Left, 10);
  EXPECT_EQ(DialogRectOf(helper->OkButton).Left, DialogRectOf(helper->CancelButton).Right + 10);

  // The hook tells the buttons apart by key: the OK key gets the first text and any other key the
  // second. The default text passed in is ignored.
  helper->OnTranslate = [](const std::u16string& key, const std::u16string&, std::u16string& text) {
    text = key == u"BtnOK_nohotkey" ? u"Übernehmen" : u"Abbrechen";
  };
  // The buttons got their captions before the hook was set, so they have to be asked to fetch them
  // again.
  helper->Localise();
  EXPECT_EQ(helper->OkButton->Caption()->Text, u"Übernehmen");
  EXPECT_EQ(helper->CancelButton->Caption()->Text, u"Abbrechen");
}

TEST_F(ColorDialogTest, ModalButtonsAnswerClicksEnterAndEscOnceEach) {
  struct Case {
    const char* Name;
    uint8_t Buttons;
    int Act;  // 0 OK clicked, 1 Cancel clicked, 2 Enter, 3 Esc
    // The whole list is compared, not just the last result, so a button that answered twice would
    // fail with two entries where one is expected.
    std::vector<int32_t> Results;
  };
  const Case cases[] = {
      {"OK clicked", kModalOkButton | kModalCancelButton, 0, {kModalResultOk}},
      {"Cancel clicked", kModalOkButton | kModalCancelButton, 1, {kModalResultCancel}},
      {"Enter presses the default button", kModalOkButton | kModalCancelButton, 2, {kModalResultOk}},
      {"Esc with a cancel button", kModalOkButton | kModalCancelButton, 3, {kModalResultCancel}},
      {"Esc without a cancel button", kModalOkButton, 3, {kModalResultCancel}},
  };
  for (const Case& c : cases) {
    test::TStandaloneTree tree(400, 200);
    // A focusable panel beside the button row stands in for the dialog's content. Enter and Esc
    // are then sent while no button has the focus, and must still find their way to the row.
    TFramePanel* content = CreateFramePanel(tree.Root->CreateChildFrame(), nullptr);
    content->SetBounds(TRect{0, 0, 400, 140});
    content->SetTabStop(true);
    TFramePanel* host = CreateFramePanel(tree.Root->CreateChildFrame(), nullptr);
    host->SetBounds(TRect{0, 140, 400, 200});
    auto helper = TRef<TModalFormHelper>::Adopt(New<TModalFormHelper>(host, c.Buttons));
    std::vector<int32_t> results;
    helper->OnResult = [&](TModalFormHelper* sender, int32_t result) {
      EXPECT_EQ(sender, helper.Get()) << c.Name;
      results.push_back(result);
    };
    content->SetFocus();
    // The cancel button is touched only by act 1, whose case creates one. The last case has OK
    // alone and still expects Esc to give the cancel result.
    switch (c.Act) {
      case 0: helper->OkButton->Click(); break;
      case 1: helper->CancelButton->Click(); break;
      case 2: test::SendKey(tree.Root, kKeyRecordDown, 13); break;
      default: EXPECT_TRUE(test::SendKey(tree.Root, kKeyRecordDown, 27)) << c.Name << ": Esc is handled"; break;
    }
    EXPECT_EQ(results, c.Results) << c.Name;
  }
}

// --- the dialog's parts --------------------------------------------------------------------------

class ColorDialogPanelTest : public ColorDialogTest {
 protected:
  void SetUp() override {
    ColorDialogTest::SetUp();
    tree = std::make_unique<test::TStandaloneTree>(800, 600);
  }
  // The panel goes before the tree that holds its frame, and the base fixture last. The pointer is
  // null when a test made no panel or has already freed it.
  void TearDown() override {
    if (panel) panel->Free();
    tree.reset();
    ColorDialogTest::TearDown();
  }
  // Builds the panel at its preferred size and only then hooks the live reports, so nothing
  // reported during construction or layout lands in the list. The panel pointer is overwritten, so
  // a test calling this twice must free the first panel before.
  TFrameColorDlgPanel* MakePanel() {
    panel = New<TFrameColorDlgPanel>(tree->Root->CreateChildFrame());
    // The width comes first because the preferred height is asked for a given width.
    const int32_t w = panel->GetPreferredWidth();
    panel->SetBounds(TRect{0, 0, w, panel->GetPreferredHeight(w)});
    panel->OnLiveChange = [this](TFrameColorDlgPanel* sender) {
      EXPECT_EQ(sender, panel);
      live.push_back(sender->Color());
    };
    return panel;
  }

  std::unique_ptr<test::TStandaloneTree> tree;
  // Freed by TearDown; a test that frees it earlier must set it to null, or it would be freed
  // twice.
  TFrameColorDlgPanel* panel = nullptr;
  // Each colour reported through OnLiveChange, in order. Tests clear it after their preparing
  // steps, so that only the action under test is counted.
  std::vector<TArgbColor> live;
};

TEST_F(ColorDialogPanelTest, TheInitialColourIsOldAndNewAndShownOnBothPages) {
  MakePanel();
  EXPECT_EQ(panel->Color(), 0xFFFF0000u) << "a new dialog shows opaque red";
  panel->SetColor(0xFF3366CCu);
  EXPECT_EQ(panel->Color(), 0xFF3366CCu);
  EXPECT_EQ(panel->Comparison->OldColor(), 0xFF3366CCu);
  EXPECT_EQ(panel->Comparison->NewColor(), 0xFF3366CCu);
  for (TFrameColorPage* page : {panel->HuePage, panel->ValuePage})
    EXPECT_TRUE(NearColour(page->PickedColor(), 0xFF3366CCu))
        << page->Name << " shows " << std::hex << page->PickedColor();
  // One call gives exactly one report, although the comparison and both pages changed with it.
  EXPECT_EQ(live, (std::vector<TArgbColor>{0xFF3366CCu}));
}

TEST_F(ColorDialogPanelTest, APresetChangesColourAndComparisonButNotThePages) {
  MakePanel();
  panel->SetColor(0xFF000000u);
  // The pages' colours are kept as read, so the later comparison can be exact: a caret that has
  // not moved gives back the identical colour.
  const TArgbColor hueBefore = panel->HuePage->PickedColor(), valueBefore = panel->ValuePage->PickedColor();
  live.clear();
  // Row 3, column 1: FF8000.
  panel->Presets->Cells[3 * 8 + 1]->Click();
  EXPECT_EQ(panel->Color(), 0xFFFF8000u);
  EXPECT_EQ(panel->Comparison->NewColor(), 0xFFFF8000u);
  EXPECT_EQ(panel->Comparison->OldColor(), 0xFF000000u);
  EXPECT_EQ(panel->HuePage->PickedColor(), hueBefore);
  EXPECT_EQ(panel->ValuePage->PickedColor(), valueBefore);
  EXPECT_EQ(live, (std::vector<TArgbColor>{0xFFFF8000u}));

  // The old colour taken back reaches every part, the pages too.
  panel->Comparison->OldSwatch->Face->Click();
  // Unlike a preset, the old colour also moves the pages: the hue page has to show black here,
  // whereas the preset click above left both pages as they were.
  EXPECT_EQ(panel->Color(), 0xFF000000u);
  EXPECT_EQ(panel->Comparison->NewColor(), 0xFF000000u);
  EXPECT_TRUE(NearColour(panel->HuePage->PickedColor(), 0xFF000000u)) << "the page shows black";
}

TEST_F(ColorDialogPanelTest, ThePresetGridHoldsTheTableRowByRow) {
  MakePanel();
  struct Case {
    int32_t Column, Row;
    TArgbColor Colour;
  };
  const Case cases[] = {{0, 0, 0xFF8080}, {7, 0, 0xFF80FF}, {4, 2, 0x004080}, {5, 5, 0xC0C0C0}, {7, 5, 0xFFFFFF}};
  // The table is written without alpha, so the alpha byte is masked off before comparing. The
  // addresses run from column 0, row 0 to column 7, row 5, which with 8 cells a row is cell 5 * 8
  // + 7 = 47.
  for (const Case& c : cases)
    EXPECT_EQ(panel->Presets->CellColor(c.Column, c.Row) & 0x00FFFFFFu, c.Colour) << c.Column << "," << c.Row;
}

TEST_F(ColorDialogPanelTest, ARecentColourAndAPagePickReachTheOtherParts) {
  // The cache is filled before the panel is made. The colour added last is listed first, so item 1
  // clicked below is the older 0xFF112233.
  for (TArgbColor c : {0xFF112233u, 0xFF445566u}) GetColorCache()->AddColor(c);
  MakePanel();
  panel->SetColor(0xFFFFFFFFu);
  ASSERT_EQ(RecentColours(panel), (std::vector<TArgbColor>{0xFF445566u, 0xFF112233u})) << "newest first";
  live.clear();
  panel->RecentList->Items[1]->Face->Click();
  EXPECT_EQ(panel->Color(), 0xFF112233u);
  EXPECT_EQ(panel->Comparison->NewColor(), 0xFF112233u);
  EXPECT_EQ(panel->Comparison->OldColor(), 0xFFFFFFFFu);
  EXPECT_EQ(live, (std::vector<TArgbColor>{0xFF112233u}));

  // A pick on the hue page: the colour at its caret; the value page keeps its state.
  const TArgbColor valueBefore = panel->ValuePage->PickedColor();
  // Moving the caret directly counts as a pick by the user. The expected colour is read back from
  // the page, which keeps the check free of the caret's rounding.
  panel->HuePage->Caret()->SetPoint(TPoint{0, 0});
  EXPECT_EQ(panel->Color(), panel->HuePage->PickedColor());
  EXPECT_EQ(panel->Comparison->NewColor(), panel->Color());
  EXPECT_EQ(panel->ValuePage->PickedColor(), valueBefore);
}

TEST_F(ColorDialogPanelTest, ATranslucentRecentColourIsListedOnlyWithAlpha) {
  // The translucent colour is put between two opaque ones, so the checks also show that it returns
  // to its own place in the order.
  for (TArgbColor c : {0xFF0000FFu, 0x80FF0000u, 0xFF00FF00u}) GetColorCache()->AddColor(c);
  MakePanel();
  EXPECT_EQ(RecentColours(panel), (std::vector<TArgbColor>{0xFF00FF00u, 0xFF0000FFu}));
  // Turning alpha on brings the entry back without adding it again: the list was filtered, the
  // cache kept the colour.
  panel->SetUseAlpha(true);
  EXPECT_EQ(RecentColours(panel), (std::vector<TArgbColor>{0xFF00FF00u, 0x80FF0000u, 0xFF0000FFu}));
  panel->SetUseAlpha(false);
  EXPECT_EQ(RecentColours(panel).size(), 2u);
}

TEST_F(ColorDialogPanelTest, LeavingTheHuePageTakesItsColour) {
  MakePanel();
  // This puts green on the pages. The preset clicked next changes the dialog's colour but not the
  // pages, so the hue page and the dialog now disagree, which is what the switch away from the hue
  // sheet needs to show an effect.
  panel->SetColor(0xFF00FF00u);
  // A preset on the presets sheet, then back to the hue page and away from it again.
  panel->Presets->Cells[0]->Click();
  ASSERT_EQ(panel->Color(), 0xFFFF8080u);
  panel->Tabs->SetActivePage(panel->Sheets[TFrameColorDlgPanel::kHueSheet]);
  EXPECT_EQ(panel->Color(), 0xFFFF8080u) << "leaving the presets takes nothing";
  // Leaving the hue sheet makes its picked colour the dialog's colour, so the green still shown
  // there replaces the preset's 0xFFFF8080. The expected value is read from the page, as the
  // caret's pixel may not give pure green.
  panel->Tabs->SetActivePage(panel->Sheets[TFrameColorDlgPanel::kValueSheet]);
  EXPECT_EQ(panel->Color(), panel->HuePage->PickedColor()) << "the hue page still shows green";
  EXPECT_EQ(panel->Comparison->NewColor(), panel->Color());
}

TEST_F(ColorDialogPanelTest, TheLayoutFollowsTheDesignLengths) {
  MakePanel();
  // Scale 1: m 10, b 2, e 25.
  const int32_t w = panel->GetPreferredWidth(), h = panel->GetPreferredHeight(w);
  // This comes to 569 pixels.
  EXPECT_EQ(w, 256 + 25 + 80 + 208);
  // The check box is not present on every display, so its row, 10 pixels of space plus its own
  // height, counts as 0 without it.
  const int32_t cb = panel->ManageCheck ? 10 + panel->ManageCheck->Height() : 0;
  EXPECT_EQ(h, 256 + 60 + 50 + cb);
  const TRect tabs = DialogRectOf(panel->Tabs);
  // Without the check box h is 366, giving a right edge of 10 + 569 - 208 - 30 - 4 = 337 and a
  // bottom of 10 + 366 - 30 - 25 - 4 = 317. Taking cb off h keeps the bottom at 317 with the box
  // too; the box only pushes down the pipette and the recent list.
  EXPECT_EQ(tabs, (TRect{10, 10, 10 + w - 208 - 30 - 4, 10 + h - cb - 30 - 25 - 4}));
  EXPECT_EQ(DialogRectOf(panel->Pipette), (TRect{10, tabs.Bottom + cb + 10, 35, tabs.Bottom + cb + 35}));
  EXPECT_EQ(DialogRectOf(panel->RecentList), (TRect{45, tabs.Bottom + cb + 10, tabs.Right, tabs.Bottom + cb + 35}));
  const TRect comparison = DialogRectOf(panel->Comparison);
  EXPECT_EQ(comparison.Left, tabs.Right + 10);
  EXPECT_EQ(comparison.Top, tabs.Top);
  EXPECT_EQ(comparison.Right, w - 10);
  const TRect edits = DialogRectOf(panel->Edits);
  EXPECT_EQ(edits, (TRect{comparison.Left, comparison.Bottom, comparison.Right, tabs.Bottom}));
  // The height is always the preferred one, the width at least the preferred width.
  panel->SetBounds(TRect{0, 0, w + 40, h + 100});
  EXPECT_EQ(panel->Height(), h);
  EXPECT_EQ(panel->Width(), w + 40);
  // A width of 100 is raised to the preferred 569, whereas the 609 asked for above was kept.
  panel->SetBounds(TRect{0, 0, 100, 100});
  EXPECT_EQ(panel->Width(), w);
  // Each sheet's content fills the sheet.
  TFramePage* sheet = panel->Tabs->ActivePage();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(DialogRectOf(sheet->FirstChild()), (TRect{0, 0, sheet->Width(), sheet->Height()}));
}

TEST_F(ColorDialogPanelTest, SheetsAreNamedAndCaptionedFromTheLanguage) {
  // The hook is shared by the whole program, so the old one is kept here and put back as soon as
  // the panel is built, before a check can end the test.
  TLanguageHook saved = LanguageHook;
  LanguageHook = [](const std::u16string& section, const std::u16string& key, std::u16string& text,
                    const std::u16string& def) {
    // Only the preset caption is translated; other keys get their default text. This shows that
    // the sheets' names stay fixed while the caption follows the language.
    text = section == u"ColorForm" && key == u"colorid_preset" ? u"Vorlagen" : def;
  };
  MakePanel();
  LanguageHook = saved;
  const char* names[] = {"colorid_rgb", "colorid_hsl", "colorid_preset"};
  const char16_t* captions[] = {u"RGB", u"HSL", u"Vorlagen"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(panel->Sheets[i]->Name, names[i]);
    EXPECT_EQ(panel->Sheets[i]->TabCaption()->Text, captions[i]) << names[i];
  }
  EXPECT_EQ(panel->HuePage->Name, "style1");
  EXPECT_EQ(panel->ValuePage->Name, "style2");
  EXPECT_EQ(panel->Presets->Name, "style3");
  EXPECT_EQ(panel->Comparison->Name, "colorsample");
}

TEST_F(ColorDialogPanelTest, TypedEditsMoveBothPagesOnAPageSheetAndOnlyTheComparisonOnThePresets) {
  MakePanel();
  panel->SetColor(0xFF000000u);
  EXPECT_EQ(panel->Edits->Color(), 0xFF000000u) << "the edits show the initial colour";
  EXPECT_EQ(panel->Edits->Margin(), 7);
  // Types as a user would: selecting everything first makes the first character replace the old
  // text, and the characters then arrive one at a time.
  auto type = [&](TFrameEdit* edit, const std::u16string& text) {
    edit->TextControl()->SetFocus();
    edit->TextControl()->SelectAll();
    for (char16_t c : text) test::SendKey(tree->Root, kKeyRecordChar, c);
  };
  ASSERT_EQ(panel->ActiveSheet(), TFrameColorDlgPanel::kHueSheet);
  type(panel->Edits->Hex, u"FF8000");
  EXPECT_EQ(panel->Color(), 0xFFFF8000u);
  EXPECT_EQ(panel->Comparison->NewColor(), 0xFFFF8000u);
  for (TFrameColorPage* page : {panel->HuePage, panel->ValuePage})
    EXPECT_TRUE(NearColour(page->PickedColor(), 0xFFFF8000u))
        << page->Name << " shows " << std::hex << page->PickedColor();
  // Only the presence of reports is checked, since the text arrives in six separate keystrokes.
  EXPECT_FALSE(live.empty());

  // From the presets sheet a typed colour still becomes the dialog's colour exactly, and the hue
  // page follows it to blue as well.
  panel->Tabs->SetActivePage(panel->Sheets[TFrameColorDlgPanel::kPresetSheet]);
  type(panel->Edits->Hex, u"0000FF");
  EXPECT_EQ(panel->Color(), 0xFF0000FFu) << "the edits' red, green and blue as they are";
  EXPECT_EQ(panel->Comparison->NewColor(), 0xFF0000FFu);
  EXPECT_TRUE(NearColour(panel->HuePage->PickedColor(), 0xFF0000FFu));

  // With alpha, the alpha field's value is the colour's alpha.
  panel->SetUseAlpha(true);
  ASSERT_TRUE(panel->Edits->AlphaShown());
  // The field is decimal: 64 is 0x40, which turns 0xFF0000FF into 0x400000FF.
  type(panel->Edits->Alpha, u"64");
  EXPECT_EQ(panel->Color(), 0x400000FFu);
  EXPECT_EQ(panel->Comparison->NewColor(), 0x400000FFu);
  // A page pick keeps that alpha, and the edits show the picked colour.
  panel->HuePage->Caret()->SetPoint(TPoint{10, 10});
  EXPECT_EQ(panel->Color() >> 24, 0x40u);
  EXPECT_EQ(panel->Edits->GetAlpha(), 0x40);
  EXPECT_EQ(panel->Edits->Color() & 0x00FFFFFFu, panel->Color() & 0x00FFFFFFu);
  panel->SetUseAlpha(false);
  EXPECT_FALSE(panel->Edits->AlphaShown());
}

// Every part that shows or reads colours follows the check box.
std::vector<bool> ManagedParts(TFrameColorDlgPanel* panel) {
  // Six flags, matching the vectors of six that the test below compares with. A part added here
  // needs that number raised there.
  return {panel->Pipette->ColorManaged, panel->RecentList->Registry->ColorManaged,
          panel->Comparison->Registry->ColorManaged, panel->HuePage->ColorManaged(),
          panel->ValuePage->ColorManaged(), panel->Presets->ColorManaged};
}

TEST_F(ColorDialogPanelTest, TheColourManagementBoxIsOfferedOnlyForAnotherDisplayProfileAndRemembered) {
  struct Case {
    const char* Name;
    TColorProfile* Display;  // nil: sRGB
    bool Offer, Expected;
  };
  const Case cases[] = {
      {"another display profile", AdobeRGBProfile, true, true},
      {"an sRGB display", nullptr, true, false},
      {"the dialog may not offer it", AdobeRGBProfile, false, false},
  };
  for (const Case& c : cases) {
    // The profile and the offer are set before the panel is made, because the check box exists or
    // not from the panel's construction on.
    SetDisplayColorProfile(c.Display, false);
    TFrameColorDlgPanel::OfferColorManagement() = c.Offer;
    MakePanel();
    EXPECT_EQ(panel->ManageCheck != nullptr, c.Expected) << c.Name;
    if (panel->ManageCheck) {
      EXPECT_EQ(panel->ManageCheck->CaptionControl()->Text, u"Enable Color Management") << c.Name;
      EXPECT_TRUE(panel->ManageCheck->IsChecked()) << c.Name << ": checked at the start of the run";
      EXPECT_EQ(ManagedParts(panel), std::vector<bool>(6, true)) << c.Name;
      // Unchecking reaches all six parts at once and is remembered outside the panel, so the next
      // panel starts with the box clear.
      panel->ManageCheck->SetChecked(false);
      EXPECT_EQ(ManagedParts(panel), std::vector<bool>(6, false)) << c.Name;
      // The next dialog of the run starts unchecked.
      panel->Free();
      // Cleared at once, because TearDown frees whatever this pointer still holds.
      panel = nullptr;
      MakePanel();
      ASSERT_NE(panel->ManageCheck, nullptr) << c.Name;
      EXPECT_FALSE(panel->ManageCheck->IsChecked()) << c.Name;
      EXPECT_EQ(ManagedParts(panel), std::vector<bool>(6, false)) << c.Name;
    } else {
      // Without the check box no part is colour managed, even though the remembered choice is on.
      EXPECT_EQ(ManagedParts(panel), std::vector<bool>(6, false)) << c.Name;
    }
    panel->Free();
    panel = nullptr;
    // Both settings outlive the panel, so they go back to their starting values for the next case
    // and for later tests.
    TFrameColorDlgPanel::ColorManagedChoice() = true;
    TFrameColorDlgPanel::OfferColorManagement() = true;
  }
  SetDisplayColorProfile(nullptr, false);
}

// --- whole runs ----------------------------------------------------------------------------------

class ColorDialogRunTest : public ColorDialogTest {
 protected:
  void SetUp() override {
    ColorDialogTest::SetUp();
    TFormServices* made = CreateHostForm(kHostSizeable);
    ASSERT_NE(made, nullptr);
    caller = TRef<TFormServices>::Adopt(made);
    // The form is set off the middle of the screen, so a dialog centred on it can be told from one
    // centred on the work area.
    caller->SetBounds(TRect{100, 100, 900, 700});
    // Recording starts once the caller's form exists, so that what it holds is the dialog and not
    // the caller.
    mRecord = std::make_unique<test::TRecordHostForms>();
  }
  void TearDown() override {
    mRecord.reset();
    caller.Reset();
    ColorDialogTest::TearDown();
  }
  // Null when no form was made or when its content is another kind of control, so tests assert on
  // it before using it.
  static TFrameColorDlgPanel* Panel() { return dynamic_cast<TFrameColorDlgPanel*>(test::gHostForms.Made); }
  static TFormServices* DialogServices() { return test::gHostForms.Services; }
  // The button of that caption on the dialog's button row.
  static TFrameButton* ButtonCaptioned(TFrameControl* control, const std::u16string& caption) {
    // Searches depth first, the control itself before its children. A button with another caption
    // does not end the search, and null means that none matched.
    if (auto* button = dynamic_cast<TFrameButton*>(control))
      if (button->Caption()->Text == caption) return button;
    for (TFrameControl* c = control->FirstChild(); c; c = c->NextSibling())
      if (TFrameButton* found = ButtonCaptioned(c, caption)) return found;
    return nullptr;
  }

  TRef<TFormServices> caller;
  std::unique_ptr<test::TRecordHostForms> mRecord;
};

TEST_F(ColorDialogRunTest, OkRecordsThePickedColourAndCancelRecordsNothing) {
  enum TAct { Enter, OkClick, Esc, CancelClick, Close };
  struct Case {
    const char* Name;
    int32_t Preset;  // the cell clicked first, -1 none
    TAct Act;
    bool Result;
    TArgbColor Colour;
  };
  const Case cases[] = {
      {"Enter keeps the colour", -1, Enter, true, 0xFF204060u},
      {"a preset, OK clicked", 9, OkClick, true, 0xFFFFFF00u},
      {"a preset, Esc", 9, Esc, false, 0xFF204060u},
      {"a preset, Cancel clicked", 9, CancelClick, false, 0xFF204060u},
      {"a preset, the window's close", 9, Close, false, 0xFF204060u},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so the final check sees only what this one run recorded.
    GetColorCache()->SetCount(0);
    TArgbColor colour = 0xFF204060u;
    std::u16string caption;
    TRect bounds;
    // Must exist before RunColorDialog is called, since that call returns only after the dialog
    // has closed. Everything the checks need from the dialog, such as its caption and bounds, is
    // copied out here while it is open.
    test::TWhileOpen step(app, [&] {
      TFrameColorDlgPanel* panel = Panel();
      ASSERT_NE(panel, nullptr) << c.Name;
      EXPECT_EQ(test::gHostForms.Kind, kHostDialog) << c.Name;
      DialogServices()->GetCaption(caption);
      SafeGetBounds(DialogServices(), bounds);
      if (c.Preset >= 0) panel->Presets->Cells[static_cast<size_t>(c.Preset)]->Click();
      // The preset above is clicked directly and takes effect at once, while the closing act is
      // posted, so the modal run meets it as it would real input.
      switch (c.Act) {
        case Enter: test::PostKey(DialogServices(), p::VK_RETURN); break;
        case OkClick: test::PostClick(DialogServices(), ButtonCaptioned(panel, u"Ok")); break;
        case Esc: test::PostKey(DialogServices(), p::VK_ESCAPE); break;
        case CancelClick: test::PostClick(DialogServices(), ButtonCaptioned(panel, u"Cancel")); break;
        case Close: p::PostMessage(test::FormWindow(DialogServices()), p::WM_CLOSE, 0, 0); break;
      }
    });
    EXPECT_EQ(RunColorDialog(caller.Get(), colour, false, nullptr), c.Result) << c.Name;
    // The variable is both input and result. After a cancelled run it still holds 0xFF204060,
    // although the dialog had already changed to yellow.
    EXPECT_EQ(colour, c.Colour) << c.Name;
    EXPECT_EQ(caption, u"Color Dialog") << c.Name;
    // Centred on the caller's form.
    TRect callerBounds;
    SafeGetBounds(caller.Get(), callerBounds);
    // One pixel of play allows for halving odd sizes.
    EXPECT_NEAR(RectCenterX(bounds), RectCenterX(callerBounds), 1) << c.Name;
    EXPECT_NEAR(RectCenterY(bounds), RectCenterY(callerBounds), 1) << c.Name;
    EXPECT_NE(RectCenterX(callerBounds), RectCenterX(PrimaryWorkArea())) << c.Name << ": place the caller aside";
    EXPECT_EQ(CachedColours(), c.Result ? std::vector<TArgbColor>{c.Colour} : std::vector<TArgbColor>{}) << c.Name;
  }
}

TEST_F(ColorDialogRunTest, ASeventeenthAcceptedColourPushesOutTheOldestInTheProgramSettings) {
  test::TProgramSettings settings;
  std::vector<TArgbColor> shown;
  for (uint32_t i = 1; i <= 17; ++i) {
    // Each run gets its own grey: run 1 gives 0xFF010101, run 16 gives 0xFF101010 and run 17 gives
    // 0xFF111111.
    TArgbColor colour = 0xFF000000u | i * 0x010101u;
    test::TWhileOpen step(app, [&] {
      ASSERT_NE(Panel(), nullptr);
      // Overwritten in each run, so after the loop it holds what the 17th dialog listed before its
      // own colour was accepted.
      shown = RecentColours(Panel());
      test::PostKey(DialogServices(), p::VK_RETURN);
    });
    ASSERT_TRUE(RunColorDialog(caller.Get(), colour, false, nullptr)) << "run " << i;
  }
  // The 17th dialog listed the 16 before it, newest first.
  ASSERT_EQ(shown.size(), 16u);
  EXPECT_EQ(shown.front(), 0xFF101010u);
  EXPECT_EQ(shown.back(), 0xFF010101u);

  ASSERT_TRUE(settings.program->SaveSettings());
  // The saved file is read through a separate object, so the values checked come from disk and not
  // from the cache in memory.
  TRef<TIniFile> saved = MakeRef<TIniFile>();
  ASSERT_TRUE(saved->LoadFromFile(settings.program->SettingsFile));
  EXPECT_EQ(saved->ReadInteger(u"ColorCache", u"Count", -1), 16);
  // The integer is read as signed and cast back, because 0xFF111111 does not fit a positive 32-bit
  // value. Color0 is run 17 and Color15 is run 2; run 1 has dropped out.
  EXPECT_EQ(static_cast<uint32_t>(saved->ReadInteger(u"ColorCache", u"Color0", 0)), 0xFF111111u);
  EXPECT_EQ(static_cast<uint32_t>(saved->ReadInteger(u"ColorCache", u"Color15", 0)), 0xFF020202u);

  // Accepting a colour already held moves it to the front without a second entry.
  TArgbColor again = 0xFF050505u;
  test::TWhileOpen step(app, [&] { test::PostKey(DialogServices(), p::VK_RETURN); });
  ASSERT_TRUE(RunColorDialog(caller.Get(), again, false, nullptr));
  const std::vector<TArgbColor> cached = CachedColours();
  ASSERT_EQ(cached.size(), 16u);
  EXPECT_EQ(cached[0], 0xFF050505u);
  EXPECT_EQ(std::count(cached.begin(), cached.end(), 0xFF050505u), 1);
}

// The run gives up before making a form: it returns false and leaves the colour as it was.
TEST_F(ColorDialogRunTest, WithoutACallerNothingHappens) {
  TArgbColor colour = 0xFF123456u;
  EXPECT_FALSE(RunColorDialog(nullptr, colour, false, nullptr));
  EXPECT_EQ(colour, 0xFF123456u);
  EXPECT_EQ(test::gHostForms.Made, nullptr);
}

// --- colour buttons ------------------------------------------------------------------------------

TEST_F(ColorDialogRunTest, AColourButtonPaintsItsSwatchWithAnOutline) {
  TFrameButton* button = AllocFrameButton(caller->RootControl()->CreateChildFrame(), nullptr);
  button->SetBounds(TRect{10, 10, 90, 40});
  TColorDlgHelper* helper = GetColorDlgHelper(button);
  ASSERT_NE(helper, nullptr);
  EXPECT_EQ(GetColorDlgHelper(button), helper) << "one helper per button";
  const int32_t w = button->Width(), h = button->Height();
  // The pixels sampled below reach x = 8 in a swatch 10 pixels narrower than the button, so a
  // smaller button would put them outside or on the outline.
  ASSERT_GT(w, 20);
  ASSERT_GT(h, 20);
  EXPECT_EQ(DialogRectOf(helper), (TRect{5, 5, w - 5, h - 5})) << "10 pixels smaller, centred";
  EXPECT_EQ(helper->HitTestMouse(nullptr), 0);

  // The outline is black at alpha 64 over the edge's pixel.
  auto outlined = [](TArgbColor under) {
    TArgbColor pixel = under;
    BlendColor32Over(&pixel, 0x40000000u);
    return pixel;
  };
  // The expected checkerboard colours: half-transparent red laid over a white and over a light
  // grey square. The blend writes its result into its first argument, so each variable starts as
  // the square and ends as the mixture.
  TArgbColor light = 0xFFFFFFFFu, dark = 0xFFCCCCCCu;
  BlendColor32Over(&light, 0x80FF0000u);
  BlendColor32Over(&dark, 0x80FF0000u);
  struct Case {
    const char* Name;
    bool UseAlpha, Empty;
    TArgbColor Set, Value, Inside, Square2;  // Square2: a pixel of the next 6-pixel square
  };
  const Case cases[] = {
      {"opaque", false, false, 0xFF3366CCu, 0xFF3366CCu, 0xFF3366CCu, 0xFF3366CCu},
      {"translucent without alpha reads opaque", false, false, 0x80FF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u},
      {"translucent with alpha over the checkerboard", true, false, 0x80FF0000u, 0x80FF0000u, light, dark},
      {"empty: transparent, reads opaque white", false, true, 0xFF3366CCu, 0xFFFFFFFFu, 0, 0},
  };
  // One helper serves all cases, so each case sets alpha, colour and emptiness anew rather than
  // relying on what the case before left.
  for (const Case& c : cases) {
    helper->SetUseAlpha(c.UseAlpha);
    helper->SetColor(c.Set);
    helper->SetEmpty(c.Empty);
    EXPECT_EQ(helper->GetColor(), c.Value) << c.Name;
    TImage* swatch = helper->Swatch();
    ASSERT_NE(swatch, nullptr) << c.Name;
    EXPECT_EQ(swatch->Width(), w - 10) << c.Name;
    // With squares of 6 pixels, x = 3 lies in the first and x = 8 in the second, both in the same
    // row and clear of the outline.
    EXPECT_EQ(ArgbOf(swatch, 3, 3), c.Inside) << c.Name;
    EXPECT_EQ(ArgbOf(swatch, 8, 3), c.Square2) << c.Name;
    EXPECT_EQ(ArgbOf(swatch, 0, 3), outlined(c.Inside)) << c.Name;
    // The last column is outlined as well.
    const int32_t last = w - 11, belowFirstSquare = 3;
    // The square under the last column depends on the width: an 80-pixel button gives last = 69,
    // and 69 / 6 = 11 is odd, so the second colour is expected.
    EXPECT_EQ(ArgbOf(swatch, last, belowFirstSquare), outlined((last / 6) % 2 ? c.Square2 : c.Inside)) << c.Name;
  }
}

TEST_F(ColorDialogRunTest, AClickOnAColourButtonRunsTheDialogAndOkSetsTheColour) {
  struct Case {
    const char* Name;
    bool LivePreview;
    p::WPARAM Key;
    TArgbColor After;
    std::vector<int32_t> States;  // the dialog states the changes saw
  };
  // Without live preview the preset click stays inside the dialog, and only accepting fires a
  // change. With it, the click fires one while running, and cancelling fires a second that puts
  // blue back.
  const Case cases[] = {
      {"OK", false, p::VK_RETURN, 0xFFFFFF00u, {kColorDialogAccepted}},
      {"Cancel without live preview fires nothing", false, p::VK_ESCAPE, 0xFF0000FFu, {}},
      {"Cancel with live preview restores the colour", true, p::VK_ESCAPE, 0xFF0000FFu,
       {kColorDialogRunning, kColorDialogCancelled}},
  };
  for (const Case& c : cases) {
    TFrameButton* button = AllocFrameButton(caller->RootControl()->CreateChildFrame(), nullptr);
    button->SetBounds(TRect{10, 10, 90, 40});
    TColorDlgHelper* helper = GetColorDlgHelper(button);
    helper->SetColor(0xFF0000FFu);
    helper->LivePreview = c.LivePreview;
    std::vector<int32_t> states;
    std::vector<void*> buttonParams;
    TRef<test::TEventRecorder> helperEvents = TRef<test::TEventRecorder>::Adopt(New<test::TEventRecorder>());
    // The state is noted at the moment of each change, because by the time the click returns it is
    // idle again.
    helperEvents->OnEvent = [&](TObject*, int32_t, void*) { states.push_back(helper->DialogState); };
    helperEvents->Follow(helper, {kCtlChange});
    TRef<test::TEventRecorder> buttonEvents = TRef<test::TEventRecorder>::Adopt(New<test::TEventRecorder>());
    buttonEvents->OnEvent = [&](TObject*, int32_t, void* param) { buttonParams.push_back(param); };
    buttonEvents->Follow(button, {kCtlChange});
    TArgbColor shownOld = 0;
    test::TWhileOpen step(app, [&] {
      ASSERT_NE(Panel(), nullptr) << c.Name;
      shownOld = Panel()->Comparison->OldColor();
      // Row 1, column 1: yellow.
      Panel()->Presets->Cells[9]->Click();
      test::PostKey(DialogServices(), c.Key);
    });
    // Returns only when the dialog has closed, so all changes have been recorded by the next line.
    button->Click();
    EXPECT_EQ(shownOld, 0xFF0000FFu) << c.Name << ": the dialog starts with the button's colour";
    EXPECT_EQ(helper->GetColor(), c.After) << c.Name;
    EXPECT_EQ(helper->DialogState, kColorDialogIdle) << c.Name;
    EXPECT_EQ(states, c.States) << c.Name;
    // The button passes on every change of its helper, with the helper as the event's parameter,
    // so the count has to equal the number of states.
    EXPECT_EQ(buttonParams, std::vector<void*>(c.States.size(), helper)) << c.Name;
    button->Free();
    // Carries out the frees that were put off, so the next case starts without this button.
    FreeDeferredControls();
  }
}

TEST_F(ColorDialogRunTest, AButtonOutsideAFormRunsTheDialogOnlyOverTheFormItsOwnerGives) {
  test::TStandaloneTree tree(200, 100);
  TFrameButton* button = AllocFrameButton(tree.Root->CreateChildFrame(), nullptr);
  button->SetBounds(TRect{10, 10, 110, 40});
  TColorDlgHelper* helper = GetColorDlgHelper(button);
  helper->SetColor(0xFF0000FFu);
  // No form hosts the button and nobody gives one: nothing happens.
  button->Click();
  EXPECT_EQ(test::gHostForms.Made, nullptr);
  EXPECT_EQ(helper->DialogState, kColorDialogIdle);

  int32_t asked = 0;
  // Counts its calls, so the test can show that one click asks the owner for the form exactly
  // once.
  helper->OnGetServices = [&]() -> TFormServices* {
    ++asked;
    return caller.Get();
  };
  TFormServices* over = nullptr;
  test::TWhileOpen step(app, [&] {
    ASSERT_NE(Panel(), nullptr);
    // Read while the dialog is open, as its services belong to the run; the pointer is only
    // compared afterwards.
    over = DialogServices()->ModalOwner();
    Panel()->Presets->Cells[9]->Click();
    test::PostKey(DialogServices(), p::VK_RETURN);
  });
  button->Click();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(over, caller.Get()) << "the dialog runs over the form the owner gave";
  EXPECT_EQ(helper->GetColor(), 0xFFFFFF00u);
}

}  // namespace
}  // namespace slm
