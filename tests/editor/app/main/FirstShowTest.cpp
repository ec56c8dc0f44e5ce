// The main window's first show on the real window: the message its creation posts opens the first
// project once; a crash's recovery copy comes back marked modified under the caption's suffix and
// is gone afterwards; the default template opens as "Project1"; the save item, the auto-save timer
// and the notification timer are set as the settings say.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/undo/SlmRecoveryProject.h"
#include "editor/app/AppTestSupport.h"
#include "editor/app/program/SlmStartupProject.h"
#include "editor/timeline/templates/SlmMainProjectTemplates.h"
#include "foundation/app/kvTimer2.h"
#include "foundation/streams/winFileAPI.h"
#include "slide/SlideTestSupport.h"

namespace slm {
namespace {

class FirstShow : public test::MainWindowFixture<test::ControlsTest> {
 protected:
  void TearDown() override {
    OpenTemplateProjectHook = nullptr;
    test::MainWindowFixture<test::ControlsTest>::TearDown();
  }
  // Creation posted the message; the window listens as the program block makes it, and the
  // message loop delivers it.
  void DeliverFirstShow() {
    window->ListenForFirstShow();
    Pump();
  }
  // Records the save item's states.
  void RecordSaveItem() {
    window->SaveProjectItemHook = [this](bool enabled) { saveItem.push_back(enabled); };
  }
  std::vector<bool> saveItem;
};

// What a crash leaves: a whole copy of a two-slide project that no running editor holds.
std::u16string LeaveRecoveryCopy(const std::u16string& folder) {
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({3000, 4000}));
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(test::LoadIniText(test::SavedProjectText(project.Get(), u"")));
  TRef<TSlmRecoveryProject> writer = MakeRef<TSlmRecoveryProject>(folder);
  writer->Write(document.Get(), true);
  EXPECT_TRUE(writer->HasCopy());
  const std::u16string orphan = folder + u"/7A1B2C3D-0000-4000-8000-00000000F00D.slm";
  std::filesystem::copy_file(WideToUTF8(writer->GetFileName()), WideToUTF8(orphan));
  // The writer's own copy goes with it, as at a normal exit.
  return orphan;
}

TEST_F(FirstShow, ARecoveryCopyComesBackModifiedUnderTheCaptionsSuffixAndIsGone) {
  MakeWindow();
  RecordSaveItem();
  const std::u16string orphan = LeaveRecoveryCopy(GetSlmProgram()->RecoveryFolder);
  const std::u16string caption = window->Caption();
  DeliverFirstShow();
  ASSERT_NE(window->GetProject(), nullptr);
  EXPECT_EQ(window->GetProject()->GetSlides()->GetCount(), 2);
  EXPECT_TRUE(EditorProgramState().Modified) << "a recovered project is not saved anywhere yet";
  EXPECT_EQ(window->Caption(), caption + u" (recovered)");
  EXPECT_FALSE(FileExistsW(orphan));
  ASSERT_FALSE(saveItem.empty());
  EXPECT_TRUE(saveItem.back()) << "the save item stays on for the recovered project";
  // The message comes once; a second show changes nothing.
  window->OnForm1Show();
  EXPECT_EQ(window->Caption(), caption + u" (recovered)");
}

TEST_F(FirstShow, WithoutALastProjectTheDefaultTemplateOpensAsProject1) {
  MakeWindow();
  RecordSaveItem();
  GetSlmProgram()->SetString(u":Main:DefTemplate:", u"Garden");
  GetSlmProgram()->SetBool(u":Options:opt_flastop:1", true);
  const std::string folder = WideToUTF8(GetTemplatesFolder()) + "/Garden.zt";
  std::filesystem::create_directories(folder);
  test::WriteBytes(folder + "/Garden.slm", "[Main]\n");
  std::vector<std::u16string> opened;
  OpenTemplateProjectHook = [&](TForm1* form, const std::u16string& file, bool ask) {
    EXPECT_EQ(form, window);
    EXPECT_FALSE(ask);
    opened.push_back(file);
  };
  DeliverFirstShow();
  EXPECT_EQ(opened, std::vector<std::u16string>{UTF8ToWide(folder + "/Garden.slm")});
  EXPECT_EQ(window->GetProject()->GetString(u"::projectname:"), u"Project1");
  EXPECT_TRUE(log.Has("UpdateWindowCaption"));
  EXPECT_FALSE(EditorProgramState().Modified);
  // No last project: the save item goes on, then the cleared modified state turns it off.
  EXPECT_EQ(saveItem, (std::vector<bool>{true, false}));
}

// A window that stops listening before the message arrives (its teardown) is left alone by it.
TEST_F(FirstShow, AWindowThatStoppedListeningIgnoresTheMessage) {
  MakeWindow();
  window->ListenForFirstShow();
  window->StopListeningForFirstShow();
  Pump();
  ASSERT_NE(window->TimerNotify(), nullptr);
  EXPECT_FALSE(window->TimerNotify()->GetEnabled());
  EXPECT_FALSE(log.Has("UpdateSelectionInfo"));
}

TEST_F(FirstShow, TheTimersFollowTheSettings) {
  struct Case {
    const char* Settings;
    int32_t Interval;
    bool Enabled;
  };
  const Case cases[] = {
      {"sav_autosave=1\nsav_autosaveminutes=0", 60000, true},
      {"sav_autosave=0\nsav_autosaveminutes=12", 720000, false},
  };
  for (const Case& c : cases) {
    MakeWindow(c.Settings);
    DeliverFirstShow();
    TCustomTimer* autoSave = window->TimerAutoSave();
    ASSERT_NE(autoSave, nullptr) << c.Settings;
    EXPECT_EQ(autoSave->GetInterval(), c.Interval) << c.Settings;
    EXPECT_EQ(autoSave->GetEnabled(), c.Enabled) << c.Settings;
    EXPECT_TRUE(static_cast<bool>(autoSave->GetOnTimer())) << c.Settings;
    ASSERT_NE(window->TimerNotify(), nullptr) << c.Settings;
    EXPECT_TRUE(window->TimerNotify()->GetEnabled()) << c.Settings << ": the file panel exists";
    EXPECT_EQ(window->TimerNotify()->GetInterval(), 100) << c.Settings;
    EXPECT_TRUE(log.Has("UpdateSelectionInfo")) << c.Settings;
    FreeWindow();
  }
}

}  // namespace
}  // namespace slm
