// The Create Style form in a real X11 window under openbox, run modally as the main window runs
// it for a project with a style, driven by xdotool as a user: the name typed into the pages, Ctrl+H
// to the style's text and back, Esc; then a second run that Ctrl+Enter ends with a new style. Pictures of both modes go to
// the build tree (editor_styles/).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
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
#include "toolkit/text/winFontUtils.h"

namespace slm {
namespace {

namespace fs = std::filesystem;
namespace p = platform;
using test::TUserSlide;
using test::U8;

constexpr char kWindowName[] = "^Create Style$";

// Where the X server has the window's client area (xwininfo, whatever the window manager's
// frame); empty while there is none.
TRect WindowPlace() {
  const std::string ids = test::RunOutput({"xdotool", "search", "--onlyvisible", "--name", kWindowName});
  if (ids.empty()) return TRect{};
  const std::string info = test::RunOutput({"xwininfo", "-id", ids.substr(0, ids.find('\n'))});
  const auto value = [&](const char* label) {
    const size_t at = info.find(label);
    return at == std::string::npos ? -1 : static_cast<int32_t>(std::strtol(info.c_str() + at + std::strlen(label), nullptr, 10));
  };
  const int32_t x = value("Absolute upper-left X:"), y = value("Absolute upper-left Y:");
  const int32_t w = value("Width:"), h = value("Height:");
  if (x < 0 || y < 0 || w <= 0 || h <= 0) return TRect{};
  return TRect{x, y, x + w, y + h};
}

bool WaitForWidth(int32_t width) {
  return test::WaitOnRealClock(
      [&] {
        const TRect place = WindowPlace();
        return place.Right - place.Left == width;
      },
      30);
}

// The window once two pictures in a row agree (painting has ended); empty when none settles.
test::Picture StillShot() {
  test::Picture last;
  const bool still = test::WaitOnRealClock(
      [&] {
        const TRect place = WindowPlace();
        if (place.Right <= place.Left) return false;
        test::Picture shot = test::ScreenPicture(place);
        const bool same = !shot.Pixels.empty() && shot.Width == last.Width && shot.Pixels == last.Pixels;
        last = std::move(shot);
        return same;
      },
      30);
  return still ? last : test::Picture();
}

bool Xdo(const std::vector<std::string>& args) { return test::TXdoBesideModalRun::Run(args); }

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
  std::atomic<bool> ran{false};
  test::Picture pages, editor;
  const HWND window = wizard->Handle();
  std::string step;
  std::thread user([&] {
    const auto at = [&](const char* name) {
      step = name;
      return true;
    };
    const bool ok = at("activate") && Xdo({"search", "--sync", "--name", kWindowName, "windowactivate", "--sync"}) &&
                    at("pages") && WaitForWidth(pagesWidth) && at("type") && Xdo({"type", "--delay", "40", "Sunset Glow"}) &&
                    at("pages shot") && !(pages = StillShot()).Pixels.empty() && at("ctrl+h") && Xdo({"key", "ctrl+h"}) &&
                    at("editor") && WaitForWidth(editorWidth) && at("editor shot") && !(editor = StillShot()).Pixels.empty() &&
                    at("ctrl+h back") && Xdo({"key", "ctrl+h"}) && at("pages again") && WaitForWidth(pagesWidth) &&
                    at("escape") && Xdo({"key", "Escape"});
    if (!ok) step += " failed, the window at " + std::to_string(WindowPlace().Left) + "," + std::to_string(WindowPlace().Top) +
                     " width " + std::to_string(WindowPlace().Right - WindowPlace().Left);
    ran = ok;
    // Whatever failed, the run ends.
    if (!ok) p::PostMessage(window, p::WM_CLOSE, 0, 0);
  });
  const int32_t cancelled = wizard->Execute(nullptr);
  user.join();
  ASSERT_TRUE(ran) << "xdotool could not drive the form: " << step << ", expected widths " << pagesWidth << " and "
                   << editorWidth;
  EXPECT_EQ(cancelled, mrCancel);
  EXPECT_EQ(wizard->Mode, kStyleWizardPagesMode);
  EXPECT_EQ(test::ReadBytes(User("userstyles_v9.ini")), index) << "Esc stores nothing";
  EXPECT_EQ(test::TreeOf(User()), stored);
  test::WritePng(test::ActualPicturePath("editor_styles", "create-style-pages.png"), pages);
  test::WritePng(test::ActualPicturePath("editor_styles", "create-style-editor.png"), editor);
  EXPECT_EQ(editor.Width, editorWidth);

  // Again: a name typed, Ctrl+Enter.
  std::thread again([&] {
    const bool ok = Xdo({"search", "--sync", "--onlyvisible", "--name", kWindowName, "windowactivate", "--sync"}) &&
                    WaitForWidth(pagesWidth) && Xdo({"type", "--delay", "40", "Evening <Light> & Co"}) &&
                    Xdo({"key", "ctrl+Return"});
    ran = ok;
    if (!ok) p::PostMessage(window, p::WM_CLOSE, 0, 0);
  });
  const int32_t saved = wizard->Execute(nullptr);
  again.join();
  ASSERT_TRUE(ran) << "xdotool could not drive the form";
  ASSERT_EQ(saved, mrOk);
  const std::u16string key = wizard->GetStyleKey();
  ASSERT_TRUE(IsStyleGuid(key)) << U8(key);
  EXPECT_NE(U8(key), test::kGuidA) << "a style of another name is a new one";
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
