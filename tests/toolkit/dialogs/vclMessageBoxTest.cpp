// The application's message box as a toolkit dialog in real SDL windows (the offscreen driver, or
// X11 windows when the test runs under Xvfb, where a screenshot is written to the build tree).
#include "toolkit/dialogs/vclMessageBox.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/app/ApplicationTestSupport.h"
#include "foundation/text/kvUTF8.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/forms/SdlWindowsTestSupport.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/system/vclExtCommon.h"

namespace slm {
namespace {

namespace p = platform;
using test::RectInRoot;

TEST(MessageBoxButtons, EachButtonSetHasItsAnswersDefaultAndCloseAnswer) {
  struct Case {
    const char* Name;
    uint32_t Flags;
    std::vector<int32_t> Answers;
    int32_t DefaultIndex;
    int32_t CloseAnswer;
  };
  // In each row the close answer is Cancel where the set has that button, and otherwise the answer
  // of the default button: Yes/No closes with Yes, or with No when the second button is the
  // default. A default beyond the last button falls back to the first, and an unknown set behaves
  // like a plain OK box.
  const Case cases[] = {
      {"OK", p::MB_OK, {p::IDOK}, 0, p::IDOK},
      {"OK, second default out of range", p::MB_OK | p::MB_DEFBUTTON2, {p::IDOK}, 0, p::IDOK},
      {"OK/Cancel", p::MB_OKCANCEL, {p::IDOK, p::IDCANCEL}, 0, p::IDCANCEL},
      {"Abort/Retry/Ignore, third default", p::MB_ABORTRETRYIGNORE | p::MB_DEFBUTTON3,
       {p::kAnswerAbort, p::kAnswerRetry, p::kAnswerIgnore}, 2, p::kAnswerIgnore},
      {"Yes/No/Cancel, second default", p::MB_YESNOCANCEL | p::MB_DEFBUTTON2, {p::IDYES, p::IDNO, p::IDCANCEL}, 1,
       p::IDCANCEL},
      {"Yes/No", p::MB_YESNO, {p::IDYES, p::IDNO}, 0, p::IDYES},
      {"Yes/No, second default", p::MB_YESNO | p::MB_DEFBUTTON2, {p::IDYES, p::IDNO}, 1, p::IDNO},
      {"Retry/Cancel", p::MB_RETRYCANCEL, {p::kAnswerRetry, p::IDCANCEL}, 0, p::IDCANCEL},
      {"unknown set", 0x0E, {p::IDOK}, 0, p::IDOK},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> answers;
    for (const TMessageBoxButton& b : MessageBoxButtons(c.Flags)) {
      answers.push_back(b.Answer);
      EXPECT_FALSE(b.Caption.empty()) << c.Name;
    }
    // The order counts as well as the content, since the default index points into this list.
    EXPECT_EQ(answers, c.Answers) << c.Name;
    EXPECT_EQ(MessageBoxDefaultIndex(c.Flags), c.DefaultIndex) << c.Name;
    EXPECT_EQ(MessageBoxCloseAnswer(c.Flags), c.CloseAnswer) << c.Name;
    // The default button is the one the stand-in box answers with.
    EXPECT_EQ(c.Answers[static_cast<size_t>(c.DefaultIndex)], p::DefaultMessageBoxAnswer(c.Flags)) << c.Name;
  }
}

TEST(MessageBoxText, LongLinesWrapBetweenWordsAndOverlongWordsAreCut) {
  // Every character 10 pixels wide.
  const auto measure = [](const std::u16string& text) { return static_cast<int32_t>(text.size()) * 10; };
  struct Case {
    const char* Name;
    std::u16string Text;
    // Wrap is the width at which a line breaks between words; Max is the width beyond which a
    // single word is cut. At 10 pixels a character, 100 holds ten characters and 200 holds twenty.
    int32_t Wrap, Max;
    std::vector<std::u16string> Lines;
  };
  // A line that exactly fills the width still fits, as "three four" does with ten characters. The
  // 13-character word is wider than Wrap but within Max, so it stays whole on a line of its own.
  // With Max at 100 the 25-character word is cut into 10, 10 and 5, and " ab" still fits behind
  // the rest. The emoji counts as two units: nine letters plus two make eleven, so the cut falls
  // before the pair and not inside it.
  const Case cases[] = {
      {"fits", u"one two", 100, 200, {u"one two"}},
      {"empty", u"", 100, 200, {u""}},
      {"wraps between words", u"one two three four", 100, 200, {u"one two", u"three four"}},
      {"exactly the width", u"0123456789 x", 100, 200, {u"0123456789", u"x"}},
      {"spaces at a line's end go", u"one two     three", 70, 200, {u"one two", u"three"}},
      {"leading spaces stay", u"  one two three", 100, 200, {u"  one two", u"three"}},
      {"a long word keeps its own line", u"a 0123456789012 b", 100, 200, {u"a", u"0123456789012", u"b"}},
      {"a word wider than the most is cut", u"0123456789012345678901234 ab", 100, 100,
       {u"0123456789", u"0123456789", u"01234 ab"}},
      {"surrogate pairs stay whole", u"abcdefghi\U0001F600xyz", 100, 100, {u"abcdefghi", u"\U0001F600xyz"}},
  };
  for (const Case& c : cases) EXPECT_EQ(WrapTextLine(c.Text, c.Wrap, c.Max, measure), c.Lines) << c.Name;
}

// Two monitors side by side; the owner form sits on the right one.
std::vector<TRect> TwoMonitors() { return {TRect{0, 0, 960, 1080}, TRect{960, 0, 1920, 1080}}; }
// The middle of this form is (1300, 250) and that of its monitor (1440, 540), so centring on the
// form and centring on the monitor give clearly different results.
constexpr TRect kOwnerBounds{1100, 100, 1500, 400};

// Puts the host forms and the message box forms on top of the base fixture and replaces the
// monitors with the two fixed ones. TearDown undoes this in reverse order, so the base fixture
// goes last and later tests get the previous work areas back.
class VclMessageBox : public test::SdlWindowsTest {
 protected:
  void SetUp() override {
    test::SdlWindowsTest::SetUp();
    InstallVclHostForms();
    InstallMessageBoxForms();
    previousAreas = SetMonitorWorkAreas(&TwoMonitors);
    app->SetTitle(u"Photavia");
  }
  void TearDown() override {
    SetMonitorWorkAreas(previousAreas);
    FinalizeMessageBoxForms();
    FinalizeVclHostForms();
    test::SdlWindowsTest::TearDown();
  }

  TMonitorWorkAreas previousAreas = nullptr;
};

// A plain form the box belongs to.
struct TOwnerForm {
  // The initialiser of Form runs before this body although it stands further down, so the pointer
  // is already set here.
  TOwnerForm() { Form->SetBounds(kOwnerBounds); }
  ~TOwnerForm() {
    Form->CloseNow = true;
    Form->Free();
  }
  TVclForm* Form = New<TVclForm>();
};

// The control of that name in the tree.
TFrameControl* FindNamed(TFrameControl* control, const std::string& name) {
  if (control->Name == name) return control;
  for (TFrameControl* c = control->FirstChild(); c; c = c->NextSibling())
    if (TFrameControl* found = FindNamed(c, name)) return found;
  return nullptr;
}

// SDL reports no driver name before its video part is started; that counts as not X11, as the
// offscreen driver does.
bool BoxUnderX11() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && std::strcmp(driver, "x11") == 0;
}

// Without windows the box is not shown: the default button answers.
TEST_F(VclMessageBox, WithoutWindowsTheDefaultButtonAnswers) {
  // StartWindows has not been called, so there is no window host and the calls below return
  // without waiting for input.
  ASSERT_EQ(p::GetNativeWindowHost(), nullptr);
  const int32_t before = ScreenFormCount();
  // The second button of Yes/No/Cancel is No, so the answer must be IDNO; the unchanged form count
  // shows that no box was left behind.
  EXPECT_EQ(app->MessageBox(u"Save?", u"Photavia", p::MB_YESNOCANCEL | p::MB_DEFBUTTON2), p::IDNO);
  EXPECT_EQ(app->MessageBox(u"Done", u"Photavia", p::MB_OK), p::IDOK);
  EXPECT_EQ(ScreenFormCount(), before);
}

// MessageBox returns only once the box is answered, so the work on the open box sits in a handler
// posted beforehand, which the box's own message loop runs. The handler copies what it sees into
// locals and queues the input that answers the box; the checks on those copies follow after the
// call, when the box no longer exists.
TEST_F(VclMessageBox, TheBoxCentresOnItsOwnersMonitorAndAnswersTheButtonClicked) {
  StartWindows();
  struct Case {
    const char* Name;
    uint32_t Flags;
    uint8_t BiDi;
    // Buttons are named by their place in the set, so "mb2" is Cancel in Yes/No/Cancel. The
    // default there is No, which makes a click that merely triggered the default show up as a
    // wrong answer.
    const char* Click;  // the button's name; null presses Enter
    int32_t Answer;
    bool FirstIsLeftmost;
  };
  const Case cases[] = {
      {"Cancel clicked", p::MB_YESNOCANCEL | p::MB_DEFBUTTON2 | p::MB_ICONQUESTION, kBiDiLeftToRight, "mb2",
       p::IDCANCEL, true},
      {"Enter takes the default", p::MB_YESNO | p::MB_DEFBUTTON2, kBiDiLeftToRight, nullptr, p::IDNO, true},
      {"right to left, Yes clicked", p::MB_YESNO, kBiDiRightToLeft, "mb0", p::IDYES, false},
  };
  TOwnerForm owner;
  for (const Case& c : cases) {
    app->SetBiDiMode(c.BiDi);
    owner.Form->Show();
    // The owner is made the active window before the call; the later checks expect it disabled
    // while the box is open, then enabled and active again.
    p::SetActiveWindow(owner.Form->Handle());
    TVclForm* box = nullptr;
    TRect boxBounds;
    bool ownerDisabled = false;
    bool firstIsLeftmost = false;
    test::TFnHandler click;
    click.Fn = [&](TObject*, int32_t, void*) {
      box = GetActiveForm();
      ASSERT_NE(box, nullptr) << c.Name;
      ASSERT_NE(box, owner.Form) << c.Name;
      boxBounds = box->Bounds();
      ownerDisabled = !p::IsWindowEnabled(owner.Form->Handle());
      // Positions are read and input is sent only after the box has been painted and presented.
      ASSERT_TRUE(PumpUntil([&] { return box->Paints > 0 && host->Presents() > 0; })) << c.Name;
      TFrameControl* first = FindNamed(box->RootControl(), "mb0");
      TFrameControl* second = FindNamed(box->RootControl(), "mb1");
      ASSERT_TRUE(first && second) << c.Name;
      firstIsLeftmost = RectInRoot(first).Left < RectInRoot(second).Left;
      if (c.FirstIsLeftmost && BoxUnderX11()) {
        // For a look: the box on the screen as X shows it.
        test::Picture shot;
        // The picture can come back empty at first, so it is taken again until it has pixels; the
        // condition both stores and tests it.
        ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(boxBounds)).Pixels.empty(); })) << c.Name;
        test::WritePng(test::ActualPicturePath("dialogs", std::string("message_box_") +
                                                              (c.Click ? "click" : "enter") + ".png"),
                       shot);
      }
      // SDL events name their window by SDL's own id, so the box's handle is mapped to its SDL
      // window first.
      const uint32_t windowId = SDL_GetWindowID(host->SdlWindowOf(box->Handle()));
      SDL_Event e;
      if (c.Click) {
        const TRect r = RectInRoot(FindNamed(box->RootControl(), c.Click));
        // A click is a press followed by a release at the same point, the middle of the button.
        // The event is cleared each time so that nothing from the press stays in the release.
        for (bool down : {true, false}) {
          SDL_zero(e);
          e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
          e.button.windowID = windowId;
          e.button.button = SDL_BUTTON_LEFT;
          e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
          e.button.clicks = 1;
          e.button.x = (r.Left + r.Right) / 2;
          e.button.y = (r.Top + r.Bottom) / 2;
          SDL_PushEvent(&e);
        }
      } else {
        for (bool down : {true, false}) {
          SDL_zero(e);
          e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
          e.key.windowID = windowId;
          e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
          e.key.keysym.sym = SDLK_RETURN;
          e.key.keysym.scancode = SDL_SCANCODE_RETURN;
          SDL_PushEvent(&e);
        }
      }
    };
    // The handler has to be registered and posted before MessageBox is called, because nothing
    // after that call runs until the box closes.
    const int32_t id = app->AddNewHandler(click.Method());
    app->Post(id, nullptr);
    const int32_t formsBefore = ScreenFormCount();
    EXPECT_EQ(app->MessageBox(u"Replace the picture?\nIts changes are lost.", u"Photavia", c.Flags), c.Answer)
        << c.Name;
    // The handler refers to locals of this pass of the loop, so it is removed before they go out
    // of scope.
    app->RemoveHandler(id, click.Method());
    // An ASSERT inside the handler leaves only the handler. Null here means that it never ran or
    // found no active form, and the test stops before comparing values that were never filled in.
    // The pointer itself is not followed any more.
    ASSERT_NE(box, nullptr) << c.Name;
    EXPECT_EQ(ScreenFormCount(), formsBefore) << c.Name << ": the box is gone";
    EXPECT_TRUE(ownerDisabled) << c.Name;
    EXPECT_TRUE(p::IsWindowEnabled(owner.Form->Handle())) << c.Name;
    EXPECT_EQ(p::GetActiveWindow(), owner.Form->Handle()) << c.Name;
    EXPECT_EQ(firstIsLeftmost, c.FirstIsLeftmost) << c.Name;
    // Centred on the right monitor, where its owner is.
    const TRect right = TwoMonitors()[1];
    // The middle of the right monitor is x = (960 + 1920) / 2 = 1440 and y = 540. The tolerance of
    // one pixel allows for the rounding of odd box sizes.
    EXPECT_NEAR(RectCenterX(boxBounds), RectCenterX(right), 1) << c.Name;
    EXPECT_NEAR(RectCenterY(boxBounds), RectCenterY(right), 1) << c.Name;
    EXPECT_GT(boxBounds.Right - boxBounds.Left, 150) << c.Name;
  }
}

// The lines of the box's text: its captions outside the buttons, from the top.
std::vector<TFrameCaption*> TextLines(TFrameControl* control) {
  std::vector<TFrameCaption*> lines;
  // The search stops at a button, so the captions inside it do not count as text.
  if (dynamic_cast<TFrameButton*>(control)) return lines;
  if (auto* caption = dynamic_cast<TFrameCaption*>(control)) lines.push_back(caption);
  for (TFrameControl* c = control->FirstChild(); c; c = c->NextSibling())
    for (TFrameCaption* line : TextLines(c)) lines.push_back(line);
  // Each level sorts its own result, but the outermost sort decides the final order. Captions at
  // the same height would come out in no fixed order.
  std::sort(lines.begin(), lines.end(),
            [](TFrameCaption* a, TFrameCaption* b) { return RectInRoot(a).Top < RectInRoot(b).Top; });
  return lines;
}

// A long line wraps between words at the box's width; a word wider than the work area allows is cut
// there. Every character of the text is shown, in order.
TEST_F(VclMessageBox, LongLinesWrapWithinTheBox) {
  StartWindows();
  struct Case {
    const char* Name;
    std::u16string Text;
    const char* Picture;  // written for a look under X
  };
  // Far wider than the box may become, so this word has to be cut and not just moved to a line of
  // its own.
  std::u16string longWord(300, u'W');
  const Case cases[] = {
      {"sentences", u"The show could not be saved because the folder it was saved to has been removed or renamed "
                    u"while the program was running. Choose another folder and save it again; nothing of the show "
                    u"is lost until the program is closed.\nSecond paragraph.",
       "message_box_wrapped.png"},
      {"a word wider than the screen allows", u"Path: " + longWord, nullptr},
  };
  TOwnerForm owner;
  owner.Form->Show();
  for (const Case& c : cases) {
    p::SetActiveWindow(owner.Form->Handle());
    std::vector<std::u16string> shown;
    std::vector<int32_t> widths;
    TRect boxBounds;
    int32_t wrapWidth = 0;
    test::TFnHandler look;
    look.Fn = [&](TObject*, int32_t, void*) {
      TVclForm* box = GetActiveForm();
      ASSERT_NE(box, nullptr) << c.Name;
      ASSERT_TRUE(PumpUntil([&] { return box->Paints > 0 && host->Presents() > 0; })) << c.Name;
      boxBounds = box->Bounds();
      // Scaled by the box's own root control, so that the limit is in the same pixels as the
      // measured line widths.
      wrapWidth = box->RootControl()->Scale(420);
      for (TFrameCaption* line : TextLines(box->RootControl())) {
        // Texts and widths are copied because the captions are gone once MessageBox returns.
        shown.push_back(line->Text);
        widths.push_back(line->GetPreferredWidth());
        EXPECT_EQ(line->Display, 1) << c.Name << ": a line is shortened: " << WideToUTF8(line->Text);
      }
      if (c.Picture && BoxUnderX11()) {
        test::Picture shot;
        ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(boxBounds)).Pixels.empty(); })) << c.Name;
        test::WritePng(test::ActualPicturePath("dialogs", c.Picture), shot);
      }
      // The key is posted, not sent, so the handler finishes before the box deals with it. The box
      // has only an OK button, hence IDOK.
      p::PostMessage(box->Handle(), p::WM_KEYDOWN, p::VK_RETURN, 1);
    };
    const int32_t id = app->AddNewHandler(look.Method());
    app->Post(id, nullptr);
    EXPECT_EQ(app->MessageBox(c.Text, u"Photavia", p::MB_OK), p::IDOK) << c.Name;
    app->RemoveHandler(id, look.Method());
    // The first text has a line break of its own and would give two lines even without wrapping;
    // only a third line proves that a line was wrapped.
    ASSERT_GT(shown.size(), 2u) << c.Name << ": the text did not wrap";
    // Lines joined again (a wrapped line lost only its spaces at the end) give the text back.
    std::u16string joined;
    for (const std::u16string& line : shown) joined += line;
    std::u16string expected = c.Text;
    // Spaces go from both sides, so the comparison does not depend on where the lines broke. Line
    // breaks are removed only from the expected text, so a caption that still held one would fail.
    std::erase(expected, u' ');
    std::erase(expected, u'\n');
    std::erase(joined, u' ');
    EXPECT_EQ(joined, expected) << c.Name;
    const TRect right = TwoMonitors()[1];
    const int32_t boxWidth = boxBounds.Right - boxBounds.Left;
    // On the right monitor this is 960 * 3 / 4 = 720 pixels.
    EXPECT_LE(boxWidth, (right.Right - right.Left) * 3 / 4) << c.Name;
    for (size_t i = 0; i < widths.size(); ++i) {
      EXPECT_LE(widths[i], boxWidth) << c.Name << ", line " << i;
      // Only the row of sentences has a picture name, so this also picks the row whose words all
      // fit the wrap width. The pieces of the overlong word may be wider than that and are held to
      // the box's width alone.
      if (c.Picture) {
        EXPECT_LE(widths[i], wrapWidth) << c.Name << ", line " << i;
      }
    }
  }
}

}  // namespace
}  // namespace slm
