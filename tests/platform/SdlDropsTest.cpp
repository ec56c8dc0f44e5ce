// Drops as SDL reports them where the drags are not ours (drivers other than X11): SDL tells only
// the release, and the files or text are offered at the pointer then to the registered window
// under it, which takes them or not.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/WindowTestSupport.h"
#include "platform/sdl/SdlDrops.h"
#include "platform/sdl/SdlEventBackend.h"
#include "platform/window/WindowLayer.h"

namespace slm::platform {
namespace {

// Pushed events carry this id; BindSdlWindow ties it to the test window, which is how they find
// their target.
constexpr uint32_t kDropWindowId = 4343;

// Records the calls it gets and what came with them, and answers enter, over and drop alike with
// Answer. A test sets Answer before the events are handled to play a target that accepts or
// refuses.
class TTakingTarget : public IDropTarget {
 public:
  uint32_t Answer = DROPEFFECT_COPY;
  std::vector<std::string> Calls;
  TPoint Point{};
  uint32_t Keys = 0, Allowed = 0;
  std::vector<std::u16string> Names;
  std::u16string Text;
  bool Files = false, HasText = false;

  uint32_t DragEnter(IDropData* data, uint32_t keys, TPoint at, uint32_t allowed) override {
    Calls.push_back("enter");
    // What is on offer is noted on entry, so a test can check it even when no drop follows.
    Files = data->Offers(TDropFormat::Files);
    HasText = data->Offers(TDropFormat::Text);
    Point = at, Keys = keys, Allowed = allowed;
    return Answer;
  }
  uint32_t DragOver(uint32_t, TPoint, uint32_t) override {
    Calls.push_back("over");
    return Answer;
  }
  void DragLeave() override { Calls.push_back("leave"); }
  uint32_t Drop(IDropData* data, uint32_t, TPoint at, uint32_t) override {
    Calls.push_back("drop");
    // Replaces the point from DragEnter, so after a drop this is where the release was reported.
    Point = at;
    data->GetFiles(Names);
    data->GetText(Text);
    return Answer;
  }
};

class SdlDrops : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(StartSdlVideo()) << SDL_GetError(); }
  void SetUp() override {
    ResetWindowLayerForTesting();
    backend = InstallSdlEventBackend();
    ASSERT_NE(backend, nullptr);
    // Drops whatever starting SDL or an earlier test left queued, so each test sees just its own
    // events.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    recorder = std::make_unique<test::MessageRecorder>(u"SdlDropRecorder");
    window = CreateWindowEx(0, u"SdlDropRecorder", u"", 0, 100, 50, 640, 480, nullptr, 0, nullptr);
    // Covers the frame from x = 300 rightwards: a pointer at x = 400 is over the panel, one at x =
    // 20 over the bare frame.
    panel = CreateWindowEx(0, u"SdlDropRecorder", u"", WS_CHILD | WS_VISIBLE, 300, 0, 340, 480, window, 0, nullptr);
    BindSdlWindow(kDropWindowId, window);
    ASSERT_TRUE(RegisterDragDrop(window, &frameTarget));
    ASSERT_TRUE(RegisterDragDrop(panel, &panelTarget));
  }
  void TearDown() override {
    // Runs while the windows and targets still exist. One test has already revoked the panel, so
    // the result is not checked.
    RevokeDragDrop(panel);
    RevokeDragDrop(window);
    UnbindSdlWindow(kDropWindowId);
    SetEventBackend(nullptr);
    ResetWindowLayerForTesting();
  }
  static void Push(uint32_t type, const char* item = nullptr) {
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    e.drop.windowID = kDropWindowId;
    // SDL hands the string over to whoever takes the event.
    e.drop.file = item != nullptr ? SDL_strdup(item) : nullptr;
    // SDL returns 1 only when the event was queued; 0 means a filter dropped it.
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  // Sets where the pointer is, in window coordinates. The drop events pushed here carry no
  // position, so this has to come before them.
  static void PushMotion(int x, int y) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = kDropWindowId;
    e.motion.x = x;
    e.motion.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  // Drains the queue until nothing is left; the tests look at their targets only afterwards.
  void Handle() {
    TMsg msg;
    while (PeekMessage(msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(msg);
  }

  std::shared_ptr<TSdlEventBackend> backend;
  std::unique_ptr<test::MessageRecorder> recorder;
  HWND window = nullptr, panel = nullptr;
  TTakingTarget frameTarget, panelTarget;
};

TEST_F(SdlDrops, FilesDroppedThroughSdlGoToTheRegisteredWindowUnderThePointer) {
  PushMotion(400, 34);
  Push(SDL_DROPBEGIN);
  Push(SDL_DROPFILE, "/tmp/a b.png");
  // The byte FF cannot occur in UTF-8, so this name has no valid conversion. The next one holds C3
  // A9 twice, which is U+00E9.
  Push(SDL_DROPFILE, "/tmp/bad\xFF.png");
  Push(SDL_DROPFILE, "/tmp/\xC3\xA9t\xC3\xA9.png");
  Push(SDL_DROPCOMPLETE);
  Handle();
  EXPECT_TRUE(frameTarget.Calls.empty());
  // Three file events between begin and complete make one drop: a single enter, then a single drop
  // with the names together.
  EXPECT_EQ(panelTarget.Calls, (std::vector<std::string>{"enter", "drop"}));
  // Targets get screen coordinates: (400, 34) in the window plus its origin (100, 50).
  EXPECT_EQ(panelTarget.Point, (TPoint{500, 84})) << "the window sits at (100, 50)";
  EXPECT_EQ(panelTarget.Allowed, DROPEFFECT_COPY);
  EXPECT_TRUE(panelTarget.Files);
  EXPECT_EQ(panelTarget.Names, (std::vector<std::u16string>{u"/tmp/a b.png", u"/tmp/\u00E9t\u00E9.png"}))
      << "a name that is no text is left out, never replaced";
}

TEST_F(SdlDrops, ATargetThatRefusesOnEnterIsLeftAndGetsNoDrop) {
  frameTarget.Answer = DROPEFFECT_NONE;
  PushMotion(20, 30);
  Push(SDL_DROPTEXT, "some text");
  Push(SDL_DROPCOMPLETE);
  Handle();
  // A refused entry is closed with a leave, so the target can undo whatever it began on enter.
  EXPECT_EQ(frameTarget.Calls, (std::vector<std::string>{"enter", "leave"}));
  EXPECT_TRUE(frameTarget.HasText);
  EXPECT_FALSE(frameTarget.Files);
  EXPECT_TRUE(panelTarget.Calls.empty());

  frameTarget.Answer = DROPEFFECT_COPY;
  frameTarget.Calls.clear();
  // No new motion is pushed: the pointer is still where the first half put it.
  Push(SDL_DROPTEXT, "some text");
  Push(SDL_DROPCOMPLETE);
  Handle();
  EXPECT_EQ(frameTarget.Calls, (std::vector<std::string>{"enter", "drop"}));
  EXPECT_EQ(frameTarget.Text, u"some text");
}

TEST_F(SdlDrops, AnEffectTheSourceDidNotAllowIsNoDrop) {
  // The source allows copying only, so an answer of move shares no effect with it and counts as a
  // refusal.
  frameTarget.Answer = DROPEFFECT_MOVE;
  PushMotion(20, 30);
  Push(SDL_DROPFILE, "/tmp/x.png");
  Push(SDL_DROPCOMPLETE);
  Handle();
  EXPECT_EQ(frameTarget.Calls, (std::vector<std::string>{"enter", "leave"}));
}

TEST_F(SdlDrops, AWindowTakesOneTargetAndARevokedOneHearsNothing) {
  TTakingTarget other;
  // The second registration fails and leaves the first in place: the drop below still reaches
  // frameTarget.
  EXPECT_FALSE(RegisterDragDrop(window, &other));
  EXPECT_TRUE(RevokeDragDrop(panel));
  EXPECT_FALSE(RevokeDragDrop(panel));
  // The pointer is over the panel, which no longer has a target, so the search goes on to its
  // parent.
  PushMotion(400, 34);
  Push(SDL_DROPFILE, "/tmp/x.png");
  Push(SDL_DROPCOMPLETE);
  Handle();
  EXPECT_TRUE(panelTarget.Calls.empty());
  EXPECT_EQ(frameTarget.Calls, (std::vector<std::string>{"enter", "drop"})) << "the parent under the pointer";
}

}  // namespace
}  // namespace slm::platform
