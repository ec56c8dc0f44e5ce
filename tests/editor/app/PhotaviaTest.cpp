// The editor program itself, started as a user starts it: what it prints, the order its units
// start and end in (read from its log on the error output), two editors started together, the
// modes of its command line, and its main window on a real X server under a window manager.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "SlmVersion.h"
#include "editor/app/ProgramTestSupport.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"

extern char** environ;

namespace slm {
namespace {

using test::ExitCodeWithin;
using test::StartEditor;
using test::TEditorRun;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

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
      // file browser, timeline, the styles' media answers
      "MyListTheme", "winFileDialogs", "kvSlmSlideView", "kvSlmTimeline", "NewSlidePanel", "TimelineToolbar",
      "SlmChooseEditorFrame", "kvTemplates",
      // publishing
      "PublishProgram", "SlmBackupProject", "PublishVideoPopup", "OpenMacExeDialog", "FullPreview", "vclSlmPreview", "UnitWelcome",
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
      {"kvTemplates", "StyleVideoSizeHook"},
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

// The visible top-level windows whose name begins with the text.
std::vector<std::string> VisibleWindows(const std::string& program) {
  bool ok = false;
  // The caption reads "<project> - <program>".
  const std::string out = test::RunOutput({"xdotool", "search", "--onlyvisible", "--name", " - " + program + "$"}, &ok);
  return ok ? Lines(out) : std::vector<std::string>{};
}

// An X server under openbox for the real program, with its display, the X11 driver and, under the
// leak checker, suppressions of what the system's display and bus libraries keep at exit; the window
// manager ends with the object.
class TEditorScreen {
 public:
  explicit TEditorScreen(const std::string& suppressions)
      : mDisplay("DISPLAY", mServer.Display()),
        mDriver("SDL_VIDEODRIVER", "x11"),
        mLeaks("LSAN_OPTIONS", "suppressions=" + WriteSuppressions(suppressions)),
        mManager(mServer.Display().empty() ? -1 : test::StartWindowManager("openbox")) {}
  ~TEditorScreen() {
    if (mManager <= 0) return;
    ::kill(mManager, SIGTERM);
    test::ExitCodeOf(mManager);
  }
  TEditorScreen(const TEditorScreen&) = delete;
  TEditorScreen& operator=(const TEditorScreen&) = delete;
  bool Ready() const { return mManager > 0; }

 private:
  static std::string WriteSuppressions(const std::string& file) {
    test::WriteBytes(file, "leak:libSDL2\nleak:libdbus-1\n");
    return file;
  }
  test::TXvfb mServer{24, "1280x800"};
  test::ScopedEnv mDisplay;
  test::ScopedEnv mDriver;
  test::ScopedEnv mLeaks;
  pid_t mManager;
};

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

// The editor's visible windows once it shows one, or none when it ended first.
std::vector<std::string> EditorWindows(pid_t pid) {
  std::vector<std::string> windows;
  test::WaitOnRealClock([&] {
    windows = VisibleWindows("Photavia");
    return !windows.empty() || ::waitpid(pid, nullptr, WNOHANG) == pid;
  });
  return windows;
}

// The picture of a window (xwd and ImageMagick read it off the X server) as rows of RGB bytes.
struct TWindowPicture {
  int32_t Width = 0, Height = 0;
  std::string Rgb;
};

TWindowPicture ReadWindowPicture(const std::string& window, const std::string& file) {
  TWindowPicture picture;
  bool ok = false;
  test::RunOutput({"sh", "-c", "xwd -silent -id \"$0\" | convert xwd:- \"$1\"", window, file}, &ok);
  if (!ok) return picture;
  const std::string bytes = test::ReadBytes(file);
  // The header's fields, past the comment lines ImageMagick writes between them.
  std::istringstream in(bytes);
  std::string fields[4];
  for (std::string& field : fields) {
    while (in >> std::ws && in.peek() == '#') in.ignore(bytes.size(), '\n');
    in >> field;
  }
  if (!in || fields[0] != "P6" || fields[3] != "255") return {};
  in.get();
  picture.Width = std::stoi(fields[1]);
  picture.Height = std::stoi(fields[2]);
  const size_t size = static_cast<size_t>(picture.Width) * static_cast<size_t>(picture.Height) * 3;
  const size_t at = static_cast<size_t>(in.tellg());
  if (bytes.size() < at + size) return {};
  picture.Rgb = bytes.substr(at, size);
  return picture;
}

// Pixels of coloured picture (not the grey, white or black of panels, captions and edits) in the
// rows from top to bottom, and in the columns from left to right when given.
long ColouredPixels(const TWindowPicture& picture, int32_t top, int32_t bottom, int32_t left = 0,
                    int32_t right = INT32_MAX) {
  long count = 0;
  for (int32_t y = std::max(top, 0); y < std::min(bottom, picture.Height); ++y)
    for (int32_t x = std::max(left, 0); x < std::min(right, picture.Width); ++x) {
      const auto* p = reinterpret_cast<const unsigned char*>(picture.Rgb.data()) + (static_cast<size_t>(y) * picture.Width + x) * 3;
      if (std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 60) ++count;
    }
  return count;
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
  ASSERT_TRUE(test::WaitOnRealClock([&] {
    picture = ReadWindowPicture(windows[0], home / "window.ppm");
    return ColouredPixels(picture, picture.Height * 2 / 3, picture.Height) > 5000;
  }, 40)) << "no slide pictures in the slide list; " << test::ReadBytes(run.Err);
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

}  // namespace
}  // namespace slm
