// The Create Style form in a real X11 window under openbox, run modally as the main window runs
// it for a project with a style, driven by xdotool as a user: the name typed into the pages, Ctrl+H
// to the style's text and back, Esc; then a second run that Ctrl+Enter ends with a new style. Pictures of both modes go to
// the build tree (editor_styles/).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/styles/StylePackTestSupport.h"
#include "editor/styles/storage/kvSLMStyleStorage.h"
#include "editor/styles/wizard/StyleWizardTestSupport.h"
#include "editor/styles/wizard/kvStyleWizardHelper.h"
#include "editor/styles/wizard/vclStyleWizard.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "platform/window/WindowLayer.h"
#include "support/TextTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/forms/XWindowShotSupport.h"
#include "toolkit/text/winFontUtils.h"

namespace slm {
namespace {

namespace fs = std::filesystem;
namespace p = platform;
using test::TUserSlide;
using test::U8;

constexpr char kWindowName[] = "^Create Style$";

using StyleWizardInX11 = test::TStylesRootFixture<test::ControlsInXWindowTest>;

TEST_F(StyleWizardInX11, CtrlHSwitchesTheModesEscLeavesAllAsItWasAndCtrlEnterSavesTheStyle) {
  if (test::RunInXSessions({"openbox"})) return;
  SLM_REQUIRE_TOOLS("convert", "xmllint", "python3");
  ASSERT_TRUE(session.Start("1280x900"));
  ASSERT_TRUE(session.StartWindows());
  fs::create_directories(mDir / "Pics");
  ASSERT_EQ(test::RunTool({"convert", "-size", "64x48", "xc:orange", mDir / "Pics/a.jpg"}), 0);
  TRef<TIniFile> project = TRef<TIniFile>::Adopt(test::LoadIniText(test::UserProjectText(
      {TUserSlide{4000, 1000, {mDir / "Pics/a.jpg"}, ""}, TUserSlide{5000, 800, {}, ""}, TUserSlide{}}, 1000, 600)));
  int32_t dpiX = 96, dpiY = 96;
  GetScreenDpi(dpiX, dpiY);
  const auto scaled = [&](int32_t design) { return static_cast<int32_t>(std::nearbyint(design * dpiY / 96.0)); };
  const int32_t pagesWidth = scaled(512), editorWidth = scaled(640);

  // The project's style, which the editor mode shows; made for the project's aspect.
  UserStorage({{test::kGuidA, "Mine", "Travel", "15:9"}});
  const std::vector<std::string> stored = test::TreeOf(User());
  const std::string index = test::ReadBytes(User("userstyles_v9.ini"));
  auto* wizard = New<TvclStyleWizardForm>();
  form = wizard;
  wizard->SetSourceProject(project.Get(), 0, 3);
  wizard->SetStyleKey(UTF8ToWide(test::kGuidA));
  wizard->SetStyleInfo(u"My Style", u"User Styles", u"Ann", u"", true);
  wizard->SetMode(kStyleWizardPagesMode);

  // The user: the pages come up with the name selected, a name is typed, Ctrl+H shows the
  // style's text and comes back, Esc ends it.
  using TUser = test::TUserBesideModalRun;
  const HWND window = wizard->Handle();
  test::Picture pages, editor;
  const auto width = [](int32_t w) { return [w] { return test::WaitForXWindowWidth(kWindowName, w); }; };
  const auto shot = [](test::Picture& picture) { return [&picture] { return !(picture = test::StillXWindowShot(kWindowName)).Pixels.empty(); }; };
  TUser user({TUser::Activate(kWindowName),
              {"the pages' width", width(pagesWidth)},
              TUser::Xdo("typing", {"type", "--delay", "40", "Sunset Glow"}),
              {"a picture of the pages", shot(pages)},
              TUser::Xdo("Ctrl+H", {"key", "ctrl+h"}),
              {"the editor's width", width(editorWidth)},
              {"a picture of the editor", shot(editor)},
              TUser::Xdo("Ctrl+H again", {"key", "ctrl+h"}),
              {"the pages' width again", width(pagesWidth)},
              TUser::Xdo("Esc", {"key", "Escape"})},
             window);
  const int32_t cancelled = wizard->Execute(nullptr);
  ASSERT_EQ(user.Finish(), "") << "that step failed (widths " << pagesWidth << " and " << editorWidth << " expected)";
  EXPECT_EQ(cancelled, mrCancel);
  EXPECT_EQ(wizard->Mode, kStyleWizardPagesMode);
  EXPECT_EQ(test::ReadBytes(User("userstyles_v9.ini")), index) << "Esc stores nothing";
  EXPECT_EQ(test::TreeOf(User()), stored);
  test::WritePng(test::ActualPicturePath("editor_styles", "create-style-pages.png"), pages);
  test::WritePng(test::ActualPicturePath("editor_styles", "create-style-editor.png"), editor);
  EXPECT_EQ(editor.Width, editorWidth);

  // Again, once the last run's window is gone from the screen: a name typed, Ctrl+Enter pressed
  // twice in a row. The second press arrives after the first ended the run and saves nothing
  // again (it would ask whether to replace the style just saved).
  ASSERT_TRUE(PumpUntil([] { return test::XWindowPlace(kWindowName).Right == 0; }));
  int32_t overwriteQuestions = 0;
  wizard->OverwriteBox = [&](const std::u16string&, const std::u16string&, const std::u16string&, const std::u16string&) {
    ++overwriteQuestions;
    return 1;
  };
  TUser again({TUser::Activate(kWindowName),
               {"the pages' width", width(pagesWidth)},
               TUser::Xdo("typing", {"type", "--delay", "40", "Evening <Light> & Co"}),
               TUser::Xdo("Ctrl+Enter twice", {"key", "--delay", "0", "ctrl+Return", "ctrl+Return"})},
              window);
  const int32_t saved = wizard->Execute(nullptr);
  ASSERT_EQ(again.Finish(), "") << "that step failed";
  ASSERT_EQ(saved, mrOk);
  const std::u16string key = wizard->GetStyleKey();
  ASSERT_TRUE(IsStyleGuid(key)) << U8(key);
  EXPECT_NE(U8(key), test::kGuidA) << "a style of another name is a new one";
  // What the second press posted is handled once the run ended.
  app->ProcessMessages();
  EXPECT_EQ(overwriteQuestions, 0);
  EXPECT_EQ(wizard->GetStyleStorage()->GetIndexCount(), 2);
  ASSERT_TRUE(wizard->GetStyleStorage()->SaveIndex());
  const std::string xml = User(U8(key) + "/style.xml");
  EXPECT_EQ(test::RunTool({"xmllint", "--noout", xml}), 0);
  EXPECT_EQ(test::XPath(xml, "string(/template/@name)"), "Evening <Light> & Co");
  EXPECT_EQ(test::XPath(xml, "string(/template/@aspect)"), "15:9");
  EXPECT_EQ(test::XPath(xml, "count(/template/body/slide)"), "3");
  EXPECT_EQ(test::IniValue(User("userstyles_v9.ini"), U8(key), "name"), "Evening <Light> & Co");
}

}  // namespace
}  // namespace slm
