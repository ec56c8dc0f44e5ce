// Option-list cells bound to an INI document: every cell kind loads its option, takes a new value
// and writes it back; the colour cell's text forms; and a colour cell in a real host form whose
// click runs the colour dialog, the colour taken landing in the store.
#include "editor/controls/colours/kvOptionsColorProp.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/options/OptionsListCells.h"
#include "document/options/kvOptionsStore.h"
#include "editor/controls/colours/kvColorCache.h"
#include "editor/controls/colours/kvFrameColorHelper.h"
#include "editor/controls/colours/kvFrameColorSamplePanel.h"
#include "editor/controls/dialogs/BoxTestSupport.h"
#include "editor/controls/edits/kvFrameMemo.h"
#include "editor/controls/edits/kvOptionsMemoProps.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/locale/kvLocal.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {
namespace {

namespace p = platform;

// Installs the colour and memo cell creators for one test. They live in global hooks, so the
// earlier values are kept and put back, and the shared colour cache is emptied before and after,
// so that no test sees colours another one left.
class OptionsColorCell : public test::DialogsTest {
 protected:
  void SetUp() override {
    test::DialogsTest::SetUp();
    mSaved = AllocColorProp;
    mSavedMultiline = AllocMultilineProp;
    mSavedMemo = AllocMemoProp;
    InstallOptionsColorProp();
    InstallOptionsMemoProps();
    GetColorCache()->SetCount(0);
  }
  void TearDown() override {
    GetColorCache()->SetCount(0);
    AllocColorProp = mSaved;
    AllocMultilineProp = mSavedMultiline;
    AllocMemoProp = mSavedMemo;
    test::DialogsTest::TearDown();
  }

 private:
  TOptionsPropCreator mSaved = nullptr;
  TOptionsPropCreator mSavedMultiline = nullptr;
  TOptionsPropCreator mSavedMemo = nullptr;
};

// The program's decimal separator for one test.
class TSeparatorFor {
 public:
  // The old separator is saved in the initialiser list, before the body overwrites the global one.
  explicit TSeparatorFor(char16_t separator) : mSaved(LocalFormats().DecimalSeparator) {
    LocalFormats().DecimalSeparator = separator;
  }
  ~TSeparatorFor() { LocalFormats().DecimalSeparator = mSaved; }
  // A copy would write the saved separator back a second time, at the end of its own life.
  TSeparatorFor(const TSeparatorFor&) = delete;
  TSeparatorFor& operator=(const TSeparatorFor&) = delete;

 private:
  char16_t mSaved;
};

TEST_F(OptionsColorCell, EveryCellKindLoadsItsOptionAndWritesItBackToAnIniDocument) {
  // The table below copies the hook's value, so the creator must be installed by now.
  ASSERT_NE(AllocColorProp, nullptr);
  const TSeparatorFor comma(u',');
  // A row goes through the whole cycle: Stored is put in the document and loaded, the cell must
  // then read Loaded, Write is set, and after saving the document must hold Saved. The texts
  // differ where a cell clamps or rewrites its value: a track bar with max 100 loads 250 as 100.
  struct Case {
    const char* Name;
    TOptionsPropCreator Creator;
    const char16_t* Setup;
    const char16_t* ValueList;  // item words stored in place of indexes, or null
    const char16_t* Stored;     // in the document before loading
    const char16_t* Loaded;     // the cell's value text then
    const char16_t* Write;
    const char16_t* Saved;  // in the document after saving
  };
  // Later checks pick cells 7, 9, 12 and 17 by position and cast them to that row's type, so a row
  // put in before them shifts those numbers. Color_INT keeps blue in the high byte: #0000FF reads
  // 16711680, which is 0xFF0000, and #FF0000 reads 255. In the memo rows the text itself holds a
  // backslash and n for a line break, and two backslashes for one.
  const Case cases[] = {
      {"check box", AllocCheckBoxProp, u"Tick", nullptr, u"2", u"2", u"1", u"1"},
      {"radio", AllocRadioButtonProp, u"Pick", nullptr, u"1", u"1", u"0", u"0"},
      {"edit", AllocEditProp, u"", nullptr, u"Holiday 2026", u"Holiday 2026", u"a;b=c", u"a;b=c"},
      {"bare editor", AllocEditTextProp, u"", nullptr, u"north", u"north", u"south", u"south"},
      {"button", AllocButtonProp, u"Apply", nullptr, u"Undo", u"Undo", u"Redo", u"Redo"},
      {"speed button", AllocSpeedButtonProp, u"Bold", nullptr, u"1", u"1", u"0", u"0"},
      {"track bar clamps", AllocTrackBarProp, u"max:100;dec:1", nullptr, u"250", u"100", u"12.5", u"12.5"},
      {"float edit clamps to 100", AllocFloatEditProp, u"max:100;dec:1", nullptr, u"250", u"100", u"2.5", u"2.5"},
      {"float edit free text", AllocFloatEditProp, u"", nullptr, u"1.5", u"1.5", u"7,25", u"7.25"},
      {"combo", AllocComboProp, u"one|two|three", nullptr, u"1", u"1", u"7", u""},
      {"combo with item words", AllocComboProp, u"Close|Repeat|Stop", u"Close,Repeat,Stop", u"Stop", u"Stop",
       u"repeat", u"Repeat"},
      {"colour with alpha", AllocColorProp, u"Color_RGB,usealpha", nullptr, u"#FF0000,128", u"255,0,0,128",
       u"0,0,255", u"0,0,255"},
      {"colour emptied", AllocColorProp, u"Color_RGB,usealpha", nullptr, u"1,2,3", u"1,2,3", u"", u""},
      {"colour in hex by default", AllocColorProp, u"", nullptr, u"0,128,255", u"#0080FF", u"1,2,3,4,5",
       u"#FFFFFF"},
      {"colour as a Windows value", AllocColorProp, u"Color_INT", nullptr, u"#0000FF", u"16711680", u"#FF0000",
       u"255"},
      {"list box", AllocListBoxProp, u"red|green|blue", nullptr, u"2", u"2", u"0", u"0"},
      {"multi-line text", AllocMultilineProp, u"", nullptr, u"north wind", u"north wind", u"south", u"south"},
      {"memo with a backslash", AllocMemoProp, u"", nullptr, u"Title\\nC:\\\\Shows", u"Title\\nC:\\\\Shows",
       u"one\\\\two\\nthree", u"one\\\\two\\nthree"},
  };
  test::TStandaloneTree tree(500, 400);
  TFrameOptionsList* list = CreateOptionsList(tree.Root);
  list->SetSize(500, 400);
  TRef<TIniFile> ini = MakeRef<TIniFile>();
  TRef<TIniOptionsStore> store = MakeRef<TIniOptionsStore>(ini.Get());
  std::vector<TOptionsProp*> cells;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::u16string key = u"K" + IntToStrW(static_cast<int32_t>(i));
    ini->WriteString(u"Cells", key, c.Stored);
    list->NewSection();
    TOptionsProp* cell = list->AddLine(0)->AddProp(c.Creator, c.Setup, {});
    ASSERT_NE(cell, nullptr) << c.Name;
    // With item words the document holds a word instead of an index. Matching ignores case but the
    // listed spelling is written, so "repeat" is saved as "Repeat".
    if (c.ValueList != nullptr) cell->SetValueList(c.ValueList);
    // The control's name is its path in the store: section, key, then a default, left blank here.
    // Row 0 is bound to key K0 of section Cells.
    SetControlName(cell, u":Cells:" + key + u":");
    cells.push_back(cell);
  }
  ASSERT_TRUE(LoadOptionsList(store.Get(), list));
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cells[i]->GetValueText(), cases[i].Loaded) << cases[i].Name;
  EXPECT_EQ(static_cast<TOptionsPropFloatEdit*>(cells[7])->Edit->GetText(), u"100") << "100, not 100,0";
  // Writing starts after the loaded values of all rows were checked, since it replaces them.
  for (size_t i = 0; i < std::size(cases); ++i) cells[i]->SetValueText(cases[i].Write);
  // The separator affects the display only: 2.5 is shown as 2,5 while the value text and the
  // document keep the point.
  EXPECT_EQ(static_cast<TOptionsPropFloatEdit*>(cells[7])->Edit->GetText(), u"2,5") << "shown with a comma";
  // Index 7 has no item, so the button shows nothing and an empty value is saved.
  EXPECT_EQ(static_cast<TComboProp*>(cells[9])->Button()->Caption()->Text, u"") << "7 of three items";
  EXPECT_TRUE(static_cast<TOptionsProp_Color*>(cells[12])->Helper->IsEmpty()) << "the swatch shows no colour";
  auto* memo = static_cast<TFrameMemo*>(cells[17]->Control());
  ASSERT_EQ(memo->ParagraphCount(), 2) << "the stored line break is a paragraph again";
  // Unescaped, the doubled backslash is a single one and the line break has become a real one.
  EXPECT_EQ(memo->GetText(), u"one\\two\r\nthree");
  ASSERT_TRUE(SaveOptionsList(store.Get(), list));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::u16string key = u"K" + IntToStrW(static_cast<int32_t>(i));
    // The fallback "?" tells a missing key from one saved empty, which the combo given 7 and the
    // emptied colour both expect.
    EXPECT_EQ(ini->ReadString(u"Cells", key, u"?"), cases[i].Saved) << cases[i].Name;
  }
  // Saving must leave the list and the store in agreement, including the rows whose value was
  // rewritten on the way.
  EXPECT_FALSE(IsOptionsListModified(store.Get(), list));
  // Read back from the saved document, the memo holds the same two lines.
  memo->SetText(u"");
  ASSERT_TRUE(LoadOptionsList(store.Get(), list));
  EXPECT_EQ(memo->GetText(), u"one\\two\r\nthree");
}

TEST_F(OptionsColorCell, TheColourTextFollowsTheSetupWordsAndKeepsTheLastEmptyWrite) {
  test::TStandaloneTree tree(400, 300);
  TFrameOptionsList* list = CreateOptionsList(tree.Root);
  list->SetSize(400, 300);
  // The cast relies on the fixture having installed the colour cell's creator in the hook.
  auto* cell = static_cast<TOptionsProp_Color*>(list->AddLine(0)->AddProp(AllocColorProp, {}, {}));
  // These are the defaults before any setup word: hex text and no alpha.
  EXPECT_EQ(cell->Format, kColorTextHex);
  EXPECT_FALSE(cell->Helper->UseAlpha);
  // One cell serves all rows, and its format and alpha setting carry over from row to row, so
  // their order matters. The rows with an empty setup after "with alpha" still run under
  // Color_RGB,usealpha, which is why "blue" reads 0,0,0 there and not #000000.
  struct Case {
    const char* Name;
    const char16_t* Setup;
    const char16_t* Write;
    const char16_t* Read;
  };
  const Case cases[] = {
      {"hex drops the alpha", u"", u"#FF0000,128", u"#FF0000"},
      {"an unknown word keeps the form", u"Color_XYZ", u"#00FF00", u"#00FF00"},
      {"lower case is no word", u"color_rgb", u"#00FF00", u"#00FF00"},
      {"three channels", u"Color_RGB", u"#FF0000,128", u"255,0,0"},
      {"with alpha", u"Color_RGB,usealpha", u"#FF0000,128", u"255,0,0,128"},
      // The cell's white is only for texts of no colour form at all; an unreadable colour is 0.
      {"an unreadable colour is black", u"", u"blue", u"0,0,0"},
      {"a lone # is black", u"", u"#", u"0,0,0"},
      {"more than four fields give the cell's white", u"", u"1,2,3,4,5", u"255,255,255"},
      {"an opaque colour shows no alpha", u"", u"#FF0000", u"255,0,0"},
      {"an empty setup changes nothing", u"", u"", u""},
  };
  for (const Case& c : cases) {
    cell->Setup(c.Setup);
    cell->SetValueText(c.Write);
    EXPECT_EQ(cell->GetValueText(), c.Read) << c.Name;
  }
  // The last setups were empty, so the form set by Color_RGB,usealpha must still be in force.
  EXPECT_EQ(cell->Format, kColorTextRGB);
  EXPECT_TRUE(cell->Helper->UseAlpha);
  EXPECT_EQ(cell->Button()->WidthFlags, 0) << "the button keeps the column's width";
}

// The whole road: the cell's button opens the dialog, the colour taken is what the store gets.
TEST_F(OptionsColorCell, AClickRunsTheColourDialogAndTheColourTakenIsSaved) {
  TFormServices* made = CreateHostForm(kHostSizeable);
  ASSERT_NE(made, nullptr);
  TRef<TFormServices> form = TRef<TFormServices>::Adopt(made);
  form->SetBounds(TRect{100, 100, 700, 500});
  // Recording starts once the host form stands, so that form is not mistaken for the dialog opened
  // later.
  auto record = std::make_unique<test::TRecordHostForms>();
  TFrameOptionsList* list = CreateOptionsList(form->RootControl());
  list->SetSize(400, 200);
  TOptionsProp* cell = list->AddLine(0)->AddProp(AllocColorProp, u"Color_HEX", {});
  // The third part of the path is the default. The document is still empty, so loading has to fall
  // back on it.
  SetControlName(cell, u":Look:Back:#204060");
  TRef<TIniFile> ini = MakeRef<TIniFile>();
  TRef<TIniOptionsStore> store = MakeRef<TIniOptionsStore>(ini.Get());
  ASSERT_TRUE(LoadOptionsList(store.Get(), list));
  EXPECT_EQ(cell->GetValueText(), u"#204060") << "the path's default";

  struct Case {
    const char* Name;
    p::WPARAM Key;
    const char16_t* Saved;
  };
  // Esc has to come first: it leaves #204060 in the cell, which the second round again expects as
  // the dialog's starting colour. After Enter the cell would be yellow.
  const Case cases[] = {
      {"Esc keeps the colour", p::VK_ESCAPE, u"#204060"},
      {"Enter takes the preset", p::VK_RETURN, u"#FFFF00"},
  };
  for (const Case& c : cases) {
    TArgbColor shown = 0;
    bool opened = false;
    // The dialog opens inside the click; the step runs in its modal run.
    std::unique_ptr<test::TWhileOpen> step;
    TRef<test::TEventRecorder> clicks = TRef<test::TEventRecorder>::Adopt(New<test::TEventRecorder>());
    // The step is made inside the click, because the dialog's modal run keeps control until it
    // closes and code after the click would come too late to press a key.
    clicks->OnEvent = [&](TObject*, int32_t, void*) {
      step = std::make_unique<test::TWhileOpen>(app, [&] {
        auto* panel = dynamic_cast<TFrameColorDlgPanel*>(test::gHostForms.Made);
        // A failed ASSERT leaves just this lambda; opened then stays false, and the check after
        // the run fails as well.
        ASSERT_NE(panel, nullptr) << c.Name;
        opened = true;
        // Read before the preset is clicked, so it is the colour the dialog was given.
        shown = panel->Color();
        // Row 1, column 1: yellow.
        panel->Presets->Cells[9]->Click();
        // The preset is clicked in both rounds and the key alone decides its fate: Esc drops the
        // yellow, Enter hands it to the cell.
        test::PostKey(test::gHostForms.Services, c.Key);
      });
    };
    clicks->Follow(cell->Control(), {kCtlClick});
    // The click is only queued here; it is handled in ProcessMessages, which returns after the
    // dialog has closed.
    test::PostClick(form.Get(), cell->Control());
    app->ProcessMessages();
    // The step holds references to this round's locals, so it is ended before they are checked and
    // go out of scope.
    step.reset();
    EXPECT_TRUE(opened) << c.Name;
    EXPECT_EQ(shown, 0xFF204060u) << c.Name << ": the dialog starts on the cell's colour";
    // Saved after Esc too, to show that the untouched default is written to the document as
    // #204060.
    ASSERT_TRUE(SaveOptionsList(store.Get(), list)) << c.Name;
    EXPECT_EQ(ini->ReadString(u"Look", u"Back", u"?"), c.Saved) << c.Name;
  }
  record.reset();
}

}  // namespace
}  // namespace slm
