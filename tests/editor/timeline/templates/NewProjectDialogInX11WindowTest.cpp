// The new-project dialog in a real X11 window under openbox, driven through xdotool as a user
// drives it: a typed name, "5:4" chosen from the aspect list, then "Custom", which shows the size
// edits with 1920 x 1536; Enter ends it with OK. The screenshot goes to the build tree
// (editor_timeline/).
#include <gtest/gtest.h>

#include <string>

#include "document/DialogTestSupport.h"
#include "editor/timeline/templates/UnitNewProject2.h"
#include "foundation/text/kvUTF8.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/ThemedControlServices.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {
namespace {

namespace p = platform;

constexpr char kNewProjectSessionChild[] = "SLM_NEW_PROJECT_X_CHILD";

class NewProjectDialogInX11Window : public test::ControlsInXWindowTest {
 protected:
  void TearDown() override {
    services.Reset();
    FinalizeVclHostForms();
    test::ControlsInXWindowTest::TearDown();
  }
  void Shot(const std::string& name, TFrameControl* control) { test::ControlsInXWindowTest::Shot("editor_timeline", name, control); }

  TRef<TFormServices> services;
};

TEST_F(NewProjectDialogInX11Window, ATypedNameAndAChosenAspectGiveTheNewProjectsSize) {
  if (test::RunTestInXSession(kNewProjectSessionChild, "openbox")) return;
  ASSERT_TRUE(session.Start());
  ASSERT_TRUE(session.StartWindows());
  InstallThemedControls();
  InstallVclHostForms();
  TSlmNewProjectFrame* dialog = NewProjectDialog(u"Untitled", false, services);
  ASSERT_NE(dialog, nullptr);
  services->SetVisible(true);
  p::SetActiveWindow(test::FormWindow(services.Get()));
  ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0; })) << "the dialog never showed";
  auto* name = static_cast<TFrameEdit*>(dialog->NameProp()->Control())->TextControl();
  ASSERT_TRUE(PumpUntil([&] { return name->Focused(); }));

  // The name starts selected: typing replaces it.
  ASSERT_TRUE(test::Xdo({"type", "--delay", "20", "Rome 2025"}));
  ASSERT_TRUE(PumpUntil([&] { return dialog->GetName() == u"Rome 2025"; })) << WideToUTF8(dialog->GetName());

  // The list drops down under the choice; Home and Enter take its first item, "5:4".
  ASSERT_TRUE(ClickOn(dialog->AspectProp()->Button()));
  ASSERT_TRUE(test::Xdo({"key", "--delay", "50", "Home", "Return"}));
  ASSERT_TRUE(PumpUntil([&] { return dialog->GetAspect() == u"5-4"; })) << WideToUTF8(dialog->GetAspect());
  EXPECT_EQ(dialog->GetScreenWidth(), 1920);
  EXPECT_EQ(dialog->GetScreenHeight(), 1536);
  EXPECT_FALSE(dialog->WidthProp()->IsVisible());

  // "Custom", the last item, shows the edits with the numbers the preset left.
  ASSERT_TRUE(ClickOn(dialog->AspectProp()->Button()));
  ASSERT_TRUE(test::Xdo({"key", "--delay", "50", "End", "Return"}));
  ASSERT_TRUE(PumpUntil([&] { return dialog->GetAspect() == u"Custom"; })) << WideToUTF8(dialog->GetAspect());
  ASSERT_TRUE(PumpUntil([&] { return dialog->WidthProp()->IsVisible() && dialog->HeightProp()->IsVisible(); }));
  EXPECT_EQ(dialog->GetScreenWidth(), 1920);
  EXPECT_EQ(dialog->GetScreenHeight(), 1536);
  auto* width = static_cast<TFrameEdit*>(dialog->WidthProp()->Control())->TextControl();
  EXPECT_EQ(WideToUTF8(width->GetText()), "1920");
  Shot("new_project_custom.png", dialog);

  // Enter is the OK button's: the dialog closes.
  ASSERT_TRUE(ClickOn(name));
  ASSERT_TRUE(PumpUntil([&] { return name->Focused(); }));
  EXPECT_EQ(dialog->GetName(), u"Rome 2025");
  ASSERT_TRUE(test::Xdo({"key", "Return"}));
  ASSERT_TRUE(PumpUntil([&] { return !services->GetState(kFormStateVisible); })) << "the dialog stayed open";
}

}  // namespace
}  // namespace slm
