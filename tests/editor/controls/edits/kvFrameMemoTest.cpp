#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/controls/edits/kvFrameMemo.h"
#include "foundation/streams/kvStream.h"
#include "support/FileTestSupport.h"
#include "support/TextTestSupport.h"
#include "support/ToolTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/edits/EditTestSupport.h"
#include "toolkit/forms/FormTestSupport.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/scrolling/kvFrameScrollBox.h"
#include "toolkit/system/winClipbrd.h"

namespace slm {
namespace {

using test::RunKeyScript;
using test::U8;

// The themed controls (the memo scrolls), and a focused memo 300 x 150 in a tree of its own, with a clipboard of the process.
class MemoTest : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    // The text backend is taken out before the clipboard is installed, so that the tests keep to a
    // clipboard of the process. The old backend is kept for TearDown.
    previousBackend = platform::SetClipboardTextBackend(nullptr);
    InstallClipboard();
    tree = std::make_unique<test::TStandaloneTree>(400, 200);
    // The root needs the focus before the memo can receive keys or show its caret.
    tree->Root->SetFocused(true);
    memo = New<TFrameMemo>(tree->Root->CreateChildFrame());
    memo->SetBounds(TRect{0, 0, 300, 150});
    memo->SetFocus();
  }
  // Undoes SetUp in reverse: the memo goes while its clipboard still exists, and the earlier
  // backend returns last, before the toolkit ends.
  void TearDown() override {
    tree.reset();
    UninstallClipboard();
    platform::SetClipboardTextBackend(previousBackend);
    test::ControlsTest::TearDown();
  }
  // A new memo holding the text with an empty history, the caret at the start, focused.
  void Start(const std::u16string& text) {
    memo->Free();
    memo = New<TFrameMemo>(tree->Root->CreateChildFrame());
    memo->SetBounds(TRect{0, 0, 300, 150});
    // Without the lock, setting the text would itself become an undo step, and Ctrl+Z in a script
    // could empty the memo.
    memo->SetUndoLocked(true);
    memo->SetText(text);
    memo->SetUndoLocked(false);
    memo->ResetPosition();
    memo->SetFocus();
  }
  std::string Text() { return U8(memo->GetText()); }
  std::u16string ClipText() {
    std::u16string text;
    Clipbrd()->GetText(text);
    return text;
  }

  std::unique_ptr<test::TStandaloneTree> tree;
  TFrameMemo* memo = nullptr;
  std::shared_ptr<platform::IClipboardTextBackend> previousBackend;
};

TEST_F(MemoTest, ScriptedKeysEditAndUndo) {
  struct Case {
    const char16_t* Start;
    // In a script 'abc types those letters, C-, S- and A- hold Ctrl, Shift and Alt for one key,
    // and ^Alt lets Alt go.
    const char* Script;
    const char* Text;
    TMemoPos Caret;
  };
  // Typing merges into one undo step and a run of deletions into another, so the first C-Z after
  // "'abc BS BS" brings back "abc" and the second empties the memo. Columns count UTF-16 units:
  // after "Right Right" over a and the emoji the caret is at 1 + 2 = 3. Undoing a deletion puts
  // the caret at the end of the text it brought back.
  const Case cases[] = {
      {u"", "'abc BS BS", "a", {1, 0}},
      {u"", "'abc BS BS C-Z", "abc", {3, 0}},
      {u"", "'abc BS BS C-Z C-Z", "", {0, 0}},
      {u"", "'abc BS BS C-Z C-Z C-Y", "abc", {3, 0}},
      {u"", "'abc BS BS C-Z C-Z C-Y C-Y", "a", {1, 0}},
      // Selected from right to left, typed over, undone.
      {u"hello world", "End S-Left S-Left S-Left 'X", "hello woX", {9, 0}},
      {u"hello world", "End S-Left S-Left S-Left 'X C-Z", "hello world", {11, 0}},
      // Forward deletions merge as backward ones do.
      {u"abcdef", "Del Del Del", "def", {0, 0}},
      {u"abcdef", "Del Del Del C-Z", "abcdef", {3, 0}},
      // A surrogate pair is one step for arrows and Backspace.
      {u"a\U0001F600b", "End Left BS", "ab", {1, 0}},
      {u"a\U0001F600b", "Right Right Del", "a\xf0\x9f\x98\x80", {3, 0}},
      // Over paragraphs: Backspace at a paragraph's start joins it to the one before.
      {u"ab\r\ncd", "Down Home BS", "abcd", {2, 0}},
      // Four paragraphs deleted, undone, redone and undone again.
      {u"p1\r\np2\r\np3\r\np4", "Right S-Down S-Down S-Down BS", "p4", {1, 0}},
      {u"p1\r\np2\r\np3\r\np4", "Right S-Down S-Down S-Down BS C-Z", "p1\r\np2\r\np3\r\np4", {1, 3}},
      {u"p1\r\np2\r\np3\r\np4", "Right S-Down S-Down S-Down BS C-Z C-Y C-Z", "p1\r\np2\r\np3\r\np4", {1, 3}},
      // Tab is typed; Ctrl+Backspace takes the word before the caret.
      {u"one two", "End ch9", "one two\t", {8, 0}},
      {u"one two", "End C-BS", "one ", {4, 0}},
      {u"one two three", "Right C-Del", "otwo three", {1, 0}},
  };
  for (const Case& c : cases) {
    Start(c.Start);
    RunKeyScript(tree->Root, c.Script);
    EXPECT_EQ(Text(), c.Text) << c.Script;
    EXPECT_EQ(memo->Caret().X, c.Caret.X) << c.Script;
    EXPECT_EQ(memo->Caret().Y, c.Caret.Y) << c.Script;
  }
}

TEST_F(MemoTest, UndoRestoresARightToLeftSelectionExactly) {
  Start(u"hello world");
  RunKeyScript(tree->Root, "End S-Left S-Left S-Left");
  EXPECT_EQ(memo->GetSelectedText(), u"rld");
  RunKeyScript(tree->Root, "'X C-Z");
  EXPECT_EQ(memo->GetText(), u"hello world");
  // Undo steps are not capped.
  Start(u"");
  // BreakGroup keeps each typed x apart from the one before; without it the letters would merge
  // into a single step.
  for (int i = 0; i < 300; ++i) {
    RunKeyScript(tree->Root, "'x");
    memo->UndoObject()->BreakGroup();
  }
  // A new history already counts 1, so 300 separate steps make 301.
  EXPECT_EQ(memo->UndoObject()->StepCount(), 301);
}

TEST_F(MemoTest, PastedLineBreaksMakeParagraphs) {
  struct Case {
    const char16_t* Clip;
    int32_t Paragraphs;
    TMemoPos Caret;
  };
  // CR LF, LF CR and a lone CR are each one break. Two equal characters are two, so "a\r\r\nb"
  // splits as CR and then CR LF, with an empty paragraph between.
  const Case cases[] = {{u"a\r\nb", 2, {1, 1}}, {u"a\n\rb", 2, {1, 1}}, {u"a\rb", 2, {1, 1}},
                        {u"a\n\nb", 3, {1, 2}}, {u"a\r\r\nb", 3, {1, 2}}};
  for (const Case& c : cases) {
    Start(u"");
    Clipbrd()->SetText(c.Clip);
    RunKeyScript(tree->Root, "C-V");
    EXPECT_EQ(memo->ParagraphCount(), c.Paragraphs) << U8(c.Clip);
    EXPECT_EQ(memo->GetParagraphText(0), u"a") << U8(c.Clip);
    // The last paragraph must be exactly "b", so no part of a line break is left in the text.
    EXPECT_EQ(memo->GetParagraphText(c.Paragraphs - 1), u"b") << U8(c.Clip);
    EXPECT_EQ(memo->Caret(), c.Caret) << U8(c.Clip);
  }
}

TEST_F(MemoTest, PastedTextDropsNulAndReplacesLoneSurrogates) {
  struct Case {
    std::u16string In, Out;
  };
  // The length is passed because a plain literal would end at the NUL.
  const Case cases[] = {{std::u16string(u"a\0b", 3), u"ab"},
                        {u"x\xD800y", u"x\uFFFDy"},
                        {u"x\xDC00", u"x\uFFFD"},
                        {u"\xD83D", u"\uFFFD"},
                        {u"\U0001F600", u"\U0001F600"}};
  // Calls the cleaning function directly. The paste that follows shows that Ctrl+V goes through
  // it, with both lone halves turned into U+FFFD.
  for (const Case& c : cases) EXPECT_EQ(CleanPastedText(c.In), c.Out) << U8(c.Out);
  Start(u"");
  Clipbrd()->SetText(u"x\xD800y\xDC00");
  RunKeyScript(tree->Root, "C-V");
  EXPECT_EQ(memo->GetText(), u"x\uFFFDy\uFFFD");
}

TEST_F(MemoTest, ReadOnlyMemoNavigatesAndCopiesButRefusesEveryChange) {
  Start(u"one two\r\nthree");
  // Set after Start, which creates a new memo and fills it.
  memo->ReadOnly = true;
  // Gives the paste scripts something to insert, so that an unchanged text means a refusal and not
  // an empty clipboard.
  Clipbrd()->SetText(u"clip");
  // The scripts run one after another on the same memo, covering typing, deleting, cutting,
  // pasting, undo, redo and Alt codes.
  const char* scripts[] = {"'xyz", "BS", "Del", "End BS", "C-A C-X", "C-V", "S-Ins", "C-A S-Del",
                           "C-Z", "C-Y", "C-BS", "C-Del", "Alt A-KP6 A-KP5 ^Alt"};
  for (const char* s : scripts) {
    RunKeyScript(tree->Root, s);
    EXPECT_EQ(memo->GetText(), u"one two\r\nthree") << s;
  }
  RunKeyScript(tree->Root, "C-Home S-End C-C");
  // Ctrl+C must have replaced the earlier clipboard text, so copying still works; only the first
  // paragraph was selected.
  EXPECT_EQ(ClipText(), u"one two");
  EXPECT_EQ(memo->Caret(), (TMemoPos{7, 0}));
}

TEST_F(MemoTest, AltCodesWithAndWithoutLeadingZero) {
  SLM_REQUIRE(test::HaveTools({"iconv"}), "iconv missing");
  test::TempDir dir;
  // The single byte 0xA9 is 169, the code typed below.
  test::WriteBytes(dir.Path() + "/a9", "\xa9");
  bool ok = false;
  // The expected character comes from iconv's table for code page 437 and not from a literal here.
  const std::string oem = test::RunOutput({"iconv", "-f", "CP437", "-t", "UTF-8", dir.Path() + "/a9"}, &ok);
  ASSERT_TRUE(ok);
  Start(u"");
  // The leading zero selects the character by its own number: 169 is U+00A9, the bytes C2 A9 in
  // UTF-8. The code takes effect when Alt is released.
  RunKeyScript(tree->Root, "Alt A-KP0 A-KP1 A-KP6 A-KP9 ^Alt");
  EXPECT_EQ(Text(), "\xc2\xa9") << "Alt+0169 is the character 169";
  Start(u"");
  RunKeyScript(tree->Root, "Alt A-KP1 A-KP6 A-KP9 ^Alt");
  EXPECT_EQ(Text(), oem) << "Alt+169 is the OEM code page's 169";
  Start(u"");
  // 300 does not fit in one byte, so no character of the code page matches it.
  RunKeyScript(tree->Root, "Alt A-KP3 A-KP0 A-KP0 ^Alt");
  EXPECT_EQ(Text(), "") << "300 without a leading zero gives nothing";
}

TEST_F(MemoTest, WordStepsStopAtWordStarts) {
  // From 3, the space after "one", Ctrl+Right goes on to 8 and not to 4. From 9, inside the last
  // word, it runs to the end of the text at 13.
  struct Case {
    int32_t From;
    const char* Key;
    int32_t To;
  };
  // "one two three": words at 0, 4 and 8.
  const Case cases[] = {
      {1, "C-Right", 4},  {3, "C-Right", 8},  {4, "C-Right", 8},  {9, "C-Right", 13},
      {6, "C-Left", 4},   {7, "C-Left", 4},   {4, "C-Left", 0},   {13, "C-Left", 8},
      {13, "Right", 13},  {0, "Left", 0},
  };
  Start(u"one two three");
  for (const Case& c : cases) {
    // Anchor and caret are set to the same place, so each row starts without a selection.
    memo->SetSelection(TMemoPos{c.From, 0}, TMemoPos{c.From, 0});
    RunKeyScript(tree->Root, c.Key);
    EXPECT_EQ(memo->Caret().X, c.To) << c.Key << " from " << c.From;
  }
  // Across paragraphs.
  Start(u"ab\r\ncd");
  // Left at the start of the second paragraph goes to the end of the first, column 2.
  RunKeyScript(tree->Root, "Down Home Left");
  EXPECT_EQ(memo->Caret(), (TMemoPos{2, 0}));
  // From the end of a paragraph, a word step leads to the start of the next one.
  RunKeyScript(tree->Root, "C-Right");
  EXPECT_EQ(memo->Caret(), (TMemoPos{0, 1}));
  RunKeyScript(tree->Root, "S-C-End");
  EXPECT_EQ(memo->Anchor(), (TMemoPos{0, 1}));
  EXPECT_EQ(memo->Caret(), (TMemoPos{2, 1}));
}

TEST_F(MemoTest, HomeAndEndWalkThroughWrappedLines) {
  Start(u"one two three");
  memo->SetWordWrap(true);
  TFrameMultiline* para = memo->GetParagraph(0);
  // Wide enough for "three" alone: lines "one ", "two ", "three".
  TFontParams font;
  para->GetFont(font);
  // Measures "three" in the paragraph's own font, so the wrapping does not depend on which font is
  // installed.
  TTextElement* e = tree->Frame->CreateTextElement(font, 0, u"three");
  const int32_t w = e->GetTextWidth() + 1;
  e->Free();
  // The memo is 12 pixels wider than its paragraph, for two margins of 5 and two border lines of
  // 1. The 2 more leave a little room around the word.
  memo->SetSize(w + 12 + 2, 150);
  ASSERT_EQ(para->Width(), w + 2);
  // The columns below hold only for this wrapping, with lines starting at 0, 4 and 8.
  ASSERT_EQ(para->LineCount(), 3);
  memo->SetSelection(TMemoPos{13, 0}, TMemoPos{13, 0});
  // The first Home goes to the start of the caret's line. Pressed there again it goes to the start
  // of the line above, and on the first line it stays.
  const int32_t homes[] = {8, 4, 0, 0};
  for (int32_t expected : homes) {
    RunKeyScript(tree->Root, "Home");
    EXPECT_EQ(memo->Caret().X, expected) << "Home";
  }
  // End stops before the space that closes a wrapped line: 3 and not 4, because column 4 is
  // already the start of the next line.
  const int32_t ends[] = {3, 7, 13, 13};
  for (int32_t expected : ends) {
    RunKeyScript(tree->Root, "End");
    EXPECT_EQ(memo->Caret().X, expected) << "End";
  }
}


TEST_F(MemoTest, UpAndDownKeepAimingAtTheColumnWhereTheyBegan) {
  Start(u"abcdefgh\r\nab\r\nabcdefgh");
  memo->SetSelection(TMemoPos{6, 0}, TMemoPos{6, 0});
  struct Step {
    const char* Key;
    TMemoPos Caret;
  };
  // The short paragraph holds the caret at column 2, but the aim stays at 6, so the next Down
  // lands on 6 again. Up on the first line changes nothing.
  const Step steps[] = {{"Down", {2, 1}}, {"Down", {6, 2}}, {"Up", {2, 1}}, {"Up", {6, 0}},
                        {"Up", {6, 0}},   {"S-Down", {2, 1}}};
  for (const Step& s : steps) {
    RunKeyScript(tree->Root, s.Key);
    EXPECT_EQ(memo->Caret(), s.Caret) << s.Key << " to " << s.Caret.X << "," << s.Caret.Y;
  }
  EXPECT_EQ(memo->Anchor(), (TMemoPos{6, 0})) << "Shift keeps the anchor";
  // From column 6 of the first paragraph to column 2 of the second, with the break between them
  // written as CR LF.
  EXPECT_EQ(memo->GetSelectedText(), u"gh\r\nab");
}


// Host services that keep the last popup menu and the input-method reports.
class TMemoServices : public test::TFakeFormServices {
 public:
  // Gives back the kept menu before the base class is disposed.
  void Dispose() override {
    ReleaseRef(Menu);
    test::TFakeFormServices::Dispose();
  }
  // With takeOver the caller's reference passes to this object; otherwise one is added. Adding
  // comes before the old menu is released, so the same menu may be passed twice in a row.
  bool PopupMenu(TMenuDesc* menu, bool takeOver) override {
    if (!takeOver) menu->AddRef();
    ReleaseRef(Menu);
    Menu = menu;
    return true;
  }
  void SetPointerPosition(bool show, const TPoint& screen) override { Reports.push_back({show, screen}); }
  struct TReport {
    bool Show;
    TPoint Point;
  };
  // An owned reference, null until a menu is first shown.
  TMenuDesc* Menu = nullptr;
  std::vector<TReport> Reports;

 protected:
  ~TMemoServices() override = default;
};

// The point is in the memo's own coordinates, as the record is handed to the memo directly and not
// sent through the root.
TRef<TMouseData> MouseAt(uint8_t kind, int32_t button, const TPoint& at, uint8_t shift = 0) {
  TRef<TMouseData> m = MakeRef<TMouseData>();
  m->Kind = kind;
  m->Button = button;
  m->Shift = shift;
  m->LocalPt = at;
  return m;
}

TEST_F(MemoTest, ContextMenuEnablesWhatCanBeDoneAndRunsTheChoice) {
  TRef<TMemoServices> services = MakeRef<TMemoServices>();
  // Connects the services to this tree, so the memo's menus and reports arrive here. They are
  // disconnected at the end, before the reference goes.
  services->SetRootControl(tree->Root);
  struct Case {
    const char* Name;
    const char* Script;
    bool ReadOnly;
    // Enabled: Undo, Redo, Cut, Copy, Paste, Delete, Select All.
    std::vector<bool> Enabled;
  };
  // Paste follows the clipboard, which holds text in each row, and is off only for the read-only
  // memo. Cut and Delete need a selection and a memo that may be changed; Copy needs only the
  // selection.
  const Case cases[] = {
      {"fresh", "", false, {false, false, false, false, true, false, true}},
      {"typed and selected", "'x S-Home", false, {true, false, true, true, true, true, true}},
      {"undone", "'x C-Z", false, {false, true, false, false, true, false, true}},
      {"read-only with a selection", "S-End", true, {false, false, false, true, false, false, true}},
  };
  for (const Case& c : cases) {
    Start(u"text");
    Clipbrd()->SetText(u"clip");
    memo->ReadOnly = c.ReadOnly;
    RunKeyScript(tree->Root, c.Script);
    ASSERT_TRUE(memo->ShowContextMenu(TPoint{5, 5})) << c.Name;
    ASSERT_NE(services->Menu, nullptr);
    std::vector<bool> enabled;
    // Separators have the caption "-" and are left out, so that seven commands remain to compare.
    for (const TMenuItemDesc& item : services->Menu->Items)
      if (item.Caption != u"-") enabled.push_back(!item.Disabled);
    EXPECT_EQ(enabled, c.Enabled) << c.Name;
  }
  // Choosing Delete from the menu removes the selection, as the key does.
  Start(u"one two");
  // Selects "two" from right to left, which leaves "one " with its space after the deletion.
  RunKeyScript(tree->Root, "End S-C-Left");
  memo->RunCommand(kEditCmdDelete);
  EXPECT_EQ(memo->GetText(), u"one ");
  memo->RunCommand(kEditCmdUndo);
  EXPECT_EQ(memo->GetText(), u"one two");
  // An empty memo has nothing to select.
  Start(u"");
  EXPECT_FALSE(memo->IsMenuItemEnabled(kEditCmdSelectAll));
  services->SetRootControl(nullptr);
}

TEST_F(MemoTest, CaretBlinksWhileFocusedAndTellsTheHostWhereTextStarts) {
  TRef<TMemoServices> services = MakeRef<TMemoServices>();
  services->SetRootControl(tree->Root);
  Start(u"abc def");
  TFrameMemoCaret* caret = memo->CaretControl();
  struct Step {
    uint32_t Advance;
    bool Shown;
  };
  // The caret changes every 500 ms. The steps fall at 0, 499, 501, 1000 and 1500 ms: shown, shown,
  // hidden, shown, hidden.
  const Step steps[] = {{0, true}, {499, true}, {2, false}, {499, true}, {500, false}};
  for (const Step& s : steps) {
    clock.Advance(s.Advance);
    // The tick is called by hand, since moving the fake clock alone does not update the caret.
    caret->RefreshTick();
    EXPECT_EQ(caret->Shown(), s.Shown) << "after " << s.Advance;
  }
  RunKeyScript(tree->Root, "Right");
  EXPECT_TRUE(caret->Shown()) << "a move shows it again";
  // The input position is the selection's start on the screen.
  RunKeyScript(tree->Root, "S-Right S-Right");
  ASSERT_FALSE(services->Reports.empty());
  TFrameMultiline* para = memo->GetParagraph(0);
  TPoint expected;
  // GetCharRect counts characters from 1, so the left edge of character 2 is column 1, where the
  // selection starts. The caret itself has moved on to column 3.
  para->ClientToScreen(para->GetCharRect(2).Left, 0, expected);
  EXPECT_TRUE(services->Reports.back().Show);
  EXPECT_EQ(services->Reports.back().Point, expected);
  // The focus is taken from the child, the root and the memo in turn, after which the caret must
  // be hidden and the host told so.
  tree->Root->SetFocusedChild(nullptr);
  tree->Root->SetFocused(false);
  memo->SetFocused(false);
  EXPECT_FALSE(caret->Shown());
  EXPECT_FALSE(services->Reports.back().Show);
  services->SetRootControl(nullptr);
}

TEST_F(MemoTest, ClicksPlaceTheCaretDoubleClickSelectsAWordTripleSelectsAll) {
  Start(u"one two three\r\nsecond");
  TFrameMultiline* para = memo->GetParagraph(0);
  TPoint origin, at;
  memo->ClientToScreen(0, 0, origin);
  // Character 6 counted from 1 is column 5. A click one pixel inside its left edge puts the caret
  // in front of it.
  const TRect two = para->GetCharRect(6);  // the "w" of "two"
  para->ClientToScreen(two.Left + 1, two.Top + 2, at);
  // The paragraph's point goes to the screen and back by the memo's origin, because the mouse
  // records need memo coordinates.
  const TPoint local{at.X - origin.X, at.Y - origin.Y};
  memo->MouseEvent(MouseAt(kMouseDown, kButtonLeft, local).Get());
  EXPECT_EQ(memo->Caret(), (TMemoPos{5, 0}));
  memo->MouseEvent(MouseAt(kMouseDouble, kButtonLeft, local).Get());
  EXPECT_EQ(memo->GetSelectedText(), u"two") << "the word without the space after it";
  // 200 ms after the double click is still soon enough for the next press to count as the third
  // click.
  clock.Advance(200);
  memo->MouseEvent(MouseAt(kMouseDown, kButtonLeft, local).Get());
  EXPECT_EQ(memo->GetSelectedText(), u"one two three\r\nsecond") << "a third click selects all";
  // Later, a click with Shift extends from the anchor; below the text goes to its end.
  clock.Advance(1000);
  memo->MouseEvent(MouseAt(kMouseDown, kButtonLeft, local).Get());
  // The last argument, 2, is Shift. Three pixels above the memo's bottom lies below both
  // paragraphs, so the caret goes to the end of the text whatever x is.
  memo->MouseEvent(MouseAt(kMouseDown, kButtonLeft, TPoint{local.X, memo->Height() - 3}, 2).Get());
  EXPECT_EQ(memo->Anchor(), (TMemoPos{5, 0}));
  EXPECT_EQ(memo->Caret(), (TMemoPos{6, 1}));
}


TEST_F(MemoTest, SavesUtf8WithCrLfAndAnOptionalByteOrderMark) {
  Start(u"caf\u00e9\r\n\U0001F600");
  for (bool bom : {false, true}) {
    TRef<TMemoryStream> stream = MakeRef<TMemoryStream>();
    memo->SaveToStream(stream.Get(), bom);
    // Built with an explicit length from the stream, because its memory need not end in a NUL.
    const std::string bytes(reinterpret_cast<const char*>(stream->Memory()), static_cast<size_t>(stream->GetSize()));
    // The emoji is a surrogate pair in the memo and must come out as one sequence of four bytes.
    // No line break is added after the last paragraph.
    EXPECT_EQ(bytes, std::string(bom ? "\xEF\xBB\xBF" : "") + "caf\xC3\xA9\r\n\xF0\x9F\x98\x80") << "mark " << bom;
  }
}

TEST_F(MemoTest, InsertedParagraphsMoveTheCaretAndUpdatesChangeOnce) {
  Start(u"one\r\ntwo");
  // The selection lies in paragraph 1, where the new one goes in, so both of its ends must move
  // down to paragraph 2.
  memo->SetSelection(TMemoPos{1, 1}, TMemoPos{2, 1});
  test::TEventRecorder* changes = New<test::TEventRecorder>();
  changes->Follow(memo, {kCtlChange});
  EXPECT_TRUE(memo->InsertParagraph(1, u"between"));
  // With three paragraphs the index 5 is out of range: the call returns false and leaves the text
  // alone.
  EXPECT_FALSE(memo->InsertParagraph(5, u"far"));
  EXPECT_EQ(memo->GetText(), u"one\r\nbetween\r\ntwo");
  EXPECT_EQ(memo->Anchor(), (TMemoPos{1, 2}));
  EXPECT_EQ(memo->Caret(), (TMemoPos{2, 2}));
  // 1 is the count of an untouched history.
  EXPECT_EQ(memo->UndoObject()->StepCount(), 1) << "no undo step";
  // Drops what the insertion may have reported, so that only the changes made below are counted.
  changes->Codes.clear();
  memo->BeginUpdate();
  // Updates nest, so closing the inner one must not send the change yet.
  memo->BeginUpdate();
  memo->ReplaceSelection(u"x");
  memo->ReplaceSelection(u"y");
  memo->EndUpdate();
  EXPECT_TRUE(changes->Codes.empty()) << "deferred while updates are open";
  memo->EndUpdate();
  EXPECT_EQ(changes->Codes.size(), 1u) << "one change as the last update closes";
  // Detached before it is freed, because the memo lives on and would otherwise still hold the
  // recorder.
  memo->Events()->DetachHandler(changes);
  changes->Free();
}

TEST_F(MemoTest, AutoHeightTakesTheTextsHeightAndTheWheelScrollsByPages) {
  std::u16string text;
  // Forty lines that each end in a break make 41 paragraphs, the last of them empty.
  for (int i = 0; i < 40; ++i) text += u"line\r\n";
  Start(text);
  const int32_t lineHeight = memo->GetParagraph(0)->LineHeight();
  // Scrolled with the wheel, a page step (64) per record, never beyond the ends.
  TFrameControl* content = memo->ScrollBox()->Content;
  TPoint at;
  memo->MouseEvent(MouseAt(kMouseWheel, 0, TPoint{10, 10}).Get());
  content->GetPosition(at);
  EXPECT_EQ(at.Y, 0) << "towards the start from the start";
  for (int i = 0; i < 2; ++i) {
    TRef<TMouseData> wheel = MouseAt(kMouseWheel, 0, TPoint{10, 10});
    // A negative step scrolls towards the end; two records of 64 give -128.
    wheel->WheelSteps = -1;
    memo->MouseEvent(wheel.Get());
  }
  content->GetPosition(at);
  EXPECT_EQ(at.Y, -128);
  // Far more than the text holds, so the position must stop where the content's bottom meets the
  // viewport's.
  for (int i = 0; i < 20; ++i) memo->WheelScroll(-100, true);
  content->GetPosition(at);
  EXPECT_EQ(at.Y, memo->ScrollBox()->ClipPanel->Height() - content->Height()) << "stops at the end";
  // Auto height: the memo holds all 41 paragraphs, margins and border.
  memo->AutoHeight = true;
  // The margins change after AutoHeight is on, so the memo has to work out its height again.
  memo->SetMargins(5, 5);
  EXPECT_EQ(memo->Height(), 41 * lineHeight + 2 * 5 + 2 * 1);
  EXPECT_EQ(memo->GetPreferredHeight(memo->Width()), 41 * lineHeight + 2 * 5);
}


TEST_F(MemoTest, KeysScrollTheCaretIntoView) {
  std::u16string text;
  for (int i = 0; i < 40; ++i) text += u"line " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u"\r\n";
  Start(text);
  TFrameControl* content = memo->ScrollBox()->Content;
  const int32_t viewport = memo->ScrollBox()->ClipPanel->Height();
  // The caret's rectangle is in content coordinates, and the content's position is 0 or negative.
  // A caret top of 300 with the content at -200 is 100 pixels down the viewport.
  auto caretVisible = [&] {
    TPoint at;
    content->GetPosition(at);
    TRect r;
    memo->CaretControl()->GetBoundsRect(r);
    return r.Top + at.Y >= 0 && r.Bottom + at.Y <= viewport;
  };
  // These run in sequence, so each one starts where the last left the caret and the scroll
  // position.
  const char* scripts[] = {"C-End", "'typed", "C-Home", "C-End Up Up Up", "C-Home Down Down Down Down Down Down Down Down Down Down"};
  for (const char* s : scripts) {
    RunKeyScript(tree->Root, s);
    EXPECT_TRUE(caretVisible()) << s;
  }
  TPoint at;
  RunKeyScript(tree->Root, "C-Home");
  content->GetPosition(at);
  EXPECT_EQ(at.Y, 0) << "back at the top, the margin shows again";
  // A page down: the line a viewport's height below the caret's middle.
  const int32_t lineHeight = memo->GetParagraph(0)->LineHeight();
  test::SendScriptKey(tree->Root, kKeyRecordDown, platform::VK_NEXT, 0);
  // Half a line is added for the caret's middle, and the division drops the rest: a viewport of
  // 148 with lines of 15 gives (148 + 7) / 15 = 10.
  EXPECT_EQ(memo->Caret().Y, (viewport + lineHeight / 2) / lineHeight);
  EXPECT_TRUE(caretVisible()) << "PageDown";
  test::SendScriptKey(tree->Root, kKeyRecordDown, platform::VK_PRIOR, 0);
  EXPECT_EQ(memo->Caret().Y, 0);
}

TEST(MemoScroll, ARectangleComesIntoViewAMarginFromTheEdgeAndLeftoversOfAMarginSnapToTheEnds) {
  // Viewport 100 x 50 over content 300 x 200, margins 5 and 5 unless a row says otherwise.
  struct Case {
    const char* Name;
    // The content's position in the viewport: 0 at the start and negative once scrolled, down to
    // viewport less content at the far end.
    TPoint Position;
    TRect Rect;
    TPoint Expected;
    // Rows that leave these two out get content larger than the viewport and scrolling on both
    // axes.
    TPoint Content = {300, 200};
    bool ScrollsX = true;
  };
  // Below: the bottom 75 must come to 50 - 2 * 5 = 40, so y is 40 - 75 = -35. At the far right the
  // end is 100 - 300 = -200. A right edge of 284 gives 90 - 284 = -194, exactly 6 short, and snaps
  // to it; -193 and -195 stay as they are.
  const Case cases[] = {
      {"inside: nothing moves, not even an odd position", {-3, -7}, {10, 10, 13, 25}, {-3, -7}},
      {"below: bottom to the height less two margins", {0, 0}, {10, 60, 13, 75}, {0, -35}},
      {"above: top to one margin", {0, -100}, {10, 40, 13, 55}, {0, -35}},
      {"right: right edge to the width less two margins", {0, 0}, {120, 10, 123, 25}, {-33, 0}},
      {"left: left edge to one margin", {-100, 0}, {50, 10, 53, 25}, {-45, 0}},
      {"taller than the view: the top wins", {0, -40}, {10, 30, 13, 90}, {0, -25}},
      {"both axes at once", {0, 0}, {120, 60, 123, 75}, {-33, -35}},
      {"x of exactly minus the margin snaps to 0", {-20, 0}, {10, 10, 13, 25}, {0, 0}},
      {"x within the margin snaps to 0", {-20, 0}, {8, 10, 11, 25}, {0, 0}},
      {"x one past the margin stays", {-20, 0}, {11, 10, 14, 25}, {-6, 0}},
      {"y of exactly minus two margins snaps to 0", {0, -20}, {10, 15, 13, 30}, {0, 0}},
      {"y within one margin snaps to 0", {0, -20}, {10, 9, 13, 24}, {0, 0}},
      {"y between one and two margins stays", {0, -20}, {10, 12, 13, 27}, {0, -7}},
      {"a margin and a pixel short of the far end snaps to it", {0, 0}, {281, 10, 284, 25}, {-200, 0}},
      {"a pixel further from the far end stays", {0, 0}, {280, 10, 283, 25}, {-193, 0}},
      {"a pixel nearer the far end stays", {0, 0}, {282, 10, 285, 25}, {-195, 0}},
      {"content lower than the view stays at 0", {0, 0}, {10, 45, 13, 60}, {0, 0}, {300, 40}},
      {"an axis that does not scroll stays at 0", {0, 0}, {120, 60, 123, 75}, {0, -35}, {300, 200}, false},
  };
  for (const Case& c : cases) {
    TScrollView view;
    view.Position = c.Position;
    view.Viewport = TPoint{100, 50};
    view.Content = c.Content;
    view.ScrollsX = c.ScrollsX;
    const TPoint to = ScrollPositionForRect(view, c.Rect, 5, 5);
    EXPECT_EQ(to.X, c.Expected.X) << c.Name;
    EXPECT_EQ(to.Y, c.Expected.Y) << c.Name;
  }
}

TEST_F(MemoTest, DownPastTheViewportBringsTheCaretTwoMarginsAboveItsBottom) {
  std::u16string text;
  for (int i = 0; i < 40; ++i) text += u"line\r\n";
  Start(text);
  TFrameControl* content = memo->ScrollBox()->Content;
  TPoint at;
  // Stops at the first Down that scrolls. Forty presses are enough to reach the last of the 41
  // paragraphs, so the loop ends even if nothing scrolls.
  for (int i = 0; i < 40 && at.Y == 0; ++i) {
    RunKeyScript(tree->Root, "Down");
    content->GetPosition(at);
  }
  ASSERT_LT(at.Y, 0) << "Down never scrolled";
  TRect caret;
  memo->CaretControl()->GetBoundsRect(caret);
  // The same rule as for a rectangle below the view, with the default margin of 5: the caret's
  // bottom ends 10 pixels above the viewport's.
  EXPECT_EQ(at.Y, memo->ScrollBox()->ClipPanel->Height() - 2 * 5 - caret.Bottom);
  EXPECT_EQ(at.X, 0);
}

}  // namespace
}  // namespace slm
