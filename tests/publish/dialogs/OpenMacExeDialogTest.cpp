/*
 * Drives TOpenMacExeDialog against a real temporary folder and checks the list, the target path,
 * the overwrite question, the minimum size, new folders and the live update. The first test calls
 * ListMacTargets alone. The others let Make build a dialog on the folder, then set its fields or
 * call its handlers directly and read the outcome from Mode, Edit1, ModalResult or the list.
 * Changes on disk arrive from the folder monitor's thread, so a test that waits for one has to
 * pump messages.
 */
#include "publish/dialogs/OpenMacExeDialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "editor/controls/services/ThreadExecuter.h"
#include "foundation/desktop/winFolderMonitor.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/kvImage.h"
#include "support/FileTestSupport.h"
#include "support/TestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/lists/kvFrameListBox.h"

namespace slm {
namespace {

using test::TempDir;

class MacTargetDialog : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    test::ResetProgram();
    // The creator registered before is kept so that TearDown can put it back for later tests.
    previousMonitor = RegisterFolderMonitor();
  }
  void TearDown() override {
    // The order matters: the dialog goes first, then the controls whose release was deferred, then
    // the worker threads are waited for, and the monitor creator changes back last. A test that
    // frees its dialog itself must null the pointer, or it would be freed again here.
    if (dialog) dialog->Free();
    FreeDeferredControls();
    EXPECT_EQ(FinalizeThreadExecuter(test::kHangMs), 0u);
    SetFolderMonitorCreator(previousMonitor);
    test::ControlsTest::TearDown();
  }
  // Prepare comes last because it works from the fields set before it: afterwards InitialTarget is
  // used up, and mode, name and folder are set. AskBeforeOverwrite is on, so an existing target
  // leads to a question.
  void Make(const std::string& initialTarget) {
    dialog = NewClassicDialog<TOpenMacExeDialog>();
    dialog->DefaultFolder = dir.WPath();
    dialog->InitialTarget = initialTarget.empty() ? u"" : UTF8ToWide(initialTarget);
    dialog->AskBeforeOverwrite = true;
    dialog->SetFolderImage(u"MACFOLDER");
    dialog->SetZipImage(u"MACFOLDERZIPPED");
    dialog->Prepare();
  }
  std::vector<std::string> Shown() const { return Shown(dialog->Items()); }
  // Static, so it also serves the plain result of ListMacTargets when there is no dialog. The
  // suffix keeps a zip apart from a folder of the same name.
  static std::vector<std::string> Shown(const std::vector<TMacListItem>& items) {
    std::vector<std::string> shown;
    for (const TMacListItem& item : items)
      shown.push_back(WideToUTF8(item.Text) + (item.Kind == kMacTargetZip ? " (zip)" : ""));
    return shown;
  }
  // Handles messages until the condition holds, at most a few seconds of the real clock (the
  // folder monitor reports from its thread after its own delay).
  template <class F>
  bool PumpUntil(F done) {
    // The condition is tested before the first Pump, so one that already holds returns at once
    // without handling messages.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      Pump();
    }
    return true;
  }

  TempDir dir;
  TOpenMacExeDialog* dialog = nullptr;
  TFolderMonitorCreator previousMonitor = nullptr;
};

TEST_F(MacTargetDialog, ListsFoldersAndZipsButNoBundlesSortedByName) {
  // Bundles are left out whatever the case of their extension. A folder's other extension is cut
  // from the shown text, so alpha.old appears as alpha. The order ignores case: by character codes
  // Gamma would come before alpha.
  for (const char* folder : {"beta", "Show.app", "Other.APP", "alpha.old"}) std::filesystem::create_directory(dir / folder);
  for (const char* file : {"Gamma.ZIP", "delta.zip", "notes.txt"}) test::WriteBytes(dir / file, "x");
  EXPECT_EQ(Shown(ListMacTargets(dir.WPath())), (std::vector<std::string>{"alpha", "beta", "delta (zip)", "Gamma (zip)"}));
  EXPECT_TRUE(ListMacTargets(dir.WPath("missing")).empty());
}

TEST_F(MacTargetDialog, TheInitialTargetGivesFolderModeAndName) {
  struct Case {
    const char* target;
    int32_t mode;
    const char* name;
  };
  // The zip extension counts in either case and picks zip mode. Another extension, as in
  // Trip.show, is dropped from the name and leaves folder mode.
  const Case cases[] = {{"Trip.ZIP", kMacTargetZip, "Trip"}, {"Trip.show", kMacTargetFolder, "Trip"}, {"", kMacTargetFolder, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // An empty target is passed on as an empty string, since joining it to the folder would still
    // give a path. None of the targets exists on disk; the text alone decides.
    Make(*c.target ? dir / c.target : "");
    EXPECT_EQ(dialog->Mode, c.mode);
    EXPECT_EQ(WideToUTF8(dialog->Edit1->GetText()), c.name);
    EXPECT_EQ(dialog->CurrentFolder(), dir.WPath());
    EXPECT_TRUE(dialog->InitialTarget.empty());
    // Each round frees its dialog, because the next Make overwrites the pointer.
    dialog->Free();
    dialog = nullptr;
  }
}

TEST_F(MacTargetDialog, TheTargetTakesTheModesExtension) {
  Make("");
  // A typed extension is replaced, not kept: My.Show gives My.zip in zip mode and plain My in
  // folder mode.
  dialog->Edit1->SetText(u"My.Show");
  dialog->Mode = kMacTargetZip;
  EXPECT_EQ(dialog->GetTargetPath(), dir.WPath("My.zip"));
  dialog->Mode = kMacTargetFolder;
  EXPECT_EQ(dialog->GetTargetPath(), dir.WPath("My"));
  // The pictures are the built-in ones; the rows are at least their height.
  ASSERT_NE(dialog->KindPicture(kMacTargetFolder), nullptr);
  ASSERT_NE(dialog->KindPicture(kMacTargetZip), nullptr);
  EXPECT_GE(dialog->ItemHeight(), dialog->KindPicture(kMacTargetZip)->Height());
}

// OK needs a name, and an existing target is replaced only when the user agrees; Cancel always
// closes.
TEST_F(MacTargetDialog, OkAsksBeforeOverwritingAndNeedsAName) {
  std::filesystem::create_directory(dir / "Show");
  test::WriteBytes(dir / "Show.zip", "x");
  Make("");
  std::vector<std::u16string> asked;
  bool answer = false;
  // The reply is captured by reference, so each case can change it before it triggers the
  // question.
  dialog->AskOverwrite = [&](const std::u16string& text, const std::u16string&) {
    asked.push_back(text);
    return answer;
  };
  struct Case {
    const char* name;
    int32_t mode;
    bool answer;
    size_t questions;
    bool closes;
  };
  // An empty name neither asks nor closes. Show exists both as folder and as zip, so both modes
  // ask once and close on a yes. Fresh exists in neither form, so it closes without a question
  // even though the prepared answer is no.
  const Case cases[] = {{"", kMacTargetFolder, true, 0, false},   {"Show", kMacTargetFolder, false, 1, false},
                        {"Show", kMacTargetZip, true, 1, true},   {"Show", kMacTargetFolder, true, 1, true},
                        {"Fresh", kMacTargetZip, false, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.mode));
    asked.clear();
    answer = c.answer;
    // One dialog serves all the cases, so the result of the case before has to be cleared.
    dialog->ModalResult = mrNone;
    dialog->Edit1->SetText(UTF8ToWide(c.name));
    // ChooseMode sets the mode and goes straight on to accept the target, so this one call leads
    // to the question and the closing.
    dialog->ChooseMode(c.mode);
    EXPECT_EQ(asked.size(), c.questions);
    EXPECT_EQ(dialog->ModalResult == mrOk, c.closes);
  }
  dialog->ModalResult = mrNone;
  dialog->Edit1->SetText(u"");
  dialog->CancelButton->Click();
  EXPECT_EQ(dialog->ModalResult, mrCancel);
}

TEST_F(MacTargetDialog, TheWindowKeepsItsMinimumSize) {
  Make("");
  // What a user's drag of the border asks for.
  TRect dragged{10, 10, 110, 60};
  // The drag asks for 100 by 50, which is below the minimum in both directions. The 890 by 690
  // rectangle further down must come back untouched, position included.
  dialog->AdjustBounds(dragged);
  EXPECT_GE(dragged.Right - dragged.Left, 450);
  EXPECT_GE(dragged.Bottom - dragged.Top, 250);
  TRect larger{10, 10, 900, 700};
  dialog->AdjustBounds(larger);
  EXPECT_EQ(larger, (TRect{10, 10, 900, 700}));
}

TEST_F(MacTargetDialog, ANewFolderTakesTheFirstFreeNumberAndBecomesTheFolder) {
  std::filesystem::create_directory(dir / "New Folder");
  std::filesystem::create_directory(dir / "New Folder2");
  Make("");
  std::u16string proposed;
  // The proposal comes in through name. Leaving it unchanged and returning true accepts it, so the
  // folder made must be New Folder3: the plain name and number 2 are taken.
  dialog->AskFolderName = [&](const std::u16string&, const std::u16string&, std::u16string& name) {
    proposed = name;
    return true;
  };
  dialog->NewFolderButtonClick();
  EXPECT_EQ(proposed, u"New Folder3");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "New Folder3"));
  EXPECT_EQ(dialog->CurrentFolder(), dir.WPath("New Folder3"));
}

// A click on a row names the target after it; a zip appearing in the folder shows in the list.
TEST_F(MacTargetDialog, TheListFollowsTheFolderAndAClickNamesTheTarget) {
  std::filesystem::create_directory(dir / "Holiday");
  Make("");
  ASSERT_EQ(Shown(), std::vector<std::string>{"Holiday"});
  ASSERT_NE(dialog->Watcher(), nullptr);
  test::WriteBytes(dir / "Archive.zip", "x");
  ASSERT_TRUE(PumpUntil([&] { return dialog->Items().size() == 2; })) << "the list never followed the folder";
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Archive (zip)", "Holiday"}));
  TFrameList* list = dialog->ListBox1->List;
  // Row 1 is Holiday, because the new Archive sorts before it.
  list->SetFocusedChild(list->GetItem(1));
  list->GetItem(1)->SetSelected(true);
  dialog->ListClick();
  EXPECT_EQ(dialog->Edit1->GetText(), u"Holiday");
  // Row 0 is the zip, so the double click has to switch the mode from folder to zip.
  dialog->ListDblClick(0);
  EXPECT_EQ(dialog->Mode, kMacTargetZip);
}

}  // namespace
}  // namespace slm
