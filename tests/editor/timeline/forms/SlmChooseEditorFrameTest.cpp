// The editor choice in real host forms of the window layer: clicks and keys posted to the form's
// window before its modal run, and the browse button through a stand-in file chooser.
#include "editor/timeline/forms/SlmChooseEditorFrame.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/options/SlmDialogHosts.h"
#include "editor/controls/dialogs/kvFrameMessageBox.h"
#include "editor/controls/dialogs/BoxTestSupport.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/lists/kvIconUtils.h"

namespace slm {
namespace {

namespace p = platform;

// Used only as text: no file is created at this path. Being non-empty, it makes the dialog open
// with CustomRadio checked.
const std::u16string kStartPath = u"/opt/paint/bin/paint";

// Every icon location loads: the message box's icon.
TImage* ChooserIcon(const std::u16string&, int32_t, int32_t width, int32_t height) {
  // One flat colour in whatever size is asked for, so the message box gets an icon without any
  // file being read.
  auto* bitmap = New<TDirectBitmap>(width, height, FormatA8R8G8B8);
  bitmap->FillRect(TRect{0, 0, width, height}, 0xFF2060C0u);
  return ImageFromBitmap(bitmap, true, u"icon");
}

// Keeps the two global hooks from leaking between tests: SetUp saves both and TearDown puts both
// back. SetUp itself replaces only the icon loader; the chooser hook is saved because the browsing
// test swaps it.
class ChooseEditorTest : public test::RecordedDialogsTest {
 protected:
  void SetUp() override {
    test::RecordedDialogsTest::SetUp();
    test::ResetProgram("");
    mPreviousHook = ChooseProgramFileHook;
    mPreviousIcons = LoadIconImage;
    LoadIconImage = &ChooserIcon;
  }
  void TearDown() override {
    ChooseProgramFileHook = mPreviousHook;
    LoadIconImage = mPreviousIcons;
    test::RecordedDialogsTest::TearDown();
  }
  // Looks at the newest host form and gives null when that holds something other than the editor
  // choice, so callers assert on the result before using it.
  static TChooseEditorFrame* Frame() { return dynamic_cast<TChooseEditorFrame*>(test::gHostForms.Made); }
  static TFormServices* Services() { return test::gHostForms.Services; }
  // A dialog host with the frame, not yet shown; releasing services frees both.
  static TChooseEditorFrame* MakeChooser(TRef<TFormServices>& services) {
    TFormServices* made = nullptr;
    // Two results come back: the frame as the return value and its host through made. The host is
    // adopted into the caller's reference, which must outlive each use of the frame pointer.
    TObject* object = AllocHostForm(
        made, [](TRootControl* root, TFormServices*) -> TObject* { return CreateFormComponent<TChooseEditorFrame>(root, true, true); },
        kHostDialog);
    services = TRef<TFormServices>::Adopt(made);
    // The factory above creates exactly this type, so no checked cast is needed; a null passes
    // through and the callers assert on it.
    return static_cast<TChooseEditorFrame*>(object);
  }

  TChooseProgramFileHook mPreviousHook = nullptr;
  TLoadIconImageFunc mPreviousIcons = nullptr;
};

// Each row queues its input from the step while ChooseEditor runs, then compares both answers. The
// rows that choose the default program and then leave without OK matter most: the changed choice
// must not reach the caller's path.
TEST_F(ChooseEditorTest, CancelEscapeAndTheWindowsCloseKeepThePathAndAnswerNotOk) {
  enum TEnd { kClickOk, kClickCancel, kEnter, kEscape, kWindowClose };
  struct Case {
    const char* row;
    std::u16string start;
    bool chooseDefault;  // the user clicks "default program" first
    TEnd end;
    bool ok;
    std::u16string path;
  };
  const Case cases[] = {
      {"OK keeps the chosen program", kStartPath, false, kClickOk, true, kStartPath},
      {"Enter is OK", kStartPath, false, kEnter, true, kStartPath},
      {"OK on the default program gives an empty path", kStartPath, true, kClickOk, true, u""},
      {"Cancel", kStartPath, false, kClickCancel, false, kStartPath},
      {"Cancel after choosing the default program", kStartPath, true, kClickCancel, false, kStartPath},
      {"Escape after choosing the default program", kStartPath, true, kEscape, false, kStartPath},
      {"Escape with the default program", u"", false, kEscape, false, u""},
      {"the window's close", kStartPath, true, kWindowClose, false, kStartPath},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    test::TWhileOpen step(app, [&] {
      TChooseEditorFrame* frame = Frame();
      ASSERT_NE(frame, nullptr);
      EXPECT_EQ(test::gHostForms.Kind, kHostDialog);
      // Posted before the ending input, so the default program is already chosen when OK, Escape
      // or the close is handled.
      if (c.chooseDefault) test::PostClick(Services(), frame->DefaultRadio());
      switch (c.end) {
        case kClickOk: test::PostClick(Services(), frame->OkButton()); break;
        case kClickCancel: test::PostClick(Services(), frame->CancelButton()); break;
        case kEnter: test::PostKey(Services(), p::VK_RETURN); break;
        case kEscape: test::PostKey(Services(), p::VK_ESCAPE); break;
        case kWindowClose: p::PostMessage(test::FormWindow(Services()), p::WM_CLOSE, 0, 0); break;
      }
    });
    // Both answers start with values no row expects, which proves that the call writes them even
    // on Cancel: there ok turns from true to false and path from "untouched" to the start path.
    bool ok = !c.ok;
    std::u16string path = u"untouched";
    ChooseEditor(nullptr, kEditorPicture, c.start, ok, path);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(WideToUTF8(path), WideToUTF8(c.path));
    EXPECT_EQ(ScreenFormCount(), 0) << "the host form outlived the call";
  }
}

TEST_F(ChooseEditorTest, ThePathDecidesTheCheckedChoiceAndOnlyAnotherProgramEnablesTheEdit) {
  struct Case {
    const char* row;
    int32_t kind;
    std::string settings;
    std::u16string path;
    const char* caption;
    bool label;
  };
  // The settings decide the label: it shows when the entry is absent or 1 and stays hidden when it
  // is 0. The path decides the radio buttons independently of that.
  const Case cases[] = {
      {"a picture program, first time", kEditorPicture, "", kStartPath, "Picture editor", true},
      {"the default sound program, asked before", kEditorSound, "SndEditorFirst=0", u"", "Sound editor", false},
      {"a video program, first time", kEditorVideo, "VideoEditorFirst=1", u"/usr/bin/cut", "Video editor", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    // The settings must be in place before the frame is made and set up, or the row would see
    // those of the row before.
    test::ResetProgram(c.settings);
    TRef<TFormServices> services;
    TChooseEditorFrame* frame = MakeChooser(services);
    ASSERT_NE(frame, nullptr);
    frame->Setup(c.kind, c.path);
    // An empty path stands for the default program. In the second row the default radio therefore
    // starts checked; after the switch the edit is enabled, yet Result() is still empty.
    const bool custom = !c.path.empty();
    EXPECT_EQ(frame->CustomRadio()->Checked, custom);
    EXPECT_EQ(frame->DefaultRadio()->Checked, !custom);
    EXPECT_EQ(frame->PathEdit()->IsEnabled(), custom);
    EXPECT_EQ(frame->BrowseButton()->IsEnabled(), custom);
    EXPECT_EQ(frame->PathEdit()->GetText(), c.path);
    std::u16string caption;
    services->GetCaption(caption);
    EXPECT_EQ(WideToUTF8(caption), c.caption);
    EXPECT_EQ(frame->ConfigLabel()->IsVisible(), c.label);
    // The other choice, as a user makes it: the pair stays one group and the edit follows.
    (custom ? frame->DefaultRadio() : frame->CustomRadio())->SetFocus();
    EXPECT_EQ(frame->CustomRadio()->Checked, !custom);
    EXPECT_EQ(frame->DefaultRadio()->Checked, custom);
    EXPECT_EQ(frame->PathEdit()->IsEnabled(), !custom);
    EXPECT_EQ(frame->BrowseButton()->IsEnabled(), !custom);
    EXPECT_EQ(frame->Result(), c.path) << "the result is the path given until OK";
  }
}

// At scale 1 and a width of 381 the edit runs from 16 to 381 - 53 = 328 and the browse button from
// 336 to 365, which leaves the same margin of 16 on the right. Cancel ends at 373, with OK 4 to
// the left of it.
TEST_F(ChooseEditorTest, TheLayoutFollowsTheDialogsDesignSize) {
  TRef<TFormServices> services;
  TChooseEditorFrame* frame = MakeChooser(services);
  ASSERT_NE(frame, nullptr);
  frame->Setup(kEditorPicture, kStartPath);
  // The size is given before any bounds are read, since the right and bottom edges below are
  // measured from the frame's width and height.
  SetDialogClientSize(frame, services.Get(), frame->Scale(381), frame->Scale(170));
  ASSERT_EQ(frame->Width(), frame->Scale(381));
  const TRect edit = test::BoundsOf(frame->PathEdit());
  const TRect browse = test::BoundsOf(frame->BrowseButton());
  const TRect ok = test::BoundsOf(frame->OkButton());
  const TRect cancel = test::BoundsOf(frame->CancelButton());
  EXPECT_EQ(edit.Left, frame->Scale(16));
  EXPECT_EQ(edit.Right, frame->Width() - frame->Scale(53));
  EXPECT_EQ(browse.Left, edit.Right + frame->Scale(8));
  EXPECT_EQ(browse.Right - browse.Left, frame->Scale(29));
  // The sum of top and bottom is twice the centre, so a difference of 1 allows half a pixel, as
  // needed when the two heights differ by an odd number.
  EXPECT_NEAR(browse.Top + browse.Bottom, edit.Top + edit.Bottom, 1) << "centred on the edit";
  EXPECT_EQ(cancel.Right, frame->Width() - frame->Scale(8));
  EXPECT_EQ(cancel.Bottom, frame->Height() - frame->Scale(8));
  EXPECT_EQ(ok.Right, cancel.Left - frame->Scale(4));
  EXPECT_EQ(ok.Bottom, cancel.Bottom);
  EXPECT_FALSE(frame->BrowseButton()->GetTabStop());
}

// The stand-in file chooser: answers the file it was given, or gives up when there is none.
std::u16string gChosenFile;
// Keeps the filter of the last call for the test to check; it is cleared for each row so that an
// earlier row cannot satisfy the check.
std::u16string gFilterSeen;
// Giving up returns false and leaves fileName as it was, as when a user cancels the chooser.
bool StandInChooser(TFormServices*, const std::u16string& filter, std::u16string& fileName) {
  gFilterSeen = filter;
  if (gChosenFile.empty()) return false;
  fileName = gChosenFile;
  return true;
}

// Calls Browse() directly on a frame that is never run as a dialog. Each row gets a fresh frame
// with the start path, so an edit that still shows that path means the choice was not taken.
TEST_F(ChooseEditorTest, BrowsingTakesOnlyAProgramThisUserMayRun) {
  test::TempDir dir;
  const std::string program = dir / "paint";
  test::WriteBytes(program, "#!/bin/sh\nexit 0\n");
  ::chmod(program.c_str(), 0755);
  const std::string text = dir / "notes.txt";
  test::WriteBytes(text, "not a program");
  ::chmod(text.c_str(), 0644);
  struct Case {
    const char* row;
    std::string chosen;  // empty: the user gives up
    std::u16string edit;
    bool message;
  };
  // A folder normally carries the execute right as well, so the last row needs more than a look at
  // the permission bits.
  const Case cases[] = {
      {"a program goes into the edit", program, UTF8ToWide(program), false},
      {"giving up changes nothing", "", kStartPath, false},
      {"a file without the execute right is refused", text, kStartPath, true},
      {"a folder is refused", dir.Path(), kStartPath, true},
  };
  ChooseProgramFileHook = &StandInChooser;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    TRef<TFormServices> services;
    TChooseEditorFrame* frame = MakeChooser(services);
    ASSERT_NE(frame, nullptr);
    frame->Setup(kEditorPicture, kStartPath);
    gChosenFile = UTF8ToWide(c.chosen);
    gFilterSeen.clear();
    // A refusal shows a message box; the step closes it.
    TObject* chooser = test::gHostForms.Made;
    bool messageShown = false;
    std::u16string message;
    // Must be set up before Browse(), because a refusal holds that call until its box is closed.
    // The text is collected before Escape is posted, while the box and its lines still exist.
    test::TWhileOpen step(app, [&] {
      auto* box = dynamic_cast<TFrameMessageBox*>(test::gHostForms.Made);
      messageShown = test::gHostForms.Made != chooser && box != nullptr;
      if (!messageShown) return;
      for (TFrameCaption* line : box->TextLines()) message += line->Text;
      test::PostKey(test::gHostForms.Services, p::VK_ESCAPE);
    });
    frame->Browse();
    // Without a message box the step may not have had its turn yet; handling the waiting messages
    // gives it one before messageShown is checked.
    if (!c.message) app->ProcessMessages();
    EXPECT_EQ(messageShown, c.message);
    if (c.message) {
      EXPECT_NE(WideToUTF8(message).find(c.chosen), std::string::npos) << "the message names the file";
    }
    EXPECT_EQ(WideToUTF8(gFilterSeen), "Executable files (*) |*");
    EXPECT_EQ(WideToUTF8(frame->PathEdit()->GetText()), WideToUTF8(c.edit));
  }
}

}  // namespace
}  // namespace slm
