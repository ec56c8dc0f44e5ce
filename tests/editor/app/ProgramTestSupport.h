// The editor program started as a user starts it, for the tests that run it: its output and error
// output into files, and its end awaited within a limit; the X server and window manager it shows
// its windows on, the windows found by their captions and their pictures read off the server.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "support/FileTestSupport.h"
#include "support/XSessionTestSupport.h"

extern char** environ;

namespace slm::test {

// The program's own home, settings, data, cache, runtime and temporary folders, for this process
// and the programs it starts.
class TProgramFolders {
 public:
  TempDir Home;

 private:
  ScopedEnv mHome{"HOME", Home.Path()};
  ScopedEnv mConfig{"XDG_CONFIG_HOME", Home / "config"};
  ScopedEnv mData{"XDG_DATA_HOME", Home / "data"};
  ScopedEnv mCache{"XDG_CACHE_HOME", Home / "cache"};
  ScopedEnv mRuntime{"XDG_RUNTIME_DIR", Home.Path()};
  ScopedEnv mTemporary{"TMPDIR", Home.Path()};
};

// A started editor whose output and error output go to files of the folder.
struct TEditorRun {
  pid_t Pid = -1;
  std::string Out, Err;
};

inline TEditorRun StartEditor(const TempDir& dir, const std::string& name, const std::vector<std::string>& args) {
  TEditorRun run;
  run.Out = dir / (name + ".out");
  run.Err = dir / (name + ".err");
  std::vector<std::string> all{PHOTAVIA_PROGRAM};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, run.Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, run.Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (posix_spawn(&run.Pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) run.Pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

// The exit code of the process, or -1 when it did not end within the seconds (it is killed then).
inline int ExitCodeWithin(pid_t pid, int seconds) {
  int status = 0;
  if (!WaitOnRealClock([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, seconds)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The lines of a text.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The visible top-level windows whose name begins with the text.
inline std::vector<std::string> VisibleWindows(const std::string& program) {
  bool ok = false;
  // The caption reads "<project> - <program>".
  const std::string out = RunOutput({"xdotool", "search", "--onlyvisible", "--name", " - " + program + "$"}, &ok);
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
        mManager(mServer.Display().empty() ? -1 : StartWindowManager("openbox")) {}
  ~TEditorScreen() {
    if (mManager <= 0) return;
    ::kill(mManager, SIGTERM);
    ExitCodeOf(mManager);
  }
  TEditorScreen(const TEditorScreen&) = delete;
  TEditorScreen& operator=(const TEditorScreen&) = delete;
  bool Ready() const { return mManager > 0; }

 private:
  static std::string WriteSuppressions(const std::string& file) {
    WriteBytes(file, "leak:libSDL2\nleak:libdbus-1\n");
    return file;
  }
  TXvfb mServer{24, "1280x800"};
  ScopedEnv mDisplay;
  ScopedEnv mDriver;
  ScopedEnv mLeaks;
  pid_t mManager;
};

// The editor's visible windows once it shows one, or none when it ended first.
inline std::vector<std::string> EditorWindows(pid_t pid) {
  std::vector<std::string> windows;
  WaitOnRealClock([&] {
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

inline TWindowPicture ReadWindowPicture(const std::string& window, const std::string& file) {
  TWindowPicture picture;
  bool ok = false;
  RunOutput({"sh", "-c", "xwd -silent -id \"$0\" | convert xwd:- \"$1\"", window, file}, &ok);
  if (!ok) return picture;
  const std::string bytes = ReadBytes(file);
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

// Where the pixels for which the test (of red, green and blue) holds lie in a rectangle of the
// picture (clipped to it): how many there are and the box around them (empty when none).
struct TPixelsFound {
  long Count = 0;
  int32_t Left = INT32_MAX, Top = INT32_MAX, Right = -1, Bottom = -1;
  int32_t CentreX() const { return (Left + Right) / 2; }
  int32_t CentreY() const { return (Top + Bottom) / 2; }
};

template <class F>
TPixelsFound FindPixels(const TWindowPicture& picture, int32_t top, int32_t bottom, int32_t left, int32_t right,
                        F test) {
  TPixelsFound found;
  for (int32_t y = std::max(top, 0); y < std::min(bottom, picture.Height); ++y)
    for (int32_t x = std::max(left, 0); x < std::min(right, picture.Width); ++x) {
      const auto* p = reinterpret_cast<const unsigned char*>(picture.Rgb.data()) +
                      (static_cast<size_t>(y) * static_cast<size_t>(picture.Width) + static_cast<size_t>(x)) * 3;
      if (!test(p[0], p[1], p[2])) continue;
      ++found.Count;
      found.Left = std::min(found.Left, x);
      found.Right = std::max(found.Right, x);
      found.Top = std::min(found.Top, y);
      found.Bottom = std::max(found.Bottom, y);
    }
  return found;
}

// Pixels of coloured picture (not the grey, white or black of panels, captions and edits) in the
// rows from top to bottom, and in the columns from left to right when given.
inline long ColouredPixels(const TWindowPicture& picture, int32_t top, int32_t bottom, int32_t left = 0,
                           int32_t right = INT32_MAX) {
  return FindPixels(picture, top, bottom, left, right, [](int r, int g, int b) {
           return std::max({r, g, b}) - std::min({r, g, b}) > 60;
         }).Count;
}

// The dialog window of the editor whose caption is the text.
inline std::vector<std::string> DialogWindows(const std::string& caption) {
  bool ok = false;
  const std::string out = RunOutput({"xdotool", "search", "--onlyvisible", "--name", "^" + caption + "$"}, &ok);
  return ok ? Lines(out) : std::vector<std::string>{};
}

}  // namespace slm::test
