// The input box in real host forms of the window layer: typing, keys, clicks and the window's close
// posted while its modal run goes on.
#include "editor/controls/dialogs/kvFrameInputBox.h"

#include <gtest/gtest.h>

#include <string>

#include "editor/controls/dialogs/BoxTestSupport.h"
#include "foundation/text/kvStrings.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "toolkit/options/kvFrameOptionsProps.h"
#include "toolkit/popups/kvPopupHelpers.h"

namespace slm {
namespace {

namespace p = platform;

// Most tests here call FrameInputBox, which returns only after the box has ended, so a
// test::TWhileOpen step is set up before the call. Its lambda runs while the box is open, reaches
// the box through test::gHostForms and posts the keys, click or close that end it. What the lambda
// saw goes out through locals captured by reference and is checked after the call, next to the
// returned flag and the value. The layout tests use CreateInputBox instead, which starts no modal
// run, and pump the messages themselves before they measure.
class FrameInputBoxTest : public test::RecordedDialogsTest {
 protected:
  // Null when no form is recorded or the recorded one is of another class, since dynamic_cast
  // passes null through.
  static TInputBoxFrame* Box() { return dynamic_cast<TInputBoxFrame*>(test::gHostForms.Made); }
  static TFormServices* BoxServices() { return test::gHostForms.Services; }
  // For boxes made without items only: the static_cast checks nothing, and with items the value
  // line is a TComboProp instead.
  static TFrameEditText* Edit(TInputBoxFrame* box) {
    return static_cast<TFrameEdit*>(box->ValueProp()->Control())->TextControl();
  }
  // Posts one WM_CHAR for each UTF-16 unit, with a repeat count of 1. Nothing is in the edit when
  // this returns: the characters arrive once the message loop runs again, in the order posted and
  // ahead of any key or click posted later.
  static void Type(const std::u16string& text) {
    for (char16_t c : text) p::PostMessage(test::FormWindow(BoxServices()), p::WM_CHAR, c, 1);
  }
};

TEST_F(FrameInputBoxTest, TypedTextReplacesTheSelectedValueAndOkReturnsIt) {
  struct Case {
    const char* Name;
    std::u16string Typed;
    p::WPARAM Key;  // 0: a click on OK
    bool Result;
    std::u16string Value;
  };
  const Case cases[] = {
      {"Enter", u"New name", p::VK_RETURN, true, u"New name"},
      {"OK clicked", u"Other", 0, true, u"Other"},
      {"Esc", u"Lost", p::VK_ESCAPE, false, u"Old name"},
  };
  for (const Case& c : cases) {
    std::u16string value = u"Old name";
    bool selectedWhole = false, focused = false;
    test::TWhileOpen step(app, [&] {
      TInputBoxFrame* box = Box();
      ASSERT_NE(box, nullptr) << c.Name;
      TFrameEditText* edit = Edit(box);
      EXPECT_EQ(test::gHostForms.Kind, kHostDialog) << c.Name;
      // Read before the typing, which replaces the selection. Were the value not selected, the
      // first case would not return "New name" alone.
      selectedWhole = edit->GetSelText() == u"Old name";
      focused = edit->Focused();
      Type(c.Typed);
      // Posted behind the characters, so the edit has the whole text by the time the box ends.
      if (c.Key) test::PostKey(BoxServices(), c.Key);
      else test::PostClick(BoxServices(), box->OkButton());
    });
    EXPECT_EQ(FrameInputBox(nullptr, value, {}, u"Name of the slide:", u"Rename", {}, {}, false), c.Result) << c.Name;
    EXPECT_TRUE(selectedWhole) << c.Name << ": the value is shown wholly selected";
    EXPECT_TRUE(focused) << c.Name << ": the edit has the focus";
    EXPECT_EQ(value, c.Value) << c.Name;
    EXPECT_EQ(ScreenFormCount(), 0) << c.Name << ": the host form outlived the call";
  }
}

// Text is typed before each way out, so there is something to discard; an unchanged value would
// prove little if nothing had been entered.
TEST_F(FrameInputBoxTest, CancelEscAndTheWindowsCloseLeaveTheValueUnchanged) {
  struct Case {
    const char* Name;
    int Way;  // 0 Cancel clicked, 1 Esc, 2 the window's close
  };
  for (const Case& c : {Case{"Cancel", 0}, Case{"Esc", 1}, Case{"title-bar close", 2}}) {
    std::u16string value = u"kept";
    test::TWhileOpen step(app, [&] {
      ASSERT_NE(Box(), nullptr) << c.Name;
      Type(u"typed");
      // Cancel and Esc go through the box's own input, while WM_CLOSE goes straight to the form's
      // window, as a title bar would send it.
      if (c.Way == 0) test::PostClick(BoxServices(), Box()->CancelButton());
      else if (c.Way == 1) test::PostKey(BoxServices(), p::VK_ESCAPE);
      else p::PostMessage(test::FormWindow(BoxServices()), p::WM_CLOSE, 0, 0);
    });
    EXPECT_FALSE(FrameInputBox(nullptr, value, {}, u"Prompt", u"Caption", {}, {}, false)) << c.Name;
    EXPECT_EQ(value, u"kept") << c.Name;
  }
}

// The dots are proved by width: if one typed character measures 9, six must measure 54. Drawn
// letters would miss that, because i and W differ in width.
TEST_F(FrameInputBoxTest, APasswordEditShowsOneDotPerCharacterAndReturnsTheText) {
  // A narrow and a wide letter: shown as they are, the text would not be six equal widths.
  const std::u16string secret = u"iWiWiW";
  std::u16string value;
  char16_t mask = 0;
  int32_t oneWidth = 0, allWidth = 0;
  // Starts as something other than the expected empty text, so the check after the call fails if
  // the lambda did not get as far as reading the clipboard text.
  std::u16string forClipboard = u"-";
  test::TWhileOpen step(app, [&] {
    TFrameEditText* edit = Edit(Box());
    mask = edit->PasswordChar();
    Type(secret.substr(0, 1));
    // The character is only posted, so messages must run before the width means anything. The
    // limit of 100 rounds turns a lost character into a failed check instead of an endless loop.
    for (int i = 0; i < 100 && edit->GetText().size() < 1; ++i) Pump();
    oneWidth = edit->Store()->TextWidth();
    Type(secret.substr(1));
    for (int i = 0; i < 100 && edit->GetText().size() < secret.size(); ++i) Pump();
    allWidth = edit->Store()->TextWidth();
    // Selects the whole password first: with no selection the clipboard text would be empty for
    // that reason alone.
    edit->SelectAll();
    forClipboard = edit->GetSelTextForClipboard();
    test::PostKey(BoxServices(), p::VK_RETURN);
  });
  EXPECT_TRUE(FrameInputBox(nullptr, value, {}, u"Password of the show:", u"Password", {}, {}, true));
  EXPECT_EQ(value, secret);
  EXPECT_EQ(mask, u'\u25CF');
  EXPECT_GT(oneWidth, 0);
  EXPECT_EQ(allWidth, 6 * oneWidth) << "the letters themselves are drawn";
  EXPECT_EQ(forClipboard, u"") << "a password is never copied";
}

TEST_F(FrameInputBoxTest, ItemsGiveADropDownWhoseShownTextIsTheValue) {
  struct Case {
    const char* Name;
    std::u16string Initial;
    int Downs;  // Down presses on the focused drop-down
    std::u16string Shown;  // before any key
    std::u16string Value;
  };
  // An empty value leaves no item chosen, so the first Down reaches A and the second B. From A a
  // single Down reaches B. Z is not among the items, yet it is shown and returned as it stands.
  const Case cases[] = {
      {"empty value, B chosen", u"", 2, u"", u"B"},
      {"a value that is no item", u"Z", 0, u"Z", u"Z"},
      {"an item, the next one chosen", u"A", 1, u"A", u"B"},
  };
  for (const Case& c : cases) {
    std::u16string value = c.Initial;
    std::u16string shown;
    int32_t items = 0;
    test::TWhileOpen step(app, [&] {
      TInputBoxFrame* box = Box();
      auto* combo = dynamic_cast<TComboProp*>(box->ValueProp());
      ASSERT_NE(combo, nullptr) << c.Name;
      items = combo->Combo()->Items->GetCount();
      // Taken before any key is posted, so this is the text the box opened with.
      shown = combo->Button()->Caption()->Text;
      // The Down keys go to the focused control, so the drop-down gets the focus first. The click
      // on OK is queued behind them and ends the box with the item they reached.
      combo->Button()->SetFocus();
      for (int i = 0; i < c.Downs; ++i) test::PostKey(BoxServices(), 40);  // Down
      test::PostClick(BoxServices(), box->OkButton());
    });
    // The bar separates the items, so "A|B|C" gives three.
    EXPECT_TRUE(FrameInputBox(nullptr, value, u"A|B|C", u"Choose:", u"Choice", {}, {}, false)) << c.Name;
    EXPECT_EQ(items, 3) << c.Name;
    EXPECT_EQ(shown, c.Shown) << c.Name;
    EXPECT_EQ(value, c.Value) << c.Name;
  }
}

TEST_F(FrameInputBoxTest, TheBoxIs300Or350PixelsWideAndACheckBoxLineGrowsIt) {
  struct Case {
    const char* Name;
    std::u16string Items;
    int32_t Width;
  };
  for (const Case& c : {Case{"drop-down", u"A|B", 300}, Case{"edit", u"", 350}}) {
    // Declared inside the loop, so every case gets a host form of its own and lets go of its
    // reference at the end of the round.
    TRef<TFormServices> services;
    TInputBoxFrame* box = CreateInputBox(u"Caption", u"Prompt", c.Items, {}, {}, false, services);
    ASSERT_NE(box, nullptr) << c.Name;
    Pump();
    std::u16string caption;
    services->GetCaption(caption);
    EXPECT_EQ(caption, u"Caption") << c.Name;
    EXPECT_EQ(box->Width(), box->Scale(c.Width)) << c.Name;
    EXPECT_EQ(box->HostControl()->Width(), box->Scale(c.Width)) << c.Name;
    EXPECT_FALSE(box->OptionsList()->HasScrollBar()) << c.Name << ": the lines fit the box";
    // Empty button texts take the language's.
    EXPECT_EQ(box->OkButton()->Caption()->Text, CommonLanguageText("BtnOk", u"Ok")) << c.Name;
    EXPECT_EQ(box->CancelButton()->Caption()->Text, CommonLanguageText("BtnCancel", u"Cancel")) << c.Name;
    EXPECT_TRUE(box->OkButton()->IsDefault()) << c.Name;
    EXPECT_TRUE(box->CancelButton()->IsCancel()) << c.Name;
    // The lines fill the box above the buttons.
    const int32_t before = box->Height();
    // The result is taken as the height of all lines together; with the buttons panel it must make
    // up the whole box, with no strip left over.
    const int32_t linesBefore = box->OptionsList()->UpdateLayout(0);
    EXPECT_EQ(before, linesBefore + box->ButtonsPanel()->Height()) << c.Name;
    TOptionsProp* check = box->AddCheckBoxLine(u"Remember the password");
    Pump();
    ASSERT_NE(check, nullptr) << c.Name;
    EXPECT_EQ(check->GetValueText(), u"0") << c.Name;
    // The check box line was added last, so LastLine is that line. The box and its host must both
    // grow by exactly its height: a box of 120 with a line of 24 becomes 144.
    const int32_t lineHeight = box->OptionsList()->LastLine()->Height();
    EXPECT_GT(lineHeight, 0) << c.Name;
    EXPECT_EQ(box->Height(), before + lineHeight) << c.Name;
    EXPECT_EQ(box->HostControl()->Height(), before + lineHeight) << c.Name;
    EXPECT_FALSE(box->OptionsList()->HasScrollBar()) << c.Name << ": the lines fit the grown box";
  }
}

TEST_F(FrameInputBoxTest, ALongPromptWrapsIntoWholeLinesAboveTheValue) {
  struct Case {
    const char* Name;
    std::u16string Prompt;
    // A lower bound, because the exact number of lines depends on the width of the font.
    size_t Lines;  // at least
  };
  // The last prompt has 90 letters without a blank, so wrapping at words is not enough: the word
  // itself has to be cut for every piece to fit.
  const Case cases[] = {
      {"short", u"Name:", 1},
      {"three sentences",
       u"The show is protected: type the password that was given when it was published. The password is checked "
       u"before the first slide is shown, and a wrong one stops the show.",
       3},
      {"one word wider than the box", u"Folder: " + std::u16string(90, u'x'), 2},
  };
  for (const Case& c : cases) {
    TRef<TFormServices> services;
    TInputBoxFrame* box = CreateInputBox(u"Caption", c.Prompt, {}, {}, {}, false, services);
    ASSERT_NE(box, nullptr) << c.Name;
    Pump();
    TFrameOptionsList* list = box->OptionsList();
    // Every line above the value's is a piece of the prompt, shown whole.
    std::u16string joined;
    int32_t lines = 0;
    // The prompt ends where a line's first prop is the value's. The test against LineCount keeps
    // the loop inside the list if that line is not found.
    for (int32_t i = 0; i < list->LineCount() && list->Line(i)->Prop(0) != box->ValueProp(); ++i, ++lines) {
      TFrameCaption* caption = list->Line(i)->Prop(0)->Caption;
      ASSERT_NE(caption, nullptr) << c.Name;
      EXPECT_EQ(caption->Display, 1) << c.Name << ": line " << i << " is shortened";
      EXPECT_LE(caption->GetPreferredWidth(), caption->Width()) << c.Name << ", line " << i;
      joined += caption->Text;
    }
    EXPECT_GE(lines, static_cast<int32_t>(c.Lines)) << c.Name;
    std::u16string expected = c.Prompt;
    // Blanks are dropped on both sides, since one at a break may or may not stay in a line. What
    // remains must match exactly, so a letter lost, doubled or moved at a break shows up.
    std::erase(expected, u' ');
    std::erase(joined, u' ');
    EXPECT_EQ(joined, expected) << c.Name;
    EXPECT_FALSE(list->HasScrollBar()) << c.Name << ": the box grows with the prompt";
  }
}

// The owner spans 300 to 900 and 200 to 600, so its centre is (600, 400). The box's centre may be
// 1 pixel off, because halving an odd sum rounds.
TEST_F(FrameInputBoxTest, AnOwnerCentresTheBoxWithoutOneItKeepsItsPlace) {
  TRef<TFormServices> owner = TRef<TFormServices>::Adopt(CreateHostForm(kHostSingle));
  ASSERT_TRUE(owner);
  owner->SetBounds(TRect{300, 200, 900, 600});
  struct Case {
    const char* Name;
    TFormServices* Owner;
  };
  for (const Case& c : {Case{"with owner", owner.Get()}, Case{"without owner", nullptr}}) {
    TRect bounds, made;
    test::TWhileOpen step(app, [&] {
      SafeGetBounds(BoxServices(), bounds);
      // The bounds recorded when the form was made are the reference for the case without an
      // owner. Only left and top are compared there, as the right and bottom edges move with the
      // box's size.
      made = test::gHostForms.BoundsWhenMade;
      test::PostKey(BoxServices(), p::VK_ESCAPE);
    });
    std::u16string value;
    FrameInputBox(c.Owner, value, {}, u"Prompt", u"Caption", {}, {}, false);
    if (c.Owner) {
      EXPECT_NEAR((bounds.Left + bounds.Right) / 2, 600, 1) << c.Name;
      EXPECT_NEAR((bounds.Top + bounds.Bottom) / 2, 400, 1) << c.Name;
    } else {
      EXPECT_EQ(bounds.Left, made.Left) << c.Name;
      EXPECT_EQ(bounds.Top, made.Top) << c.Name;
    }
  }
}

TEST_F(FrameInputBoxTest, WithoutHostFormsNothingIsShownAndTheValueStays) {
  mRecord.reset();
  // The factory is a setting shared by the whole program, so the one found here is kept and put
  // back at the end for the tests that follow.
  const THostFormFactory previous = SetHostFormFactory(nullptr);
  std::u16string value = u"kept";
  EXPECT_FALSE(FrameInputBox(nullptr, value, {}, u"Prompt", u"Caption", {}, {}, false));
  EXPECT_EQ(value, u"kept");
  TRef<TFormServices> services;
  // Failure shows in both results: the box is null and the services reference stays empty.
  EXPECT_EQ(CreateInputBox(u"C", u"P", {}, {}, {}, false, services), nullptr);
  EXPECT_FALSE(services);
  SetHostFormFactory(previous);
}

}  // namespace
}  // namespace slm
