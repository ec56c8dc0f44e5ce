// A user's road through the real editor, started as a user starts it (a home and settings of its
// own, an X server under openbox, input by xdotool, pictures read off the server): it browses
// folders, takes photos as slides by double click, by drag and by the menu and an MP3 as the sound
// track, works in the timeline, cancels the save question of Open, dies by kill -9 after a change
// and comes back with the work, which is saved and opened again. Every wait is bounded on the real clock; a failure names its step and
// shows the end of the program's log (where a sanitizer's report lands).
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "editor/app/ProgramTestSupport.h"
#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"

namespace slm {
namespace {

using test::FindPixels;
using test::Lines;
using test::TEditorRun;
using test::TPixelsFound;
using test::TWindowPicture;

// Where the window's controls lie: the editor opens a window of 1272 x 756 on the 1280 x 800 screen
// under openbox, the file list at its default width with one row per item (".." first, then the
// folders and the files by name). The test checks the rows where it expects them before it clicks.
constexpr int32_t kFileNameX = 316;
constexpr int32_t kFirstRowY = 86;
constexpr int32_t kRowHeight = 21;
// The tab of the timeline view, from the window's lower right corner.
constexpr int32_t kTimelineTabFromRight = 69, kTimelineTabFromBottom = 51;

// The fixture's Pictures folder as the file list shows it.
enum TRow : int32_t { kParentRow, kAlphaRow, kBetaRow, kDeltaRow, kEpsilonRow, kGammaRow, kPhoto1Row, kPhoto2Row,
                      kPhoto3Row, kTuneRow, kRowCount };
const char* const kFolders[] = {"Alpha", "Beta", "Delta", "Epsilon", "Gamma"};

int32_t RowY(int32_t row) { return kFirstRowY + row * kRowHeight; }

// Text (dark pixels) on the file list's row.
bool RowHasText(const TWindowPicture& picture, int32_t row) {
  return FindPixels(picture, RowY(row) - 6, RowY(row) + 6, kFileNameX - 28, kFileNameX + 100,
                    [](int r, int g, int b) { return std::max({r, g, b}) < 110; })
             .Count > 10;
}

// The sound clip's fill and wave form in the timeline (between the preview and the buttons along
// the bottom, whose icons have green too): green above red and blue.
TPixelsFound SoundClip(const TWindowPicture& picture) {
  return FindPixels(picture, picture.Height * 58 / 100, picture.Height * 88 / 100, 0, picture.Width,
                    [](int r, int g, int b) { return g > 150 && g > r + 30 && g > b + 15; });
}

// What a saved project holds of the road: its slide sections, their names and pictures, its music.
struct TSavedShow {
  int32_t Slides = 0;
  std::vector<std::string> Names, Pictures, Music;
};

TSavedShow ReadShow(const std::string& file) {
  TSavedShow show;
  for (std::string line : Lines(test::ReadBytes(file))) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    const std::string text = line.substr(start);
    const auto value = [&](const std::string& key) { return text.rfind(key, 0) == 0 ? text.substr(key.size()) : ""; };
    if (line.rfind("[Slide", 0) == 0) ++show.Slides;
    if (const std::string v = value("SlideID="); !v.empty()) show.Names.push_back(v);
    if (const std::string v = value("ImageName="); !v.empty()) show.Pictures.push_back(v);
    if (const std::string v = value("FileName="); !v.empty()) show.Music.push_back(v);
  }
  return show;
}

std::string Describe(const TSavedShow& show) {
  std::string text = std::to_string(show.Slides) + " slides:";
  for (const std::string& name : show.Names) text += " " + name;
  text += "; pictures:";
  for (const std::string& picture : show.Pictures) text += " " + picture;
  text += "; music:";
  for (const std::string& music : show.Music) text += " " + music;
  return text;
}

class PhotaviaRoad : public ::testing::Test {
 protected:
  void TearDown() override { Stop(); }

  // Starts the editor with the arguments and waits for its main window.
  ::testing::AssertionResult Start(const std::string& step, const std::vector<std::string>& args) {
    mStep = step;
    mRun = test::StartEditor(home, "run" + std::to_string(++mStarts), args);
    mEnded = false;
    if (mRun.Pid <= 0) return Failed("the program did not start");
    // The caption names the project and the program; a pop-up or dialog of the program has others.
    const bool shown = test::WaitOnRealClock([&] {
      if (!Running()) return true;
      bool ok = false;
      const std::vector<std::string> found =
          Lines(test::RunOutput({"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(mRun.Pid),
                                 "--name", " - Photavia"}, &ok));
      if (ok && found.size() == 1) mWindow = found[0];
      return ok && found.size() == 1;
    }, 90);
    if (!shown || mEnded) return Failed("no main window");
    return ::testing::AssertionSuccess();
  }

  // Waits until the window's picture passes the test.
  template <class F>
  ::testing::AssertionResult WaitForPicture(const std::string& step, F test, int seconds = 40) {
    mStep = step;
    const bool seen = test::WaitOnRealClock([&] {
      if (!Running()) return true;
      mPicture = test::ReadWindowPicture(mWindow, home / "window.ppm");
      return !mPicture.Rgb.empty() && test(mPicture);
    }, seconds);
    if (mEnded) return Failed("the editor ended first");
    if (!seen) return Failed("not seen within " + std::to_string(seconds) + " s");
    return ::testing::AssertionSuccess();
  }

  // Waits until the project file holds what the test asks of it.
  template <class F>
  ::testing::AssertionResult WaitForSave(const std::string& step, F test, int seconds = 30) {
    mStep = step;
    TSavedShow show;
    const bool saved = test::WaitOnRealClock([&] {
      if (!Running()) return true;
      show = ReadShow(project);
      return test(show);
    }, seconds);
    if (mEnded) return Failed("the editor ended first; the project file has " + Describe(show));
    if (!saved) return Failed("the project file has " + Describe(show));
    return ::testing::AssertionSuccess();
  }

  // xdotool; the word "{window}" among the arguments stands for the editor's window.
  ::testing::AssertionResult Input(const std::string& step, std::vector<std::string> args) {
    mStep = step;
    if (!Running()) return Failed("before the input");
    std::replace(args.begin(), args.end(), std::string("{window}"), mWindow);
    if (!test::Xdo(args)) return Failed("xdotool failed");
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult Keys(const std::string& step, const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"windowactivate", "--sync", "{window}", "key", "--clearmodifiers"};
    args.insert(args.end(), keys.begin(), keys.end());
    return Input(step, args);
  }
  static std::vector<std::string> At(int32_t x, int32_t y) {
    return {"mousemove", "--window", "{window}", std::to_string(x), std::to_string(y)};
  }
  ::testing::AssertionResult Click(const std::string& step, int32_t x, int32_t y, const std::vector<std::string>& clicks) {
    std::vector<std::string> args = At(x, y);
    args.insert(args.end(), clicks.begin(), clicks.end());
    return Input(step, args);
  }
  // A double click on an item of the file list, once a click chose the item and the window shows
  // it (the file list and the preview). The program counts two presses as a double click only when
  // it takes both in within the double-click time, and what the first press of an item starts (the
  // item's preview) may outlast that on a busy machine.
  ::testing::AssertionResult DoubleClick(const std::string& step, int32_t x, int32_t y) {
    if (auto chosen = Click(step, x, y, {"click", "1"}); !chosen) return chosen;
    std::string earlier;
    const auto shown = [](const TWindowPicture& p) {
      std::string rows;
      const auto take = [&](int32_t top, int32_t left, int32_t width) {
        const size_t at = (static_cast<size_t>(top) * static_cast<size_t>(p.Width) + static_cast<size_t>(left)) * 3;
        if (at + 3 * static_cast<size_t>(width) <= p.Rgb.size()) rows += p.Rgb.substr(at, 3 * static_cast<size_t>(width));
      };
      for (int32_t row = kParentRow; row <= kRowCount; ++row) take(RowY(row), kFileNameX - 60, 220);
      for (int32_t top = p.Height / 10; top < p.Height / 2; top += 20) take(top, p.Width / 2, p.Width / 2 - 10);
      return rows;
    };
    if (auto rested = WaitForPicture(step + " (the chosen item shown)", [&](const TWindowPicture& p) {
          const std::string now = shown(p);
          const bool settled = now == earlier;
          earlier = now;
          return settled;
        });
        !rested)
      return rested;
    return Click(step, x, y, {"click", "--repeat", "2", "--delay", "80", "1"});
  }
  // Presses at one place, waits until the window's picture holds still (a busy program may handle
  // the press, which starts the item's preview, only after a quick drag is over), moves in steps to
  // the other place and releases; X tells nothing of the moves being handled, so a tiny pause lets
  // each come in.
  ::testing::AssertionResult Drag(const std::string& step, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    std::vector<std::string> press = At(x0, y0);
    press.insert(press.end(), {"mousedown", "1"});
    if (auto done = Input(step, press); !done) return done;
    std::string earlier;
    if (auto held = WaitForPicture(step + " (the press shown)", [&](const TWindowPicture& p) {
          const bool same = p.Rgb == earlier;
          earlier = p.Rgb;
          return same;
        });
        !held)
      return held;
    std::vector<std::string> args;
    for (int32_t i = 1; i <= 6; ++i) {
      const std::vector<std::string> move = At(x0 + (x1 - x0) * i / 6, y0 + (y1 - y0) * i / 6);
      args.insert(args.end(), move.begin(), move.end());
      args.insert(args.end(), {"sleep", "0.05"});
    }
    args.insert(args.end(), {"mouseup", "1"});
    return Input(step, args);
  }

  // A window the editor shows besides its main window at least that high (a pop-up menu or a box,
  // not a hint); empty when there is none.
  std::string OtherWindowOfHeight(int32_t height) {
    bool ok = false;
    const std::string out =
        test::RunOutput({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(mRun.Pid)}, &ok);
    for (const std::string& id : ok ? Lines(out) : std::vector<std::string>{}) {
      if (id == mWindow) continue;
      const std::string shape = test::RunOutput({"xdotool", "getwindowgeometry", "--shell", id});
      const size_t at = shape.find("HEIGHT=");
      if (at != std::string::npos && std::atoi(shape.c_str() + at + 7) >= height) return id;
    }
    return {};
  }
  bool ShowsWindowOfHeight(int32_t height) { return !OtherWindowOfHeight(height).empty(); }
  // The picture of a window once two reads in a row agree.
  TWindowPicture SettledPicture(const std::string& window) {
    TWindowPicture picture, earlier;
    test::WaitOnRealClock([&] {
      earlier = picture;
      picture = test::ReadWindowPicture(window, home / "box.ppm");
      return !picture.Rgb.empty() && picture.Rgb == earlier.Rgb;
    });
    return picture;
  }
  std::string Caption() { return test::RunOutput({"xdotool", "getwindowname", mWindow}); }
  // Waits until the caption holds the text (the window shows before its first project is open).
  ::testing::AssertionResult WaitForCaption(const std::string& step, const std::string& text) {
    mStep = step;
    std::string caption;
    const bool shown = test::WaitOnRealClock([&] { return !Running() || (caption = Caption()).find(text) != std::string::npos; }, 40);
    if (mEnded) return Failed("the editor ended first");
    if (!shown) return Failed("the caption reads \"" + caption + "\"");
    return ::testing::AssertionSuccess();
  }

  // Kills the editor as a crash would.
  void Kill() {
    if (!Running()) return;
    ::kill(mRun.Pid, SIGKILL);
    ::waitpid(mRun.Pid, &mStatus, 0);
    mEnded = true;
  }
  // Closes the window as a user does; the exit code, -1 when it did not end. 40 s leave the exit
  // watchdog's 12 s room to show itself as exit code 1.
  int Close(const std::string& step) {
    mStep = step;
    if (!Running()) return -1;
    test::Xdo({"windowactivate", "--sync", mWindow, "key", "alt+F4"});
    if (!test::WaitOnRealClock([&] { return !Running(); }, 40)) {
      Stop();
      return -1;
    }
    return WIFEXITED(mStatus) ? WEXITSTATUS(mStatus) : -1;
  }
  void Stop() {
    if (mRun.Pid <= 0 || !Running()) return;
    ::kill(mRun.Pid, SIGKILL);
    ::waitpid(mRun.Pid, &mStatus, 0);
    mEnded = true;
  }

  bool Running() {
    if (!mEnded && ::waitpid(mRun.Pid, &mStatus, WNOHANG) == mRun.Pid) mEnded = true;
    return !mEnded;
  }
  // The step, what went wrong, how the editor ended and the end of its log (without the lines of
  // its draw trace).
  std::string Report(const std::string& what) {
    std::string log;
    int kept = 0;
    const std::vector<std::string> lines = Lines(test::ReadBytes(mRun.Err));
    for (auto it = lines.rbegin(); it != lines.rend() && kept < 40; ++it) {
      if (it->rfind(">>>", 0) == 0) continue;
      log = *it + "\n" + log;
      ++kept;
    }
    std::string how;
    if (mEnded)
      how = WIFSIGNALED(mStatus) ? "; the editor ended by signal " + std::to_string(WTERMSIG(mStatus))
                                 : "; the editor ended with " + std::to_string(WEXITSTATUS(mStatus));
    return "step \"" + mStep + "\": " + what + how + "\n--- the end of its log:\n" + log;
  }
  // A failed wait leaves the window's last picture in the build tree (editor_app/road-failed.png).
  ::testing::AssertionResult Failed(const std::string& what) {
    namespace fs = std::filesystem;
    const fs::path png = fs::path(PHOTAVIA_PROGRAM).parent_path().parent_path() / "editor_app/road-failed.png";
    std::error_code error;
    fs::create_directories(png.parent_path(), error);
    if (test::Exists(home / "window.ppm")) test::RunTool({"convert", home / "window.ppm", png.string()});
    return ::testing::AssertionFailure() << Report(what) << "\n(the window's last picture: " << png.string() << ")";
  }

  test::TProgramFolders folders;
  const test::TempDir& home = folders.Home;
  test::ScopedEnv audio{"SDL_AUDIODRIVER", "dummy"};
  const std::string pictures = home / "Pictures";
  const std::string project = home / "Road.slm";
  TWindowPicture mPicture;
  std::string mWindow, mStep;
  TEditorRun mRun;
  bool mEnded = true;
  int mStatus = 0, mStarts = 0;
};

TEST_F(PhotaviaRoad, FoldersPhotosSoundTimelineThenAKillAndTheWorkComesBack) {
  SLM_REQUIRE(test::HaveTools({"Xvfb", "openbox", "xdotool", "xprop", "xwd", "convert", "ffmpeg"}),
              "Xvfb, openbox, xdotool, xprop, xwd, ImageMagick or ffmpeg missing");
  namespace fs = std::filesystem;
  // Five folders (one with a photo), three photos and a tune; an empty project; the settings open
  // the file list in the photos' folder.
  for (const char* folder : kFolders) fs::create_directories(pictures + "/" + folder);
  ASSERT_EQ(test::RunTool({"convert", "-size", "320x240", "gradient:yellow-green", pictures + "/Alpha/inner.jpg"}), 0);
  const char* gradients[] = {"gradient:red-blue", "gradient:orange-purple", "gradient:gold-firebrick"};
  for (int i = 0; i < 3; ++i) {
    const std::string photo = pictures + "/photo" + std::to_string(i + 1) + ".jpg";
    ASSERT_EQ(test::RunTool({"convert", "-size", "320x240", gradients[i], photo}), 0) << photo;
  }
  const std::string tune = pictures + "/tune.mp3";
  ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=6", "-c:a", "libmp3lame", tune}));
  test::WriteBytes(project, "\xEF\xBB\xBF[Main]\r\nglobalversion=1\r\nMinorVersion=33\r\nopt_scr_width=1280\r\n"
                            "opt_scr_height=720\r\n[Times]\r\nopt_slidescount=0\r\n");
  fs::create_directories(home / "config/slidemill");
  test::WriteBytes(home / "config/slidemill/nvo.ini", "\xEF\xBB\xBF[Main]\r\nFileListFolder=" + pictures + "\r\n");
  const std::string recovery = home / "config/slidemill/RecoveredProjects";
  test::TEditorScreen screen(home / "lsan.supp");
  ASSERT_TRUE(screen.Ready()) << "no X server or no window manager";

  ASSERT_TRUE(Start("open the project", {project}));
  ASSERT_TRUE(WaitForCaption("the caption names the project", "Road"));
  const auto inPictures = [](const TWindowPicture& p) { return RowHasText(p, kTuneRow) && !RowHasText(p, kRowCount); };
  ASSERT_TRUE(WaitForPicture("the file list shows the photos' folder, one row per item", inPictures));

  // Each folder opened by double click and left by "..", the pointer moving about between.
  for (int32_t row = kAlphaRow; row <= kGammaRow; ++row) {
    const std::string folder = kFolders[row - kAlphaRow];
    ASSERT_TRUE(DoubleClick("double-click the folder " + folder, kFileNameX, RowY(row)));
    ASSERT_TRUE(WaitForPicture("the file list shows the folder " + folder,
                               [](const TWindowPicture& p) { return !RowHasText(p, kPhoto1Row) && !RowHasText(p, kTuneRow); }));
    for (const int32_t y : {RowY(3), RowY(8), RowY(1), 300})
      ASSERT_TRUE(Input("move the pointer in the folder " + folder, At(kFileNameX + 40, y)));
    ASSERT_TRUE(DoubleClick("double-click \"..\" in the folder " + folder, kFileNameX - 20, RowY(kParentRow)));
    ASSERT_TRUE(WaitForPicture("back from the folder " + folder, inPictures));
    ASSERT_TRUE(Input("move the pointer back from the folder " + folder, At(kFileNameX + 60, RowY(7) + 5)));
  }

  // The photos: the slide list (the window's lower third) shows each one more picture.
  const auto slidePictures = [](long count) {
    return [count](const TWindowPicture& p) { return test::ColouredPixels(p, p.Height * 2 / 3, p.Height) > count * 7000; };
  };
  ASSERT_TRUE(DoubleClick("double-click photo1.jpg", kFileNameX, RowY(kPhoto1Row)));
  ASSERT_TRUE(WaitForPicture("the slide of photo1.jpg", slidePictures(1)));
  ASSERT_TRUE(Drag("drag photo2.jpg into the slide list", kFileNameX, RowY(kPhoto2Row), mPicture.Width / 2,
                   mPicture.Height * 78 / 100));
  ASSERT_TRUE(WaitForPicture("the slide of photo2.jpg", slidePictures(2)));
  ASSERT_TRUE(Click("open the file menu of photo3.jpg", kFileNameX, RowY(kPhoto3Row), {"click", "1", "click", "3"}));
  mStep = "the file menu opens";
  ASSERT_TRUE(test::WaitOnRealClock([&] { return !Running() || ShowsWindowOfHeight(200); }) && Running())
      << Report("no menu came up");
  // The program's own items end the menu, "Add to Project" the sixth from its end; the system's
  // items above them vary.
  ASSERT_TRUE(Input("choose \"Add to Project\"", {"key", "Up", "Up", "Up", "Up", "Up", "Up", "Return"}));
  ASSERT_TRUE(WaitForPicture("the slide of photo3.jpg", slidePictures(3)));

  // The tune: its double click offers it in the project's music; OK takes it.
  ASSERT_TRUE(DoubleClick("double-click tune.mp3", kFileNameX, RowY(kTuneRow)));
  mStep = "the project options open on the music";
  std::vector<std::string> dialogs;
  ASSERT_TRUE(test::WaitOnRealClock([&] { return !Running() || !(dialogs = test::DialogWindows("Project options")).empty(); }, 40) &&
              Running())
      << Report("no dialog");
  ASSERT_TRUE(test::Xdo({"windowactivate", "--sync", dialogs[0], "key", "Return"})) << Report("xdotool failed");
  mStep = "the project options close";
  ASSERT_TRUE(test::WaitOnRealClock([&] { return !Running() || test::DialogWindows("Project options").empty(); }, 30) &&
              Running())
      << Report("the dialog stayed");

  // The timeline: the sound clip dragged above the tracks goes; Undo brings it back.
  ASSERT_TRUE(Click("show the timeline", mPicture.Width - kTimelineTabFromRight, mPicture.Height - kTimelineTabFromBottom,
                    {"click", "1"}));
  // The timeline lays itself out in a few frames: the clip is taken where two pictures agree.
  std::string earlier;
  ASSERT_TRUE(WaitForPicture("the timeline shows the sound clip", [&](const TWindowPicture& p) {
    const bool settled = p.Rgb == earlier;
    earlier = p.Rgb;
    return settled && SoundClip(p).Count > 1000;
  }));
  const TPixelsFound clip = SoundClip(mPicture);
  ASSERT_TRUE(Drag("drag the sound clip above the tracks", clip.CentreX(), clip.CentreY(), clip.CentreX(), clip.Top - 120));
  ASSERT_TRUE(WaitForPicture("the sound clip is gone", [](const TWindowPicture& p) { return SoundClip(p).Count < 100; }));
  ASSERT_TRUE(Keys("Undo the clip's removal", {"ctrl+z"}));
  ASSERT_TRUE(WaitForPicture("the sound clip is back", [](const TWindowPicture& p) { return SoundClip(p).Count > 1000; }));

  // Every slide selected and deleted in the timeline, and Undo: the slides' pictures go and come.
  const int32_t slidesTop = clip.Top - 75, slidesBottom = clip.Top - 3;
  const auto slideTrack = [&](const TWindowPicture& p) { return test::ColouredPixels(p, slidesTop, slidesBottom); };
  ASSERT_TRUE(WaitForPicture("the timeline shows the slides", [&](const TWindowPicture& p) { return slideTrack(p) > 3000; }));
  ASSERT_TRUE(Click("click the first slide in the timeline", clip.Left + 30, clip.Top - 35, {"click", "1"}));
  ASSERT_TRUE(Keys("Ctrl+A and Delete in the timeline", {"ctrl+a", "Delete"}));
  ASSERT_TRUE(WaitForPicture("the slides are gone", [&](const TWindowPicture& p) { return slideTrack(p) < 200; }));
  ASSERT_TRUE(Keys("Undo the deletion", {"ctrl+z"}));
  ASSERT_TRUE(WaitForPicture("the slides are back", [&](const TWindowPicture& p) { return slideTrack(p) > 3000; }));

  // Open with the project changed: the save question belongs to the main window and stands above
  // it, whole from its first picture on; Escape cancels it and the project stays open.
  ASSERT_TRUE(Keys("Ctrl+O on the changed project", {"ctrl+o"}));
  mStep = "the save question comes up";
  std::string box;
  ASSERT_TRUE(test::WaitOnRealClock([&] { return !Running() || !(box = OtherWindowOfHeight(60)).empty(); }) && Running())
      << Report("no box");
  const unsigned long boxId = std::stoul(box), mainId = std::stoul(mWindow);
  EXPECT_EQ(test::XWindowsOfProperty({"-id", box, "WM_TRANSIENT_FOR"}), std::vector<unsigned long>{mainId})
      << Report("WM_TRANSIENT_FOR does not name the main window");
  std::vector<unsigned long> stacking;
  test::WaitOnRealClock([&] {
    stacking = test::XWindowsOfProperty({"-root", "_NET_CLIENT_LIST_STACKING"});
    return std::find(stacking.begin(), stacking.end(), boxId) != stacking.end();
  });
  const auto boxAt = std::find(stacking.begin(), stacking.end(), boxId);
  const auto mainAt = std::find(stacking.begin(), stacking.end(), mainId);
  EXPECT_TRUE(boxAt != stacking.end() && mainAt != stacking.end() && boxAt > mainAt) << Report("the box is not above the main window");
  // Unpainted, a strip along its right and bottom edges stays black; painted, only the text's
  // glyphs are that dark.
  const TWindowPicture first = SettledPicture(box);
  ASSERT_GT(first.Height, 0) << Report("no picture of the box");
  const long blackInBox = FindPixels(first, 0, first.Height, 0, first.Width, [](int r, int g, int b) { return r + g + b < 30; }).Count;
  EXPECT_LT(blackInBox * 20, long{first.Width} * first.Height)
      << blackInBox << " of " << first.Width * first.Height << " pixels of the box's first picture are black";
  ASSERT_TRUE(Input("Escape in the save question", {"windowactivate", "--sync", box, "key", "Escape"}));
  mStep = "the save question is cancelled";
  EXPECT_TRUE(test::WaitOnRealClock([&] { return !Running() || OtherWindowOfHeight(60).empty(); }) && Running())
      << Report("a window besides the main window stayed");
  ASSERT_TRUE(WaitForCaption("the project is still open", "Road"));

  // What the project must hold: the three photos as slides and the tune as the music.
  const std::vector<std::string> photos = {pictures + "/photo1.jpg", pictures + "/photo2.jpg", pictures + "/photo3.jpg"};
  const auto holdsTheRoad = [&](const TSavedShow& show, int32_t slides) {
    std::vector<std::string> taken = show.Pictures;
    std::sort(taken.begin(), taken.end());
    return show.Slides == slides && taken == photos && show.Music == std::vector<std::string>{tune};
  };
  // A blank slide inserted, nothing saved since the start; the change reaches the recovery copy at
  // once; the editor is killed.
  const auto black = [&](const TWindowPicture& p) {
    return FindPixels(p, slidesTop, slidesBottom, 0, p.Width, [](int r, int g, int b) { return r + g + b < 30; }).Count;
  };
  const long blackBefore = black(mPicture);
  ASSERT_TRUE(Keys("insert a blank slide", {"alt+s"}));
  ASSERT_TRUE(WaitForPicture("the timeline shows the inserted (black) slide",
                             [&](const TWindowPicture& p) { return black(p) > blackBefore + 2000; }));
  mStep = "the recovery copy holds the inserted slide";
  const auto copyHoldsIt = [&] {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(recovery, error))
      if (test::ReadBytes(entry.path().string()).find("SlideID=Blank slide") != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(test::WaitOnRealClock([&] { return !Running() || copyHoldsIt(); }, 20) && Running())
      << Report("no copy in " + recovery + " holds it");
  Kill();

  // Started again, the editor offers the recovered project; saved, it holds the inserted slide.
  ASSERT_TRUE(Start("start again after the kill", {}));
  EXPECT_TRUE(WaitForCaption("the caption names the recovered project", "Road"));
  ASSERT_TRUE(Keys("save the recovered project", {"ctrl+s"}));
  ASSERT_TRUE(WaitForSave("the saved project holds the photos, the tune and the inserted slide", [&](const TSavedShow& show) {
    return holdsTheRoad(show, 4) && std::count(show.Names.begin(), show.Names.end(), "Blank slide") == 1;
  })) << "caption: " << Caption();
  EXPECT_EQ(Close("close after the save"), 0) << Report("the exit code");
  std::error_code error;
  EXPECT_EQ(std::distance(fs::directory_iterator(recovery, error), fs::directory_iterator()), 0)
      << "a normal end leaves no recovery copy";

  // Opened again: the slides show their pictures.
  const std::string saved = test::ReadBytes(project);
  ASSERT_TRUE(Start("open the saved project again", {project}));
  EXPECT_TRUE(WaitForCaption("the caption names the reopened project", "Road"));
  ASSERT_TRUE(WaitForPicture("the reopened slides show their pictures", [](const TWindowPicture& p) {
    return test::ColouredPixels(p, p.Height * 2 / 3, p.Height) > 3 * 3000;
  }));
  EXPECT_EQ(Close("close the reopened project"), 0) << Report("the exit code");
  EXPECT_EQ(test::ReadBytes(project), saved) << "opening and closing changed the project file";
}

}  // namespace
}  // namespace slm
