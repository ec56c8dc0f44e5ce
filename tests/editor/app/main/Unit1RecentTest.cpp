// The main window's recent projects and templates: the list the settings keep (newest first, no
// duplicates whatever the case, at most the limit), the File menu's "Reopen1" built from it and
// opening an entry from there, and a template opened as a new untitled project.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "editor/app/AppTestSupport.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/menus/MainMenus.h"
#include "editor/app/menus/MenuCommands.h"
#include "editor/app/program/SlmStartupProject.h"
#include "editor/app/project/ProjectFileHooks.h"
#include "editor/app/settings/MainSettingsHooks.h"
#include "editor/timeline/templates/SlmMainProjectTemplates.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm {
namespace {

namespace fs = std::filesystem;

// The tests work on the program's own recent list and on menus rebuilt by the window. A row index
// is therefore good only until the list changes and the menu is prepared again.
class RecentProjects : public test::MainWindowFixture<test::ControlsTest> {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    TForm1::InstallViewCommands();
  }
  void TearDown() override {
    MainWindowFixture::TearDown();
    ClearMenuCommandHooks();
    BuildRecentProjectsMenuHook = nullptr;
    OpenTemplateProjectHook = nullptr;
    ImageSizeReadyHook = nullptr;
  }
  // A project file of one empty slide; a template's says so.
  std::string WriteProject(const std::string& path, bool asTemplate = false) {
    fs::create_directories(fs::path(path).parent_path());
    // The file starts with a UTF-8 byte order mark and uses CRLF line ends. Its single slide ends
    // at 3000 ms.
    test::WriteBytes(path, std::string("\xEF\xBB\xBF[Main]\r\nglobalversion=1\r\nMinorVersion=33\r\n") +
                               (asTemplate ? "IsTemplate=1\r\n" : "") + "[Slide1]\r\nbstyle=1\r\n"
                           "[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=3000\r\n");
    return path;
  }
  // This is a reference to the live list, so clearing it in a test changes what the window sees.
  std::vector<std::u16string>& List() { return GetSlmProgram()->RecentProjects; }
  TMenuDesc* Reopen() { return window->Menus()->Menu("Reopen1"); }
};

TEST_F(RecentProjects, AnOpenedFileGoesToTheTopOnceWhateverItsCaseAndTheOldestGoes) {
  MakeWindow();
  // The list may already hold entries from the settings, and these would upset the counts below.
  List().clear();
  for (int i = 1; i <= 10; ++i) window->AddItemToRecentLst(u"/shows/Show" + IntToStrW(i) + u".slm");
  ASSERT_EQ(List().size(), 10u);
  EXPECT_EQ(List().front(), u"/shows/Show10.slm");

  // Show3 stands eighth in the list at this point. The path differs from it only in case, so it
  // must be found as the same file.
  window->AddItemToRecentLst(u"/SHOWS/show3.SLM");
  EXPECT_EQ(List().size(), 10u) << "moved, not added";
  EXPECT_EQ(List().front(), u"/SHOWS/show3.SLM");
  // The entry takes the new spelling; the old string is not merely moved to the front.
  EXPECT_EQ(std::count_if(List().begin(), List().end(), [](const std::u16string& f) { return f == u"/shows/Show3.slm"; }), 0);

  window->AddItemToRecentLst(u"/shows/Show11.slm");
  ASSERT_EQ(List().size(), 10u);
  EXPECT_EQ(List().front(), u"/shows/Show11.slm");
  // Before this addition the list ended with Show2 and Show1, since Show3 had moved to the top.
  // The eleventh entry pushes out only the last one.
  EXPECT_EQ(List().back(), u"/shows/Show2.slm") << "Show1, the oldest, went";
}

TEST_F(RecentProjects, TheMenuListsTheEntriesAndOpensOneChosenThere) {
  MakeWindow();
  const std::string first = WriteProject(dir / "shows/Holiday.slm");
  const std::string second = WriteProject(dir / "shows/Garden Party.slm");
  window->LoadProject(UTF8ToWide(first));
  window->LoadProject(UTF8ToWide(second));
  // At least two and not exactly two, as entries from the settings may follow the ones loaded
  // here.
  ASSERT_GE(List().size(), 2u);
  EXPECT_EQ(List()[0], UTF8ToWide(second)) << "loading adds to the list";
  EXPECT_EQ(List()[1], UTF8ToWide(first));

  window->PrepareMenu("File1");
  EXPECT_TRUE(window->Menus()->IsEnabled("Reopen1"));
  TMenuDesc* menu = Reopen();
  // The two extra rows are the separator and the command that clears the list.
  ASSERT_EQ(menu->Count(), static_cast<int32_t>(List().size()) + 2);
  const std::u16string folder = UTF8ToWide(dir / "shows");
  // A caption is made of the row's number as access key, the file name without its extension and
  // the folder in brackets.
  EXPECT_EQ(menu->Item(0).Caption, u"&1. Garden Party  (" + folder + u")");
  EXPECT_EQ(menu->Item(1).Caption, u"&2. Holiday  (" + folder + u")");
  EXPECT_EQ(menu->MarkedIndex, 0) << "the open project is the bold entry";
  EXPECT_EQ(menu->Item(menu->Count() - 2).Caption, u"-");
  EXPECT_EQ(menu->Item(menu->Count() - 1).Caption, u"Clear List");

  menu->ChooseItem(1);
  EXPECT_EQ(GetSlmProgram()->OpenProjectFile, UTF8ToWide(first));
  EXPECT_EQ(window->Caption(), u"Holiday - Photavia");
  // Opening Holiday moves it to the front, which puts Garden Party in the second place for the
  // next step.
  EXPECT_EQ(List()[0], UTF8ToWide(first));

  // A file gone since is ignored and stays listed.
  fs::remove(second);
  // The menu is prepared again so that its rows follow the new order: row 1 is now Garden Party,
  // whose file has just been removed.
  window->PrepareMenu("File1");
  Reopen()->ChooseItem(1);
  EXPECT_EQ(GetSlmProgram()->OpenProjectFile, UTF8ToWide(first));
  EXPECT_EQ(List()[1], UTF8ToWide(second));

  // Clearing empties both menus, and the sub-menu is disabled when the menu opens next.
  window->BuildRecentProjectsMenu();
  ASSERT_NE(window->RecentPopup(), nullptr);
  // The pop-up menu must hold something first, or finding it empty after the clearing would prove
  // nothing.
  EXPECT_GT(window->RecentPopup()->Count(), 0);
  Reopen()->ChooseItem(Reopen()->Count() - 1);
  EXPECT_TRUE(List().empty());
  EXPECT_EQ(window->RecentPopup()->Count(), 0);
  window->PrepareMenu("File1");
  EXPECT_FALSE(window->Menus()->IsEnabled("Reopen1"));
}

TEST_F(RecentProjects, ATemplateOpensAsAnUntitledProjectThatAsksForANameOnSave) {
  MakeWindow();
  const std::string folder = WideToUTF8(GetTemplatesFolder());
  // A template is a folder ending in .zt that holds a project file of the same name; the menu
  // shows that name without the ending.
  WriteProject(folder + "/Wedding.zt/Wedding.slm", true);
  window->Templates1Click();
  TMenuDesc* menu = window->Menus()->Menu("Templates1");
  // Three fixed rows come first, so the templates start at index 3.
  ASSERT_EQ(menu->Count(), 4);
  EXPECT_EQ(menu->Item(3).Caption, u"Wedding");
  List().clear();
  // The template is opened over a project without unsaved changes.
  window->ClearModified();

  menu->ChooseItem(3);
  EXPECT_TRUE(GetSlmProgram()->OpenProjectFile.empty()) << "saving asks for a name";
  // The file says IsTemplate=1, so reading false shows that opening drops the flag. A project
  // saved from here is then an ordinary one.
  EXPECT_EQ(window->GetProject()->GetBool(u"::IsTemplate:0"), false);
  EXPECT_EQ(window->Caption().find(u"Wedding.slm"), std::u16string::npos);
  EXPECT_EQ(TForm1::StatusText(u"mediafilename"), u"Template loaded " + UTF8ToWide(folder + "/Wedding.zt/Wedding.slm"));
  EXPECT_TRUE(List().empty()) << "a template is no recent project";

  // Without templates the menu says so in a disabled row.
  fs::remove_all(folder + "/Wedding.zt");
  window->Templates1Click();
  // The count stays at four because the row saying None takes the place of the removed template,
  // and the menu object fetched earlier is filled again, not replaced.
  ASSERT_EQ(menu->Count(), 4);
  EXPECT_EQ(menu->Item(3).Caption, u"None");
  EXPECT_TRUE(menu->Item(3).Disabled);
}

}  // namespace
}  // namespace slm
