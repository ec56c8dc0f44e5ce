/*
 * Checks the slider helper that is attached to a number edit, and the checker that guards the
 * edit's text. Most tests show a real form, attach the helper, open its popup with the edit's
 * button and compare three things: the helper's value, the scroller's position as a fraction of
 * the range, and the edit's text. Opening carries the text into the value and the position; moving
 * the slider carries the position into the value and, when live, back into the text. The text
 * rules alone are tested on a helper without a form.
 */
#include "editor/controls/edits/kvScrollHelper.h"

#include <gtest/gtest.h>

#include <string>

#include "editor/controls/edits/NumberEditTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/forms/winForms.h"
#include "toolkit/forms/winFrameForms.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/popups/kvFrameMediaControls.h"
#include "toolkit/popups/kvFramePopup.h"

namespace slm {
namespace {

using test::Narrow;

// A shown form with a slider edit and a panel that can take the focus from it.
class EditSliderTest : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    form = New<TWinForm>();
    form->SetBorderStyle(0);
    form->SetBounds(TRect{100, 100, 500, 400});
    root = form->RootControl();
    form->Show();
    edit = CreateFrameEdit(root->CreateChildFrame(), nullptr);
    // The height is given as 0 and left to the edit; the other panel lies lower down, so the two
    // can take the focus from each other.
    edit->SetBounds(TRect{10, 10, 130, 0});
    other = test::AddPanel(root, TRect{0, 60, 50, 80}, 0xFF000000);
  }
  void TearDown() override {
    form->Free();
    // Freed controls may be waiting in the deferred list, so it is emptied before the base fixture
    // is torn down.
    FreeDeferredControls();
    test::ControlsTest::TearDown();
  }
  // The text is set before the helper exists, so a test can see how attaching treats text that is
  // already there.
  TScrollHelper* Attach(const std::u16string& text) {
    edit->SetText(text);
    return AttachEditSlider(root, edit);
  }
  void ClickDropDownButton() { ClickPart(1); }
  // Part 0 clicks the text.
  void ClickPart(int32_t index) {
    // The buttons are numbered from 1 in the layout's parts, while the text has a rectangle of its
    // own.
    const TRect part = index == 0 ? edit->Layout().TextRect : edit->Layout().Parts[index].Rect;
    TRef<TMouseData> move = MakeRef<TMouseData>();
    move->Kind = kMouseMove;
    move->LocalPt = TPoint{(part.Left + part.Right) / 2, (part.Top + part.Bottom) / 2};
    edit->MouseEvent(move.Get());
    edit->Click();
  }
  // The slider moved by the user to a fraction.
  static void Slide(TScrollHelper* helper, float fraction) { helper->Tracker()->SetPositionEx(true, fraction); }

  TWinForm* form = nullptr;
  TWinRootControl* root = nullptr;
  TFrameEdit* edit = nullptr;
  test::TTestPanel* other = nullptr;
};

// NormalizeText returns true when the text was already in form and otherwise rewrites it in place.
// Surplus decimals are cut and not rounded, so "12,7" with none becomes "12". Missing ones are
// padded, so ",5" with two becomes "0,50", and an empty text becomes "0".
TEST(EditSliderText, NormalisingCutsOrPadsToTheDecimals) {
  struct Case {
    int32_t Decimals;
    char16_t Separator;
    const char16_t* Text;
    bool Normal;
    const char* Result;
  };
  const Case cases[] = {
      {0, u',', u"12,7", false, "12"},   {0, u',', u",", false, "0"},       {0, u',', u"", false, "0"},
      {0, u'.', u"42", true, "42"},      {0, u'.', u".9", false, "0"},      {2, u'.', u"12.", false, "12.00"},
      {2, u'.', u"12.345", false, "12.34"}, {2, u'.', u"12.34", true, "12.34"}, {2, u',', u"3", false, "3,00"},
      {2, u',', u",5", false, "0,50"},   {2, u',', u"3,5", false, "3,50"},  {1, u',', u"7,25", false, "7,2"},
  };
  for (const Case& c : cases) {
    TRef<TScrollHelper> helper = MakeRef<TScrollHelper>(nullptr);
    helper->Separator = c.Separator;
    helper->SetDecimals(c.Decimals);
    std::u16string text = c.Text;
    EXPECT_EQ(helper->NormalizeText(text), c.Normal) << Narrow(c.Text) << " with " << c.Decimals;
    EXPECT_EQ(Narrow(text), c.Result) << Narrow(c.Text) << " with " << c.Decimals;
  }
}

TEST_F(EditSliderTest, TheDropDownButtonOpensAndClosesTheSliderAtTheTypedValue) {
  TScrollHelper* helper = Attach(u"40");
  // Attaching a second time gives back the helper the edit already has, which the loops in later
  // tests rely on.
  EXPECT_EQ(AttachEditSlider(root, edit), helper);
  EXPECT_EQ(FindEditSlider(edit), helper);
  EXPECT_EQ(edit->ButtonCount(), 1);
  helper->Min = 0;
  helper->Max = 200;
  int32_t popups = 0;
  helper->OnPopup = [&](TFrameControl* control) {
    EXPECT_EQ(control, edit);
    ++popups;
  };
  EXPECT_FALSE(helper->IsTracking());
  ClickDropDownButton();
  ASSERT_TRUE(helper->PopupOpen());
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(helper->OpenControl(), edit);
  EXPECT_TRUE(helper->PopupForm()->IsOpen());
  EXPECT_DOUBLE_EQ(helper->Value(), 40);
  // The text "40" in the range 0 to 200 is 40 / 200 = 0.2 of the way.
  EXPECT_FLOAT_EQ(helper->Tracker()->Position, 0.2f);
  EXPECT_EQ(helper->Tracker()->Name, "ID_Scroller");
  EXPECT_EQ(helper->Tracker()->Width(), TScrollHelper::kSliderWidth);
  EXPECT_EQ(test::BoundsOf(helper->Tracker()).Left, TScrollHelper::kMargin);
  EXPECT_FALSE(helper->IsTracking());  // open, but the slider is not held
  ClickDropDownButton();
  EXPECT_FALSE(helper->PopupOpen());
  EXPECT_FALSE(helper->PopupForm()->IsOpen());
  EXPECT_EQ(helper->OpenControl(), nullptr);
  // Unreadable text opens at the minimum; a click on the text does not open.
  edit->SetText(u"x");
  ClickPart(0);
  EXPECT_FALSE(helper->PopupOpen());
  // A minimum other than 0 shows that the value comes from the range and not from reading the text
  // as 0.
  helper->Min = 10;
  ClickDropDownButton();
  ASSERT_TRUE(helper->PopupOpen());
  EXPECT_DOUBLE_EQ(helper->Value(), 10);
  EXPECT_FLOAT_EQ(helper->Tracker()->Position, 0.0f);
}

TEST_F(EditSliderTest, TheScrollBarKindOpensAVerticalBarAndTheBevelFillsThePopup) {
  TScrollHelper* helper = Attach(u"40");
  helper->Max = 200;
  // Counts the direct children that carry the scroller's name; each comparison adds 0 or 1.
  auto scrollers = [](TFrameControl* content) {
    int32_t n = 0;
    for (TFrameControl* c = content->FirstChild(); c; c = c->NextSibling()) n += c->Name == "ID_Scroller";
    return n;
  };
  // A bevel put into the popup takes the content's whole size at the next opening.
  ClickDropDownButton();
  ASSERT_TRUE(helper->PopupOpen());
  TFrameControl* content = helper->Scroller()->Parent();
  test::TTestPanel* bevel = test::AddPanel(content, TRect{0, 0, 1, 1}, 0xFF808080);
  bevel->Name = "bevel";
  // The first click closes the popup and the second opens it again, which is when the bevel gets
  // its new size.
  ClickDropDownButton();
  ClickDropDownButton();
  ASSERT_TRUE(helper->PopupOpen());
  const int32_t margin = TScrollHelper::kMargin;
  EXPECT_EQ(content->Width(), TScrollHelper::kSliderWidth + 2 * margin);
  EXPECT_EQ(content->Height(), helper->Tracker()->Height() + 2 * margin);
  EXPECT_EQ(test::BoundsOf(bevel), (TRect{0, 0, content->Width(), content->Height()}));
  ClickDropDownButton();

  // Kind 1: the slider gives way to a vertical bar of its preferred width, 125 high.
  helper->ScrollerKind = kScrollerScrollBar;
  ClickDropDownButton();
  ASSERT_TRUE(helper->PopupOpen());
  // The replaced slider is freed with a delay, so the list is emptied before the children are
  // counted; otherwise it could still be among them.
  FreeDeferredControls();
  EXPECT_EQ(helper->Tracker(), nullptr);
  auto* bar = dynamic_cast<TFrameScrollBar*>(helper->Scroller());
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->IsVertical());
  EXPECT_EQ(bar->Name, "ID_Scroller");
  EXPECT_EQ(scrollers(content), 1) << "the slider was not freed";
  EXPECT_EQ(test::BoundsOf(bar),
            (TRect{margin, margin, margin + bar->GetPreferredWidth(), margin + TScrollHelper::kScrollBarHeight}));
  EXPECT_EQ(content->Width(), bar->Width() + 2 * margin);
  EXPECT_EQ(content->Height(), TScrollHelper::kScrollBarHeight + 2 * margin);
  EXPECT_EQ(test::BoundsOf(bevel), (TRect{0, 0, content->Width(), content->Height()}));
  EXPECT_DOUBLE_EQ(helper->Value(), 40);
  EXPECT_TRUE(helper->IsTracking()) << "a bar counts as held while open";
  // The bar is not tied to the value: neither moved by it nor moving it.
  const float position = bar->Position;
  helper->SetValue(150);
  EXPECT_EQ(bar->Position, position);
  bar->SetParams(0.75f, bar->PageSize);
  EXPECT_DOUBLE_EQ(helper->Value(), 150);
  ClickDropDownButton();
  EXPECT_FALSE(helper->IsTracking());

  // Back to kind 0: a slider again, at the value.
  helper->ScrollerKind = kScrollerTracker;
  ClickDropDownButton();
  ASSERT_TRUE(helper->PopupOpen());
  FreeDeferredControls();
  ASSERT_NE(helper->Tracker(), nullptr);
  EXPECT_EQ(scrollers(content), 1);
  // Again 40 / 200: opening reads the edit's text anew, so the 150 set while the bar was open does
  // not last.
  EXPECT_FLOAT_EQ(helper->Tracker()->Position, 0.2f);
}

TEST_F(EditSliderTest, SliderMovesReachTheEditOnlyWhenLive) {
  struct Case {
    const char* Name;
    bool Live;
    int32_t Decimals;
    char16_t Separator;
    float Fraction;
    double Value;
    const char* Shown;
  };
  // The range is left at 0 to 100, so a fraction of 0.035 is 3.5 and shows as "3,50" with two
  // decimals. With none, 0.126 shows as "13", while the helper's value stays 12.6: rounding
  // touches the text alone.
  const Case cases[] = {
      {"not live keeps the text", false, 2, u',', 0.5f, 50, "7"},
      {"whole value padded", true, 2, u',', 0.03f, 3, "3,00"},
      {"half padded", true, 2, u',', 0.035f, 3.5, "3,50"},
      {"no decimals rounds", true, 0, u'.', 0.126f, 12.6, "13"},
      {"point separator", true, 1, u'.', 1.0f, 100, "100.0"},
  };
  for (const Case& c : cases) {
    edit->SetText(u"7");
    // The same helper comes back for each case, so the settings below must all be written again or
    // the last case's would still hold.
    TScrollHelper* helper = AttachEditSlider(root, edit);
    helper->Live = c.Live;
    helper->Separator = c.Separator;
    helper->SetDecimals(c.Decimals);
    ClickDropDownButton();
    ASSERT_TRUE(helper->PopupOpen()) << c.Name;
    Slide(helper, c.Fraction);
    // The slider's fraction is a float and the value a double, so 0.03f does not give exactly 3.
    EXPECT_NEAR(helper->Value(), c.Value, 1e-4) << c.Name;
    EXPECT_EQ(Narrow(edit->GetText()), c.Shown) << c.Name;
    // The button toggles, so the popup is closed here to let the next case open it.
    ClickDropDownButton();
  }
  // OnChange takes live changes in place of the edit.
  TScrollHelper* helper = FindEditSlider(edit);
  helper->Live = true;
  helper->SetDecimals(0);
  std::u16string reported;
  // With a handler set, the new text "25" goes to the handler and the edit keeps its "7".
  helper->OnChange = [&](TScrollHelper*, TFrameControl* control, int32_t, const std::u16string& text) {
    EXPECT_EQ(control, edit);
    reported = text;
  };
  edit->SetText(u"7");
  ClickDropDownButton();
  Slide(helper, 0.25f);
  EXPECT_EQ(Narrow(reported), "25");
  EXPECT_EQ(Narrow(edit->GetText()), "7");
}

TEST_F(EditSliderTest, ArrowKeysStepWithinTheRangeAndStrictTypingIsClamped) {
  struct Case {
    const char* Name;
    const char16_t* Start;
    uint16_t Key;
    int32_t Decimals;
    const char* Shown;
  };
  // Keys 38 and 40 are the up and down arrows and move by 1. Unlike a slider move, a key step does
  // not pad: "2,5" with two decimals becomes "3,5", not "3,50". Text that is no number counts as
  // the minimum, so "abc" goes to 0 + 1 = 1.
  const Case cases[] = {
      {"up by the step", u"2,5", 38, 2, "3,5"},
      {"down at the minimum stays", u"0", 40, 2, "0"},
      {"up at the maximum stays", u"100", 38, 0, "100"},
      {"trailing zeros dropped", u"4,25", 40, 2, "3,25"},
      {"unreadable text steps from the minimum", u"abc", 38, 1, "1"},
  };
  TScrollHelper* helper = Attach(u"");
  helper->Separator = u',';
  edit->TextControl()->SetFocus();
  for (const Case& c : cases) {
    helper->SetDecimals(c.Decimals);
    edit->SetText(c.Start);
    // A key at the end of the range changes nothing but still counts as handled.
    EXPECT_TRUE(test::SendKey(root, kKeyRecordDown, c.Key)) << c.Name;
    EXPECT_EQ(Narrow(edit->GetText()), c.Shown) << c.Name;
    EXPECT_FALSE(helper->PopupOpen()) << c.Name;
  }
  helper->SetDecimals(2);
  // Strict typing clamps a text once it is in normal form, here two decimals after a comma. "12,"
  // is still being typed and stays, while "150,00" is complete and drops to the maximum of 100.
  helper->StrictFormat = true;
  edit->SetText(u"12,");
  EXPECT_EQ(Narrow(edit->GetText()), "12,") << "not yet normal: left alone";
  edit->SetText(u"150,00");
  EXPECT_EQ(Narrow(edit->GetText()), "100,00");
  EXPECT_DOUBLE_EQ(helper->Value(), 100);
}

TEST_F(EditSliderTest, TheCheckerRestoresTheLastNumberWhenTheFocusMoves) {
  Attach(u"oops");
  auto* checker = edit->FindTag<TEditNumChecker>();
  ASSERT_NE(checker, nullptr);
  // The text was no number when the checker came, so it starts from "0".
  EXPECT_EQ(Narrow(checker->LastValid()), "0");
  edit->TextControl()->SetFocus();
  edit->SetText(u"2,5");
  // Unreadable text stays in the edit while it has the focus; the checker just keeps the last
  // number it saw, to put back when the focus leaves.
  edit->SetText(u"2,5x");
  EXPECT_EQ(Narrow(checker->LastValid()), "2,5");
  other->SetFocus();
  EXPECT_EQ(Narrow(edit->GetText()), "2,5");
  // A comma and a point are both taken as the separator, and a sign or an exponent is allowed; a
  // second separator at the end is not.
  for (const char16_t* text : {u"1.5", u"-3", u"1,5", u"1e3"}) EXPECT_TRUE(TEditNumChecker::IsNumber(text)) << Narrow(text);
  for (const char16_t* text : {u"", u"1.5.", u"x1", u"1,5,"}) EXPECT_FALSE(TEditNumChecker::IsNumber(text)) << Narrow(text);
}

}  // namespace
}  // namespace slm
