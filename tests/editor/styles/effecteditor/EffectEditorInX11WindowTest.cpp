// The transition editor in real X11 windows under openbox, run modally over a window of its caller
// and driven by xdotool as a user: a name typed, "Buttons" chosen in the variant drop-down and OK
// clicked saves a table of four variants; a new transition's OK opens the objects editor on its
// one slide of 2000 ms. The variant clipboard text goes through xclip both ways. Pictures of the
// dialog and of the objects editor go to the build tree (editor_styles/) for a look.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/controls/vcl/vclFrameDrawDevice.h"
#include "editor/objecteditor/editor/kvSlmObjectEditor.h"
#include "editor/objecteditor/frame/kvSlmObjectEditorFrame.h"
#include "editor/styles/effecteditor/EffectCustomizeHelper.h"
#include "editor/styles/effecteditor/slmEffectEditDlg.h"
#include "editor/styles/effects/SlmColorOptions.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "render/effects/SlmEffManager.h"
#include "render/gl/RenderServices.h"
#include "slide/SlideTestSupport.h"
#include "slide/objects/kvSlmSlide.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/dialogs/kvFrameDialogForm.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/forms/XWindowShotSupport.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/options/kvFrameOptionsProps.h"
#include "toolkit/system/XClipboardSupport.h"
#include "toolkit/system/winClipbrd.h"

namespace slm {
namespace {

namespace p = platform;
using TUser = test::TUserBesideModalRun;

// The caret ties each pattern to the start of a window title, so the caller's window, titled
// "Slidemill", does not match either of them.
constexpr char kDialogWindow[] = "^Create Transition";
constexpr char kEditorWindow[] = "^Transition editor";
// 1080 - 80 = 1000 pixels wide, which fits on the 1280x1024 screen Start asks for; the objects
// editor's picture is measured against this width.
constexpr TRect kCallerBounds{80, 60, 1080, 760};

// The cast is unchecked, so this holds for services whose form is a TVclForm, as the host forms
// here are expected to be.
HWND WindowOf(TFormServices* services) { return static_cast<TVclForm*>(services->GetForm())->Handle(); }

// The pictures of a window that differ from an earlier one, once it stood still.
TUser::TStep ChangedShot(const std::string& name, const char* window, const test::Picture& before, test::Picture& shot) {
  // Both pictures are captured by reference and have to outlive the modal run. That also lets the
  // list of steps be built while "before" is still empty: an earlier step fills it, and it is read
  // when this step runs.
  return {name, [window, &before, &shot] {
            return test::WaitOnRealClock(
                [&] {
                  shot = test::StillXWindowShot(window);
                  // An empty picture would differ from the earlier one too, so it is ruled out
                  // first; a shot that failed must not pass for a change.
                  return !shot.Pixels.empty() && shot.Pixels != before.Pixels;
                },
                30);
          }};
}

// After a click that should end the dialog: its window went away (else the step fails, which
// closes it, and the test does not wait for ever).
TUser::TStep Closed(const char* window) {
  // The lambda copies the pointer, not the text, so the pattern has to live as long as the step
  // does; the constants above do.
  return {"the window closed", [window] {
            // A place whose right edge is not above 0 is taken for a window that is gone.
            return test::WaitOnRealClock([window] { return test::XWindowPlace(window).Right <= 0; }, 30);
          }};
}

// A test calls Start, hands its steps to RunWithUser and then calls Dialog->Execute, whose modal
// run plays the steps. The outcome is in UserFailed afterwards, and the effect can be read for
// what OK saved.
class EffectEditorInX11Window : public test::ControlsInXWindowTest {
 protected:
  // Takes things down roughly in the reverse order of Start. The dialog and both forms are let go
  // while the window session still runs, then the deferred controls are freed, and after that the
  // windows, the host forms and the draw device go. Dialog dangles once Keep and Services are
  // reset.
  void TearDown() override {
    Keep.Reset();
    Services.Reset();
    // Caller is null when Start gave up before making the host form, and TearDown runs even then.
    if (Caller) Caller->SetVisible(false);
    Caller.Reset();
    FreeDeferredControls();
    session.StopWindows();
    FinalizeVclHostForms();
    UninstallVclFrameDrawDevice();
    test::ControlsInXWindowTest::TearDown();
  }
  // The X session with OpenGL windows (the objects editor draws into them), the caller's window
  // shown, the dialog made over a library of the test's own.
  ::testing::AssertionResult Start(bool editAfterOk) {
    if (auto started = session.Start("1280x1024"); !started) return started;
    InstallRenderServices();
    if (auto windows = session.StartWindows(); !windows) return windows;
    InstallVclFrameDrawDevice();
    InstallVclHostForms();
    // Set before the first host form is made, so that the caller's, the dialog's and the editor's
    // windows all come after it.
    session.Host()->OpenGLWindows = true;
    test::ResetProgram();
    Library = TRef<TIniFile>::Adopt(test::LoadIniText("[Main]\nobject TheEffect:AnEffect\ntime=1200\nend\n"));
    Manager = MakeRef<TSLMEffectManager>(Library.Get(), 1920, 1080);
    Caller = TRef<TFormServices>::Adopt(CreateHostForm(kHostSizeable));
    if (!Caller) return ::testing::AssertionFailure() << "no host form";
    Caller->SetCaption(u"Slidemill");
    Caller->SetBounds(kCallerBounds);
    Caller->SetVisible(true);
    // One presented picture shows that the caller's window has really been drawn before a dialog
    // is made to run over it.
    if (!PumpUntil([&] { return session.Host()->Presents() > 0; })) return ::testing::AssertionFailure() << "no window";
    Dialog = NewEffectEditDialog(1920, 1080, Services);
    if (Dialog == nullptr) return ::testing::AssertionFailure() << "no dialog";
    // The reference keeps the dialog alive after its run, as the tests still ask it for things
    // then, such as Scale.
    Keep = TRef<TSLMNewEffectDlg>::Share(Dialog);
    // With editAfterOk true, OK on a new transition goes on to the objects editor; the tests that
    // end at the dialog pass false.
    Dialog->Prepare(editAfterOk, true);
    Dialog->SetGroups({u"GroupCustom"});
    Dialog->SetStorePlaces({u"EffStore_User", u"EffStore_Project"});
    return ::testing::AssertionSuccess();
  }
  // The dialog's modal run with the user's steps beside it, once its window stands on the screen
  // (the steps may need where its controls are).
  void RunWithUser(const std::function<std::vector<TUser::TStep>(TSLMNewEffectDlg* dialog)>& steps) {
    // The steps are copied into the hook because it runs later, inside Execute, when RunWithUser
    // has long returned. What the steps themselves capture by reference must still be alive at
    // that time.
    Dialog->RunModal = [this, steps](TSLMNewEffectDlg* dialog, TFormServices* owner) {
      Services->SetVisible(true);
      // A width above 0 is the sign that the options list has been laid out; places of controls
      // asked for earlier would be wrong.
      EXPECT_TRUE(PumpUntil([&] { return dialog->OptionsList->Width() > 0; }));
      // The user has to start before ShowModal, which does not return until the dialog has ended.
      TUser user(steps(dialog), WindowOf(Services.Get()));
      const bool ok = Services->ShowModal(owner);
      // Finish gives the name of the step that failed, or an empty text when they all went
      // through.
      UserFailed = user.Finish();
      return ok;
    };
  }
  // Gives screen coordinates, because xdotool moves the pointer on the screen and not within a
  // window.
  static TPoint CentreOf(TFrameControl* control) {
    TPoint at;
    control->ClientToScreen(control->Width() / 2, control->Height() / 2, at);
    return at;
  }
  // With --sync xdotool waits for the pointer to arrive before it clicks. The point is fixed when
  // the step is made, so a control that moves afterwards would be missed.
  static TUser::TStep ClickAt(const std::string& name, const TPoint& at) {
    return TUser::Xdo(name, {"mousemove", "--sync", std::to_string(at.X), std::to_string(at.Y), "click", "1"});
  }

  // Declared before Manager, which gets a plain pointer to it: members are destroyed in reverse
  // order, so the manager goes first.
  TRef<TIniFile> Library;
  TRef<TSLMEffectManager> Manager;
  TRef<TFormServices> Caller;
  TRef<TFormServices> Services;
  TRef<TSLMNewEffectDlg> Keep;
  TSLMNewEffectDlg* Dialog = nullptr;
  // Also empty when no modal run took place, so an empty text proves something only together with
  // the result of Execute.
  std::string UserFailed;
};

TEST_F(EffectEditorInX11Window, ANameTypedButtonsChosenAndOkClickedSaveFourVariants) {
  // True means that the test has been run in sessions with openbox, and nothing is left to do in
  // this process.
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(Start(false));
  TEffectProp* effect = Manager->NewCustomEffect();
  test::Picture single, buttons;
  RunWithUser([&](TSLMNewEffectDlg* dialog) {
    const TPoint type = CentreOf(dialog->TypeButton->Control());
    const TPoint ok = CentreOf(FindControlByName(dialog, kOkButtonName));
    // No click comes before the typing, so the name field must have the focus when the dialog
    // opens. The two Down keys count from where the drop-down's choice stands, so another order of
    // variant types would need other keys.
    return std::vector<TUser::TStep>{
        TUser::Activate(kDialogWindow),
        TUser::Xdo("typing the name", {"type", "--delay", "30", "Sunrise Wipe"}),
        {"a picture of the dialog", [&] { return !(single = test::StillXWindowShot(kDialogWindow)).Pixels.empty(); }},
        ClickAt("opening the variant types", type),
        TUser::Xdo("choosing Buttons", {"key", "--delay", "60", "Down", "Down"}),
        TUser::Xdo("taking it", {"key", "Return"}),
        ChangedShot("the table shown", kDialogWindow, single, buttons),
        ClickAt("OK", ok),
        Closed(kDialogWindow),
    };
  });
  int32_t library = 0;
  EXPECT_TRUE(Dialog->Execute(Caller.Get(), effect, library)) << "OK did not end the dialog";
  ASSERT_EQ(UserFailed, "") << "that step failed";
  test::WritePng(test::ActualPicturePath("editor_styles", "transition-editor-single.png"), single);
  test::WritePng(test::ActualPicturePath("editor_styles", "transition-editor-buttons.png"), buttons);
  EXPECT_EQ(WideToUTF8(effect->ReadValue(u"caption")), "Sunrise Wipe");
  EXPECT_EQ(WideToUTF8(effect->ReadValue(u"mainprop")), "0000");
  EXPECT_EQ(effect->GetVariantCount(), 4);
  // Counted from 0, section 3 belongs to the last of the four variants.
  EXPECT_NE(effect->GetVariantSection(3, false), nullptr);
  EXPECT_EQ(single.Width, Dialog->Scale(464));
}

TEST_F(EffectEditorInX11Window, TheBackgroundRowsShowTheTransitionsModeAndAClickChangesIt) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(Start(false));
  TEffectProp* effect = Manager->NewCustomEffect();
  // The transition starts with mode 3, the gradient, and the click on the image radio must turn it
  // into 2. The colours are 255 and 255 * 256 = 65280, two different values.
  effect->WriteValue(u"bstyle", u"3");
  effect->WriteValue(u"bcolor1", u"255");
  effect->WriteValue(u"bcolor2", u"65280");
  test::Picture gradient, image;
  RunWithUser([&](TSLMNewEffectDlg* dialog) {
    TBgFrameOptionsList* page = dialog->BackgroundHelper->Background;
    // Scrolled first, since the point taken below would be wrong if the list moved the radio
    // afterwards.
    dialog->OptionsList->ScrollControlIntoView(page->ImageRadio->Control());
    // On its mark: the radio's control runs under the page.
    TFrameControl* mark = page->ImageRadio->Control();
    // Half the height serves for both directions, as the mark sits at the left end: a control 20
    // high is clicked at (10, 10), however wide it is.
    TPoint radio;
    mark->ClientToScreen(mark->Height() / 2, mark->Height() / 2, radio);
    const TPoint ok = CentreOf(FindControlByName(dialog, kOkButtonName));
    return std::vector<TUser::TStep>{
        TUser::Activate(kDialogWindow),
        {"a picture of the gradient", [&] { return !(gradient = test::StillXWindowShot(kDialogWindow)).Pixels.empty(); }},
        ClickAt("the image radio", radio),
        {"a picture of the gradient kept",
         [&] {
           // Written during the run and not after it, so the picture is there to look at even when
           // a later step fails.
           test::WritePng(test::ActualPicturePath("editor_styles", "transition-editor-gradient.png"), gradient);
           return true;
         }},
        ChangedShot("the picture's rows shown", kDialogWindow, gradient, image),
        {"a picture of them kept",
         [&] {
           test::WritePng(test::ActualPicturePath("editor_styles", "transition-editor-image.png"), image);
           return true;
         }},
        ClickAt("OK", ok),
        Closed(kDialogWindow),
    };
  });
  int32_t library = 0;
  EXPECT_TRUE(Dialog->Execute(Caller.Get(), effect, library)) << "OK did not end the dialog";
  ASSERT_EQ(UserFailed, "") << "that step failed";
  EXPECT_EQ(WideToUTF8(effect->ReadValue(u"bstyle")), "2");
  EXPECT_EQ(WideToUTF8(effect->ReadValue(u"bcolor1")), "255") << "the gradient's colours stay";
}

TEST_F(EffectEditorInX11Window, OkOnANewTransitionOpensTheObjectsEditorOnItsOneSlide) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(Start(true));
  TEffectProp* effect = Manager->NewCustomEffect();
  test::Picture dialogShot, editorShot;
  RunWithUser([&](TSLMNewEffectDlg*) {
    return std::vector<TUser::TStep>{
        TUser::Activate(kDialogWindow),
        {"a picture of the dialog", [&] { return !(dialogShot = test::StillXWindowShot(kDialogWindow)).Pixels.empty(); }},
        TUser::Xdo("Return", {"key", "Return"}),
    };
  });
  int32_t slides = 0, duration = 0;
  std::string editorFailed;
  bool editorRan = false, bound = false;
  // Runs inside Dialog->Execute in place of the plain call. It reads the project before the editor
  // is shown, hooks the frame's modal run and then starts the frame itself.
  Dialog->RunContentEditor = [&](TSlmObjectEditorFrame* frame, TFormServices* owner, TFormServices* reference) {
    editorRan = true;
    slides = frame->Project->GetSlides()->GetCount();
    duration = frame->Project->GetSlides()->GetItem(0)->GetDuration();
    // The frame's own modal run, once the editor loaded the slide at its first tick.
    frame->RunModal = [&, frame](TFormServices* modalOwner) {
      TFormServices* services = GetControlFormServices(frame);
      services->SetVisible(true);
      const HWND window = WindowOf(services);
      // The test's clock stands still: the editor's first refresh tick, which gives it the slide,
      // comes when it is moved on.
      TUser user({TUser::Activate(kEditorWindow),
                  {"the first tick", [this, window] {
                     // WM_NULL has no effect of its own; posting it wakes the modal loop, which
                     // otherwise might not notice that the clock has moved.
                     clock.Advance(200);
                     return p::PostMessage(window, p::WM_NULL, 0, 0);
                   }},
                  {"a picture of the objects editor",
                   [&] { return !(editorShot = test::StillXWindowShot(kEditorWindow)).Pixels.empty(); }},
                  {"closing it", [window] { return p::PostMessage(window, p::WM_CLOSE, 0, 0); }}},
                 window);
      const bool ok = services->ShowModal(modalOwner);
      editorFailed = user.Finish();
      // The slide reached the editor at its first tick, while it was shown.
      bound = frame->Editor != nullptr && frame->Editor->Source != nullptr && frame->Editor->Source == frame->Source;
      return ok;
    };
    return frame->Execute(owner, reference);
  };
  int32_t library = 0;
  EXPECT_TRUE(Dialog->Execute(Caller.Get(), effect, library));
  ASSERT_EQ(UserFailed, "") << "that step failed at the dialog";
  // Checked before editorFailed, which is empty as well when the editor was not opened.
  ASSERT_TRUE(editorRan) << "the objects editor never opened";
  ASSERT_EQ(editorFailed, "") << "that step failed at the objects editor";
  test::WritePng(test::ActualPicturePath("editor_styles", "transition-editor-create.png"), dialogShot);
  test::WritePng(test::ActualPicturePath("editor_styles", "transition-editor-objects.png"), editorShot);
  EXPECT_TRUE(bound) << "the editor never got the slide";
  EXPECT_EQ(slides, 1);
  EXPECT_EQ(duration, 2000);
  // The slide's 2000 ms must also have been stored with the effect, in the section that bears its
  // node's name.
  TIniSection* section = effect->GetSection(effect->Node()->GetName(), false);
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(WideToUTF8(ReadString(section, u"CustomEffTime", u"")), "2000");
  // The editor over the caller's window, as big as it.
  EXPECT_EQ(editorShot.Width, kCallerBounds.Right - kCallerBounds.Left);
}

TEST(EffectSectionClipboardX, AVariantCopiedReadsWithXclipAndXclipTextPastes) {
  SLM_REQUIRE(test::HaveTools({"Xvfb", "xclip"}), "Xvfb or xclip missing");
  // The text must match the suite and test name above, so renaming the test means changing it here
  // too.
  if (test::RunXChild("EffectSectionClipboardX.AVariantCopiedReadsWithXclipAndXclipTextPastes")) return;
  test::TXClipboardSession x;
  ASSERT_TRUE(x.Ready) << SDL_GetError();
  InstallClipboard();
  // The Text value is three UTF-8 bytes for one character, to show that text beyond ASCII survives
  // the way out. The second section is empty and serves as the target of the paste.
  TRef<TIniFile> ini = TRef<TIniFile>::Adopt(test::LoadIniText(
      "[effect_g1]\nCoverMode=1\nobject Container:Root\nobject Sun:Image\nText=\xE2\x98\x80\nend\nend\n[effect_g2]\n"));
  TSLMNewEffectDlg::CopyVariant(ini->FindSection(u"effect_g1"));
  const std::string shown = x.ReadWithXclip();
  // rfind from position 0 can match at the very start alone, so this tests a prefix. The lines end
  // in CR LF although the source above has LF.
  EXPECT_EQ(shown.rfind("effsection\r\n[effect_g1]\r\nCoverMode=1\r\nobject Container:Root\r\n", 0), 0u) << shown;
  EXPECT_NE(shown.find("Text=\xE2\x98\x80\r\n"), std::string::npos) << shown;

  // Line ends of LF alone and a section name other than the target's must both be accepted.
  const std::string typed = "effsection\n[anything]\nScaleMode=1\nobject Container:Root\nobject Typed:Box\nend\nend\n";
  // The last argument is what the clipboard held until now: the copied variant here, the typed one
  // in the next call.
  ASSERT_TRUE(x.WriteWithXclip(typed, Clipbrd(), UTF8ToWide(shown)));
  TIniSection* target = ini->FindSection(u"effect_g2");
  ASSERT_TRUE(TSLMNewEffectDlg::PasteVariant(target));
  EXPECT_EQ(WideToUTF8(ReadString(target, u"ScaleMode", u"")), "1");
  EXPECT_NE(FindOrCreateRootObject(target)->FindObject(u"Typed"), nullptr);
  // Without the leading "effsection" line the text is refused, and the object pasted before must
  // still be there.
  ASSERT_TRUE(x.WriteWithXclip("not a variant", Clipbrd(), UTF8ToWide(typed)));
  EXPECT_FALSE(TSLMNewEffectDlg::PasteVariant(target));
  EXPECT_NE(FindOrCreateRootObject(target)->FindObject(u"Typed"), nullptr) << "another text changes nothing";
  UninstallClipboard();
}

}  // namespace
}  // namespace slm
