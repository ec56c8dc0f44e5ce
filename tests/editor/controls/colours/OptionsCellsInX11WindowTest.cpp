// A page of an option list holding every cell kind, in a real X11 window under openbox: the page's
// screenshot goes to the build tree (editor_colours/), a click on the colour cell runs the colour
// dialog through xdotool and the colour taken is what the option store then holds.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/options/OptionsListCells.h"
#include "document/options/kvOptionsStore.h"
#include "editor/controls/colours/kvColorCache.h"
#include "editor/controls/colours/kvFrameColorHelper.h"
#include "editor/controls/colours/kvFrameColorSamplePanel.h"
#include "editor/controls/colours/kvOptionsColorProp.h"
#include "editor/controls/dialogs/XDialogTestSupport.h"
#include "editor/controls/edits/kvFrameMemo.h"
#include "editor/controls/edits/kvOptionsMemoProps.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/tabs/kvFrameTabControl.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {
namespace {

// These titles find the windows on the screen, so the page's must match the caption given to the
// form and the dialog's the caption the dialog shows.
constexpr char kCellsPageTitle[] = "Option cells";
constexpr char kCellsDialogTitle[] = "Color Dialog";

// The option cell creators are variables shared by the whole process. The fixture saves three of
// them, lets the install calls put the real colour and memo cells in place, and restores the saved
// ones at the end, so that other tests meet the creators they expect.
class OptionsCellsInX11Window : public test::XDialogsTest {
 protected:
  void SetUp() override {
    test::XDialogsTest::SetUp();
    PictureFolder = "editor_colours";
    // Saved before the install calls below; saved later, the installed creators would be what
    // TearDown restores.
    mSaved = AllocColorProp;
    mSavedMultiline = AllocMultilineProp;
    mSavedMemo = AllocMemoProp;
    InstallOptionsColorProp();
    InstallOptionsMemoProps();
    // The colour cache is shared too. It is emptied here and again in TearDown, so colours from
    // one test do not reach another.
    GetColorCache()->SetCount(0);
  }
  void TearDown() override {
    // The form goes while the base fixture is still set up, and before the creators that made its
    // cells are swapped back.
    if (form) form->SetVisible(false);
    form.Reset();
    GetColorCache()->SetCount(0);
    AllocColorProp = mSaved;
    AllocMultilineProp = mSavedMultiline;
    AllocMemoProp = mSavedMemo;
    test::XDialogsTest::TearDown();
  }

  TRef<TFormServices> form;

 private:
  TOptionsPropCreator mSaved = nullptr;
  TOptionsPropCreator mSavedMultiline = nullptr;
  TOptionsPropCreator mSavedMemo = nullptr;
};

// One page passes through four stages: filled and shown, clicked so that the dialog changes one
// cell, saved to an ini store and compared, then looked at again on the screen where the dialog
// stood.
TEST_F(OptionsCellsInX11Window, APageOfEveryKindShowsAndItsColourCellRunsTheDialog) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_NO_FATAL_FAILURE(StartSession());
  form = TRef<TFormServices>::Adopt(CreateHostForm(kHostSizeable));
  ASSERT_TRUE(form);
  form->SetCaption(u"Option cells");
  form->SetBounds(TRect{150, 20, 650, 790});
  TFrameOptionsList* list = CreateOptionsList(form->RootControl());
  list->SetBounds(TRect{0, 0, 480, 750});
  list->BackgroundColor = 0xFFFFFFFFu;
  list->Content->SetColor(list->BackgroundColor);
  // Line format 1 gets its columns at 0 and 150: labels stand in the first, cells in the second.
  // The lines added below use this format, and the repaint check at the end relies on the gap just
  // before 150.
  for (int32_t x : {0, 150}) list->GetLineFormat(1)->AddColumn(x);

  // Path becomes the control's name and decides where the value is stored: ":Page:Loop:" ends up
  // as key Loop in section Page. A null Path leaves the cell unnamed, and nothing is expected of
  // it in the store.
  struct Row {
    const char16_t* Label;
    TOptionsPropCreator Creator;
    const char16_t* Setup;
    const char16_t* Value;
    const char16_t* Path;
  };
  // The order matters, because later checks fetch lines by index: 5 is the speed button, 10 the
  // list box, 11 the multi-line text, 12 the memo. The array reads the creator variables when it
  // is built, so it must come after SetUp has installed them.
  const Row rows[] = {
      {u"Check box", AllocCheckBoxProp, u"Loop the show", u"1", u":Page:Loop:"},
      {u"Radio", AllocRadioButtonProp, u"Fade", u"1", u":Page:Fade:"},
      {u"Edit", AllocEditProp, u"", u"Holiday 2026", u":Page:Title:"},
      {u"Bare editor", AllocEditTextProp, u"", u"north wing", u":Page:Room:"},
      {u"Button", AllocButtonProp, u"Choose...", u"", nullptr},
      {u"Speed button", AllocSpeedButtonProp, u"Bold", u"1", u":Page:Bold:"},
      {u"Track bar", AllocTrackBarProp, u"max:100;dec:1", u"62.5", u":Page:Volume:"},
      {u"Float edit", AllocFloatEditProp, u"max:100;dec:1;def:59", u"250", u":Page:Speed:"},
      {u"Combo", AllocComboProp, u"Close|Repeat|Stop", u"1", u":Page:End:"},
      {u"Colour", AllocColorProp, u"Color_HEX", u"#3366CC", u":Page:Back:"},
      {u"List box", AllocListBoxProp, u"Landscape|Portrait|Square", u"1", u":Page:Shape:"},
      {u"Multi-line text", AllocMultilineProp, u"",
       u"A note long enough to wrap over two lines of the cell's width", u":Page:Note:"},
      {u"Memo", AllocMemoProp, u"", u"Slides of the trip\\nC:\\\\Shows\\nlast line", u":Page:Memo:"},
  };
  TOptionsProp* colour = nullptr;
  for (const Row& row : rows) {
    list->NewSection();
    TOptionsLine* line = list->AddLine(1);
    // The caption is the line's prop 0 and the cell its prop 1, which is why the checks below ask
    // for Prop(1).
    line->AddProp(AllocLinkCaptionProp, row.Label, {});
    TOptionsProp* cell = line->AddProp(row.Creator, row.Setup, row.Value);
    ASSERT_NE(cell, nullptr);
    if (row.Path != nullptr) SetControlName(cell, row.Path);
    // Exactly one row uses this creator; with a second one the last would win.
    if (row.Creator == AllocColorProp) colour = cell;
  }
  ASSERT_NE(colour, nullptr);
  form->SetVisible(true);
  ASSERT_TRUE(WaitShown(kCellsPageTitle)) << "the page was not shown";
  test::WritePng(test::ActualPicturePath(PictureFolder, "option_cells.png"),
                 test::ScreenPicture(test::ScreenRectOf(form->RootControl())));

  // The dialog opens inside the click; the step runs in its modal run.
  std::unique_ptr<test::TWhileOpen> step;
  // Filled inside the dialog's run and checked after it, so it has to live outside the lambdas.
  TArgbColor started = 0;
  TRef<test::TEventRecorder> clicks = TRef<test::TEventRecorder>::Adopt(New<test::TEventRecorder>());
  // The step is made when the cell reports its click, so it looks for a dialog only once the click
  // has arrived. It is kept in the outer variable because it must outlive this handler.
  clicks->OnEvent = [&](TObject*, int32_t, void*) {
    step = std::make_unique<test::TWhileOpen>(app, Guarded([&] {
      auto* panel = dynamic_cast<TFrameColorDlgPanel*>(test::gHostForms.Made);
      ASSERT_NE(panel, nullptr) << "no dialog";
      ASSERT_TRUE(WaitShown(kCellsDialogTitle)) << "the dialog was not shown";
      started = panel->Color();
      TFramePage* sheet = panel->Sheets[TFrameColorDlgPanel::kPresetSheet];
      // The dialog may open on another sheet. The presets can be clicked only when their sheet is
      // active, so the tab is clicked first and the change awaited.
      if (panel->ActiveSheet() != TFrameColorDlgPanel::kPresetSheet) {
        ASSERT_TRUE(ClickOn(kCellsDialogTitle, sheet->TabButton()));
        ASSERT_TRUE(PumpUntil([&] { return panel->ActiveSheet() == TFrameColorDlgPanel::kPresetSheet; }));
      }
      // Row 1, column 1: yellow.
      ASSERT_TRUE(ClickOn(kCellsDialogTitle, panel->Presets->Cells[9]));
      // The mask drops the alpha byte, so only red, green and blue are compared.
      ASSERT_TRUE(PumpUntil([&] { return (panel->Color() & 0x00FFFFFFu) == 0xFFFF00u; })) << "the preset was not taken";
      EXPECT_TRUE(EndsTheBox([] { return Xdo({"key", "Return"}); })) << "Enter did not end the dialog";
    }));
  };
  // The recorder has to follow the control before the click is sent, or the step would never be
  // made.
  clicks->Follow(colour->Control(), {kCtlClick});
  ASSERT_TRUE(ClickOn(kCellsPageTitle, colour->Control()));
  ASSERT_TRUE(PumpUntil([&] { return colour->GetValueText() == u"#FFFF00"; }))
      << "the cell reads " << WideToUTF8(colour->GetValueText());
  // The text #3366CC carries no alpha, and the dialog is expected to start with it fully opaque. A
  // value still 0 means that the step never reached the dialog.
  EXPECT_EQ(started, 0xFF3366CCu) << "the dialog starts on the cell's colour";

  TRef<TIniFile> ini = MakeRef<TIniFile>();
  TRef<TIniOptionsStore> store = MakeRef<TIniOptionsStore>(ini.Get());
  ASSERT_TRUE(SaveOptionsList(store.Get(), list));
  struct Stored {
    const char16_t* Key;
    const char16_t* Value;
  };
  // Twelve of the thirteen rows are stored, as the button has no path. Two values differ from what
  // was put in: Speed was given 250 with max:100 and is stored as 100, and Back holds the yellow
  // picked in the dialog.
  const Stored stored[] = {
      {u"Loop", u"1"},  {u"Fade", u"1"},     {u"Title", u"Holiday 2026"}, {u"Room", u"north wing"},
      {u"Bold", u"1"},  {u"Volume", u"62.5"}, {u"Speed", u"100"},          {u"End", u"1"},
      {u"Back", u"#FFFF00"}, {u"Shape", u"1"},
      {u"Note", u"A note long enough to wrap over two lines of the cell's width"},
      {u"Memo", u"Slides of the trip\\nC:\\\\Shows\\nlast line"},
  };
  // No stored value is "?", so a missing key fails the comparison.
  for (const Stored& s : stored) EXPECT_EQ(ini->ReadString(u"Page", s.Key, u"?"), s.Value) << WideToUTF8(s.Key);
  EXPECT_GT(list->Line(10)->Height(), 40) << "the list box shows its rows";
  auto* note = dynamic_cast<TFrameMultiline*>(list->Line(11)->Prop(1)->Control());
  ASSERT_NE(note, nullptr);
  EXPECT_GE(note->LineCount(), 2) << "the note wraps";
  auto* memo = dynamic_cast<TFrameMemo*>(list->Line(12)->Prop(1)->Control());
  ASSERT_NE(memo, nullptr);
  // The memo's text is escaped: a backslash and n part two paragraphs, and a doubled backslash
  // stands for one. The value thus gives three paragraphs, the second reading C:\Shows, while the
  // store keeps the escaped form.
  EXPECT_EQ(memo->ParagraphCount(), 3);
  EXPECT_EQ(memo->GetParagraphText(1), u"C:\\Shows");
  ASSERT_TRUE(PumpUntil([&] { return XWindowOf(kCellsDialogTitle).empty(); })) << "the dialog stayed on the screen";
  // Between the columns of a line the dialog covered: the page's white once repainted.
  const TRect covered = test::ScreenRectOf(list->Line(5));
  // The point lies 5 pixels left of the second column at 150, halfway down the line.
  const TPoint gap{covered.Left + 145, (covered.Top + covered.Bottom) / 2};
  EXPECT_TRUE(PumpUntil([&] {
    const test::Picture shot = test::ScreenPicture(TRect{gap.X, gap.Y, gap.X + 1, gap.Y + 1});
    // An empty picture counts as not yet repainted, so the wait goes on.
    return !shot.Pixels.empty() && (shot.Pixels[0] & 0x00FFFFFFu) == 0xFFFFFFu;
  })) << "the page was not repainted where the dialog stood";
  test::WritePng(test::ActualPicturePath(PictureFolder, "option_cells_after.png"),
                 test::ScreenPicture(test::ScreenRectOf(form->RootControl())));
  // The step was declared before started, so without this it would be destroyed after that
  // variable, which its lambda refers to.
  step.reset();
}

}  // namespace
}  // namespace slm
