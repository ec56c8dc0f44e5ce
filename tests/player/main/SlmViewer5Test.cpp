// The player program as a user runs it: the sample show from a project file, and the same show
// packed at the end of a copy of the player, each played in a window of an X server the script
// starts. The window's picture at a show time must equal the reviewed reference frame, and where the
// slide is smooth (the show sharpens edges) the picture ImageMagick drew for it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "document/archives/kvSlmPack.h"
#include "document/project/SlmShowPassword.h"
#include "foundation/text/kvUTF8.h"
#include "player/PlayerProgram.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm {
namespace {

namespace fs = std::filesystem;

std::string Player() { return test::PlayerProgram(); }

std::string Script(const std::string& name) { return std::string(SLM_SOURCE_DIR) + "/scripts/" + name; }

std::string Reference(int time) {
  return std::string(SLM_TEST_DATA_DIR) + "/player/Sample_" + std::to_string(time) + ".png";
}

// Plays with the script from the show time; the screenshot's path, or empty (the script's errors
// are on stderr).
std::string PlayAndShoot(const std::string& player, const std::string& folder, bool packed, int time = 30000) {
  bool ok = false;
  const std::string shot = test::RunOutput({"env", "-u", "DISPLAY", "SLM_PLAYER=" + player,
                                            std::string("SLM_PLAYER_PACKED=") + (packed ? "1" : "0"),
                                            "SLM_SHOW_TIME=" + std::to_string(time), Script("play-sample.sh"), folder},
                                           &ok);
  return ok ? shot : std::string();
}

// Pixels differing between two pictures, counted by ImageMagick; -1 when it cannot compare.
long DifferingPixels(const std::string& a, const std::string& b) {
  // compare writes its count on stderr: the shell hands it over.
  bool ok = false;
  const std::string out = test::RunOutput({"sh", "-c", "compare -metric AE \"$0\" \"$1\" null: 2>&1; true", a, b}, &ok);
  if (!ok || out.empty()) return -1;
  char* end = nullptr;
  const long count = std::strtol(out.c_str(), &end, 10);
  return end != out.c_str() ? count : -1;
}

class PlayerProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    SLM_REQUIRE(test::HaveTools({"xvfb-run", "xwd", "xwininfo", "convert", "compare"}),
                "Xvfb, the X11 tools or ImageMagick missing");
  }
  test::TempDir dir;
};

TEST_F(PlayerProgram, PlaysAProjectFileAtTheAskedTimesLikeTheReferenceFrames) {
  const std::string folder = dir.Path() + "/sample";
  const std::string plain = dir.Path() + "/plain.png";
  bool ok = false;
  test::RunOutput({"convert", "-size", "640x480", "xc:#ff8040", plain}, &ok);
  ASSERT_TRUE(ok);
  struct Case {
    int Time;
    std::string Drawn;  // what ImageMagick drew for the slide; empty where edges are sharpened
    bool Reference;
  };
  const Case cases[] = {
      {30000, folder + "/Dawn.png", true},
      {90000, plain, false},
      {150000, "", true},
  };
  for (const Case& c : cases) {
    const std::string shot = PlayAndShoot(Player(), folder, false, c.Time);
    ASSERT_FALSE(shot.empty()) << c.Time;
    if (!c.Drawn.empty()) {
      EXPECT_EQ(DifferingPixels(shot, c.Drawn), 0) << shot;
    }
    if (c.Reference) {
      EXPECT_EQ(DifferingPixels(shot, Reference(c.Time)), 0) << shot;
    }
  }
}

// A show that closes at its end ends the player by itself, through the window's close and the
// program's clean-up, with exit code 0.
TEST_F(PlayerProgram, AShowThatClosesAtItsEndEndsThePlayer) {
  const std::string show = dir.Path() + "/Close.slm";
  test::WriteBytes(show,
                   "\xEF\xBB\xBF[Main]\r\nopt_scr_full=0\r\nopt_scr_width=320\r\nopt_scr_height=240\r\n"
                   "opt_repeat=close\r\n[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=1500\r\n"
                   "[Slide1]\r\nbstyle=1\r\nbcolor=4227327\r\n");
  // Under the leak checker the system's display and bus libraries keep what they allocated at exit.
  const std::string suppressions = dir.Path() + "/lsan.supp";
  test::WriteBytes(suppressions, "leak:libSDL2\nleak:libdbus-1\n");
  bool ok = false;
  test::RunOutput({"env", "-u", "DISPLAY", "SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=x11",
                   "LSAN_OPTIONS=suppressions=" + suppressions, "timeout", "60", "xvfb-run", "-a", Player(),
                   "-filename", show},
                  &ok);
  EXPECT_TRUE(ok) << "the player did not end with exit code 0 within a minute";
}

// A copy of the player with the sample show packed after it (player first, then the project and its
// pictures) plays its own show without any argument naming it.
TEST_F(PlayerProgram, APlayerWithAPackAppendedPlaysIt) {
  const std::string sample = dir.Path() + "/sample";
  bool ok = false;
  test::RunOutput({Script("sample-show.sh"), sample}, &ok);
  ASSERT_TRUE(ok);
  const std::string program = dir.Path() + "/Show";
  {
    TRef<TSlmPack> pack = MakeRef<TSlmPack>(UTF8ToWide(program), u"5.6");
    ASSERT_NE(pack->AddFile(UTF8ToWide(Player()), u"SlmViewer5", 0), nullptr);
    ASSERT_NE(pack->AddFile(UTF8ToWide(sample + "/Sample.slm"), u"Project.slm", 1), nullptr);
    // Media items are named by their paths as the project writes them.
    for (const char* picture : {"/Dawn.png", "/Sun.png"})
      ASSERT_NE(pack->AddFile(UTF8ToWide(sample + picture), UTF8ToWide(sample + picture), 2), nullptr);
    pack->Finish();
    ASSERT_FALSE(pack->Failed());
  }
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  // Nothing of the project is left outside the pack.
  fs::remove_all(sample);
  const std::string shot = PlayAndShoot(program, dir.Path() + "/packed", true);
  ASSERT_FALSE(shot.empty());
  EXPECT_EQ(DifferingPixels(shot, Reference(30000)), 0) << shot;
}


// --- under a window manager -----------------------------------------------------------------------

// One X session: Xvfb of 1024 x 768 with openbox (none when the last argument is empty), the player
// on the show at 30 s; once the screen holds still, the whole screen goes to screen.png, the show
// window's geometry to client.txt and its properties to props.txt. The window is found by its
// caption; everything is polled for at most a minute.
const char* const kSession = R"sh(set -eu
out=$0 player=$1 show=$2 caption=$3 wm=$4
pids=""
trap 'kill $pids 2>/dev/null || true' EXIT
if [ -n "$wm" ]; then
  "$wm" --sm-disable >"$out/wm.log" 2>&1 &
  pids=$!
  n=0
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
    n=$((n + 1)); [ $n -le 300 ] || { echo "session: $wm did not start" >&2; exit 1; }
    sleep 0.2
  done
fi
SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11 "$player" -filename "$show" -time 30000 >"$out/player.log" 2>&1 &
pid=$!
pids="$pids $pid"
n=0
rm -f "$out/last.png"
while :; do
  n=$((n + 1))
  [ $n -le 300 ] || { cat "$out/player.log" >&2; echo "session: no still picture" >&2; exit 1; }
  sleep 0.2
  kill -0 $pid 2>/dev/null || { cat "$out/player.log" >&2; echo "session: the player ended" >&2; exit 1; }
  id=$(xwininfo -name "$caption" 2>/dev/null | awk '/Window id:/ {print $4}') || continue
  [ -n "$id" ] && xwininfo -id "$id" | grep -q IsViewable || continue
  xwd -root -silent | convert xwd:- "$out/now.png"
  if [ -f "$out/last.png" ] && [ "$(convert "$out/now.png" -format '%[max]' info:)" != 0 ] &&
    [ "$(compare -metric AE "$out/now.png" "$out/last.png" null: 2>&1)" = 0 ]; then
    break
  fi
  mv "$out/now.png" "$out/last.png"
done
mv "$out/now.png" "$out/screen.png"
xwininfo -id "$id" >"$out/client.txt"
xprop -id "$id" >"$out/props.txt"
)sh";

struct TSession {
  bool Ok = false;
  std::string Screen;  // the whole screen
  std::string Client;  // xwininfo of the show window
  std::string Props;   // xprop of the show window
  std::string Folder;
};

TSession RunSession(const std::string& folder, const std::string& show, const std::string& caption,
                    const std::string& wm) {
  TSession session;
  session.Folder = folder;
  fs::create_directories(folder);
  bool ok = false;
  test::RunOutput({"env", "-u", "DISPLAY", "timeout", "120", "xvfb-run", "-a", "-s", "-screen 0 1024x768x24", "sh",
                   "-c", kSession, folder, Player(), show, caption, wm},
                  &ok);
  session.Ok = ok;
  session.Screen = folder + "/screen.png";
  session.Client = test::ReadBytes(folder + "/client.txt");
  session.Props = test::ReadBytes(folder + "/props.txt");
  return session;
}

// The number after a label of xwininfo ("  Width: 640"); -1 when the label is missing.
long XwininfoValue(const std::string& text, const std::string& label) {
  const size_t at = text.find(label + ":");
  if (at == std::string::npos) return -1;
  return std::strtol(text.c_str() + at + label.size() + 1, nullptr, 10);
}

// The sample show with other keys of Main in place of its window keys; its caption stays.
std::string SampleWith(const std::string& folder, const std::string& windowKeys) {
  bool ok = false;
  std::string project = test::RunOutput({Script("sample-show.sh"), folder}, &ok);
  if (!ok) return "";
  while (!project.empty() && (project.back() == '\n' || project.back() == '\r')) project.pop_back();
  std::string text = test::ReadBytes(project);
  const std::string from = "opt_scr_full=0\r\nopt_scr_width=640\r\nopt_scr_height=480\r\nopt_withoutborder=1\r\n";
  const size_t at = text.find(from);
  if (at == std::string::npos) return "";
  text.replace(at, from.size(), windowKeys);
  test::WriteBytes(project, text);
  return project;
}

class PlayerUnderWindowManager : public ::testing::Test {
 protected:
  void SetUp() override {
    SLM_REQUIRE(test::HaveTools({"xvfb-run", "openbox", "xprop", "xwininfo", "xwd", "convert", "compare"}),
                "Xvfb, openbox, the X11 tools or ImageMagick missing");
  }
  test::TempDir dir;
};

// Full screen: the show's window covers the screen, the window manager holds it in its full-screen
// state, and the screen shows what a borderless window of the screen's size shows without any
// window manager.
TEST_F(PlayerUnderWindowManager, AFullScreenShowCoversTheWholeScreen) {
  const std::string show = SampleWith(dir.Path() + "/full", "opt_scr_full=1\r\nopt_scr_width=640\r\nopt_scr_height=480\r\n");
  ASSERT_FALSE(show.empty());
  const TSession full = RunSession(dir.Path() + "/full/session", show, "Sample show", "openbox");
  ASSERT_TRUE(full.Ok);
  EXPECT_EQ(XwininfoValue(full.Client, "Absolute upper-left X"), 0) << full.Client;
  EXPECT_EQ(XwininfoValue(full.Client, "Absolute upper-left Y"), 0) << full.Client;
  EXPECT_EQ(XwininfoValue(full.Client, "Width"), 1024) << full.Client;
  EXPECT_EQ(XwininfoValue(full.Client, "Height"), 768) << full.Client;
  EXPECT_NE(full.Props.find("_NET_WM_STATE_FULLSCREEN"), std::string::npos) << full.Props;

  const std::string plain =
      SampleWith(dir.Path() + "/plain", "opt_scr_full=0\r\nopt_scr_width=1024\r\nopt_scr_height=768\r\nopt_withoutborder=1\r\n");
  ASSERT_FALSE(plain.empty());
  const TSession window = RunSession(dir.Path() + "/plain/session", plain, "Sample show", "");
  ASSERT_TRUE(window.Ok);
  EXPECT_EQ(DifferingPixels(full.Screen, window.Screen), 0) << full.Screen << " " << window.Screen;
}

// A show in a window with a frame: a normal decorated window (a frame with a title bar), not full
// screen, whose client area is centred on the screen and shows the reviewed reference frame. (The
// window manager puts its frame around the client area, where the player placed it.)
TEST_F(PlayerUnderWindowManager, AWindowedShowGetsADecoratedWindowCentredOnTheScreen) {
  const std::string show =
      SampleWith(dir.Path() + "/framed", "opt_scr_full=0\r\nopt_scr_width=640\r\nopt_scr_height=480\r\nopt_withoutborder=0\r\n");
  ASSERT_FALSE(show.empty());
  const TSession s = RunSession(dir.Path() + "/framed/session", show, "Sample show", "openbox");
  ASSERT_TRUE(s.Ok);
  EXPECT_EQ(s.Props.find("_NET_WM_STATE_FULLSCREEN"), std::string::npos) << s.Props;
  const long x = XwininfoValue(s.Client, "Absolute upper-left X"), y = XwininfoValue(s.Client, "Absolute upper-left Y");
  EXPECT_EQ(XwininfoValue(s.Client, "Width"), 640) << s.Client;
  EXPECT_EQ(XwininfoValue(s.Client, "Height"), 480) << s.Client;
  // Frame widths left, right, top, bottom.
  long extents[4] = {-1, -1, -1, -1};
  const size_t at = s.Props.find("_NET_FRAME_EXTENTS(CARDINAL) = ");
  ASSERT_NE(at, std::string::npos) << "no frame: " << s.Props;
  std::sscanf(s.Props.c_str() + at + 31, "%ld, %ld, %ld, %ld", &extents[0], &extents[1], &extents[2], &extents[3]);
  EXPECT_GT(extents[2], 0) << "no title bar: " << s.Props;
  // The window was placed centred; its client area went there, the frame around it.
  EXPECT_EQ(x, (1024 - 640) / 2) << s.Client;
  EXPECT_EQ(y, (768 - 480) / 2) << s.Client;
  const std::string client = s.Folder + "/client.png";
  bool ok = false;
  test::RunOutput({"convert", s.Screen, "-crop", "640x480+" + std::to_string(x) + "+" + std::to_string(y), "+repage", client},
                  &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(DifferingPixels(client, Reference(30000)), 0) << client;
}

// --- the clipboard -------------------------------------------------------------------------------

// One X session without a window manager: another program (xclip) holds the show's password on the
// clipboard; the player asks for it; a click puts the caret into the password box, Ctrl+A Ctrl+C
// must leave the clipboard alone (a password box gives nothing away), and Ctrl+V then Enter must
// open the show, whose window then shows.
const char* const kPasswordSession = R"sh(set -eu
out=$0 player=$1 show=$2 password=$3
pids=""
trap 'kill $pids 2>/dev/null || true' EXIT
printf %s "$password" | xclip -selection clipboard -i
SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11 "$player" -filename "$show" >"$out/player.log" 2>&1 &
pid=$!
pids=$pid
# Polls (for at most a minute) until a viewable window has the caption; prints its id.
viewable() {
  n=0
  while :; do
    id=$(xwininfo -name "$1" 2>/dev/null | awk '/Window id:/ {print $4}') || id=""
    if [ -n "$id" ] && xwininfo -id "$id" | grep -q IsViewable; then echo "$id"; return 0; fi
    n=$((n + 1))
    [ $n -le 300 ] || { cat "$out/player.log" >&2; echo "session: no window \"$1\"" >&2; return 1; }
    kill -0 $pid 2>/dev/null || { cat "$out/player.log" >&2; echo "session: the player ended" >&2; return 1; }
    sleep 0.2
  done
}
box=$(viewable "Password required")
w=$(xwininfo -id "$box" | awk '/Width:/ {print $2}')
h=$(xwininfo -id "$box" | awk '/Height:/ {print $2}')
# The password box lies from 32 to 53 of the dialog's 98 rows, across its middle.
xdotool mousemove --window "$box" $((w / 2)) $((h * 42 / 98)) click 1
xdotool type --delay 20 "wrong"
xdotool key ctrl+a ctrl+c
copied=$(xclip -selection clipboard -o)
[ "$copied" = "$password" ] || { echo "session: the clipboard holds \"$copied\" after a copy from the password box" >&2; exit 1; }
xdotool key ctrl+a ctrl+v Return
viewable "Sample show" >/dev/null
)sh";

TEST_F(PlayerProgram, APasswordPastedIntoThePasswordBoxOpensTheShow) {
  SLM_REQUIRE(test::HaveTools({"xvfb-run", "xdotool", "xclip", "xwininfo"}), "Xvfb, xdotool, xclip or xwininfo missing");
  const std::string password = "S\xC3\xA9same 1";
  const std::string show = SampleWith(
      dir.Path() + "/locked", "opt_scr_full=0\r\nopt_scr_width=640\r\nopt_scr_height=480\r\nopt_withoutborder=1\r\n"
                              "opt_usepass=1\r\nopt_pass=" + WideToUTF8(HashShowPassword(UTF8ToWide(password), 1000)) + "\r\n");
  ASSERT_FALSE(show.empty());
  bool ok = false;
  const std::string out = dir.Path() + "/locked";
  test::RunOutput({"env", "-u", "DISPLAY", "timeout", "120", "xvfb-run", "-a", "-s", "-screen 0 1024x768x24", "sh", "-c",
                   kPasswordSession, out, Player(), show, password},
                  &ok);
  EXPECT_TRUE(ok) << "the pasted password did not open the show (the session's errors are above)";
}

}  // namespace
}  // namespace slm
