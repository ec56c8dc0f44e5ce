// Drags between two real X11 windows under openbox, driven by xdotool as a user drags: the pointer
// is pressed on a source control in one window and released over a target in the other. The drag
// image floats under the pointer without taking the focus; a screenshot of it is kept (in
// SLM_SCREENSHOT_DIR when set, else dragdrop/ in the working directory) for a look.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editor/filebrowser/dragdrop/DragDropTestSupport.h"
#include "editor/filebrowser/dragdrop/kvDragDrop.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/forms/winFrameForms.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

namespace p = platform;

constexpr TArgbColor kDragImageColour = 0xFFE0A020;
constexpr TArgbColor kTargetColour = 0xFF30A050;

// The drawn picture may round the colour by a step.
bool Near(uint32_t pixel, TArgbColor colour) { return test::ChannelDistance(pixel, colour) <= 3; }

class DragDropInX11Windows : public test::NativeToolkitTest {
 protected:
  void SetUp() override {
    test::NativeToolkitTest::SetUp();
    SLM_REQUIRE(test::HaveTools({"Xvfb", "xdotool", "xwd", "convert", "openbox"}),
                "Xvfb, xdotool, xwd, ImageMagick or openbox missing");
  }
  void TearDown() override {
    CancelFrameDrag(nullptr);
    if (image) image->Free();
    if (target) target->Free();
    if (source) source->Free();
    FreeDeferredControls();
    session.Stop();
    test::NativeToolkitTest::TearDown();
  }

  template <class F>
  bool PumpUntil(F done) {
    return test::PumpXUntil(app, done);
  }
  TPoint ScreenOf(TFrameControl* c, int32_t x, int32_t y) {
    TPoint at;
    c->ClientToScreen(x, y, at);
    return at;
  }
  bool HasSdlFocus(TVclForm* form) {
    return SDL_GetKeyboardFocus() != nullptr && SDL_GetKeyboardFocus() == session.Host()->SdlWindowOf(form->Handle());
  }
  // Source window at (100, 100) with three files to drag, target window at (520, 100); the source
  // control has the focus in the active source window.
  void OpenWindows() {
    // SDL drops a press that comes within 10 ms of a focus change (the activating click); the
    // test's press follows the activation that closely, a hand's does not.
    clickThrough = std::make_unique<test::ScopedEnv>("SDL_MOUSE_FOCUS_CLICKTHROUGH", "1");
    ASSERT_TRUE(session.Start("1024x768"));
    ASSERT_TRUE(session.StartWindows());
    source = New<TVclForm>();
    source->SetCaption(u"Slidemill drag source");
    source->SetBounds(TRect{100, 100, 420, 340});
    sourcePanel = New<test::TDragSourcePanel>(source->RootControl()->CreateChildFrame(),
                                              std::vector<std::u16string>{u"one.jpg", u"two.png", u"three.mp3"});
    sourcePanel->SetBounds(TRect{20, 20, 200, 160});
    auto* bitmap = New<TDirectBitmap>(64, 48, FormatA8R8G8B8);
    bitmap->FillRect(TRect{0, 0, 64, 48}, kDragImageColour);
    image = ImageFromBitmap(bitmap, true, u"drag");
    sourcePanel->Image = image;
    sourcePanel->OnDrop = [this](TFrameControl* at, TDragDropData*, TMouseData*, bool cancelled) {
      drops.push_back(std::string(at == targetPanel ? "target" : at ? "?" : "nil") + (cancelled ? ":cancel" : ":drop"));
    };

    target = New<TVclForm>();
    target->SetCaption(u"Slidemill drop target");
    target->SetBounds(TRect{520, 100, 840, 340});
    targetPanel = test::AddPanel(target->RootControl(), TRect{0, 0, 300, 200}, kTargetColour);
    helper = New<test::TRecordingTarget>(GetDragDropManager(), targetPanel, "target", &log);
    helper->OnDrop = [this](TDragDropData* data, bool cancelled) {
      if (!cancelled) received = test::NamesIn(data->FindFormat(DragDropFileList, kDragDropKindFiles));
    };

    target->Show();
    source->Show();
    p::SetActiveWindow(source->Handle());
    source->RootControl()->SetFocusedChild(sourcePanel);
    ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 1 && HasSdlFocus(source); }))
        << "the windows never showed or the source never got the focus";
    ASSERT_TRUE(sourcePanel->Focused());
  }
  // Presses on the source and moves, in steps as a hand moves, to the target's middle; the drag
  // image follows with its top-left 32, 24 up and left of the pointer.
  void DragToTarget() {
    const TPoint press = ScreenOf(sourcePanel, 60, 60);
    sourcePanel->ImageOffset = TPoint{-32, -24};
    ASSERT_TRUE(test::MovePointerTo(app, press));
    ASSERT_TRUE(test::Xdo({"mousedown", "1"}));
    ASSERT_TRUE(PumpUntil([&] {
      return std::any_of(sourcePanel->Mouse.begin(), sourcePanel->Mouse.end(),
                         [](const test::TMouseRecord& m) { return m.Kind == kMouseDown; });
    })) << "the press never reached the source " << press.X << "," << press.Y;
    // Past the source's threshold first, still over it.
    ASSERT_TRUE(test::MovePointerTo(app, TPoint{press.X + 10, press.Y}));
    ASSERT_TRUE(PumpUntil([&] { return sourcePanel->Starts == 1; })) << "the drag never started";
    const TPoint goal = ScreenOf(targetPanel, 150, 100);
    for (int32_t step = 1; step <= 4; ++step) {
      const TPoint at{press.X + (goal.X - press.X) * step / 4, press.Y + (goal.Y - press.Y) * step / 4};
      ASSERT_TRUE(test::MovePointerTo(app, at)) << "step " << step;
    }
    ASSERT_TRUE(PumpUntil([&] { return !log.empty() && log.back() == "target:over"; }))
        << "the target never heard the drag (" << log.size() << " calls)";
  }
  HWND DragWindowHandle() {
    auto* form = dynamic_cast<TWinFrameForm*>(GetDragDropManager()->DragWindow());
    return form && form->Form() ? form->Form()->Handle() : nullptr;
  }

  std::unique_ptr<test::ScopedEnv> clickThrough;
  test::TXSession session;
  TVclForm* source = nullptr;
  TVclForm* target = nullptr;
  TImage* image = nullptr;
  test::TDragSourcePanel* sourcePanel = nullptr;
  test::TTestPanel* targetPanel = nullptr;
  test::TRecordingTarget* helper = nullptr;
  std::vector<std::string> log;
  std::vector<std::string> drops;
  std::vector<std::u16string> received;
};

TEST_F(DragDropInX11Windows, ThreeFilesDraggedIntoAnotherWindowArriveAndTheSourceKeepsTheFocus) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_NO_FATAL_FAILURE(OpenWindows());
  ASSERT_NO_FATAL_FAILURE(DragToTarget());
  ASSERT_EQ(sourcePanel->Starts, 1);

  // The image floats as a hint: top-most, never focused, under the pointer.
  HWND dragWindow = DragWindowHandle();
  ASSERT_NE(dragWindow, nullptr) << "no drag image window";
  SDL_Window* floating = session.Host()->SdlWindowOf(dragWindow);
  ASSERT_NE(floating, nullptr);
  EXPECT_NE(SDL_GetWindowFlags(floating) & SDL_WINDOW_TOOLTIP, 0u);
  EXPECT_TRUE(HasSdlFocus(source));
  TPoint pointer;
  ASSERT_TRUE(p::GetCursorPos(pointer));
  const TRect shot{pointer.X - 72, pointer.Y - 64, pointer.X + 72, pointer.Y + 64};
  test::Picture picture;
  const bool shown = PumpUntil([&] {
    picture = test::ScreenPicture(shot);
    return !picture.Pixels.empty() && Near(picture.Pixels[64 * 144 + 72], kDragImageColour);
  });
  const char* dir = std::getenv("SLM_SCREENSHOT_DIR");
  const std::filesystem::path folder = dir ? std::filesystem::path(dir) : std::filesystem::path("dragdrop");
  std::filesystem::create_directories(folder);
  if (!picture.Pixels.empty()) test::WritePng(folder / "drag-image.png", picture);
  ASSERT_TRUE(shown) << "the screen never showed the drag image under the pointer";
  auto px = [&](int32_t x, int32_t y) { return picture.Pixels[static_cast<size_t>(y * 144 + x)]; };
  struct Case {
    const char* Row;
    int32_t X, Y;
    TArgbColor Colour;
  };
  // The image's top-left lies 32, 24 up and left of the pointer, at (40, 40) of the shot.
  const Case cases[] = {
      {"the image's top-left pixel", 40, 40, kDragImageColour},
      {"its bottom-right pixel", 40 + 63, 40 + 47, kDragImageColour},
      {"left of the image", 39, 64, kTargetColour},
      {"right of it", 40 + 64, 64, kTargetColour},
      {"above it", 72, 39, kTargetColour},
      {"below it", 72, 40 + 48, kTargetColour},
  };
  for (const Case& c : cases) EXPECT_TRUE(Near(px(c.X, c.Y), c.Colour)) << c.Row << ": " << std::hex << px(c.X, c.Y);

  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return !GetDragDropManager()->Dragging(); }));
  EXPECT_EQ(received, (std::vector<std::u16string>{u"one.jpg", u"two.png", u"three.mp3"}));
  EXPECT_EQ(log.back(), "target:drop");
  EXPECT_EQ(drops, std::vector<std::string>{"target:drop"});
  EXPECT_EQ(GetDragDropManager()->DragWindow(), nullptr);
  EXPECT_TRUE(sourcePanel->Focused());
  EXPECT_EQ(p::GetFocus(), source->Handle());
  EXPECT_TRUE(HasSdlFocus(source));
}

TEST_F(DragDropInX11Windows, ASourceWindowClosingMidDragCancelsIt) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_NO_FATAL_FAILURE(OpenWindows());
  ASSERT_NO_FATAL_FAILURE(DragToTarget());
  TVclForm* closing = source;
  source = nullptr;
  closing->Free();
  FreeDeferredControls();
  EXPECT_FALSE(GetDragDropManager()->Dragging());
  EXPECT_EQ(log.back(), "target:cancel");
  EXPECT_EQ(drops, std::vector<std::string>{"target:cancel"});
  EXPECT_EQ(GetDragDropManager()->DragWindow(), nullptr);
  // The hand goes on moving and lets go: nothing reaches the freed window or its controls.
  const TPoint goal = ScreenOf(targetPanel, 40, 40);
  ASSERT_TRUE(test::MovePointerTo(app, goal));
  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  ASSERT_TRUE(test::MovePointerTo(app, TPoint{goal.X + 5, goal.Y}));
  EXPECT_EQ(log.back(), "target:cancel");
  EXPECT_EQ(received.size(), 0u);
}

}  // namespace
}  // namespace slm
