/*
 * Exercises a helper that turns an edit into a number field: reading and writing its text, key
 * steps, scrubbing over a caption, resets, a value menu, and a slider with repeating arrows.
 * Synthetic mouse and key input goes through a standalone control tree, and most checks compare
 * the edit's text, the state that the keys, caption and slider all change. For held buttons, Tick
 * first advances the fake clock and then runs the root's refresh notifier. The decimal separator
 * is process-wide, so the fixtures that set it save it first and put it back after deleting their
 * tree.
 */
#include "editor/controls/edits/kvFloatEditHelper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/controls/edits/NumberEditTestSupport.h"
#include "foundation/locale/kvLocal.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/popups/kvFrameMediaControls.h"

namespace slm {
namespace {

using test::Narrow;

// An edit at the right of a caption that scrubs it (caption at 0..100 x 0..20 of the root).
class FloatEditTest : public test::NativeToolkitTest {
 protected:
  // The base set-up comes first because the controls need the toolkit. The separator is pinned to
  // a dot so that the expected texts do not depend on the locale of the machine.
  void SetUp() override {
    test::NativeToolkitTest::SetUp();
    savedSeparator = LocalFormats().DecimalSeparator;
    LocalFormats().DecimalSeparator = u'.';
    tree = new test::TStandaloneTree(300, 100);
    caption = CreateFrameCaption(tree->Root->CreateChildFrame());
    caption->SetCaption(u"Opacity");
    caption->SetBounds(TRect{0, 0, 100, 20});
    edit = CreateFrameEdit(tree->Root->CreateChildFrame(), nullptr);
    edit->SetBounds(TRect{110, 0, 200, 0});
    helper = AttachFloatEditToCaption(edit, caption, 2, 0, true);
  }
  // The tree goes first, while the toolkit still stands, and takes the caption and the edit with
  // it; they are not freed separately.
  void TearDown() override {
    delete tree;
    LocalFormats().DecimalSeparator = savedSeparator;
    test::NativeToolkitTest::TearDown();
  }
  // The user's buttons over the root, as the window gives them.
  void Input(uint8_t kind, int32_t x, int32_t button = 0, uint8_t held = 0) {
    // The height is fixed at 10, the middle of the 20 pixel caption. MouseInput takes the held
    // buttons first and the kind last, the reverse of this helper.
    tree->Frame->MouseInput(held, x, 10, button, kind);
  }
  std::string Text() const { return Narrow(edit->GetText()); }

  test::TStandaloneTree* tree = nullptr;
  TFrameCaption* caption = nullptr;
  TFrameEdit* edit = nullptr;
  TFloatEditHelper* helper = nullptr;
  char16_t savedSeparator = u'.';
};

TEST_F(FloatEditTest, ReadsTheTextWithEitherSeparatorAndFallsBackToDefault) {
  struct Case {
    const char16_t* Text;
    uint8_t Flags;
    double Min, Max, Value;
  };
  // Blanks around the number are skipped, and a comma is read as a decimal separator although the
  // program's is a dot. Empty or unreadable text gives Default, here 7.
  const Case cases[] = {
      {u"", 0, 0, 100, 7},         {u"abc", 0, 0, 100, 7},         {u" 12,5\t", 0, 0, 100, 12.5},
      {u"12.5", 0, 0, 100, 12.5},  {u"150", kFloatRangeClamp, 0, 100, 100},
      {u"-3", kFloatRangeClamp, 0, 100, 0},
      {u"150", kFloatRangeClamp | kFloatRangeSlider, 5, 5, 150},  // Min >= Max drops the flags
      {u"x", kFloatRangeClamp, 10, 20, 7},                         // Default is not clamped
  };
  for (const Case& c : cases) {
    helper->Default = 7;
    helper->SetRange(c.Flags, c.Min, c.Max);
    edit->SetText(c.Text);
    // Exact comparison works because 12.5 and the whole numbers have exact binary forms.
    EXPECT_EQ(helper->GetValue(), c.Value) << Narrow(c.Text) << " flags " << int(c.Flags);
  }
  // The same empty range as in the table, seen from the field: the flags are stored as 0, not
  // merely ignored when reading.
  helper->SetRange(kFloatRangeClamp, 5, 5);
  EXPECT_EQ(helper->RangeFlags, 0);
}

TEST_F(FloatEditTest, WritesTheDecimalsWithTheProgramSeparator) {
  struct Case {
    char16_t Separator;
    int32_t Decimals;
    double Value;
    const char* Shown;
  };
  // Trailing zeros are not written, so 10 with two decimals stays "10". The tie 2.5 with no
  // decimals goes to the even "2", and -0.126 with two becomes "-0,13".
  const Case cases[] = {
      {u'.', 3, 1.23456, "1.235"}, {u',', 3, 1.23456, "1,235"}, {u',', 1, 2.5, "2,5"},
      {u'.', 0, 2.5, "2"},         {u'.', 2, 10, "10"},         {u',', 2, -0.126, "-0,13"},
  };
  for (const Case& c : cases) {
    // Set before SetValue, which uses it for writing. The last row leaves a comma behind, and
    // TearDown undoes that.
    LocalFormats().DecimalSeparator = c.Separator;
    helper->Decimals = c.Decimals;
    helper->SetValue(c.Value);
    EXPECT_EQ(Text(), c.Shown) << c.Value << " separator " << char(c.Separator);
    // What is written reads back whatever the separator.
    std::u16string dot;
    // Here the caller picks the separator, so a dot is expected even while the program uses a
    // comma: the shown "-0,13" must come out as "-0.13".
    helper->FormatValue(u'.', dot);
    EXPECT_EQ(Narrow(dot), [&] { std::string s = c.Shown; for (char& ch : s) if (ch == ',') ch = '.'; return s; }()) << c.Value;
  }
}

TEST_F(FloatEditTest, KeysStepAndClamp) {
  struct Case {
    const char* Name;
    uint16_t Key;
    const char16_t* Start;
    uint8_t Flags;
    const char* Shown;
  };
  // Keys 33 and 34 are Page Up and Page Down and step by 10; 38 and 40 are the Up and Down arrows
  // and step by 1. So 95 + 10 is 105 when free and 100 when clamped, and 0.5 - 1 is held at 0.
  const Case cases[] = {
      {"page up clamped", 33, u"95", kFloatRangeClamp, "100"},
      {"page up free", 33, u"95", 0, "105"},
      {"page down", 34, u"95", kFloatRangeClamp, "85"},
      {"up", 38, u"1.5", kFloatRangeClamp, "2.5"},
      {"down clamped", 40, u"0.5", kFloatRangeClamp, "0"},
  };
  // Keys are sent to the root, and the edit's text control gets them because it has the focus.
  edit->TextControl()->SetFocus();
  for (const Case& c : cases) {
    helper->SetRange(c.Flags, 0, 100);
    edit->SetText(c.Start);
    // True means the key was taken as handled, also when the step was cut short by the range.
    EXPECT_TRUE(test::SendKey(tree->Root, kKeyRecordDown, c.Key)) << c.Name;
    EXPECT_EQ(Text(), c.Shown) << c.Name;
  }
}

TEST_F(FloatEditTest, ScrubbingOverTheCaptionMovesOneUnitPerPixel) {
  helper->Decimals = 1;
  helper->SetValue(10);
  // Held is 0x10 while the left button is down and 0 at its release, as in the other mouse tests
  // here.
  Input(kMouseDown, 20, kButtonLeft, 0x10);
  EXPECT_TRUE(helper->IsDragging());
  // From x 20 to x 50 is 30 pixels, so 10 becomes 40.
  Input(kMouseMove, 50, 0, 0x10);
  EXPECT_EQ(Text(), "40");
  Input(kMouseUp, 50, kButtonLeft, 0);
  EXPECT_FALSE(helper->IsDragging());
  EXPECT_EQ(Text(), "40");

  // With the slider range the value stops at Max, and turning back counts from there.
  helper->SetRange(kFloatRangeSlider, 0, 25);
  helper->SetValue(10);
  Input(kMouseDown, 20, kButtonLeft, 0x10);
  // The same 30 pixels would give 40, but Max holds the value at 25.
  Input(kMouseMove, 50, 0, 0x10);
  EXPECT_EQ(Text(), "25");
  // Five pixels back from the stop give 25 - 5 = 20. Counted from the press, the value would be 10
  // + 25 = 35 and would still sit at 25.
  Input(kMouseMove, 45, 0, 0x10);
  EXPECT_EQ(Text(), "20");
  Input(kMouseUp, 45, kButtonLeft, 0);

  // Outside the hook's margins nothing is caught.
  helper->SetValue(10);
  // x 99 is still on the caption, which reaches to 100, but too close to its edge for the hook, so
  // the following move changes nothing.
  Input(kMouseDown, 99, kButtonLeft, 0x10);
  Input(kMouseMove, 120, 0, 0x10);
  Input(kMouseUp, 120, kButtonLeft, 0);
  EXPECT_EQ(Text(), "10");
}

TEST_F(FloatEditTest, DoubleAndMiddleClicksReset) {
  helper->Default = 3;
  int resets = 0;
  struct Case {
    const char* Name;
    uint8_t Kind;
    int32_t Button;
    uint8_t Held;
  };
  const Case cases[] = {{"double", kMouseDouble, kButtonLeft, 0x10}, {"middle", kMouseDown, kButtonMiddle, 0x40}};
  for (const Case& c : cases) {
    // Without a handler the gesture writes Default, here 3, into the edit.
    helper->OnReset = nullptr;
    helper->SetValue(50);
    Input(c.Kind, 30, c.Button, c.Held);
    Input(kMouseUp, 30, c.Button, 0);
    EXPECT_EQ(Text(), "3") << c.Name;
    // A handler replaces the reset: it is called, and the text stays at 50 unless the handler
    // changes it.
    helper->OnReset = [&](TFloatEditHelper*) { ++resets; };
    helper->SetValue(50);
    Input(c.Kind, 30, c.Button, c.Held);
    Input(kMouseUp, 30, c.Button, 0);
    EXPECT_EQ(Text(), "50") << c.Name;
  }
  // One call for each of the two gestures, so the release after the click adds none.
  EXPECT_EQ(resets, 2);
}

TEST_F(FloatEditTest, ValueMenuOffersRisingRoundedBoundsAndDefault) {
  struct Case {
    double Min, Default, Max;
    std::vector<std::string> Keys;
  };
  // An entry is offered only if it is above the one before it. With 0, 0, 100 the second 0 is
  // dropped, and with 10, 0, 5 only "10" is left. Bounds of plus and minus 2147483647 are not
  // offered at all.
  const Case cases[] = {
      {0, 0, 100, {"0", "100"}},
      {-10, 5, 10, {"-10", "5", "10"}},
      {0.5, 2.5, 3.5, {"0", "2", "4"}},  // halves to even
      {-2147483647.0, 0, 2147483647.0, {"0"}},
      {10, 0, 5, {"10"}},
  };
  for (const Case& c : cases) {
    helper->Min = c.Min;
    helper->Default = c.Default;
    helper->Max = c.Max;
    // BuildValueMenu returns a reference that the caller owns. Adopt takes it over without adding
    // another, so the menu is released at the end of each round.
    TRef<TMenuDesc> menu = TRef<TMenuDesc>::Adopt(helper->BuildValueMenu());
    std::vector<std::string> keys;
    for (int32_t i = 0; i < menu->Count(); ++i) keys.push_back(menu->Item(i).Key);
    EXPECT_EQ(keys, c.Keys) << c.Min << " " << c.Default << " " << c.Max;
    if (menu->Count() > 0) {
      // Choosing an item writes its rounded key, so a Max of 3.5 puts "4" into the edit.
      menu->ChooseItem(menu->Count() - 1);
      EXPECT_EQ(Text(), c.Keys.back());
    }
  }
}

// A picture control under a repeat-click helper, with the root's refresh ticks on the fake clock.
class RepeatClickTest : public test::NativeToolkitTest {
 protected:
  void SetUp() override {
    test::NativeToolkitTest::SetUp();
    owned = new test::TStandaloneTree(200, 100);
  }
  void TearDown() override {
    delete owned;
    test::NativeToolkitTest::TearDown();
  }
  // The clock moves before the notifier runs, so that the notifier sees the new time. The root may
  // have no notifier, or one of another kind; then only the clock moves.
  void Tick(uint32_t ms) {
    clock.Advance(ms);
    if (auto* n = dynamic_cast<TTimeRefreshNotifier*>(owned->Root->RefreshNotifier())) n->Tick();
  }
  test::TStandaloneTree* owned = nullptr;
};

TEST_F(RepeatClickTest, HoldingFiresAtPressThenAfter250ThenEvery25AndCatchesUp) {
  test::TTestPanel* arrow = test::AddPanel(owned->Root, TRect{10, 10, 30, 30}, 0xFF000000);
  // The first delay is 250 ms and the later interval 25 ms.
  auto* helper = New<TRepeatClickHelper>(arrow, 250, 25);
  std::vector<int32_t> counts;
  helper->OnRepeat = [&](TRepeatClickHelper*, int32_t n) { counts.push_back(n); };
  owned->Frame->MouseInput(0x10, 20, 20, kButtonLeft, kMouseDown);
  // The press itself counts as the first step, before any time has passed.
  EXPECT_EQ(counts, std::vector<int32_t>{1});
  EXPECT_TRUE(arrow->IsEnabled());
  Tick(249);
  EXPECT_EQ(counts.size(), 1u);
  // Completes the 250 ms for the second call. The next 24 ms fall one short, the millisecond after
  // them brings the third call at 275, and the last 25 bring the fourth at 300.
  Tick(1);
  Tick(24);
  Tick(1);
  Tick(25);
  EXPECT_EQ(counts, (std::vector<int32_t>{1, 1, 1, 1}));
  // Away from the arrow nothing fires; back on it the missed steps come as one count.
  owned->Frame->MouseInput(0x10, 100, 80, 0, kMouseMove);
  EXPECT_FALSE(arrow->IsEnabled());
  // Time runs on to 400 while the pointer is away, so the steps at 325, 350, 375 and 400 fall due
  // unseen.
  Tick(100);
  EXPECT_EQ(counts.size(), 4u);
  owned->Frame->MouseInput(0x10, 20, 20, 0, kMouseMove);
  Tick(1);
  // The four missed steps arrive as one call with n = 4, so a handler must multiply its step by n
  // rather than count calls.
  EXPECT_EQ(counts, (std::vector<int32_t>{1, 1, 1, 1, 4}));
  owned->Frame->MouseInput(0, 20, 20, kButtonLeft, kMouseUp);
  // The enabled state follows the press: on while the arrow is held with the pointer over it, off
  // when the pointer leaves or the button is released.
  EXPECT_FALSE(arrow->IsEnabled());
  Tick(500);
  EXPECT_EQ(counts.size(), 5u);
  // The refresh timer is let go.
  Tick(10);
  // A root without a notifier counts as having no registrations.
  TRefreshNotifier* n = owned->Root->RefreshNotifier();
  EXPECT_EQ(n ? n->RegistrationCount() : 0, 0);
}

// With OnRepeat unset the helper clicks the control instead, at the same times.
TEST_F(RepeatClickTest, WithoutHandlerTheControlIsClicked) {
  test::TTestPanel* arrow = test::AddPanel(owned->Root, TRect{10, 10, 30, 30}, 0xFF000000);
  New<TRepeatClickHelper>(arrow, 250, 25);
  TRef<test::TEventRecorder> clicks = MakeRef<test::TEventRecorder>();
  clicks->Follow(arrow, {kCtlClick});
  owned->Frame->MouseInput(0x10, 20, 20, kButtonLeft, kMouseDown);
  Tick(250);
  Tick(75);
  EXPECT_EQ(clicks->Codes.size(), 3u);  // the press, 250 ms, and one click for the three due by 325
  owned->Frame->MouseInput(0, 20, 20, kButtonLeft, kMouseUp);
}

}  // namespace
}  // namespace slm

namespace slm {
namespace {

// An edit with the pop-up slider in the root, and a panel that takes the focus from it.
class FloatSliderTest : public test::NativeToolkitTest {
 protected:
  void SetUp() override {
    test::NativeToolkitTest::SetUp();
    savedSeparator = LocalFormats().DecimalSeparator;
    LocalFormats().DecimalSeparator = u'.';
    tree = new test::TStandaloneTree(400, 200);
    // The slider is shown for a focused edit, so the root itself must have the focus before a
    // child can take it.
    tree->Root->SetFocused(true);
    edit = CreateFrameEdit(tree->Root->CreateChildFrame(), nullptr);
    edit->SetBounds(TRect{100, 20, 220, 0});
    other = test::AddPanel(tree->Root, TRect{0, 150, 50, 170}, 0xFF000000);
    // True creates the helper if the edit has none; a later call with false finds the same one.
    helper = GetFloatEditHelper(edit, true, nullptr);
    helper->SetRange(kFloatRangeSlider | kFloatRangeClamp, 0, 100);
    helper->Decimals = 1;
  }
  void TearDown() override {
    delete tree;
    LocalFormats().DecimalSeparator = savedSeparator;
    test::NativeToolkitTest::TearDown();
  }
  void Tick(uint32_t ms) {
    clock.Advance(ms);
    if (auto* n = dynamic_cast<TTimeRefreshNotifier*>(tree->Root->RefreshNotifier())) n->Tick();
  }
  std::string Text() const { return Narrow(edit->GetText()); }

  test::TStandaloneTree* tree = nullptr;
  TFrameEdit* edit = nullptr;
  test::TTestPanel* other = nullptr;
  TFloatEditHelper* helper = nullptr;
  char16_t savedSeparator = u'.';
};

TEST_F(FloatSliderTest, SliderShowsUnderTheFocusedEditAndFollowsTheText) {
  // No parent was passed in, so the root was taken.
  EXPECT_EQ(helper->SliderParent, tree->Root);
  EXPECT_EQ(GetFloatEditHelper(edit, false, nullptr), helper);
  // The slider exists only while the edit has the focus.
  EXPECT_EQ(helper->Slider(), nullptr);
  helper->SetValue(25);
  edit->TextControl()->SetFocus();
  TFrameMediaTracker* slider = helper->Slider();
  ASSERT_NE(slider, nullptr);
  TRect r;
  slider->GetBoundsRect(r);
  EXPECT_EQ(r.Left, 100);
  EXPECT_EQ(r.Top, 20 + edit->Height());
  EXPECT_EQ(r.Right - r.Left, edit->Width());
  EXPECT_FLOAT_EQ(slider->Position, 0.25f);
  TPoint at;
  helper->Arrow(0)->GetPosition(at);
  // The arrows stand at the slider's outer ends, in its own coordinates. With a thumb 10 pixels
  // wide the left arrow starts at -9, and the right one on the slider's last column.
  EXPECT_EQ(at.X, 1 - slider->Thumb->Width());
  helper->Arrow(1)->GetPosition(at);
  EXPECT_EQ(at.X, slider->Width() - 1);
  // Each arrow holds a black triangle pointing outwards.
  for (int32_t side = 0; side < 2; ++side) {
    auto* glyph = dynamic_cast<TFrameImage*>(helper->Arrow(side)->FirstChild());
    ASSERT_NE(glyph, nullptr) << side;
    const int32_t w = glyph->Image->Width(), h = glyph->Image->Height();
    // The triangle is n columns deep with a 3 pixel margin. In an 11 x 11 image n is 4: the left
    // arrow has its tip in column 3 and its base in column 7, the right one the other way round.
    // The tip column is opaque only on the middle row, while the base reaches n rows above it.
    const int32_t n = std::min(w, h) - 7;
    ASSERT_GE(n, 1) << side;
    const int32_t tip = side == 0 ? 3 : w - 4;
    const int32_t base = side == 0 ? n + 3 : w - n - 4;
    EXPECT_EQ(GetImagePixelAlpha(glyph->Image, tip, h / 2), 255) << side;
    EXPECT_EQ(GetImagePixelAlpha(glyph->Image, tip, h / 2 - 1), 0) << side;
    EXPECT_EQ(GetImagePixelAlpha(glyph->Image, base, h / 2 - n), 255) << side;
    EXPECT_EQ(GetImagePixelAlpha(glyph->Image, side == 0 ? tip - 1 : tip + 1, h / 2), 0) << side;
  }

  // Text to slider, slider to text.
  edit->SetText(u"60");
  EXPECT_FLOAT_EQ(slider->Position, 0.6f);
  // Position 0.5 on a range of 0 to 100 writes "50" into the edit.
  slider->SetPositionEx(true, 0.5f);
  EXPECT_EQ(Text(), "50");

  // Without the slider range the two are not coupled.
  helper->SetRange(kFloatRangeSlider, 5, 5);
  // The empty range 5..5 has dropped the slider flag, so the new text leaves the slider at 0.5.
  edit->SetText(u"80");
  EXPECT_FLOAT_EQ(slider->Position, 0.5f);

  // Losing the focus removes the slider, so the local slider pointer must not be used after this.
  other->SetFocus();
  EXPECT_EQ(helper->Slider(), nullptr);
}

TEST_F(FloatSliderTest, HeldArrowStepsAtPressThenAfter250ThenEvery25) {
  helper->SetValue(50);
  edit->TextControl()->SetFocus();
  ASSERT_NE(helper->Slider(), nullptr);
  TFrameImage* right = helper->Arrow(1);
  EXPECT_FALSE(right->IsEnabled());
  // The arrow's middle on the root.
  TPoint origin;
  // The arrow is nested below the root, so its middle is converted before the press is sent
  // through the frame.
  right->ClientToScreen(right->Width() / 2, right->Height() / 2, origin);
  tree->Frame->MouseInput(0x10, origin.X, origin.Y, kButtonLeft, kMouseDown);
  EXPECT_EQ(Text(), "51");
  EXPECT_TRUE(right->IsEnabled());
  // The press made 51; 250 ms later comes 52, and two intervals of 25 ms make 54.
  Tick(250);
  EXPECT_EQ(Text(), "52");
  Tick(25);
  Tick(25);
  EXPECT_EQ(Text(), "54");
  // Four intervals pass within one tick, and the helper must add all four: 54 becomes 58.
  Tick(100);
  EXPECT_EQ(Text(), "58");
  tree->Frame->MouseInput(0, origin.X, origin.Y, kButtonLeft, kMouseUp);
  Tick(100);
  EXPECT_EQ(Text(), "58");
  EXPECT_FALSE(right->IsEnabled());
}

}  // namespace
}  // namespace slm

namespace slm {
namespace {

// The caption (with its hook) or the slider's parent may go before the edit, or after it: the
// helper lets go of whatever went (the sanitizer build checks that nothing is touched or left).
TEST_F(FloatSliderTest, PartsGoingInAnyOrderAreForgotten) {
  auto* caption = CreateFrameCaption(tree->Root->CreateChildFrame());
  caption->SetBounds(TRect{0, 60, 80, 80});
  auto* host = test::AddPanel(tree->Root, TRect{0, 0, 400, 200}, 0);
  TFrameEdit* second = CreateFrameEdit(host->CreateChildFrame(), nullptr);
  second->SetBounds(TRect{10, 100, 120, 0});
  TFloatEditHelper* h = AttachFloatEditToCaption(second, caption, 0, 0, true);
  // Set before the edit gets the focus, because that is when the slider is placed. Slider and edit
  // now share a parent that can be freed under both.
  h->SliderParent = host;
  second->TextControl()->SetFocus();
  ASSERT_NE(h->Slider(), nullptr);
  caption->Free();
  // The hook went with its caption, and the helper must have cleared its pointer while it lives on
  // itself.
  EXPECT_EQ(h->MouseHook(), nullptr);
  // The host takes the slider and the edit with it, the slider first.
  host->Free();
  // Runs the postponed deletions now, so that a stale pointer shows up within this test.
  FreeDeferredControls();
  // The fixture's own edit and helper must still work after the others are gone.
  edit->TextControl()->SetFocus();
  EXPECT_NE(helper->Slider(), nullptr);
}

}  // namespace
}  // namespace slm
