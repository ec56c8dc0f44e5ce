// The main window's menu commands open the program settings dialog in a real host form: the
// dialog's preview reaches the window's tool bars, Cancel brings back the user's layout and
// writes nothing, OK stores, and the page shown last and the placement are kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "document/DialogTestSupport.h"
#include "document/options/SlmProgram.h"
#include "editor/app/AppTestSupport.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/preferences/UnitPreferences2.h"
#include "editor/app/projectoptions/UnitProjectOptions.h"
#include "editor/controls/colours/kvOptionsColorProp.h"
#include "editor/filebrowser/lists/vclGroupCheckListBox.h"
#include "editor/timeline/toolbars/vclToolbarHelper.h"
#include "foundation/text/kvUTF8.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/edits/kvStdFrameEdit.h"

namespace slm {
namespace {

// Reads the whole file in binary mode, so line ends compare exactly. A file that cannot be opened
// gives an empty string, so a search in it simply finds nothing.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The dialog runs modally inside the menu command, so a test does its work in
// PreferencesDialogShownHook, which gets the open dialog and ends by clicking one of its buttons.
// Checks after the command see the state once the dialog has closed.
class PreferencesFromWindow : public test::MainWindowFixture<test::DialogsTest> {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    InstallOptionsColorProp();
    // The shipped layout and item definitions beside the program.
    for (const char* shipped : {"toolbar-default.ini", "toolbarconf.ini"})
      std::filesystem::copy_file(std::string(SLM_SOURCE_DIR) + "/data/" + shipped, programFolder + "/" + shipped,
                                 std::filesystem::copy_options::overwrite_existing);
  }
  void TearDown() override {
    PreferencesDialogShownHook = nullptr;
    RunProjectOptionsHook = nullptr;
    // The path is read while the program object is still there, and the file is removed after the
    // base's teardown, so that settings written during it do not reach the next test.
    const std::u16string settings = GetSlmProgram() ? GetSlmProgram()->SettingsFile : std::u16string();
    MainWindowFixture::TearDown();
    if (!settings.empty()) std::filesystem::remove(WideToUTF8(settings));
  }
  // The item is looked up anew on each call, so no control is held across a reload of the bars. A
  // missing store, a missing item and a hidden item all give false.
  bool Shown(const char16_t* item) {
    TFrameControl* control = window->ToolbarStore() ? window->ToolbarStore()->FindItem(item) : nullptr;
    return control != nullptr && control->IsVisible();
  }
};

TEST_F(PreferencesFromWindow, TheToolbarCommandPreviewsAndCancelRestoresTheUsersLayout) {
  MakeWindow();
  const std::string layout = UserFile("Toolbar.ini");
  test::TFileKept kept(layout);
  // The shipped layout, and a bar the page does not manage holding an item of the user's.
  {
    std::string text = Bytes(std::string(SLM_SOURCE_DIR) + "/data/toolbar-default.ini");
    const size_t at = text.find("[statusbar-right]");
    // Without the section the position would be npos and the insertion below would go to a wrong
    // place, so the test stops here.
    ASSERT_NE(at, std::string::npos);
    text.insert(at + std::string("[statusbar-right]").size(), "\nitem1=mediafilename,1");
    test::WriteBytes(layout, text);
  }
  // The window was made before this layout was written, so it has to read the file again.
  window->ReloadToolbarsHook();
  const std::string before = Bytes(layout);
  // Both items must be visible to begin with; otherwise the preview would seem to have hidden an
  // item that was never shown.
  ASSERT_TRUE(Shown(u"newproject"));
  ASSERT_TRUE(Shown(u"mediafilename"));
  bool previewHid = false;
  bool previewKept = false;
  int32_t page = 0;
  PreferencesDialogShownHook = [&](TFormServices* services, TSlmPreferencesFrame* dialog) {
    page = dialog->PageNumber();
    TCheckListItem* first = dialog->ToolbarList()->GetItem(1);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->Name, "newproject");
    first->SetChecked(false);
    // The visibility is recorded while the dialog is open, because Cancel puts the layout back
    // before the command returns.
    previewHid = !Shown(u"newproject");
    previewKept = Shown(u"mediafilename");
    // Button 1 is Cancel and button 0 is OK.
    test::PostClick(services, dialog->ButtonsPanel()->GetButton(1));
  };
  window->Customizetoolbar1Click(nullptr);
  EXPECT_EQ(page, kPreferencesToolbarsPage);
  EXPECT_TRUE(previewHid) << "the preview reached the window's bars";
  EXPECT_TRUE(previewKept) << "the preview leaves the bars the page does not manage as they were";
  EXPECT_TRUE(Shown(u"newproject")) << "Cancel reloads the user's layout";
  EXPECT_EQ(Bytes(layout), before) << "Cancel writes nothing";
  EXPECT_EQ(window->SettingsStartPage, kPreferencesToolbarsPage);
  EXPECT_FALSE(GetSlmProgram()->GetString(u":Forms:Preferences").empty()) << "the placement is kept";
}

TEST_F(PreferencesFromWindow, TheMenuItemOpensTheDialogAndOkStoresAndApplies) {
  MakeWindow("sav_autosave=1\nsav_autosaveminutes=7");
  window->SettingsStartPage = 0;
  int32_t page = 0;
  PreferencesDialogShownHook = [&](TFormServices* services, TSlmPreferencesFrame* dialog) {
    page = dialog->PageNumber();
    auto* period = dynamic_cast<TFrameEdit*>(dialog->FindControl(u"spin_project_autosave_period"));
    ASSERT_NE(period, nullptr);
    period->TextControl()->SetText(u"3");
    // The dialog is left on another page than the one it opened with, so the page remembered can
    // be told from the first one.
    dialog->ShowPage(kPreferencesTimelinePage);
    test::PostClick(services, dialog->ButtonsPanel()->GetButton(0));
  };
  window->ProgramSettings1Click(nullptr);
  EXPECT_EQ(page, kPreferencesProjectPage) << "the first opening shows the Project page";
  // The 7 at the end of the key is the default for a missing value. It equals the old setting, so
  // only a stored 3 passes.
  EXPECT_EQ(GetSlmProgram()->GetInt(u":Main:sav_autosaveminutes:7"), 3);
  ASSERT_NE(window->TimerAutoSave(), nullptr);
  // Three minutes are 3 * 60000 = 180000 ms. The window's timer takes the new period as soon as
  // the dialog is confirmed.
  EXPECT_EQ(window->TimerAutoSave()->GetInterval(), 180000);
  EXPECT_EQ(window->SettingsStartPage, kPreferencesTimelinePage) << "the page shown last";
}

// The Templates page's Edit opens the project options on the default project in its own mode;
// their OK saves the default project file.
TEST_F(PreferencesFromWindow, EditingTheDefaultProjectOpensTheProjectOptions) {
  MakeWindow("");
  const std::string file = WideToUTF8(GetSlmProgram()->UserFolder + u"/DefaultProject.slm");
  // With any earlier file gone, the content checked at the end can only have been written by this
  // run.
  std::filesystem::remove(file);
  // A mode of -1 at the end would mean that the project options were never opened.
  int32_t mode = -1;
  // The hook stands in for the modal run of the project options: it confirms them at once and
  // reports them as accepted.
  RunProjectOptionsHook = [&](TFormServices*, TFormServices*, TSlmProjectOptionsFrame* options) {
    mode = options->Mode();
    options->OkClick();
    return true;
  };
  PreferencesDialogShownHook = [&](TFormServices* services, TSlmPreferencesFrame* dialog) {
    EXPECT_TRUE(dialog->EditTemplateProject(GetSlmProgram()->UserFolder + u"/DefaultProject.slm", false));
    // The preferences themselves are cancelled. The default project is saved all the same, because
    // the OK of the project options has already written it.
    test::PostClick(services, dialog->ButtonsPanel()->GetButton(1));
  };
  window->ProgramSettings1Click(nullptr);
  EXPECT_EQ(mode, 2) << "the default project's mode";
  EXPECT_NE(Bytes(file).find("opt_isblankproject=1"), std::string::npos) << "saved as the blank project";
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace slm
