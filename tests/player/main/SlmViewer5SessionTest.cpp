// The player program under a window manager as a person uses it, watched through an X connection
// of the test's own: message boxes opened and closed while the show plays, the pointer's image in
// the hiding modes, start-up failures, and the screen saver drawing into a window it is given.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "player/PlayerProgram.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"
// After gtest and the tree's headers: Xlib's macros follow.
#include "player/PlayerX11Session.h"

namespace slm {
namespace {

namespace fs = std::filesystem;


// A 320 x 240 show in a window with the caption "Session" of one-colour slides (#ff8040 stored
// blue-green-red) and the given keys of Main; slides carries whole slide sections.
std::string WriteShow(const std::string& path, const std::string& mainKeys, const std::string& times,
                      const std::string& slides) {
  test::WriteBytes(path, "\xEF\xBB\xBF[Main]\r\nopt_scr_full=0\r\nopt_scr_width=320\r\nopt_scr_height=240\r\n"
                         "opt_scr_caption=Session\r\nopt_repeat=repeat\r\n" + mainKeys + "[Times]\r\n" + times + slides);
  return path;
}

const char kOneSlide[] = "opt_slidescount=1\r\nopt_synchpos1=60000\r\n";
const char kPlainSlide[] = "[Slide1]\r\nbstyle=1\r\nbcolor=4227327\r\n";

// A copy of the player under a screen saver's name (the same file under its other name).
std::string ScreenSaverCopy(const std::string& folder) {
  const std::string saver = folder + "/Show.scr";
  std::error_code error;
  fs::create_hard_link(test::PlayerProgram(), saver, error);
  if (error) fs::copy_file(test::PlayerProgram(), saver, fs::copy_options::overwrite_existing, error);
  return error ? std::string() : saver;
}

class PlayerSession : public ::testing::Test {
 protected:
  void SetUp() override {
    SLM_REQUIRE(test::HaveTools({"Xvfb", "openbox", "xdotool"}), "Xvfb, openbox or xdotool missing");
    ASSERT_TRUE(session.Ok()) << "no X server with a window manager";
  }
  std::string Log() const { return test::ReadBytes(log); }

  test::TempDir dir;
  std::string log = dir.Path() + "/player.log";
  test::TPlayerX11Session session;
};

// Boxes open and close while the engine keeps posting from its thread: a document link asks
// "Open it?" (answered Yes or No), a link to a missing show reports it; the player lives on.
TEST_F(PlayerSession, FiftyModalBoxesOpenedAndClosedDuringAShowLeaveThePlayerRunning) {
  const std::string recorder = dir.Path() + "/browser.sh";
  test::WriteBytes(recorder, "#!/bin/sh\nexit 0\n");
  ::chmod(recorder.c_str(), 0755);
  const auto slide = [](int n, const char* color, const std::string& action) {
    return "[Slide" + std::to_string(n) + "]\r\nbstyle=1\r\nbcolor=" + color +
           "\r\nobject Container:Root\r\n  object A:Image\r\n    W=320\r\n    H=240\r\n    Action=" + action +
           "\r\n  end\r\nend\r\n";
  };
  const std::string show =
      WriteShow(dir.Path() + "/Boxes.slm", "", "opt_slidescount=2\r\nopt_synchpos1=700\r\nopt_synchpos2=1400\r\n",
                slide(1, "4227327", "runpresentationandreturn(\"missing.slm\")") + slide(2, "255", "openwebsite(\"example.org\")"));
  ASSERT_TRUE(session.StartPlayer({test::PlayerProgram(), "-filename", show}, {"BROWSER=" + recorder}, log));
  const Window main = session.WaitForWindow("Session");
  ASSERT_NE(main, 0u) << Log();
  const std::string id = std::to_string(main);
  // A click opens the box of the slide under way. Clicks in the first second after start are not
  // taken, and a click can come while the window is still being given back its input: click until
  // the box is there.
  const auto openBox = [&] {
    Window box = 0;
    const auto found = [&] {
      return (box = session.FindWindow("SlmViewer")) != 0 || (box = session.FindWindow("Slideshow Error")) != 0;
    };
    session.WaitUntil([&] {
      if (!session.PlayerRunning() || found()) return true;
      session.Tool({"xdotool", "mousemove", "--window", id, "100", "100", "click", "1"});
      return found();
    });
    return box;
  };
  for (int i = 0; i < 50; ++i) {
    const Window box = openBox();
    ASSERT_NE(box, 0u) << "box " << i << ": " << (session.PlayerRunning() ? "none came" : "the player ended") << "\n"
                       << Log();
    // Every fourth "Open it?" is answered Yes (from No, the default, back to Yes), the rest with the
    // default button. Keys pressed while the box is still taking the focus go to the show's window,
    // which ignores these: they are pressed again until the box has gone.
    const bool yes = i % 4 == 1 && session.FindWindow("SlmViewer") == box;
    const std::vector<std::string> keys =
        yes ? std::vector<std::string>{"xdotool", "key", "shift+Tab", "Return"} : std::vector<std::string>{"xdotool", "key", "Return"};
    ASSERT_TRUE(session.WaitUntil([&] {
      if (!session.Shown(box)) return true;
      session.Tool(keys);
      return session.WaitUntil([&] { return !session.Shown(box); }, 2);
    })) << "box " << i << " stayed open";
    ASSERT_TRUE(session.PlayerRunning()) << "box " << i << ": the player ended\n" << Log();
  }
  EXPECT_NE(session.FindWindow("Session"), 0u);
  EXPECT_EQ(Log().find("X Error of failed request"), std::string::npos) << Log();
}

// The pointer as the X server draws it over the show: hidden for good in mode 1, hidden at once in
// mode 2 and again after each rest of the interval, always hidden by a screen saver.
TEST_F(PlayerSession, ThePointerIsHiddenInModeOne) {
  const std::string show = WriteShow(dir.Path() + "/Hide.slm", "opt_hidecursor=1\r\n", kOneSlide, kPlainSlide);
  ASSERT_TRUE(session.StartPlayer({test::PlayerProgram(), "-filename", show}, {}, log));
  ASSERT_NE(session.WaitForWindow("Session"), 0u) << Log();
  // The server puts the pointer in the screen's middle: over the centred window.
  EXPECT_TRUE(session.WaitUntil([&] { return session.PointerHidden(); })) << "the pointer stays visible";
  EXPECT_TRUE(session.PlayerRunning());
}

TEST_F(PlayerSession, ThePointerIsHiddenAgainAfterEachRestInModeTwo) {
  const std::string show =
      WriteShow(dir.Path() + "/Rest.slm", "opt_hidecursor=2\r\nopt_hc2_hideinterval=1\r\n", kOneSlide, kPlainSlide);
  ASSERT_TRUE(session.StartPlayer({test::PlayerProgram(), "-filename", show}, {}, log));
  const Window main = session.WaitForWindow("Session");
  ASSERT_NE(main, 0u) << Log();
  const std::string id = std::to_string(main);
  EXPECT_TRUE(session.WaitUntil([&] { return session.PointerHidden(); })) << "not hidden at the start";
  for (int rest = 1; rest <= 2; ++rest) {
    // The pointer moves as a hand moves it, until it shows (the player takes no pointer input in
    // its first second).
    int step = 0;
    EXPECT_TRUE(session.WaitUntil([&] {
      ++step;
      session.Tool({"xdotool", "mousemove", "--window", id, std::to_string(40 * rest + 10 * (step % 2)), "60"});
      return !session.PointerHidden();
    })) << "not shown after moving, rest " << rest;
    EXPECT_TRUE(session.WaitUntil([&] { return session.PointerHidden(); })) << "not hidden after rest " << rest;
  }
}

TEST_F(PlayerSession, AScreenSaverHidesThePointer) {
  const std::string saver = ScreenSaverCopy(dir.Path());
  ASSERT_FALSE(saver.empty());
  const std::string show = WriteShow(dir.Path() + "/Saver.slm", "", kOneSlide, kPlainSlide);
  ASSERT_TRUE(session.StartPlayer({saver, "-filename", show, "/s"}, {}, log));
  ASSERT_NE(session.WaitForWindow("Session"), 0u) << Log();
  EXPECT_TRUE(session.WaitUntil([&] { return session.PointerHidden(); })) << "the pointer stays visible";
}

// A show that cannot start says why in a box, and once the box is closed the player ends with a
// non-zero exit code.
TEST_F(PlayerSession, AShowThatCannotStartGivesABoxAndANonZeroExitCode) {
  struct Case {
    const char* Name;
    std::string Show;
  };
  const Case cases[] = {
      {"slide times running backwards",
       WriteShow(dir.Path() + "/Back.slm", "", "opt_slidescount=2\r\nopt_synchpos1=3000\r\nopt_synchpos2=1000\r\n",
                 std::string(kPlainSlide) + "[Slide2]\r\nbstyle=1\r\nbcolor=255\r\n")},
      {"a missing project", dir.Path() + "/Missing.slm"},
  };
  for (const Case& c : cases) {
    test::TPlayerX11Session one;
    ASSERT_TRUE(one.Ok());
    ASSERT_TRUE(one.StartPlayer({test::PlayerProgram(), "-filename", c.Show}, {}, log)) << c.Name;
    const Window box = one.WaitForWindow("Slideshow Error");
    ASSERT_NE(box, 0u) << c.Name << ": no box\n" << Log();
    one.Tool({"xdotool", "key", "--window", std::to_string(box), "Return"});
    const int code = one.WaitForPlayerExit();
    EXPECT_NE(code, 0) << c.Name;
    EXPECT_NE(code, -1) << c.Name << ": the player did not end";
  }
}

// A screen saver given a window by $XSCREENSAVER_WINDOW draws the show into that window and opens
// none of its own.
TEST_F(PlayerSession, AScreenSaverDrawsIntoTheWindowItIsGiven) {
  const std::string saver = ScreenSaverCopy(dir.Path());
  ASSERT_FALSE(saver.empty());
  Display* x = session.X();
  // As a screen-saver host's: black, left alone by the window manager.
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(x, DefaultScreen(x));
  const Window given = XCreateWindow(x, DefaultRootWindow(x), 100, 100, 400, 300, 0, CopyFromParent, InputOutput,
                                     CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XStoreName(x, given, "Given");
  XMapRaised(x, given);
  ASSERT_TRUE(session.WaitUntil([&] { return session.FindWindow("Given") != 0; }));
  const std::string show = WriteShow(dir.Path() + "/Saver.slm", "", kOneSlide, kPlainSlide);
  ASSERT_TRUE(session.StartPlayer({saver, "-filename", show, "/s"}, {"XSCREENSAVER_WINDOW=" + std::to_string(given)}, log));
  // The slide's colour fills the given window, middle and corners.
  const auto pixel = [&](int px, int py) {
    XImage* image = XGetImage(x, given, px, py, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return 0ul;
    const unsigned long value = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return value;
  };
  EXPECT_TRUE(session.WaitUntil([&] {
    return !session.PlayerRunning() ||
           (pixel(200, 150) == 0xFF8040 && pixel(2, 2) == 0xFF8040 && pixel(397, 297) == 0xFF8040);
  })) << std::hex << pixel(200, 150) << " " << pixel(2, 2) << "\n" << Log();
  EXPECT_TRUE(session.PlayerRunning()) << Log();
  const Window own = session.FindWindow("Session");
  EXPECT_TRUE(own == 0 || session.IsInside(own, given)) << "the screen saver opened a window of its own";
}

}  // namespace
}  // namespace slm
