/*
 * Tests of a list box whose rows are group headers, check items, removable items and plain items.
 * Each test builds a box inside a standalone control tree, drives it through its own calls or
 * through mouse and key records sent to the tree, then reads back rows, pictures and layout. The
 * box reports through handlers that write into the fixture's counters, and a flag in the fixture
 * answers its question before a deletion. Rows belong together by an equal tag, which the drag
 * tests rely on.
 */
#include "editor/filebrowser/lists/vclGroupCheckListBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/app/kvInputTypes.h"
#include "foundation/core/kxExceptions.h"
#include "imaging/pixels/kvImage.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvStdFrameControls.h"

namespace slm {
namespace {

using test::Mouse;
using test::SendKey;
using test::TStandaloneTree;

namespace p = platform;

// The handlers capture the fixture, so every box a test makes adds to the same counters. Building
// the rows may already raise them, so a test that cares about one action takes the count first and
// compares afterwards. gtest creates a new fixture for each test, so nothing carries over.
class GroupCheckList : public test::ControlsTest {
 protected:
  // A box of 240 x 200 filling a tree of that size.
  TGroupCheckListkBox* MakeBox(TStandaloneTree& tree) {
    auto* box = New<TGroupCheckListkBox>(tree.Root->CreateChildFrame(), true);
    box->OnChange = [this](TGroupCheckListkBox*) { ++changes; };
    box->OnFocus = [this](TGroupCheckListkBox*) { ++focuses; };
    // The caption is copied before the answer is given, so it can still be checked after the item
    // is gone. The answer travels back through the reference parameter.
    box->OnDelete = [this](TGroupCheckListkBox*, TCheckListItem* item, bool& allow) {
      asked.push_back(item->Caption()->Text);
      allow = allowDelete;
    };
    return box;
  }
  // Two groups: "Show" (tag 1) with two check items, "Tools" (tag 2) with a removable item and a
  // check item.
  TGroupCheckListkBox* MakeGroups(TStandaloneTree& tree) {
    TGroupCheckListkBox* box = MakeBox(tree);
    struct Row {
      uint8_t Kind;
      const char16_t* Text;
      int32_t Tag;
    };
    // The rows get indexes 0 to 5 in this order: Show 0, Grid 1, Rulers 2, Tools 3, Crop 4, Rotate
    // 5. Tests address rows by these numbers, so a change here shifts all of them.
    const Row rows[] = {{kCheckListGroup, u"Show", 1},          {kCheckListCheck, u"Grid", 1},
                        {kCheckListCheck, u"Rulers", 1},        {kCheckListGroup, u"Tools", 2},
                        {kCheckListRemovable, u"Crop", 2},      {kCheckListCheck, u"Rotate", 2}};
    // Inserting at Count() appends. The tag is set only after the insertion, on the returned item,
    // and a header carries the same tag as the rows below it.
    for (const Row& r : rows) box->InsertItem(box->Count(), r.Kind, r.Text)->Tag = r.Tag;
    return box;
  }
  // Where the middle of a control lies in the tree.
  static TPoint Centre(TFrameControl* c, int32_t dx = 0, int32_t dy = 0) {
    // dx and dy shift the point away from the middle, for example to reach the lower half of a
    // row.
    TPoint at;
    c->ClientToScreen(c->Width() / 2 + dx, c->Height() / 2 + dy, at);
    return at;
  }

  int32_t changes = 0;
  int32_t focuses = 0;
  bool allowDelete = true;
  std::vector<std::u16string> asked;
};

TEST_F(GroupCheckList, ItemsOfEachKindAreBuilt) {
  TStandaloneTree tree(240, 200);
  TGroupCheckListkBox* box = MakeBox(tree);
  EXPECT_EQ(box->Width(), 240) << "anchored: the parent's size";
  EXPECT_EQ(box->GroupFrame()->Width(), 240);
  TCheckListItem* group = box->AddGroup(u"Show");
  // The new item changes the list; ticking it adds no report of its own.
  const int32_t unticked = changes;
  TCheckListItem* ticked = box->AddCheckItem(u"Grid", true);
  // How many reports one insertion makes is left open. The test only requires that a ticked and an
  // unticked item cost the same, so the two together must come to exactly twice this number.
  const int32_t perItem = changes - unticked;
  box->AddCheckItem(u"Spare", false);
  EXPECT_EQ(changes - unticked, 2 * perItem);
  // Spare goes again, leaving Show and Grid. About is then appended at 2, and inserting Crop at 2
  // pushes it to 3, which gives the order in the table below.
  box->List()->GetItem(2)->Free();
  TCheckListItem* plain = box->InsertItem(box->Count(), kCheckListPlain, u"About");
  TCheckListItem* removable = box->InsertItem(2, kCheckListRemovable, u"Crop");
  ASSERT_EQ(box->Count(), 4);

  struct Case {
    int32_t Index;
    TCheckListItem* Item;
    uint8_t Kind;
    bool Selectable, Checked, HasCheckBox, HasPicture;
  };
  const Case cases[] = {{0, group, kCheckListGroup, false, false, false, false},
                        {1, ticked, kCheckListCheck, true, true, true, false},
                        {2, removable, kCheckListRemovable, true, true, false, true},
                        {3, plain, kCheckListPlain, true, false, false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(box->GetItem(c.Index), c.Item) << c.Index;
    EXPECT_EQ(c.Item->Kind(), c.Kind) << c.Index;
    EXPECT_EQ(c.Item->IsSelectable(), c.Selectable) << c.Index;
    EXPECT_EQ(c.Item->IsChecked(), c.Checked) << c.Index;
    EXPECT_EQ(c.Item->CheckBox() != nullptr, c.HasCheckBox) << c.Index;
    EXPECT_EQ(c.Item->PictureControl() != nullptr, c.HasPicture) << c.Index;
  }
  EXPECT_EQ(group->Width(), box->ListBox()->ClipPanel->Width()) << "items span the box";
  EXPECT_EQ(group->Caption()->Font.Style & kFontBold, kFontBold);
  EXPECT_EQ(ticked->Caption()->Font.Style & kFontBold, 0);
  // The check box sits in the caption's row, after an indent.
  EXPECT_EQ(ticked->CheckBox()->Parent(), ticked->Caption());
  EXPECT_FALSE(ticked->CheckBox()->GetTabStop());
  // The delete button is as large as a check box.
  TFrameCheckBox* measure = _AllocFrameCheckBox(tree.Root->CreateChildFrame(), nullptr);
  EXPECT_EQ(removable->PictureControl()->Width(), measure->Width());
  EXPECT_EQ(removable->PictureControl()->Height(), measure->Height());
  // The loaded pictures are 11, 11 and 13 pixels wide, yet the three an item holds must share the
  // check box's width.
  for (int32_t i = 0; i < 3; ++i) {
    ASSERT_NE(removable->DeletePicture(i), nullptr) << i;
    EXPECT_EQ(removable->DeletePicture(i)->Width(), measure->Width()) << i;
  }

  // With four items the valid insert positions are 0 to 4, where 4 appends. A position outside
  // that range returns null.
  EXPECT_EQ(box->InsertItem(5, kCheckListPlain, u"x"), nullptr);
  EXPECT_EQ(box->InsertItem(-1, kCheckListPlain, u"x"), nullptr);
  // The position is valid here, so only the unknown kind can be the cause. Unlike a bad position
  // it throws, and the count must not have changed.
  EXPECT_THROW(box->InsertItem(0, 4, u"x"), EAbort);
  EXPECT_EQ(box->Count(), 4) << "nothing half made";
  // For reading, the last valid index is Count() - 1, so 4 is already past the end and its tag
  // reads as -1.
  EXPECT_EQ(box->GetItem(4), nullptr);
  EXPECT_EQ(box->GetItemTag(4), -1);
  removable->Tag = 7;
  EXPECT_EQ(box->GetItemTag(2), 7);
  const int32_t before = changes;
  ticked->SetChecked(false);
  EXPECT_GT(changes, before) << "a check change is reported";
  removable->SetChecked(false);
  EXPECT_TRUE(removable->IsChecked()) << "a removable item counts as checked";
}

TEST_F(GroupCheckList, DeletePicturesAreTheProgramsOwn) {
  struct Case {
    int32_t Index, Size;
  };
  for (const Case& c : {Case{kDeletePictureNormal, 11}, Case{kDeletePictureHot, 11}, Case{kDeletePicturePressed, 13}}) {
    TRef<TImage> picture = TRef<TImage>::Adopt(LoadDeletePicture(c.Index));
    ASSERT_NE(picture.Get(), nullptr) << c.Index;
    EXPECT_EQ(picture->Width(), c.Size) << c.Index;
    EXPECT_EQ(picture->Height(), c.Size) << c.Index;
    // The corner pixel stands for the ground. Any alpha below 64 counts as clear, so it need not
    // be exactly zero.
    EXPECT_EQ(GetImagePixelAlpha(picture.Get(), 0, 0) < 64, true) << c.Index << ": a clear ground";
  }
  // The pressed picture is the hot one moved 2 pixels right and down.
  TRef<TImage> hot = TRef<TImage>::Adopt(LoadDeletePicture(kDeletePictureHot));
  TRef<TImage> down = TRef<TImage>::Adopt(LoadDeletePicture(kDeletePicturePressed));
  // The hot picture is 11 x 11 and the pressed one 13 x 13, so the shift just fits: pixel 0, 0 is
  // found at 2, 2 and pixel 10, 10 at 12, 12.
  for (int32_t y = 0; y < 11; ++y)
    for (int32_t x = 0; x < 11; ++x)
      ASSERT_EQ(test::ImagePixel(hot.Get(), x, y), test::ImagePixel(down.Get(), x + 2, y + 2)) << x << ", " << y;
  TRef<TImage> normal = TRef<TImage>::Adopt(LoadDeletePicture(kDeletePictureNormal));
  // Pixel 5, 5 is the exact centre of an 11 x 11 picture.
  EXPECT_EQ(test::ImagePixel(normal.Get(), 5, 5), 0xFFC00000u) << "the red cross in the middle";
}

TEST_F(GroupCheckList, SpaceTogglesAndDeleteAsksFirst) {
  TStandaloneTree tree(240, 200);
  TGroupCheckListkBox* box = MakeGroups(tree);
  TFrameList* list = box->List();
  // Keys are sent to the root of the tree, so the list needs the focus and a focused row for them
  // to reach an item.
  list->SetFocus();
  list->SetFocusedChild(list->GetItem(1));
  // Space is sent as a character record, while Delete further down is sent as a key-down record.
  EXPECT_TRUE(SendKey(tree.Root, kKeyRecordChar, u' '));
  EXPECT_TRUE(box->GetItem(1)->IsChecked());
  EXPECT_TRUE(SendKey(tree.Root, kKeyRecordChar, u' '));
  EXPECT_FALSE(box->GetItem(1)->IsChecked());
  EXPECT_GE(changes, 2);

  // Delete is taken everywhere, but asks only for removable items.
  EXPECT_TRUE(SendKey(tree.Root, kKeyRecordDown, p::VK_DELETE));
  EXPECT_TRUE(asked.empty());
  list->SetFocusedChild(list->GetItem(4));
  allowDelete = false;
  EXPECT_TRUE(SendKey(tree.Root, kKeyRecordDown, p::VK_DELETE));
  // Exactly one question also shows that the earlier Delete on Grid did not ask.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], u"Crop");
  EXPECT_EQ(box->Count(), 6) << "refused: the item stays";
  allowDelete = true;
  EXPECT_TRUE(SendKey(tree.Root, kKeyRecordDown, p::VK_DELETE));
  EXPECT_EQ(box->Count(), 5);
  // Rotate has moved up from 5 to 4, so it was Crop that left.
  EXPECT_EQ(box->GetItem(4)->Caption()->Text, u"Rotate");
}

TEST_F(GroupCheckList, DeleteButtonFollowsTheMouseAndDeletesOnRelease) {
  TStandaloneTree tree(240, 200);
  TGroupCheckListkBox* box = MakeGroups(tree);
  TCheckListItem* crop = box->GetItem(4);
  TFrameImage* button = crop->PictureControl();
  tree.Frame->BuildInvalidRegion();
  // An opaque and a clear pixel of the normal picture, in the button's coordinates.
  TPoint opaque{-1, -1}, clear{-1, -1};
  for (int32_t y = 0; y < button->Height(); ++y)
    for (int32_t x = 0; x < button->Width(); ++x) {
      // The search keeps the first pixel of each sort in row order, with -1 meaning none found
      // yet. Only alpha 255 and 0 count, so half-transparent edge pixels are never used as test
      // points.
      const int32_t a = GetImagePixelAlpha(crop->DeletePicture(kDeletePictureNormal), x, y);
      if (a == 255 && opaque.X < 0) opaque = {x, y};
      if (a == 0 && clear.X < 0) clear = {x, y};
    }
  ASSERT_GE(opaque.X, 0);
  ASSERT_GE(clear.X, 0);
  // Mouse records take tree coordinates, while the pixels were found in the button's own.
  auto at = [&](const TPoint& local) {
    TPoint s;
    button->ClientToScreen(local.X, local.Y, s);
    return s;
  };
  struct Step {
    const char* Name;
    uint8_t Kind;
    TPoint Local;
    int32_t Button;
    int32_t Shown;
  };
  // The steps build on each other. The press comes straight after the move over the clear ground,
  // so the pressed picture must appear without a move back onto the cross first.
  const Step steps[] = {
      {"over the cross", kMouseMove, opaque, 0, kDeletePictureHot},
      {"over the ground", kMouseMove, clear, 0, kDeletePictureNormal},
      {"pressed on the cross", kMouseDown, opaque, kButtonLeft, kDeletePicturePressed},
  };
  for (const Step& s : steps) {
    const TPoint pt = at(s.Local);
    tree.Frame->MouseInput(s.Kind == kMouseDown ? 0x10 : 0, pt.X, pt.Y, s.Button, s.Kind);
    EXPECT_EQ(crop->ShownPicture(), s.Shown) << s.Name;
  }
  allowDelete = false;
  const TPoint up = at(opaque);
  Mouse(tree, kMouseUp, up.X, up.Y, kButtonLeft);
  ASSERT_EQ(asked.size(), 1u) << "the release asks";
  EXPECT_EQ(box->Count(), 6);
  // After a refusal the pointer is still over the cross, so the button returns to the hot picture
  // and not to the normal one.
  EXPECT_EQ(crop->ShownPicture(), kDeletePictureHot);
  crop->HandleEvent(button, kCtlMouseLeave, nullptr);
  EXPECT_EQ(crop->ShownPicture(), kDeletePictureNormal) << "leaving";

  allowDelete = true;
  tree.Frame->MouseInput(0x10, up.X, up.Y, kButtonLeft, kMouseDown);
  // Once the deletion is allowed the item leaves the box, so crop and button must not be used
  // after this release.
  Mouse(tree, kMouseUp, up.X, up.Y, kButtonLeft);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(box->Count(), 5) << "allowed: the item went";
}

TEST_F(GroupCheckList, DragsStayWithinTheirGroup) {
  TStandaloneTree tree(240, 200);
  TGroupCheckListkBox* box = MakeGroups(tree);
  // This plain row lands at 6 with the tag of Tools, so the case at 7 tests a drop below a row
  // whose tag does match.
  box->InsertItem(box->Count(), kCheckListPlain, u"About")->Tag = 2;
  TCheckListItem* grid = box->GetItem(1);
  TCheckListItem* rotate = box->GetItem(5);
  struct Case {
    const char* Name;
    TFrameListItem* Dragged;
    int32_t Index;
    bool Allowed;
  };
  // An index names the gap before that row. For Grid, 3 is the gap between Rulers and Tools and
  // still ends its own group, while 4 lies below the Tools header and belongs to the next one.
  // Rotate at 7 is refused although About has its tag, so an equal tag alone is not enough.
  const Case cases[] = {
      {"above the leading header", grid, 0, false},     {"first in its group", grid, 1, true},
      {"after Rulers", grid, 3, true},                  {"below the other header", grid, 4, false},
      {"into the other group", grid, 5, false},         {"Rotate within its group", rotate, 5, true},
      {"Rotate into the first group", rotate, 2, false}, {"below a plain item", rotate, 7, false},
  };
  for (const Case& c : cases) EXPECT_EQ(box->CanDropAt(c.Dragged, c.Index), c.Allowed) << c.Name;

  // Without a leading header any order goes.
  TGroupCheckListkBox* flat = MakeBox(tree);
  EXPECT_TRUE(flat->CanDropAt(nullptr, 0)) << "empty";
  TCheckListItem* a = flat->AddCheckItem(u"a", false);
  // The header comes second here. Its presence alone sets no limits, because the first row is not
  // a header, so a may even go below it to the end.
  flat->AddGroup(u"b")->Tag = 5;
  EXPECT_TRUE(flat->CanDropAt(a, 0));
  EXPECT_TRUE(flat->CanDropAt(a, 2));
}

TEST_F(GroupCheckList, DraggedRowsLandOnlyInTheirOwnGroup) {
  struct Case {
    const char* Name;
    int32_t Pressed;
    int32_t Target;  // the row whose lower half the pointer is released over
    const char* Order;
  };
  // A drop outside the group is not thrown away: the row goes to the nearest allowed place. Grid
  // released over Crop or Rotate ends up after Rulers, and Rotate released over Grid or Show ends
  // up directly below the Tools header.
  const Case cases[] = {
      {"Grid below Rulers", 1, 2, "Show Rulers Grid Tools Crop Rotate"},
      {"Grid into the other group", 1, 4, "Show Rulers Grid Tools Crop Rotate"},
      {"Grid onto the last row", 1, 5, "Show Rulers Grid Tools Crop Rotate"},
      {"Rotate up into the first group", 5, 1, "Show Grid Rulers Tools Rotate Crop"},
      {"Rotate above its header", 5, 0, "Show Grid Rulers Tools Rotate Crop"},
  };
  for (const Case& c : cases) {
    // Each case reorders the rows, so each starts from a new tree and box.
    TStandaloneTree tree(240, 300);
    TGroupCheckListkBox* box = MakeGroups(tree);
    TFrameList* list = box->List();
    TFrameListItem* pressed = list->GetItem(c.Pressed);
    const TPoint press = Centre(pressed);
    // A quarter of the height below the middle is three quarters of the way down the row, well
    // inside its lower half. Both points are taken before the press, while the rows still stand in
    // their first order.
    const TPoint release = Centre(list->GetItem(c.Target), 0, list->GetItem(c.Target)->Height() / 4);
    tree.Frame->MouseInput(ssLeft, press.X, press.Y, kButtonLeft, kMouseDown);
    // A short move of 5 pixels toward the target comes first, so the drag can begin near the
    // pressed row before the pointer jumps to the release point.
    tree.Frame->MouseInput(ssLeft, press.X, press.Y + (release.Y > press.Y ? 5 : -5), 0, kMouseMove);
    tree.Frame->MouseInput(ssLeft, release.X, release.Y, 0, kMouseMove);
    tree.Frame->MouseInput(0, release.X, release.Y, kButtonLeft, kMouseUp);
    std::u16string order;
    for (int32_t i = 0; i < box->Count(); ++i) order += (i ? u" " : u"") + box->GetItem(i)->Caption()->Text;
    // The expected order is widened character by character, which works only for plain ASCII
    // names.
    EXPECT_EQ(order, std::u16string(c.Order, c.Order + std::char_traits<char>::length(c.Order))) << c.Name;
    // Each row that is not a header must carry the tag of the row above it. Headers are skipped
    // because a new group starts there, and row 0 has nothing above it.
    for (int32_t i = 1; i < box->Count(); ++i) {
      if (box->GetItem(i)->Kind() != kCheckListGroup) {
        EXPECT_EQ(box->GetItemTag(i), box->GetItemTag(i - 1)) << c.Name << ": row " << i << " left its group";
      }
    }
  }
}

TEST_F(GroupCheckList, FocusUnderTheFirstHeaderShowsTheTop) {
  TStandaloneTree tree(240, 60);
  TGroupCheckListkBox* box = MakeGroups(tree);
  TFrameList* list = box->List();
  EXPECT_GT(list->Height(), box->ListBox()->Height());
  EXPECT_EQ(box->ListBox()->ScrollBars, kScrollVert) << "taller than the box: a bar";
  list->SetFocus();
  list->SetFocusedChild(list->GetItem(5));
  // The box must really have scrolled down first, otherwise the offset of 0 checked below would
  // prove nothing.
  ASSERT_GT(box->ListBox()->VertOffset(), 0);
  const int32_t before = focuses;
  list->SetFocusedChild(list->GetItem(1));
  EXPECT_EQ(box->ListBox()->VertOffset(), 0) << "the header above stays in view";
  EXPECT_EQ(box->FocusedIndex(), 1);
  EXPECT_GT(focuses, before);

  // A short list needs no bar.
  TStandaloneTree roomy(240, 400);
  TGroupCheckListkBox* other = MakeGroups(roomy);
  EXPECT_EQ(other->ListBox()->ScrollBars, 0);
}

TEST_F(GroupCheckList, GroupHeaderStyleAddsRoomAndALine) {
  TStandaloneTree tree(240, 200);
  TGroupCheckListkBox* box = MakeGroups(tree);
  TCheckListItem* header = box->GetItem(0);
  // The height is read before styling, since the style is checked as 8 pixels added to whatever
  // the row had.
  const int32_t height = header->Height();
  header->StyleAsGroupHeader();
  EXPECT_EQ(header->Height(), height + 8);
  EXPECT_EQ(header->Caption()->Font.TextColor, Color32ToRGB24(0xFF2567AA));
  TFramePanel* line = header->Separator();
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->GetColor(), 0xFFD5DFE5u);
  TRect caption, r;
  header->Caption()->GetBoundsRect(caption);
  line->GetBoundsRect(r);
  // The line starts 5 pixels after the width the caption's text needs, not after the caption
  // control's own right edge.
  EXPECT_EQ(r.Left, caption.Left + header->Caption()->GetPreferredWidth() + 5);
  EXPECT_EQ(r.Top, caption.Top + (caption.Bottom - caption.Top + 1) / 2);
  EXPECT_EQ(r.Bottom - r.Top, 1);
  EXPECT_EQ(r.Right, header->Width() - 24);
  // A longer caption moves the line.
  header->Caption()->SetCaption(u"Show and hide");
  TRect moved;
  line->GetBoundsRect(moved);
  // The header is not styled again, so the line has to follow the caption change by itself.
  EXPECT_GT(moved.Left, r.Left);
}

TEST_F(GroupCheckList, DragPictureShowsTheItem) {
  TStandaloneTree tree(240, 200);
  TGroupCheckListkBox* box = MakeGroups(tree);
  // Rulers is ticked so that the test can tell whether the drag picture copies the state and not
  // just the presence of the check box.
  box->GetItem(2)->SetChecked(true);
  struct Case {
    int32_t Index;
    bool CheckBox, Picture;
  };
  for (const Case& c : {Case{2, true, false}, Case{4, false, true}}) {
    TCheckListItem* item = box->GetItem(c.Index);
    test::TTestPanel* ghost = test::AddPanel(tree.Root, TRect{0, 0, item->Width(), item->Height()}, 0);
    box->MakeDragImage(item, ghost);
    // The picture is nested as frame, panel, caption, with the check box or button inside the
    // caption. Each cast gives null for a missing child as well as for one of another type, so the
    // assertion after it covers both.
    auto* frame = dynamic_cast<TListBoxFrame*>(ghost->FirstChild());
    ASSERT_NE(frame, nullptr) << c.Index;
    EXPECT_EQ(frame->Width(), item->Width()) << c.Index;
    EXPECT_EQ(frame->Height(), item->Height()) << c.Index;
    EXPECT_EQ(frame->Borders.Left, 1) << c.Index;
    auto* panel = dynamic_cast<TFramePanel*>(frame->FirstChild());
    ASSERT_NE(panel, nullptr) << c.Index;
    // The top byte of the colour is its alpha, so 200 of 255 lets a little of the background show
    // through.
    EXPECT_EQ(panel->GetColor() >> 24, 200u) << c.Index;
    auto* caption = dynamic_cast<TFrameCaption*>(panel->FirstChild());
    ASSERT_NE(caption, nullptr) << c.Index;
    EXPECT_EQ(caption->Text, item->Caption()->Text) << c.Index;
    TFrameCheckBox* check = nullptr;
    TFrameImage* picture = nullptr;
    // The caption's children are searched by type, so their order does not matter, and the first
    // of each type is kept.
    for (TFrameControl* child = caption->FirstChild(); child; child = child->NextSibling()) {
      if (!check) check = dynamic_cast<TFrameCheckBox*>(child);
      if (!picture) picture = dynamic_cast<TFrameImage*>(child);
    }
    EXPECT_EQ(check != nullptr, c.CheckBox) << c.Index;
    EXPECT_EQ(picture != nullptr, c.Picture) << c.Index;
    if (check) {
      EXPECT_TRUE(check->IsChecked()) << c.Index;
      // The copy is only a picture of the item, so its check box shows the tick but is disabled.
      EXPECT_FALSE(check->IsEnabled()) << c.Index;
    }
  }
}

}  // namespace
}  // namespace slm
