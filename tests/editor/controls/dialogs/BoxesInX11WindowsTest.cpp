// The message box and the input box in real X11 windows under openbox, driven as a user drives them:
// keys and clicks through xdotool, the title bar's close through wmctrl; whose window each box is
// (xprop) and what its first frame shows (xwd). Each test runs in a fresh copy of the test program
// with an X server of its own; screenshots of each box go to the build tree (editor_dialogs/).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/controls/dialogs/BoxTestSupport.h"
#include "editor/controls/dialogs/XDialogTestSupport.h"
#include "editor/controls/dialogs/kvFrameInputBox.h"
#include "editor/controls/dialogs/kvFrameMessageBox.h"
#include "editor/controls/services/winIconUtils.h"
#include "foundation/app/winHooks.h"
#include "foundation/core/kxExceptions.h"
#include "platform/base/PlatformMessageBox.h"
#include "platform/sdl/SdlX11Windows.h"
#include "toolkit/dialogs/vclMessageBox.h"
#include "foundation/text/kvUTF8.h"
#include "platform/sdl/SdlEventBackend.h"
#include "platform/sdl/SdlWindowHost.h"
#include "support/ToolTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/options/kvFrameOptionsList.h"

namespace slm {
namespace {

// Every caption's text in the tree.
void CollectCaptions(TFrameControl* control, std::vector<std::u16string>& texts) {
  // The walk goes parent first, then children in sibling order, and appends without clearing, so
  // the caller passes an empty list for each moment it wants to record.
  if (auto* caption = dynamic_cast<TFrameCaption*>(control)) texts.push_back(caption->Text);
  for (TFrameControl* c = control->FirstChild(); c; c = c->NextSibling()) CollectCaptions(c, texts);
}

class BoxesInX11Windows : public test::XDialogsTest {};

// FrameMessageDlg blocks until its box is gone, so everything a user would do, and everything read
// from the box, happens in a step posted beforehand and run by the box's own message loop. The
// step copies texts and widths into locals, and the checks on them follow once the call has
// returned.
TEST_F(BoxesInX11Windows, TheMessageBoxAnswersKeysClicksAndTheTitleBarsClose) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_NO_FATAL_FAILURE(StartSession());
  const std::u16string sentence =
      u"The project refers to files that no longer exist in the folders where they were when it was saved. "
      u"Find them or remove them from the slides before the show is published, or the show plays without them.";
  struct Case {
    const char* Name;
    std::string Title;
    std::u16string Text;
    std::vector<std::u16string> Buttons;
    // Indexes into Buttons, though Cancel may lie past the end: the first case gives 3 with no
    // buttons, and Escape still answers 0, the index of the Ok the box adds.
    int32_t Default, Cancel;
    std::vector<std::string> Act;  // an xdotool command, or {"wmctrl"} for the title bar's close
    int32_t Answer;
  };
  const Case cases[] = {
      {"no buttons: Ok, Esc presses it", "Box added Ok", u"The show is saved.", {}, 0, 3, {"key", "Escape"}, 0},
      {"one button: the title bar's close answers the cancel index", "Box closed", u"The show is saved.", {u"OK"}, 0, 1,
       {"wmctrl"}, 1},
      {"lines at CR, 250 pixels wide, No clicked", "Box lines", u"First line\rSecond line", {u"&Yes", u"&No"}, 0, 1,
       {"click"}, 1},
      {"a long text wraps at 420 pixels, Enter", "Box wrapped", sentence, {u"OK", u"Cancel"}, 0, 1, {"key", "Return"},
       0},
  };
  for (const Case& c : cases) {
    std::vector<std::u16string> lines, captions;
    std::vector<int32_t> widths;
    int32_t boxWidth = 0, xWidth = 0, scale250 = 0, scale420 = 0;
    // The step's destructor removes its handler at the end of each round, so a round's step cannot
    // act on the next box. The locals it captures by reference are declared before it and outlive
    // it.
    test::TWhileOpen step(app, Guarded([&] {
      auto* box = dynamic_cast<TFrameMessageBox*>(test::gHostForms.Made);
      ASSERT_NE(box, nullptr) << c.Name;
      ASSERT_TRUE(WaitShown(c.Title)) << c.Name << ": the box was not shown";
      for (TFrameCaption* line : box->TextLines()) {
        lines.push_back(line->Text);
        widths.push_back(line->Width());
      }
      for (int32_t i = 0; i < box->ButtonCount(); ++i) captions.push_back(box->GetButton(i)->Caption()->Text);
      boxWidth = box->Width();
      xWidth = XClientWidth(c.Title);
      // The 250 and 420 limits are scaled by the box itself, while it still exists, so the checks
      // below compare in the same units as its widths.
      scale250 = box->Scale(250);
      scale420 = box->Scale(420);
      std::string picture = c.Title;
      std::replace(picture.begin(), picture.end(), ' ', '_');
      Screenshot(picture);
      EXPECT_TRUE(EndsTheBox([&] {
        if (c.Act[0] == "wmctrl") {
          bool ok = false;
          test::RunOutput({"wmctrl", "-c", c.Title}, &ok);
          return ok;
        }
        // Index 1 is the second button, "No" in the only case that clicks.
        if (c.Act[0] == "click") return ClickOn(c.Title, box->GetButton(1));
        return Xdo(c.Act);
      })) << c.Name << ": the box did not end";
    }));
    EXPECT_EQ(FrameMessageDlg(nullptr, c.Text, UTF8ToWide(c.Title), c.Buttons, TDialogIcon(), c.Default, c.Cancel),
              c.Answer)
        << c.Name;
    EXPECT_EQ(ScreenFormCount(), 0) << c.Name;
    ASSERT_FALSE(lines.empty()) << c.Name;
    EXPECT_EQ(xWidth, boxWidth) << c.Name << ": X shows the box as wide as it is laid out";
    if (c.Buttons.empty()) {
      EXPECT_EQ(captions, std::vector<std::u16string>{u"Ok"}) << c.Name;
    }
    if (c.Text == u"First line\rSecond line") {
      EXPECT_EQ(lines, (std::vector<std::u16string>{u"First line", u"Second line"})) << c.Name;
      EXPECT_EQ(captions, (std::vector<std::u16string>{u"Yes", u"No"})) << c.Name;
      // Both lines are short, so the box stays at its scaled 250 minimum; the sentence case must
      // exceed it.
      EXPECT_EQ(boxWidth, scale250) << c.Name;
    }
    if (c.Text == sentence) {
      EXPECT_GT(lines.size(), 2u) << c.Name;
      for (size_t i = 0; i < widths.size(); ++i) EXPECT_LE(widths[i], scale420) << c.Name << ", line " << i;
      // Allows 16 on each side of the widest permitted line: at a scale of 1 the box may be at
      // most 16 + 420 + 16 = 452 wide.
      EXPECT_LE(boxWidth, 16 + scale420 + 16) << c.Name;
      EXPECT_GT(boxWidth, scale250) << c.Name;
    }
  }
}

// The X windows named by a property of xprop's answer ("... window id # 0x200007, 0x20000c").
unsigned long XWindowOfForm(test::TXSession& session, TVclForm* form) {
  void* display = nullptr;
  unsigned long xwindow = 0;
  // The id is the same number xprop prints, so it can be looked up in its lists. It stays 0 when
  // no handle is filled in, which the test rules out for the main window.
  platform::X11HandlesOf(session.Host()->SdlWindowOf(form->Handle()), display, xwindow);
  return xwindow;
}

// Raises from the window's message handling, as a handler that fails does.
constexpr platform::UINT kFailingMessage = platform::WM_USER + 0x377;
// Other messages pass through untouched, so the hook can stay in place through all the cases and
// only the one that sends kFailingMessage raises.
void FailOnMessage(void*, HWND, TMessage& message, bool&) {
  if (message.Msg == kFailingMessage) throw Exception("The project could not be saved: the disk is full");
}

// Error, warning, question and information boxes, from the frame box, the application's box and a
// handler's exception: each is owned by the main window (named or not), stacked above it, and its
// first picture on the screen is the whole box.
TEST_F(BoxesInX11Windows, EveryBoxIsOwnedByTheMainWindowAboveItAndWholeOnItsFirstFrame) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_NO_FATAL_FAILURE(StartSession());
  InstallMessageBoxForms();
  // The session's process ends with the test: the shell's icons stay installed.
  InstallShellIcons();
  app->SetTitle(u"Photavia");
  auto* mainForm = New<TVclForm>();
  TRef<TVclFormServices> mainServices = MakeRef<TVclFormServices>(mainForm);
  mainForm->SetCaption(u"Photavia main");
  mainServices->SetBounds(TRect{60, 60, 1100, 740});
  mainForm->Show();
  ASSERT_TRUE(PumpUntil([&] { return mainForm->Paints > 0 && !XWindowOf("Photavia main").empty(); }));
  ASSERT_TRUE(Xdo({"windowactivate", XWindowOf("Photavia main")}));
  // All cases but one name no owner yet expect this window in WM_TRANSIENT_FOR, so the test makes
  // sure it is active before the first box opens.
  ASSERT_TRUE(PumpUntil([&] { return platform::GetActiveWindow() == mainForm->Handle(); }))
      << "the main window is not active";
  const unsigned long mainX = XWindowOfForm(session, mainForm);
  ASSERT_NE(mainX, 0u);
  // The pointer stays away from every box: a pointer crossing a box repaints it.
  ASSERT_TRUE(Xdo({"mousemove", "1270", "790"}));
  HookManager()->AddAnyMessageHook(mainForm->WinController(), TMsgHookMethod{&FailOnMessage, nullptr});

  enum TRoad { kFrameBox, kFrameBoxOwned, kApplicationBox, kPlatformBox, kHandlerException };
  const std::u16string damaged =
      u"The project file is damaged: the section of slide 12 ends before its objects do, and the keys after it "
      u"cannot be read. The slides before it were opened; save the project under a new name to keep them.";
  struct Case {
    const char* Name;
    TRoad Road;
    std::string Title;
    std::u16string Text;
    TDlgIconType Icon;
    std::vector<std::u16string> Buttons;
    uint32_t Flags;  // the application's and the platform's boxes
    // A line the frame box gains once it is on the screen (it grows after its first frame).
    std::u16string LaterLine;
    // How much the box grows once it is on the screen, as a box whose content changes does.
    TPoint LaterGrowth;
  };
  const Case cases[] = {
      {"error: the project file does not exist", kFrameBox, "Error",
       u"The project file does not exist:\r/home/u/show.slm", kDlgIconError, {}, 0},
      {"warning", kFrameBox, "Warning", u"The picture is larger than the slide.", kDlgIconWarning, {u"OK"}, 0},
      {"question: save changes (Yes/No/Cancel, owner named)", kFrameBoxOwned, "Photavia",
       u"The project \"Holiday\" was changed. Save the changes?", kDlgIconQuestion,
       {u"&Save", u"Do&n't save", u"Cancel"}, 0, u"Your changes since 10:42 are lost when you do not save them now."},
      {"information", kFrameBox, "Information", u"The show was published.", kDlgIconInformation, {}, 0},
      {"long text: the project file is damaged", kFrameBox, "Damaged project", damaged, kDlgIconError, {}, 0},
      {"the application's question box", kApplicationBox, "Photavia", u"Save the changes to \"Holiday\"?",
       kDlgIconNone, {}, platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION},
      {"the platform's error box, long text", kPlatformBox, "Open error", damaged, kDlgIconNone, {},
       platform::MB_OK | platform::MB_ICONERROR},
      {"the platform's box grown once shown", kPlatformBox, "Grown", u"The project could not be saved.", kDlgIconNone,
       {}, platform::MB_OK | platform::MB_ICONERROR, u"", TPoint{80, 30}},
      {"a handler's exception", kHandlerException, "", u"", kDlgIconNone, {}, 0},
  };
  for (const Case& c : cases) {
    // The exception case has no title of its own, and the application's box is opened with the
    // application's title, so both windows are looked up by that.
    const bool titled = c.Road == kHandlerException || c.Road == kApplicationBox;
    const std::string title = titled ? WideToUTF8(app->GetTitle()) : c.Title;
    std::vector<unsigned long> transientFor, stacking;
    unsigned long boxX = 0;
    // A count of -1 marks a comparison that never reached the pixels, because the picture was
    // empty or the sizes differed; 0 or more comes from the last try that did.
    int32_t differing = -1, black = -1, boxPixels = 0;
    // A failed ASSERT returns only from the lambda it stands in. Keeping the checks in a lambda of
    // their own lets the step go on to post WM_CLOSE; otherwise the modal call would wait on a box
    // nobody closes.
    const auto check = [&](TVclForm* box) {
      ASSERT_NE(box->Services(), nullptr) << c.Name;
      ASSERT_TRUE(PumpUntil([&] { return box->Paints > 0 && !XWindowOf(title).empty(); })) << c.Name << ": not shown";
      boxX = XWindowOfForm(session, box);
      if (!c.LaterLine.empty()) {
        auto* frameBox = dynamic_cast<TFrameMessageBox*>(test::gHostForms.Made);
        ASSERT_NE(frameBox, nullptr) << c.Name;
        // The count is taken before the line is added, so that the wait is met only by a paint
        // that came after it.
        const int32_t paints = box->Paints;
        frameBox->AddTextLine(c.LaterLine, frameBox->Scale(420));
        ASSERT_TRUE(PumpUntil([&] { return box->Paints > paints; })) << c.Name << ": the grown box did not paint";
      }
      transientFor = test::XWindowsOfProperty({"-id", std::to_string(boxX), "WM_TRANSIENT_FOR"});
      // The window manager restacks when it maps the box.
      PumpUntil([&] {
        stacking = test::XWindowsOfProperty({"-root", "_NET_CLIENT_LIST_STACKING"});
        // The list runs from bottom to top, and the box enters it only once the window manager has
        // taken it on, hence the wait. An absent box is not asserted here; the order check after
        // the call reports it.
        return std::find(stacking.begin(), stacking.end(), boxX) != stacking.end();
      });
      if (c.LaterGrowth.X != 0 || c.LaterGrowth.Y != 0) {
        TRect bounds;
        box->Services()->GetBounds(bounds);
        // Moves only the right and bottom edges, by 80 and 30 in the one case that grows. Unlike
        // with LaterLine no paint is awaited, so the comparison sees whatever the resize itself
        // put on the screen.
        box->Services()->SetBounds(
            TRect{bounds.Left, bounds.Top, bounds.Right + c.LaterGrowth.X, bounds.Bottom + c.LaterGrowth.Y});
      }
      // What the screen shows of the box against what the box painted, the pointer never near. No
      // message is handled meanwhile: what the box presented must be whole by itself, not mended
      // by a later repaint (an exposure, a pointer crossing it). Only the X server has its time.
      test::Picture painted, shown;
      const bool same = test::WaitOnRealClock([&] {
        const std::string info = test::RunOutput({"xwininfo", "-id", std::to_string(boxX)});
        // Position and size are read again at each try, and they are the client area's, without
        // the window manager's title bar, to line up with the box's own picture.
        const int32_t x = test::XwininfoValue(info, "Absolute upper-left X");
        const int32_t y = test::XwininfoValue(info, "Absolute upper-left Y");
        const int32_t w = test::XwininfoValue(info, "Width"), h = test::XwininfoValue(info, "Height");
        painted = test::FormPicture(box->Services());
        shown = test::ScreenPicture(TRect{x, y, x + w, y + h});
        // Both pictures are indexed by the same i below, so equal dimensions are a precondition;
        // an X window still at its old size simply means another try.
        if (shown.Pixels.empty() || shown.Width != painted.Width || shown.Height != painted.Height) return false;
        differing = black = 0;
        for (size_t i = 0; i < shown.Pixels.size(); ++i) {
          // The top byte is masked off, leaving only colour to compare. Black where the box
          // painted another colour is counted apart, to help tell an area left undrawn from one
          // drawn differently.
          const uint32_t s = shown.Pixels[i] & 0xFFFFFF, p = painted.Pixels[i] & 0xFFFFFF;
          differing += s != p;
          black += s == 0 && p != 0;
        }
        boxPixels = static_cast<int32_t>(shown.Pixels.size());
        return differing == 0;
      });
      std::string picture = std::string("owned_") + c.Name;
      // Turns the case name into a file name: the colon and the space both become underscores, so
      // "error: the" gives "error__the". The cast is needed because isalnum is undefined for
      // negative char values.
      std::replace_if(
          picture.begin(), picture.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
      if (!shown.Pixels.empty()) WritePng(test::ActualPicturePath(PictureFolder, picture + ".png"), shown);
      EXPECT_TRUE(same) << c.Name << ": " << differing << " of " << boxPixels
                        << " pixels differ from the box's picture, " << black << " of them black";
    };
    // The box ends whatever the checks found.
    test::TWhileOpen step(app, [&] {
      // The newest form is last in the list, so with a box open this is the box. If it is still
      // the main window, the step leaves without posting, as WM_CLOSE would then go to the main
      // window.
      TVclForm* box = ScreenForm(ScreenFormCount() - 1);
      EXPECT_NE(box, mainForm) << c.Name << ": no box";
      if (box == mainForm) return;
      check(box);
      // Posted rather than sent, so the box closes from its own loop after the step has returned,
      // and not underneath it.
      platform::PostMessage(box->Handle(), platform::WM_CLOSE, 0, 0);
    });
    switch (c.Road) {
      case kFrameBox:
      case kFrameBoxOwned:
        // The cancel index is the last button: three buttons give 2, and an empty list gives
        // max(0, 1) - 1 = 0, for the Ok the box adds.
        FrameMessageDlg(c.Road == kFrameBoxOwned ? mainServices.Get() : nullptr, c.Text, UTF8ToWide(c.Title), c.Buttons,
                        GetDialogIconImage(c.Icon), 0, static_cast<int32_t>(std::max<size_t>(c.Buttons.size(), 1)) - 1);
        break;
      case kApplicationBox: app->MessageBox(c.Text, app->GetTitle(), c.Flags); break;
      case kPlatformBox:
        platform::ShowMessageBox(c.Title, WideToUTF8(c.Text), platform::TMessageBoxIcon::Error, c.Flags);
        break;
      // SendMessage runs the hook inside the call, and the exception's box has to open, be checked
      // and close before it returns, since the checks below read what the step collected.
      case kHandlerException: platform::SendMessage(mainForm->Handle(), kFailingMessage, 0, 0); break;
    }
    EXPECT_EQ(transientFor, std::vector<unsigned long>{mainX}) << c.Name << ": WM_TRANSIENT_FOR names the main window";
    // Later in the list means higher on the screen. An absent window gives end(), so both are
    // tested for it before their positions are compared.
    const auto boxAt = std::find(stacking.begin(), stacking.end(), boxX);
    const auto mainAt = std::find(stacking.begin(), stacking.end(), mainX);
    EXPECT_TRUE(boxAt != stacking.end() && mainAt != stacking.end() && boxAt > mainAt)
        << c.Name << ": the box is stacked above the main window";
  }
  HookManager()->RemoveAnyMessageHook(mainForm->WinController(), TMsgHookMethod{&FailOnMessage, nullptr});
  FinalizeMessageBoxForms();
}

TEST_F(BoxesInX11Windows, APasswordIsNeverShownAndTheTypedTextIsTheResult) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_NO_FATAL_FAILURE(StartSession());
  const std::string title = "Show password";
  std::u16string value = u"old";
  std::vector<std::u16string> captionsFirst, captionsSecond;
  std::u16string typedFirst, typedSecond;
  test::Picture first, second;
  TRect editRect, boxBounds;
  std::string windowName;
  test::TWhileOpen step(app, Guarded([&] {
    auto* box = dynamic_cast<TInputBoxFrame*>(test::gHostForms.Made);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(WaitShown(title)) << "the box was not shown";
    TFrameEditText* edit = static_cast<TFrameEdit*>(box->ValueProp()->Control())->TextControl();
    ASSERT_TRUE(PumpUntil([&] { return edit->Focused(); })) << "the edit has no focus";
    // Both rectangles are copied while the box exists; the pixel checks need them after it is
    // gone.
    editRect = test::ScreenRectOf(box->ValueProp()->Control());
    SafeGetBounds(test::gHostForms.Services, boxBounds);
    // Two different secrets of one length: masked, the screen shows the same for both.
    ASSERT_TRUE(Xdo({"type", "--delay", "0", "s3cret"}));
    // Typing is expected to replace the opening "old"; were it appended, typedFirst would not
    // equal "s3cret" below.
    ASSERT_TRUE(PumpUntil([&] { return edit->GetText().size() == 6; })) << "typing did not arrive";
    typedFirst = edit->GetText();
    CollectCaptions(box, captionsFirst);
    first = Screenshot("password_typed");
    ASSERT_TRUE(Xdo({"key", "--repeat", "6", "BackSpace"}));
    ASSERT_TRUE(PumpUntil([&] { return edit->GetText().empty(); })) << "BackSpace did not arrive";
    ASSERT_TRUE(Xdo({"type", "--delay", "0", "WiWiWi"}));
    ASSERT_TRUE(PumpUntil([&] { return edit->GetText() == u"WiWiWi"; }))
        << "typing did not arrive: " << WideToUTF8(edit->GetText());
    typedSecond = edit->GetText();
    CollectCaptions(box, captionsSecond);
    second = Screenshot("password_retyped");
    windowName = test::RunOutput({"xdotool", "getwindowname", XWindowOf(title)});
    EXPECT_TRUE(EndsTheBox([] { return Xdo({"key", "Return"}); })) << "Enter did not end the box";
  }));
  // The last argument, true here and false in the rename test, selects the masked edit.
  EXPECT_TRUE(FrameInputBox(nullptr, value, {}, u"Password of the show:", UTF8ToWide(title), {}, {}, true));
  EXPECT_EQ(value, u"WiWiWi") << "the result is the typed text";
  EXPECT_EQ(typedFirst, u"s3cret");
  for (const auto* texts : {&captionsFirst, &captionsSecond})
    for (const std::u16string& text : *texts) {
      EXPECT_EQ(text.find(u"s3cret"), std::u16string::npos) << WideToUTF8(text);
      EXPECT_EQ(text.find(u"WiWiWi"), std::u16string::npos) << WideToUTF8(text);
    }
  EXPECT_EQ(windowName.find("s3cret"), std::string::npos);
  // Both screenshots of the box are the same: six dots either way, the caret after them.
  ASSERT_FALSE(first.Pixels.empty());
  ASSERT_EQ(first.Pixels.size(), second.Pixels.size());
  int32_t differing = 0, inked = 0;
  for (size_t i = 0; i < first.Pixels.size(); ++i) {
    differing += first.Pixels[i] != second.Pixels[i];
    // Index i becomes a point on the screen, as editRect is in screen coordinates: in a picture
    // 300 wide, i = 605 is column 5, row 2, then shifted by the box's corner.
    const int32_t x = static_cast<int32_t>(i % static_cast<size_t>(first.Width)) + boxBounds.Left;
    const int32_t y = static_cast<int32_t>(i / static_cast<size_t>(first.Width)) + boxBounds.Top;
    const bool inEdit = x >= editRect.Left && x < editRect.Right && y >= editRect.Top && y < editRect.Bottom;
    inked += inEdit && (first.Pixels[i] & 0xFFFFFF) < 0x404040;
  }
  EXPECT_EQ(differing, 0) << "the screen shows what was typed";
  // Without this a blank edit would pass too, since two pictures with nothing in the edit are also
  // equal.
  EXPECT_GT(inked, 20) << "no dots in the edit";
}

TEST_F(BoxesInX11Windows, TheInputBoxsTitleBarCloseLeavesTheValue) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_NO_FATAL_FAILURE(StartSession());
  const std::string title = "Rename slide";
  std::u16string value = u"Beach";
  test::TWhileOpen step(app, Guarded([&] {
    ASSERT_TRUE(WaitShown(title)) << "the box was not shown";
    ASSERT_TRUE(Xdo({"type", "--delay", "0", "Sea"}));
    auto* box = dynamic_cast<TInputBoxFrame*>(test::gHostForms.Made);
    TFrameEditText* edit = static_cast<TFrameEdit*>(box->ValueProp()->Control())->TextControl();
    // Waiting for "Sea" makes sure the edit holds a changed text when the box closes, so "Beach"
    // afterwards shows that the close discards it rather than that nothing was typed.
    ASSERT_TRUE(PumpUntil([&] { return edit->GetText() == u"Sea"; })) << "typing did not arrive";
    Screenshot("input_box");
    EXPECT_TRUE(EndsTheBox([&] {
      bool ok = false;
      test::RunOutput({"wmctrl", "-c", title}, &ok);
      return ok;
    })) << "the title bar's close did not end the box";
  }));
  EXPECT_FALSE(FrameInputBox(nullptr, value, {}, u"Name of the slide:", UTF8ToWide(title), {}, {}, false));
  EXPECT_EQ(value, u"Beach");
  EXPECT_EQ(ScreenFormCount(), 0);
}

}  // namespace
}  // namespace slm
