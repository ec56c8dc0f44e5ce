/*
 * Checks the click and keyboard rules of check boxes, push buttons and speed buttons, and the
 * helper that strips ampersands from captions. Keys are sent to the root of the tree after a
 * control has taken the focus, and a recorder following kCtlClick shows which control was clicked
 * and how often. The hook test is a plain TEST because it needs the allocation hooks as they are
 * before ControlsTest installs the themed controls.
 */
#include "toolkit/controls/kvStdFrameControls.h"

#include <gtest/gtest.h>

#include "foundation/core/kxExceptions.h"
#include "toolkit/controls/ControlTestSupport.h"

namespace slm {
namespace {

using test::SendKey;
using test::TStandaloneTree;

constexpr uint16_t kEnter = 13, kEscape = 27, kSpace = 32;

TEST(StripAmpersands, RemovesMarkersAndKeepsDoubledOnes) {
  struct Case {
    std::u16string In, Out;
  };
  // A single ampersand is dropped and a pair becomes one. In the case of three, the first two give
  // one ampersand and the third goes as a marker; a lone one at the end goes too.
  const Case cases[] = {{u"&Open", u"Open"},     {u"Save &As", u"Save As"}, {u"Fish && Chips", u"Fish & Chips"},
                        {u"&&&x", u"&x"},        {u"End&", u"End"},         {u"", u""},
                        {u"no marks", u"no marks"}};
  for (const Case& c : cases) {
    // The old content shows that the output is replaced and not appended to, even when the input
    // is empty.
    std::u16string out = u"junk";
    StripAmpersands(c.In, out);
    EXPECT_EQ(out, c.Out) << std::string(c.In.begin(), c.In.end());
  }
}

// This holds in any test order only because ControlsTest puts the earlier hooks back in TearDown.
TEST(StdControlHooks, AssertUntilTheThemedUnitsFillThem) {
  TStandaloneTree tree(50, 50);
  EXPECT_THROW(AllocFrameButton(tree.Root->CreateChildFrame(), nullptr), EAbort);
  EXPECT_THROW(_AllocFrameCheckBox(tree.Root->CreateChildFrame(), nullptr), EAbort);
  EXPECT_THROW(CreateVertScrollBar(tree.Root->CreateChildFrame(), nullptr), EAbort);
}

class StdControls : public test::ControlsTest {};

TEST_F(StdControls, CheckBoxesCycleThroughTheirStates) {
  TStandaloneTree tree(200, 50);
  struct Case {
    const char* Name;
    bool AllowGrayed, GrayedFirst;
    uint8_t Start;
    uint8_t Cycle[3];
  };
  // Each row gives the start state and the states after three toggles. A grayed box that may not
  // be grayed still has to find a way out: GrayedFirst decides whether it goes to checked or
  // unchecked, and from there it alternates between those two.
  const Case cases[] = {
      {"two states", false, false, kCheckUnchecked, {kCheckChecked, kCheckUnchecked, kCheckChecked}},
      {"grayed after checked", true, false, kCheckUnchecked, {kCheckChecked, kCheckGrayed, kCheckUnchecked}},
      {"grayed first", true, true, kCheckUnchecked, {kCheckGrayed, kCheckChecked, kCheckUnchecked}},
      {"grayed without grayed allowed", false, false, kCheckGrayed, {kCheckUnchecked, kCheckChecked, kCheckUnchecked}},
      {"grayed without grayed allowed, grayed first", false, true, kCheckGrayed, {kCheckChecked, kCheckUnchecked, kCheckChecked}},
  };
  for (const Case& c : cases) {
    TFrameCheckBox* box = _AllocFrameCheckBox(tree.Root->CreateChildFrame(), nullptr);
    test::TEventRecorder* recorder = New<test::TEventRecorder>();
    recorder->Follow(box, {kCtlClick});
    box->AllowGrayed = c.AllowGrayed;
    box->GrayedFirst = c.GrayedFirst;
    box->SetState(c.Start);
    for (uint8_t expected : c.Cycle) {
      box->Toggle();
      EXPECT_EQ(box->State, expected) << c.Name;
    }
    // Three toggles give exactly three clicks, so SetState, called while the recorder was already
    // following, sends none.
    EXPECT_EQ(recorder->Codes.size(), 3u) << c.Name;
    // Without AutoCheck a toggle still sends its click, the fourth, but leaves the state alone.
    box->AutoCheck = false;
    const uint8_t before = box->State;
    box->Toggle();
    EXPECT_EQ(box->State, before) << c.Name << ": without auto-check only the click";
    EXPECT_EQ(recorder->Codes.size(), 4u) << c.Name;
    recorder->Free();
    box->Free();
  }
}

TEST_F(StdControls, SpaceTogglesAFocusedCheckBox) {
  TStandaloneTree tree(200, 50);
  TFrameCheckBox* box = _AllocFrameCheckBox(tree.Root->CreateChildFrame(), nullptr);
  box->SetFocus();
  EXPECT_TRUE(SendKey(tree.Root, kKeyRecordDown, kSpace));
  EXPECT_TRUE(box->IsChecked());
  box->SetEnabled(false);
  // The false result means the key was not taken, so a disabled box neither toggles nor swallows
  // it.
  EXPECT_FALSE(SendKey(tree.Root, kKeyRecordDown, kSpace));
  EXPECT_TRUE(box->IsChecked());
}

TEST_F(StdControls, EnterAndEscapeClickTheRightButton) {
  TStandaloneTree tree(400, 100);
  TFrameButton* ok = AllocFrameButton(tree.Root->CreateChildFrame(), nullptr);
  TFrameButton* cancel = AllocFrameButton(tree.Root->CreateChildFrame(), nullptr);
  TFrameButton* other = AllocFrameButton(tree.Root->CreateChildFrame(), nullptr);
  TFrameCheckBox* box = _AllocFrameCheckBox(tree.Root->CreateChildFrame(), nullptr);
  ok->SetDefault(true);
  cancel->SetCancel(true);
  EXPECT_EQ(ok->Handler, other->Handler) << "one handler per root";
  std::vector<TObject*> clicked;
  test::TEventRecorder* recorder = New<test::TEventRecorder>();
  // The callback holds a reference to the local list, so the recorder must not report events once
  // that list is gone.
  recorder->OnEvent = [&](TObject* sender, int32_t, void*) { clicked.push_back(sender); };
  for (TFrameButton* b : {ok, cancel, other}) recorder->Follow(b, {kCtlClick});
  struct Case {
    const char* Name;
    TFrameControl* Focus;
    uint16_t Key;
    TObject* Clicked;
  };
  // Enter clicks the focused button if there is one, otherwise the default button. Escape goes to
  // the cancel button wherever the focus is.
  const Case cases[] = {
      {"enter on a focused button", other, kEnter, other},
      {"enter on a check box", box, kEnter, ok},
      {"escape", box, kEscape, cancel},
      {"escape on the default button", ok, kEscape, cancel},
      {"other keys", box, 'A', nullptr},
  };
  for (const Case& c : cases) {
    c.Focus->SetFocus();
    clicked.clear();
    SendKey(tree.Root, kKeyRecordDown, c.Key);
    EXPECT_EQ(clicked.size(), c.Clicked ? 1u : 0u) << c.Name;
    // A failed count check does not stop the test, so the list is tested again before its first
    // entry is read.
    if (c.Clicked && !clicked.empty()) { EXPECT_EQ(clicked[0], c.Clicked) << c.Name; }
  }
  cancel->SetCancel(false);
  clicked.clear();
  SendKey(tree.Root, kKeyRecordDown, kEscape);
  EXPECT_TRUE(clicked.empty()) << "no cancel button: nothing";
  // The default look follows the focus.
  box->SetFocus();
  // The look marks the button that Enter would click: the default one while a check box has the
  // focus, otherwise the focused button.
  EXPECT_TRUE(ok->IsDefaultLook());
  other->SetFocus();
  EXPECT_FALSE(ok->IsDefaultLook());
  EXPECT_TRUE(other->IsDefaultLook());
  // A destroyed button leaves the handler.
  TButtonHandler* handler = ok->Handler;
  // The handler is fetched before this call because the button cannot be read afterwards. If
  // DefaultButton kept the old pointer, a later Enter could reach a destroyed button.
  ok->Free();
  EXPECT_EQ(handler->DefaultButton, nullptr);
  recorder->Free();
}

TEST_F(StdControls, SpeedButtonsToggleOnlyWithoutADropDownPart) {
  TStandaloneTree tree(200, 50);
  TFrameSpeedButton* speed = _AllocFrameSpeedButton(tree.Root->CreateChildFrame(), nullptr);
  speed->Toggle = true;
  speed->ButtonClick();
  EXPECT_TRUE(speed->Down);
  EXPECT_EQ(speed->LastClickPart, kSpeedPartButton);
  speed->SetDropDown(true);
  speed->ButtonClick();
  // Down was already true, so a flip would show up here as false.
  EXPECT_TRUE(speed->Down) << "a drop-down toggle does not flip";
  speed->DropDownClick();
  EXPECT_EQ(speed->LastClickPart, kSpeedPartDropDown);
}

}  // namespace
}  // namespace slm
