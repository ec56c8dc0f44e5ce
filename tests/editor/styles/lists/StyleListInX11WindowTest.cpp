// The style lists in a real X11 window with an OpenGL drawable: the shipped style "Soft Frames"
// (data/Themes, copied into the test's styles root) chosen for four pictures drawn by ImageMagick,
// built in the background and playing in the preview; the screen shows a picture that changes as
// the preview plays. A screenshot goes to the build tree (editor_styles/) for a look.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/controls/hosts/VirtDrawBox.h"
#include "editor/controls/vcl/vclFrameDrawDevice.h"
#include "editor/styles/lists/StyleListTestSupport.h"
#include "engine/show/kvSlmEngine2.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "render/gl/RenderServices.h"
#include "slide/SlideTestSupport.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/forms/vclForms.h"

namespace slm {
namespace {

namespace fs = std::filesystem;
namespace p = platform;

constexpr char kSoftFramesGuid[] = "{B8FCE653-8ADE-49B5-8E68-E82176EEFFA8}";
constexpr TRect kStyleFormBounds{60, 60, 1160, 760};

class StyleListInX11Window : public test::TStylesRootFixture<test::ControlsInXWindowTest> {
 protected:
  void TearDown() override {
    if (helper) helper->Free();
    helper = nullptr;
    if (box) box->Free();
    box = nullptr;
    FreeDeferredControls();
    FinalizeFrameTabPictures();
    UninstallVclFrameDrawDevice();
    test::TStylesRootFixture<test::ControlsInXWindowTest>::TearDown();
  }
  // How many pixels of the preview's picture differ between two shots of the screen.
  static int32_t Differing(const test::Picture& a, const test::Picture& b) {
    if (a.Pixels.size() != b.Pixels.size()) return -1;
    int32_t count = 0;
    for (size_t i = 0; i < a.Pixels.size(); ++i) count += (a.Pixels[i] & 0xFFFFFF) != (b.Pixels[i] & 0xFFFFFF) ? 1 : 0;
    return count;
  }
  static int32_t Colours(const test::Picture& shot) {
    std::vector<uint32_t> seen;
    for (uint32_t pixel : shot.Pixels)
      if (std::find(seen.begin(), seen.end(), pixel & 0xFFFFFF) == seen.end() && seen.size() < 64)
        seen.push_back(pixel & 0xFFFFFF);
    return static_cast<int32_t>(seen.size());
  }

  TVirtDrawBox* box = nullptr;
  TFrameStyleHelper* helper = nullptr;
};

TEST_F(StyleListInX11Window, TheShippedStylePlaysWithThePicturesInThePreview) {
  // Under the leak checker: the display library keeps what it set up for the engine's presenting
  // thread, which it never learns has ended, and the bus library its buffer.
  const std::string suppressions = mDir / "lsan.supp";
  test::WriteBytes(suppressions, "leak:libSDL2\nleak:libdbus-1\n");
  test::ScopedEnv leaks("LSAN_OPTIONS", "suppressions=" + suppressions);
  if (test::RunInXSessions({""})) return;
  // The shipped style where the program looks for the built-in ones.
  fs::copy(fs::path(SLM_SOURCE_DIR) / "data/Themes", mDir / "builtin", fs::copy_options::recursive);
  const std::vector<std::string> looks = {"gradient:#E05030-#F0C040", "gradient:#2060C0-#80E0F0",
                                          "plasma:fractal", "gradient:#30A050-#E0F0A0"};
  std::string project = "[Slide1]\r\nobject Container:Root\r\n";
  for (size_t i = 0; i < looks.size(); ++i) {
    const std::string file = mDir / ("picture" + std::to_string(i + 1) + ".jpg");
    bool ok = false;
    test::RunOutput({"convert", "-seed", "7", "-size", i % 2 ? "800x600" : "960x540", looks[i], file}, &ok);
    ASSERT_TRUE(ok) << "ImageMagick drew no " << looks[i];
    project += "  object P" + std::to_string(i + 1) + ":Image\r\n    ImageName=" + file + "\r\n    ImageIndex=" +
               std::to_string(i + 1) + "\r\n  end\r\n";
  }
  auto slides = TRef<TIniFile>::Adopt(test::LoadIniText(project + "end\r\n"));

  ASSERT_TRUE(session.Start("1280x900"));
  InstallRenderServices();
  ASSERT_TRUE(session.StartWindows());
  InstallVclFrameDrawDevice();
  InstallFrameTabPictures();
  p::TSdlWindowHost* xhost = session.Host();
  xhost->OpenGLWindows = true;
  form = New<TVclForm>();
  form->SetCaption(u"Slide Styles");
  form->SetBounds(kStyleFormBounds);
  box = New<TVirtDrawBox>();
  box->CreateHandle(form->Handle());
  box->SetBounds(TRect{0, 0, 1100, 700});
  TFramePanel* host = CreateFramePanel(box->RootControl()->CreateChildFrame(), nullptr);
  host->SetBounds(TRect{0, 0, 1100, 700});

  helper = New<TFrameStyleHelper>(host, u"", u"");
  bool usable = false;
  helper->OnPreviewUsable = [&](TFrameStyleHelper*, bool value) { usable = value; };
  TIniObject* root = slides->FindSection(u"Slide1")->FindObject(u"Container");
  for (TIniObject* object = root->FirstObject(); object; object = root->NextObject(object))
    ASSERT_GT(helper->AddPicture(object, u"", false), 0);
  helper->SetShowSize(1920, 1080);
  ASSERT_TRUE(helper->SelectStyle(UTF8ToWide(kSoftFramesGuid), helper->BuiltInStorage()));
  EXPECT_EQ(WideToUTF8(helper->CategoryPanel->GetCategory()), "Simple");
  form->Show();
  xhost->OpenGLWindows = false;
  p::SetActiveWindow(form->Handle());
  helper->EnsurePreview();
  helper->RebuildIfPending();
  ASSERT_TRUE(PumpUntil([&] { return usable && helper->PreviewDocument() != nullptr; }))
      << "the preview was never built";
  TFrameShowViewer* viewer = helper->PreviewPanel->Viewer;
  ASSERT_NE(viewer, nullptr);
  EXPECT_FALSE(viewer->Paused);
  ASSERT_TRUE(PumpUntil([&] { return viewer->ShowLength > 0 && helper->PreviewPanel->Position > 500; }))
      << "the preview never played";

  // The preview's picture on the screen: many colours (the pictures, not a plain fill), and it moves.
  const TRect shown = test::ScreenRectOf(viewer);
  const TRect inner{shown.Left + 20, shown.Top + 20, shown.Right - 20, shown.Bottom - 20};
  test::Picture first, later;
  ASSERT_TRUE(PumpUntil([&] {
    first = test::ScreenPicture(inner);
    return !first.Pixels.empty() && Colours(first) > 32;
  })) << "the preview shows no pictures";
  ASSERT_TRUE(PumpUntil([&] {
    later = test::ScreenPicture(inner);
    return Differing(first, later) > int32_t(later.Pixels.size() / 20);
  })) << "the preview stands still";
  test::Picture shot;
  ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(kStyleFormBounds)).Pixels.empty(); }));
  test::WritePng(test::ActualPicturePath("editor_styles", "style_list_playing.png"), shot);
  if (const char* dir = std::getenv("SLM_SCREENSHOT_DIR"))
    test::WritePng(std::string(dir) + "/style_list_playing.png", shot);
  EXPECT_EQ(helper->PropertyPanel->InfoItem->Needed, 4) << "the shipped style's four places";
}

}  // namespace
}  // namespace slm
