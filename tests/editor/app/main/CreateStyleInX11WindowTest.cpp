// The main window's Create Slide Style command in real X11 windows under openbox, with the styles'
// media answers the program's start installs: two selected slides of a project with pictures go to the
// Create Style form, which xdotool drives as a user. Esc leaves the project as it was; a name and
// Ctrl+Enter make the style, whose key and texts the project then holds and whose index the
// storage has written; the edit command then shows the style's text. A picture of that goes to the
// build tree (editor_app/).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/app/AppTestSupport.h"
#include "editor/app/menus/MenuCommands.h"
#include "slide/SlideTestSupport.h"
#include "editor/styles/storage/kvSLMStyleStorage.h"
#include "editor/styles/templates/kvTemplates.h"
#include "editor/styles/wizard/vclStyleWizard.h"
#include "foundation/text/kvUTF8.h"
#include "platform/window/WindowLayer.h"
#include "support/MediaTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/forms/XWindowShotSupport.h"
#include "toolkit/text/winFontUtils.h"

namespace slm {
namespace {

namespace fs = std::filesystem;
namespace p = platform;
using TUser = test::TUserBesideModalRun;

constexpr char kFormName[] = "^Create Style$";

class CreateStyleInX11 : public test::MainWindowFixture<test::ControlsInXWindowTest> {
 protected:
  void SetUp() override {
    test::MainWindowFixture<test::ControlsInXWindowTest>::SetUp();
    TForm1::InstallSlideCommands();
  }
  void TearDown() override {
    FreeWindow();
    test::MainWindowFixture<test::ControlsInXWindowTest>::TearDown();
    ClearMenuCommandHooks();
  }
  // Runs the window's menu command while the user takes the steps.
  std::string RunWithUser(const std::string& command, std::vector<TUser::TStep> steps) {
    TvclStyleWizardForm* form = GetStyleWizardForm();
    if (form == nullptr) return "no form";
    // The form of the last run is gone from the screen first: the steps look for it anew.
    if (!PumpUntil([] { return test::XWindowPlace(kFormName).Right == 0; })) return "the last run's form stays";
    TUser user(std::move(steps), form->Handle());
    EXPECT_TRUE(window->RunMenuCommand(command)) << command;
    return user.Finish();
  }
  static TUser::TStep Activate() { return TUser::Activate(kFormName); }
  static TUser::TStep Width(int32_t width) {
    return {"the form's width", [width] { return test::WaitForXWindowWidth(kFormName, width); }};
  }
};

TEST_F(CreateStyleInX11, EscLeavesTheProjectAndCtrlEnterMakesTheStyleItNames) {
  SLM_REQUIRE_TOOLS("Xvfb", "openbox", "xprop", "xdotool", "xwininfo", "xwd", "convert", "xmllint", "python3");
  if (test::RunInXSessions({"openbox"})) return;
  // As the styles' unit does at the program's start.
  InstallStyleMediaHooks();
  fs::create_directories(dir / "pics");
  std::vector<std::u16string> pictures;
  for (const char* name : {"one", "two", "three"}) {
    const std::string file = dir / ("pics/" + std::string(name) + ".jpg");
    ASSERT_EQ(test::RunTool({"convert", "-size", "320x180", "xc:teal", file}), 0);
    pictures.push_back(UTF8ToWide(file));
  }
  ASSERT_TRUE(session.Start("1280x900"));
  ASSERT_TRUE(session.StartWindows());
  MakeWindow("", TRect{20, 20, 1240, 860});
  window->Show();
  p::SetActiveWindow(window->Handle());
  ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0; })) << "the window never showed";
  ASSERT_TRUE(window->AddFilesAsSlides(-1, 0, pictures));
  TSlmProject* project = window->GetProject();
  TSlides* slides = project->GetSlides();
  ASSERT_EQ(slides->GetCount(), 3);
  slides->SetAllSelected(false);
  slides->GetItem(1)->SetSelected(true);
  slides->GetItem(2)->SetSelected(true);
  int32_t dpiX = 96, dpiY = 96;
  GetScreenDpi(dpiX, dpiY);
  const int32_t pagesWidth = static_cast<int32_t>(std::nearbyint(512 * dpiY / 96.0));
  const int32_t editorWidth = static_cast<int32_t>(std::nearbyint(640 * dpiY / 96.0));
  const std::string before = test::IniText(project->GetIniFile());

  // Esc: nothing changes.
  EXPECT_EQ(RunWithUser("MenuStyleCreate", {Activate(), Width(pagesWidth), TUser::Xdo("Esc", {"key", "Escape"})}), "");
  EXPECT_EQ(test::IniText(project->GetIniFile()), before);
  TSLMStyleStorage* storage = GetStyleWizardForm()->GetStyleStorage();
  ASSERT_NE(storage, nullptr);
  const std::string index = WideToUTF8(ExpandStylePath(storage->IndexPath()));
  EXPECT_FALSE(test::Exists(index));

  // A name and Ctrl+Enter.
  EXPECT_EQ(RunWithUser("MenuStyleCreate", {Activate(), Width(pagesWidth), TUser::Xdo("typing", {"type", "--delay", "40", "Harbour"}),
                                            TUser::Xdo("Ctrl+Enter", {"key", "ctrl+Return"})}),
            "");
  const std::u16string guid = project->GetString(u"::style_guid:");
  ASSERT_TRUE(IsStyleGuid(guid)) << WideToUTF8(guid);
  EXPECT_EQ(project->GetString(u"::style_name:"), u"Harbour");
  EXPECT_EQ(project->GetString(u"::style_category:"), u"User styles");
  EXPECT_TRUE(TForm1::IsModified());
  // The index is on disk, as an outside reader sees it.
  ASSERT_TRUE(test::Exists(index));
  const std::string script =
      "import configparser,sys\nc=configparser.RawConfigParser(strict=False,interpolation=None)\nc.optionxform=str\n"
      "c.read(sys.argv[1],encoding='utf-8-sig')\nprint(c.get(sys.argv[2],'name'),end='')\n";
  EXPECT_EQ(test::RunOutput({"python3", "-c", script, index, WideToUTF8(guid)}), "Harbour");
  const std::string xml = WideToUTF8(ExpandStylePath(u"%styles%\\" + guid + u"\\style.xml"));
  EXPECT_EQ(test::RunTool({"xmllint", "--noout", xml}), 0);
  EXPECT_EQ(test::RunOutput({"xmllint", "--xpath", "count(/template/body/slide)", xml}), "2") << "the selected slides";
  EXPECT_EQ(test::RunOutput({"xmllint", "--xpath", "string(/template/body/slide[1]/@name)", xml}), "Slide2");

  // The edit command shows the project's style as text.
  test::Picture editor;
  EXPECT_EQ(RunWithUser("EditSlideStyle1",
                        {Activate(), Width(editorWidth),
                         {"a picture", [&] { return !(editor = test::StillXWindowShot(kFormName)).Pixels.empty(); }},
                         TUser::Xdo("Esc", {"key", "Escape"})}),
            "");
  test::WritePng(test::ActualPicturePath("editor_app", "edit-slide-style.png"), editor);
  EXPECT_EQ(project->GetString(u"::style_guid:"), guid);
}

}  // namespace
}  // namespace slm
