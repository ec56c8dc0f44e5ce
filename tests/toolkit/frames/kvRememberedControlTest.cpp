#include "toolkit/frames/kvRememberedControl.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

using test::AddPanel;
using test::TEventRecorder;
using test::TStandaloneTree;
using test::TTestPanel;

// The ways a remembered control leaves the tree while its holder still points at it.
TEST(RememberedControl, ForgetsTheControlWhateverFreesIt) {
  struct Case {
    const char* Name;
    std::function<void(TFrameControl* parent, TFrameControl* row)> Free;
  };
  const Case cases[] = {
      {"the row itself", [](TFrameControl*, TFrameControl* row) { row->Free(); }},
      {"its parent", [](TFrameControl* parent, TFrameControl*) { parent->Free(); }},
      {"its parent's children", [](TFrameControl* parent, TFrameControl*) { parent->DestroyChildren(); }},
  };
  for (const Case& c : cases) {
    TStandaloneTree tree;
    TTestPanel* parent = AddPanel(tree.Root, TRect{0, 0, 100, 50}, 0xFF000000);
    TTestPanel* row = AddPanel(parent, TRect{0, 0, 100, 10}, 0xFF000000);
    TRememberedControl<TTestPanel> pressed;
    pressed = row;
    ASSERT_EQ(pressed.Get(), row) << c.Name;
    c.Free(parent, row);
    EXPECT_EQ(pressed.Get(), nullptr) << c.Name;
    EXPECT_FALSE(pressed) << c.Name;
    FreeDeferredControls();
    EXPECT_EQ(pressed.Get(), nullptr) << c.Name;
  }
}

TEST(RememberedControl, LeavesNoRegistrationBehind) {
  TStandaloneTree tree;
  TTestPanel* a = AddPanel(tree.Root, TRect{0, 0, 10, 10}, 0xFF000000);
  TTestPanel* b = AddPanel(tree.Root, TRect{10, 0, 20, 10}, 0xFF000000);
  const int32_t before = a->Events()->RegistrationCount();
  {
    TRememberedControl<TFrameControl> hot;
    hot = a;
    EXPECT_EQ(a->Events()->RegistrationCount(), before + 1);
    hot = b;  // a new one: the old one is no longer followed
    EXPECT_EQ(a->Events()->RegistrationCount(), before);
    EXPECT_EQ(hot.Get(), b);
    a->Free();
    EXPECT_EQ(hot.Get(), b);
    hot.Reset();
    EXPECT_EQ(b->Events()->RegistrationCount(), 0);
    hot = b;
  }
  // The holder went first: freeing the control calls nobody.
  EXPECT_EQ(b->Events()->RegistrationCount(), 0);
  b->Free();
  EXPECT_EQ(tree.Root->FirstChild(), nullptr);
}

TEST(RememberedControl, NeverTakesAControlWhoseDestructionBegan) {
  TStandaloneTree tree;
  TTestPanel* row = AddPanel(tree.Root, TRect{0, 0, 10, 10}, 0xFF000000);
  TRememberedControl<TFrameControl> current;
  // Someone remembers the row from a handler of its own destroy event.
  TRef<TEventRecorder> rec = MakeRef<TEventRecorder>();
  rec->OnEvent = [&](TObject*, int32_t code, void*) {
    if (code == kCtlDestroying) current = row;
  };
  rec->Follow(row, {kCtlDestroying});
  row->Free();
  EXPECT_EQ(current.Get(), nullptr);
  // And later, while only its memory is left.
  ASSERT_TRUE(row->Released());
  current = row;
  EXPECT_EQ(current.Get(), nullptr);
  FreeDeferredControls();
}

}  // namespace
}  // namespace slm
