/*
 * Exercises controls on small trees and checks the state and the notifications that each call
 * leaves behind. Most tests build a TStandaloneTree, hang panels under its root and let a
 * TEventRecorder follow some of them; its Codes list then shows which events came and in what
 * order. Table rows carry a name or value that is printed when they fail. Freeing a control only
 * parks it on a global deferred list, so its pointer stays readable until FreeDeferredControls
 * runs, and the tests that look at a freed control rely on that.
 */
#include "toolkit/frames/kvFrameControls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/core/kvLists.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "imaging/text/kvTextElement.h"

namespace slm {
namespace {

using test::AddPanel;
using test::TEventRecorder;
using test::TStandaloneTree;
using test::TTestPanel;

// A frame that never collects: the control's own dirty rectangle keeps uniting.
class TQuietFrame : public TDrawFrame {
 public:
  TQuietFrame() = default;
  void UpdateClip() override {}
  TDrawFrame* NewChildFrame() override { return New<TQuietFrame>(); }
  // No text is needed here, so a control that asks this frame for a text element gets null.
  TTextElement* CreateTextElement(const TFontParams&, uint8_t, const std::u16string&) override { return nullptr; }
  void GetFontMetrics(const TFontParams&, TTextFontMetrics&) override {}
  void CollectDirtyRect() override {}

 protected:
  ~TQuietFrame() override = default;
};

using test::SendKey;
using test::TKeyRecord;

// Follows the FocusedChild links down to the last control. If nothing below has the focus, the
// result is the root itself. The root must not be null.
TFrameControl* FocusLeaf(TFrameControl* root) {
  TFrameControl* c = root;
  while (c->FocusedChild()) c = c->FocusedChild();
  return c;
}

// The first rectangle given to a new control is stored as it is, even when empty; a later one is
// united with it, and an empty side adds nothing. So {5, 5, 1, 1} alone comes back unchanged,
// while two empty ones end as all zeros. For the two real ones the edges move outwards: left
// min(1, 10) = 1, top min(2, 0) = 0, right max(3, 12) = 12, bottom max(4, 1) = 4.
TEST(FrameControls, InvalidationUnitesUntilTheFrameTakesTheRectangle) {
  struct Case {
    const char* Name;
    std::vector<TRect> Steps;
    TRect Dirty;
  };
  const Case cases[] = {
      {"empty then real", {{7, 7, 7, 9}, {1, 2, 3, 4}}, {1, 2, 3, 4}},
      {"real then empty", {{1, 2, 3, 4}, {0, 0, 0, 0}}, {1, 2, 3, 4}},
      {"two real ones", {{1, 2, 3, 4}, {10, 0, 12, 1}}, {1, 0, 12, 4}},
      {"two empty ones", {{5, 5, 1, 1}, {2, 2, 2, 2}}, {0, 0, 0, 0}},
      {"the first one alone", {{5, 5, 1, 1}}, {5, 5, 1, 1}},
  };
  for (const Case& c : cases) {
    // The control owns its frame and frees it with itself.
    TFrameControl* control = New<TFrameControl>(New<TQuietFrame>());
    for (const TRect& r : c.Steps) control->InvalidateRect(r);
    EXPECT_EQ(control->DirtyRect(), c.Dirty) << c.Name;
    // The count is of calls, not of useful rectangles: an empty one counts too.
    EXPECT_EQ(control->DirtyCount(), static_cast<int32_t>(c.Steps.size())) << c.Name;
    TRect taken;
    // Taking the rectangle is what resets the count; reading DirtyRect above left it alone.
    control->GetDirtyRect(taken);
    EXPECT_EQ(control->DirtyCount(), 0) << c.Name;
    control->Free();
  }
  // Free has only queued the controls of the loop. Releasing them here keeps them out of the
  // global count that another test reads.
  FreeDeferredControls();
}

// A frame carries one control. The tree's root already sits on tree.Frame, so a second control
// there ends in EAbort, just as a null frame does. A fresh child frame is accepted for a plain
// control but not for a TRootControl.
TEST(FrameControls, CreatingOnAMissingOrTakenFrameAsserts) {
  EXPECT_THROW(New<TFrameControl>(nullptr), EAbort);
  TStandaloneTree tree;
  EXPECT_THROW(New<TFrameControl>(tree.Frame), EAbort);
  TFrameControl* child = New<TFrameControl>(tree.Root->CreateChildFrame());
  EXPECT_THROW(New<TRootControl>(child->CreateChildFrame()), EAbort);
}

// The enabled state has an inheriting value, 0, beside the explicit ones. A child in state 0 takes
// its parent's answer and is notified when that changes; an explicit state cuts it off from both.
TEST(FrameControls, EnabledStateInheritsFromTheParent) {
  TStandaloneTree tree;
  TTestPanel* parent = AddPanel(tree.Root, TRect{0, 0, 100, 100}, 0xFF000000);
  TTestPanel* child = AddPanel(parent, TRect{0, 0, 10, 10}, 0xFF000000);
  TRef<TEventRecorder> rec = MakeRef<TEventRecorder>();
  rec->Follow(child, {kCtlEnabledChanged});
  parent->SetEnabled(false);
  EXPECT_FALSE(child->IsEnabled());
  EXPECT_EQ(rec->Codes.size(), 1u);  // the child heard of it through its parent
  child->SetEnabled(true);            // state 0: still inherits
  EXPECT_EQ(child->EnabledState(), 0);
  EXPECT_FALSE(child->IsEnabled());
  // State 1 is explicit and wins over the disabled parent. The child's effective state really
  // changes here, hence the second event.
  child->SetEnabledState(1);
  EXPECT_TRUE(child->IsEnabled());
  EXPECT_EQ(rec->Codes.size(), 2u);
  parent->SetEnabled(true);
  EXPECT_EQ(rec->Codes.size(), 2u);  // an explicitly enabled child does not hear of it
}

// A negative width is raised to 0, so the first call turns 10 x 10 into 0 x 20 and sends one
// before/after pair. Asking for 0 x 20 again changes nothing and sends nothing. The move then
// sends its own pair and keeps the size, which gives the bounds {3, 4, 3 + 0, 4 + 20}.
TEST(FrameControls, SizesAreConstrainedAndOnlyRealChangesNotify) {
  TStandaloneTree tree;
  TTestPanel* p = AddPanel(tree.Root, TRect{0, 0, 10, 10}, 0xFF000000);
  TRef<TEventRecorder> rec = MakeRef<TEventRecorder>();
  rec->Follow(p, {kCtlBeforeResize, kCtlAfterResize, kCtlBeforeMove, kCtlAfterMove});
  p->SetSize(-5, 20);
  EXPECT_EQ(p->Width(), 0);
  EXPECT_EQ(p->Height(), 20);
  p->SetSize(0, 20);
  p->SetPosition(3, 4);
  EXPECT_EQ(rec->Codes, (std::vector<int32_t>{kCtlBeforeResize, kCtlAfterResize, kCtlBeforeMove, kCtlAfterMove}));
  TRect b;
  p->GetBoundsRect(b);
  EXPECT_EQ(b, (TRect{3, 4, 3, 24}));
}

TEST(FrameControls, ScaledConstantsRoundHalfToEven) {
  TStandaloneTree tree;
  TRef<TControlStyles> styles = MakeRef<TControlStyles>();
  styles->ScaleX = 1.5;  // 144 dots per inch
  styles->ScaleY = 1.25;
  struct TStyled : TFrameControl {
    TStyled(TDrawFrame* f, TControlStyles* s) : TFrameControl(f), S(s) {}
    // Replaces the style lookup, so that the scales set above are the ones Scale and ScaleY use.
    TControlStyles* GetStyles() override { return S; }
    TControlStyles* S;
  };
  auto* c = New<TStyled>(tree.Root->CreateChildFrame(), styles.Get());
  struct Case {
    double Value;
    int32_t X, Y;
  };
  // Exact halves show the rule: 5 * 1.5 = 7.5 gives 8, 3 * 1.5 = 4.5 gives 4, -4.5 gives -4, and
  // 10 * 1.25 = 12.5 gives 12. Other values go to the nearest integer, as 3 * 1.25 = 3.75 to 4.
  const Case cases[] = {{10, 15, 12}, {5, 8, 6}, {3, 4, 4}, {1, 2, 1}, {-3, -4, -4}};
  for (const Case& k : cases) {
    EXPECT_EQ(c->Scale(k.Value), k.X) << k.Value;
    EXPECT_EQ(c->ScaleY(k.Value), k.Y) << k.Value;
  }
}

TEST(FrameControls, FocusChainAndKeyRouting) {
  TStandaloneTree tree;
  TTestPanel* group = AddPanel(tree.Root, TRect{0, 0, 100, 100}, 0xFF000000);
  TTestPanel* leaf = AddPanel(group, TRect{0, 0, 10, 10}, 0xFF000000);
  TRef<TEventRecorder> rec = MakeRef<TEventRecorder>();
  rec->Follow(group, {kCtlActivated, kCtlDeactivated, kCtlFocusChanged, kCtlFocusedChildChanged,
                      kCtlFocusedChildChanging, kCtlKey, kCtlUnhandledKey});
  leaf->SetFocus();
  // Without window focus the chain is set and marked focused from the top.
  EXPECT_EQ(tree.Root->FocusedChild(), group);
  EXPECT_EQ(group->FocusedChild(), leaf);
  EXPECT_TRUE(tree.Root->Focused());
  EXPECT_TRUE(group->Focused());
  EXPECT_TRUE(leaf->Focused());
  // The group hears about its focused child before it is activated itself: the links are in place
  // by the time the flags are set, so a handler of kCtlActivated can already follow the chain.
  EXPECT_EQ(rec->Codes, (std::vector<int32_t>{kCtlFocusedChildChanging, kCtlFocusedChildChanged, kCtlActivated,
                                              kCtlFocusChanged}));
  // A key reaches the leaf, then climbs as "unhandled" while nobody handles it.
  rec->Codes.clear();
  EXPECT_FALSE(SendKey(tree.Root, kKeyRecordDown, 'A'));
  EXPECT_EQ(leaf->Keys, (std::vector<uint16_t>{'A'}));
  // The group sees only the unhandled form, not kCtlKey, because the key was sent to the leaf and
  // not to the group.
  EXPECT_EQ(rec->Codes, (std::vector<int32_t>{kCtlUnhandledKey}));
  leaf->HandleKeys = true;
  rec->Codes.clear();
  EXPECT_TRUE(SendKey(tree.Root, kKeyRecordDown, 'B'));
  // A key the leaf handles stops there, so the group hears nothing at all.
  EXPECT_TRUE(rec->Codes.empty());
  // Losing the window focus clears the whole chain's flag but keeps the chain.
  tree.Root->SetFocused(false);
  EXPECT_FALSE(leaf->Focused());
  EXPECT_EQ(group->FocusedChild(), leaf);
}

// Tab, Shift+Tab and the arrows move the focus in tree order; Ctrl+Tab does not.
TEST(FrameControls, NavigationKeysMoveTheFocusInTreeOrder) {
  TStandaloneTree tree;
  TTestPanel* a = AddPanel(tree.Root, TRect{0, 0, 10, 10}, 0xFF000000);
  TTestPanel* box = AddPanel(tree.Root, TRect{20, 0, 60, 20}, 0xFF000000);
  // The box is no stop itself, but its children still are: the walk goes into it and finds b and
  // c.
  box->SetTabStop(false);
  TTestPanel* b = AddPanel(box, TRect{0, 0, 10, 10}, 0xFF000000);
  TTestPanel* c = AddPanel(box, TRect{20, 0, 30, 10}, 0xFF000000);
  TTestPanel* d = AddPanel(tree.Root, TRect{70, 0, 80, 10}, 0xFF000000);
  d->Kinds = 1;  // Tab only
  a->SetFocus();
  struct Case {
    const char* Name;
    uint8_t Kind;
    uint16_t Key;
    uint8_t Modifiers;
    bool Handled;
    TFrameControl* Focus;
  };
  // The rows form one sequence: each starts from the focus the row before left, so they cannot be
  // reordered alone. The Tab order is a, b, c, d. Arrows pass over d, so Right from d wraps to a,
  // and Ctrl+Left from a goes back past d to c. Tab counts only as a character record, which is
  // why the last row, a key-down with the same code, is not handled.
  const Case cases[] = {
      {"Tab", kKeyRecordChar, 9, 0, true, b},
      {"Tab again", kKeyRecordChar, 9, 0, true, c},
      {"Tab to the Tab-only control", kKeyRecordChar, 9, 0, true, d},
      {"Tab wraps around", kKeyRecordChar, 9, 0, true, a},
      {"Shift+Tab goes back and wraps", kKeyRecordChar, 9, 2, true, d},
      {"Ctrl+Tab does nothing", kKeyRecordChar, 9, 8, false, d},
      {"Ctrl+Shift+Tab does nothing", kKeyRecordChar, 9, 10, false, d},
      {"Right skips the Tab-only control", kKeyRecordDown, 39, 0, true, a},
      {"Ctrl+Left goes back", kKeyRecordDown, 37, 8, true, c},
      {"Up goes back", kKeyRecordDown, 38, 0, true, b},
      {"Down goes forward", kKeyRecordDown, 40, 4, true, c},
      {"A letter does nothing", kKeyRecordDown, 'X', 0, false, c},
      {"A Tab key-down is not navigation", kKeyRecordDown, 9, 0, false, c},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(SendKey(tree.Root, k.Kind, k.Key, k.Modifiers), k.Handled) << k.Name;
    EXPECT_EQ(FocusLeaf(tree.Root), k.Focus) << k.Name;
    EXPECT_TRUE(k.Focus->Focused()) << k.Name;
  }
}

// Each sibling of the focused panel is ruled out for a different reason, and the child of the
// hidden panel shows that hiding covers the whole subtree. Tab still counts as handled although
// the focus ends where it began.
TEST(FrameControls, NavigationSkipsHiddenDisabledAndNonStopControls) {
  TStandaloneTree tree;
  TTestPanel* a = AddPanel(tree.Root, TRect{0, 0, 10, 10}, 0xFF000000);
  TTestPanel* hidden = AddPanel(tree.Root, TRect{0, 0, 10, 10}, 0xFF000000);
  TTestPanel* inside = AddPanel(hidden, TRect{0, 0, 5, 5}, 0xFF000000);
  TTestPanel* disabled = AddPanel(tree.Root, TRect{0, 0, 10, 10}, 0xFF000000);
  TTestPanel* plain = AddPanel(tree.Root, TRect{0, 0, 10, 10}, 0xFF000000);
  hidden->SetVisible(false);
  disabled->SetEnabled(false);
  plain->SetTabStop(false);
  a->SetFocus();
  // The only candidate is the focused control itself: forward navigation returns it.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(SendKey(tree.Root, kKeyRecordChar, 9));
    EXPECT_EQ(FocusLeaf(tree.Root), a);
  }
  EXPECT_FALSE(inside->Focused());
  EXPECT_EQ(tree.Root->FindNextFocusable(tree.Root, true), a);
}

TEST(FrameControls, ControlAtFindsTheTopMostChildAndRespectsClipping) {
  TStandaloneTree tree(200, 100);
  TTestPanel* back = AddPanel(tree.Root, TRect{0, 0, 100, 100}, 0xFF000000);
  TTestPanel* front = AddPanel(tree.Root, TRect{50, 50, 150, 100}, 0xFF000000);
  TTestPanel* inner = AddPanel(front, TRect{10, 10, 20, 20}, 0xFF000000);
  struct Case {
    const char* Name;
    TPoint At;
    TFrameControl* Hit;
    TPoint Local;
  };
  // Later siblings lie in front, so at (60, 55), where both panels overlap, the second one wins.
  // Local points come from subtracting each origin on the way down: (65, 65) is (15, 15) in front
  // and (5, 5) in inner.
  const Case cases[] = {
      {"back only", {10, 10}, back, {10, 10}},
      {"front covers back", {60, 55}, front, {10, 5}},
      {"inner in front", {65, 65}, inner, {5, 5}},
      {"root itself", {180, 10}, tree.Root, {180, 10}},
  };
  for (const Case& c : cases) {
    int32_t hit = 0;
    TPoint local;
    EXPECT_EQ(tree.Root->ControlAt(c.At.X, c.At.Y, hit, local), c.Hit) << c.Name;
    EXPECT_EQ(local, c.Local) << c.Name;
    EXPECT_EQ(hit, 1) << c.Name;
  }
  // Clipping the front frame away from the point hides it and its children.
  front->Frame()->SetClipRect(TRect{0, 0, 5, 5});
  // The clip rectangle is in the frame's own coordinates. The point (65, 65) is (15, 15) there,
  // outside {0, 0, 5, 5}, so the search falls through to back.
  front->Frame()->SetClipped(true);
  int32_t hit = 0;
  TPoint local;
  EXPECT_EQ(tree.Root->ControlAt(65, 65, hit, local), back);
  // Screen points: a root standing alone is at (0, 0); outside it there is nothing.
  EXPECT_EQ(tree.Root->ControlAtPoint(10, 10, hit, local), back);
  EXPECT_EQ(tree.Root->ControlAtPoint(300, 10, hit, local), nullptr);
  EXPECT_EQ(tree.Root->ControlAtPoint(-1, 10, hit, local), nullptr);
}

// Free takes the panel and its child out of the tree at once but leaves their memory until
// FreeDeferredControls. Checks on p and child must therefore come before that call; afterwards
// both pointers dangle.
TEST(FrameControls, AFreedControlStaysReadableUntilTheDeferredRelease) {
  TStandaloneTree tree;
  TTestPanel* p = AddPanel(tree.Root, TRect{0, 0, 10, 10}, 0xFF000000);
  TTestPanel* child = AddPanel(p, TRect{0, 0, 5, 5}, 0xFF000000);
  TRef<TEventRecorder> rec = MakeRef<TEventRecorder>();
  rec->Follow(tree.Root, {kCtlChildRemoved});
  rec->Follow(p, {kCtlDestroying});
  p->Name = "panel";
  const int32_t before = DeferredControlCount();
  p->Free();
  EXPECT_TRUE(p->Released());
  EXPECT_EQ(p->Name, "panel");
  EXPECT_TRUE(child->Released());
  EXPECT_EQ(p->Frame(), nullptr);
  EXPECT_EQ(tree.Root->FirstChild(), nullptr);
  EXPECT_EQ(DeferredControlCount(), before + 4);  // two controls and their frames
  // The control announces its end before its parent reports the removal, so a handler of
  // kCtlDestroying runs first.
  EXPECT_EQ(rec->Codes, (std::vector<int32_t>{kCtlDestroying, kCtlChildRemoved}));
  FreeDeferredControls();
  EXPECT_EQ(DeferredControlCount(), 0);
}

TEST(FrameControls, NamesTagsAndFontsFollowTheTree) {
  TStandaloneTree tree;
  TTestPanel* a = AddPanel(tree.Root, TRect{0, 0, 10, 10}, 0xFF000000);
  TTestPanel* b = AddPanel(a, TRect{0, 0, 5, 5}, 0xFF000000);
  b->Name = "target";
  EXPECT_EQ(FindControlByName(tree.Root, "target"), b);
  // Names are compared with case.
  EXPECT_EQ(FindControlByName(tree.Root, "Target"), nullptr);
  EXPECT_EQ(GetRootControl(b), tree.Root);
  EXPECT_EQ(b->TopControl(), tree.Root);
  struct TTagObject : TRefObject {};
  // Tags are found by their type: nothing of this local type exists yet, so the lookup gives null.
  EXPECT_EQ(b->FindTag<TTagObject>(), nullptr);
  auto* tag = New<TTagObject>();
  b->TagList()->Add(tag);
  EXPECT_EQ(b->FindTag<TTagObject>(), tag);
  TFontParams font;
  b->GetFont(font);
  // Neither panel is given styles of its own here, so both the font and the styles come from the
  // global defaults.
  EXPECT_EQ(font.Name, GlobalDefaultStyles()->DefaultFont.Name);
  EXPECT_EQ(b->GetStyles(), GlobalDefaultStyles());
}

}  // namespace
}  // namespace slm
