// The drop target on a real X11 window under openbox, the drag made by another program (a GTK drag
// source driven by xdotool): files dropped arrive at the pointer, the effect follows the keys held
// and the source hears it, a type nobody reads is refused and leaving the window cancels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/controls/dragdrop/winDragDropTarget.h"
#include "foundation/text/kvStrings.h"
#include "support/GtkDragSourceSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

// A form of 400 x 300 at (100, 100) whose left half is blue and right half orange: only drops of files on the
// right half are taken, as a panel that takes files in one part does.
class DragDropTargetInX11 : public test::FormInXWindowTest {
 protected:
  ::testing::AssertionResult Open() {
    if (auto started = session.Start("1280x800"); !started) return started;
    if (auto windows = session.StartWindows(); !windows) return windows;
    form = New<TVclForm>();
    form->SetCaption(u"Drop here");
    form->SetBounds(TRect{100, 100, 500, 400});
    TFrameControl* root = form->RootControl();
    test::AddPanel(root, TRect{0, 0, 200, 300}, 0xFF3060C0);
    right = test::AddPanel(root, TRect{200, 0, 400, 300}, 0xFFC06030);
    form->Show();
    if (!PumpUntil([&] { return session.Host()->Presents() > 0; }))
      return ::testing::AssertionFailure() << "the form never showed";
    target = MakeRef<TDragDropTarget>(form->Handle());
    if (target->Window() != form->Handle()) return ::testing::AssertionFailure() << "not registered";
    target->OnDragOver = [this](TDragDropTarget* sender, TPoint, int32_t& effect, TShiftState, TDropEffects,
                                TPoint client) {
      overs.push_back(client);
      proposed = effect;
      return sender->HasFormat(kDropFormatFiles) && client.X >= 200;
    };
    target->OnDrop = [this](TDragDropTarget* sender, TPoint, int32_t&, TShiftState, TDropEffects, TPoint client) {
      dropAt = client;
      auto list = MakeRef<TStringList>();
      dropped = sender->GetFileNames(*list);
      names = StringsOf(list.Get());
      return dropped && client.X >= 200;
    };
    target->OnDragLeave = [this](TDragDropTarget*) { ++leaves; };
    return ::testing::AssertionSuccess();
  }
  // The screen point of a point of the form's client area.
  TPoint Screen(TPoint client) const {
    platform::ClientToScreen(form->Handle(), client);
    return client;
  }
  // Drags to a point of the form until the owner has heard of it there.
  bool DragTo(TPoint client) {
    const TPoint at = Screen(client);
    const TPoint origin{at.X - client.X, at.Y - client.Y};
    return source.DragTo(app, at, [&](TPoint to) {
      return !overs.empty() && overs.back().X == to.X - origin.X && overs.back().Y == to.Y - origin.Y;
    });
  }
  bool MoveTo(TPoint client) {
    const TPoint at = Screen(client);
    return test::Xdo({"mousemove", std::to_string(at.X), std::to_string(at.Y)});
  }
  void TearDown() override {
    if (target) target->Unregister();
    target = nullptr;
    test::FormInXWindowTest::TearDown();
  }

  test::TGtkDragSource source;
  TRef<TDragDropTarget> target;
  test::TTestPanel* right = nullptr;
  std::vector<TPoint> overs;
  int32_t proposed = -1;
  TPoint dropAt{-1, -1};
  bool dropped = false;
  std::vector<std::u16string> names;
  int leaves = 0;
};

TEST_F(DragDropTargetInX11, FilesDroppedFromAnotherProgramArriveAtThePointerWithTheEffectOfTheKeys) {
  if (test::RunInXSessions({"openbox"})) return;
  SLM_REQUIRE(test::HaveGtkDragSource(), "python3-gi with GTK 3 missing");
  ASSERT_TRUE(Open());
  const std::string longName = "/tmp/" + std::string(280, 'p') + ".png";
  ASSERT_TRUE(
      source.StartDrag("uri", {"file:///tmp/one.png", "file://" + longName, "file:///tmp/three.jpg"}, TPoint{800, 500}))
      << source.Log();
  // Over the left half nothing is taken, over the right half the drop is.
  ASSERT_TRUE(DragTo(TPoint{50, 100}));
  EXPECT_EQ(proposed, kEffectMove) << "no keys: move, as the source allows it";
  ASSERT_TRUE(DragTo(TPoint{320, 160}));
  ASSERT_TRUE(test::Xdo({"keydown", "ctrl"}));
  // The source may tell of the key with a position of its own or only with the next move.
  ASSERT_TRUE(DragTo(TPoint{321, 160}));
  EXPECT_EQ(proposed, kEffectCopy) << "Ctrl proposes copy";
  ASSERT_TRUE(source.Release(app, [&] { return dropped; }));
  ASSERT_TRUE(test::Xdo({"keyup", "ctrl"}));
  EXPECT_EQ(dropAt.X, 321);
  EXPECT_EQ(dropAt.Y, 160);
  const std::vector<std::u16string> expected{u"/tmp/one.png", std::u16string(longName.begin(), longName.end()),
                                             u"/tmp/three.jpg"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(source.Ended(), "copy");
  EXPECT_EQ(leaves, 0);
}

TEST_F(DragDropTargetInX11, ATypeNobodyReadsIsRefused) {
  if (test::RunInXSessions({"openbox"})) return;
  SLM_REQUIRE(test::HaveGtkDragSource(), "python3-gi with GTK 3 missing");
  ASSERT_TRUE(Open());
  ASSERT_TRUE(source.StartDrag("other", {"x"}, TPoint{800, 500})) << source.Log();
  ASSERT_TRUE(MoveTo(TPoint{300, 150}));
  ASSERT_TRUE(MoveTo(TPoint{320, 160}));
  ASSERT_TRUE(source.Release(app, [] { return true; }));
  EXPECT_EQ(source.Ended(), "none");
  EXPECT_TRUE(overs.empty());
  EXPECT_FALSE(dropped);
}

TEST_F(DragDropTargetInX11, LeavingTheWindowCancelsTheDrag) {
  if (test::RunInXSessions({"openbox"})) return;
  SLM_REQUIRE(test::HaveGtkDragSource(), "python3-gi with GTK 3 missing");
  ASSERT_TRUE(Open());
  ASSERT_TRUE(source.StartDrag("uri", {"file:///tmp/one.png"}, TPoint{800, 500})) << source.Log();
  ASSERT_TRUE(DragTo(TPoint{320, 160}));
  EXPECT_NE(target->State(), kDragLeft) << "the drag is on";
  ASSERT_TRUE(MoveTo(TPoint{550, 160}));
  ASSERT_TRUE(PumpUntil([&] { return leaves == 1; })) << "the drag never left";
  EXPECT_EQ(target->State(), kDragLeft);
  ASSERT_TRUE(source.Release(app, [] { return true; }));
  EXPECT_EQ(source.Ended(), "none");
  EXPECT_FALSE(dropped);
}

}  // namespace
}  // namespace slm
