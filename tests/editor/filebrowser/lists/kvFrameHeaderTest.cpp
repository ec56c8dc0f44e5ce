/*
 * Checks the column header of a list: its height, its columns and captions, the hit test, dragging
 * dividers, clicks and the painted background. Some tests call the header directly, others send
 * mouse messages through a standalone tree and then read the header's state. HotIndex,
 * PressedIndex and Resizing carry over from one message to the next, so the order of moves,
 * presses and releases is part of each test. Headers made by the fixture share its styles, whose
 * fixed colours make the expected pixels computable.
 */
#include "editor/filebrowser/lists/kvFrameHeader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/core/kvLists.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/controls/ControlTestSupport.h"

namespace slm {
namespace {

using test::Mouse;
using test::TEventRecorder;
using test::TStandaloneTree;

// Styles of plain colours, so that every painted pixel can be named.
constexpr TArgbColor kFace = 0xFFC0C0C0;
// The channels are 80, 90 and 100, so a mix-up of channels in a blended shade would show, which a
// pure grey would hide.
constexpr TArgbColor kShadow = 0xFF505A64;
constexpr TArgbColor kHighlight = 0xFFFFFFFF;
// Mouse messages use tree coordinates and so add kTop, while ColumnAt and Background count from
// the header's own corner.
constexpr int32_t kTop = 20;  // the header's place in the tree

class FrameHeader : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    styles = MakeRef<TControlStyles>();
    // The colours below are set on a copy, so the global styles keep theirs for other tests.
    styles->Assign(GlobalDefaultStyles());
    styles->FaceColor = kFace;
    styles->ShadowColor = kShadow;
    styles->HighlightEdgeColor = kHighlight;
  }
  void TearDown() override {
    styles = nullptr;
    test::ControlsTest::TearDown();
  }
  // A header of 300 pixels at (0, kTop) with columns of the widths.
  TFrameHeader* MakeHeader(TStandaloneTree& tree, const std::vector<int32_t>& widths) {
    TFrameHeader* header = AllocFrameHeader(tree.Root->CreateChildFrame(), styles.Get());
    // The 50 pixels do not last: the theme decides the height, which is 20 at 96 dpi.
    header->SetBounds(TRect{0, kTop, 300, kTop + 50});
    for (int32_t w : widths) header->AddColumn(w)->SetCaption(u"Name");
    return header;
  }

  TRef<TControlStyles> styles;
};

TEST_F(FrameHeader, HeightFollowsTheResolution) {
  struct Case {
    double Dpi;
    int32_t Width, Height;
  };
  // Both numbers grow with dpi / 96 from 100 x 20. At 120 dpi that is 100 * 1.25 = 125 and 20 *
  // 1.25 = 25.
  const Case cases[] = {{96, 100, 20}, {120, 125, 25}, {144, 150, 30}, {192, 200, 40}};
  TStandaloneTree tree(400, 200);
  TFrameHeader* header = MakeHeader(tree, {100});
  for (const Case& c : cases) {
    tree.Frame->GetDevice()->DpiX = tree.Frame->GetDevice()->DpiY = c.Dpi;
    TPoint size;
    header->Theme->GetMetrics(header->Frame(), size);
    EXPECT_EQ(size.X, c.Width) << c.Dpi << " dpi";
    EXPECT_EQ(size.Y, c.Height) << c.Dpi << " dpi";
    header->SetSize(300, 77);
    EXPECT_EQ(header->Height(), c.Height) << c.Dpi << " dpi: the theme decides the height";
  }
  tree.Frame->GetDevice()->DpiX = tree.Frame->GetDevice()->DpiY = 96;
  TPoint size;
  header->Theme->GetMetrics(nullptr, size);
  EXPECT_EQ(size.Y, 20) << "without a frame: 96 dpi";
}

TEST_F(FrameHeader, ColumnsAreInsertedReadAndResized) {
  TStandaloneTree tree(400, 200);
  TFrameHeader* header = MakeHeader(tree, {100, 50});
  // The recorder starts after MakeHeader, so the changes from adding the first two columns are not
  // counted.
  TRef<TEventRecorder> changes = MakeRef<TEventRecorder>();
  changes->Follow(header, {kCtlChange});

  TFrameCaption* middle = header->InsertColumn(1, 70);
  ASSERT_NE(middle, nullptr);
  EXPECT_EQ(header->Count(), 3);
  EXPECT_EQ(header->GetColumn(1), middle);
  EXPECT_EQ(header->GetColumnWidth(2), 50) << "later columns shift right";
  EXPECT_EQ(changes->Codes.size(), 1u);
  EXPECT_EQ(header->InsertColumn(4, 10), nullptr) << "beyond Count";
  EXPECT_EQ(header->InsertColumn(-1, 10), nullptr);
  EXPECT_EQ(header->GetColumn(3), nullptr) << "Count is no column";
  EXPECT_EQ(header->GetColumn(-1), nullptr);
  EXPECT_EQ(header->GetColumnWidth(3), 0);

  struct Case {
    int32_t N, Sum;
  };
  // The widths are now 100, 70 and 50. A count beyond the last column, such as 9, just gives the
  // full sum of 220.
  for (const Case& c : {Case{0, 0}, Case{1, 100}, Case{2, 170}, Case{3, 220}, Case{9, 220}})
    EXPECT_EQ(header->ColumnsWidth(c.N), c.Sum) << "first " << c.N;

  changes->Codes.clear();
  header->SetColumnWidth(1, 70);
  header->SetColumnWidth(3, 5);
  EXPECT_TRUE(changes->Codes.empty()) << "equal widths and foreign indexes change nothing";
  // A negative width is raised to 0 and still counts as one change, since the column had 70
  // before.
  header->SetColumnWidth(1, -20);
  EXPECT_EQ(header->GetColumnWidth(1), 0);
  EXPECT_EQ(changes->Codes.size(), 1u);

  // The captions follow: 8 pixels in from each end of their column, one pixel below the top.
  TRect r;
  // With column 1 closed, column 2 runs from 100 to 150, so its caption spans 108 to 142.
  header->GetColumn(2)->GetBoundsRect(r);
  EXPECT_EQ(r.Left, 108);
  EXPECT_EQ(r.Right, 142);
  EXPECT_EQ(r.Top, 1);
  EXPECT_EQ(r.Bottom, 18);
}

TEST_F(FrameHeader, HitTestFindsColumnsAndDividers) {
  TStandaloneTree tree(400, 200);
  TFrameHeader* header = MakeHeader(tree, {100, 60, 80});
  struct Case {
    int32_t X, Y, Column;
    bool Divider;
  };
  // The dividers stand at 100, 160 and 240. Each can be gripped from 6 pixels before to 5 pixels
  // after, so 94 to 105 for the first, and it belongs to the column on its left. Past 245 there is
  // no column, and neither is there above row 0 or from row 20 down.
  const Case cases[] = {
      {0, 5, 0, false},    {93, 5, 0, false},  {94, 5, 0, true},   {99, 5, 0, true},
      {100, 5, 0, true},   {103, 5, 0, true},  {105, 5, 0, true},  {106, 5, 1, false},
      {153, 5, 1, false},  {154, 5, 1, true},  {165, 5, 1, true},  {166, 5, 2, false},
      {234, 5, 2, true},   {245, 5, 2, true},  {246, 5, -1, false}, {100, -1, -1, false},
      {100, 20, -1, false}, {50, 19, 0, false},
  };
  for (const Case& c : cases) {
    // Starts as true, so ColumnAt has to write false itself, also when it finds no column.
    bool divider = true;
    EXPECT_EQ(header->ColumnAt(c.X, c.Y, divider), c.Column) << "at " << c.X << ", " << c.Y;
    EXPECT_EQ(divider, c.Divider) << "at " << c.X << ", " << c.Y;
  }
}

TEST_F(FrameHeader, PressNextToADividerDragsIt) {
  TStandaloneTree tree(400, 200);
  TFrameHeader* header = MakeHeader(tree, {100, 60, 80});
  TRef<TEventRecorder> events = MakeRef<TEventRecorder>();
  events->Follow(header, {kCtlChange, kCtlClick});

  // 3 pixels right of the divider between columns 0 and 1.
  Mouse(tree, kMouseMove, 103, kTop + 5);
  EXPECT_EQ(tree.Frame->Mouse()->Cursor, kHeaderResizeCursor);
  Mouse(tree, kMouseDown, 103, kTop + 5, kButtonLeft);
  EXPECT_EQ(header->PressedIndex, 0);
  EXPECT_TRUE(header->Resizing);
  // The offset is the divider minus the press, 100 - 103. Added to each later mouse position it
  // keeps the grip point: 143 - 3 gives a width of 140, and 63 - 3 gives 60.
  EXPECT_EQ(header->ResizeOffset, -3);
  Mouse(tree, kMouseMove, 143, kTop + 30);  // below the header: the capture keeps the drag going
  EXPECT_EQ(header->GetColumnWidth(0), 140);
  EXPECT_EQ(header->GetColumnWidth(1), 60);
  EXPECT_EQ(tree.Frame->Mouse()->Cursor, kHeaderResizeCursor);
  Mouse(tree, kMouseMove, -40, kTop + 5);
  EXPECT_EQ(header->GetColumnWidth(0), 0) << "beyond the left end the column closes";
  Mouse(tree, kMouseMove, 63, kTop + 5);
  EXPECT_EQ(header->GetColumnWidth(0), 60);
  Mouse(tree, kMouseUp, 63, kTop + 5, kButtonLeft);
  EXPECT_EQ(header->PressedIndex, -1);
  EXPECT_FALSE(header->Resizing);
  // One change for each move that altered the width: 100 to 140, to 0, to 60. The press and the
  // release add none.
  EXPECT_EQ(events->Codes, (std::vector<int32_t>{kCtlChange, kCtlChange, kCtlChange})) << "no click";

  TRect r;
  header->GetColumn(1)->GetBoundsRect(r);
  // Column 1 now starts at 60, and its caption 8 pixels further in.
  EXPECT_EQ(r.Left, 68) << "the next caption moved with the divider";
}

TEST_F(FrameHeader, ClickNeedsPressAndReleaseOnOneColumn) {
  struct Case {
    const char* Name;
    int32_t PressX, ReleaseX;
    bool Click;
  };
  // All presses land in column 0, which ends at 100. The releases fall in column 0, in column 1,
  // within the first divider's grip range of 94 to 105, and to the right of the last column's end
  // at 240.
  const Case cases[] = {
      {"same column", 50, 60, true},
      {"another column", 50, 130, false},
      {"released on a divider", 50, 97, false},
      {"released outside", 50, 290, false},
  };
  for (const Case& c : cases) {
    TStandaloneTree tree(400, 200);
    TFrameHeader* header = MakeHeader(tree, {100, 60, 80});
    TRef<TEventRecorder> clicks = MakeRef<TEventRecorder>();
    // Neither a column nor the -1 that stands for no column, so a handler that never ran can be
    // told apart.
    int32_t clicked = -2;
    // Reads PressedIndex during the event: the header must send the click before it resets the
    // index to -1.
    clicks->OnEvent = [&](TObject*, int32_t, void*) { clicked = header->PressedIndex; };
    clicks->Follow(header, {kCtlClick});
    Mouse(tree, kMouseDown, c.PressX, kTop + 5, kButtonLeft);
    EXPECT_EQ(header->PressedIndex, 0) << c.Name;
    EXPECT_FALSE(header->Resizing) << c.Name;
    Mouse(tree, kMouseMove, c.ReleaseX, kTop + 5);
    Mouse(tree, kMouseUp, c.ReleaseX, kTop + 5, kButtonLeft);
    EXPECT_EQ(clicks->Codes.size(), c.Click ? 1u : 0u) << c.Name;
    if (c.Click) {
      EXPECT_EQ(clicked, 0) << c.Name << ": the clicked column is readable";
    }
    EXPECT_EQ(header->PressedIndex, -1) << c.Name;
  }
}

TEST_F(FrameHeader, PressedCaptionSinksAndHotColumnFollowsTheMouse) {
  TStandaloneTree tree(400, 200);
  TFrameHeader* header = MakeHeader(tree, {100, 60});
  Mouse(tree, kMouseMove, 130, kTop + 5);
  EXPECT_EQ(header->HotIndex, 1);
  Mouse(tree, kMouseDown, 130, kTop + 5, kButtonLeft);
  TRect r;
  header->GetColumn(1)->GetBoundsRect(r);
  // Pressing moves the caption one pixel right and down, from (108, 1) to (109, 2), and the
  // release puts it back.
  EXPECT_EQ(r.Left, 109);
  EXPECT_EQ(r.Top, 2);
  Mouse(tree, kMouseUp, 130, kTop + 5, kButtonLeft);
  header->GetColumn(1)->GetBoundsRect(r);
  EXPECT_EQ(r.Left, 108);
  EXPECT_EQ(r.Top, 1);
  header->MouseLeave();
  EXPECT_EQ(header->HotIndex, -1);
}

TEST_F(FrameHeader, BackgroundDrawsCellsShadesAndSeparators) {
  TStandaloneTree tree(400, 200);
  TFrameHeader* header = MakeHeader(tree, {100, 60, 80});
  const int32_t h = header->Height();
  ASSERT_EQ(h, 20);
  // Per channel, shadow + (face - shadow) * k / 5: 0x50 .. 0xC0, 0x5A .. 0xC0, 0x64 .. 0xC0.
  const TArgbColor shade2 = 0xFF7C8288, shade3 = 0xFF93979B, shade4 = 0xFFA9ABAD;
  // Halfway between shadow and face: (80 + 192) / 2 = 136, which is 0x88, and likewise 141 and
  // 146.
  const TArgbColor separator = 0xFF888D92;
  // Hot is halfway between face and highlight, (192 + 255) / 2 cut to 223. Pressed is halfway
  // between shadow and highlight, (80 + 255) / 2 cut to 167 for red.
  const TArgbColor hot = 0xFFDFDFDF, pressed = 0xFFA7ACB1;
  // Asks for the background anew on each call, so a pixel reflects the mouse state at that moment.
  auto pixel = [&](int32_t x, int32_t y) { return test::ImagePixel(header->Background(), x, y); };
  struct Case {
    const char* Name;
    int32_t X, Y;
    TArgbColor Colour;
  };
  // Column 0 ends at 100, so its separator stands at 98 and the highlight at 99, the latter
  // already missing in rows 2 and 16. The three lowest rows darken downwards. The rest to the
  // right of 240 gets the shading but no separator.
  const Case plain[] = {
      {"face", 50, 5, kFace},           {"lowest row", 50, h - 1, shade2}, {"second row", 50, h - 2, shade3},
      {"third row", 50, h - 3, shade4}, {"face above", 50, h - 4, kFace},  {"separator", 98, 3, separator},
      {"separator end", 98, h - 5, separator}, {"highlight", 99, 10, kHighlight}, {"not at the top", 99, 2, kFace},
      {"not at the bottom", 99, h - 4, kFace}, {"next column", 100, 10, kFace}, {"rest: no separator", 299, 10, kFace},
      {"rest shaded", 299, h - 1, shade2},
  };
  for (const Case& c : plain) EXPECT_EQ(pixel(c.X, c.Y), c.Colour) << c.Name;

  Mouse(tree, kMouseMove, 130, kTop + 5);
  // Column 1 covers 100 to 160. At 159, where a plain column has its highlight, the hot fill goes
  // on, but the shaded rows stay on top of it.
  const Case hotCases[] = {
      {"hot fill", 130, 5, hot}, {"hot: no separator", 159, 10, hot}, {"hot shaded", 130, h - 1, shade2},
      {"others stay", 50, 5, kFace},
  };
  for (const Case& c : hotCases) EXPECT_EQ(pixel(c.X, c.Y), c.Colour) << c.Name;

  Mouse(tree, kMouseDown, 130, kTop + 5, kButtonLeft);
  // The pressed column has a shadow-coloured line on all four sides, and its bottom line replaces
  // the shade in the lowest row.
  const Case pressedCases[] = {
      {"pressed fill", 130, 5, pressed}, {"frame top", 130, 0, kShadow}, {"frame bottom", 130, h - 1, kShadow},
      {"frame left", 100, 10, kShadow},  {"frame right", 159, 10, kShadow},
  };
  for (const Case& c : pressedCases) EXPECT_EQ(pixel(c.X, c.Y), c.Colour) << c.Name;
  Mouse(tree, kMouseUp, 130, kTop + 5, kButtonLeft);

  // While a divider is dragged, nothing looks pressed.
  Mouse(tree, kMouseDown, 98, kTop + 5, kButtonLeft);
  Mouse(tree, kMouseMove, 120, kTop + 5);
  // A drag also sets PressedIndex to the column left of the divider, here column 0 with pixel 60
  // in it, so the painter has to look at Resizing as well.
  EXPECT_NE(pixel(60, 5), pressed);
  Mouse(tree, kMouseUp, 120, kTop + 5, kButtonLeft);

  // On the tree, the mouse gone: the header paints its background at its place.
  Mouse(tree, kMouseMove, 350, kTop + 5);
  EXPECT_EQ(test::Painted(tree, 50, kTop + 5), kFace);
  EXPECT_EQ(test::Painted(tree, 50, kTop + h - 1), shade2);
}

TEST_F(FrameHeader, EveryStylesObjectKeepsOnePainter) {
  TStandaloneTree tree(400, 200);
  TFrameHeader* a = CreateFrameHeader(tree.Root->CreateChildFrame(), styles.Get());
  TFrameHeader* b = CreateFrameHeader(tree.Root->CreateChildFrame(), styles.Get());
  // Without styles the header falls back to the global defaults, and so gets a different painter
  // from a and b.
  TFrameHeader* global = CreateFrameHeader(tree.Root->CreateChildFrame(), nullptr);
  EXPECT_EQ(a->Theme, b->Theme);
  EXPECT_NE(a->Theme, global->Theme);
  EXPECT_EQ(global->Styles, GlobalDefaultStyles());
  EXPECT_EQ(a->GetStyles(), styles.Get());
  int32_t index = 0;
  // The painter is kept in the styles' theme list and found there by its class, which is how the
  // second header comes to share the first one's.
  ASSERT_TRUE(styles->ThemeList()->FindClass<THeaderTheme>(index));
  EXPECT_EQ(styles->ThemeList()->GetItem(index), a->Theme);
  // AllocFrameHeader is a pointer to the creating function, so the headers from MakeHeader are
  // made the same way as these.
  EXPECT_EQ(AllocFrameHeader, &CreateFrameHeader);
}

}  // namespace
}  // namespace slm
