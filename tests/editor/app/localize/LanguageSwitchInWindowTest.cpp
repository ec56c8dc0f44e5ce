// The main window made as the program makes it, switched to another language while it runs: the
// tab strip, the slide panel's drop-zone captions and hints and the preview's full-screen hint take
// the new texts without a restart; texts the new language lacks come from English.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "editor/filebrowser/filepane/kvFileTreeHelper.h"
#include "editor/filebrowser/lists/kvFrameHeader.h"
#include "editor/timeline/panel/NewSlidePanel.h"
#include "editor/timeline/panel/kvFrameSlmPreview.h"
#include "editor/timeline/slidelist/kvSlmSlideView.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/frames/kvFrameControls.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"

namespace slm {
namespace {

// The window made as the program makes it, with language files of the test's own.
template <class Base>
class WindowLanguageFixture : public test::MainWindowFixture<Base> {
 protected:
  using Fixture = test::MainWindowFixture<Base>;
  void SetUp() override {
    Fixture::SetUp();
    FreeLanguageDocuments();
  }
  void TearDown() override {
    const std::u16string settings = GetSlmProgram()->SettingsFile;
    Fixture::TearDown();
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
  std::vector<std::string> mWritten;
};

class LanguageSwitchInWindow : public WindowLanguageFixture<test::ControlsTest> {
 protected:
  static std::u16string HintOf(TNewSlidePanel* panel, int32_t kind) {
    TFrameControlHint* hint = panel->SlideView()->SharedHint(kind);
    return hint != nullptr && !hint->Lines.empty() ? hint->Lines[0] : u"?";
  }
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
        "[Main menu]\nFile=&Datei\n[FilePanel]\nFileList_ColName=Dateiname\n");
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
      {"file list header", window->FileTree()->FileList()->Header()->GetColumn(0)->Text, u"Dateiname"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Shown, c.Expected) << c.Name;
  EXPECT_EQ(window->Tabs()->TabIndex(), 0) << "the slide list is shown";
  EXPECT_TRUE(log.Has("LayoutTabs"));
}

TEST_F(LanguageSwitchInWindow, TheMenuBarShowsTheNewTitlesAtOnce) {
  MakeWindow();
  Write("English.ini", "[Main menu]\nFile=&Files\nEdit=&Project\n");
  Write("German.ini", "[Main menu]\nFile=&Dateiverwaltung\n");
  FreeLanguageDocuments();
  ASSERT_NE(window->MenuBar(), nullptr);
  const TMainMenus* menus = window->Menus();
  const int32_t file = menus->Find("File1").Index;
  // Made with the shipped English texts, before the test's files were there.
  const int32_t empty = window->MenuBar()->TitleRect(file).Right - window->MenuBar()->TitleRect(file).Left;
  window->SwitchLanguage("English1");
  const int32_t english = window->MenuBar()->TitleRect(file).Right - window->MenuBar()->TitleRect(file).Left;
  EXPECT_GT(english, empty) << "the title shows its caption";
  window->SwitchLanguage("German1");
  const int32_t german = window->MenuBar()->TitleRect(file).Right - window->MenuBar()->TitleRect(file).Left;
  EXPECT_GT(german, english) << "the longer German title is laid out";
}

// The same window on an X11 screen under openbox: the menu bar is drawn with the new titles. The
// pictures go to the build tree (editor_app/) for a look. It runs again in a child on SDL's X11
// driver: the suite's own run keeps SDL offscreen, where the window never reaches the X screen.
class LanguageSwitchOnScreen : public WindowLanguageFixture<test::ControlsInXWindowTest> {
 protected:
  // The bar's pixels once the window presented a frame after the last change.
  test::Picture Shot(const std::string& name) {
    const int32_t presents = session.Host()->Presents();
    PumpUntil([&] { return session.Host()->Presents() > presents; });
    test::Picture shot;
    PumpUntil([&] { return !(shot = test::ScreenPicture(test::ScreenRectOf(window->MenuBar()))).Pixels.empty(); });
    test::WritePng(test::ActualPicturePath("editor_app", name), shot);
    test::WritePng(test::ActualPicturePath("editor_app", "screen-" + name), test::ScreenPicture(TRect{0, 0, 1280, 900}));
    return shot;
  }
};

TEST_F(LanguageSwitchOnScreen, TheMenuBarIsDrawnInTheNewLanguage) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(session.Start("1280x900"));
  ASSERT_TRUE(session.StartWindows());
  MakeWindow("", TRect{0, 0, 1200, 800});
  Write("English.ini", "[Main menu]\nFile=&File\nEdit=&Project\nSlide=&Slide\nSettings=S&ettings\nHelp=&Help\n");
  Write("Russian.ini", "[Main menu]\nFile=&\xD0\xA4\xD0\xB0\xD0\xB9\xD0\xBB\nEdit=&\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB5\xD0\xBA\xD1\x82\n");
  FreeLanguageDocuments();
  window->SwitchLanguage("English1");
  window->Show();
  ASSERT_NE(window->MenuBar(), nullptr);
  ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0; })) << "the window never showed";
  const test::Picture english = Shot("menu-bar-english.png");
  window->SwitchLanguage("Russian1");
  const test::Picture russian = Shot("menu-bar-russian.png");
  ASSERT_FALSE(english.Pixels.empty());
  ASSERT_FALSE(russian.Pixels.empty());
  EXPECT_NE(english.Pixels, russian.Pixels) << "the bar was not drawn again";
  // Dark text pixels: the titles are drawn at all.
  const auto dark = [](const test::Picture& p) {
    return std::count_if(p.Pixels.begin(), p.Pixels.end(), [](uint32_t px) {
      return ((px >> 16) & 0xFF) < 80 && ((px >> 8) & 0xFF) < 80 && (px & 0xFF) < 80;
    });
  };
  EXPECT_GT(dark(english), 20);
  EXPECT_GT(dark(russian), 20);
}

}  // namespace
}  // namespace slm
