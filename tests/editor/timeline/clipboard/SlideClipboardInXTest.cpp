// The slide clipboard between two editor processes under an X server of the test's own: what one
// copies, xclip reads as the header and the document, and another process pastes it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "document/project/SlmPrjEffectManager.h"
#include "document/project/SlmSlides.h"
#include "document/tree/kvSlmUtils.h"
#include "editor/timeline/clipboard/SlideClipboardTestSupport.h"
#include "editor/timeline/clipboard/SlmCopyPasteSlides.h"
#include "foundation/text/kvUTF8.h"
#include "support/ToolTestSupport.h"
#include "toolkit/system/XClipboardSupport.h"

namespace slm {
namespace {

class SlideClipboardX : public test::TSlideClipboardRig {};

// Marks the second process. The copying test sets this variable before it starts the program
// again; in an ordinary run it is missing and the pasting test ends at once.
constexpr char kPasteChild[] = "SLM_SLIDE_PASTE_CHILD";

// The second process: pastes twice what the first one copied.
TEST_F(SlideClipboardX, PasteSideRunsInTheSecondProcess) {
  if (std::getenv(kPasteChild) == nullptr) return;  // only as the copying test's second process
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  platform::InstallSdlClipboardText();
  EXPECT_TRUE(ClipboardStartsWith(kSlidesClipboardHeader));
  // One slide of its own, so two pastes of one copied slide must bring the count to 3.
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({4000}));
  EXPECT_TRUE(PasteSlides(Host(project.Get())));
  EXPECT_TRUE(PasteSlides(Host(project.Get())));
  TSlides* slides = project->GetSlides();
  EXPECT_EQ(slides->GetCount(), 3);
  std::vector<std::u16string> objects, links;
  for (int32_t i = 0; i < slides->GetCount(); ++i) {
    TSlide* slide = slides->GetItem(i);
    // The project's own slide has no such key and is passed over, so only the pasted slides are
    // collected.
    if (ReadString(slide->GetSection(), u"CopiedSlideID", u"") != u"first") continue;
    WalkObjects(slide->GetRootObject(), false, [&](TIniObject* o) { objects.push_back(KeyText(o, u"GUID")); });
    links.push_back(slide->GetLinkedAudio());
  }
  // One object and one linked audio for each of the two pastes.
  ASSERT_EQ(objects.size(), 2u);
  ASSERT_EQ(links.size(), 2u);
  // Each paste must give out new GUIDs. They differ between the two pastes and, in the checks
  // below, from those of the copied slide, so no two slides share an object or a sound.
  EXPECT_NE(objects[0], objects[1]);
  EXPECT_NE(links[0], links[1]);
  for (const std::u16string& guid : objects) EXPECT_NE(guid, test::kVideoObjectGuid);
  for (const std::u16string& guid : links) EXPECT_NE(guid, test::kVoiceGuid);
  EXPECT_NE(project->GetEffectManager()->FindEffect(u"glow"), nullptr);
  // The backend works through SDL, so it is taken out before the video subsystem is shut down.
  platform::SetClipboardTextBackend(nullptr);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(SlideClipboardX, CopiedInOneProcessPastesInAnother) {
  SLM_REQUIRE(test::HaveTools({"Xvfb", "xclip"}), "Xvfb or xclip missing");
  // The test runs itself again in a child with an X server, and the outer run ends here. The text
  // is this test's own name and must change with it.
  if (test::RunXChild("SlideClipboardX.CopiedInOneProcessPastesInAnother")) return;
  test::TXClipboardSession x;
  ASSERT_TRUE(x.Ready) << SDL_GetError();
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(SourceProject());
  SelectOnly(project.Get(), {0});
  ASSERT_TRUE(CopySlides(Host(project.Get())));

  const std::string shown = x.ReadWithXclip();
  // rfind from position 0 finds a match only at the very start, so the header has to come first.
  EXPECT_EQ(shown.rfind(";Slidemill-Slides-Clipboard-V9\r\n[Tracks]\r\n", 0), 0u) << shown;
  for (const char* part : {"[Slide1]\r\n", "CopiedSlideID=first\r\n", "CopiedSlideTime=3000\r\n",
                           "object Linked:Music\r\n", "object glow:custom\r\n", "object Clip1:VideoClip\r\n"})
    EXPECT_NE(shown.find(part), std::string::npos) << part << " missing from:\n" << shown;

  // The first process answers the second one's clipboard requests while it runs.
  test::ScopedEnv child(kPasteChild, "1");
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const pid_t pid = test::Spawn({self, "--gtest_filter=SlideClipboardX.PasteSideRunsInTheSecondProcess"});
  ASSERT_GT(pid, 0);
  int status = 0;
  pid_t done = 0;
  // The wait also handles SDL's events, and through them the requests of the pasting process. A
  // blocking waitpid would leave those unanswered, and both processes would wait for each other.
  // 3000 rounds of at most 20 ms give up after no more than about 60 seconds.
  for (int i = 0; i < 3000 && done == 0; ++i) {
    SDL_Event event;
    SDL_WaitEventTimeout(&event, 20);
    done = ::waitpid(pid, &status, WNOHANG);
  }
  if (done == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    // The child has been killed and waited for by now, so no process is left behind.
    FAIL() << "the pasting process did not finish";
  }
  // The exit status only has a meaning after a normal exit, so that is checked first. gtest exits
  // with 0 when no test failed.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the pasting process failed (its output is above)";
}

}  // namespace
}  // namespace slm
