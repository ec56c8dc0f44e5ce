// The convert-video question off screen: its texts and controls as videos are added, where the
// converted files go, what it starts, and that probing a target folder leaves the folder's files
// alone.
#include "editor/objecteditor/dialogs/UnitConvertVideo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/files/ObjectUtils.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "foundation/desktop/kxSystemFolders.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/forms/vclForms.h"

namespace slm {
namespace {

namespace fs = std::filesystem;

// Drives the convert-video form through its own controls and click handlers, with the work behind
// it replaced by lambdas. SetUp swaps the global lookup for already converted files, and Make
// builds a form on the shared project whose StartConversions only records its arguments in
// started. A test adds videos, picks a folder mode, presses OK or Cancel, and then compares the
// recorded sources and targets with paths under the temporary folder. The folder choice lives in
// the project, not in the form, so it carries over from one Make to the next within a test.
class ConvertVideoQuestion : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    test::ResetProgram();
    InstallVclHostForms();
    savedLookup = ConvertedFileLookup;
    // Sources whose name holds "done" were converted into the same name with ".avi".
    ConvertedFileLookup = [](const std::u16string& input, std::u16string& output) {
      if (input.find(u"done") == std::u16string::npos) return false;
      output = input + u".avi";
      return true;
    };
    project = MakeRef<TSlmProject>();
    // A fatal failure here keeps the test body from running, while TearDown still runs and
    // restores the lookup.
    ASSERT_NE(project->Document(), nullptr);
    // Two folders let a test tell from a target path which video's folder was taken.
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
  }
  void TearDown() override {
    form.Reset();
    project.Reset();
    // The lookup is global, so without this line later tests in the same program would go on
    // asking the lambda of SetUp.
    ConvertedFileLookup = savedLookup;
    FinalizeVclHostForms();
    FreeDeferredControls();
    SetSlmProgram(nullptr);
    test::ControlsTest::TearDown();
  }
  TFormAskConvertVideo* Make() {
    // Assigning to the member lets go of the form of an earlier call, so a test or loop can call
    // Make again for a fresh question on the same project.
    form = MakeRef<TFormAskConvertVideo>(project.Get());
    // The recorder copies both lists, leaves the targets as they came, and answers the number of
    // sources, as if every conversion had started. No file is converted.
    form->StartConversions = [this](const std::vector<std::u16string>& sources, std::vector<std::u16string>& targets) {
      started.push_back({sources, targets});
      return static_cast<int32_t>(sources.size());
    };
    return form.Get();
  }
  std::u16string File(const std::string& path) const { return UTF8ToWide(dir / path); }
  std::string Folder() const { return WideToUTF8(form->EditFolder->GetText()); }
  std::string OkCaption() const { return WideToUTF8(form->BtnOk->Caption()->Text); }

  struct TStart {
    std::vector<std::u16string> Sources, Targets;
  };
  test::TempDir dir;
  TRef<TSlmProject> project;
  TRef<TFormAskConvertVideo> form;
  std::vector<TStart> started;
  std::function<bool(const std::u16string&, std::u16string&)> savedLookup;
};

// Each case gets a new form on the same project. By the rule of the lookup, "a/done.mov" counts as
// converted into "a/done.mov.avi", while "a/clip.mov" is still to convert. One file to convert is
// enough to turn the whole question from "Replace" to "Convert".
TEST_F(ConvertVideoQuestion, ConvertedFilesAreOfferedForReplacementOthersForConversion) {
  struct Case {
    const char* Name;
    std::vector<std::string> Files;
    const char* Label;
    const char* Ok;
    bool RadiosEnabled;
  };
  const Case cases[] = {
      {"one converted", {"a/done.mov"}, "This video was converted already. Use the converted copy in the project?", "Replace", false},
      {"two converted", {"a/done1.mov", "b/done2.mov"}, "These videos were converted already. Use the converted copies in the project?",
       "Replace", false},
      {"one to convert", {"a/clip.mov"}, "This video may not play smoothly. Convert it in the background?", "Convert", true},
      {"two to convert beside a converted one", {"a/clip.mov", "a/done.mov", "b/film.mp4"},
       "These videos may not play smoothly. Convert them in the background?", "Convert", true},
  };
  for (const Case& c : cases) {
    Make();
    EXPECT_EQ(WideToUTF8(form->Caption()), "Convert video") << c.Name;
    for (const std::string& f : c.Files) form->AddVideo(File(f));
    EXPECT_EQ(WideToUTF8(form->LabelText()), c.Label) << c.Name;
    EXPECT_EQ(OkCaption(), c.Ok) << c.Name;
    EXPECT_EQ(form->RadioButtonNear->IsEnabled(), c.RadiosEnabled) << c.Name;
    EXPECT_EQ(form->RadioButtonFolder->IsEnabled(), c.RadiosEnabled) << c.Name;
    EXPECT_TRUE(form->RadioButtonNear->Checked) << c.Name;
    EXPECT_FALSE(form->EditFolder->IsEnabled()) << c.Name << ": without the folder option";
    // Without the folder option the edit shows the folder of the last file added.
    EXPECT_EQ(Folder(), fs::path(dir / c.Files.back()).parent_path().string()) << c.Name;
  }
  // The form is still that of the last case, so done.mov is the one converted file, and clip.mov
  // and film.mp4 are the two to convert.
  EXPECT_EQ(form->ConvertedFiles().size(), 1u);
  EXPECT_EQ(WideToUTF8(form->ConvertedOutputs()[0]), dir / "a/done.mov.avi");
  EXPECT_EQ(form->FilesToConvert().size(), 2u);
}

TEST_F(ConvertVideoQuestion, NearSendsEveryTargetToTheLastFilesFolderAndOkStartsThem) {
  Make();
  form->AddVideo(File("a/clip.mov"));
  form->AddVideo(File("b/film.mp4"));
  form->BtnOkClick();
  EXPECT_EQ(form->ModalResult, mrOk);
  // The asserts on the sizes end the test before an index could reach into an empty list.
  ASSERT_EQ(started.size(), 1u);
  ASSERT_EQ(started[0].Targets.size(), 2u);
  // clip.mov comes from a, yet its target lies in b because film.mp4 was added last. The extension
  // gives way to ".converted.avi".
  EXPECT_EQ(WideToUTF8(started[0].Targets[0]), dir / "b/clip.converted.avi");
  EXPECT_EQ(WideToUTF8(started[0].Targets[1]), dir / "b/film.converted.avi");
  EXPECT_EQ(started[0].Sources, form->FilesToConvert());
}

TEST_F(ConvertVideoQuestion, TheFolderChoiceIsTheProjectsAndTheBrowseResultIsKept) {
  Make();
  form->AddVideo(File("a/clip.mov"));
  std::u16string startedAt;
  // The string goes both ways: it arrives holding the folder to start browsing at and leaves
  // holding the chosen one. Returning true accepts the choice.
  form->ChooseFolder = [&](std::u16string& folder) {
    startedAt = folder;
    folder = File("b");
    return true;
  };
  // Checking the button is enough to write the option to the project; OK has not been pressed yet.
  form->RadioButtonFolder->SetChecked(true);
  EXPECT_TRUE(project->GetBool(u"::opt_videoconvert_userfolder:0"));
  EXPECT_FALSE(form->RadioButtonNear->Checked);
  EXPECT_TRUE(form->EditFolder->IsEnabled());
  EXPECT_TRUE(form->BtnBrowse->IsEnabled());
  form->BtnBrowseClick();
  EXPECT_EQ(WideToUTF8(startedAt), dir / "a");
  EXPECT_EQ(Folder(), dir / "b");
  EXPECT_EQ(WideToUTF8(project->GetString(u"::opt_videoconvertfolder:")), dir / "b");
  form->BtnOkClick();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(WideToUTF8(started[0].Targets[0]), dir / "b/clip.converted.avi");

  // The next question opens on the chosen folder, its controls live once a file is to convert.
  Make();
  // Checked before any video is added, so the choice can only come from the project's options.
  EXPECT_TRUE(form->RadioButtonFolder->Checked);
  EXPECT_EQ(Folder(), dir / "b");
  form->AddVideo(File("a/other.mov"));
  EXPECT_EQ(Folder(), dir / "b") << "the chosen folder stays";
  EXPECT_TRUE(form->EditFolder->IsEnabled());
  // Back to near: the option goes off and the folder is the file's.
  form->RadioButtonNear->SetChecked(true);
  EXPECT_FALSE(project->GetBool(u"::opt_videoconvert_userfolder:0"));
  // The folder falls back to a because other.mov, the only video of this second form, lies there.
  EXPECT_EQ(Folder(), dir / "a");
  EXPECT_FALSE(form->BtnBrowse->IsEnabled());
}

TEST_F(ConvertVideoQuestion, AFolderThatTakesNoFileSendsTheTargetsToTheVideosFolder) {
  // A folder that is gone, and (where permissions bind) one without the write right.
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* Name;
    std::string Folder;
    bool ReadOnly;
  };
  const Case cases[] = {{"gone", dir / "gone", false}, {"read-only", dir / "a", true}};
  for (const Case& c : cases) {
    // Root may write whatever the permission bits say, so the read-only case would prove nothing
    // there.
    if (c.ReadOnly && root) continue;
    // The options are set before Make, since a form takes the folder choice from the project when
    // it is built.
    project->SetBool(u"::opt_videoconvert_userfolder:0", true);
    project->SetString(u"::opt_videoconvertfolder:", UTF8ToWide(c.Folder));
    if (c.ReadOnly) fs::permissions(c.Folder, fs::perms::owner_read | fs::perms::owner_exec);
    // Without this the second case would find two starts and fail the size check.
    started.clear();
    Make();
    form->AddVideo(File("b/clip.mov"));
    form->BtnOkClick();
    // The rights come back before the assert below, which could otherwise leave the test with the
    // folder still read-only.
    if (c.ReadOnly) fs::permissions(c.Folder, fs::perms::owner_all);
    ASSERT_EQ(started.size(), 1u) << c.Name;
    // Neither the chosen folder nor b, where the clip lies, is used. The file name is appended
    // directly, so the media folder has to end with its separator.
    EXPECT_EQ(WideToUTF8(started[0].Targets[0]), WideToUTF8(GetMediaFolder(3, true)) + "clip.converted.avi") << c.Name;
  }
}

TEST_F(ConvertVideoQuestion, TestingTheTargetFolderLeavesItsFilesAlone) {
  // A "1.mew" of the user's stays as it was, and the test leaves nothing behind.
  test::WriteBytes(dir / "a/1.mew", "mine");
  Make();
  form->AddVideo(File("a/clip.mov"));
  form->BtnOkClick();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(WideToUTF8(started[0].Targets[0]), dir / "a/clip.converted.avi");
  EXPECT_EQ(test::ReadBytes(dir / "a/1.mew"), "mine");
  // The single entry is 1.mew: clip.mov was never created on disk, and the recorder writes no
  // target, so a second entry could only be a leftover of the folder test.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "a"), fs::directory_iterator()), 1);
}

TEST_F(ConvertVideoQuestion, CancelAndEscStartNothing) {
  Make();
  form->AddVideo(File("a/clip.mov"));
  // Key 13, Enter, is not taken by the form's handler, while 27, Esc, is taken and cancels.
  EXPECT_FALSE(form->FormKeyDown(13));
  EXPECT_TRUE(form->FormKeyDown(27));
  EXPECT_EQ(form->ModalResult, mrCancel);
  // Cleared so that the next check sees what the button sets and not the result left by Esc.
  form->ModalResult = mrNone;
  form->BtnCancel->Click();
  EXPECT_EQ(form->ModalResult, mrCancel);
  EXPECT_TRUE(started.empty());
  // Without a project file or folder option the folder starts at the home folder.
  project.Reset();
  form.Reset();
  // Built directly instead of through Make, which would pass the project on.
  form = MakeRef<TFormAskConvertVideo>(nullptr);
  EXPECT_EQ(Folder(), WideToUTF8(ExcludeTrailingBackslashW(GetHomeFolder())));
}

}  // namespace
}  // namespace slm
