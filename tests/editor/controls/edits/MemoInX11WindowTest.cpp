// A memo in a real X11 window: typed into by xdotool, its copies read back by xclip and xclip's
// text pasted, and a picture of mixed-direction wrapped text with a selection.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "editor/controls/edits/kvFrameMemo.h"
#include "platform/sdl/SdlEventBackend.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "support/FileTestSupport.h"
#include "support/TextTestSupport.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

namespace p = platform;

class MemoInX11Window : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    SLM_REQUIRE(test::HaveTools({"Xvfb", "xdotool", "xclip", "xwd", "convert", "openbox"}),
                "Xvfb, xdotool, xclip, xwd, ImageMagick or openbox missing");
  }
  void TearDown() override {
    if (form) form->Free();
    FreeDeferredControls();
    session.Stop();
    test::ControlsTest::TearDown();
  }
  template <class F>
  bool PumpUntil(F done) {
    return test::PumpXUntil(app, done);
  }
  // Runs a program while handling messages (xclip waits for this program's answers).
  bool RunPumping(const std::vector<std::string>& args) {
    const pid_t pid = test::Spawn(args, -1, true);
    if (pid <= 0) return false;
    int status = 0;
    bool reaped = false;
    if (!PumpUntil([&] { return reaped = reaped || ::waitpid(pid, &status, WNOHANG) == pid; })) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  std::string ReadClipboard() {
    const std::string out = dir.Path() + "/out.txt";
    if (!RunPumping({"sh", "-c", "exec xclip -selection clipboard -o > '" + out + "' 2>/dev/null"})) return "<none>";
    return test::ReadBytes(out);
  }
  bool WriteClipboard(const std::string& utf8) {
    test::WriteBytes(dir.Path() + "/in.txt", utf8);
    return RunPumping({"xclip", "-selection", "clipboard", "-i", dir.Path() + "/in.txt"}) &&
           PumpUntil([&] { return ReadClipboard() == utf8; });
  }
  bool Keys(const std::string& keys) { return RunPumping({"xdotool", "key", "--delay", "20", keys}); }

  test::TXSession session;
  test::TempDir dir;
  TVclForm* form = nullptr;
};

TEST_F(MemoInX11Window, CopiesReachXclipAndXclipTextPastes) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(session.Start("1024x768"));
  ASSERT_TRUE(session.StartWindows());
  p::TSdlWindowHost* host = session.Host();
  form = New<TVclForm>();
  form->SetCaption(u"Slidemill memo");
  form->SetBounds(TRect{100, 100, 460, 360});
  auto* memo = New<TFrameMemo>(form->RootControl()->CreateChildFrame());
  memo->SetBounds(TRect{10, 10, 250, 210});
  memo->SetWordWrap(true);
  memo->SetText(test::W("Shalom \u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd and 42 \u0645\u0631\u062d\u0628\u0627 "
                        "\u0628\u0627\u0644\u0639\u0627\u0644\u0645 in one line that wraps\r\nsecond paragraph"));
  form->Show();
  p::SetActiveWindow(form->Handle());
  memo->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return host->Presents() > 0 && p::GetActiveWindow() == form->Handle(); }));
  ASSERT_GT(memo->GetParagraph(0)->LineCount(), 1) << "the first paragraph wraps";

  // A selection over both directions, seen on the screen.
  memo->SetSelection(TMemoPos{3, 0}, TMemoPos{24, 0});
  const int32_t presents = host->Presents();
  ASSERT_TRUE(PumpUntil([&] { return host->Presents() > presents; }));
  TPoint origin;
  memo->ClientToScreen(0, 0, origin);
  const TRect shot{origin.X, origin.Y, origin.X + memo->Width(), origin.Y + memo->Height()};
  test::Picture picture = test::ScreenPicture(shot);
  ASSERT_FALSE(picture.Pixels.empty());
  int32_t highlighted = 0;
  const TArgbColor highlight = memo->GetStyles()->HighlightColor | 0xFF000000;
  for (uint32_t px : picture.Pixels) highlighted += (px | 0xFF000000) == highlight;
  EXPECT_GT(highlighted, 100) << "the selection is highlighted";
  if (const char* d = std::getenv("SLM_SCREENSHOT_DIR")) test::WritePng(std::string(d) + "/memo.png", picture);

  // Ctrl+C by the keyboard: xclip reads the selected text.
  ASSERT_TRUE(Keys("ctrl+c"));
  const std::string selected = test::U8(memo->GetSelectedText());
  EXPECT_TRUE(PumpUntil([&] { return ReadClipboard() == selected; })) << "xclip read " << ReadClipboard();

  // All selected and copied: paragraphs come out joined by CR LF.
  ASSERT_TRUE(Keys("ctrl+a"));
  ASSERT_TRUE(Keys("ctrl+c"));
  EXPECT_TRUE(PumpUntil([&] { return ReadClipboard() == test::U8(memo->GetText()); }));

  // xclip's text pasted over everything, a line break in it; then typed on.
  ASSERT_TRUE(WriteClipboard("caf\xc3\xa9\nna\xc3\xafve"));
  ASSERT_TRUE(Keys("ctrl+v"));
  ASSERT_TRUE(PumpUntil([&] { return memo->ParagraphCount() == 2; }));
  EXPECT_EQ(memo->GetText(), u"caf\u00e9\r\nna\u00efve");
  ASSERT_TRUE(RunPumping({"xdotool", "type", "--delay", "20", "!"}));
  EXPECT_TRUE(PumpUntil([&] { return memo->GetText() == u"caf\u00e9\r\nna\u00efve!"; }));
}

}  // namespace
}  // namespace slm
