// The memo cells of option lists: how each shows its control and how a written value lands in it.
#include "editor/controls/edits/kvOptionsMemoProps.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/DialogTestSupport.h"
#include "document/options/SlmImportSettings.h"
#include "editor/controls/edits/kvFrameMemo.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/options/kvFrameOptionsList.h"

namespace slm {
namespace {

// Holds an options list in a standalone tree, with the memo cell creators installed. The creators
// are global pointers, so the fixture keeps the earlier values and puts them back after each test.
class OptionsMemoCell : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    // Both pointers are read before InstallOptionsMemoProps sets them; read later, the old values
    // would be lost and could not be restored.
    mMultiline = AllocMultilineProp;
    mMemo = AllocMemoProp;
    InstallOptionsMemoProps();
    ASSERT_NE(AllocMultilineProp, nullptr);
    ASSERT_NE(AllocMemoProp, nullptr);
    tree = std::make_unique<test::TStandaloneTree>(400, 300);
    list = CreateOptionsList(tree->Root);
    list->SetSize(400, 300);
  }
  void TearDown() override {
    // The list hangs under the tree's root, so it is gone from here on and the raw list pointer
    // must not be used.
    tree.reset();
    AllocMultilineProp = mMultiline;
    AllocMemoProp = mMemo;
    test::ControlsTest::TearDown();
  }
  // Opens a new section for each cell, so two cells in one test do not share one.
  TOptionsProp* Add(TOptionsPropCreator creator) {
    list->NewSection();
    return list->AddLine(0)->AddProp(creator, {}, {});
  }

  std::unique_ptr<test::TStandaloneTree> tree;
  TFrameOptionsList* list = nullptr;

 private:
  TOptionsPropCreator mMultiline = nullptr;
  TOptionsPropCreator mMemo = nullptr;
};

TEST_F(OptionsMemoCell, BothCellsWrapLeftAlignedTextAndTheMemoTakesTheWheelWhileFocused) {
  // Controls made from now on leave the wheel to what holds them, unless told otherwise.
  const bool savedDefault = TFrameControl::DefaultTakesWheel();
  TFrameControl::DefaultTakesWheel() = false;
  TOptionsProp* multiCell = Add(AllocMultilineProp);
  TOptionsProp* memoCell = Add(AllocMemoProp);
  // Put back before the first ASSERT, which would leave the test early and carry the changed
  // default into later tests.
  TFrameControl::DefaultTakesWheel() = savedDefault;
  auto* multi = dynamic_cast<TFrameMultiline*>(multiCell->Control());
  ASSERT_NE(multi, nullptr);
  EXPECT_TRUE(multi->WordWrap());
  EXPECT_EQ(multi->Alignment, kMemoAlignLeft);
  EXPECT_TRUE(multiCell->HasValue());

  auto* memo = dynamic_cast<TFrameMemo*>(memoCell->Control());
  ASSERT_NE(memo, nullptr);
  EXPECT_TRUE(memo->WordWrap());
  EXPECT_TRUE(memo->TakesWheel);
  memo->SetText(u"a");
  EXPECT_EQ(memo->GetParagraph(0)->Alignment, kMemoAlignLeft);
  // The single letter gives one paragraph to take the line height from; the cell asks for at least
  // three such lines although the text fills one.
  EXPECT_GE(memoCell->GetPreferredHeight(300), 3 * memo->GetParagraph(0)->LineHeight()) << "room for lines";
  // The bounds hold the wheel's point at 10, 10, so the zero hit below comes from the missing
  // focus and not from a miss.
  memo->SetBounds(TRect{0, 0, 200, 100});
  TRef<TMouseData> wheel = MakeRef<TMouseData>();
  wheel->Kind = kMouseWheel;
  wheel->LocalPt = TPoint{10, 10};
  EXPECT_EQ(memo->HitTestMouse(wheel.Get()), 0) << "unfocused, the wheel scrolls the list";
  tree->Root->SetFocused(true);
  memo->SetFocus();
  EXPECT_NE(memo->HitTestMouse(wheel.Get()), 0) << "focused, the memo scrolls itself";
  EXPECT_TRUE(memoCell->HasValue());
}

// Each case writes a value over a known text with the caret at 2. A write that differs moves the
// caret behind the last character, and an equal one leaves it alone, which shows that the text was
// not set again.
TEST_F(OptionsMemoCell, TheMultilineCellReplacesADifferentTextAndPutsTheCaretAtItsEnd) {
  auto* cell = Add(AllocMultilineProp);
  auto* text = static_cast<TFrameMultiline*>(cell->Control());
  struct Case {
    const char* Name;
    const char16_t* Before;
    const char16_t* Write;
    const char16_t* After;
    int32_t SelStart;  // after the write; the caret is put at 2 before it
  };
  const Case cases[] = {
      {"new text", u"Bonjour", u"Good evening, all", u"Good evening, all", 18},
      {"the same text keeps the caret", u"Bonjour", u"Bonjour", u"Bonjour", 2},
      {"emptied", u"Bonjour", u"", u"", 1},
      {"backslashes stay as typed", u"", u"C:\\n", u"C:\\n", 5},
  };
  for (const Case& c : cases) {
    text->SetText(c.Before);
    // An empty selection, that is, a bare caret.
    text->SetSelection(2, 0);
    EXPECT_EQ(cell->GetValueText(), c.Before) << c.Name;
    cell->SetValueText(c.Write);
    EXPECT_EQ(text->Text(), c.After) << c.Name;
    EXPECT_EQ(cell->GetValueText(), c.After) << c.Name;
    // Positions count from 1: the 17 characters of "Good evening, all" put the caret at 18, and an
    // empty text puts it at 1.
    EXPECT_EQ(text->SelStart(), c.SelStart) << c.Name;
    EXPECT_EQ(text->SelEnd(), c.SelStart) << c.Name;
  }
}

// The value text is one line: a line break reads as \n and a backslash as two. A write is compared
// with that reading first, and the memo is filled anew if they differ.
TEST_F(OptionsMemoCell, TheMemoCellReadsEscapedOneLineTextAndWritesItUnescapedWithTheCaretAtTheStart) {
  auto* cell = Add(AllocMemoProp);
  auto* memo = static_cast<TFrameMemo*>(cell->Control());
  struct Case {
    const char* Name;
    const char16_t* Before;  // the memo's text
    const char16_t* Read;    // its value text
    const char16_t* Write;
    const char16_t* After;   // the memo's text then
    int32_t Paragraphs;
    bool CaretAtStart;
  };
  // In the second case the memo holds a tab and a control character that the reading drops, so
  // writing "xyz" equals what was read and both stay in the memo. In the last case \q is no known
  // escape, so the whole written text counts as empty.
  const Case cases[] = {
      {"two lines, a backslash in the second", u"Slides\r\nC:\\Shows", u"Slides\\nC:\\\\Shows", u"a\\\\b\\nc\\nd",
       u"a\\b\r\nc\r\nd", 3, true},
      {"tabs and other control characters are dropped", u"x\ty\x01z", u"xyz", u"xyz", u"x\ty\x01z", 1, false},
      {"the same escaped text changes nothing", u"p\r\nq", u"p\\nq", u"p\\nq", u"p\r\nq", 2, false},
      {"emptied", u"p\r\nq", u"p\\nq", u"", u"", 1, true},
      {"a bad escape reads as empty", u"old", u"old", u"bad\\q", u"", 1, true},
  };
  for (const Case& c : cases) {
    memo->SetText(c.Before);
    // The caret starts at the end of the text, so that a rewrite shows as a jump to the start and
    // an ignored write as a caret that stays. The size counts both characters of a line break, 4
    // for "p\r\nq".
    const TMemoPos end = memo->OffsetToPosition(static_cast<int32_t>(std::u16string(c.Before).size()));
    memo->SetSelection(end, end);
    EXPECT_EQ(cell->GetValueText(), c.Read) << c.Name;
    cell->SetValueText(c.Write);
    EXPECT_EQ(memo->GetText(), c.After) << c.Name;
    EXPECT_EQ(memo->ParagraphCount(), c.Paragraphs) << c.Name;
    EXPECT_FALSE(memo->HasSelection()) << c.Name;
    if (c.CaretAtStart) EXPECT_EQ(memo->Caret(), TMemoPos{}) << c.Name;
    else EXPECT_EQ(memo->Caret(), memo->ClampPos(end)) << c.Name;
  }
}

// The import dialog in a real host form, its label the editor's multi-line cell.
class ImportSettingsLabel : public test::DialogsTest {
 protected:
  void SetUp() override {
    test::DialogsTest::SetUp();
    mMultiline = AllocMultilineProp;
    // Installed before the test builds the dialog, whose label is expected to be a
    // TFrameMultiline.
    InstallOptionsMemoProps();
  }
  void TearDown() override {
    AllocMultilineProp = mMultiline;
    test::DialogsTest::TearDown();
  }

 private:
  TOptionsPropCreator mMultiline = nullptr;
};

TEST_F(ImportSettingsLabel, TheLabelIsWrappedTextThatTheDialogPaints) {
  // Filled by the call below with the form that hosts the dialog; the test shows, pictures and
  // hides the dialog through it.
  TRef<TFormServices> services;
  TSlmImportSettingsFrame* dialog =
      NewImportSettingsDialog({u"/home/u/.local/share/9.0 Beta 2", u"/home/u/.local/share/9.0"}, services);
  ASSERT_NE(dialog, nullptr);
  TOptionsProp* cell = dialog->OptionsList()->Line(0)->Prop(0);
  auto* label = dynamic_cast<TFrameMultiline*>(cell->Control());
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->Text(), u"Import from:");
  EXPECT_TRUE(label->WordWrap());
  EXPECT_GT(label->Height(), 0);
  EXPECT_EQ(dialog->Height(), dialog->PreferredHeight());
  services->SetVisible(true);
  // The form has to be shown and its messages handled before the picture is taken, or the label
  // might not be painted yet.
  app->ProcessMessages();
  const test::Picture picture = test::FormPicture(services.Get());
  // Written for a person to look at; the test itself is decided by the pixel count below.
  test::WritePng(test::ActualPicturePath("dialogs", "import_settings_label.png"), picture);
  // Dark glyph pixels inside the label's box.
  const TPoint topLeft = test::CentreInRoot(label, 0, 0);
  int32_t dark = 0;
  // The picture's size bounds the loops too, so a label reaching past the right or lower edge does
  // not read outside the pixels.
  for (int32_t y = topLeft.Y; y < topLeft.Y + label->Height() && y < picture.Height; ++y)
    for (int32_t x = topLeft.X; x < topLeft.X + label->Width() && x < picture.Width; ++x) {
      const uint32_t px = picture.Pixels[static_cast<size_t>(y * picture.Width + x)];
      // A pixel is dark when its red, green and blue are each below 100: 0x202020 counts with 32
      // in each, while 0x0000FF does not because its lowest byte is 255.
      if (((px >> 16) & 0xFF) < 100 && ((px >> 8) & 0xFF) < 100 && (px & 0xFF) < 100) ++dark;
    }
  EXPECT_GT(dark, 20) << "the label's text is drawn";
  services->SetVisible(false);
}

}  // namespace
}  // namespace slm
