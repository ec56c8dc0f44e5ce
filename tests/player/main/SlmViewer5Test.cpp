// The player program as a user runs it: the sample show from a project file, and the same show
// packed at the end of a copy of the player, each played in a window of an X server the script
// starts. The window's picture at a show time must equal the reviewed reference frame, and where the
// slide is smooth (the show sharpens edges) the picture ImageMagick drew for it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "document/archives/kvSlmPack.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm {
namespace {

namespace fs = std::filesystem;

std::string Player() {
  const char* bin = std::getenv("SLM_BUILD_BIN");
  return std::string(bin != nullptr ? bin : "") + "/SlmViewer5";
}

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

}  // namespace
}  // namespace slm
