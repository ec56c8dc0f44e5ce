// The backup from the main window's menu command to the zip on disk.
#include <gtest/gtest.h>

#include "editor/app/AppTestSupport.h"
#include "editor/app/menus/MenuCommands.h"
#include "publish/backup/SlmBackupProject.h"
#include "support/MediaTestSupport.h"
#include "toolkit/dialogs/kvFileDialogs.h"

namespace slm {
namespace {

// A save dialog that answers at once with a fixed path, so the command runs through without a
// user.
class TChosenZip : public TFrameFormSaveDialog {
 public:
  TChosenZip(TFormServices* services, TObject* owner, std::u16string chosen)
      : TFrameFormSaveDialog(services, owner), mChosen(std::move(chosen)) {}

 protected:
  ~TChosenZip() override = default;
  // Returning true means a file was chosen. The extension is checked here because the command must
  // have set it before running the dialog.
  bool Run(TObject*) override {
    EXPECT_EQ(DefaultExt, u"zip");
    FileName = mChosen;
    return true;
  }

 private:
  std::u16string mChosen;
};

class BackupCommand : public test::MainWindowFixture<test::ControlsTest> {
 protected:
  // Both hooks are global, so they are put back before the window goes; otherwise later tests
  // would get this dialog and command.
  void TearDown() override {
    SaveFileDialogHook = mSavedDialog;
    InstallMenuCommand("CreateBackupBtn1Click", {});
    test::MainWindowFixture<test::ControlsTest>::TearDown();
  }
  // Initialised when the fixture is built, before the test body replaces the hook.
  TSaveFileDialogCreator mSavedDialog = SaveFileDialogHook;
};

TEST_F(BackupCommand, TheMenuCommandWritesTheSavedProjectsZip) {
  SLM_REQUIRE_TOOLS("unzip");
  MakeWindow();
  TSlmProject* project = window->GetProject();
  ASSERT_TRUE(project);
  project->FileName = dir.WPath("Trip.slm");
  project->SetString(u"::projectname:Project1", u"Trip");
  std::vector<std::u16string> boxes;
  // Records each message and answers with the cancel value, so an unexpected question would
  // neither block the test nor be agreed to.
  window->MessageDlg = [&boxes](const std::u16string& text, const std::u16string&, const std::vector<std::u16string>&,
                                uint8_t, int32_t, int32_t cancel) {
    boxes.push_back(text);
    return cancel;
  };
  const std::u16string zip = dir.WPath("trip-backup.zip");
  SaveFileDialogHook = [zip](TFormServices* services, TObject* owner) -> TFrameFormSaveDialog* {
    return New<TChosenZip>(services, owner, zip);
  };
  InstallBackupCommand();
  // Compared again at the end: making a backup must not change whether the project counts as
  // modified.
  const bool modified = TForm1::IsModified();
  ASSERT_TRUE(MenuCommandHook("CreateBackupBtn1Click"));
  MenuCommandHook("CreateBackupBtn1Click")(window, TMenuCommand{"CreateBackupBtn1Click", "CreateBackupBtn1", 0});
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(test::RunTool({"unzip", "-t", dir / "trip-backup.zip"}), 0);
  ASSERT_EQ(test::RunTool({"unzip", "-Z1", dir / "trip-backup.zip"}, dir / "list.txt"), 0);
  // The project has no media, so its own copy is the single entry, named after FileName without
  // the folder.
  EXPECT_EQ(test::ReadBytes(dir / "list.txt"), "Trip.slm\n");
  EXPECT_EQ(TForm1::IsModified(), modified);
}

}  // namespace
}  // namespace slm
