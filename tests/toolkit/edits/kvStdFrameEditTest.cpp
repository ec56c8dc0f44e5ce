/*
 * Drives a single-line edit control and the text store behind it through whole user actions, then
 * checks text, caret, anchor, clipboard, undo history, host reports and painted pixels. Most edit
 * tests call Start, which gives a known text with no history and everything selected, and then
 * send a key script through the tree's root or mouse data straight to the edit. Caret and anchor
 * are offsets in UTF-16 units, while the store's CaretX counts from 1, so offset p lies at
 * CaretX(p + 1). The fixture builds the clipboard and tree before a test and takes them down
 * afterwards, and time in the blink tests moves through the fixture's clock. Cases sit in tables,
 * and some tables depend on their row order because the rows share one edit.
 */
#include "toolkit/edits/kvStdFrameEdit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/text/kxStringUtils.h"
#include "toolkit/edits/EditTestSupport.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"
#include "toolkit/forms/FormTestSupport.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/native/winFrameControls.h"
#include "toolkit/native/winSurface.h"
#include "toolkit/system/XClipboardSupport.h"
#include "toolkit/system/winClipbrd.h"

namespace slm {
namespace {

using test::RunKeyScript;

// Host services that keep the last popup menu and the last caret report.
class TRecordingServices : public test::TFakeFormServices {
 public:
  TRecordingServices() = default;
  // The held menu reference is given up before the base class takes the object apart.
  void Dispose() override {
    ReleaseRef(Menu);
    test::TFakeFormServices::Dispose();
  }
  // Holds one reference to the latest menu. With takeOver the caller's reference becomes this
  // object's; without it a new one is added. The new reference is secured before the old one is
  // released, so receiving the same menu twice in a row cannot destroy it in between.
  bool PopupMenu(TMenuDesc* menu, bool takeOver) override {
    if (!takeOver) menu->AddRef();
    ReleaseRef(Menu);
    Menu = menu;
    return true;
  }
  // Appends instead of overwriting, so a test can read the newest report with back() and detect
  // unwanted ones by comparing sizes.
  void SetPointerPosition(bool show, const TPoint& screen) override {
    Reports.push_back({show, screen});
  }
  struct TReport {
    bool Show;
    TPoint Point;
  };
  // An owned reference that the next popup replaces. A test that copies this pointer is borrowing
  // it and must not use it after another popup or after Dispose.
  TMenuDesc* Menu = nullptr;
  std::vector<TReport> Reports;

 protected:
  ~TRecordingServices() override = default;
};

// An edit 101 pixels wide in a tree of its own, with a clipboard holding "clip".
class EditTextTest : public test::NativeToolkitTest {
 protected:
  void SetUp() override {
    NativeToolkitTest::SetUp();
    // The call returns the backend that was in force, which is kept so that TearDown can put it
    // back for whatever runs next in the same process.
    mPreviousBackend = platform::SetClipboardTextBackend(nullptr);
    InstallClipboard();
    Clipbrd()->SetText(u"clip");
    tree = std::make_unique<test::TStandaloneTree>(240, 40);
    edit = CreateFrameEditText(tree->Root->CreateChildFrame(), nullptr);
    // Left 10 and right 111 make the width 101, top 5 and bottom 30 the height 25. The painting
    // and caret report tests add this 10 and 5 to turn edit coordinates into tree coordinates.
    edit->SetBounds(TRect{10, 5, 111, 30});
  }
  // Undoes SetUp from the inside out: the tree with its edit goes first, while the clipboard and
  // the shared menu are still there, and the base fixture goes last.
  void TearDown() override {
    tree.reset();
    FreeEditContextMenu();
    UninstallClipboard();
    platform::SetClipboardTextBackend(mPreviousBackend);
    NativeToolkitTest::TearDown();
  }
  // The text with an empty history, focused (which selects it all).
  void Start(const std::u16string& text) {
    // The text is set before the history is dropped, so that setting it cannot leave an undo step
    // behind for the script to find.
    edit->SetText(text);
    // SetUndoObject hands back the object it replaces, and the caller has to free it. Afterwards
    // the edit has no undo object until an edit creates one, so tests check UndoObject() for null.
    Free(edit->SetUndoObject(nullptr));
    // Focus is taken away first so that SetFocus is a real gain of focus, which is what selects
    // the text. In a loop the edit is still focused from the row before.
    tree->Root->SetFocused(false);
    edit->SetFocus();
  }
  // The local string starts empty, so an empty result also covers a clipboard that wrote nothing
  // into it.
  std::u16string ClipText() {
    std::u16string text;
    Clipbrd()->GetText(text);
    return text;
  }
  // Builds mouse data in the edit's own coordinates. The y is fixed at 3, inside the 25 pixel
  // height, because only x matters to a single line. Tests pass the result to MouseEvent directly,
  // so no hit testing takes place.
  TRef<TMouseData> Mouse(uint8_t kind, int32_t button, int32_t x, uint8_t shift = 0) {
    TRef<TMouseData> m = MakeRef<TMouseData>();
    m->Kind = kind;
    m->Button = button;
    m->Shift = shift;
    m->LocalPt = TPoint{x, 3};
    return m;
  }
  // Runs the script on the text; each failure names the script.
  void ExpectScript(const std::u16string& start, const char* script, const char16_t* text, int32_t caret,
                    int32_t anchor) {
    // A fresh Start per call keeps the rows independent: neither text, selection nor history is
    // carried from one script to the next.
    Start(start);
    RunKeyScript(tree->Root, script);
    EXPECT_EQ(edit->GetText(), text) << script;
    EXPECT_EQ(edit->Caret(), caret) << script;
    EXPECT_EQ(edit->Anchor(), anchor) << script;
  }
  // The x in the edit between position p and the next one, nearer to p.
  int32_t XNear(int32_t p) {
    // CaretX(p + 1) is the left edge of the character at p and CaretX(p + 2) its right edge. A
    // quarter of the way in is clearly on p's side: edges 20 and 28 give 22. Scrolling and
    // alignment are not added, so this fits left-aligned text that is not scrolled.
    const int32_t a = edit->Store()->CaretX(p + 1);
    const int32_t b = edit->Store()->CaretX(p + 2);
    return a + (b - a) / 4;
  }

  std::unique_ptr<test::TStandaloneTree> tree;
  // Lives in the tree and is not freed here; it must not be used once the tree is reset.
  TFrameEditText* edit = nullptr;
  std::shared_ptr<platform::IClipboardTextBackend> mPreviousBackend;
};

// Word jumps stop at word starts, here 0, 4 and 8, and at the end, 13. Control with Backspace or
// Del removes as far as such a stop: from the end, Backspace takes "three" and leaves 8. With a
// selection the two differ: Control+Del removes just the selection, while Control+Backspace
// changes nothing.
TEST_F(EditTextTest, KeySequencesGiveTextAndSelection) {
  struct Case {
    // Keys are separated by spaces. C-, S- and A- are Control, Shift and Alt, a quote types the
    // characters after it with an underscore for a space, and ch followed by a number sends a
    // character record with that decimal code.
    const char* Script;
    const char16_t* Text;
    // The caret is the end that moves and the anchor the end that stays. Equal values mean no
    // selection; "End S-Left S-Left" gives caret 11 and anchor 13.
    int32_t Caret;
    int32_t Anchor;
  };
  // Every row starts from "one two three", focused and all selected.
  const Case cases[] = {
      {"", u"one two three", 13, 0},
      {"End Left Left", u"one two three", 11, 11},
      {"End S-Left S-Left", u"one two three", 11, 13},
      {"Home Left Right", u"one two three", 1, 1},
      {"End Right", u"one two three", 13, 13},
      {"Home C-Right", u"one two three", 4, 4},
      {"Home C-Right C-Right", u"one two three", 8, 8},
      {"Home C-Right C-Right C-Right", u"one two three", 13, 13},
      {"End C-Left", u"one two three", 8, 8},
      {"End C-Left C-Left C-Left C-Left", u"one two three", 0, 0},
      {"End C-S-Left", u"one two three", 8, 13},
      {"End S-Home", u"one two three", 0, 13},
      {"Home S-End", u"one two three", 13, 0},
      {"End BS", u"one two thre", 12, 12},
      {"Home Del", u"ne two three", 0, 0},
      {"End S-Del", u"one two thre", 12, 12},
      {"End C-BS", u"one two ", 8, 8},
      {"End Left Left C-BS", u"one two ee", 8, 8},
      {"Home C-Del", u"two three", 0, 0},
      {"Home Right C-Del", u"otwo three", 1, 1},
      {"BS", u"", 0, 0},
      {"Del", u"", 0, 0},
      {"End S-Left S-Left C-Del", u"one two thr", 11, 11},
      {"End S-Left C-BS", u"one two three", 12, 13},
      {"End C-S-BS", u"one two three", 13, 13},
      {"Home C-S-Del", u"one two three", 0, 0},
      {"End 'XY", u"one two threeXY", 15, 15},
      {"'X", u"X", 1, 1},
      {"Home '__", u"  one two three", 2, 2},
      {"End C-A", u"one two three", 13, 0},
      {"End C-ch8", u"one two thre", 12, 12},
      {"C-ch8", u"one two three", 13, 0},
      {"End A-'x", u"one two three", 13, 13},
      {"End ch9 ch13", u"one two three", 13, 13},
  };
  for (const Case& c : cases) ExpectScript(u"one two three", c.Script, c.Text, c.Caret, c.Anchor);
}

// A character above U+FFFF (two UTF-16 units) and a letter with its combining marks are stepped
// over and removed as one, never leaving half of one behind.
TEST_F(EditTextTest, CaretAndRemovalStepOverWholeCharactersAndTheirMarks) {
  struct Case {
    const char16_t* Start;
    const char* Script;
    const char16_t* Text;
    int32_t Caret;
    int32_t Anchor;
  };
  // The pair fills offsets 1 and 2, so the caret may stand at 0, 1, 3 and 4 but not at 2.
  const char16_t* pair = u"x\U0001F600y";             // x, D83D, DE00, y
  // Five units with caret stops 0, 1, 4 and 5. Backspace from 4 therefore removes three units at
  // once and leaves "xy" with the caret at 1.
  const char16_t* marks = u"xe\u0301\u0302y";         // x, e and two marks, y
  const Case cases[] = {
      {pair, "End Left", pair, 3, 3},
      {pair, "End Left Left", pair, 1, 1},
      {pair, "Home Right Right", pair, 3, 3},
      {pair, "End Left S-Left", pair, 1, 3},
      {pair, "End Left BS", u"xy", 1, 1},
      {pair, "Home Right Del", u"xy", 1, 1},
      {pair, "End Left S-Del", u"xy", 1, 1},
      {pair, "End Left C-ch8", u"xy", 1, 1},
      {pair, "End BS BS", u"x", 1, 1},
      {marks, "End Left Left", marks, 1, 1},
      {marks, "Home Right Right", marks, 4, 4},
      {marks, "End Left BS", u"xy", 1, 1},
      {marks, "Home Right Del", u"xy", 1, 1},
      {u"\u0301a", "Home Right", u"\u0301a", 1, 1},  // a mark with nothing before it stands alone
      {u"a\U0001F600\U0001F601", "End BS BS C-Z", u"a\U0001F600\U0001F601", 5, 1},  // one undo step
  };
  // In the last row two Backspaces remove four units, from 5 down to 1, and a single undo brings
  // them back selected, hence caret 5 and anchor 1.
  for (const Case& c : cases) ExpectScript(c.Start, c.Script, c.Text, c.Caret, c.Anchor);
}

// A character above U+FFFF comes as two character records (as the window layer posts them): it is
// typed whole, as one undo step with the typing around it; a half without its partner types nothing.
TEST_F(EditTextTest, SurrogatePairsAreTypedWhole) {
  struct Case {
    // The codes are decimal: 55357 is D83D, a first half, and 56832 is DE00, a second half. In the
    // last row a repeated first half replaces the one that was waiting, so the pair still comes
    // out whole and just once.
    const char* Script;
    const char16_t* Text;
  };
  const Case cases[] = {
      {"ch55357 ch56832", u"\U0001F600"},
      {"'a ch55357 ch56832 'b", u"a\U0001F600b"},
      {"'a ch55357 ch56832 'b C-Z", u""},
      {"ch55357 'a", u"a"},
      {"ch56832 'a", u"a"},
      {"ch55357 ch55357 ch56832", u"\U0001F600"},
  };
  for (const Case& c : cases) {
    Start(u"");
    RunKeyScript(tree->Root, c.Script);
    EXPECT_EQ(edit->GetText(), c.Text) << c.Script;
    // The caret must end behind everything typed, counted in units: a lone pair leaves it at 2.
    EXPECT_EQ(edit->Caret(), static_cast<int32_t>(edit->GetText().size())) << c.Script;
  }
  // No click puts the caret between the halves.
  Start(u"x\U0001F600y");
  // Offset 2 lies between D83D and DE00. The sweep tries each pixel from a little left of the text
  // to a little right of it, so no rounding near the glyph can slip through.
  for (int32_t x = -5; x < edit->Store()->TextWidth() + 5; ++x) EXPECT_NE(edit->CharIndexAt(x), 2) << "x " << x;
}

TEST_F(EditTextTest, MovementKeysAreTakenAndUpDownAreLeftToTheForm) {
  namespace p = platform;
  struct Case {
    uint8_t Kind;
    uint16_t Key;
    uint8_t Modifiers;
    // Handled is how the edit tells its form that it used the key. A key left unhandled stays
    // available to the form, as Up, Down and Left with modifiers 4 must be.
    bool Handled;
  };
  const Case cases[] = {
      {kKeyRecordDown, p::VK_LEFT, 0, true},  {kKeyRecordDown, p::VK_RIGHT, 2, true},
      {kKeyRecordDown, p::VK_HOME, 0, true},  {kKeyRecordDown, p::VK_END, 0, true},
      {kKeyRecordDown, p::VK_BACK, 0, true},  {kKeyRecordChar, u'a', 0, true},
      {kKeyRecordDown, 'A', 8, true},         {kKeyRecordDown, p::VK_UP, 0, false},
      {kKeyRecordDown, p::VK_DOWN, 0, false}, {kKeyRecordChar, 27, 0, false},
      {kKeyRecordDown, 'F', 4, false},        {kKeyRecordDown, p::VK_LEFT, 4, false},
  };
  Start(u"abc");
  for (const Case& c : cases) {
    // A new key object per row, because a Handled flag left over from the row before would make
    // the next check meaningless.
    TRef<test::TScriptKey> key = MakeRef<test::TScriptKey>(c.Kind, c.Key, c.Modifiers);
    edit->KeyEvent(key.Get());
    // The cast makes the message show the kind as a number; an 8-bit type would be streamed as a
    // character.
    EXPECT_EQ(key->Handled, c.Handled) << "kind " << int(c.Kind) << " key " << c.Key;
  }
}

// An unbroken run of typing, or of Backspaces, is one step, and moving the caret ends it: "'a Left
// Right 'b" needs two undos. Typing straight after a Backspace joins that step, while two Del
// presses stay separate steps. Undoing a removal selects the text that returns: three Backspaces
// on "abcdef" undo to caret 6, anchor 3. New typing after an undo discards the redo, as in "'ab
// C-Z 'c C-Y".
TEST_F(EditTextTest, UndoMergesTypingAndBackspacesIntoSteps) {
  struct Case {
    const char16_t* Start;
    const char* Script;
    const char16_t* Text;
    int32_t Caret;
    int32_t Anchor;
    bool CanUndo;
    bool CanRedo;
  };
  const Case cases[] = {
      {u"", "'abc", u"abc", 3, 3, true, false},
      {u"", "'abc C-Z", u"", 0, 0, false, true},
      {u"", "'abc C-Z C-Y", u"abc", 0, 3, true, false},
      {u"", "'abc C-Z C-S-Z", u"abc", 0, 3, true, false},
      {u"abcdef", "End BS BS BS", u"abc", 3, 3, true, false},
      {u"abcdef", "End BS BS BS C-Z", u"abcdef", 6, 3, false, true},
      {u"abcdef", "End BS BS BS C-Z C-Y", u"abc", 3, 3, true, false},
      {u"", "'a Left Right 'b C-Z", u"a", 1, 1, true, true},
      {u"", "'a Left Right 'b C-Z C-Z", u"", 0, 0, false, true},
      {u"", "'ab C-Z 'c C-Y", u"c", 1, 1, true, false},
      {u"", "'ab A-ch8", u"", 0, 0, false, true},
      {u"abcdef", "End S-Left S-Left 'x C-Z", u"abcdef", 4, 6, false, true},
      {u"abcdef", "'x C-Z", u"abcdef", 0, 6, false, true},
      {u"abcdef", "Home Del Del C-Z", u"bcdef", 0, 1, true, true},
      {u"one two", "End C-BS C-Z", u"one two", 7, 4, false, true},
      {u"abcdef", "End BS 'x C-Z", u"abcdef", 6, 5, false, true},
      {u"abcdef", "End BS Left BS C-Z", u"abcde", 4, 3, true, true},
      {u"abc", "C-Z", u"abc", 3, 0, false, false},
  };
  for (const Case& c : cases) {
    Start(c.Start);
    RunKeyScript(tree->Root, c.Script);
    EXPECT_EQ(edit->GetText(), c.Text) << c.Script;
    EXPECT_EQ(edit->Caret(), c.Caret) << c.Script;
    EXPECT_EQ(edit->Anchor(), c.Anchor) << c.Script;
    // The argument picks the direction: false asks about undo, true about redo. The object may be
    // null, since Start removed it and a script such as "C-Z" alone need not create one; that
    // counts as nothing to undo.
    const bool canUndo = edit->UndoObject() && edit->UndoObject()->CanUndo(false);
    const bool canRedo = edit->UndoObject() && edit->UndoObject()->CanUndo(true);
    EXPECT_EQ(canUndo, c.CanUndo) << c.Script;
    EXPECT_EQ(canRedo, c.CanRedo) << c.Script;
    // The menu item has to agree with the history itself, including the case where there is no
    // undo object.
    EXPECT_EQ(edit->IsMenuItemEnabled(kEditCmdUndo), c.CanUndo) << c.Script;
  }
}

TEST_F(EditTextTest, ClipboardKeysAndTheFlagsThatLimitThem) {
  struct Case {
    const char* Script;
    bool ReadOnly;
    bool Password;
    const char16_t* Text;
    const char16_t* Clip;
  };
  // The clipboard holds "clip" and the edit "one two three", all selected.
  const Case cases[] = {
      {"C-C", false, false, u"one two three", u"one two three"},
      {"C-Ins", false, false, u"one two three", u"one two three"},
      {"End C-C", false, false, u"one two three", u"clip"},
      {"End S-Left S-Left C-X", false, false, u"one two thr", u"ee"},
      {"End C-V", false, false, u"one two threeclip", u"clip"},
      {"Home S-Ins", false, false, u"clipone two three", u"clip"},
      // Removing a selection leaves the clipboard alone; cutting is Ctrl+X's.
      {"Del", false, false, u"", u"clip"},
      {"BS", false, false, u"", u"clip"},
      {"C-Del", false, false, u"", u"clip"},
      // Read-only: copying only.
      {"C-C", true, false, u"one two three", u"one two three"},
      {"C-X", true, false, u"one two three", u"clip"},
      {"C-V", true, false, u"one two three", u"clip"},
      {"Del", true, false, u"one two three", u"clip"},
      {"End BS 'x C-ch8", true, false, u"one two three", u"clip"},
      // Password: nothing leaves the edit, not even an empty text.
      {"C-C", false, true, u"one two three", u"clip"},
      {"C-X", false, true, u"", u"clip"},
      {"C-V", false, true, u"clip", u"clip"},
  };
  for (const Case& c : cases) {
    // Rows that copy overwrite the clipboard, so it is refilled for each row. Otherwise a row that
    // expects "clip" would be judged by what an earlier row left there.
    Clipbrd()->SetText(u"clip");
    Start(u"one two three");
    // Both flags are written in every row, also when they are off, because the edit is shared and
    // would keep the settings of the row before.
    edit->SetReadOnly(c.ReadOnly);
    edit->SetPasswordChar(c.Password ? u'*' : 0);
    RunKeyScript(tree->Root, c.Script);
    EXPECT_EQ(edit->GetText(), c.Text) << c.Script << " read-only " << c.ReadOnly << " password " << c.Password;
    EXPECT_EQ(ClipText(), c.Clip) << c.Script << " read-only " << c.ReadOnly << " password " << c.Password;
  }
}

TEST_F(EditTextTest, WithoutAClipboardItsKeysPassButRemovingStillWorks) {
  // TearDown uninstalls again, so UninstallClipboard must accept being called when nothing is
  // installed.
  UninstallClipboard();
  Start(u"abc");
  // For these one-key scripts the result says whether the key was used. Ctrl+X must be refused as
  // a whole: removing the text with nowhere to put it would lose it, which the unchanged "abc"
  // below rules out.
  EXPECT_FALSE(RunKeyScript(tree->Root, "C-C"));
  EXPECT_FALSE(RunKeyScript(tree->Root, "C-V"));
  EXPECT_FALSE(RunKeyScript(tree->Root, "C-X"));
  EXPECT_EQ(edit->GetText(), u"abc");
  EXPECT_TRUE(RunKeyScript(tree->Root, "BS"));
  EXPECT_EQ(edit->GetText(), u"");
  EXPECT_FALSE(edit->IsMenuItemEnabled(kEditCmdPaste));
}

TEST_F(EditTextTest, PasswordEditKeepsNoRemovedTextToUndo) {
  Start(u"");
  // Undo is first shown to work in the open edit, and the redo below brings "secret" back, so
  // there is a real history for the password character to wipe.
  RunKeyScript(tree->Root, "'secret C-Z");
  EXPECT_EQ(edit->GetText(), u"");  // before the password character, typing undoes
  RunKeyScript(tree->Root, "C-Y");
  edit->SetPasswordChar(u'*');
  // The cast gives access to the list of steps. The pointer is borrowed from the edit and stays
  // usable here because Start, which frees the undo object, is not called again.
  auto* undo = dynamic_cast<TStdUndo*>(edit->UndoObject());
  ASSERT_NE(undo, nullptr);
  EXPECT_TRUE(undo->Items().empty());
  // Covers the ways text is removed or added: single Backspaces, a removed selection and typing.
  // The final undo must then find nothing, so "pw" stays.
  RunKeyScript(tree->Root, "End BS BS C-A Del 'pw C-Z");
  EXPECT_EQ(edit->GetText(), u"pw");
  EXPECT_TRUE(undo->Items().empty());
  EXPECT_FALSE(undo->CanUndo(false));
  EXPECT_FALSE(edit->IsMenuItemEnabled(kEditCmdUndo));
  EXPECT_FALSE(edit->IsMenuItemEnabled(kEditCmdCopy));
  EXPECT_EQ(edit->GetSelTextForClipboard(), u"");
  // With all of "pw" selected, the plain selection returns it but the clipboard variant stays
  // empty. The check before this one ran with nothing selected and could not tell the two apart.
  edit->SelectAll();
  EXPECT_EQ(edit->GetSelText(), u"pw");
  EXPECT_EQ(edit->GetSelTextForClipboard(), u"");
  // Control codes mean none: the text shows again and keeps its history from then on.
  edit->SetPasswordChar(5);
  EXPECT_EQ(edit->PasswordChar(), 0);
  // Undo takes back just the "x". The changes made while the password character was set have not
  // come back into the history.
  RunKeyScript(tree->Root, "End 'x C-Z");
  EXPECT_EQ(edit->GetText(), u"pw");
}

// A leading zero makes the number a Unicode value, and without it the number is a code in the OEM
// code page: 0233 and 130 both give the same accented e, and 0256 types a character while 256
// types none. The code counts only if Alt went down first and no other key came between the
// digits. A number far too long types nothing instead of wrapping round to some character.
TEST_F(EditTextTest, AltKeypadCodesTypeCharacters) {
  struct Case {
    const char* Script;
    const char16_t* Text;
  };
  const Case cases[] = {
      {"Alt A-KP0 A-KP2 A-KP3 A-KP3 ^Alt", u"\u00e9"},
      {"Alt A-KP1 ^Alt", u"\u263a"},
      {"Alt A-KP6 A-KP5 ^Alt", u"A"},
      {"Alt A-KP3 A-KP2 ^Alt", u" "},
      {"Alt A-KP1 A-KP3 A-KP0 ^Alt", u"\u00e9"},  // code page 437
      {"Alt A-Ins A-End A-Down ^Alt", u""},  // 012: a control code types nothing
      {"Alt A-KP2 A-KP5 A-KP6 ^Alt", u""},
      {"Alt A-KP0 A-KP2 A-KP5 A-KP6 ^Alt", u"\u0100"},
      {"Alt A-KP6 A-F A-KP5 ^Alt", u""},
      {"Alt ^Alt", u""},
      {"A-KP6 A-KP5 ^Alt", u""},
      {"Alt A-KP9 A-KP9 A-KP9 A-KP9 A-KP9 A-KP9 A-KP9 A-KP9 A-KP9 A-KP9 A-KP9 ^Alt", u""},
  };
  for (const Case& c : cases) {
    Start(u"");
    RunKeyScript(tree->Root, c.Script);
    EXPECT_EQ(edit->GetText(), c.Text) << c.Script;
    // The state is the same after each script, whether the code was completed, broken off or not
    // begun, so digits cannot leak into the next code.
    EXPECT_EQ(edit->AltCodeState(), 5) << c.Script;
  }
  // The keypad with NumLock off gives the same digits.
  Start(u"");
  // Home stands for 7 and Left for 4, and code 74 is "J".
  RunKeyScript(tree->Root, "Alt A-Home A-Left ^Alt");
  EXPECT_EQ(edit->GetText(), u"J");
  // Read-only edits type nothing.
  Start(u"");
  edit->SetReadOnly(true);
  RunKeyScript(tree->Root, "Alt A-KP6 A-KP5 ^Alt");
  EXPECT_EQ(edit->GetText(), u"");
}

TEST(AltCodes, UpperCodesFollowIconvsCodePage437) {
  SLM_REQUIRE(test::HaveTools({"iconv"}), "iconv missing");
  test::TempDir dir;
  const std::string path = dir.Path() + "/cp437.bin";
  std::string bytes;
  // One byte per code, 223 in all. Codes below 33 are left out because iconv turns the low ones
  // into control characters, while Alt codes give them pictures or signs, such as 1 and 21.
  for (int code = 33; code <= 255; ++code) bytes.push_back(static_cast<char>(code));
  test::WriteBytes(path, bytes);
  bool ok = false;
  const std::string utf16 = test::RunOutput({"iconv", "-f", "CP437", "-t", "UTF-16LE", path}, &ok);
  ASSERT_TRUE(ok);
  // Exactly two bytes per code, with no byte order mark since the target names its byte order. The
  // indexing below relies on this.
  ASSERT_EQ(utf16.size(), 2u * bytes.size());
  // AltCodeToText follows the current OEM code page, so the comparison with iconv holds only when
  // that is 437.
  ASSERT_EQ(OemCodePage(), 437);
  for (int code = 33; code <= 255; ++code) {
    const size_t i = static_cast<size_t>(code - 33) * 2;
    // Low byte first. The casts to uint8_t matter because char may be signed: code 130 arrives as
    // E9 00, and a sign-extended E9 would corrupt the value.
    const char16_t expected = static_cast<char16_t>(static_cast<uint8_t>(utf16[i]) | (static_cast<uint8_t>(utf16[i + 1]) << 8));
    EXPECT_EQ(AltCodeToText(code, false), std::u16string(1, expected)) << "code " << code;
  }
  // The limits: 256 does not fit a one-byte code page, 0 and 31 give no character, and D800 is
  // half a surrogate pair. With true the number is taken as Unicode, with false as an OEM code.
  EXPECT_EQ(AltCodeToText(256, false), u"");
  EXPECT_EQ(AltCodeToText(0, false), u"");
  EXPECT_EQ(AltCodeToText(31, true), u"");
  EXPECT_EQ(AltCodeToText(0xD800, true), u"");
  EXPECT_EQ(AltCodeToText(0x20AC, true), u"\u20ac");
  EXPECT_EQ(AltCodeToText(21, false), u"\u00a7");
}

// The navigation codes are what the keypad sends with NumLock off, with VK_CLEAR for its middle
// key. The result is -1 for a key that is no keypad digit, including the 5 of the main row.
TEST(AltCodes, KeypadDigitsWithNumLockOnAndOff) {
  namespace p = platform;
  struct Case {
    uint16_t Key;
    int32_t Digit;
  };
  const Case cases[] = {
      {p::VK_INSERT, 0}, {p::VK_END, 1},   {p::VK_DOWN, 2},  {p::VK_NEXT, 3},      {p::VK_LEFT, 4},
      {p::VK_CLEAR, 5},  {p::VK_RIGHT, 6}, {p::VK_HOME, 7},  {p::VK_UP, 8},        {p::VK_PRIOR, 9},
      {p::VK_NUMPAD0, 0}, {p::VK_NUMPAD9, 9}, {'5', -1},     {p::VK_DELETE, -1},   {p::VK_MULTIPLY, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(KeypadDigit(c.Key), c.Digit) << "key " << c.Key;
}

TEST_F(EditTextTest, LongTextScrollsInStepsToKeepTheCaretInView) {
  struct Case {
    int32_t Width;  // the edit's width; the visible width is one less
    // How far the view jumps when the caret leaves it: 64 pixels in a view of 100, but 40 in a
    // view of 40, where a jump of 64 would carry the caret out at the other side.
    int32_t Step;
  };
  const Case cases[] = {{101, 64}, {41, 40}};
  for (const Case& c : cases) {
    edit->SetSize(c.Width, edit->Height());
    std::u16string text = u"wide text ";
    edit->SetText(text);
    // At least three views of text leave at least two views of overflow, enough for several jumps.
    // At width 41 that is 80 or more pixels, so steps of 40 give the two moves demanded at the
    // end.
    while (edit->Store()->TextWidth() < 3 * (c.Width - 1)) {
      text += u"wide text ";
      edit->SetText(text);
    }
    Start(text);
    const int32_t w = c.Width - 1;
    const int32_t overflow = edit->Store()->TextWidth() - w;
    ASSERT_GT(overflow, 0);
    RunKeyScript(tree->Root, "End");
    // At the end the view is scrolled by just the overflow, which puts the caret on the last pixel
    // column, the one kept free beyond the visible width.
    EXPECT_EQ(edit->ScrollOffset(), overflow) << "width " << c.Width;
    EXPECT_EQ(edit->CaretOffset(), w) << "width " << c.Width;
    // Walking left, the view moves only when the caret leaves it, one step at a time.
    int32_t previous = edit->ScrollOffset();
    int32_t moves = 0;
    while (edit->Caret() > 0) {
      RunKeyScript(tree->Root, "Left");
      const int32_t scroll = edit->ScrollOffset();
      // CaretX is measured from the start of the text and not of the view, so it is compared with
      // the scrolled range.
      const int32_t x = edit->Store()->CaretX(edit->Caret() + 1);
      EXPECT_GE(x, scroll) << "caret " << edit->Caret();
      EXPECT_LE(x, scroll + w) << "caret " << edit->Caret();
      if (scroll != previous) {
        ++moves;
        // The last jump stops at 0 instead of going negative: from 200 with a step of 64 the
        // offsets would be 136, 72, 8 and 0.
        EXPECT_EQ(scroll, std::max(previous - c.Step, 0)) << "caret " << edit->Caret();
        previous = scroll;
      }
    }
    EXPECT_EQ(edit->ScrollOffset(), 0);
    EXPECT_GE(moves, 2) << "width " << c.Width;
    RunKeyScript(tree->Root, "End Home");
    EXPECT_EQ(edit->ScrollOffset(), 0);
  }
}

TEST_F(EditTextTest, AlignmentPlacesShortTextsAndLongOnesScrollAsLeftAligned) {
  Start(u"ab");
  const int32_t width = edit->Store()->TextWidth();
  struct Case {
    uint8_t Alignment;
    int32_t Offset;
  };
  const Case cases[] = {
      {kEditAlignLeft, 0}, {kEditAlignRight, 101 - width - 1}, {kEditAlignCenter, (101 - width - 1) / 2}};
  for (const Case& c : cases) {
    edit->SetAlignment(c.Alignment);
    EXPECT_EQ(edit->TextOffset(), c.Offset) << int(c.Alignment);
    // A click just right of the text's start finds the first character.
    EXPECT_EQ(edit->CharIndexAt(c.Offset + 1), 0) << int(c.Alignment);
  }
  std::u16string text;
  // Three times the edit's width, so no free space is left for alignment to share out. The offset
  // then has to be 0, and scrolling alone brings the end into view.
  while (edit->Store()->TextWidth() < 300) {
    text += u"long text ";
    edit->SetText(text);
  }
  edit->SetAlignment(kEditAlignRight);
  RunKeyScript(tree->Root, "End");
  EXPECT_EQ(edit->TextOffset(), 0);
  EXPECT_GT(edit->ScrollOffset(), 0);
}

TEST_F(EditTextTest, MouseSetsCaretSelectsWordsAndIgnoresTheFocusingDrag) {
  Start(u"one two three");
  struct Case {
    const char* Name;
    uint8_t Kind;
    int32_t Button;
    int32_t X;  // -1000: left of everything; 1000: right of everything; else a position
    uint8_t Shift;
    int32_t Caret;
    int32_t Anchor;
  };
  // The rows run in order on one edit: "shift extends" keeps the anchor 5 set by the row before
  // it, and the right button row expects that selection to be left as it was.
  const Case cases[] = {
      {"left of the text", kMouseDown, kButtonLeft, -1000, 0, 0, 0},
      {"right of the text", kMouseDown, kButtonLeft, 1000, 0, 13, 13},
      {"in the text", kMouseDown, kButtonLeft, 5, 0, 5, 5},
      {"shift extends", kMouseDown, kButtonLeft, 9, 2, 9, 5},
      {"right button keeps", kMouseDown, kButtonRight, 2, 0, 9, 5},
      {"double click in a word", kMouseDouble, kButtonLeft, 5, 0, 8, 4},
  };
  for (const Case& c : cases) {
    // The two markers become points outside the edit on either side; other values are text
    // positions.
    const int32_t x = c.X == -1000 ? -20 : c.X == 1000 ? edit->Width() + 20 : XNear(c.X);
    TRef<TMouseData> m = Mouse(c.Kind, c.Button, x, c.Shift);
    // A double click follows an ordinary press at the same point, so that press is sent first and
    // has already moved the caret.
    if (c.Kind == kMouseDouble) edit->MouseEvent(Mouse(kMouseDown, kButtonLeft, x).Get());
    edit->MouseEvent(m.Get());
    EXPECT_EQ(edit->Caret(), c.Caret) << c.Name;
    EXPECT_EQ(edit->Anchor(), c.Anchor) << c.Name;
  }

  // A double click selects the word under the point and the separators after it, never the word
  // before (a GTK entry takes the word under the point too).
  struct Double {
    const char* Name;
    int32_t Char;  // the character clicked
    bool RightHalf;
    int32_t Caret;
    int32_t Anchor;
  };
  const Double doubles[] = {
      {"first letter of a word, left half", 4, false, 8, 4},
      {"first letter of a word, right half", 4, true, 8, 4},
      {"last letter of a word, right half", 2, true, 4, 0},
      {"first letter of the text", 0, false, 4, 0},
      {"last letter of the text", 12, true, 13, 8},
      {"a separator", 3, false, 8, 3},
  };
  for (const Double& d : doubles) {
    Start(u"one two three");
    const int32_t a = edit->Store()->CaretX(d.Char + 1);
    const int32_t b = edit->Store()->CaretX(d.Char + 2);
    // Takes a point a quarter in from the left or right edge: a character from 20 to 28 gives 22
    // or 26. In the right half the nearest caret position belongs to the next character, yet the
    // selected word must still be that of the character under the point.
    const int32_t x = d.RightHalf ? b - (b - a) / 4 : a + (b - a) / 4;
    edit->MouseEvent(Mouse(kMouseDown, kButtonLeft, x).Get());
    edit->MouseEvent(Mouse(kMouseDouble, kButtonLeft, x).Get());
    EXPECT_EQ(edit->Caret(), d.Caret) << d.Name;
    EXPECT_EQ(edit->Anchor(), d.Anchor) << d.Name;
  }

  // A focusing click selects everything; the drag after it changes nothing until released.
  tree->Root->SetFocusedChild(nullptr);
  tree->Root->SetFocused(false);
  ASSERT_FALSE(edit->Focused());
  edit->MouseEvent(Mouse(kMouseDown, kButtonLeft, XNear(4)).Get());
  EXPECT_TRUE(edit->Focused());
  EXPECT_EQ(edit->Caret(), 13);
  EXPECT_EQ(edit->Anchor(), 0);
  TRef<TMouseData> drag = Mouse(kMouseMove, 0, XNear(2));
  // The event goes straight to the edit, so the marks of a captured drag are set by hand.
  drag->Captured = true;
  drag->CaptureHitCode = 1;
  edit->MouseEvent(drag.Get());
  EXPECT_EQ(edit->Caret(), 13);
  // Releasing the button ends the ignored drag. The next press finds the edit focused and sets the
  // anchor at 4, and the same drag data now moves the caret to 2.
  edit->MouseEvent(Mouse(kMouseUp, kButtonLeft, XNear(2)).Get());
  edit->MouseEvent(Mouse(kMouseDown, kButtonLeft, XNear(4)).Get());
  edit->MouseEvent(drag.Get());
  EXPECT_EQ(edit->Caret(), 2);
  EXPECT_EQ(edit->Anchor(), 4);
}

TEST_F(EditTextTest, ContextMenuEnablesWhatCanBeDoneAndRunsTheChoice) {
  TRef<TRecordingServices> services = MakeRef<TRecordingServices>();
  // Attaching the services to the root is what lets the edit find them, as the next check confirms
  // before the menu tests rely on it.
  services->SetRootControl(tree->Root);
  ASSERT_EQ(GetControlFormServices(edit), services.Get());
  struct Case {
    const char* Name;
    const char* Script;
    bool ReadOnly;
    bool Password;
    // Enabled: Undo, Redo, Cut, Copy, Paste, Delete, Select All.
    std::vector<bool> Enabled;
  };
  const Case cases[] = {
      {"all selected", "", false, false, {false, false, true, true, true, true, false}},
      {"nothing selected", "End", false, false, {false, false, false, false, true, false, true}},
      {"after typing", "End 'x", false, false, {true, false, false, false, true, false, true}},
      {"read-only", "", true, false, {false, false, false, true, false, false, false}},
      {"password", "", false, true, {false, false, true, false, true, true, false}},
  };
  for (const Case& c : cases) {
    Start(u"one two three");
    edit->SetReadOnly(c.ReadOnly);
    edit->SetPasswordChar(c.Password ? u'*' : 0);
    RunKeyScript(tree->Root, c.Script);
    TRef<TMouseData> up = Mouse(kMouseUp, kButtonRight, 4);
    // The screen point is separate from the local one. It is passed on unchanged as the place
    // where the menu opens.
    up->ScreenPt = TPoint{300, 200};
    edit->MouseEvent(up.Get());
    ASSERT_NE(services->Menu, nullptr) << c.Name;
    TMenuDesc* menu = services->Menu;
    EXPECT_EQ(menu->Name(), u"EditContextMenu");
    EXPECT_EQ(menu->PopupPoint, (TPoint{300, 200})) << c.Name;
    std::vector<bool> enabled;
    // Separators are skipped, which leaves seven flags in the order given in the table.
    for (const TMenuItemDesc& item : menu->Items)
      if (item.Caption != u"-") enabled.push_back(!item.Disabled);
    EXPECT_EQ(enabled, c.Enabled) << c.Name;
    // The shared menu itself is never changed.
    for (const TMenuItemDesc& item : EditContextMenu()->Items) EXPECT_FALSE(item.Disabled) << c.Name;
  }
  // Choosing Cut from the popup cuts.
  edit->SetPasswordChar(0);
  Clipbrd()->SetText(u"clip");
  Start(u"one two three");
  RunKeyScript(tree->Root, "End C-S-Left");
  edit->MouseEvent(Mouse(kMouseUp, kButtonRight, 4).Get());
  TMenuDesc* menu = services->Menu;
  // Choices count separators too: Undo is 0, Redo 1, a separator 2 and Cut 3.
  menu->ChooseItem(3);
  EXPECT_EQ(edit->GetText(), u"one two ");
  EXPECT_EQ(ClipText(), u"three");
  // The choice is reset once it has run, so the same menu object can be used for another. Undo
  // then works although there was nothing to undo when the popup was built.
  EXPECT_EQ(menu->ChosenIndex(), -1);
  menu->ChooseItem(0);
  EXPECT_EQ(edit->GetText(), u"one two three");
  // A read-only edit ignores Cut, Paste and Delete even when they are chosen.
  edit->SetReadOnly(true);
  // RunCommand is called without the menu, so disabled items give no protection here and the edit
  // has to refuse the commands itself.
  for (int32_t command : {kEditCmdCut, kEditCmdPaste, kEditCmdDelete, kEditCmdUndo}) {
    edit->SelectAll();
    edit->RunCommand(command);
    EXPECT_EQ(edit->GetText(), u"one two three") << "command " << command;
  }
  // The services are local and go away before TearDown frees the tree, so the root must not keep
  // pointing at them.
  services->SetRootControl(nullptr);
}

TEST_F(EditTextTest, CaretReportsReachTheHostForm) {
  TRef<TRecordingServices> services = MakeRef<TRecordingServices>();
  services->SetRootControl(tree->Root);
  Start(u"abc");
  RunKeyScript(tree->Root, "Home Right");
  ASSERT_FALSE(services->Reports.empty());
  EXPECT_TRUE(services->Reports.back().Show);
  // The caret stands at offset 1, hence CaretX(2), and the edit's own left and top, 10 and 5, are
  // added.
  EXPECT_EQ(services->Reports.back().Point, (TPoint{10 + edit->Store()->CaretX(2), 5}));
  tree->Root->SetFocusedChild(nullptr);
  tree->Root->SetFocused(false);
  EXPECT_FALSE(services->Reports.back().Show);
  // Changing the text also moves the caret, but an edit without focus must not report it: the host
  // has already been told to hide it.
  const size_t count = services->Reports.size();
  edit->SetText(u"more");
  EXPECT_EQ(services->Reports.size(), count);  // unfocused twice: no more reports
  services->SetRootControl(nullptr);
}

TEST_F(EditTextTest, CaretBlinksWithTheSystemPeriod) {
  Start(u"abc");
  const uint32_t blink = ToolkitMetrics().CaretBlinkMs;
  ASSERT_GT(blink, 0u);
  struct Step {
    uint32_t Advance;
    bool Shown;
  };
  // With a period of 500 the ticks fall at 0, 499, 500, 999, 1000 and 2000. The last one skips two
  // whole periods in a single tick, so the state must follow elapsed time and not flip once per
  // tick.
  const Step steps[] = {{0, true}, {blink - 1, true}, {1, false}, {blink - 1, false}, {1, true}, {2 * blink, true}};
  for (const Step& s : steps) {
    clock.Advance(s.Advance);
    edit->RefreshTick();
    EXPECT_EQ(edit->CaretShown(), s.Shown) << "after " << s.Advance;
  }
  clock.Advance(blink);
  edit->RefreshTick();
  ASSERT_FALSE(edit->CaretShown());
  // The caret was hidden when the key came, so being shown afterwards is due to the move and not
  // to the clock.
  RunKeyScript(tree->Root, "Left");  // any caret move shows it again
  EXPECT_TRUE(edit->CaretShown());
}

// --- painting ------------------------------------------------------------------------------------

// Pixels of the colour, or within the tolerance on every channel (anti-aliased glyph edges).
int32_t CountPixels(TWinSurface* s, const TRect& r, TArgbColor colour, int32_t tolerance = 0) {
  int32_t n = 0;
  for (int32_t y = r.Top; y < r.Bottom; ++y)
    for (int32_t x = r.Left; x < r.Right; ++x) {
      const TArgbColor p = s->PixelAt(x, y);
      bool near = true;
      // Compares the three low bytes and ignores the top one, the alpha. Every channel has to fit:
      // with tolerance 40 a difference of 40 passes and 41 fails.
      for (int shift = 0; shift < 24; shift += 8)
        near = near && std::abs(int32_t((p >> shift) & 255) - int32_t((colour >> shift) & 255)) <= tolerance;
      n += near;
    }
  return n;
}

TEST_F(EditTextTest, PaintsTextSelectionAndAnInvertedCaret) {
  TControlStyles* styles = edit->GetStyles();
  const TArgbColor white = 0xFFFFFFFFu;
  edit->SetBackgroundFill(true, white);
  Start(u"one two three");
  RunKeyScript(tree->Root, "Home C-Right S-End");  // "two three" selected
  // Drawing happens here, so this has to run after each change before pixels are read.
  ASSERT_TRUE(tree->Frame->BuildInvalidRegion());
  TWinSurface* s = tree->Surface();
  const int32_t h = edit->Height();
  // The selection covers offsets 4 to 13, so its edges are CaretX(5) and CaretX(14).
  const int32_t selLeft = 10 + edit->Store()->CaretX(5);
  const int32_t selRight = 10 + edit->Store()->CaretX(14);
  const TArgbColor highlight = styles->HighlightColor | 0xFF000000u;
  const TArgbColor highlightText = RGB24ToColor32(255, styles->SelectionFont.TextColor);
  const TArgbColor text = RGB24ToColor32(255, edit->Store()->Font().TextColor);
  // Inside the selection: highlight and its text colour only; before it: the plain text on white.
  const int32_t selArea = (selRight - selLeft) * h;
  const int32_t selHighlight = CountPixels(s, TRect{selLeft, 5, selRight, 5 + h}, highlight);
  // Glyphs cover part of the area, so just over half is demanded in the plain highlight colour.
  EXPECT_GT(selHighlight, selArea / 2);
  EXPECT_GT(CountPixels(s, TRect{selLeft, 5, selRight, 5 + h}, highlightText, 40), 0);
  EXPECT_EQ(CountPixels(s, TRect{10, 5, selLeft, 5 + h}, highlight), 0);
  EXPECT_GT(CountPixels(s, TRect{10, 5, selLeft, 5 + h}, text, 40), 0);
  // Counting starts one pixel past the selection to leave out the column where the caret may
  // stand.
  EXPECT_EQ(CountPixels(s, TRect{selRight + 1, 5, 111, 5 + h}, white), (111 - selRight - 1) * h);

  // No selection: a one-pixel caret, the inverse of the background, where the caret stands.
  RunKeyScript(tree->Root, "End");
  ASSERT_TRUE(tree->Frame->BuildInvalidRegion());
  const int32_t caretX = 10 + edit->CaretOffset();
  // At the end of the text no glyph shares the caret's column, so inverting white gives black over
  // the full height.
  EXPECT_EQ(CountPixels(s, TRect{caretX, 5, caretX + 1, 5 + h}, 0xFF000000u), h);
  EXPECT_EQ(CountPixels(s, TRect{caretX + 1, 5, 111, 5 + h}, white), (111 - caretX - 1) * h);
  EXPECT_EQ(CountPixels(s, TRect{10, 5, 111, 5 + h}, highlight), 0);

  // Hidden caret, then no focus at all: no caret, no selection.
  clock.Advance(ToolkitMetrics().CaretBlinkMs);
  edit->RefreshTick();
  ASSERT_TRUE(tree->Frame->BuildInvalidRegion());
  EXPECT_EQ(CountPixels(s, TRect{caretX, 5, caretX + 1, 5 + h}, white), h);
  // Everything is selected before focus goes, so the missing highlight shows that an unfocused
  // edit hides its selection, not that there was none.
  RunKeyScript(tree->Root, "C-A");
  tree->Root->SetFocused(false);
  ASSERT_TRUE(tree->Frame->BuildInvalidRegion());
  EXPECT_EQ(CountPixels(s, TRect{10, 5, 111, 5 + h}, highlight), 0);
}

TEST_F(EditTextTest, DisabledTextIsPaintedInTheShadowColour) {
  edit->SetBackgroundFill(true, 0xFFFFFFFFu);
  // Start is not used here: without focus there is neither caret nor highlight to disturb the
  // pixel counts.
  edit->SetText(u"WWW MMM");
  const TArgbColor shadow = edit->GetStyles()->ShadowColor | 0xFF000000u;
  const TArgbColor text = RGB24ToColor32(255, edit->Store()->Font().TextColor);
  const TRect area{10, 5, 111, 5 + edit->Height()};
  ASSERT_TRUE(tree->Frame->BuildInvalidRegion());
  EXPECT_GT(CountPixels(tree->Surface(), area, text, 40), 0);
  // Half-covered edge pixels of black text come near the shadow grey too, but far fewer.
  const int32_t enabledShadow = CountPixels(tree->Surface(), area, shadow, 8);
  edit->SetEnabled(false);
  edit->Invalidate();
  ASSERT_TRUE(tree->Frame->BuildInvalidRegion());
  EXPECT_EQ(CountPixels(tree->Surface(), area, text, 40), 0);
  // The enabled count is the background level from glyph edges. Demanding three times as much
  // shows that the letters themselves are now in the shadow colour.
  EXPECT_GT(CountPixels(tree->Surface(), area, shadow, 8), 3 * enabledShadow);
}

using TextStoreTest = test::NativeToolkitTest;

// Replace returns the offset behind the inserted text. A negative length reaches backwards: at 4
// with -2 it removes offsets 2 and 3, puts "XY" there and returns 4. A length beyond the end is
// cut short, so 9 at offset 5 removes only the "f".
TEST_F(TextStoreTest, ReplaceAndCaretPositions) {
  test::TStandaloneTree tree;
  TFontParams font = GlobalDefaultStyles()->DefaultFont;
  TRef<TTextStore> store = MakeRef<TTextStore>(tree.Frame, font);
  EXPECT_EQ(store->CaretX(1), 0);
  EXPECT_EQ(store->TextWidth(), 0);
  struct Case {
    int32_t Position;
    int32_t Length;
    const char16_t* Insert;
    const char16_t* Text;
    int32_t Result;
  };
  // Each row applies to "abcdef".
  const Case cases[] = {
      {0, 0, u"x", u"xabcdef", 1},   {2, 2, u"", u"abef", 2},     {4, -2, u"XY", u"abXYef", 4},
      {6, 0, u"!", u"abcdef!", 7},   {5, 9, u"", u"abcde", 5},     {0, 6, u"", u"", 0},
  };
  for (const Case& c : cases) {
    store->SetText(u"abcdef");
    EXPECT_EQ(store->Replace(c.Position, c.Length, c.Insert), c.Result) << c.Position << "," << c.Length;
    EXPECT_EQ(store->Text(), c.Text) << c.Position << "," << c.Length;
  }
  store->SetText(u"abc");
  // Arguments outside 1 to length + 1 are clamped: -1 gives the start and 9 the full width, so
  // callers need no range check of their own.
  EXPECT_EQ(store->CaretX(-1), 0);
  EXPECT_EQ(store->CaretX(1), 0);
  EXPECT_LT(store->CaretX(1), store->CaretX(2));
  EXPECT_LT(store->CaretX(2), store->CaretX(3));
  EXPECT_EQ(store->CaretX(4), store->TextWidth());
  EXPECT_EQ(store->CaretX(9), store->TextWidth());
  // The password character replaces every character for measuring and drawing.
  store->SetText(u"iii");
  const int32_t narrow = store->TextWidth();
  store->SetPasswordChar(u'W');
  // A "W" is wider than an "i", so growth proves that measuring uses the password character, while
  // Text() still returns the real text.
  EXPECT_GT(store->TextWidth(), narrow);
  EXPECT_EQ(store->Text(), u"iii");
  // A tab is a control code and counts as no password character, so the old width returns.
  store->SetPasswordChar(u'\t');
  EXPECT_EQ(store->PasswordChar(), 0);
  EXPECT_EQ(store->TextWidth(), narrow);
}

// Under an X server of its own: what the edit copies, xclip reads; what xclip sets, the edit pastes.
TEST_F(EditTextTest, CopiesAndPastesWithOtherProgramsUnderX) {
  SLM_REQUIRE(test::HaveTools({"Xvfb", "xclip"}), "Xvfb or xclip missing");
  // Runs this same test again in a child process with its own X server, and the parent stops here
  // when that was done. The string has to match the suite and test name, so renaming the test
  // means changing both.
  if (test::RunXChild("EditTextTest.CopiesAndPastesWithOtherProgramsUnderX")) return;
  test::TXClipboardSession x;
  ASSERT_TRUE(x.Ready) << SDL_GetError();
  Start(u"caf\u00e9 cr\u00e8me");
  RunKeyScript(tree->Root, "End C-S-Left C-C");
  // xclip deals in UTF-8, so the one accented letter comes back as the two bytes C3 A8.
  EXPECT_EQ(x.ReadWithXclip(), "cr\xC3\xA8me");
  ASSERT_TRUE(x.WriteWithXclip("\xE2\x82\xAC 5", Clipbrd(), u"cr\u00e8me"));
  RunKeyScript(tree->Root, "C-V");
  // The copied word was still selected, so pasting replaces it instead of adding to it.
  EXPECT_EQ(edit->GetText(), u"caf\u00e9 \u20ac 5");
  // A password edit leaves the other programs' text where it was.
  edit->SetPasswordChar(u'*');
  // Ctrl+C is ignored and Ctrl+X just removes the text, so xclip still reads what it set earlier.
  RunKeyScript(tree->Root, "C-A C-C C-X");
  EXPECT_EQ(edit->GetText(), u"");
  EXPECT_EQ(x.ReadWithXclip(), "\xE2\x82\xAC 5");
}

}  // namespace
}  // namespace slm
