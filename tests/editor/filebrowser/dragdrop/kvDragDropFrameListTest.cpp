// Rows of a list box reordered by dragging, the box scrolling near its edges, and the rubber band
// and row drags of a list box, driven through the tree's mouse input as the window sends it.
#include "editor/filebrowser/dragdrop/kvDragDropFrameList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "editor/filebrowser/dragdrop/DragDropTestSupport.h"
#include "editor/filebrowser/dragdrop/kvDragDrop.h"
#include "editor/filebrowser/dragdrop/kvSlideAnimation.h"
#include "foundation/app/kvInputTypes.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/layout/kvFrameSelection.h"

namespace slm {
namespace {

using test::TStandaloneTree;

// Fixture for driving list boxes without a window: MakeBox fills a box, Down, Move and Up feed
// mouse records to the tree's frame, and Tick moves time on by hand. The box stands at the tree's
// origin, so tests use screen points from Centre together with offsets counted in rows, such as 4
// * h for the lower edge of the fourth row. That holds only while the box is not scrolled.
class FrameListDrag : public test::ControlsTest {
 protected:
  // Controls whose freeing was deferred go first, before the base fixture takes down its own part.
  void TearDown() override {
    FreeDeferredControls();
    test::ControlsTest::TearDown();
  }
  // A box of w x h at the tree's origin with one row per letter, several selectable.
  static TFrameListBox* MakeBox(TStandaloneTree& tree, int32_t w, int32_t h, const std::string& letters) {
    TFrameListBox* box = CreateFrameListBox(tree.Frame, "box");
    box->SetSize(w, h);
    box->List->MultiSelect = true;
    // The rows go in as one batch. An empty string gives a box without rows, which one test fills
    // after its helper is attached.
    box->List->BeginUpdate();
    for (char c : letters) box->List->AddItem(std::u16string(1, static_cast<char16_t>(c)));
    box->List->EndUpdate();
    return box;
  }
  // Reads the rows in list order and takes the first character of each caption, so a whole order
  // or selection compares as one string. With B and C selected in ABCD, it gives "ABCD" for false
  // and "BC" for true.
  static std::string Letters(TFrameList* list, bool selectedOnly) {
    std::string s;
    for (int32_t i = 0; i < list->Count(); ++i) {
      TFrameListItem* row = list->GetItem(i);
      if (!selectedOnly || row->Selected) s += static_cast<char>(row->Caption()->Text[0]);
    }
    return s;
  }
  // Finds the first row with that letter, whatever its present index, so it still works after a
  // reorder. It gives null when there is none, and the callers use the result unchecked, so the
  // letter must be in the list.
  static TFrameListItem* RowOf(TFrameList* list, char letter) {
    for (int32_t i = 0; i < list->Count(); ++i)
      if (list->GetItem(i)->Caption()->Text[0] == static_cast<char16_t>(letter)) return list->GetItem(i);
    return nullptr;
  }
  static TPoint At(TFrameControl* c) {
    TPoint p;
    c->GetPosition(p);
    return p;
  }
  // The left button held from down to up, as the window reports it.
  static void Down(TStandaloneTree& tree, TPoint p, uint8_t mods = 0, int32_t button = kButtonLeft) {
    // The state flags must name the button now held as well as the one that changed, so the flag
    // is added to the modifiers here. Any button other than the left is reported with the right
    // button's flag.
    tree.Frame->MouseInput(mods | (button == kButtonLeft ? ssLeft : ssRight), p.X, p.Y, button, kMouseDown);
  }
  static void Move(TStandaloneTree& tree, TPoint p, uint8_t mods = 0) {
    // The left button's flag is always set, so this is a move with the button held and not a plain
    // hover.
    tree.Frame->MouseInput(mods | ssLeft, p.X, p.Y, 0, kMouseMove);
  }
  static void Up(TStandaloneTree& tree, TPoint p, uint8_t mods = 0) {
    // The left flag is left out because the button is no longer held when its release is reported.
    tree.Frame->MouseInput(mods, p.X, p.Y, kButtonLeft, kMouseUp);
  }
  static void Click(TStandaloneTree& tree, TPoint p, uint8_t mods = 0) {
    Down(tree, p, mods);
    Up(tree, p, mods);
  }
  // Clicks the first letter, Ctrl+clicks the others.
  static void SelectLetters(TStandaloneTree& tree, TFrameList* list, const std::string& letters) {
    // The plain first click replaces the old selection and each Ctrl+click adds to it, so "BC"
    // ends with both rows selected. An empty string clicks nothing and leaves the selection as it
    // was.
    for (size_t i = 0; i < letters.size(); ++i)
      Click(tree, Centre(RowOf(list, letters[i])), i == 0 ? 0 : kModifierCtrl);
  }
  static TPoint Centre(TFrameControl* c) { return test::CentreOf(test::ScreenRectOf(c)); }
  void Tick(TStandaloneTree& tree, uint32_t ms) {
    // The clock has to advance before the notifier ticks, because animations work out their
    // progress from the time they read in the tick. Nothing moves between calls, so a test decides
    // exactly how much time a scroll has had.
    clock.Advance(ms);
    if (auto* n = dynamic_cast<TTimeRefreshNotifier*>(tree.Root->RefreshNotifier())) n->Tick();
  }
  // Rows stacked in list order from the top, each visible.
  static void ExpectStacked(TFrameList* list, const std::string& name) {
    // Each row must begin where the one before it ended, so a gap left open by a drag shows up as
    // a wrong y in the row after it.
    int32_t y = 0;
    for (int32_t i = 0; i < list->Count(); ++i) {
      TFrameListItem* row = list->GetItem(i);
      EXPECT_TRUE(row->IsVisible()) << name << " row " << i;
      EXPECT_EQ(At(row), (TPoint{0, y})) << name << " row " << i;
      EXPECT_EQ(row->Index, i) << name;
      // A row can stand in the right place and still have a slide attached that would move it
      // later, so no animation helper may be left either.
      EXPECT_EQ(FindItemMoveAnimationHelper(row), nullptr) << name << " row " << i;
      y += row->Height();
    }
  }
};

// What the drag's end last reported. Calls tells an end that was never reported from one reported
// twice, which the other two fields cannot show.
struct TEndRecord {
  TFrameListItem* Pressed = nullptr;
  bool Cancelled = false;
  int32_t Calls = 0;
};

TDragDropFrameListHelper* Reorderer(TFrameListBox* box, TEndRecord& end) {
  TDragDropFrameListHelper* helper = GetDragDropListHelper(box->List, box);
  // The callback holds a reference to the caller's record, so a drag must have ended before that
  // record goes out of scope.
  helper->OnDragEnd = [&end](TFrameListItem* pressed, bool cancelled) {
    end.Pressed = pressed;
    end.Cancelled = cancelled;
    ++end.Calls;
  };
  return helper;
}

// The threshold is measured on each axis by itself: 3 up and 3 left add up to 6 pixels and still
// lift nothing, while 4 on one axis is enough.
TEST_F(FrameListDrag, ThreePixelsDoNothingAndFourLiftThePressedAndSelectedRows) {
  struct Case {
    const char* Name;
    int32_t Dx, Dy;
    bool Lifts;
  };
  const Case cases[] = {{"3 down", 0, 3, false},
                        {"3 up and left", -3, -3, false},
                        {"4 down", 0, 4, true},
                        {"4 up", 0, -4, true},
                        {"4 sideways", 4, 0, true}};
  for (const Case& c : cases) {
    // Each case gets a new tree, so no selection, drag state or row order carries over from the
    // case before.
    TStandaloneTree tree(300, 300);
    TFrameListBox* box = MakeBox(tree, 200, 200, "ABCD");
    TEndRecord end;
    TDragDropFrameListHelper* helper = Reorderer(box, end);
    // Asking again for the same list must return the helper that already has its callbacks, not a
    // second one that would also react to the mouse.
    EXPECT_EQ(GetDragDropListHelper(box->List, box), helper) << c.Name << ": one helper per list";
    SelectLetters(tree, box->List, "BC");
    TFrameListItem* b = RowOf(box->List, 'B');
    const TPoint press = Centre(b);
    const TPoint bAt = At(b);
    Down(tree, press);
    Move(tree, TPoint{press.X + c.Dx, press.Y + c.Dy});
    EXPECT_EQ(helper->State(), c.Lifts ? TDragDropFrameListHelper::kDragging : TDragDropFrameListHelper::kPressed)
        << c.Name;
    EXPECT_EQ(b->IsVisible(), !c.Lifts) << c.Name;
    // C was never pressed. It is hidden because it is selected together with the pressed row,
    // while D, which is not selected, stays.
    EXPECT_EQ(RowOf(box->List, 'C')->IsVisible(), !c.Lifts) << c.Name << ": the selected row goes along";
    EXPECT_TRUE(RowOf(box->List, 'D')->IsVisible()) << c.Name;
    ASSERT_EQ(helper->Ghost() != nullptr, c.Lifts) << c.Name;
    if (c.Lifts) {
      EXPECT_TRUE(helper->Ghost()->IsVisible()) << c.Name;
      EXPECT_EQ(helper->Ghost()->Parent(), tree.Root) << c.Name;
      // The x stays that of the row even when the pointer went 4 pixels sideways; only the
      // vertical distance is added, so 4 down puts the ghost 4 below B.
      EXPECT_EQ(At(helper->Ghost()), (TPoint{bAt.X, bAt.Y + c.Dy})) << c.Name << ": follows vertically only";
      EXPECT_EQ(helper->Ghost()->Height(), b->Height()) << c.Name;
    }
    Up(tree, TPoint{press.X + c.Dx, press.Y + c.Dy});
    EXPECT_EQ(helper->State(), TDragDropFrameListHelper::kIdle) << c.Name;
    EXPECT_EQ(Letters(box->List, false), "ABCD") << c.Name;
    // A drag dropped where it began still counts as a finished drag: it is reported once and not
    // as cancelled. A press that never passed the threshold reports nothing.
    EXPECT_EQ(end.Calls, c.Lifts ? 1 : 0) << c.Name;
    EXPECT_FALSE(end.Cancelled) << c.Name;
    EXPECT_EQ(helper->Ghost(), nullptr) << c.Name;
    ExpectStacked(box->List, c.Name);
  }
}

TEST_F(FrameListDrag, DroppedRowsLandWhereTheGhostPointsAndStaySelected) {
  // Release points are given in rows so that the cases don't depend on the row height. The nudge
  // of 2 pixels puts the pointer clearly on one side of a centre or an edge: 1.5 rows and +2 is
  // just below B's centre, -2 just above it.
  struct Case {
    const char* Name;
    const char* Rows;
    const char* Selected;
    char Pressed;
    double ReleaseRows;  // the pointer's y at the release, in rows from the list's top
    int32_t ReleaseNudge;
    bool RefuseEnd;
    const char* Order;
    const char* Lifted;
  };
  // The last row differs from the others. Just past its centre, at 4.5 rows, B still lands before
  // E; only near its bottom, at 5 rows less 2 pixels, does it land after E. Rows that were apart,
  // such as A and D, land next to each other in their old order.
  const Case cases[] = {
      {"B and C dragged below D", "ABCD", "BC", 'B', 4, 2, false, "ADBC", "BC"},
      {"A past B's centre", "ABCDE", "", 'A', 1.5, 2, false, "BACDE", "A"},
      {"A short of B's centre", "ABCDE", "", 'A', 1.5, -2, false, "ABCDE", "A"},
      {"E up past C's centre", "ABCDE", "", 'E', 2.5, -2, false, "ABECD", "E"},
      {"B between the last row's centre and bottom", "ABCDE", "", 'B', 4.5, 2, false, "ACDBE", "B"},
      {"B near the last row's bottom lands last", "ABCDE", "", 'B', 5, -2, false, "ACDEB", "B"},
      {"landing last refused", "ABCDE", "", 'B', 5, -2, true, "ACDBE", "B"},
      {"A and D lifted by A, dropped below C", "ABCDE", "AD", 'A', 3, 2, false, "BCADE", "AD"},
  };
  for (const Case& c : cases) {
    TStandaloneTree tree(300, 400);
    TFrameListBox* box = MakeBox(tree, 200, 300, c.Rows);
    TEndRecord end;
    TDragDropFrameListHelper* helper = Reorderer(box, end);
    if (c.RefuseEnd) {
      TFrameList* list = box->List;
      // The index counts the lifted rows as if they were still in the list, so Count() means after
      // the last row. Refusing it makes B land at index 4, before E, and not back where it
      // started.
      helper->OnCanDropAt = [list](TFrameListItem*, int32_t index) { return index < list->Count(); };
    }
    SelectLetters(tree, box->List, c.Selected);
    TFrameListItem* pressed = RowOf(box->List, c.Pressed);
    const int32_t h = pressed->Height();
    const TPoint press = Centre(pressed);
    // The cast cuts off the half pixel of an odd height: with rows of 21 pixels, 1.5 rows give 31,
    // and the nudge makes it 33.
    const TPoint release{press.X, static_cast<int32_t>(c.ReleaseRows * h) + c.ReleaseNudge};
    Down(tree, press);
    // This first short move passes the threshold in the direction of the release, so the drag has
    // begun before the pointer jumps to its target.
    Move(tree, TPoint{press.X, press.Y + (release.Y > press.Y ? 5 : -5)});
    Move(tree, release);
    Up(tree, release);
    EXPECT_EQ(Letters(box->List, false), c.Order) << c.Name;
    // The lifted rows end up selected, even a row that was only pressed: the cases with an empty
    // Selected expect the pressed letter here.
    EXPECT_EQ(Letters(box->List, true), c.Lifted) << c.Name;
    EXPECT_EQ(box->List->FocusedItem(), pressed) << c.Name;
    EXPECT_EQ(end.Calls, 1) << c.Name;
    EXPECT_EQ(end.Pressed, pressed) << c.Name;
    EXPECT_FALSE(end.Cancelled) << c.Name;
    ExpectStacked(box->List, c.Name);
    EXPECT_EQ(helper->Ghost(), nullptr) << c.Name;
  }
}

TEST_F(FrameListDrag, TheGapOpensWhereTheRowsWouldLand) {
  TStandaloneTree tree(300, 400);
  TFrameListBox* box = MakeBox(tree, 200, 300, "ABCDE");
  TEndRecord end;
  TDragDropFrameListHelper* helper = Reorderer(box, end);
  TFrameListItem* a = RowOf(box->List, 'A');
  const int32_t h = a->Height();
  const TPoint press = Centre(a);
  Down(tree, press);
  // One drag runs through all the steps, so each starts from the gap the step before it opened.
  // The drop index counts A as still in the list: 2 means after B, which leaves B at 0 and the gap
  // at h.
  struct Step {
    int32_t PointerY;
    int32_t DropIndex;
    int32_t Ys[4];  // B, C, D, E
  };
  const Step steps[] = {
      {press.Y + 5, 1, {h, 2 * h, 3 * h, 4 * h}},        // the gap where A stood
      {3 * h / 2 + 2, 2, {0, 2 * h, 3 * h, 4 * h}},      // past B's centre: after B
      {5 * h / 2 + 2, 3, {0, h, 3 * h, 4 * h}},          // past C's
      {5 * h - 1, 5, {0, h, 2 * h, 3 * h}},              // at E's bottom: after the last row
      {h / 2 - 30, 1, {h, 2 * h, 3 * h, 4 * h}},         // above the list: back to the start
  };
  for (const Step& s : steps) {
    // No tick runs between the move and the checks, so the other rows must stand at their new
    // places as soon as the move has been handled.
    Move(tree, TPoint{press.X, s.PointerY});
    EXPECT_EQ(helper->DropIndex(), s.DropIndex) << "pointer at " << s.PointerY;
    const char letters[] = "BCDE";
    for (int32_t i = 0; i < 4; ++i)
      EXPECT_EQ(At(RowOf(box->List, letters[i])).Y, s.Ys[i]) << letters[i] << " with the pointer at " << s.PointerY;
  }
  // Index 1 is the place right after A itself, so a drop there changes nothing.
  Up(tree, TPoint{press.X, h / 2 - 30});
  EXPECT_EQ(Letters(box->List, false), "ABCDE");
}

TEST_F(FrameListDrag, WithSeveralRowsLiftedTheGapStaysUnderTheGhost) {
  TStandaloneTree tree(300, 400);
  TFrameListBox* box = MakeBox(tree, 200, 300, "ABCDE");
  TEndRecord end;
  TDragDropFrameListHelper* helper = Reorderer(box, end);
  SelectLetters(tree, box->List, "BC");
  TFrameListItem* b = RowOf(box->List, 'B');
  const int32_t h = b->Height();
  const TPoint press = Centre(b);
  Down(tree, press);
  // The gap is one row high however many rows are lifted: with B and C gone, A is at 0 and D at 2
  // * h, not at 3 * h where it stood before.
  struct Step {
    int32_t Dy;
    int32_t DropIndex;
    int32_t Ys[3];  // A, D, E
  };
  // The press is at 1.5 rows, so moving h + 2 puts the pointer at 2.5 rows and 2 pixels, just past
  // the middle of D while D stands at 2 * h. Moving back to h - 2 crosses the same line again,
  // although D has by then moved up to h.
  const Step steps[] = {
      {5, 3, {0, 2 * h, 3 * h}},        // the gap where B stood
      {h + 2, 4, {0, h, 3 * h}},        // past D's middle: D gives way
      {h - 2, 3, {0, 2 * h, 3 * h}},    // and comes back
      {-h - 2, 0, {h, 2 * h, 3 * h}},   // past A's middle upward
  };
  for (const Step& s : steps) {
    Move(tree, TPoint{press.X, press.Y + s.Dy});
    EXPECT_EQ(helper->DropIndex(), s.DropIndex) << "moved " << s.Dy;
    const char letters[] = "ADE";
    for (int32_t i = 0; i < 3; ++i)
      EXPECT_EQ(At(RowOf(box->List, letters[i])).Y, s.Ys[i]) << letters[i] << " moved " << s.Dy;
    // The ghost's top is B's old top, h, plus the distance moved. The tightest step is h - 2: the
    // ghost is at 2 * h - 2 and the gap at h, which is h - 2 apart and so still under one row.
    const int32_t gapTop = s.DropIndex == 0 ? 0 : s.DropIndex == 4 ? 2 * h : h;
    EXPECT_LT(std::abs(At(helper->Ghost()).Y - gapTop), h) << "moved " << s.Dy << ": the gap lies under the ghost";
  }
  Up(tree, TPoint{press.X, press.Y - h - 2});
  // Index 0 puts both lifted rows before A, in the order they had.
  EXPECT_EQ(Letters(box->List, false), "BCADE");
}

TEST_F(FrameListDrag, EscapeAndOtherButtonsPutEveryRowBack) {
  enum Action { kEscape, kRightButton, kDoubleClick };
  struct Case {
    const char* Name;
    Action Do;
  };
  const Case cases[] = {{"Escape", kEscape}, {"right button", kRightButton}, {"double click", kDoubleClick}};
  for (const Case& c : cases) {
    TStandaloneTree tree(300, 400);
    TFrameListBox* box = MakeBox(tree, 200, 300, "ABCD");
    TEndRecord end;
    TDragDropFrameListHelper* helper = Reorderer(box, end);
    SelectLetters(tree, box->List, "BC");
    TFrameListItem* b = RowOf(box->List, 'B');
    const TPoint press = Centre(b);
    // Two pixels below the fourth row is far enough to open the gap at the end, so the cancel has
    // moved rows to put back and not just a ghost to remove.
    const TPoint below{press.X, 4 * b->Height() + 2};
    Down(tree, press);
    Move(tree, TPoint{press.X, press.Y + 10});
    Move(tree, below);
    ASSERT_EQ(helper->DropIndex(), 4) << c.Name;
    switch (c.Do) {
      case kEscape:
        EXPECT_TRUE(test::SendKey(tree.Root, kKeyRecordDown, platform::VK_ESCAPE)) << c.Name << ": handled";
        break;
      case kRightButton:
        // The left flag stays set because the left button is still held while the right one goes
        // down.
        tree.Frame->MouseInput(ssLeft | ssRight, below.X, below.Y, kButtonRight, kMouseDown);
        break;
      case kDoubleClick:
        tree.Frame->MouseInput(ssLeft, below.X, below.Y, kButtonLeft, kMouseDouble);
        break;
    }
    EXPECT_EQ(helper->State(), TDragDropFrameListHelper::kIdle) << c.Name;
    EXPECT_EQ(end.Calls, 1) << c.Name;
    EXPECT_TRUE(end.Cancelled) << c.Name;
    EXPECT_EQ(end.Pressed, b) << c.Name;
    EXPECT_EQ(helper->Ghost(), nullptr) << c.Name;
    ExpectStacked(box->List, c.Name);
    // The button is still down after a cancel, so its release arrives later. The helper is idle by
    // then and must neither reorder the rows nor report a second end.
    Up(tree, below);
    EXPECT_EQ(Letters(box->List, false), "ABCD") << c.Name;
    EXPECT_EQ(end.Calls, 1) << c.Name << ": the release after the cancel does nothing";
  }
}

TEST_F(FrameListDrag, ARefusedRowOrAListGoneMidDragLeavesNothingBehind) {
  {
    TStandaloneTree tree(300, 400);
    TFrameListBox* box = MakeBox(tree, 200, 300, "ABC");
    TEndRecord end;
    TDragDropFrameListHelper* helper = Reorderer(box, end);
    // B has index 1, so it is the one row that may not be dragged. The refusal returns the helper
    // to idle instead of leaving it pressed, and no end is reported because no drag began.
    helper->OnCanDrag = [](TFrameListItem*, int32_t index) { return index != 1; };
    const TPoint press = Centre(RowOf(box->List, 'B'));
    Down(tree, press);
    Move(tree, TPoint{press.X, press.Y + 20});
    EXPECT_EQ(helper->State(), TDragDropFrameListHelper::kIdle) << "the row may not be dragged";
    EXPECT_EQ(helper->Ghost(), nullptr);
    Up(tree, TPoint{press.X, press.Y + 20});
    EXPECT_EQ(end.Calls, 0);
    ExpectStacked(box->List, "refused");
  }
  {
    TStandaloneTree tree(300, 400);
    TFrameListBox* box = MakeBox(tree, 200, 300, "ABC");
    TEndRecord end;
    TDragDropFrameListHelper* helper = Reorderer(box, end);
    const TPoint press = Centre(RowOf(box->List, 'A'));
    Down(tree, press);
    Move(tree, TPoint{press.X, press.Y + 20});
    ASSERT_NE(helper->Ghost(), nullptr);
    // The ghost is by default a child of the root and not of the box, so it does not go just
    // because the box does. The drag has to end as cancelled and remove it. From here on the test
    // looks only at its own record and at the root's children.
    box->Free();
    EXPECT_EQ(end.Calls, 1);
    EXPECT_TRUE(end.Cancelled);
    // Both the box and the ghost must be gone, so any child still under the root is a failure,
    // reported by its class name.
    for (TFrameControl* c = tree.Root->FirstChild(); c; c = c->NextSibling())
      ADD_FAILURE() << "left in the window: " << c->ClassName();
  }
}

TEST_F(FrameListDrag, TheGhostShowsTheRowsCaptionOrWhatTheOwnerBuildsAndMayGoFirst) {
  struct Case {
    const char* Name;
    bool Custom;
  };
  const Case cases[] = {{"the row's caption", false}, {"the owner's content", true}};
  for (const Case& c : cases) {
    TStandaloneTree tree(300, 400);
    TFrameListBox* box = MakeBox(tree, 200, 300, "ABCD");
    TEndRecord end;
    TDragDropFrameListHelper* helper = Reorderer(box, end);
    TFrameControl* built = nullptr;
    if (c.Custom)
      helper->OnCreateDragContent = [&](TFrameListItem*, TFrameControl* ghost) {
        // The panel belongs to the ghost and goes with it, so the pointer is compared only before
        // the ghost is freed.
        built = test::AddPanel(ghost, TRect{0, 0, 5, 5}, 0xFF00FF00);
      };
    TFrameListItem* b = RowOf(box->List, 'B');
    const TPoint press = Centre(b);
    Down(tree, press);
    Move(tree, TPoint{press.X, press.Y + 10});
    TFrameControl* ghost = helper->Ghost();
    ASSERT_NE(ghost, nullptr) << c.Name;
    EXPECT_EQ(ghost->Width(), b->Width()) << c.Name;
    ASSERT_NE(ghost->FirstChild(), nullptr) << c.Name;
    // Exactly one child is expected in both cases: content from the owner replaces the copied
    // caption and is not added to it.
    EXPECT_EQ(ghost->FirstChild()->NextSibling(), nullptr) << c.Name;
    if (c.Custom) {
      EXPECT_EQ(ghost->FirstChild(), built) << c.Name;
    } else {
      auto* caption = dynamic_cast<TFrameCaption*>(ghost->FirstChild());
      ASSERT_NE(caption, nullptr) << c.Name;
      EXPECT_EQ(caption->Text, u"B") << c.Name;
      TRect own, shown;
      b->Caption()->GetBoundsRect(own);
      caption->GetBoundsRect(shown);
      // The copied caption has the row caption's bounds within its parent, so the text sits in the
      // ghost just where it sat in the row.
      EXPECT_TRUE(SameRect(own, shown)) << c.Name;
    }
    // Someone else frees the ghost: the drag goes on without it and lands where it began.
    ghost->Free();
    EXPECT_EQ(helper->Ghost(), nullptr) << c.Name;
    // The pointer goes three rows down, which would move the gap if the ghost were still there.
    // The drop index is B's own index, 1, so the release leaves the order alone but still reports
    // one end that puts all rows back in view.
    Move(tree, TPoint{press.X, press.Y + 3 * b->Height()});
    EXPECT_EQ(helper->DropIndex(), 1) << c.Name;
    Up(tree, TPoint{press.X, press.Y + 3 * b->Height()});
    EXPECT_EQ(Letters(box->List, false), "ABCD") << c.Name;
    EXPECT_EQ(end.Calls, 1) << c.Name;
    ExpectStacked(box->List, c.Name);
  }
}

TEST_F(FrameListDrag, RowsAddedLaterAndListsWithoutABoxReorderToo) {
  struct Case {
    const char* Name;
    bool WithBox;
  };
  const Case cases[] = {{"in a box", true}, {"a bare list", false}};
  for (const Case& c : cases) {
    TStandaloneTree tree(300, 400);
    TFrameListBox* box = MakeBox(tree, 200, 300, "");
    TEndRecord end;
    // The helper is attached while the list is empty, so it must also take up rows that are added
    // later. Reorderer is not used because it always passes the box.
    TDragDropFrameListHelper* helper = GetDragDropListHelper(box->List, c.WithBox ? box : nullptr);
    helper->OnDragEnd = [&end](TFrameListItem*, bool cancelled) {
      end.Cancelled = cancelled;
      ++end.Calls;
    };
    for (const char16_t* name : {u"A", u"B", u"C"}) box->List->AddItem(name);
    TFrameListItem* a = RowOf(box->List, 'A');
    const TPoint press = Centre(a);
    // Past the last row's centre is not enough to land after it, so the release is 2 pixels above
    // the bottom of the third row.
    const TPoint release{press.X, 3 * a->Height() - 2};  // near the last row's bottom
    Down(tree, press);
    Move(tree, TPoint{press.X, press.Y + 5});
    Move(tree, release);
    Up(tree, release);
    EXPECT_EQ(Letters(box->List, false), "BCA") << c.Name;
    EXPECT_EQ(end.Calls, 1) << c.Name;
    ExpectStacked(box->List, c.Name);
  }
}

TEST_F(FrameListDrag, TheBoxScrollsFasterTheNearerThePointerIsToItsEdges) {
  // Moved is what a single tick of 100 ms must add to the offset. The cases sit on both sides of
  // each change of speed: 11 pixels above the bottom still gives 30, 10 gives 90, and a point
  // outside the panel gives 270.
  struct Case {
    const char* Name;
    bool Beside;      // right of the clip panel, else 50 pixels into it
    bool FromBottom;  // the offset counts up from the clip panel's bottom edge, else down from its top
    int32_t Offset;
    int32_t Scrolled;  // the content's offset before
    int32_t Moved;     // pixels in 100 ms, positive toward the end
  };
  // The cases near the top start 300 pixels down, because the scroll needs room upward: the
  // fastest one goes from 300 to 30 and so is not cut short at 0. The slow zone reaches 21 pixels
  // up from the bottom edge but 20 down from the top edge.
  const Case cases[] = {
      {"in the middle", false, false, 150, 300, 0},
      {"22 above the bottom", false, true, 22, 0, 0},
      {"21 above the bottom", false, true, 21, 0, 30},
      {"11 above the bottom", false, true, 11, 0, 30},
      {"10 above the bottom", false, true, 10, 0, 90},
      {"on the bottom edge", false, true, 0, 0, 90},
      {"below the box", false, true, -1, 0, 270},
      {"beside the box, level with its middle", true, false, 150, 0, 30},
      {"21 below the top", false, false, 21, 300, 0},
      {"20 below the top", false, false, 20, 300, -30},
      {"11 below the top", false, false, 11, 300, -30},
      {"10 below the top", false, false, 10, 300, -90},
      {"on the top edge", false, false, 0, 300, -90},
      {"above the box", false, false, -1, 300, -270},
  };
  for (const Case& c : cases) {
    TStandaloneTree tree(400, 500);
    TFrameListBox* box = MakeBox(tree, 200, 300, std::string(60, 'x'));
    ASSERT_GT(box->Content->Height(), 1000) << "a list much taller than the box";
    // The vertical offset is how far the content has been moved up, so an offset of 300 is a
    // position of -300.
    box->Content->SetPosition(0, -c.Scrolled);
    const TRect clip = test::ScreenRectOf(box->ClipPanel);
    const int32_t x = c.Beside ? clip.Right + 5 : clip.Left + 50;
    // An offset of -1 falls outside the panel: one pixel below the bottom edge or one above the
    // top.
    const int32_t y = c.FromBottom ? clip.Bottom - c.Offset : clip.Top + c.Offset;
    ScrollListBox_Start(TPoint{x, y}, box);
    Tick(tree, 100);
    EXPECT_EQ(box->VertOffset(), c.Scrolled + c.Moved) << c.Name;
    ScrollListBox_Stop(box);
    // A second tick of the same length would move the content again if the scroll were still
    // running.
    Tick(tree, 100);
    EXPECT_EQ(box->VertOffset(), c.Scrolled + c.Moved) << c.Name << ": stopped";
  }
}

TEST_F(FrameListDrag, AScrollOf300PixelsAt30PixelsPer100MsTakesOneSecond) {
  TStandaloneTree tree(400, 500);
  TFrameListBox* box = MakeBox(tree, 200, 300, "x");
  const int32_t h = box->List->GetItem(0)->Height();
  box->List->BeginUpdate();
  // The first row is already there, so y starts at its height and rows are added until together
  // they are at least 600 pixels high.
  for (int32_t y = h; y < 600; y += h) box->List->AddItem(u"x");
  box->List->EndUpdate();
  // Rows come in whole heights: shrink the box until 300 pixels remain to scroll.
  box->SetSize(200, box->Content->Height() - 300 + (box->Height() - box->ClipPanel->Height()));
  // The box's height was set to leave exactly 300 pixels, with the part of the box outside its
  // clip panel added back. The times below are right only for this distance.
  ASSERT_EQ(box->Content->Height() - box->ClipPanel->Height(), 300) << "row height " << h;
  const TRect clip = test::ScreenRectOf(box->ClipPanel);
  // Fifteen pixels above the bottom lies in the slow zone, which moves 30 pixels in 100 ms.
  ScrollListBox_Start(TPoint{clip.Left + 10, clip.Bottom - 15}, box);
  Tick(tree, 500);
  EXPECT_EQ(box->VertOffset(), 150);
  Tick(tree, 490);
  // After 990 ms in all, 30 * 990 / 100 gives 297, so the scroll must keep an even pace up to its
  // end and not slow down.
  EXPECT_EQ(box->VertOffset(), 297);
  Tick(tree, 10);
  EXPECT_EQ(box->VertOffset(), 300);
  // Nobody calls ScrollListBox_Stop here: the scroll must end by itself once the content's end is
  // reached.
  EXPECT_FALSE(FindMoveHelper(box)->Running());
}

TEST_F(FrameListDrag, ADragNearTheBottomScrollsTheListAndTheGapFollows) {
  TStandaloneTree tree(400, 500);
  TFrameListBox* box = MakeBox(tree, 200, 100, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd");
  TEndRecord end;
  TDragDropFrameListHelper* helper = Reorderer(box, end);
  // This makes the ghost a child of the clip panel instead of the root.
  helper->GhostInBox = true;
  const TPoint press = Centre(RowOf(box->List, 'A'));
  const TRect clip = test::ScreenRectOf(box->ClipPanel);
  Down(tree, press);
  Move(tree, TPoint{press.X, press.Y + 10});
  ASSERT_NE(helper->Ghost(), nullptr);
  EXPECT_EQ(helper->Ghost()->Parent(), box->ClipPanel);
  Move(tree, TPoint{press.X, clip.Bottom + 10});
  const int32_t before = helper->DropIndex();
  Tick(tree, 100);
  EXPECT_EQ(box->VertOffset(), 270) << "below the box: the fastest speed";
  // The pointer has not moved since the index was read, so only the scroll can have changed it.
  // The helper must therefore work out the gap again as the content moves.
  EXPECT_GT(helper->DropIndex(), before) << "the scroll moved the rows under the ghost";
  const int32_t landing = helper->DropIndex();
  Up(tree, TPoint{press.X, clip.Bottom + 10});
  // The landing index still counts A in its old place at the top. Taking A out moves the rows
  // after it up by one, so a landing index of 5 would leave A at index 4.
  EXPECT_EQ(RowOf(box->List, 'A')->Index, landing - 1);
  EXPECT_EQ(box->VertOffset(), 270) << "the drop keeps the scroll position";
  EXPECT_FALSE(FindMoveHelper(box)->Running());
}

// --- rubber band and row drags of a list box -----------------------------------------------------

TEST_F(FrameListDrag, ARubberBandOnEmptySpaceSelectsByTheModifiersOfThePress) {
  struct Case {
    const char* Name;
    uint8_t Mods;
    const char* Selected;
  };
  // A and C are selected before the press and the band touches C, D and E. Plain replaces the
  // selection, Shift joins both sets, Ctrl turns C off and D and E on, and Ctrl+Shift keeps what
  // is in both, which is C.
  const Case cases[] = {{"plain", 0, "CDE"},
                        {"Shift adds", kModifierShift, "ACDE"},
                        {"Ctrl toggles", kModifierCtrl, "ADE"},
                        {"Ctrl+Shift keeps the touched selected", kModifierCtrl | kModifierShift, "C"},
                        {"Alt counts as none", ssAlt, "CDE"}};
  for (const Case& c : cases) {
    TStandaloneTree tree(300, 400);
    TFrameListBox* box = MakeBox(tree, 200, 300, "ABCDE");
    auto* helper = New<TMouseListBoxHelper>(box);
    EXPECT_EQ(box->FindTag<TMouseListBoxHelper>(), helper) << c.Name;
    RowOf(box->List, 'A')->SetSelected(true);
    RowOf(box->List, 'C')->SetSelected(true);
    const int32_t h = box->List->GetItem(0)->Height();
    // Forty pixels below the fifth row is inside the box but on no row, so the press starts a band
    // and not a row drag.
    const TPoint press{20, 5 * h + 40};
    Down(tree, press, c.Mods);
    ASSERT_EQ(helper->State(), TMouseListBoxHelper::kPressed) << c.Name << ": the clip panel reports the press";
    Move(tree, TPoint{20, press.Y - 2}, c.Mods);
    EXPECT_EQ(helper->RubberBand(), nullptr) << c.Name << ": 2 pixels are not a band yet";
    Move(tree, TPoint{20, press.Y - 3}, c.Mods);
    ASSERT_NE(helper->RubberBand(), nullptr) << c.Name << ": 3 are";
    EXPECT_EQ(helper->RubberBand()->Parent(), box->Content) << c.Name;
    // With nothing touched, Shift and Ctrl leave the old selection as it was, while a plain band
    // or one with Ctrl+Shift has already emptied it.
    EXPECT_EQ(Letters(box->List, true), (c.Mods == kModifierShift || c.Mods == kModifierCtrl) ? "AC" : "")
        << c.Name << ": the band touches no row yet";
    // The pointer goes up to the middle of C, so the press point becomes the band's lower left
    // corner and the bounds below must come out with top and bottom in order.
    Move(tree, TPoint{60, 5 * h / 2}, c.Mods);
    TRect band;
    helper->RubberBand()->GetBoundsRect(band);
    EXPECT_EQ(band.Left, 20) << c.Name;
    EXPECT_EQ(band.Top, 5 * h / 2) << c.Name;
    EXPECT_EQ(band.Right, 60) << c.Name;
    EXPECT_EQ(band.Bottom, press.Y) << c.Name;
    EXPECT_EQ(Letters(box->List, true), c.Selected) << c.Name;
    // The release carries no modifiers, and the selection must still follow those held at the
    // press.
    Up(tree, TPoint{60, 5 * h / 2});
    EXPECT_EQ(helper->RubberBand(), nullptr) << c.Name;
    EXPECT_EQ(helper->State(), TMouseListBoxHelper::kIdle) << c.Name;
    EXPECT_EQ(Letters(box->List, true), c.Selected) << c.Name << ": kept after the release";
  }
}

TEST_F(FrameListDrag, ARubberBandGrowsWithTheScrollItStarts) {
  TStandaloneTree tree(400, 500);
  TFrameListBox* box = MakeBox(tree, 300, 100, std::string(40, 'x'));
  auto* helper = New<TMouseListBoxHelper>(box);
  const int32_t h = box->List->GetItem(0)->Height();
  const TRect clip = test::ScreenRectOf(box->ClipPanel);
  ASSERT_LT(box->List->Width(), clip.Right - clip.Left - 40) << "empty space right of the rows";
  const TPoint press{clip.Right - 20, clip.Top + 10};
  Down(tree, press);
  // The pointer is now below the panel, which starts the scroll, and far enough left for the band
  // to cross the rows.
  Move(tree, TPoint{clip.Left + 5, clip.Bottom + 5});
  ASSERT_NE(helper->RubberBand(), nullptr);
  TRect band;
  helper->RubberBand()->GetBoundsRect(band);
  EXPECT_EQ(band.Bottom, clip.Bottom - 1 - clip.Top) << "the pointer is kept inside the panel";
  auto selected = [&] { return static_cast<int32_t>(Letters(box->List, true).size()); };
  // The band's bottom edge is exclusive, so its last pixel lies at the panel's height less 2. With
  // a panel of 100 and rows of 20 that is 98 / 20 + 1 = 5 rows, counted from the first, which the
  // band's top at 10 already touches.
  EXPECT_EQ(selected(), (clip.Bottom - clip.Top - 2) / h + 1);
  Tick(tree, 100);
  EXPECT_EQ(box->VertOffset(), 270) << "below the box: the fastest speed";
  helper->RubberBand()->GetBoundsRect(band);
  EXPECT_EQ(band.Bottom, 270 + clip.Bottom - 1 - clip.Top) << "the band follows the content";
  // The corner at the press is fixed to the content, so scrolling leaves the top at 10 while the
  // corner at the pointer moves down by the 270 scrolled.
  EXPECT_EQ(band.Top, 10);
  EXPECT_EQ(selected(), (270 + clip.Bottom - clip.Top - 2) / h + 1);
  Up(tree, TPoint{clip.Left + 5, clip.Bottom + 5});
  EXPECT_FALSE(FindMoveHelper(box)->Running()) << "the band's end stops the scroll";
}

TEST_F(FrameListDrag, ACancelledRubberBandRestoresThePressTimeSelection) {
  enum Action { kEscape, kRightButton, kLeave, kFocusAway };
  struct Case {
    const char* Name;
    Action Do;
  };
  const Case cases[] = {
      {"Escape", kEscape}, {"right button", kRightButton}, {"pointer left", kLeave}, {"focus elsewhere", kFocusAway}};
  for (const Case& c : cases) {
    TStandaloneTree tree(300, 400);
    TFrameListBox* box = MakeBox(tree, 200, 300, "ABCDE");
    auto* helper = New<TMouseListBoxHelper>(box);
    // The list needs the focus first, or the case that moves the focus elsewhere would have
    // nothing to take away.
    box->List->SetFocus();
    RowOf(box->List, 'A')->SetSelected(true);
    const int32_t h = box->List->GetItem(0)->Height();
    Down(tree, TPoint{20, 5 * h + 40});
    Move(tree, TPoint{20, h / 2});
    // The band has by now selected all five rows, so getting back to A alone shows that the old
    // selection was restored and not merely left in place.
    EXPECT_EQ(Letters(box->List, true), "ABCDE") << c.Name;
    switch (c.Do) {
      case kEscape:
        EXPECT_TRUE(test::SendKey(tree.Root, kKeyRecordDown, platform::VK_ESCAPE)) << c.Name;
        break;
      case kRightButton:
        tree.Frame->MouseInput(ssLeft | ssRight, 20, h / 2, kButtonRight, kMouseDown);
        break;
      case kLeave:
        // The leave is passed straight to the helper with the clip panel as its sender and no
        // mouse data, so the helper has to manage without it.
        helper->DoMouseLeave(box->ClipPanel, nullptr);
        break;
      case kFocusAway:
        test::AddPanel(tree.Root, TRect{250, 0, 300, 50}, 0xFF00FF00)->SetFocus();
        ASSERT_FALSE(box->Focused()) << c.Name;
        break;
    }
    EXPECT_EQ(helper->RubberBand(), nullptr) << c.Name;
    EXPECT_EQ(helper->State(), TMouseListBoxHelper::kIdle) << c.Name;
    EXPECT_EQ(Letters(box->List, true), "A") << c.Name;
    // No move helper at all is as good as one that is not running, so null is accepted here.
    EXPECT_FALSE(FindMoveHelper(box) && FindMoveHelper(box)->Running()) << c.Name << ": no scrolling left";
  }
}

// Forwards the rows' mouse records to the box helper, as the file list does.
class TRowForwarder : public TEventHandler {
 public:
  explicit TRowForwarder(TMouseListBoxHelper* helper) : mHelper(helper) {}
  void HandleEvent(TObject* sender, int32_t code, void* param) override {
    // The casts rely on the event code: a mouse event comes from a control and carries a mouse
    // record. The handler goes only on rows, so the helper receives the row as the sender. The
    // base class still gets each event afterwards.
    if (code == kCtlMouse) mHelper->DoMouse(static_cast<TFrameControl*>(sender), static_cast<TMouseData*>(param));
    TEventHandler::HandleEvent(sender, code, param);
  }

 protected:
  ~TRowForwarder() override = default;

 private:
  // Not owned: the helper must stay alive as long as the rows can send mouse events through this
  // handler.
  TMouseListBoxHelper* mHelper;
};

TEST_F(FrameListDrag, RowsOfABoxDragThroughTheManagerPastThreePixels) {
  struct Case {
    const char* Name;
    bool Escape;
  };
  const Case cases[] = {{"dropped", false}, {"Escape", true}};
  for (const Case& c : cases) {
    TStandaloneTree tree(400, 400);
    TFrameListBox* box = MakeBox(tree, 150, 300, "ABC");
    auto* helper = New<TMouseListBoxHelper>(box);
    TRef<TRowForwarder> forward = MakeRef<TRowForwarder>(helper);
    // Each row needs the handler, since a press on a row reaches the helper through it.
    for (int32_t i = 0; i < box->List->Count(); ++i) box->List->GetItem(i)->Events()->AddHandler(kCtlMouse, forward.Get());
    auto* panel = test::AddPanel(tree.Root, TRect{200, 0, 400, 400}, 0xFFFFFFFF);
    std::vector<std::string> log;
    auto* target = New<test::TRecordingTarget>(GetDragDropManager(), panel, "panel", &log);  // the panel's tags hold it
    int32_t formats = 0;
    // The recording target calls this for a cancelled drop as well as a real one, so the format
    // count is expected to be 1 in both cases.
    target->OnDrop = [&](TDragDropData* data, bool) { formats = data->Count(); };
    int32_t fills = 0, moves = 0;
    std::vector<bool> ends;
    helper->OnFillDragData = [&](TDragDropData* data, TMouseData*) {
      ++fills;
      data->AddFormat(DragDropFileList, kDragDropKindFiles);
    };
    helper->OnDragMove = [&](TFrameListBox*, bool&) { ++moves; };
    helper->OnDragEnd = [&](TFrameListBox*, bool cancelled) { ends.push_back(cancelled); };

    const TPoint press = Centre(RowOf(box->List, 'B'));
    Down(tree, press);
    // Three pixels start no drag here, though the same distance starts a rubber band on empty
    // space.
    Move(tree, TPoint{press.X + 3, press.Y});
    EXPECT_FALSE(GetDragDropManager()->Dragging()) << c.Name;
    Move(tree, TPoint{press.X + 4, press.Y});
    EXPECT_TRUE(GetDragDropManager()->Dragging()) << c.Name;
    EXPECT_EQ(helper->State(), TMouseListBoxHelper::kDragging) << c.Name;
    // The data is filled once, when the drag starts, and not again with later moves.
    EXPECT_EQ(fills, 1) << c.Name;
    // Both points lie inside the panel, which begins at x 200, so the first is reported as an
    // enter and the second as an over.
    Move(tree, TPoint{300, 100});
    Move(tree, TPoint{310, 100});
    EXPECT_EQ(log, (std::vector<std::string>{"panel:enter", "panel:over"})) << c.Name;
    EXPECT_EQ(moves, 3) << c.Name << ": after the start and after each move";
    if (c.Escape) {
      EXPECT_TRUE(test::SendKey(tree.Root, kKeyRecordDown, platform::VK_ESCAPE)) << c.Name;
    }
    // After Escape this release comes when the drag is already over, so it must add neither a drop
    // to the log nor a second entry to ends.
    Up(tree, TPoint{310, 100});
    EXPECT_FALSE(GetDragDropManager()->Dragging()) << c.Name;
    EXPECT_EQ(log, (std::vector<std::string>{"panel:enter", "panel:over", c.Escape ? "panel:cancel" : "panel:drop"}))
        << c.Name;
    EXPECT_EQ(formats, 1) << c.Name;
    EXPECT_EQ(ends, std::vector<bool>{c.Escape}) << c.Name;
    EXPECT_EQ(helper->State(), TMouseListBoxHelper::kIdle) << c.Name;
  }
}

}  // namespace
}  // namespace slm
