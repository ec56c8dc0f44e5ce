// The main window made as the program makes it, switched to another language while it runs: the
// tab strip, the slide panel's drop-zone captions and hints and the preview's full-screen hint take
// the new texts without a restart; texts the new language lacks come from English.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/options/SlmLanguage.h"
#include "editor/app/AppTestSupport.h"
#include "editor/app/localize/SlmLngConsts.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/menus/MainMenuBar.h"
#include "editor/app/menus/MainMenus.h"
#include "editor/controls/vcl/vclUnderTabs.h"
#include "editor/timeline/panel/NewSlidePanel.h"
#include "editor/timeline/panel/kvFrameSlmPreview.h"
#include "editor/timeline/slidelist/kvSlmSlideView.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/frames/kvFrameControls.h"

namespace slm {
namespace {

class LanguageSwitchInWindow : public test::MainWindowFixture<test::ControlsTest> {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    FreeLanguageDocuments();
  }
  void TearDown() override {
    const std::u16string settings = GetSlmProgram()->SettingsFile;
    MainWindowFixture::TearDown();
    // The switches stored their language in the settings file: it goes with the test.
    std::filesystem::remove(WideToUTF8(settings));
    FreeLanguageDocuments();
    for (const std::string& file : mWritten) std::filesystem::remove(file);
    ClearSlmLngConsts();
  }
  void Write(const std::string& name, const std::string& text) {
    const std::string folder = WideToUTF8(GetSlmProgram()->AllUsersFolder);
    std::filesystem::create_directories(folder);
    test::WriteBytes(folder + "/" + name, "\xEF\xBB\xBF" + text);
    mWritten.push_back(folder + "/" + name);
  }
  static std::u16string HintOf(TNewSlidePanel* panel, int32_t kind) {
    TFrameControlHint* hint = panel->SlideView()->SharedHint(kind);
    return hint != nullptr && !hint->Lines.empty() ? hint->Lines[0] : u"?";
  }
  std::vector<std::string> mWritten;
};

TEST_F(LanguageSwitchInWindow, TabsDropZonesAndHintsTakeTheNewLanguageLive) {
  MakeWindow();
  Write("English.ini",
        "[MainForm]\nButton_Timeline=Timeline\nButton_SlidesView=Slides\nLabel_DropHere=Drop photos here\n"
        "Label_DropVisual=Drop visuals here\nLabel_DropAudio=Drop audio here\n"
        "[SlideList]\nHintBtnEffect=Transition effect\nHintEditEffectDuration=Transition time\n"
        "HintEditDuration=Slide time\n[SynchWindow]\nFadeIn=Fade in\nFadeOut=Fade out\n"
        "[MiniPlayer]\nBtnFullscreen=Full screen\n");
  Write("German.ini",
        "[MainForm]\nButton_Timeline=Zeitleiste\nButton_SlidesView=Folien\nLabel_DropHere=Fotos hierher ziehen\n"
        "Label_DropAudio=Ton hierher ziehen\n"
        "[SlideList]\nHintBtnEffect=\xC3\x9C" "bergangseffekt\nHintEditDuration=Foliendauer\n"
        "[SynchWindow]\nFadeIn=Einblenden\n[MiniPlayer]\nBtnFullscreen=Vollbild\n"
        "[Main menu]\nFile=&Datei\n");
  FreeLanguageDocuments();  // the window's start read the folder before the files were there
  window->SwitchLanguage("English1");
  TNewSlidePanel* panel = window->SlidePanel();
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(window->Tabs(), nullptr);
  ASSERT_EQ(window->Tabs()->TabCount(), 2);
  EXPECT_EQ(window->Tabs()->Tab(0).Caption, u"Slides");
  EXPECT_EQ(panel->EmptyListCaption()->Text, u"Drop photos here");

  // Chosen in the language menu, as a user does.
  ASSERT_TRUE(window->RunMenuCommand("German1"));
  EXPECT_EQ(CurrentLanguageName(), "German");
  struct Case {
    const char* Name;
    std::u16string Shown, Expected;
  };
  const Case cases[] = {
      {"first tab", window->Tabs()->Tab(0).Caption, u"Folien"},
      {"second tab", window->Tabs()->Tab(1).Caption, u"Zeitleiste"},
      {"list drop zone", panel->EmptyListCaption()->Text, u"Fotos hierher ziehen"},
      {"track drop zone, English", panel->EmptyTrackCaption()->Text, u"Drop visuals here"},
      {"audio drop zone", panel->EmptyAudioCaption()->Text, u"Ton hierher ziehen"},
      {"effect hint", HintOf(panel, 0), u"\u00DCbergangseffekt"},
      {"effect time hint, English", HintOf(panel, 1), u"Transition time"},
      {"duration hint", HintOf(panel, 2), u"Foliendauer"},
      {"full-screen hint", window->Preview()->FullButtonHint().at(0), u"Vollbild"},
      {"menu", window->Menus()->Caption("File1"), u"&Datei"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Shown, c.Expected) << c.Name;
  EXPECT_EQ(window->Tabs()->TabIndex(), 0) << "the slide list is shown";
  EXPECT_TRUE(log.Has("LayoutTabs"));
}

TEST_F(LanguageSwitchInWindow, TheMenuBarShowsTheNewTitlesAtOnce) {
  MakeWindow();
  Write("English.ini", "[Main menu]\nFile=&File\nEdit=&Project\n");
  Write("German.ini", "[Main menu]\nFile=&Dateiverwaltung\n");
  FreeLanguageDocuments();
  ASSERT_NE(window->MenuBar(), nullptr);
  const TMainMenus* menus = window->Menus();
  const int32_t file = menus->Find("File1").Index;
  // Made before the language files were there: an empty title.
  const int32_t empty = window->MenuBar()->TitleRect(file).Right - window->MenuBar()->TitleRect(file).Left;
  window->SwitchLanguage("English1");
  const int32_t english = window->MenuBar()->TitleRect(file).Right - window->MenuBar()->TitleRect(file).Left;
  EXPECT_GT(english, empty) << "the title shows its caption";
  window->SwitchLanguage("German1");
  const int32_t german = window->MenuBar()->TitleRect(file).Right - window->MenuBar()->TitleRect(file).Left;
  EXPECT_GT(german, english) << "the longer German title is laid out";
}

}  // namespace
}  // namespace slm
