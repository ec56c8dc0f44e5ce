/*
 * Checks how a scroll box turns scroll codes into positions and keeps its native bars in step. A
 * code gives a new position held between 0 and Max, CanScroll may refuse it, and OnScroll then
 * hears of the result. The first two tests call ScrollMessage on a box without a window and pass
 * their own record. The later ones need a parent window, made after the window layer is reset, and
 * look at what reaches the bars. The last sends real messages, which move the box's own VertScroll
 * and HorzScroll.
 */
#include "editor/controls/hosts/VirtScrollBox.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/WindowTestSupport.h"
#include "platform/window/WindowLayer.h"

namespace slm {
namespace {

namespace p = platform;

// Answers CanScroll from a flag and logs each position it was asked about, so a test can refuse a
// move and still see which one was proposed.
class TTestScrollBox : public TVirtScrollBox {
 public:
  bool CanScroll(int32_t bar, TScrollData& data) override {
    Asked.push_back(data.Position);
    (void)bar;
    return Allow;
  }
  bool Allow = true;
  std::vector<int32_t> Asked;

 protected:
  // Being protected, it rules out a box on the stack or a delete from a test; the tests hold the
  // box through TRef.
  ~TTestScrollBox() override = default;
};

// One OnScroll call. The position is copied out because the handler gets the record by reference
// and the record may change later.
struct TScrolled {
  int32_t Bar;
  int32_t Code;
  int32_t Position;
};

TEST(VirtScrollBox, ScrollMessagesMoveThePositionWithinTheRange) {
  struct Case {
    const char* Name;
    TScrollData Data;
    int32_t Code;
    int32_t Thumb;
    // What ScrollMessage returns. In these rows it goes with Result: 0 when done, 1 when not.
    bool Done;
    int32_t Position;
    int32_t Result;
    int32_t ScrolledCode;  // -1: not called
  };
  // Position 5, Max 10, page 4, line step 2, page step 3. A page code moves by the page step, not
  // by the page: 5 + 3 = 8.
  const TScrollData mid{5, 10, 4, 2, 3};
  // Clamping comes before the comparison with the old position: 9 + 3 = 12 becomes 10 and counts
  // as a move, while 10 + 2 also becomes 10 but changes nothing, so OnScroll stays silent. The end
  // of scrolling is reported although the position stays 5. In the last row 5 + 0x7FFFFFFF does
  // not fit in 32 signed bits and must still end at Max.
  const Case cases[] = {
      {"line down", mid, p::SB_LINEDOWN, 0, true, 7, 0, p::SB_LINEDOWN},
      {"line up", mid, p::SB_LINEUP, 0, true, 3, 0, p::SB_LINEUP},
      {"page down", mid, p::SB_PAGEDOWN, 0, true, 8, 0, p::SB_PAGEDOWN},
      {"page up", mid, p::SB_PAGEUP, 0, true, 2, 0, p::SB_PAGEUP},
      {"page down clamped to Max", {9, 10, 4, 2, 3}, p::SB_PAGEDOWN, 0, true, 10, 0, p::SB_PAGEDOWN},
      {"line up clamped to 0", {1, 10, 4, 3, 3}, p::SB_LINEUP, 0, true, 0, 0, p::SB_LINEUP},
      {"thumb track", mid, p::SB_THUMBTRACK, 9, true, 9, 0, p::SB_THUMBTRACK},
      {"thumb position counts as track", mid, p::SB_THUMBPOSITION, 1, true, 1, 0, p::SB_THUMBTRACK},
      {"thumb beyond Max", mid, p::SB_THUMBTRACK, 400, true, 10, 0, p::SB_THUMBTRACK},
      {"unchanged at the end", {10, 10, 4, 2, 3}, p::SB_LINEDOWN, 0, false, 10, 1, -1},
      {"end of scrolling", mid, p::SB_ENDSCROLL, 0, true, 5, 0, p::SB_ENDSCROLL},
      {"other code (top)", mid, 6, 0, false, 5, 1, -1},
      {"huge step does not wrap", {5, 10, 4, 0x7FFFFFFF, 3}, p::SB_LINEDOWN, 0, true, 10, 0, p::SB_LINEDOWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TRef<TTestScrollBox> box = MakeRef<TTestScrollBox>();
    std::vector<TScrolled> scrolled;
    box->OnScroll = [&](TVirtScrollBox*, int32_t bar, int32_t code, TScrollData& data) {
      scrolled.push_back({bar, code, data.Position});
    };
    TScrollData data = c.Data;
    // The code travels in the low word and the thumb position in the high word.
    TMessage message{p::WM_VSCROLL, p::MakeWParam(static_cast<uint32_t>(c.Code), static_cast<uint32_t>(c.Thumb)), 0, 0};
    EXPECT_EQ(box->ScrollMessage(kBarVert, data, message), c.Done);
    EXPECT_EQ(data.Position, c.Position);
    EXPECT_EQ(message.Result, c.Result);
    if (c.ScrolledCode < 0) {
      EXPECT_TRUE(scrolled.empty());
    } else {
      // Stops here on a wrong count, since the lines below index the first element.
      ASSERT_EQ(scrolled.size(), 1u);
      EXPECT_EQ(scrolled[0].Bar, kBarVert);
      EXPECT_EQ(scrolled[0].Code, c.ScrolledCode);
      EXPECT_EQ(scrolled[0].Position, c.Position);
    }
  }
}

TEST(VirtScrollBox, ARefusedPositionIsTakenBack) {
  TRef<TTestScrollBox> box = MakeRef<TTestScrollBox>();
  box->Allow = false;
  int32_t scrolled = 0;
  box->OnScroll = [&](TVirtScrollBox*, int32_t, int32_t, TScrollData&) { ++scrolled; };
  TScrollData data{5, 10, 4, 2, 3};
  // A line down from 5 proposes 7; after the refusal the record must read 5 again.
  TMessage message{p::WM_HSCROLL, p::SB_LINEDOWN, 0, 0};
  EXPECT_FALSE(box->ScrollMessage(kBarHorz, data, message));
  EXPECT_EQ(box->Asked, std::vector<int32_t>{7});  // asked with the new position
  EXPECT_EQ(data.Position, 5);
  EXPECT_EQ(message.Result, 1);
  EXPECT_EQ(scrolled, 0);
}

TEST(VirtScrollBox, BarsShowValidRecordsAndDisableTheOthers) {
  struct Case {
    const char* Name;
    TScrollData Data;
    bool Valid;
    // The native maximum is Max + page - 1, because a bar's thumb stops at maximum - page + 1: 10
    // + 4 - 1 = 13 lets it reach 10. With page 0 it is Max itself.
    TScrollBarInfo Info;
  };
  // With SIF_DISABLENOSCROLL a bar that has nothing to scroll is greyed instead of removed.
  constexpr uint32_t kMask = p::SIF_RANGE | p::SIF_PAGE | p::SIF_POS | p::SIF_DISABLENOSCROLL;
  const Case cases[] = {
      {"with a page", {3, 10, 4, 1, 1}, true, {kMask, 0, 13, 4, 3}},
      {"without a page", {3, 10, 0, 1, 1}, true, {kMask, 0, 10, 0, 3}},
      {"position at Max", {10, 10, 2, 1, 1}, true, {kMask, 0, 11, 2, 10}},
      {"no range", {0, 0, 4, 1, 1}, false, {kMask, 0, 0, 0, 0}},
      {"position beyond Max", {11, 10, 4, 1, 1}, false, {kMask, 0, 0, 0, 0}},
      {"negative position", {-1, 10, 4, 1, 1}, false, {kMask, 0, 0, 0, 0}},
  };
  p::ResetWindowLayerForTesting();
  test::MessageRecorder parents(u"ScrollBoxParent");
  HWND parent = parents.Create(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TRef<TVirtScrollBox> box = MakeRef<TVirtScrollBox>();
    // Without a window only the validity is answered.
    EXPECT_EQ(box->UpdateScrollBar(kBarVert, c.Data, true), c.Valid);
    EXPECT_EQ(box->BarInfo(kBarVert), TScrollBarInfo{});
    box->CreateHandle(parent);
    EXPECT_TRUE(box->HandleMarked());
    EXPECT_EQ(box->UpdateScrollBar(kBarVert, c.Data, true), c.Valid);
    EXPECT_EQ(box->BarInfo(kBarVert), c.Info);
    EXPECT_EQ(box->BarInfo(kBarHorz).Max, 0);  // the zero record of the other bar
  }
  p::DestroyWindow(parent);
}

TEST(VirtScrollBox, ScrollMessagesToTheWindowMoveTheirBarsRecord) {
  p::ResetWindowLayerForTesting();
  test::MessageRecorder parents(u"ScrollBoxParent");
  HWND parent = parents.Create(nullptr);
  TRef<TVirtScrollBox> box = MakeRef<TVirtScrollBox>();
  // Set before the window exists, since creating it hands both records to the bars: 10 + 4 - 1 =
  // 13 and 20 + 4 - 1 = 23.
  box->VertScroll = {5, 10, 4, 2, 3};
  box->HorzScroll = {1, 20, 4, 5, 3};
  box->CreateHandle(parent);
  EXPECT_EQ(box->BarInfo(kBarVert).Max, 13);  // both bars updated at creation
  EXPECT_EQ(box->BarInfo(kBarHorz).Max, 23);
  std::vector<TScrolled> scrolled;
  box->OnScroll = [&](TVirtScrollBox*, int32_t bar, int32_t code, TScrollData& data) {
    scrolled.push_back({bar, code, data.Position});
  };
  // Each message moves one record by its own step: vertical 5 + 3 = 8, horizontal 1 + 5 = 6.
  p::SendMessage(box->Handle(), p::WM_VSCROLL, p::SB_PAGEDOWN, 0);
  p::SendMessage(box->Handle(), p::WM_HSCROLL, p::SB_LINEDOWN, 0);
  EXPECT_EQ(box->VertScroll.Position, 8);
  EXPECT_EQ(box->HorzScroll.Position, 6);
  EXPECT_EQ(box->BarInfo(kBarVert).Pos, 8);
  EXPECT_EQ(box->BarInfo(kBarHorz).Pos, 6);
  ASSERT_EQ(scrolled.size(), 2u);
  EXPECT_EQ(scrolled[0].Bar, kBarVert);
  EXPECT_EQ(scrolled[1].Bar, kBarHorz);
  EXPECT_EQ(p::SendMessage(box->Handle(), p::WM_ERASEBKGND, 0, 0), 1);
  // The window's styles follow the bar set; a new set makes a new window.
  const intptr_t style = p::GetWindowLongPtr(box->Handle(), p::GWL_STYLE);
  EXPECT_NE(style & p::WS_VSCROLL, 0);
  EXPECT_NE(style & p::WS_HSCROLL, 0);
  EXPECT_NE(style & p::WS_CHILD, 0);
  // Kept for the check below, as Handle gives a different window once the bar set changes.
  HWND first = box->Handle();
  // Moved through the window layer rather than the box's SetBounds; the replacement window must
  // still take over this place and size.
  p::SetWindowPos(first, nullptr, 7, 9, 50, 40, p::SWP_NOZORDER);
  box->SetScrollBars(kScrollVert);
  EXPECT_FALSE(p::IsWindow(first));
  ASSERT_TRUE(p::IsWindow(box->Handle()));
  EXPECT_EQ(p::GetParent(box->Handle()), parent);
  EXPECT_EQ(p::GetWindowLongPtr(box->Handle(), p::GWL_STYLE) & (p::WS_VSCROLL | p::WS_HSCROLL), p::WS_VSCROLL);
  TRect bounds;
  p::GetWindowRect(box->Handle(), bounds);
  TPoint topLeft{bounds.Left, bounds.Top};
  // GetWindowRect answers in screen coordinates, while the child was placed in its parent's client
  // coordinates.
  p::ScreenToClient(parent, topLeft);
  EXPECT_EQ(topLeft, (TPoint{7, 9}));
  EXPECT_EQ(bounds.Right - bounds.Left, 50);
  EXPECT_EQ(bounds.Bottom - bounds.Top, 40);
  // Without frames the client is the whole window: there is no corner between bars.
  TRect corner;
  EXPECT_FALSE(box->CornerRect(corner));
  // The box is let go while its parent window still exists.
  box.Reset();
  p::DestroyWindow(parent);
}

}  // namespace
}  // namespace slm
