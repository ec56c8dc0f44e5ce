// The program settings dialog in a real X11 window under openbox, driven through xdotool as a
// user drives it: it opens on the Toolbars page, a click on an item's check box hides it (the
// main window's preview hears of it at once), a click on the Project tab shows that page, and OK
// writes "Toolbar.ini" with the hidden item while the bar the page does not manage keeps its
// bytes. The screenshots go to the build tree (editor_app/).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "document/DialogTestSupport.h"
#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "editor/app/AppTestSupport.h"
#include "editor/app/preferences/UnitPreferences2.h"
#include "editor/controls/colours/kvOptionsColorProp.h"
#include "editor/controls/tabs/kvFrameTabList.h"
#include "editor/filebrowser/lists/vclGroupCheckListBox.h"
#include "editor/objecteditor/tabs/kvFrameTabListHelper.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/ThemedControlServices.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

namespace p = platform;

constexpr char kPreferencesSessionChild[] = "SLM_PREFERENCES_X_CHILD";

// Reads in binary mode, so line ends are compared as they are stored. A file that cannot be opened
// gives an empty string.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class PreferencesDialogInX11Window : public test::ControlsInXWindowTest {
 protected:
  // Lets go of the dialog first, while the language documents and the host forms it was opened
  // with still exist.
  void TearDown() override {
    services.Reset();
    FreeLanguageDocuments();
    FinalizeVclHostForms();
    test::ControlsInXWindowTest::TearDown();
  }
  // Hides the base class's Shot to put the pictures of this fixture into one folder.
  void Shot(const std::string& name, TFrameControl* control) { test::ControlsInXWindowTest::Shot("editor_app", name, control); }

  TRef<TFormServices> services;
  test::TempDir dir;
};

TEST_F(PreferencesDialogInX11Window, AClickedCheckIsPreviewedAndOkWritesOnlyTheManagedBars) {
  // True means the test has been dealt with in a session of its own, and this process has nothing
  // left to do. What follows runs inside the session.
  if (test::RunTestInXSession(kPreferencesSessionChild, "openbox")) return;
  ASSERT_TRUE(session.Start());
  ASSERT_TRUE(session.StartWindows());
  // The installations come before the dialog is opened, because its controls are created while it
  // opens.
  InstallThemedControls();
  InstallVclHostForms();
  InstallOptionsColorProp();
  test::ResetProgramIn(dir / "program");
  TSlmProgram* program = GetSlmProgram();
  std::filesystem::create_directories(WideToUTF8(program->UserFolder));
  const std::string file = WideToUTF8(program->ToolbarFile);
  // Constructed before the first write, so it meets the file as it was before the test.
  test::TFileKept kept(file);
  // Deliberately uneven: a comment line, blanks around the equals sign and one before the comma.
  // Finding these bytes again after OK shows that the section was carried over as text and not
  // written anew.
  const std::string own = "[bottom-right]\n; kept by hand\nitem1 = mine ,1\n\n";
  test::WriteBytes(file, "[top-left]\nitem1=newproject,1\nitem2=openproject,1\n[top-right]\nitem1=preview,1\n" + own +
                             "[bottom-left]\nitem1=projectoptions,1\n[statusbar-left]\nitem1=slideduration,1\n");

  // The captions the program ships.
  LoadLanguageDocuments("English", {UTF8ToWide(SLM_SOURCE_DIR "/data")});
  TSlmPreferencesFrame* dialog = OpenPreferencesDialog(kPreferencesToolbarsPage, services);
  ASSERT_NE(dialog, nullptr);
  std::string previewed;
  // Joins one item of a managed bar and one of the unmanaged bar, so a single comparison shows the
  // change and what was left alone.
  dialog->OnToolbarPreview = [&](TFrameDialogForm*, TIniFile* layout) {
    previewed = WideToUTF8(layout->ReadString(u"top-left", u"item1", u"")) + "|" +
                WideToUTF8(layout->ReadString(u"bottom-right", u"item1", u""));
  };
  services->Resize(dialog->Scale(640), dialog->ScaleY(610));
  services->SetVisible(true);
  p::SetActiveWindow(test::FormWindow(services.Get()));
  // Clicks need a window that has been drawn, so the test waits for the first picture.
  ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0; })) << "the dialog never showed";
  EXPECT_EQ(dialog->PageNumber(), kPreferencesToolbarsPage);

  // Row 0 is the heading of the top-left bar, which makes row 1 its first item, newproject.
  TCheckListItem* first = dialog->ToolbarList()->GetItem(1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->CheckBox(), nullptr);
  ASSERT_TRUE(first->IsChecked());
  ASSERT_TRUE(PumpUntil([&] { return first->CheckBox()->IsVisible() && first->CheckBox()->Width() > 0; }));
  ASSERT_TRUE(ClickOn(first->CheckBox()));
  // The click travels through the X server and arrives later, hence the waiting instead of an
  // immediate check.
  ASSERT_TRUE(PumpUntil([&] { return !first->IsChecked(); })) << "the click did not reach the check box";
  EXPECT_EQ(previewed, "newproject,0|mine ,1") << "the preview keeps the bar the page does not manage";
  EXPECT_TRUE(dialog->ToolbarsChanged());
  Shot("preferences_toolbars.png", dialog);

  // The Project tab shows its page.
  TFrameTab* project = dialog->Pages()->GetTabList()->GetTab(kPreferencesProjectPage);
  ASSERT_TRUE(ClickOn(project));
  ASSERT_TRUE(PumpUntil([&] { return dialog->PageNumber() == kPreferencesProjectPage; }));
  ASSERT_TRUE(PumpUntil([&] { return dialog->PageList(kPreferencesProjectPage)->IsVisible(); }));
  Shot("preferences_project.png", dialog);
  for (const auto& [page, name] : {std::pair{kPreferencesTimelinePage, "preferences_timeline.png"},
                                   std::pair{kPreferencesTemplatesPage, "preferences_templates.png"}}) {
    ASSERT_TRUE(ClickOn(dialog->Pages()->GetTabList()->GetTab(page)));
    // The page is copied into the lambda by name, because C++17 does not let a lambda capture a
    // structured binding directly.
    ASSERT_TRUE(PumpUntil([&, page = page] { return dialog->PageNumber() == page; }));
    Shot(name, dialog);
  }

  const std::string before = FileText(file);
  // Button 0 is OK. The dialog hides after storing, so the file is read again only once the form
  // is no longer visible.
  ASSERT_TRUE(ClickOn(dialog->ButtonsPanel()->GetButton(0)));
  ASSERT_TRUE(PumpUntil([&] { return !services->GetState(kFormStateVisible); })) << "OK left the dialog open";
  const std::string after = FileText(file);
  // The clicked item now has the flag 0, while its neighbour openproject keeps 1.
  EXPECT_NE(after.find("[top-left]\nitem1=newproject,0\nitem2=openproject,1\n"), std::string::npos) << after;
  EXPECT_NE(after.find(own), std::string::npos) << after;
  EXPECT_NE(after, before);
}

}  // namespace
}  // namespace slm
