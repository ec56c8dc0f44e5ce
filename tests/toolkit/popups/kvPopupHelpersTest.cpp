/*
 * Exercises the helper that turns a button or an edit into a drop-down combo, and the prefix
 * search over its items. The tests attach a helper to a control on a shown form, give it items,
 * then send keys, clicks and mouse records and read the result from the control's caption or text.
 * With the list closed, the arrows step the text directly; with it open they preview items, Enter
 * takes one and Esc puts the earlier text back.
 */
#include "toolkit/popups/kvPopupHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/text/kvStrings.h"
#include "imaging/pixels/kvImage.h"
#include "platform/window/WindowLayer.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/controls/kvThemedButton.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/forms/winForms.h"
#include "toolkit/forms/winFrameForms.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/lists/kvFrameList.h"
#include "toolkit/popups/kvFramePopup.h"

namespace slm {
namespace {

using test::SendKey;

constexpr uint8_t kAlt = 4;
constexpr uint16_t kDown = 40, kUp = 38, kHome = 36, kEnd = 35, kEsc = 27;

// The start index only moves where the scan begins; the answer is still an index into the whole
// list. With "a" from 1, Apple at 0 is skipped and Ab at 4 is found. A start of 9 in a list of
// five gives -1 and not an error.
TEST(ComboPrefixSearch, FindsTheFirstItemFromTheStartThatBeginsWithTheText) {
  TRef<TStringList> items = MakeRef<TStringList>();
  for (const char16_t* text : {u"Apple", u"banana", u"Brown", u"STRASSE", u"Ab"}) items->Add(text);
  struct Case {
    const char* name;
    std::u16string text;
    int32_t start;
    int32_t expected;
  };
  const Case cases[] = {
      {"case is ignored", u"B", 0, 1},        {"longer prefix", u"br", 0, 2},
      {"from a later start", u"a", 1, 4},     {"no item begins so", u"x", 0, -1},
      {"longer than every item", u"Applesauce", 0, -1},
      {"empty text is every item's prefix", u"", 2, 2},
      {"folded letters", u"stra", 0, 3},      {"start past the end", u"a", 9, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(FindItemByPrefix(items.Get(), c.text, c.start), c.expected) << c.name;
  EXPECT_EQ(FindItemByPrefix(nullptr, u"a", 0), -1);
}

// The base fixture is set up first and torn down last. The form is freed and the deferred controls
// are flushed in between, so that the controls made here are gone before the base takes its
// environment down.
class Combos : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    form = New<TWinForm>();
    form->SetBorderStyle(0);
    form->SetBounds(TRect{100, 100, 500, 400});
    root = form->RootControl();
    form->Show();
  }
  void TearDown() override {
    form->Free();
    FreeDeferredControls();
    test::ControlsTest::TearDown();
  }
  // Tests send keys to the root, so the button takes the focus here to be the control they are
  // meant for.
  TFrameButton* NewButton(const std::u16string& caption) {
    TFrameButton* button = CreateThemedButton(root->CreateChildFrame(), nullptr);
    button->SetBounds(TRect{10, 10, 130, 34});
    button->Caption()->SetCaption(caption);
    button->SetFocus();
    return button;
  }
  static std::u16string CaptionOf(TFrameButton* button) { return button->Caption()->Text; }
  // The mouse over the edit's drop-down button, then a click.
  static void ClickDropDownButton(TFrameEdit* edit) {
    // Parts[1] is taken as the drop-down button, so the layout must hold two parts or more.
    // Click() carries no position, so the edit has to learn from the preceding move which part is
    // under the pointer; a click without that move leaves the list closed.
    const TRect part = edit->Layout().Parts[1].Rect;
    TRef<TMouseData> move = MakeRef<TMouseData>();
    move->Kind = kMouseMove;
    move->LocalPt = TPoint{(part.Left + part.Right) / 2, (part.Top + part.Bottom) / 2};
    edit->MouseEvent(move.Get());
    edit->Click();
  }

  TWinForm* form = nullptr;
  TWinRootControl* root = nullptr;
};

TEST_F(Combos, ArrowsStepThroughTheItemsOfAClosedButtonCombo) {
  TFrameButton* button = NewButton(u"B");
  TComboHelper* combo = AttachComboToButton(root, button, true);
  EXPECT_EQ(AttachComboToButton(root, button, true), combo);
  EXPECT_EQ(FindComboHelper(button), combo);
  combo->AddItems({u"A", u"B", u"C"});
  struct Step {
    uint16_t key;
    const char16_t* caption;
  };
  // Stepping stops at the ends and does not wrap: from B, Down gives C and a further Down stays on
  // C; Home gives A and Up stays there; End and Up then land on B, index 1.
  const Step steps[] = {{kDown, u"C"}, {kDown, u"C"}, {kHome, u"A"}, {kUp, u"A"}, {kEnd, u"C"}, {kUp, u"B"}};
  for (const Step& s : steps) {
    EXPECT_TRUE(SendKey(root, kKeyRecordDown, s.key)) << s.key;
    EXPECT_EQ(CaptionOf(button), s.caption) << s.key;
  }
  EXPECT_EQ(GetComboItemIndex(combo, button), 1);
  button->Caption()->SetCaption(u"nothing");
  // The index is looked up from the caption's present text, so a caption that matches no item
  // gives -1, and so does a control the helper isn't bound to.
  EXPECT_EQ(GetComboItemIndex(combo, button), -1);
  EXPECT_EQ(GetComboItemIndex(combo, root), -1);
  // A text that is no item steps from before the first item.
  SendKey(root, kKeyRecordDown, kDown);
  EXPECT_EQ(CaptionOf(button), u"A");
  EXPECT_FALSE(combo->IsOpen());
  // The wheel steps by one item whatever its count.
  TRef<TMouseData> wheel = MakeRef<TMouseData>();
  wheel->Kind = kMouseWheel;
  wheel->WheelSteps = 3;
  button->Notify(kCtlMouse, wheel.Get());
  EXPECT_EQ(CaptionOf(button), u"B");
  wheel->WheelSteps = -1;
  button->Notify(kCtlMouse, wheel.Get());
  EXPECT_EQ(CaptionOf(button), u"A");
}

TEST_F(Combos, AnOpenListPreviewsUnderTheArrowsAndEscRestoresTheCaption) {
  TFrameButton* button = NewButton(u"B");
  TComboHelper* combo = AttachComboToButton(root, button, false);
  combo->AddItems({u"A", u"B", u"C", u"D"});
  std::vector<std::pair<bool, std::u16string>> chosen;
  ASSERT_TRUE(SendKey(root, kKeyRecordDown, kDown, kAlt));
  ASSERT_TRUE(combo->IsOpen());
  EXPECT_TRUE(button->Down);
  EXPECT_EQ(combo->PopupList()->FocusedIndex(), 1);
  SendKey(root, kKeyRecordDown, kDown);
  EXPECT_EQ(CaptionOf(button), u"C");
  SendKey(root, kKeyRecordDown, kDown);
  EXPECT_EQ(CaptionOf(button), u"D");
  SendKey(root, kKeyRecordDown, kUp);
  EXPECT_EQ(CaptionOf(button), u"C");
  SendKey(root, kKeyRecordDown, kEsc);
  EXPECT_FALSE(combo->IsOpen());
  EXPECT_FALSE(button->Down);
  // Esc undoes the whole run of previews, C, D, C, and not just the last one: the caption returns
  // to the B it had when the list opened.
  EXPECT_EQ(CaptionOf(button), u"B");
  EXPECT_EQ(combo->ChosenText, u"B");
  EXPECT_TRUE(button->Focused());
}

TEST_F(Combos, EnterTakesTheHighlightedItem) {
  TFrameButton* button = NewButton(u"A");
  TComboHelper* combo = AttachComboToButton(root, button, false);
  combo->AddItems({u"A", u"B", u"C"});
  std::vector<std::pair<bool, std::u16string>> selections;
  // With OnSelect set, the handler is told of previews (final false) and of the choice (final
  // true), and the helper leaves the caption to it.
  combo->OnSelect = [&](TComboHelper*, TFrameControl*, bool final, const std::u16string& text) {
    selections.emplace_back(final, text);
  };
  button->Click();
  ASSERT_TRUE(combo->IsOpen());
  SendKey(root, kKeyRecordDown, kDown);
  SendKey(root, kKeyRecordChar, 13);
  EXPECT_FALSE(combo->IsOpen());
  EXPECT_EQ(combo->ChosenText, u"B");
  ASSERT_FALSE(selections.empty());
  EXPECT_EQ(selections.front(), (std::pair<bool, std::u16string>{false, u"B"}));
  EXPECT_EQ(selections.back(), (std::pair<bool, std::u16string>{true, u"B"}));
  // The helper told OnSelect instead of setting the caption.
  EXPECT_EQ(CaptionOf(button), u"A");
}

TEST_F(Combos, TypingSearchesWithinASecondAndStartsAfreshAfterAPause) {
  TFrameButton* button = NewButton(u"Apple");
  TComboHelper* combo = AttachComboToButton(root, button, false);
  combo->AddItems({u"Apple", u"Banana", u"Brown"});
  button->Click();
  ASSERT_TRUE(combo->IsOpen());
  struct Typed {
    uint32_t after;  // ms since the previous character
    char16_t c;
    const char16_t* caption;
  };
  // A pause of over a second starts a new search text. b finds Banana; r after 400 ms makes "br"
  // and finds Brown; a after 1500 ms stands alone and finds Apple; x after 100 ms makes "ax",
  // which begins no item, so the caption stays.
  const Typed typed[] = {{2000, u'b', u"Banana"}, {400, u'r', u"Brown"}, {1500, u'a', u"Apple"},
                         {100, u'x', u"Apple"}};
  for (const Typed& t : typed) {
    clock.Advance(t.after);
    SendKey(root, kKeyRecordChar, t.c);
    EXPECT_EQ(CaptionOf(button), t.caption) << static_cast<char>(t.c);
  }
  EXPECT_TRUE(combo->IsOpen());
}

TEST_F(Combos, ClickingTheControlOfAnOpenListClosesIt) {
  TFrameButton* button = NewButton(u"A");
  TComboHelper* combo = AttachComboToButton(root, button, false);
  combo->AddItems({u"A", u"B"});
  button->Click();
  ASSERT_TRUE(combo->IsOpen());
  button->Click();
  EXPECT_FALSE(combo->IsOpen());
  EXPECT_FALSE(combo->Popup->IsOpen());
}

TEST_F(Combos, SeparatorsBecomeDividersThatAreNeverChosen) {
  TFrameButton* button = NewButton(u"A");
  TComboHelper* combo = AttachComboToButton(root, button, false);
  combo->AddItems({u"A", u"-", u"B"});
  button->Click();
  TFrameList* list = combo->PopupList();
  // The separator keeps a row of its own, so B sits at index 2 and one Down goes from 0 to 2.
  ASSERT_EQ(list->Count(), 3);
  EXPECT_NE(dynamic_cast<TDivItem*>(list->GetItem(1)), nullptr);
  SendKey(root, kKeyRecordDown, kDown);
  EXPECT_EQ(list->FocusedIndex(), 2);
  EXPECT_EQ(CaptionOf(button), u"B");
  SendKey(root, kKeyRecordDown, kEsc);
  // Stepping a closed combo passes over the separator too.
  SendKey(root, kKeyRecordDown, kDown);
  EXPECT_EQ(CaptionOf(button), u"B");
  SendKey(root, kKeyRecordDown, kUp);
  EXPECT_EQ(CaptionOf(button), u"A");
}

TEST_F(Combos, AnEditOpensOnlyFromItsButtonAndCompletesTypedText) {
  TFrameEdit* edit = CreateFrameEdit(root->CreateChildFrame(), nullptr);
  edit->SetBounds(TRect{10, 50, 160, 74});
  TComboHelper* combo = AttachComboToEdit(root, edit, true);
  EXPECT_EQ(edit->ButtonCount(), 1);
  combo->AddItems({u"Red", u"Green", u"Blue"});
  edit->SetText(u"Gr");
  edit->TextControl()->SetFocus();
  edit->Click();  // not over the drop-down button
  EXPECT_FALSE(combo->IsOpen());
  ASSERT_GE(edit->Layout().Count, 2);
  ClickDropDownButton(edit);
  ASSERT_TRUE(combo->IsOpen());
  // The text keeps the focus; the list highlights the item the text begins.
  EXPECT_TRUE(edit->TextControl()->Focused());
  // "Gr" is only the start of Green, yet that is enough to place the highlight at index 1 when the
  // list opens.
  EXPECT_EQ(combo->PopupList()->FocusedIndex(), 1);
  SendKey(root, kKeyRecordDown, kDown);
  EXPECT_EQ(edit->GetText(), u"Blue");
  SendKey(root, kKeyRecordDown, kEsc);
  EXPECT_FALSE(combo->IsOpen());
  EXPECT_EQ(edit->GetText(), u"Gr");
  // Completion: a text that extends the typed one keeps the caret and selects the rest.
  edit->TextControl()->SetSelection(2, 2);
  SendKey(root, kKeyRecordDown, kDown);
  EXPECT_EQ(edit->GetText(), u"Blue");
  // The text is put back so that Up starts from Green again: it then gives Red at 0, where
  // starting from Blue would have given Green.
  edit->SetText(u"Gr");
  edit->TextControl()->SetSelection(2, 2);
  SendKey(root, kKeyRecordDown, kUp);
  EXPECT_EQ(edit->GetText(), u"Red");
}

TEST_F(Combos, AListClosedWithoutAChoiceHandsNothingOut) {
  struct Case {
    const char* name;
    std::function<void(TComboHelper*)> close;
  };
  const Case cases[] = {
      {"the window lost the focus", [](TComboHelper*) { platform::SetFocus(nullptr); }},
      {"a press outside the list",
       [](TComboHelper* combo) {
         TRef<TMouseData> press = MakeRef<TMouseData>();
         press->Kind = kMouseDown;
         press->Button = kButtonLeft;
         combo->Popup->Cover()->MouseEvent(press.Get());
       }},
  };
  TFrameEdit* edit = CreateFrameEdit(root->CreateChildFrame(), nullptr);
  edit->SetBounds(TRect{10, 50, 160, 74});
  TComboHelper* combo = AttachComboToEdit(root, edit, true);
  combo->AddItems({u"Red", u"Green", u"Blue"});
  for (const Case& c : cases) {
    // The first case takes the focus from the window, so each round gives it back to the form
    // before the text control asks for it.
    platform::SetFocus(form->Handle());
    edit->TextControl()->SetFocus();
    // A click on the empty edit's button: the list highlights the first item.
    ClickDropDownButton(edit);
    ASSERT_TRUE(combo->IsOpen()) << c.name;
    EXPECT_EQ(combo->PopupList()->FocusedIndex(), 0) << c.name;
    c.close(combo);
    EXPECT_FALSE(combo->IsOpen()) << c.name;
    EXPECT_EQ(edit->GetText(), u"") << c.name;
  }
}

TEST_F(Combos, TypedCompletionSelectsTheAddedPart) {
  TFrameEdit* edit = CreateFrameEdit(root->CreateChildFrame(), nullptr);
  edit->SetBounds(TRect{10, 50, 160, 74});
  TComboHelper* combo = AttachComboToEdit(root, edit, false);
  combo->AddItems({u"Green", u"Grey"});
  edit->TextControl()->SetFocus();
  edit->SetText(u"gr");
  edit->TextControl()->SetSelection(2, 2);
  // A step of 0 completes in place instead of moving. "gr" matches Green before Grey, the text
  // takes the item's own spelling, and the selection runs from the anchor at 5 back to the caret
  // at 2, covering "een", so that further typing replaces it.
  combo->Step(edit, 0);
  EXPECT_EQ(edit->GetText(), u"Green");
  EXPECT_EQ(edit->TextControl()->Caret(), 2);
  EXPECT_EQ(edit->TextControl()->Anchor(), 5);
}

TEST_F(Combos, TheDropDownArrowStaysAtTheRightEnd) {
  test::TTestPanel* button = test::AddPanel(root, TRect{10, 10, 130, 34}, 0xFFFFFFFF);
  TFrameImage* arrow = AddDropDownArrow(button);
  EXPECT_EQ(arrow->Width(), 7);
  EXPECT_EQ(arrow->Height(), 4);
  TPoint at;
  arrow->GetPosition(at);
  // The panel is 120 by 24, so the arrow's left edge is at 106, which leaves 7 pixels to its
  // right, and its top is at 10. Growing the panel to 200 by 40 moves it to 186 and 18 without
  // another call.
  EXPECT_EQ(at.X, 120 - 14);
  EXPECT_EQ(at.Y, (24 - 4) / 2);
  button->SetSize(200, 40);
  arrow->GetPosition(at);
  EXPECT_EQ(at.X, 200 - 14);
  EXPECT_EQ(at.Y, 18);
  // Rows of 7, 5, 3 and 1 opaque pixels, centred.
  const int32_t widths[] = {7, 5, 3, 1};
  for (int32_t y = 0; y < 4; ++y) {
    int32_t opaque = 0;
    for (int32_t x = 0; x < 7; ++x) opaque += GetImagePixelAlpha(arrow->Image, x, y) == 255;
    EXPECT_EQ(opaque, widths[y]) << y;
    // Counting alone would accept a shifted row, so the middle column, 3 of 0 to 6, must be opaque
    // too.
    EXPECT_EQ(GetImagePixelAlpha(arrow->Image, 3, y), 255) << y;
  }
}

TEST_F(Combos, AControlGoingAwayWhileOpenClosesTheListAndUnbinds) {
  TFrameButton* button = NewButton(u"A");
  TFrameButton* other = CreateThemedButton(root->CreateChildFrame(), nullptr);
  auto* combo = New<TComboHelper>(root);
  combo->Bind(button, button->Caption(), nullptr, nullptr, nullptr, false);
  // A control can be bound just once: the second Bind gives null and adds no entry, which the
  // count at the end confirms.
  EXPECT_EQ(combo->Bind(button, button->Caption(), nullptr, nullptr, nullptr, false), nullptr);
  combo->Bind(other, other->Caption(), nullptr, nullptr, nullptr, false);
  combo->AddItems({u"A", u"B"});
  button->Click();
  ASSERT_TRUE(combo->IsOpen());
  // The button is freed while its list is open. The helper has to close the popup and drop that
  // binding, or it would keep pointing at a freed control; the binding for the other button stays.
  button->Free();
  EXPECT_FALSE(combo->IsOpen());
  EXPECT_FALSE(combo->Popup->IsOpen());
  EXPECT_EQ(combo->Bindings.size(), 1u);
  combo->Free();
}

}  // namespace
}  // namespace slm
