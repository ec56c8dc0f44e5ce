// The two message boxes of the editor's own dialogs in real host forms of the window layer: keys,
// clicks and the window's close posted while the modal run goes on, what the box holds meanwhile,
// and the choices kept in a real settings INI file.
#include "editor/controls/dialogs/MessageBoxUnit.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/controls/dialogs/BoxTestSupport.h"
#include "editor/controls/dialogs/MessageBoxExUnit.h"
#include "editor/controls/dialogs/MessageBoxForm.h"
#include "editor/controls/forms/PlacementTestSupport.h"
#include "foundation/desktop/winExtCommon.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/lists/kvIconUtils.h"

namespace slm {
namespace {

namespace p = platform;

// Every dialog icon is a red square of the size asked (32 when none is).
TImage* CheckedBoxRedIcon(const std::u16string&, int32_t, int32_t width, int32_t height) {
  // The layout test expects an icon 32 wide, which holds whether the box asks for 32 or names no
  // size.
  const int32_t w = width > 0 ? width : 32, h = height > 0 ? height : 32;
  auto* bitmap = New<TDirectBitmap>(w, h, FormatA8R8G8B8);
  bitmap->FillRect(TRect{0, 0, w, h}, 0xFFFF0000u);
  return ImageFromBitmap(bitmap, true, u"icon");
}

// What ends the box: keys and the window's close first (a box that refuses them stays open), then a
// click on a button (-1: none).
struct TCheckedBoxActs {
  bool Tick = false;  // a click on the check box, before the rest
  bool Esc = false;
  bool Close = false;
  bool Enter = false;
  // The index goes to GetButton and counts from 0 in the order of the captions: in a Yes/No box 1
  // is No.
  int32_t Click = -1;
};

// Where a control lies in its root (the form's client area).
TRect CheckedBoxRootRect(TFrameControl* control) {
  // The point is used as the control's left top corner, with its width and height added to it, so
  // the two zeros matter: without them ClickOn elsewhere takes the helper's answer as a centre.
  const TPoint at = test::CentreInRoot(control, 0, 0);
  return TRect{at.X, at.Y, at.X + control->Width(), at.Y + control->Height()};
}

// What the open box shows.
struct TCheckedBoxSeen {
  // Stays false when the step never ran or found no message box. The tests assert it before they
  // use the rest, since Lines.front() on an empty list would be undefined.
  bool Shown = false;
  std::vector<std::u16string> Captions;
  std::vector<TRect> Buttons;
  // Indexes into Captions and Buttons, -1 when no button has the property. Should several buttons
  // have it, the last one is kept.
  int32_t Default = -1, Cancel = -1, Focused = -1;
  TRect Icon, Check;
  // One rectangle for each line of text. The layout tests join the first and the last into the
  // rectangle of the whole label.
  std::vector<TRect> Lines;
  int32_t ClientWidth = 0, ClientHeight = 0;
  TRect Row;
};

// Each test gets recorded host forms, through which Run finds the open box, and the red icon
// loader. Both are global state, so they are set up for each test and put back after it.
class MessageBoxes : public test::DialogsTest {
 protected:
  void SetUp() override {
    test::DialogsTest::SetUp();
    mRecord = std::make_unique<test::TRecordHostForms>();
    // The loader is a global function pointer; it is saved before it is replaced, or TearDown
    // would have nothing to restore.
    mPreviousIcons = LoadIconImage;
    LoadIconImage = &CheckedBoxRedIcon;
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp, with the base fixture last because the recorder was
    // made on top of it.
    LoadIconImage = mPreviousIcons;
    mRecord.reset();
    test::DialogsTest::TearDown();
  }

  // Runs the call; while the box is open its look is taken and the acts are posted.
  TCheckedBoxSeen Run(const TCheckedBoxActs& acts, const std::function<void()>& call) {
    // Filled by reference from inside the modal run: the call below does not return until the box
    // has closed, so the step is the one place where the open box can be read.
    TCheckedBoxSeen seen;
    test::TWhileOpen step(app, [&] {
      auto* box = dynamic_cast<TMessageBoxForm*>(test::gHostForms.Made);
      // A failed assertion here leaves just this lambda, not the test; Shown then stays false and
      // the caller's own assertion stops the test.
      ASSERT_NE(box, nullptr);
      TFormServices* services = test::gHostForms.Services;
      seen.Shown = true;
      for (int32_t i = 0; i < box->ButtonCount(); ++i) {
        TFrameButton* b = box->GetButton(i);
        seen.Captions.push_back(b->Caption()->Text);
        seen.Buttons.push_back(CheckedBoxRootRect(b));
        if (b->IsDefault()) seen.Default = i;
        if (b->IsCancel()) seen.Cancel = i;
        if (b->Focused()) seen.Focused = i;
      }
      seen.Icon = CheckedBoxRootRect(box->IconImage());
      if (box->CheckBox()) seen.Check = CheckedBoxRootRect(box->CheckBox());
      for (TFrameCaption* line : box->TextLines()) seen.Lines.push_back(CheckedBoxRootRect(line));
      seen.ClientWidth = box->HostControl()->Width();
      seen.ClientHeight = box->HostControl()->Height();
      seen.Row = CheckedBoxRootRect(box->ButtonsPanel());
      // The acts are posted, not carried out here, so everything read above shows the box before
      // any input. Their order matters: the tick must come before whatever ends the box, and Esc
      // and the close before the click. For Yes/No with Esc, close and a click on 1, the answer
      // kIdNo shows that the first two were refused, because otherwise the box would have ended
      // before the click.
      if (acts.Tick) test::PostClick(services, box->CheckBox());
      if (acts.Esc) test::PostKey(services, p::VK_ESCAPE);
      if (acts.Close) p::PostMessage(test::FormWindow(services), p::WM_CLOSE, 0, 0);
      if (acts.Enter) test::PostKey(services, p::VK_RETURN);
      if (acts.Click >= 0) test::PostClick(services, box->GetButton(acts.Click));
    });
    // The step has to exist before this call, since nothing after it runs while the box is open.
    call();
    EXPECT_EQ(ScreenFormCount(), 0) << "the host form outlived the call";
    return seen;
  }

  std::unique_ptr<test::TRecordHostForms> mRecord;
  TLoadIconImageFunc mPreviousIcons = nullptr;
};

TEST_F(MessageBoxes, TheCheckedBoxAnswersByItsButtonSetAndRefusesToBeCancelledWhereItHasNoCancel) {
  struct Case {
    const char* Name;
    uint32_t Flags;
    TCheckedBoxActs Acts;
    std::vector<std::u16string> Captions;
    int32_t Default, Cancel;  // -1: none
    int32_t Answer;
  };
  // The lowest hex digit of the flags picks the button set, the next one the icon, and the third
  // the default button, counted from 0. So 0x104 is Yes/No with the second button as default, and
  // Enter answers No; 0x201 asks for the third of two buttons, which leaves no default, while Esc
  // still presses Cancel.
  const Case cases[] = {
      {"OK: Esc answers 1", 0x00, {.Esc = true}, {u"OK"}, 0, 0, kIdOk},
      {"OK: the title bar's close answers 1", 0x40, {.Close = true}, {u"OK"}, 0, 0, kIdOk},
      {"OK/Cancel: Esc presses Cancel", 0x21, {.Esc = true}, {u"OK", u"Cancel"}, 0, 1, kIdCancel},
      {"OK/Cancel: Enter presses OK", 0x21, {.Enter = true}, {u"OK", u"Cancel"}, 0, 1, kIdOk},
      {"Abort/Retry/Ignore: Esc and close refused", 0x12, {.Esc = true, .Close = true, .Click = 2},
       {u"Abort", u"Retry", u"Ignore"}, 0, -1, kIdIgnore},
      {"Yes/No/Cancel: closing answers Cancel", 0x33, {.Close = true}, {u"Yes", u"No", u"Cancel"}, 0, 2, kIdCancel},
      {"Yes/No: Esc and close refused, No clicked", 0x04, {.Esc = true, .Close = true, .Click = 1}, {u"Yes", u"No"}, 0,
       -1, kIdNo},
      {"Yes/No, default bits 0x100: Enter presses No", 0x104, {.Enter = true}, {u"Yes", u"No"}, 1, -1, kIdNo},
      {"Retry/Cancel, default bits 0x100", 0x105, {.Click = 0}, {u"Retry", u"Cancel"}, 1, 1, kIdRetry},
      {"a default beyond the set: no default", 0x201, {.Esc = true}, {u"OK", u"Cancel"}, -1, 1, kIdCancel},
  };
  for (const Case& c : cases) {
    // Starts ticked and no case clicks the check box, so the value must come back true, also from
    // a box that was cancelled.
    bool checked = true;
    int32_t answer = 0;
    const TCheckedBoxSeen seen = Run(c.Acts, [&] {
      answer = ShowCheckedMessageBox(nullptr, u"Remove every slide?", u"Photavia", u"Do not ask again", c.Flags,
                                     checked);
    });
    ASSERT_TRUE(seen.Shown) << c.Name;
    EXPECT_EQ(seen.Captions, c.Captions) << c.Name;
    EXPECT_EQ(seen.Default, c.Default) << c.Name;
    EXPECT_EQ(seen.Cancel, c.Cancel) << c.Name;
    // Where the flags name no existing button, the focus is left unchecked.
    if (c.Default >= 0) {
      EXPECT_EQ(seen.Focused, c.Default) << c.Name << ": the default button has the focus";
    }
    EXPECT_EQ(answer, c.Answer) << c.Name;
    EXPECT_TRUE(checked) << c.Name << ": the check box kept the state it was given";
  }
}

TEST_F(MessageBoxes, TheCheckedBoxLaysOutItsPartsAtTheirDistances) {
  struct Case {
    const char* Name;
    uint32_t Flags;
    std::u16string Text;
  };
  const std::u16string longText =
      u"The slides of this project will all be removed from the slide list, together with their transitions, "
      u"captions and sound clips; the pictures and sound files themselves stay where they are on the disk.";
  // The second hex digit decides whether an icon is expected: 0x21, 0x31 and 0x40 have one, 0x03
  // has none.
  const Case cases[] = {
      {"question icon, one line", 0x21, u"Remove every slide?"},
      {"no icon, three buttons", 0x03, u"Save the project?"},
      {"long text wraps", 0x31, longText},
      {"two lines by breaks", 0x40, u"First line\r\nSecond line"},
  };
  for (const Case& c : cases) {
    bool checked = false;
    // Esc ends each of these boxes, as each set has a button that answers it; the click is posted
    // behind it, and the answer is not looked at.
    const TCheckedBoxSeen seen = Run({.Esc = true, .Click = 0}, [&] {
      ShowCheckedMessageBox(nullptr, c.Text, u"Photavia", u"Do not ask again", c.Flags, checked);
    });
    ASSERT_TRUE(seen.Shown) << c.Name;
    ASSERT_FALSE(seen.Lines.empty()) << c.Name;
    const bool icon = (c.Flags & 0xF0) != 0;
    const TRect& first = seen.Lines.front();
    const TRect label{first.Left, first.Top, first.Right, seen.Lines.back().Bottom};
    // The text wraps at half the screen's width, or at the check box's width if that is larger: on
    // a screen 1920 wide the label is 960 wide unless the check box needs more.
    const int32_t wrap = std::max(p::GetSystemMetrics(p::SM_CXSCREEN) / 2, seen.Check.Right - seen.Check.Left);
    EXPECT_EQ(label.Right - label.Left, wrap) << c.Name << ": the label is as wide as the wrap width";
    if (icon) {
      EXPECT_EQ(seen.Icon.Left, 16) << c.Name;
      EXPECT_EQ(seen.Icon.Top, 16) << c.Name;
      EXPECT_EQ(seen.Icon.Right - seen.Icon.Left, 32) << c.Name;
      EXPECT_EQ(label.Left, seen.Icon.Right + 16) << c.Name;
      const int32_t height = label.Bottom - label.Top;
      // A label lower than the icon is centred on it: at a height of 20 its top is (32 - 20) / 2 +
      // 16 = 22. From 32 upwards it starts at 16, level with the icon.
      EXPECT_EQ(label.Top, height < 32 ? (32 - height) / 2 + 16 : 16) << c.Name;
    } else {
      EXPECT_EQ(seen.Icon.Right - seen.Icon.Left, 0) << c.Name;
      EXPECT_EQ(label.Left, 16) << c.Name;
      EXPECT_EQ(label.Top, 16) << c.Name;
    }
    if (c.Text == longText) {
      EXPECT_GT(seen.Lines.size(), 1u) << c.Name;
    }
    // A carriage return with its line feed must count as one break; counted as two they would give
    // a third line.
    if (c.Text.find(u'\n') != std::u16string::npos) {
      EXPECT_EQ(seen.Lines.size(), 2u) << c.Name;
    }
    EXPECT_EQ(seen.Check.Left, label.Left) << c.Name;
    EXPECT_EQ(seen.Check.Top, label.Bottom + 16) << c.Name;
    // The check box starts at the label's left and is no wider than it, so with the checks above
    // holding, the label's right edge plus 16 decides the width.
    EXPECT_EQ(seen.ClientWidth, std::max(seen.Check.Right, label.Right + 16)) << c.Name;
    EXPECT_EQ(seen.Row.Top, seen.Check.Bottom + 8) << c.Name;
    // A button of 25 with 8 above and 8 below, 41 in all.
    EXPECT_EQ(seen.Row.Bottom - seen.Row.Top, 25 + 16) << c.Name;
    EXPECT_EQ(seen.ClientHeight, seen.Row.Bottom) << c.Name;
    const int32_t n = static_cast<int32_t>(seen.Buttons.size());
    for (int32_t i = 0; i < n; ++i) {
      const TRect& b = seen.Buttons[static_cast<size_t>(i)];
      // The buttons are packed against the right edge with 8 left free behind the last. In a
      // client area 400 wide, two buttons start at 400 - 166 = 234 and 400 - 83 = 317, and the
      // second ends at 392.
      EXPECT_EQ(b.Left, seen.ClientWidth - (n - i) * (8 + 75)) << c.Name << ", button " << i;
      EXPECT_EQ(b.Top, seen.Row.Top + 8) << c.Name << ", button " << i;
      EXPECT_EQ(b.Right - b.Left, 75) << c.Name << ", button " << i;
      EXPECT_EQ(b.Bottom - b.Top, 25) << c.Name << ", button " << i;
    }
  }
}

TEST_F(MessageBoxes, ACheckedChoiceIsKeptInTheSettingsFileAndAnswersWithoutABoxNextTime) {
  struct Case {
    const char* Name;
    uint32_t Flags;
    TCheckedBoxActs Acts;
    int32_t Answer;
    const char* Checked;  // what the file keeps ("<none>": nothing)
    const char* Result;
  };
  // A choice is kept only when the box is ticked and not cancelled. The kept result is the
  // button's answer code, 1 for OK and 7 for No, not its index.
  const Case cases[] = {
      {"ticked, OK", 0x21, {.Tick = true, .Click = 0}, kIdOk, "1", "1"},
      {"ticked, No", 0x24, {.Tick = true, .Click = 1}, kIdNo, "1", "7"},
      {"ticked, Cancel stores nothing", 0x21, {.Tick = true, .Click = 1}, kIdCancel, "<none>", "<none>"},
      {"ticked, Esc stores nothing", 0x21, {.Tick = true, .Esc = true}, kIdCancel, "<none>", "<none>"},
      {"not ticked, OK stores nothing", 0x21, {.Click = 0}, kIdOk, "<none>", "<none>"},
  };
  for (const Case& c : cases) {
    // Each case needs settings of its own: all use the same name, so an answer kept by the first
    // case would let the second return without a box.
    test::TIniSettingsFile settings;
    int32_t answer = 0;
    const TCheckedBoxSeen seen = Run(c.Acts, [&] {
      answer = MessageBoxChecked(nullptr, u"Remove every slide?", u"Photavia", "ClearAllSlides", c.Flags);
    });
    ASSERT_TRUE(seen.Shown) << c.Name;
    EXPECT_EQ(answer, c.Answer) << c.Name;
    // Saved and opened again, so that the values compared below come from the file and not from
    // memory.
    ASSERT_TRUE(settings.Save()) << c.Name;
    ASSERT_TRUE(settings.Reopen()) << c.Name;
    EXPECT_EQ(settings.Get("MessageBoxChecked", "Checked_ClearAllSlides"), c.Checked) << c.Name;
    EXPECT_EQ(settings.Get("MessageBoxChecked", "Result_ClearAllSlides"), c.Result) << c.Name;
    // Cases that kept nothing stop here, because another call would open a box and no step is
    // waiting to close it.
    if (std::string(c.Checked) != "1") continue;
    // The next call, from the file as the next start reads it: no box, the kept answer.
    test::gHostForms.Made = nullptr;
    EXPECT_EQ(MessageBoxChecked(nullptr, u"Remove every slide?", u"Photavia", "ClearAllSlides", c.Flags), c.Answer)
        << c.Name;
    EXPECT_EQ(test::gHostForms.Made, nullptr) << c.Name << ": a box was shown";
  }
}

TEST_F(MessageBoxes, AKeptNameAnswersItsResultOrOneWithoutAnyWindow) {
  struct Case {
    const char* Name;
    int32_t Checked;
    int32_t Result;  // -1: no key
    int32_t Answer;
  };
  // A tick without a result answers 1, and 5 counts as ticked just as 1 does.
  const Case cases[] = {{"kept No", 1, 7, 7}, {"kept without result", 1, -1, 1}, {"any non-zero tick", 5, 2, 2}};
  for (const Case& c : cases) {
    test::TIniSettingsFile settings;
    settings.Set("MessageBoxChecked", "Checked_ReSaveOldProjectFile", c.Checked);
    // For -1 the key is left out altogether, which is what brings the fallback answer of 1.
    if (c.Result >= 0) settings.Set("MessageBoxChecked", "Result_ReSaveOldProjectFile", c.Result);
    test::gHostForms.Made = nullptr;
    // 33 is 0x21, the OK/Cancel set, yet a kept 7 comes back as it is: the stored result is not
    // matched against the buttons of the set.
    EXPECT_EQ(MessageBoxChecked(nullptr, u"Save in the new format?", u"Photavia", "ReSaveOldProjectFile", 33),
              c.Answer)
        << c.Name;
    EXPECT_EQ(test::gHostForms.Made, nullptr) << c.Name << ": a box was shown";
    EXPECT_EQ(ScreenFormCount(), 0) << c.Name;
  }
}

TEST_F(MessageBoxes, TheNamedButtonsBoxAnswersAnIndexAndOnlyAValidCancelIndexLetsItClose) {
  struct Case {
    const char* Name;
    std::vector<std::u16string> Buttons;
    int32_t Default, Cancel;
    TCheckedBoxActs Acts;
    // What the box should show, as against the indexes passed in: a cancel index outside the list
    // shows as -1.
    int32_t FocusedShown, CancelShown;
    int32_t Answer;
  };
  // With two buttons, cancel index 2 is past the end and counts as none, so the close is refused
  // and the click on the first button answers 0.
  const Case cases[] = {
      {"Esc presses the cancel button", {u"Replace", u"Keep both", u"Cancel"}, 0, 2, {.Esc = true}, 0, 2, 2},
      {"the title bar's close answers the cancel index", {u"Replace", u"Cancel"}, 0, 1, {.Close = true}, 0, 1, 1},
      {"Enter presses the default", {u"Replace", u"Cancel"}, 1, 0, {.Enter = true}, 1, 0, 1},
      {"cancel index -1: Esc and close refused", {u"A", u"B"}, 0, -1, {.Esc = true, .Close = true, .Click = 1}, 0,
       -1, 1},
      {"cancel index past the end: refused too", {u"A", u"B"}, 1, 2, {.Close = true, .Click = 0}, 1, -1, 0},
  };
  for (const Case& c : cases) {
    // Neither an index nor the -1 for none, so an answer that was never assigned shows up.
    int32_t answer = -5;
    const TCheckedBoxSeen seen = Run(c.Acts, [&] {
      answer = MessageBoxEx(nullptr, u"A style of that name exists.", u"Photavia", c.Buttons, c.Default, c.Cancel, 2);
    });
    ASSERT_TRUE(seen.Shown) << c.Name;
    EXPECT_EQ(seen.Captions, c.Buttons) << c.Name;
    EXPECT_EQ(seen.Focused, c.FocusedShown) << c.Name;
    EXPECT_EQ(seen.Cancel, c.CancelShown) << c.Name;
    EXPECT_EQ(answer, c.Answer) << c.Name;
  }
}

TEST_F(MessageBoxes, TheNamedButtonsBoxWidensLongCaptionsAndRightAlignsItsRow) {
  struct Case {
    const char* Name;
    int32_t Icon;
    std::vector<std::u16string> Buttons;
  };
  const Case cases[] = {
      {"question icon, short captions", 2, {u"Yes", u"No"}},
      {"no icon, a long caption", 0, {u"Replace the style in the user's storage", u"Cancel"}},
      {"kind 9 shows no icon", 9, {u"OK"}},
      {"warning, one button", 5, {u"Continue"}},
  };
  for (const Case& c : cases) {
    // The cancel index is -1, so the click on the first button is what ends the box.
    const TCheckedBoxSeen seen = Run({.Click = 0}, [&] {
      MessageBoxEx(nullptr, u"A style of that name exists.", u"Photavia", c.Buttons, 0, -1, c.Icon);
    });
    ASSERT_TRUE(seen.Shown) << c.Name;
    // Kinds 1 to 7 have an icon; 0 and 9 stand for the values on either side of that range.
    const bool icon = c.Icon >= 1 && c.Icon <= 7;
    const TRect label{seen.Lines.front().Left, seen.Lines.front().Top, seen.Lines.front().Right,
                      seen.Lines.back().Bottom};
    if (icon) {
      EXPECT_EQ(seen.Icon.Left, 24) << c.Name;
      EXPECT_EQ(seen.Icon.Top, 24) << c.Name;
      EXPECT_EQ(label.Left, seen.Icon.Right + 16) << c.Name;
      // The lower of text and icon pushes the row down. With an icon from 24 to 56 and a label
      // ending at 50, the row starts at max(62, 79) = 79.
      EXPECT_EQ(seen.Row.Top, std::max(label.Bottom + 12, seen.Icon.Bottom + 23)) << c.Name;
    } else {
      EXPECT_EQ(seen.Icon.Right - seen.Icon.Left, 0) << c.Name;
      EXPECT_EQ(label.Left, 16) << c.Name;
      EXPECT_EQ(label.Top, 16) << c.Name;
      EXPECT_EQ(seen.Row.Top, label.Bottom + 8) << c.Name;
    }
    // A button of 27 with 12 above and 12 below, 51 in all.
    EXPECT_EQ(seen.Row.Bottom - seen.Row.Top, 24 + 27) << c.Name;
    EXPECT_EQ(seen.ClientHeight, seen.Row.Bottom) << c.Name;
    // Only a lower bound, since a row of wide buttons may need more room than the text.
    EXPECT_GE(seen.ClientWidth, label.Right + 16) << c.Name;
    // Right to left from 10 pixels inside the right edge, 8 apart, 12 below the row's top.
    int32_t x = seen.ClientWidth - 10;
    // The index is unsigned, so it is tested before it is decremented: the loop runs from the last
    // button down to 0 and ends without wrapping round.
    for (size_t i = seen.Buttons.size(); i-- > 0;) {
      const TRect& b = seen.Buttons[i];
      EXPECT_EQ(b.Right, x) << c.Name << ", button " << i;
      EXPECT_EQ(b.Top, seen.Row.Top + 12) << c.Name << ", button " << i;
      EXPECT_EQ(b.Bottom - b.Top, 27) << c.Name << ", button " << i;
      EXPECT_GE(b.Right - b.Left, 88) << c.Name << ", button " << i;
      // 88 is the least width of a button. The 39 characters of the long caption pass this limit,
      // and its button must be wider than that.
      if (c.Buttons[i].size() > 20) {
        EXPECT_GT(b.Right - b.Left, 88) << c.Name << ": a long caption widens its button";
      }
      // The next button to the left must end 8 before this one begins, so a widened button shifts
      // those before it.
      x = b.Left - 8;
    }
  }
}

TEST_F(MessageBoxes, WithoutHostFormsNothingShowsAndTheCloseAnswersCome) {
  // The factory is global; the fixture's own is kept here and put back at the end, before TearDown
  // runs.
  const THostFormFactory previous = SetHostFormFactory(nullptr);
  bool checked = false;
  // With no form to show, each call answers at once: the sets with a closing button give that
  // button's answer, and 0x104, which has no Cancel, gives No, its default and last button.
  // MessageBoxEx gives its cancel index, 1.
  EXPECT_EQ(ShowCheckedMessageBox(nullptr, u"x", u"y", u"z", 0x21, checked), kIdCancel);
  EXPECT_EQ(ShowCheckedMessageBox(nullptr, u"x", u"y", u"z", 0x00, checked), kIdOk);
  EXPECT_EQ(ShowCheckedMessageBox(nullptr, u"x", u"y", u"z", 0x104, checked), kIdNo);
  EXPECT_EQ(MessageBoxEx(nullptr, u"x", u"y", {u"A", u"B"}, 0, 1, 0), 1);
  EXPECT_EQ(ScreenFormCount(), 0);
  SetHostFormFactory(previous);
}

TEST(MessageBoxCheckedSets, AnUnknownButtonSetIsAnAssertion) {
  bool checked = false;
  try {
    // Sets 0 to 5 are used above; 6 is the first value past them and must throw, so the next line
    // is reached only if the call returned.
    ShowCheckedMessageBox(nullptr, u"x", u"y", u"z", 0x06, checked);
    ADD_FAILURE() << "set 6 was taken";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("Неизвестный набор кнопок"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace slm
