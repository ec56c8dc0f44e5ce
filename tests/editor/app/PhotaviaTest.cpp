// The editor program itself, started as a user starts it: what it prints, the order its units
// start and end in (read from its log on the error output), two editors started together, the
// modes of its command line, and its main window on a real X server under a window manager: a
// change that survives kill -9 in the recovery copy, auto-save by the window's timer, and project
// names that reach a device, a pipe or a huge file, refused with a box.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "SlmVersion.h"
#include "editor/app/ProgramTestSupport.h"
#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"

extern char** environ;

namespace slm {
namespace {

using test::ColouredPixels;
using test::DialogWindows;
using test::EditorWindows;
using test::ExitCodeWithin;
using test::Lines;
using test::ReadWindowPicture;
using test::StartEditor;
using test::TEditorRun;
using test::TEditorScreen;
using test::TWindowPicture;
using test::VisibleWindows;

// The unit names of the lines that begin with the prefix, in order.
std::vector<std::string> UnitsOf(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> units;
  for (const std::string& line : lines) {
    if (line.rfind(prefix, 0) != 0) continue;
    const std::string rest = line.substr(prefix.size());
    units.push_back(rest.substr(0, rest.find(' ')));
  }
  return units;
}

class PhotaviaProgram : public ::testing::Test {
 protected:
  // Its own settings and temporary folders, and no display.
  test::TProgramFolders folders;
  const test::TempDir& home = folders.Home;
  test::ScopedEnv video{"SDL_VIDEODRIVER", "offscreen"};
  test::ScopedEnv audio{"SDL_AUDIODRIVER", "dummy"};
};

TEST_F(PhotaviaProgram, TheVersionSwitchesPrintTheVersionOnly) {
  for (const char* option : {"--version", "-version"}) {
    TEditorRun run = StartEditor(home, "version", {option});
    ASSERT_GT(run.Pid, 0) << option;
    EXPECT_EQ(test::ExitCodeOf(run.Pid), 0) << option;
    EXPECT_EQ(test::ReadBytes(run.Out), std::string("Photavia ") + SLM_VERSION_TEXT + "\n") << option;
  }
}

// The encoder mode started without its string, or with one of too few fields, says why on the
// error output and ends at once with code 2 (1 would be the exit watchdog's), showing nothing.
TEST_F(PhotaviaProgram, TheEncoderModeWithABadFieldListSaysWhyAndEndsNonZero) {
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
    const char* Said;
  };
  const Case cases[] = {
      {"nofields", {"-encoder"}, "Photavia: -encoder needs the encoder string, 21 fields"},
      {"empty", {"-encoder", ""}, "Photavia: the encoder string has 1 field, it needs 21 fields"},
      {"three", {"-encoder", (home / "a.slm") + "|0|" + (home / "a.mp4")},
       "Photavia: the encoder string has 3 fields, it needs 21 fields"},
  };
  for (const Case& c : cases) {
    TEditorRun run = StartEditor(home, c.Name, c.Args);
    ASSERT_GT(run.Pid, 0) << c.Name;
    EXPECT_EQ(ExitCodeWithin(run.Pid, 30), 2) << c.Name << ": " << test::ReadBytes(run.Err);
    const std::vector<std::string> lines = Lines(test::ReadBytes(run.Err));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(c.Said, 0) == 0; }))
        << c.Name << ": " << test::ReadBytes(run.Err);
    EXPECT_FALSE(std::filesystem::exists(home / "a.mp4")) << c.Name;
  }
}

// The libraries start in link order, the editor controls in theirs; every unit ends, the last
// started first, and the program ends well.
TEST_F(PhotaviaProgram, TheUnitsStartInLinkOrderFillingTheirHooksAndEndInReverse) {
  // A frame server without a project makes no window: the program ends by itself.
  TEditorRun run = StartEditor(home, "log", {"-frameserver", "request", "-log"});
  ASSERT_GT(run.Pid, 0);
  ASSERT_EQ(test::ExitCodeOf(run.Pid), 0) << test::ReadBytes(run.Err);
  const std::vector<std::string> lines = Lines(test::ReadBytes(run.Err));
  const std::vector<std::string> started = UnitsOf(lines, "Start-up: ");
  const std::vector<std::string> expected = {
      // foundation, the windows, toolkit, media, slide, render, document
      "kxExceptions", "kvTempManager", "winTimer", "winShellFolders", "winFolderMonitor", "vclApplication",
      "SdlWindowHost", "ToolkitTextServices", "NativeToolkitServices", "ThemedControlServices", "kvSlmSelectionTheme", "CompositeAudio",
      "SysVideoPreviewLoader", "kvConvertMonitor", "SlideImagingServices", "RenderServices", "winProxyConfig", "SlmAudioParser",
      "ObjectUtils", "SlmImportSettings", "SlmProjectUtils",
      // the editor controls: icons, dialogs, host forms, colour and memo props, timers, task
      // threads, command line, form shadows, the converter picture, host boxes' draw device, message boxes
      "winIconUtils", "kvDialogHooks", "vclFormServices", "kvOptionsColorProp", "kvOptionsMemoProps", "kvFrameTabList",
      "kxMultiTimer", "ThreadExecuter", "kxCommandLine", "winFormShadow", "vclSpeedTableRes", "vclFrameDrawDevice",
      "winLightControls", "MessageBoxExUnit",
      // file browser, timeline, styles
      "MyListTheme", "winFileDialogs", "kvSlmSlideView", "kvSlmTimeline", "NewSlidePanel", "TimelineToolbar",
      "SlmChooseEditorFrame", "vclSLMStyleDlg", "slmUserEffects",
      // publishing
      "SlmChooseDisplayFrame", "PublishProgram", "SlmBackupProject", "PublishVideoPopup", "OpenMacExeDialog", "SlmSynchActionsFrame",
      "FullPreview", "vclSlmPreview", "UnitWelcome",
      "PublishVideo", "SlmFrameServer2", "SlmWaveServer", "SlmFrameEncoder", "SlmVideoOutput", "UserGuideDownloadMode"};
  EXPECT_EQ(started, expected);
  std::vector<std::string> ended = UnitsOf(lines, "End: ");
  std::reverse(ended.begin(), ended.end());
  EXPECT_EQ(ended, started) << "the units end in reverse";
  struct Filling {
    const char* Unit;
    const char* Hook;
  };
  const Filling fillings[] = {
      {"winShellFolders", "CreateShellRootEnumHook"},
      {"winFolderMonitor", "FolderMonitorCreator"},
      {"winIconUtils", "LoadIconImage"},
      {"NativeToolkitServices", "CreateFrameDrawDeviceHook"},
      {"vclFrameDrawDevice", "CreateFrameDrawDeviceHook"},
      {"MyListTheme", "AllocListTheme"},
      {"winFileDialogs", "OpenFileDialogHook"},
      {"TimelineToolbar", "CreateTimelineToolbarHook"},
      {"SlmChooseEditorFrame", "ChooseProgramFileHook"},
      {"vclSLMStyleDlg", "StyleImageFileHook"},
      {"slmUserEffects", "CreateUserEffectManager"},
  };
  for (const Filling& f : fillings) {
    const std::string head = std::string("Start-up: ") + f.Unit + " fills ";
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; });
    ASSERT_NE(line, lines.end()) << f.Unit << " names no hook";
    EXPECT_NE(line->find(f.Hook), std::string::npos) << *line;
  }
}

// Each editor builds its own switch store (of its own command line) and its own thread destroyer,
// also when both start at the same time.
TEST_F(PhotaviaProgram, TwoEditorsStartedTogetherEachBuildTheirOwnStoreAndDestroyer) {
  TEditorRun first = StartEditor(home, "first", {"-frameserver", "request", "-log", "-instance", "first"});
  TEditorRun second = StartEditor(home, "second", {"-frameserver", "request", "-log", "-instance", "second"});
  ASSERT_GT(first.Pid, 0);
  ASSERT_GT(second.Pid, 0);
  const int firstCode = test::ExitCodeOf(first.Pid), secondCode = test::ExitCodeOf(second.Pid);
  struct Row {
    const char* Name;
    int Code;
    const TEditorRun& Run;
    const char* Own;
    const char* Other;
  };
  const Row rows[] = {{"first", firstCode, first, "-instance first", "second"},
                      {"second", secondCode, second, "-instance second", "first"}};
  for (const Row& r : rows) {
    const std::string log = test::ReadBytes(r.Run.Err);
    EXPECT_EQ(r.Code, 0) << r.Name << ": " << log;
    EXPECT_NE(log.find("ThreadExecuter: the thread destroyer is made"), std::string::npos) << r.Name << ": " << log;
    const std::vector<std::string> lines = Lines(log);
    const auto store = std::find_if(lines.begin(), lines.end(),
                                    [](const std::string& l) { return l.rfind("kxCommandLine: ", 0) == 0; });
    ASSERT_NE(store, lines.end()) << r.Name << " built no switch store";
    EXPECT_NE(store->find(r.Own), std::string::npos) << r.Name << ": " << *store;
    EXPECT_EQ(store->find(r.Other), std::string::npos) << r.Name << ": " << *store;
  }
}

// Started with a project file, or with the bridge switch in capitals (which is no bridge switch: the
// last project opens again), on an X server under openbox, the editor shows its main window;
// closing the window through the window manager ends the program with 0, well within the exit
// watchdog's limit.
TEST_F(PhotaviaProgram, TheMainWindowOpensAndClosingItEndsWithZero) {
  SLM_REQUIRE(test::HaveTools({"Xvfb", "openbox", "xdotool", "xprop"}), "Xvfb, openbox, xdotool or xprop missing");
  TEditorScreen screen(home / "lsan.supp");
  ASSERT_TRUE(screen.Ready()) << "no X server or no window manager";
  const std::string show = home / "show.slm";
  test::WriteBytes(show, "\xEF\xBB\xBF[Main]\r\nglobalversion=1\r\nMinorVersion=33\r\nopt_scr_width=640\r\n"
                         "opt_scr_height=480\r\n[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=5000\r\n[Slide1]\r\n"
                         "bstyle=1\r\nbcolor=4227327\r\n");
  const std::vector<std::string> rows[] = {{show}, {"-BRIDGE", "7F3A"}};
  for (const std::vector<std::string>& args : rows) {
    const std::string row = args[0];
    TEditorRun run = StartEditor(home, "window", args);
    ASSERT_GT(run.Pid, 0) << row;
    std::vector<std::string> windows;
    const bool shown = test::WaitOnRealClock([&] {
      windows = VisibleWindows("Photavia");
      return !windows.empty() || ::waitpid(run.Pid, nullptr, WNOHANG) == run.Pid;
    });
    EXPECT_TRUE(shown && windows.size() == 1) << row << ": " << test::ReadBytes(run.Err);
    // Alt+F4 is the window manager's: it asks the window to close.
    if (windows.size() == 1) {
      EXPECT_TRUE(test::Xdo({"windowactivate", "--sync", windows[0], "key", "alt+F4"})) << row;
    }
    // 30 s leaves the watchdog's 12 s room to show itself as exit code 1.
    EXPECT_EQ(ExitCodeWithin(run.Pid, 30), 0) << row << ": " << test::ReadBytes(run.Err);
    const std::string err = test::ReadBytes(run.Err);
    EXPECT_EQ(err.find("did not end in time"), std::string::npos) << row;
    EXPECT_EQ(err.find("mode is not available"), std::string::npos) << row << ": the main window's mode";
  }
}


std::string SampleProject() {
  return std::string(SLM_SOURCE_DIR) + "/data/Examples/Sample Project/Wedding-Demo.slm";
}

// Waits until the slide list (the window's lower third) shows pictures; the window's picture then.
bool SlideListShowsPictures(const std::string& window, const std::string& file, TWindowPicture& picture) {
  return test::WaitOnRealClock([&] {
    picture = ReadWindowPicture(window, file);
    return ColouredPixels(picture, picture.Height * 2 / 3, picture.Height) > 5000;
  }, 40);
}

// The sample project opened in the editor shows its slides' pictures in the slide list along the
// bottom of the window: each thumbnail is drawn off-screen on a worker while the window's own GL
// renderer draws the window on the main thread.
TEST_F(PhotaviaProgram, TheSampleProjectsSlidesShowTheirPicturesInTheSlideList) {
  SLM_REQUIRE(test::HaveTools({"Xvfb", "openbox", "xdotool", "xprop", "xwd", "convert"}),
              "Xvfb, openbox, xdotool, xprop, xwd or convert missing");
  TEditorScreen screen(home / "lsan.supp");
  ASSERT_TRUE(screen.Ready()) << "no X server or no window manager";
  TEditorRun run = StartEditor(home, "sample", {SampleProject()});
  ASSERT_GT(run.Pid, 0);
  const std::vector<std::string> windows = EditorWindows(run.Pid);
  ASSERT_EQ(windows.size(), 1u) << test::ReadBytes(run.Err);
  // The slide list fills the lower third of the window, below the file panels and the preview.
  TWindowPicture picture;
  long coloured = 0;
  const bool pictures = test::WaitOnRealClock([&] {
    picture = ReadWindowPicture(windows[0], home / "window.ppm");
    coloured = ColouredPixels(picture, picture.Height * 2 / 3, picture.Height);
    return coloured > 5000;
  }, 40);
  EXPECT_TRUE(pictures) << coloured << " coloured pixels in the slide list of a " << picture.Width << "x"
                        << picture.Height << " window; " << test::ReadBytes(run.Err);
  EXPECT_TRUE(test::Xdo({"windowactivate", "--sync", windows[0], "key", "alt+F4"}));
  EXPECT_EQ(ExitCodeWithin(run.Pid, 30), 0) << test::ReadBytes(run.Err);
}

// The preview pane (upper right of the window) shows the sample project's chosen slide through its
// own presenter, apart from the window's renderer. When the window is minimised and shown again, the
// whole window is composed anew: the preview must hold its picture afterwards, not the cleared black.
TEST_F(PhotaviaProgram, ThePreviewKeepsItsPictureWhenTheWholeWindowIsRepainted) {
  SLM_REQUIRE(test::HaveTools({"Xvfb", "openbox", "xdotool", "xprop", "xwd", "convert"}),
              "Xvfb, openbox, xdotool, xprop, xwd or convert missing");
  TEditorScreen screen(home / "lsan.supp");
  ASSERT_TRUE(screen.Ready()) << "no X server or no window manager";
  TEditorRun run = StartEditor(home, "preview", {SampleProject()});
  ASSERT_GT(run.Pid, 0);
  const std::vector<std::string> windows = EditorWindows(run.Pid);
  ASSERT_EQ(windows.size(), 1u) << test::ReadBytes(run.Err);
  // A click on the first slide of the slide list (the lower third) shows it in the preview.
  TWindowPicture picture;
  ASSERT_TRUE(SlideListShowsPictures(windows[0], home / "window.ppm", picture))
      << "no slide pictures in the slide list; " << test::ReadBytes(run.Err);
  ASSERT_TRUE(test::Xdo({"mousemove", "--window", windows[0], std::to_string(picture.Width / 10),
                         std::to_string(picture.Height * 73 / 100), "click", "1"}));
  long preview = 0, slides = 0;
  // Both the preview and the slide list (drawn by the window's renderer) must show picture: after
  // the repaint the second tells that the window was composed again, the first that the preview
  // came back with it.
  const auto shown = [&] {
    picture = ReadWindowPicture(windows[0], home / "window.ppm");
    preview = ColouredPixels(picture, 0, picture.Height * 2 / 3, picture.Width / 2);
    slides = ColouredPixels(picture, picture.Height * 2 / 3, picture.Height);
    return preview > 5000 && slides > 5000;
  };
  ASSERT_TRUE(test::WaitOnRealClock(shown, 40))
      << preview << " coloured pixels in the preview, " << slides << " in the slide list of a " << picture.Width
      << "x" << picture.Height << " window before the repaint; " << test::ReadBytes(run.Err);
  ASSERT_TRUE(test::Xdo({"windowminimize", "--sync", windows[0]}));
  ASSERT_TRUE(test::Xdo({"windowactivate", "--sync", windows[0]}));
  EXPECT_TRUE(test::WaitOnRealClock(shown, 20))
      << preview << " coloured pixels in the preview, " << slides << " in the slide list of a " << picture.Width
      << "x" << picture.Height << " window after the repaint; " << test::ReadBytes(run.Err);
  EXPECT_TRUE(test::Xdo({"windowactivate", "--sync", windows[0], "key", "alt+F4"}));
  EXPECT_EQ(ExitCodeWithin(run.Pid, 30), 0) << test::ReadBytes(run.Err);
}

// A project of three pictures made by ImageMagick (gradients), opened in the editor under openbox;
// Enter on the selected slides (the slide list's double click, which the setting gives the slide
// style command) opens the Slide Styles dialog. It plays the shipped style with the pictures in its
// preview (a screenshot goes to the build tree, editor_app/); Enter applies it and the saved
// project's slides carry the style's options; opened again and left with Esc, it changes nothing.
TEST_F(PhotaviaProgram, TheSlideStylesDialogPreviewsTheChosenStyleAndEnterAppliesIt) {
  SLM_REQUIRE(test::HaveTools({"Xvfb", "openbox", "xdotool", "xprop", "xwd", "convert"}),
              "Xvfb, openbox, xdotool, xprop, xwd or convert missing");
  const std::string colours[] = {"orange-purple", "skyblue-navy", "gold-firebrick"};
  std::string text = "\xEF\xBB\xBF[Main]\r\nglobalversion=1\r\nMinorVersion=33\r\nopt_scr_width=1280\r\nopt_scr_height=720\r\n";
  std::string times = "[Times]\r\nopt_slidescount=3\r\n";
  for (int i = 0; i < 3; ++i) {
    const std::string picture = home / ("p" + std::to_string(i) + ".jpg");
    ASSERT_EQ(test::RunTool({"convert", "-size", "960x640", "gradient:" + colours[i], picture}), 0);
    text += "[Slide" + std::to_string(i + 1) + "]\r\nobject Container:Root\r\n  object a:Image\r\n    ImageIndex=1\r\n"
            "    ImageName=" + picture + "\r\n  end\r\nend\r\n";
    times += "opt_synchpos" + std::to_string(i + 1) + "=" + std::to_string((i + 1) * 4000) + "\r\n";
  }
  const std::string project = home / "Holiday.slm";
  test::WriteBytes(project, text + times);
  std::filesystem::create_directories(home / "config/slidemill");
  test::WriteBytes(home / "config/slidemill/nvo.ini", "\xEF\xBB\xBF[Main]\r\nActionOnSlideDoubleClick=1\r\n");
  TEditorScreen screen(home / "lsan.supp");
  ASSERT_TRUE(screen.Ready()) << "no X server or no window manager";
  TEditorRun run = StartEditor(home, "styles", {project});
  ASSERT_GT(run.Pid, 0);
  const std::vector<std::string> windows = EditorWindows(run.Pid);
  ASSERT_EQ(windows.size(), 1u) << test::ReadBytes(run.Err);
  TWindowPicture picture;
  ASSERT_TRUE(SlideListShowsPictures(windows[0], home / "window.ppm", picture))
      << "no slide pictures in the slide list; " << test::ReadBytes(run.Err);
  const std::string first[] = {std::to_string(picture.Width / 10), std::to_string(picture.Height * 73 / 100)};

  // Every slide selected in the slide list, Enter (the list's double click) opens the dialog; its
  // preview plays (its picture changes).
  ASSERT_TRUE(test::Xdo({"mousemove", "--window", windows[0], first[0], first[1], "click", "1", "key", "ctrl+a", "Return"}));
  std::vector<std::string> dialogs;
  ASSERT_TRUE(test::WaitOnRealClock([&] { return !(dialogs = DialogWindows("Slide Styles")).empty(); }, 40))
      << "the dialog never opened; " << test::ReadBytes(run.Err);
  TWindowPicture shot, earlier;
  long coloured = 0;
  const bool playing = test::WaitOnRealClock([&] {
    earlier = shot;
    shot = ReadWindowPicture(dialogs[0], home / "dialog.ppm");
    // The preview: the upper part right of the lists.
    coloured = ColouredPixels(shot, 0, shot.Height / 4, shot.Width / 2, shot.Width);
    return coloured > 5000 && !earlier.Rgb.empty() && earlier.Rgb.size() == shot.Rgb.size() && earlier.Rgb != shot.Rgb;
  }, 60);
  namespace fs = std::filesystem;
  const std::string png = (fs::path(PHOTAVIA_PROGRAM).parent_path().parent_path() / "editor_app/slide-styles-dialog.png").string();
  fs::create_directories(fs::path(png).parent_path());
  test::RunTool({"convert", home / "dialog.ppm", png});
  ASSERT_TRUE(playing) << coloured << " coloured pixels in the preview of a " << shot.Width << "x" << shot.Height
                       << " dialog, or no change between two pictures; " << test::ReadBytes(run.Err);

  // Enter: the styled slides come in; the saved project has the style's options on every slide.
  ASSERT_TRUE(test::Xdo({"windowactivate", "--sync", dialogs[0], "key", "Return"}));
  ASSERT_TRUE(test::WaitOnRealClock([&] { return DialogWindows("Slide Styles").empty(); }, 30));
  ASSERT_TRUE(test::Xdo({"windowactivate", "--sync", windows[0], "key", "ctrl+s"}));
  const std::string options = "StyleOptions=[{B8FCE653-8ADE-49B5-8E68-E82176EEFFA8}]";
  std::string saved;
  ASSERT_TRUE(test::WaitOnRealClock([&] {
    saved = test::ReadBytes(project);
    return saved.find(options) != std::string::npos;
  }, 30)) << "the saved project carries no style options; " << test::ReadBytes(run.Err);
  int32_t sections = 0, styled = 0;
  for (const std::string& line : Lines(saved)) {
    if (line.rfind("[Slide", 0) == 0) ++sections;
    if (line.rfind(options, 0) == 0) ++styled;
  }
  EXPECT_GE(sections, 3) << "the style's slides for the three pictures";
  EXPECT_EQ(styled, sections) << "every styled slide carries the options";

  // Opened again on the first slide and left with Esc: nothing changes.
  ASSERT_TRUE(test::Xdo({"mousemove", "--window", windows[0], first[0], first[1], "click", "1", "key", "Return"}));
  ASSERT_TRUE(test::WaitOnRealClock([&] { return !(dialogs = DialogWindows("Slide Styles")).empty(); }, 40));
  ASSERT_TRUE(test::Xdo({"windowactivate", "--sync", dialogs[0], "key", "Escape"}));
  ASSERT_TRUE(test::WaitOnRealClock([&] { return DialogWindows("Slide Styles").empty(); }, 30));
  ASSERT_TRUE(test::Xdo({"windowactivate", "--sync", windows[0], "key", "ctrl+s"}));
  // A save marks the project as no template ("IsTemplate=0") after writing it, so the key may come
  // in with the second save whatever the dialog did.
  const auto withoutTemplateMark = [](std::string text) {
    const std::string mark = "IsTemplate=0\r\n";
    if (const size_t at = text.find(mark); at != std::string::npos) text.erase(at, mark.size());
    return text;
  };
  const std::string afterEsc = test::ReadBytes(project);
  EXPECT_EQ(withoutTemplateMark(afterEsc), withoutTemplateMark(saved)) << "Esc left the project as it was";
  EXPECT_TRUE(test::Xdo({"windowactivate", "--sync", windows[0], "key", "alt+F4"}));
  EXPECT_EQ(ExitCodeWithin(run.Pid, 30), 0) << test::ReadBytes(run.Err);
}

// --- the recovery copy and auto-save on the real program ------------------------------------

// The editor's visible windows whose name holds the program's name (a recovered project's caption
// ends with a suffix), once it shows one, or none when it ended first.
std::vector<std::string> ProgramWindows(pid_t pid) {
  std::vector<std::string> windows;
  test::WaitOnRealClock([&] {
    bool ok = false;
    const std::string out = test::RunOutput({"xdotool", "search", "--onlyvisible", "--name", " - Photavia"}, &ok);
    windows = ok ? Lines(out) : std::vector<std::string>{};
    return !windows.empty() || ::waitpid(pid, nullptr, WNOHANG) == pid;
  });
  return windows;
}

// The window's name as the window manager reads it (the UTF-8 _NET_WM_NAME).
std::string WindowName(const std::string& window) {
  bool ok = false;
  const std::string out = test::RunOutput({"xprop", "-id", window, "-notype", "_NET_WM_NAME"}, &ok);
  const size_t open = out.find('"'), close = out.rfind('"');
  return ok && open != std::string::npos && close > open ? out.substr(open + 1, close - open - 1) : std::string();
}

// The finished copies (".slm", not one still being written) of the folder whose text holds the piece.
std::vector<std::string> FilesHolding(const std::string& folder, const std::string& piece) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.path().extension() == ".slm" && test::ReadBytes(entry.path().string()).find(piece) != std::string::npos)
      found.push_back(entry.path().string());
  return found;
}

size_t FilesIn(const std::string& folder) {
  std::error_code ec;
  size_t count = 0;
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator(); ++it)
    ++count;
  return count;
}

const char kOneSlideProject[] = "\xEF\xBB\xBF[Main]\r\nglobalversion=1\r\nMinorVersion=33\r\nopt_scr_width=640\r\n"
                                "opt_scr_height=480\r\n[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=5000\r\n[Slide1]\r\n"
                                "bstyle=1\r\nbcolor=4227327\r\n";

// A slide inserted with the program's own key (Alt+S, a blank slide) and then kill -9, with or
// without a save (Ctrl+S) in between: the next start, with no argument, opens the project of two
// slides under its own name, the recovered one with the suffix (Ctrl+S saves it over its project);
// Alt+F4 then ends the program and leaves no copy.
TEST_F(PhotaviaProgram, AnEditKilledWithSignal9ComesBackAtTheNextStartUnderItsProjectsName) {
  SLM_REQUIRE(test::HaveTools({"Xvfb", "openbox", "xdotool", "xprop"}), "Xvfb, openbox, xdotool or xprop missing");
  TEditorScreen screen(home / "lsan.supp");
  ASSERT_TRUE(screen.Ready()) << "no X server or no window manager";
  struct Case {
    const char* Name;
    bool SavedFirst;      // Ctrl+S before the kill
    const char* Caption;  // of the next start
  };
  const Case cases[] = {
      {"killed after the edit", false, "Trip - Photavia (recovered)"},
      {"killed after the edit and a save", true, "Trip - Photavia"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(home / "config");
    const std::string project = home / "Trip.slm";
    test::WriteBytes(project, kOneSlideProject);
    const std::string recovered = home / "config/slidemill/RecoveredProjects";
    const auto saved = [&] { return test::ReadBytes(project).find("opt_slidescount=2") != std::string::npos; };

    TEditorRun first = StartEditor(home, "edited", {project});
    ASSERT_GT(first.Pid, 0) << c.Name;
    std::vector<std::string> windows = ProgramWindows(first.Pid);
    ASSERT_EQ(windows.size(), 1u) << c.Name << ": " << test::ReadBytes(first.Err);
    ASSERT_TRUE(test::Xdo({"windowactivate", "--sync", windows[0], "key", "alt+s"})) << c.Name;
    ASSERT_TRUE(test::WaitOnRealClock([&] { return !FilesHolding(recovered, "[Slide2]").empty(); }, 30))
        << c.Name << ": the inserted slide reached no recovery copy; " << test::ReadBytes(first.Err);
    if (c.SavedFirst) {
      ASSERT_TRUE(test::Xdo({"windowactivate", "--sync", windows[0], "key", "ctrl+s"})) << c.Name;
      // The save is through once the settings name the project.
      const std::string settings = home / "config/slidemill/nvo.ini";
      ASSERT_TRUE(test::WaitOnRealClock([&] {
        return saved() && FilesHolding(recovered, "[Slide2]").empty() &&
               test::ReadBytes(settings).find("opt_lastop=" + project + "\r\n") != std::string::npos;
      }, 30)) << c.Name << ": the save did not take the copy's place; " << test::ReadBytes(first.Err);
    }
    ASSERT_EQ(::kill(first.Pid, SIGKILL), 0) << c.Name;
    ASSERT_EQ(::waitpid(first.Pid, nullptr, 0), first.Pid) << c.Name;
    const std::vector<std::string> left = FilesHolding(recovered, "[Slide2]");
    ASSERT_EQ(left.size(), c.SavedFirst ? 0u : 1u) << c.Name;

    TEditorRun second = StartEditor(home, "recovered", {});
    ASSERT_GT(second.Pid, 0) << c.Name;
    windows = ProgramWindows(second.Pid);
    ASSERT_EQ(windows.size(), 1u) << c.Name << ": " << test::ReadBytes(second.Err);
    std::string name;
    EXPECT_TRUE(test::WaitOnRealClock([&] { return (name = WindowName(windows[0])) == c.Caption; }, 20))
        << c.Name << ": the caption reads \"" << name << "\"; " << test::ReadBytes(second.Err);
    if (!c.SavedFirst) {
      EXPECT_TRUE(test::WaitOnRealClock([&] { return !test::Exists(left[0]); }, 20)) << c.Name << ": the crash's copy stays";
      EXPECT_EQ(FilesHolding(recovered, "[Slide2]").size(), 1u) << c.Name << ": this editor's own copy of the recovered project";
      ASSERT_TRUE(test::Xdo({"windowactivate", "--sync", windows[0], "key", "ctrl+s"})) << c.Name;
      EXPECT_TRUE(test::WaitOnRealClock(saved, 30))
          << c.Name << ": the saved project does not hold the recovered slides; " << test::ReadBytes(second.Err);
    }
    EXPECT_TRUE(test::Xdo({"windowactivate", "--sync", windows[0], "key", "alt+F4"})) << c.Name;
    EXPECT_EQ(ExitCodeWithin(second.Pid, 30), 0) << c.Name << ": " << test::ReadBytes(second.Err);
    EXPECT_EQ(FilesIn(recovered), 0u) << c.Name << ": a normal exit deletes the copy";
  }
}

// With auto-save on in the settings file the program reads, the window's own timer saves the
// changed project (the shortest interval the setting gives, a minute). A minute of waiting: it runs
// beside the other tests, with the long ones.
class PhotaviaAutoSaveLong : public PhotaviaProgram {};

TEST_F(PhotaviaAutoSaveLong, AutoSaveOnInTheSettingsSavesTheChangedProjectByItsTimer) {
  SLM_REQUIRE(test::HaveTools({"Xvfb", "openbox", "xdotool", "xprop"}), "Xvfb, openbox, xdotool or xprop missing");
  const std::string project = home / "Walk.slm";
  test::WriteBytes(project, kOneSlideProject);
  std::filesystem::create_directories(home / "config/slidemill");
  test::WriteBytes(home / "config/slidemill/nvo.ini", "\xEF\xBB\xBF[Main]\r\nsav_autosave=1\r\nsav_autosaveminutes=0\r\n");
  TEditorScreen screen(home / "lsan.supp");
  ASSERT_TRUE(screen.Ready()) << "no X server or no window manager";
  TEditorRun run = StartEditor(home, "autosave", {project});
  ASSERT_GT(run.Pid, 0);
  const std::vector<std::string> windows = ProgramWindows(run.Pid);
  ASSERT_EQ(windows.size(), 1u) << test::ReadBytes(run.Err);
  ASSERT_TRUE(test::Xdo({"windowactivate", "--sync", windows[0], "key", "alt+s"}));
  EXPECT_TRUE(test::WaitOnRealClock([&] { return test::ReadBytes(project).find("opt_slidescount=2") != std::string::npos; }, 150))
      << "the timer never saved the project; " << test::ReadBytes(run.Err);
  EXPECT_TRUE(test::Xdo({"windowactivate", "--sync", windows[0], "key", "alt+F4"}));
  EXPECT_EQ(ExitCodeWithin(run.Pid, 30), 0) << test::ReadBytes(run.Err);
}

// Started with a project name that reaches a device, a pipe or a file far larger than any project
// (sparse), the editor does not read it: its box says so within the limit, and Alt+F4 closes the
// box and then the window, which ends the program.
TEST_F(PhotaviaProgram, AProjectThatNeverEndsIsRefusedWithABoxAndTheWindowStillCloses) {
  SLM_REQUIRE(test::HaveTools({"Xvfb", "openbox", "xdotool", "xprop"}), "Xvfb, openbox, xdotool or xprop missing");
  TEditorScreen screen(home / "lsan.supp");
  ASSERT_TRUE(screen.Ready()) << "no X server or no window manager";
  std::filesystem::create_symlink("/dev/zero", home / "zero.slm");
  ASSERT_EQ(::mkfifo((home / "pipe.slm").c_str(), 0644), 0);
  test::WriteBytes(home / "huge.slm", "");
  std::filesystem::resize_file(home / "huge.slm", uintmax_t{8} << 30);
  for (const char* name : {"zero.slm", "pipe.slm", "huge.slm"}) {
    TEditorRun run = StartEditor(home, "refused", {home / name});
    ASSERT_GT(run.Pid, 0) << name;
    std::vector<std::string> boxes;
    EXPECT_TRUE(test::WaitOnRealClock([&] {
      return !(boxes = DialogWindows("Information")).empty() || ::waitpid(run.Pid, nullptr, WNOHANG) == run.Pid;
    }, 30)) << name << ": no box";
    if (boxes.size() != 1u) {
      ADD_FAILURE() << name << ": " << boxes.size() << " boxes; " << test::ReadBytes(run.Err);
      ExitCodeWithin(run.Pid, 0);  // a frozen editor is ended here
      continue;
    }
    EXPECT_TRUE(test::Xdo({"windowactivate", "--sync", boxes[0], "key", "alt+F4"})) << name;
    EXPECT_TRUE(test::WaitOnRealClock([&] { return DialogWindows("Information").empty(); }, 20)) << name;
    const std::vector<std::string> windows = ProgramWindows(run.Pid);
    ASSERT_EQ(windows.size(), 1u) << name << ": " << test::ReadBytes(run.Err);
    EXPECT_TRUE(test::Xdo({"windowactivate", "--sync", windows[0], "key", "alt+F4"})) << name;
    EXPECT_EQ(ExitCodeWithin(run.Pid, 30), 0) << name << ": " << test::ReadBytes(run.Err);
  }
}

}  // namespace
}  // namespace slm
