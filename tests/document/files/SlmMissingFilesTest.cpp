/*
 * Covers the list of missing files and the dialog that shows it. The first tests work on the state
 * object or replace the whole dialog by a hook: files are grouped by kind, locating one finds its
 * neighbours, and the outcome is a document that maps old names to new ones. The later tests open
 * the dialog in a host form, drive it with posted clicks and keys or by calling LocateFile, and
 * compare its cells with the state. Hooks stand in for the open dialog and the question box.
 */
#include "document/files/SlmMissingFiles.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "document/DialogTestSupport.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {
namespace {

TEST(MissingFiles, FilesAreGroupedByKind) {
  struct Case {
    std::vector<std::u16string> Files;
    std::vector<int32_t> Pictures, Videos, Transitions, Sounds;
  };
  // The groups hold indexes into the list as it was passed in. In the first case a.jpg is missing,
  // so the icon and the unknown f.xyz join it as 0, 4 and 5. The last case shows that the case of
  // an extension does not matter.
  const Case cases[] = {
      {{u"C:\\a.jpg", u"b.mp4", u"c.slmeff", u"d.mp3", u"e.ico", u"f.xyz"}, {0, 4, 5}, {1}, {2}, {3}},
      // A file no test accepts shows only when some picture is missing too.
      {{u"b.mp4", u"f.xyz"}, {}, {0}, {}, {}},
      {{u"song.WAV", u"clip.AVI"}, {}, {1}, {}, {0}},
  };
  for (const Case& c : cases) {
    TRef<TSlmMissingFiles> state = MakeRef<TSlmMissingFiles>(c.Files, true);
    EXPECT_EQ(state->GroupFiles(kMissingPicture), c.Pictures) << WideToUTF8(c.Files[0]);
    EXPECT_EQ(state->GroupFiles(kMissingVideo), c.Videos) << WideToUTF8(c.Files[0]);
    EXPECT_EQ(state->GroupFiles(kMissingTransition), c.Transitions) << WideToUTF8(c.Files[0]);
    EXPECT_EQ(state->GroupFiles(kMissingSound), c.Sounds) << WideToUTF8(c.Files[0]);
  }
  TRef<TSlmMissingFiles> state = MakeRef<TSlmMissingFiles>(std::vector<std::u16string>{u"C:\\Pics\\Beach.JPG"}, true);
  EXPECT_EQ(state->NameCell(0), u"Beach.JPG");
  // The folder is shown with forward slashes and without one at the end.
  EXPECT_EQ(state->FolderCell(0), u"C:/Pics");
  // The filter is made from the file's own extension, in lower case: Beach.JPG gives *.jpg.
  EXPECT_EQ(state->DialogFilter(0), u"Picture files (*.jpg) |*.jpg");
}

TEST(MissingFiles, LocatingOneFileFindsTheOthersInItsFolder) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "moved");
  // Three.jpg differs from the missing three.jpg in case, and there is no four.jpg yet, so one
  // file stays missing after the first success.
  for (const char* name : {"one.jpg", "two.jpg", "Three.jpg", "other.jpg"}) test::WriteBytes(dir / "moved/" + name, "x");
  TRef<TSlmMissingFiles> state = MakeRef<TSlmMissingFiles>(
      std::vector<std::u16string>{u"D:\\Old\\one.jpg", u"D:\\Old\\two.jpg", u"D:\\Old\\three.jpg", u"D:\\Old\\four.jpg"}, true);
  EXPECT_EQ(state->Caption(), u"Missing files (4)");
  int asked = 0;
  // Counts the questions and refuses each one; the comma expression returns false after the
  // increment.
  auto confirm = [&](const std::u16string&, const std::u16string&) { return ++asked, false; };
  // Another name is asked for and refused; the same name in another case is not asked for.
  EXPECT_FALSE(state->Locate(0, UTF8ToWide(dir / "moved/other.jpg"), confirm));
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(state->Locate(2, UTF8ToWide(dir / "moved/Three.jpg"), confirm));
  EXPECT_EQ(asked, 1);
  // Choosing the file for index 2 also settled 0 and 1, whose names exist in the same folder.
  EXPECT_EQ(state->Files()[0].NewFileName, UTF8ToWide(dir / "moved/one.jpg"));
  EXPECT_EQ(state->Files()[1].NewFileName, UTF8ToWide(dir / "moved/two.jpg"));
  // An empty new name means that the file is still missing.
  EXPECT_EQ(state->Files()[3].NewFileName, u"");
  EXPECT_EQ(state->NameCell(2), u"Three.jpg");
  // Three of the four are found, and the caption counts those that remain.
  EXPECT_EQ(state->Caption(), u"Missing files (1)");
  EXPECT_EQ(state->Description(), u"These files of the project cannot be found.");
  // A chosen file that does not exist changes nothing.
  EXPECT_FALSE(state->Locate(3, UTF8ToWide(dir / "moved/four.jpg"), confirm));
  // Now that the file exists the same choice is accepted, so the disk is looked at when Locate is
  // called.
  test::WriteBytes(dir / "moved/four.jpg", "x");
  EXPECT_TRUE(state->Locate(3, UTF8ToWide(dir / "moved/four.jpg"), confirm));
  // The number disappears from the caption when nothing is missing.
  EXPECT_EQ(state->Caption(), u"Missing files");
  EXPECT_EQ(state->Description(), u"All files were found.");
  TRef<TIniFile> result = TRef<TIniFile>::Adopt(state->ResultDocument());
  // The keys are the old names just as they were passed in, backslashes included, so that a caller
  // can look up its stored names.
  EXPECT_EQ(result->ReadString(u"Files", u"D:\\Old\\two.jpg", u""), UTF8ToWide(dir / "moved/two.jpg"));
}

TEST(MissingFiles, OnlyAnAcceptedReplacingDialogGivesAResult) {
  struct Case {
    bool ReplaceAllowed;
    int32_t ModalResult;
    bool Result;
  };
  // A result needs both a modal result of 1 and permission to replace; accepting the list-only
  // dialog gives none.
  const Case cases[] = {{true, 1, true}, {true, 0, false}, {false, 1, false}};
  for (const Case& c : cases) {
    int shown = 0;
    const TMissingFilesDialog previous = MissingFilesDialogHook;
    MissingFilesDialogHook = [&](TSlmMissingFiles* state) {
      ++shown;
      EXPECT_EQ(state->ReplaceAllowed(), c.ReplaceAllowed);
      return c.ModalResult;
    };
    TRef<TIniFile> result = TRef<TIniFile>::Adopt(ShowMissingFilesDialog({u"a.jpg"}, c.ReplaceAllowed));
    EXPECT_EQ(static_cast<bool>(result), c.Result) << c.ReplaceAllowed << c.ModalResult;
    EXPECT_EQ(shown, 1);
    // An empty list returns at once without reaching the hook, so the counter below stays at 1.
    EXPECT_EQ(ShowMissingFilesDialog({}, c.ReplaceAllowed), nullptr);
    EXPECT_EQ(shown, 1);
    MissingFilesDialogHook = previous;
  }
}

namespace p = platform;

// The dialog over a state, in a host form; the hooks of the editor are the test's.
class MissingFilesDialog : public test::DialogsTest {
 protected:
  // The hooks are global, so their values are kept here, before a test replaces them, and restored
  // in TearDown.
  void SetUp() override {
    test::DialogsTest::SetUp();
    mAsk = AskForNewFileHook;
    mQuestion = MissingFilesQuestionHook;
  }
  // mDialog is a plain pointer and is cleared before the services of its form are let go. The base
  // class comes last, because the form needs what it set up.
  void TearDown() override {
    mDialog = nullptr;
    mServices.Reset();
    AskForNewFileHook = mAsk;
    MissingFilesQuestionHook = mQuestion;
    test::DialogsTest::TearDown();
  }
  // Fills mServices with the services of the new form. A test that opens several dialogs must
  // first clear mDialog and reset mServices, as the loops below do at their end.
  TSlmMissingFilesFrame* Open(const std::vector<std::u16string>& files, bool replaceAllowed) {
    mState = MakeRef<TSlmMissingFiles>(files, replaceAllowed);
    mDialog = NewMissingFilesDialog(mState.Get(), mServices);
    return mDialog;
  }
  std::u16string FormCaption() {
    std::u16string caption;
    mServices->GetCaption(caption);
    return caption;
  }
  // The cell of the found mark is there from the start; finding the file makes its control
  // visible.
  bool MarkShown(int32_t index) { return mDialog->FoundCell(index)->Control()->IsVisible(); }

  TRef<TSlmMissingFiles> mState;
  TRef<TFormServices> mServices;
  TSlmMissingFilesFrame* mDialog = nullptr;
  TAskForNewFile mAsk;
  TAskQuestion mQuestion;
};

// The odd file at index 2 is shown among the pictures, ahead of the video at index 1. File indexes
// and line numbers therefore differ, and a mix-up of the two shows.
const std::vector<std::u16string> kMissingMix = {u"D:\\Old\\one.jpg", u"D:\\Clips\\clip.avi", u"D:\\Old\\odd.xyz",
                                                 u"D:\\Music\\song.mp3"};

TEST_F(MissingFilesDialog, ListsTheGroupsAndOffersFindOnlyWhenReplacing) {
  struct Case {
    const char* Name;
    bool Replace;
  };
  for (const Case& c : {Case{"replacing", true}, Case{"list only", false}}) {
    TSlmMissingFilesFrame* dialog = Open(kMissingMix, c.Replace);
    ASSERT_NE(dialog, nullptr) << c.Name;
    EXPECT_EQ(dialog->Width(), 500) << c.Name;
    EXPECT_EQ(FormCaption(), u"Missing files (4)") << c.Name;
    std::u16string description;
    dialog->DescriptionCell()->GetCaption(description);
    EXPECT_EQ(description, u"These files of the project cannot be found.") << c.Name;
    // The description, then per group a heading and its files: pictures (with the odd file),
    // videos, sounds.
    EXPECT_EQ(dialog->OptionsList()->LineCount(), 1 + 2 + 1 + 1 + 1 + 1 + 1) << c.Name;
    EXPECT_EQ(dialog->NameCell(0)->Line, dialog->OptionsList()->Line(2)) << c.Name;
    EXPECT_EQ(dialog->NameCell(2)->Line, dialog->OptionsList()->Line(3)) << c.Name;
    EXPECT_EQ(dialog->NameCell(3)->Line, dialog->OptionsList()->Line(7)) << c.Name;
    for (int32_t i = 0; i < 4; ++i) {
      const std::string row = std::string(c.Name) + " file " + std::to_string(i);
      // With replacing allowed the name is a radio button that picks the file for Find. In the
      // list-only mode it is another kind of control, and the cast gives null.
      auto* radio = dynamic_cast<TFrameRadioButton*>(dialog->NameCell(i)->Control());
      EXPECT_EQ(radio != nullptr, c.Replace) << row;
      std::u16string name;
      dialog->NameCell(i)->GetCaption(name);
      EXPECT_EQ(name, mState->NameCell(i)) << row;
      if (radio != nullptr) {
        EXPECT_EQ(radio->Checked, i == 0) << row << ": the first file's radio is checked";
      }
      EXPECT_EQ(dialog->FolderCell(i)->GetValueText(), mState->FolderCell(i)) << row;
      EXPECT_TRUE(static_cast<TFrameEdit*>(dialog->FolderCell(i)->Control())->TextControl()->ReadOnly()) << row;
      EXPECT_FALSE(MarkShown(i)) << row;
    }
    EXPECT_TRUE(dialog->OkButton()->IsDefault()) << c.Name;
    EXPECT_EQ(dialog->CancelButton() != nullptr, c.Replace) << c.Name;
    EXPECT_EQ(dialog->FindButton() != nullptr, c.Replace) << c.Name;
    // Find is not among the counted buttons: the two are OK and Cancel, and the list-only mode
    // keeps just OK.
    EXPECT_EQ(dialog->ButtonsPanel()->ButtonCount(), c.Replace ? 2 : 1) << c.Name;
    if (TFrameButton* find = dialog->FindButton()) {
      TRect r;
      find->GetBoundsRect(r);
      EXPECT_EQ(r.Left, 14) << "Find sits at the left of the buttons row";
      // Equal space above and below means that top and bottom add up to the height. In a row 40
      // high, a top of 8 goes with a bottom of 32.
      EXPECT_EQ(r.Top + r.Bottom, dialog->ButtonsPanel()->Height()) << "centred in its height";
      EXPECT_EQ(find->Caption()->Text, u"Find...");
    }
    // The form has to be gone before the next round opens another one.
    mDialog = nullptr;
    mServices.Reset();
  }
}

// Three pictures of one folder: Find on the first asks for it once the click is handled, the
// other two are found beside it, and OK hands the new names over.
TEST_F(MissingFilesDialog, FindingOneFileFindsItsNeighboursAndOkKeepsThem) {
  test::TempDir dir;
  for (const char* name : {"one.jpg", "two.jpg", "three.jpg"}) test::WriteBytes(dir / name, "x");
  const std::vector<std::u16string> files = {u"D:\\Old\\one.jpg", u"D:\\Old\\two.jpg", u"D:\\Old\\three.jpg"};
  TSlmMissingFilesFrame* dialog = Open(files, true);
  ASSERT_NE(dialog, nullptr);
  int asked = 0;
  std::u16string askedFilter, askedName;
  TFormServices* services = mServices.Get();
  // Stands in for the open dialog. It posts the click on OK while Find is still being handled, so
  // the click waits in the queue until the chosen file has been taken over.
  AskForNewFileHook = [&](TFormServices* owner, const std::u16string& oldName, const std::u16string& filter,
                          std::u16string& chosen) {
    ++asked;
    EXPECT_EQ(owner, services);
    askedName = oldName;
    askedFilter = filter;
    chosen = UTF8ToWide(dir / "two.jpg");
    // The user looks at the result, then clicks OK.
    test::PostClick(services, dialog->OkButton());
    return true;
  };
  // The second file's radio, then Find.
  services->SetVisible(true);
  // Both clicks are queued before the dialog runs. The radio comes first, so Find works on the
  // second file.
  test::PostClick(services, dialog->NameCell(1)->Control(), 6);
  test::PostClick(services, dialog->FindButton());
  // Runs the dialog until the OK click posted by the hook ends it with 1, which also proves that
  // the hook was reached.
  EXPECT_EQ(RunMissingFilesDialog(nullptr, dialog, services), 1);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(dialog->SelectedIndex(), 1);
  EXPECT_EQ(askedName, files[1]);
  EXPECT_EQ(askedFilter, u"Picture files (*.jpg) |*.jpg");
  // The first and third files were never chosen. They are marked because they lie beside two.jpg,
  // and all three rows now show the temporary folder.
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(MarkShown(i)) << i;
    EXPECT_EQ(dialog->FolderCell(i)->GetValueText(), mState->FolderCell(i)) << i;
    EXPECT_EQ(mState->FolderCell(i), UTF8ToWide(dir.Path())) << i;
  }
  std::u16string description;
  dialog->DescriptionCell()->GetCaption(description);
  EXPECT_EQ(description, u"All files were found.");
  EXPECT_EQ(FormCaption(), u"Missing files");
  // Still readable after the dialog has ended, since the fixture holds its own reference to the
  // state.
  TRef<TIniFile> result = TRef<TIniFile>::Adopt(mState->ResultDocument());
  EXPECT_EQ(result->ReadString(u"Files", files[2], u""), UTF8ToWide(dir / "three.jpg"));
}

TEST_F(MissingFilesDialog, AnotherNameIsAskedForAndTheAnswerDecides) {
  test::TempDir dir;
  test::WriteBytes(dir / "renamed.jpg", "x");
  test::WriteBytes(dir / "ONE.JPG", "x");
  struct Case {
    const char* Name;
    const char* Chosen;
    bool HasQuestion;  // a question box is installed
    bool Answer;
    int Questions;
    bool Found;
  };
  // The question comes up when the chosen name differs by more than case. Without a question box
  // the answer counts as no. For gone.jpg the user agrees, yet the file is not accepted because it
  // does not exist: the question comes before that check.
  const Case cases[] = {
      {"another name, continue", "renamed.jpg", true, true, 1, true},
      {"another name, cancel", "renamed.jpg", true, false, 1, false},
      {"another name, no question box", "renamed.jpg", false, true, 0, false},
      {"the same name in another case", "ONE.JPG", true, false, 0, true},
      {"a file that does not exist", "gone.jpg", true, true, 1, false},
  };
  for (const Case& c : cases) {
    TSlmMissingFilesFrame* dialog = Open({u"D:\\Old\\one.jpg"}, true);
    ASSERT_NE(dialog, nullptr) << c.Name;
    AskForNewFileHook = [&](TFormServices*, const std::u16string&, const std::u16string&, std::u16string& chosen) {
      chosen = UTF8ToWide(dir / c.Chosen);
      return true;
    };
    int questions = 0;
    std::u16string text;
    // Cleared in every round, so that the hook of an earlier case does not answer in the one
    // without a question box.
    MissingFilesQuestionHook = nullptr;
    if (c.HasQuestion)
      MissingFilesQuestionHook = [&](TFormServices*, const std::u16string& question) {
        ++questions;
        text = question;
        return c.Answer;
      };
    dialog->LocateFile(0);
    EXPECT_EQ(questions, c.Questions) << c.Name;
    // The question names the old and the chosen file without their folders.
    if (questions > 0) {
      EXPECT_EQ(text, TSlmMissingFiles::OtherNameQuestion(u"one.jpg", UTF8ToWide(c.Chosen))) << c.Name;
    }
    EXPECT_EQ(MarkShown(0), c.Found) << c.Name;
    // The one file in the list is either found, and the number goes, or it still counts as 1.
    EXPECT_EQ(FormCaption(), c.Found ? u"Missing files" : u"Missing files (1)") << c.Name;
    mDialog = nullptr;
    mServices.Reset();
  }
  // Indexes outside the list and a cancelled open dialog change nothing.
  TSlmMissingFilesFrame* dialog = Open({u"D:\\Old\\one.jpg"}, true);
  int asked = 0;
  AskForNewFileHook = [&](TFormServices*, const std::u16string&, const std::u16string&, std::u16string&) {
    return ++asked, false;
  };
  // The indexes -1 and 1 lie outside the list of one file and are turned away before the hook is
  // called. Index 0 reaches it and is cancelled, hence a single request.
  for (int32_t index : {-1, 1, 0}) dialog->LocateFile(index);
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(MarkShown(0));
}

// The whole call through the dialog: the form is made inside it, so the key is queued as soon as
// the form exists. Without host forms nothing is shown and no result comes back.
TEST_F(MissingFilesDialog, TheCallAnswersTheResultOfTheDialog) {
  // Static, so that the factory below can reach them without capturing anything.
  static p::WPARAM gKey = 0;
  static THostFormFactory gInner = nullptr;
  // Assigned on every run, since the initialiser of a static local runs once.
  gInner = GetHostFormFactory();
  // Wraps the real factory: the form is made as usual and the key is posted to it at once. It
  // waits in the queue until the dialog handles messages. No key is posted when no services came
  // back.
  SetHostFormFactory([](TFormServices*& services, int32_t kind, const THostFormCreator& creator) -> TObject* {
    TObject* made = gInner(services, kind, creator);
    if (services != nullptr) test::PostKey(services, gKey);
    return made;
  });
  struct Case {
    const char* Name;
    p::WPARAM Key;
    bool Replace;
    bool Result;
  };
  // Return presses the default button OK, and Escape cancels. In the list-only mode OK still gives
  // no result.
  const Case cases[] = {
      {"OK", p::VK_RETURN, true, true},
      {"Cancel", p::VK_ESCAPE, true, false},
      {"OK in the list-only mode", p::VK_RETURN, false, false},
  };
  for (const Case& c : cases) {
    gKey = c.Key;
    TRef<TIniFile> result = TRef<TIniFile>::Adopt(ShowMissingFilesDialog({u"a.jpg"}, c.Replace));
    EXPECT_EQ(static_cast<bool>(result), c.Result) << c.Name;
    if (result) {
      // Nothing was located here, yet an accepted dialog returns a document with its Files
      // section.
      EXPECT_NE(result->FindSection(u"Files"), nullptr) << c.Name;
    }
  }
  // The real factory goes back before the host forms are removed, so that the wrapper is out of
  // the way. They are installed again at the end for the tests that follow.
  SetHostFormFactory(gInner);
  FinalizeVclHostForms();
  EXPECT_EQ(ShowMissingFilesDialog({u"a.jpg"}, true), nullptr);
  InstallVclHostForms();
}

// The dialog's picture with one of three groups found, written to the build tree for review.
TEST_F(MissingFilesDialog, PaintsItsGroupsAndTheFoundMark) {
  test::TempDir dir;
  test::WriteBytes(dir / "clip.avi", "x");
  TSlmMissingFilesFrame* dialog = Open(kMissingMix, true);
  ASSERT_NE(dialog, nullptr);
  AskForNewFileHook = [&](TFormServices*, const std::u16string&, const std::u16string&, std::u16string& chosen) {
    chosen = UTF8ToWide(dir / "clip.avi");
    return true;
  };
  // Finds the video alone. The other files are not in the temporary folder, so their marks stay
  // hidden.
  dialog->LocateFile(1);
  ASSERT_TRUE(MarkShown(1));
  mServices->SetVisible(true);
  // Lets the messages queued by showing the form be handled before the picture is taken.
  app->ProcessMessages();
  const test::Picture picture = test::FormPicture(mServices.Get());
  ASSERT_EQ(picture.Width, 500);
  ASSERT_EQ(picture.Height, 360);
  test::WritePng(test::ActualPicturePath("dialogs", "missing_files.png"), picture);
  // The found mark is drawn: its cell differs from the background beside the line.
  const TPoint mark = test::CentreInRoot(dialog->FoundCell(1)->Control());
  // The mark of file 0 is hidden, so the centre of its cell shows the plain background to compare
  // with.
  const TPoint other = test::CentreInRoot(dialog->FoundCell(0)->Control());
  // The pixels lie row by row, so a point is at Y times the width plus X.
  EXPECT_NE(picture.Pixels[static_cast<size_t>(mark.Y * picture.Width + mark.X)],
            picture.Pixels[static_cast<size_t>(other.Y * picture.Width + other.X)]);
  mServices->SetVisible(false);
}

}  // namespace
}  // namespace slm
