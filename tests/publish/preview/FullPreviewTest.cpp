// The full preview through the main window: a player that records its arguments stands in for the
// real one beside the editor, and the window is back once it ends, or when it never starts.
#include "publish/preview/FullPreview.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/app/AppTestSupport.h"
#include "editor/app/menus/MainMenus.h"
#include "editor/timeline/panel/kvFrameSlmPreview.h"
#include "foundation/app/ApplicationTestSupport.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "publish/PublishTestSupport.h"
#include "render/device/kxScreen.h"
#include "support/ToolTestSupport.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm {
namespace {

namespace fs = std::filesystem;
namespace p = platform;

// Runs previews from a main window with a shell script in the player's place. The script leaves
// its arguments and a copy of the project in the program folder, and the tests compare those files
// once the run has ended or the script has reported. One monitor is the default; tests that need
// two swap the display lister.
class FullPreview : public test::MainWindowFixture<test::ControlsTest> {
 protected:
  void SetUp() override {
    test::MainWindowFixture<test::ControlsTest>::SetUp();
    InstallFullPreview();
    // The lister is shared state outside the fixture, so the one found here is kept for TearDown,
    // however often a test changes it in between.
    mPreviousLister = kxscreen::SetDisplayLister(&test::OneMonitor);
  }
  void TearDown() override {
    kxscreen::SetDisplayLister(mPreviousLister);
    test::MainWindowFixture<test::ControlsTest>::TearDown();
  }
  // The window with two slides and the recording player as the editor's player.
  TForm1* WindowWithSlides(const std::string& settings = "") {
    TForm1* form = MakeWindow(settings);
    // An empty project is refused by RunPreview, and the second slide gives the saved file a
    // [Slide2] section to look for.
    for (int i = 0; i < 2; ++i) form->GetProject()->GetSlides()->AddSlide()->SetDuration(3000);
    const fs::path player = fs::path(programFolder) / "SlmViewer5";
    // The script writes one argument per line to args.tmp and renames it when complete, so whoever
    // waits for args.txt cannot read half a list. It copies the file named after -filename because
    // the preview project is deleted when the run ends. Then it stays alive for as long as a file
    // called "hold" exists.
    std::ofstream(player) << "#!/bin/sh\n"
                             "dir=$(dirname \"$0\")\n"
                             "prev=\n"
                             "for a in \"$@\"; do\n"
                             "  printf '%s\\n' \"$a\" >> \"$dir/args.tmp\"\n"
                             "  if [ \"$prev\" = -filename ] && [ -f \"$a\" ]; then cp \"$a\" \"$dir/seen.slm\"; fi\n"
                             "  prev=$a\n"
                             "done\n"
                             "mv \"$dir/args.tmp\" \"$dir/args.txt\"\n"
                             "while [ -e \"$dir/hold\" ]; do sleep 0.01; done\n";
    // Without the execute permission the script could not be started as a program.
    fs::permissions(player, fs::perms::owner_all);
    return form;
  }
  // Gives an empty list when the player left no file.
  std::vector<std::string> RecordedArgs() {
    std::vector<std::string> args;
    std::ifstream in(fs::path(programFolder) / "args.txt");
    for (std::string line; std::getline(in, line);) args.push_back(line);
    return args;
  }
  // PreviewRunning is also false before a start, so this proves something only after RunPreview
  // has accepted the request or the player has been seen to run.
  bool WaitForEnd() { return test::PumpUntil(app, [] { return !PreviewRunning(); }); }
  // The first main menu entry stands for the window's state: it is disabled while a preview runs.
  bool MenusEnabled() { return !window->Menus()->MainMenu()->Item(0).Disabled; }
  std::string PreviewFile() const { return WideToUTF8(GetSlmProgram()->GetTempFolder()) + "PreviewSlmProject.slm"; }

  kxscreen::TDisplayLister mPreviousLister = nullptr;
};

TEST_F(FullPreview, ThePlayerGetsTheDisplayTheProjectFileAndTheTimePlusTwo) {
  // Choose decides whether -display is passed. A time of 0 passes no -time; others go out raised
  // by two, so 1 becomes 3 and 15000 becomes 15002. With a single monitor the stored display
  // number 2 gives way to 1.
  struct Case {
    const char* Name;
    kxscreen::TDisplayLister Displays;
    std::string Settings;
    int32_t Time;
    bool Choose;
    std::vector<std::string> Args;  // after the player; "FILE" is the preview project
  };
  const Case cases[] = {
      {"menu, one monitor", &test::OneMonitor, "", 0, true, {"-display", "1", "-filename", "FILE"}},
      {"one monitor whatever the setting", &test::OneMonitor, "sav_displaynumber=2", 0, true, {"-display", "1", "-filename", "FILE"}},
      {"time 1", &test::OneMonitor, "", 1, false, {"-filename", "FILE", "-time", "3"}},
      {"monitor 2 from 15 s", &test::TwoMonitors, "sav_displaynumber=2", 15000, true,
       {"-display", "2", "-filename", "FILE", "-time", "15002"}},
  };
  for (const Case& c : cases) {
    // Set before the window is made and the preview started, so both see this case's monitors.
    kxscreen::SetDisplayLister(c.Displays);
    TForm1* form = WindowWithSlides(c.Settings);
    ASSERT_TRUE(RunPreview(form, c.Time, c.Choose, 1, nullptr, false)) << c.Name;
    ASSERT_TRUE(WaitForEnd()) << c.Name;
    std::vector<std::string> expected;
    // The real path depends on the program's temporary folder, so it is filled in here and not in
    // the table.
    for (const std::string& a : c.Args) expected.push_back(a == "FILE" ? PreviewFile() : a);
    EXPECT_EQ(RecordedArgs(), expected) << c.Name;
    // The player read a project with the slides; the file is gone and the window back.
    std::ifstream seen(fs::path(programFolder) / "seen.slm");
    std::stringstream text;
    text << seen.rdbuf();
    EXPECT_NE(text.str().find("[Slide2]"), std::string::npos) << c.Name;
    EXPECT_FALSE(fs::exists(PreviewFile())) << c.Name;
    EXPECT_TRUE(MenusEnabled()) << c.Name;
    // Without this the next case could pass on the recordings of this one.
    fs::remove(fs::path(programFolder) / "args.txt");
    fs::remove(fs::path(programFolder) / "seen.slm");
    FreeWindow();
  }
}

// The real player on a project, in an X server of its own without a window manager: true once a
// window of that name shows (polled for at most a minute).
bool PlayerShowsWindowNamed(const std::string& show, const std::string& caption) {
  // With sh -c the first argument after the script becomes $0, so the player is $0, the project $1
  // and the caption $2. The loop makes up to 300 tries 0.2 s apart, which is the minute, and gives
  // up early when kill -0 finds the player gone. The trap ends the player however the script
  // exits.
  const char* const session = R"sh(set -eu
player=$0 show=$1 caption=$2
SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11 "$player" -filename "$show" >/dev/null 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
n=0
until xwininfo -name "$caption" 2>/dev/null | grep -q IsViewable; do
  n=$((n + 1)); [ $n -le 300 ] || exit 1
  kill -0 $pid 2>/dev/null || exit 1
  sleep 0.2
done
)sh";
  bool ok = false;
  // Dropping DISPLAY keeps the player off the desktop the tests run on, and -a lets xvfb-run pick
  // a free server number. The 120 s limit covers the whole session, server start included.
  test::RunOutput({"env", "-u", "DISPLAY", "timeout", "120", "xvfb-run", "-a", "-s", "-screen 0 1024x768x24", "sh", "-c",
                   session, PLAYER_PROGRAM, show, caption},
                  &ok);
  return ok;
}

// The player's window is captioned from the preview project's name (a bordered one from its caption
// option): the name the main window shows, the project's file, not the "Project1" it was made as.
TEST_F(FullPreview, ThePlayersCaptionIsTheProjectsName) {
  struct Case {
    const char* Name;
    std::u16string OpenFile;  // the main window's project file, empty for none
    std::u16string StoredName;
    std::u16string OwnCaption;  // the project's "opt_scr_caption"
    std::string ProjectName, WindowCaption;  // what the player reads
  };
  const Case cases[] = {
      {"a saved project", u"/home/user/Trip.slm", u"Project1", u"", "Trip", "Trip"},
      {"never saved", u"", u"Holiday", u"", "Holiday", "Holiday"},
      {"a caption of the user's own", u"/home/user/Trip.slm", u"Project1", u"Our trip", "Trip", "Our trip"},
  };
  // Without these tools the check of the real player's window is left out; the saved names are
  // still compared.
  const bool have = test::HaveTools({"xvfb-run", "xwininfo"});
  for (const Case& c : cases) {
    TForm1* form = WindowWithSlides();
    // The open file's name belongs to the program and not to the window, so it is put back after
    // the run.
    const std::u16string openBefore = GetSlmProgram()->OpenProjectFile;
    TSlmProject* project = form->GetProject();
    project->SetString(u"::projectname:Project1", c.StoredName);
    project->SetString(u"::opt_scr_caption:", c.OwnCaption);
    // With a file open its name without folder and extension wins: Trip.slm gives "Trip" although
    // "Project1" is stored. With none open the stored name, "Holiday", is kept.
    GetSlmProgram()->OpenProjectFile = c.OpenFile;
    ASSERT_TRUE(RunPreview(form, 0, false, 1, nullptr, false)) << c.Name;
    ASSERT_TRUE(WaitForEnd()) << c.Name;
    GetSlmProgram()->OpenProjectFile = openBefore;
    // Reads the script's copy, since the preview project itself is gone by the end of the run.
    TRef<TIniFile> seen = MakeRef<TIniFile>();
    ASSERT_TRUE(seen->LoadFromFile(UTF8ToWide((fs::path(programFolder) / "seen.slm").string()))) << c.Name;
    EXPECT_EQ(WideToUTF8(seen->ReadString(u"Main", u"projectname", u"")), c.ProjectName) << c.Name;
    // An empty caption option is filled with the project's name; the user's own caption is kept,
    // and the project name beside it is still "Trip".
    EXPECT_EQ(WideToUTF8(seen->ReadString(u"Main", u"opt_scr_caption", u"")), c.WindowCaption) << c.Name;
    // The real player's window carries the name.
    if (have && c.OwnCaption.empty())
      EXPECT_TRUE(PlayerShowsWindowNamed((fs::path(programFolder) / "seen.slm").string(), c.ProjectName))
          << c.Name << ": no player window named " << c.ProjectName;
    fs::remove(fs::path(programFolder) / "args.txt");
    fs::remove(fs::path(programFolder) / "seen.slm");
    FreeWindow();
  }
}

TEST_F(FullPreview, AStoredDisplayBeyondTheMonitorsOrAnEmptyProjectStartsNothing) {
  kxscreen::SetDisplayLister(&test::TwoMonitors);
  // Display 3 of two monitors: with a display to be chosen, the request is refused before the
  // menus are disabled for good.
  TForm1* form = WindowWithSlides("sav_displaynumber=3");
  EXPECT_FALSE(RunPreview(form, 0, true, 1, nullptr, false));
  EXPECT_FALSE(PreviewRunning());
  EXPECT_TRUE(MenusEnabled());
  FreeWindow();
  // This window has no slides, which is the second ground for refusal.
  form = MakeWindow();
  EXPECT_FALSE(RunPreview(form, 0, true, 1, nullptr, false));
  // The script would have written this file, so its absence covers both refusals.
  EXPECT_FALSE(fs::exists(fs::path(programFolder) / "args.txt"));
}

TEST_F(FullPreview, ASecondRequestWhileThePlayerRunsDoesNothingAndTheWindowWaitsForIt) {
  TForm1* form = WindowWithSlides();
  // Must exist before the start, or the script could finish before the checks below.
  std::ofstream(fs::path(programFolder) / "hold") << "";
  ASSERT_TRUE(window->RunMenuCommand("Preview1"));
  // The script renames its list just before it waits on "hold", so from here on the player is
  // known to be running.
  ASSERT_TRUE(test::PumpUntil(app, [&] { return fs::exists(fs::path(programFolder) / "args.txt"); }));
  EXPECT_TRUE(PreviewRunning());
  EXPECT_FALSE(MenusEnabled());
  // Refused because a run is under way, although the project itself could be shown.
  EXPECT_FALSE(RunPreview(form, 0, false, 1, nullptr, false));
  // Lets the script's loop end, and with it the preview.
  fs::remove(fs::path(programFolder) / "hold");
  ASSERT_TRUE(WaitForEnd());
  EXPECT_TRUE(MenusEnabled());
}

TEST_F(FullPreview, APlayerThatCannotStartGivesTheWindowBack) {
  TForm1* form = WindowWithSlides();
  EditorProgramState().PlayerPath = UTF8ToWide(programFolder + "/no-such-player");
  // The request still answers true: a player that fails to start shows up as the end of the run,
  // after which the menus are back and the preview project is deleted.
  EXPECT_TRUE(RunPreview(form, 0, false, 1, nullptr, false));
  ASSERT_TRUE(WaitForEnd());
  EXPECT_TRUE(MenusEnabled());
  EXPECT_FALSE(fs::exists(PreviewFile()));
}

TEST_F(FullPreview, ThePanesRequestRunsItsDocumentWithoutADisplayChoice) {
  kxscreen::SetDisplayLister(&test::TwoMonitors);
  TForm1* form = WindowWithSlides();
  ASSERT_NE(form->Preview(), nullptr);
  form->Preview()->ShowProject();
  ASSERT_TRUE(RunMainCommand(form, "FullPreview"));
  // Waits for the player's list first, because WaitForEnd would return at once if the run had not
  // yet begun.
  ASSERT_TRUE(test::PumpUntil(app, [&] { return fs::exists(fs::path(programFolder) / "args.txt"); }));
  ASSERT_TRUE(WaitForEnd());
  // Two monitors are present, yet no -display is passed; nor is there a -time.
  EXPECT_EQ(RecordedArgs(), (std::vector<std::string>{"-filename", PreviewFile()}));
}

}  // namespace
}  // namespace slm
