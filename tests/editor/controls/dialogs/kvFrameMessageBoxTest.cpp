// The frame message box in real host forms of the window layer: keys, clicks and the window's close
// posted while its modal run goes on, and what the box holds at that moment.
#include "editor/controls/dialogs/kvFrameMessageBox.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/controls/dialogs/BoxTestSupport.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/desktop/winExtCommon.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/kvBitmap.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/lists/kvIconUtils.h"

namespace slm {
namespace {

namespace p = platform;

// Checks the message box from its parts up: the cutting of its text, the loading of its icons and
// then the open box. Both fixtures put FakeIconImage into the global LoadIconImage and restore the
// earlier loader afterwards; the gIcon globals carry the requests out of the fake and the picture
// size into it. Tests of the open box go through Show, which calls the blocking FrameMessageDlg,
// lets a look function read the box and then posts the act that ends it. Since the box is gone
// when Show returns, Look copies texts and rectangles into a TSeen for the checks.
TEST(MessageLinePieces, TheTextIsCutAtEachCarriageReturn) {
  struct Case {
    const char* Name;
    std::u16string Text;
    std::vector<std::u16string> Pieces;
  };
  // A text with n carriage returns gives n + 1 pieces, empty ones included. Only the carriage
  // return is removed, so the line feed of a CR LF pair opens the next piece.
  const Case cases[] = {
      {"no carriage return", u"one line", {u"one line"}},
      {"empty", u"", {u""}},
      {"two lines", u"A\rB", {u"A", u"B"}},
      {"CR LF keeps the line feed", u"A\r\nB\r\nC", {u"A", u"\nB", u"\nC"}},
      {"a line feed alone breaks nothing", u"A\nB", {u"A\nB"}},
      {"two carriage returns leave an empty line", u"A\r\rB", {u"A", u"", u"B"}},
      {"a closing carriage return adds an empty line", u"A\r", {u"A", u""}},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageLinePieces(c.Text), c.Pieces) << c.Name;
}

// The locations asked of the icon loader, and an image of the size asked (none for "missing").
std::vector<std::u16string> gIconRequests;
// Entry i belongs to the location at index i of gIconRequests.
std::vector<TPoint> gIconSizes;
// Set to another size than the one asked, it lets a test tell the picture's own size from the size
// kept in the record.
int32_t gIconImageSize = 0;  // 0: the size asked

TImage* FakeIconImage(const std::u16string& location, int32_t, int32_t width, int32_t height) {
  // Recorded before the test for "missing", so that failed loads are counted too.
  gIconRequests.push_back(location);
  gIconSizes.push_back(TPoint{width, height});
  if (location.find(u"missing") != std::u16string::npos) return nullptr;
  // With gIconImageSize at 48 and 32 asked, the picture is 48 x 48; at 0 it is 32 x 32.
  const int32_t w = gIconImageSize > 0 ? gIconImageSize : width;
  const int32_t h = gIconImageSize > 0 ? gIconImageSize : height;
  auto* bitmap = New<TDirectBitmap>(w, h, FormatA8R8G8B8);
  bitmap->FillRect(TRect{0, 0, w, h}, 0xFFC00000u);
  return ImageFromBitmap(bitmap, true, u"icon");
}

class IconLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must be read before the next line overwrites the global, or TearDown would put the fake
    // back.
    mPrevious = LoadIconImage;
    LoadIconImage = &FakeIconImage;
    gIconRequests.clear();
    gIconSizes.clear();
    gIconImageSize = 0;
  }
  void TearDown() override { LoadIconImage = mPrevious; }
  TLoadIconImageFunc mPrevious = nullptr;
};

TEST_F(IconLoader, EachKindLoadsItsShellIconAtTheDefaultSize) {
  // 32 pixels at 96 per inch, scaled in whole numbers: 40 at 120 and 48 at 144. The multiplication
  // comes first, since 120 / 96 alone would already be cut to 1.
  const int32_t size = ScreenPixelsPerInch() * 32 / 96;
  struct Case {
    TDlgIconType Kind;
    const char16_t* Location;
  };
  const Case cases[] = {
      {kDlgIconError, u"%SystemRoot%\\system32\\imageres.dll,-98"},
      {kDlgIconWarning, u"%SystemRoot%\\system32\\imageres.dll,-84"},
      {kDlgIconQuestion, u"%SystemRoot%\\system32\\imageres.dll,-99"},
      {kDlgIconInformation, u"%SystemRoot%\\system32\\imageres.dll,-81"},
  };
  for (const Case& c : cases) {
    // Cleared for each kind, so that the count of one request below speaks of this call alone.
    gIconRequests.clear();
    gIconSizes.clear();
    // The loader's own picture size does not matter: the record keeps the default size.
    gIconImageSize = 48;
    const TDialogIcon icon = GetDialogIconImage(c.Kind);
    ASSERT_EQ(gIconRequests.size(), 1u) << int(c.Kind);
    EXPECT_EQ(gIconRequests[0], c.Location) << int(c.Kind);
    EXPECT_EQ(gIconSizes[0].X, size) << int(c.Kind);
    EXPECT_EQ(gIconSizes[0].Y, size) << int(c.Kind);
    ASSERT_TRUE(icon.Image) << int(c.Kind);
    EXPECT_EQ(icon.Width, size) << int(c.Kind);
    EXPECT_EQ(icon.Height, size) << int(c.Kind);
  }
  // Emptied once more, or the requests of the last kind would still be there when kind 0 is
  // checked.
  gIconRequests.clear();
  const TDialogIcon none = GetDialogIconImage(kDlgIconNone);
  EXPECT_FALSE(none.Image);
  EXPECT_EQ(none.Width, 0);
  EXPECT_EQ(none.Height, 0);
  EXPECT_TRUE(gIconRequests.empty()) << "kind 0 loads nothing";
  // An unknown kind has to throw rather than give an empty icon. The failure line is reached only
  // if the call returns, and the message is checked so that some other exception does not pass for
  // this one.
  try {
    GetDialogIconImage(5);
    ADD_FAILURE() << "kind 5 was taken";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("Unknown TDlgIconType"), std::string::npos) << e.what();
  }
}

TEST_F(IconLoader, AnIconThatCannotBeLoadedLeavesTheRecordEmpty) {
  TIconImageInfo info;
  // The location contains "missing", for which the fake returns null; the record must then hold no
  // picture and no size.
  LoadDialogIcon(u"missing.dll,-1", 0, 0, info);
  EXPECT_EQ(info.Image, nullptr);
  EXPECT_EQ(info.Width, 0);
  EXPECT_EQ(info.Height, 0);
  // Without any loader (no platform icon unit) neither.
  LoadIconImage = mPrevious;
  const TDialogIcon icon = GetDialogIconImage(kDlgIconError);
  EXPECT_FALSE(icon.Image);
  EXPECT_EQ(icon.Width, 0);
  EXPECT_EQ(icon.Height, 0);
}

// The control's rectangle in the form's client coordinates.
TRect RectInRoot(TFrameControl* control) {
  // The point for offset 0, 0 serves as the top left corner and the control's size leads to the
  // opposite one: a button of 75 x 25 at (10, 80) gives (10, 80, 85, 105).
  const TPoint at = test::CentreInRoot(control, 0, 0);
  return TRect{at.X, at.Y, at.X + control->Width(), at.Y + control->Height()};
}

// What a user does to the open box.
enum class TAct { Esc, Enter, Close, Click0, Click1, Click2 };

class FrameMessageBox : public test::DialogsTest {
 protected:
  // The base fixture is set up first and the recorder and the fake loader on top of it.
  void SetUp() override {
    test::DialogsTest::SetUp();
    mRecord = std::make_unique<test::TRecordHostForms>();
    mPreviousIcons = LoadIconImage;
    LoadIconImage = &FakeIconImage;
    gIconImageSize = 0;
  }
  // Undoes SetUp in reverse order, so the recorder goes while what the base fixture set up still
  // stands.
  void TearDown() override {
    LoadIconImage = mPreviousIcons;
    mRecord.reset();
    test::DialogsTest::TearDown();
  }

  // Shows the box; look runs while it is open, then act ends it.
  int32_t Show(const std::u16string& text, const std::vector<std::u16string>& buttons, const TDialogIcon& icon,
               int32_t defaultIndex, int32_t cancelIndex, TAct act,
               const std::function<void(TFrameMessageBox* box)>& look = nullptr) {
    // Tells a box that was shown from a call that merely returned a number. Without it a test
    // whose look function did not run could still get the answer it expects.
    bool looked = false;
    test::TWhileOpen step(app, [&] {
      auto* box = dynamic_cast<TFrameMessageBox*>(test::gHostForms.Made);
      ASSERT_NE(box, nullptr);
      TFormServices* services = test::gHostForms.Services;
      EXPECT_EQ(test::gHostForms.Kind, kHostDialog);
      looked = true;
      // Runs before the act is posted, so look sees the box as it opened.
      if (look) look(box);
      switch (act) {
        case TAct::Esc: test::PostKey(services, p::VK_ESCAPE); break;
        case TAct::Enter: test::PostKey(services, p::VK_RETURN); break;
        case TAct::Close: p::PostMessage(test::FormWindow(services), p::WM_CLOSE, 0, 0); break;
        // The click acts are the last values of TAct and follow one another, so the distance from
        // Click0 is the button's index: Click2 gives 2. An act added after them or between them
        // would be taken for a click.
        default: test::PostClick(services, box->GetButton(static_cast<int32_t>(act) - int32_t(TAct::Click0))); break;
      }
    });
    // Returns once the posted act has ended the box, so the step above must already exist here.
    const int32_t result = FrameMessageDlg(nullptr, text, u"Photavia", buttons, icon, defaultIndex, cancelIndex);
    EXPECT_TRUE(looked) << "the box was not shown";
    EXPECT_EQ(ScreenFormCount(), 0) << "the host form outlived the call";
    return result;
  }

  std::unique_ptr<test::TRecordHostForms> mRecord;
  TLoadIconImageFunc mPreviousIcons = nullptr;
};

std::vector<std::u16string> Captions(TFrameMessageBox* box) {
  std::vector<std::u16string> captions;
  for (int32_t i = 0; i < box->ButtonCount(); ++i) captions.push_back(box->GetButton(i)->Caption()->Text);
  return captions;
}

// Separates the two roles from the answer. Esc works through the cancel button, whereas closing
// the window returns the cancel index as it was passed, even when no button has that index.
TEST_F(FrameMessageBox, ButtonsTakeTheirRolesAndTheAnswerFollowsHowTheBoxEnds) {
  struct Case {
    const char* Name;
    std::vector<std::u16string> Buttons;
    int32_t Default, Cancel;
    std::vector<std::u16string> Shown;
    // What the buttons report themselves, which can differ from the indexes passed in.
    int32_t DefaultShown, CancelShown;  // -1: none
    TAct Act;
    int32_t Answer;
  };
  // A lone button with default 0 and cancel 1 shows the difference: Esc presses it and answers 0,
  // the close answers 1. Where both indexes are 1, the button is the default only, so no cancel
  // button is shown.
  const Case cases[] = {
      {"no buttons: Ok, default and cancel", {}, 0, 1, {u"Ok"}, 0, 0, TAct::Esc, 0},
      {"no buttons, default 1: Ok is only the cancel button", {}, 1, 1, {u"Ok"}, -1, 0, TAct::Esc, 0},
      {"one button, Esc presses it", {u"OK"}, 0, 1, {u"OK"}, 0, 0, TAct::Esc, 0},
      {"one button, the title-bar close answers the cancel index", {u"OK"}, 0, 1, {u"OK"}, 0, 0, TAct::Close, 1},
      {"default equal to cancel: not the cancel button", {u"Yes", u"No"}, 1, 1, {u"Yes", u"No"}, 1, -1, TAct::Enter, 1},
      {"default equal to cancel: Esc does nothing, closing answers it", {u"Yes", u"No"}, 1, 1, {u"Yes", u"No"}, 1, -1,
       TAct::Close, 1},
      {"every ampersand goes", {u"&Save", u"Do&n't s&ave", u"Cancel"}, 0, 2, {u"Save", u"Don't save", u"Cancel"}, 0, 2,
       TAct::Click1, 1},
      {"Esc presses the cancel button", {u"&Save", u"Do&n't s&ave", u"Cancel"}, 0, 2,
       {u"Save", u"Don't save", u"Cancel"}, 0, 2, TAct::Esc, 2},
      {"a cancel index outside the buttons: closing answers it", {u"A", u"B"}, 0, -1, {u"A", u"B"}, 0, -1, TAct::Close,
       -1},
  };
  for (const Case& c : cases) {
    std::vector<std::u16string> shown;
    // -2 is neither an index nor the -1 for none, so values left unset by a look function that did
    // not run match no case.
    int32_t defaultShown = -2, cancelShown = -2, focused = -2;
    const int32_t answer = Show(u"Save the project?", c.Buttons, TDialogIcon(), c.Default, c.Cancel, c.Act,
                                [&](TFrameMessageBox* box) {
                                  shown = Captions(box);
                                  defaultShown = cancelShown = focused = -1;
                                  for (int32_t i = 0; i < box->ButtonCount(); ++i) {
                                    if (box->GetButton(i)->IsDefault()) defaultShown = i;
                                    if (box->GetButton(i)->IsCancel()) cancelShown = i;
                                    if (box->GetButton(i)->Focused()) focused = i;
                                  }
                                  // No button has been pressed yet, so the result is still -1.
                                  EXPECT_EQ(box->ResultIndex, -1) << c.Name;
                                });
    EXPECT_EQ(shown, c.Shown) << c.Name;
    EXPECT_EQ(defaultShown, c.DefaultShown) << c.Name;
    EXPECT_EQ(cancelShown, c.CancelShown) << c.Name;
    // Without a default button nothing is claimed about the focus.
    if (c.DefaultShown >= 0) {
      EXPECT_EQ(focused, c.DefaultShown) << c.Name << ": the default button has the focus";
    }
    EXPECT_EQ(answer, c.Answer) << c.Name;
  }
}

// What the open box shows: its lines, their widths and the box's size.
struct TSeen {
  std::vector<std::u16string> Lines;
  std::vector<TRect> LineRects;
  int32_t Width = 0, Height = 0, ClientWidth = 0;
  // The box's own scaling of the two width limits, fetched while it is open because Scale cannot
  // be asked of it afterwards.
  int32_t Scale250 = 0, Scale420 = 0;
  TRect Icon;
  std::vector<TRect> ButtonRects;
};

// Copies everything by value, as the controls do not outlast the call of Show. Lines and icon give
// their own bounds, while the buttons are converted to the form's client coordinates, which lets
// them be compared with the box's edges.
TSeen Look(TFrameMessageBox* box) {
  TSeen seen;
  for (TFrameCaption* line : box->TextLines()) {
    seen.Lines.push_back(line->Text);
    TRect r;
    line->GetBoundsRect(r);
    seen.LineRects.push_back(r);
  }
  seen.Width = box->Width();
  seen.Height = box->Height();
  seen.ClientWidth = box->HostControl()->Width();
  seen.Scale250 = box->Scale(250);
  seen.Scale420 = box->Scale(420);
  box->IconImage()->GetBoundsRect(seen.Icon);
  for (int32_t i = 0; i < box->ButtonCount(); ++i) seen.ButtonRects.push_back(RectInRoot(box->GetButton(i)));
  return seen;
}

TEST_F(FrameMessageBox, LinesBreakAtCarriageReturnsAndWrapAtWordsWithin420Pixels) {
  const std::u16string sentence =
      u"The project refers to files that no longer exist in the folders where they were when it was saved; "
      u"find them or remove them from the slides before the show is published.";
  // 120 letters without a blank, wider than a line can be, so the box has to widen for it.
  const std::u16string longWord(120, u'W');
  struct Case {
    const char* Name;
    std::u16string Text;
    bool Wraps;
  };
  const Case cases[] = {
      {"A CR B", u"A\rB", false},
      {"CR LF", u"First\r\nSecond", false},
      {"a long sentence", sentence, true},
      {"a word wider than a line", u"Path: " + longWord + u" end", true},
  };
  for (const Case& c : cases) {
    TSeen seen;
    EXPECT_EQ(Show(c.Text, {u"OK"}, TDialogIcon(), 0, 0, TAct::Enter, [&](TFrameMessageBox* box) { seen = Look(box); }),
              0)
        << c.Name;
    ASSERT_FALSE(seen.Lines.empty()) << c.Name;
    // Short texts must come out exactly as MessageLinePieces cuts them, so for CR LF the second
    // line is "\nSecond".
    if (!c.Wraps) {
      EXPECT_EQ(seen.Lines, MessageLinePieces(c.Text)) << c.Name;
      continue;
    }
    ASSERT_GT(seen.Lines.size(), 1u) << c.Name;
    // Joined again the lines give the text; each line but a single word fits 420 pixels and would
    // not have taken the next line's first word.
    std::u16string joined;
    // Joined with nothing in between: the blank at a break stays at the end of its line, and these
    // texts have no carriage return that would be dropped.
    for (const std::u16string& line : seen.Lines) joined += line;
    EXPECT_EQ(joined, c.Text) << c.Name;
    for (size_t i = 0; i < seen.Lines.size(); ++i) {
      const int32_t width = seen.LineRects[i].Right - seen.LineRects[i].Left;
      // One word means no blank at all or only a closing one. In "Path: " the first blank is at 5
      // and the size is 6, so it counts as one word and is excused from the limit.
      const bool oneWord = seen.Lines[i].find(u' ') == std::u16string::npos ||
                           seen.Lines[i].find(u' ') == seen.Lines[i].size() - 1;
      if (!oneWord) {
        EXPECT_LE(width, seen.Scale420) << c.Name << ", line " << i;
      }
      if (seen.Lines[i] == longWord + u" ") {
        // The box grows to the word: 16 on each side.
        EXPECT_GT(width, seen.Scale420) << c.Name;
        EXPECT_EQ(seen.Width, seen.LineRects[i].Left + width + 16) << c.Name;
      }
    }
    // Stacked from the top margin without gaps, at x 16 (no icon).
    int32_t y = seen.LineRects.front().Top;
    EXPECT_EQ(y, 24) << c.Name;
    for (const TRect& r : seen.LineRects) {
      EXPECT_EQ(r.Left, 16) << c.Name;
      EXPECT_EQ(r.Top, y) << c.Name;
      y = r.Bottom;
    }
  }
}

TEST_F(FrameMessageBox, GreedyWrapTakesAsManyWordsAsFit) {
  // Each line is the longest run of words that fits: the next word would have overflowed it.
  const std::u16string text =
      u"one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen "
      u"seventeen eighteen nineteen twenty twenty-one twenty-two twenty-three twenty-four";
  std::vector<std::u16string> lines;
  std::vector<int32_t> wider;
  // With no buttons passed the box supplies an Ok button, which is the default at index 0, so
  // Enter ends it.
  Show(text, {}, TDialogIcon(), 0, 0, TAct::Enter, [&](TFrameMessageBox* box) {
    for (TFrameCaption* line : box->TextLines()) lines.push_back(line->Text);
    // Measure each line with the next line's first word and its blank added, as the box measured it.
    TFrameCaption* probe = CreateFrameCaption(box->ClientPanel()->CreateChildFrame());
    // Written as i + 1 < size because size() - 1 would wrap round to a huge number for an empty
    // list.
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
      const size_t blank = lines[i + 1].find(u' ');
      // Takes the word with its blank: "six seven " gives "six ". When there is no blank, npos is
      // passed on unchanged, which takes the whole line; npos + 1 would be 0 and give an empty
      // word.
      const std::u16string next = lines[i + 1].substr(0, blank == std::u16string::npos ? blank : blank + 1);
      probe->SetCaption(lines[i] + next);
      wider.push_back(probe->GetPreferredWidth());
    }
    // The box stays open until the posted Enter arrives, so the probe is hidden again.
    probe->SetVisible(false);
  });
  // With a single line the loops below would run zero times and check nothing.
  ASSERT_GT(lines.size(), 1u);
  for (size_t i = 0; i < wider.size(); ++i) EXPECT_GT(wider[i], 420) << "line " << i << " could have taken a word";
  // Each line but the last ends with the blank before the word that moved on.
  for (size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].back(), u' ') << "line " << i;
}

// The short text and two short buttons need less than the least width, so the box falls back to
// it.
TEST_F(FrameMessageBox, AShortBoxIs250PixelsWideAndButtonsSitRightAligned) {
  TSeen seen;
  Show(u"Done.", {u"Yes", u"No"}, TDialogIcon(), 0, 1, TAct::Click0, [&](TFrameMessageBox* box) { seen = Look(box); });
  EXPECT_EQ(seen.Width, seen.Scale250);
  EXPECT_EQ(seen.ClientWidth, seen.Scale250) << "the host's client area follows the box";
  ASSERT_EQ(seen.ButtonRects.size(), 2u);
  // Measured from the right edge: in a box of 250 the last button ends at 240. If it is 75 wide it
  // starts at 165, and the one before it ends at 157.
  EXPECT_EQ(seen.ButtonRects[1].Right, seen.Width - 10);
  EXPECT_EQ(seen.ButtonRects[0].Right, seen.ButtonRects[1].Left - 8);
  // Content: 24 above and below one line; the row is a button high with half a button above and
  // below it.
  const int32_t lineHeight = seen.LineRects[0].Bottom - seen.LineRects[0].Top;
  const int32_t h = seen.ButtonRects[0].Bottom - seen.ButtonRects[0].Top;
  // With a line of 16 and a button of 25, the button's top is 24 + 16 + 24 + 12 = 76.
  EXPECT_EQ(seen.ButtonRects[0].Top, 24 + lineHeight + 24 + h / 2);
  // Each half is rounded down by itself, so an odd button height loses a pixel: for 25 the margins
  // add 24, and the height is 24 + 16 + 24 + 25 + 24 = 113.
  EXPECT_EQ(seen.Height, 24 + lineHeight + 24 + h + 2 * (h / 2));
}

TEST_F(FrameMessageBox, ManyButtonsWidenTheBoxBeyondItsText) {
  TSeen seen;
  const std::vector<std::u16string> buttons{u"Save the project", u"Do not save the project", u"Go back to editing",
                                            u"Cancel"};
  Show(u"Save?", buttons, TDialogIcon(), 0, 3, TAct::Esc, [&](TFrameMessageBox* box) { seen = Look(box); });
  int32_t sum = 0;
  for (const TRect& r : seen.ButtonRects) sum += r.Right - r.Left;
  EXPECT_GT(seen.Width, seen.Scale250);
  // 10 at each end and three gaps of 8 between four buttons: widths adding up to 400 give 444. The
  // first button then starts right at the left margin, with no spare room.
  EXPECT_EQ(seen.Width, 10 + 8 * 3 + 10 + sum);
  EXPECT_EQ(seen.ButtonRects.front().Left, 10);
}

TEST_F(FrameMessageBox, TheIconStandsLeftOfTheTextScaledToItsRecordAndCentredOnIt) {
  struct Case {
    const char* Name;
    std::u16string Text;
    int32_t ImageSize;  // the loaded picture's own size
    int32_t Shown;      // the record's size
  };
  const Case cases[] = {
      {"one line beside a taller icon", u"Saved.", 32, 32},
      {"a small picture scaled up", u"Saved.", 16, 32},
      {"five lines beside the icon", u"1\r2\r3\r4\r5", 32, 32},
  };
  for (const Case& c : cases) {
    // Set before LoadDialogIcon, because the fake reads it while loading.
    gIconImageSize = c.ImageSize;
    TDialogIcon icon;
    TIconImageInfo info;
    // The record holds the size asked for and not the picture's: a picture of 16 asked for at 32
    // is recorded as 32, which the box must then scale up.
    LoadDialogIcon(u"shell,-1", c.Shown, c.Shown, info);
    icon.Image = TRef<TImage>::Adopt(info.Image);
    icon.Width = info.Width;
    icon.Height = info.Height;
    TSeen seen;
    TAffineFrame2D transform;
    int32_t state = 0;
    Show(c.Text, {u"OK"}, icon, 0, 0, TAct::Enter, [&](TFrameMessageBox* box) {
      seen = Look(box);
      state = box->IconImage()->TransformState;
    });
    EXPECT_EQ(seen.Icon.Right - seen.Icon.Left, c.Shown) << c.Name;
    EXPECT_EQ(seen.Icon.Bottom - seen.Icon.Top, c.Shown) << c.Name;
    // Holds both ways: 16 shown at 32 needs a transform, and 32 shown at 32 must have none.
    EXPECT_EQ(state != 0, c.ImageSize != c.Shown) << c.Name << ": a transform only where the sizes differ";
    const int32_t textHeight = seen.LineRects.back().Bottom - seen.LineRects.front().Top;
    // The taller of icon and text sets the height, and the other is centred in it. An icon of 32
    // beside a line of 16 stays at 24 and the line moves to 32; beside 80 of text the icon moves
    // to 48 and the text stays at 24.
    const int32_t content = std::max(c.Shown, textHeight);
    EXPECT_EQ(seen.Icon.Left, 24) << c.Name;
    EXPECT_EQ(seen.Icon.Top, 24 + (content - c.Shown) / 2) << c.Name;
    // Left margin, icon and gap: 24 + 32 + 16 = 72 for an icon of 32.
    EXPECT_EQ(seen.LineRects.front().Left, 24 + c.Shown + 16) << c.Name;
    EXPECT_EQ(seen.LineRects.front().Top, 24 + (content - textHeight) / 2) << c.Name;
  }
  // No picture: laid out as without an icon.
  TSeen seen;
  Show(u"Saved.", {u"OK"}, GetDialogIconImage(kDlgIconNone), 0, 0, TAct::Enter,
       [&](TFrameMessageBox* box) { seen = Look(box); });
  // Without a picture neither the icon's margin nor its gap remains, and the text goes back to 16.
  EXPECT_EQ(seen.LineRects.front().Left, 16);
}

// Default 0 and cancel 1 differ, so the answer 1 can only be the cancel index and not the default
// button.
TEST_F(FrameMessageBox, WithoutHostFormsNothingIsShownAndTheCancelIndexAnswers) {
  mRecord.reset();
  // Kept for the last line of the test, as the cleared factory would otherwise stay in force for
  // later tests.
  const THostFormFactory previous = SetHostFormFactory(nullptr);
  EXPECT_EQ(FrameMessageDlg(nullptr, u"Text", u"Caption", {u"A", u"B"}, TDialogIcon(), 0, 1), 1);
  EXPECT_EQ(ScreenFormCount(), 0);
  SetHostFormFactory(previous);
}

}  // namespace
}  // namespace slm
