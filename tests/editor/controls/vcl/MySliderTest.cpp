/*
 * Checks a slider that turns positions into pixels and back, first without a window and then
 * inside a hosted one. Mouse messages drive the drag and recorded callbacks show what it reports,
 * while paint tests read the slider's own buffer after PaintToBuffer, so no screen is needed.
 * Bounds, range and orientation together decide the travel, so they are set before any pixel is
 * worked out.
 */
#include "editor/controls/vcl/MySlider.h"

#include <gtest/gtest.h>

#include <vector>

#include "editor/controls/vcl/VclTestSupport.h"

namespace slm {
namespace {

namespace p = platform;

// Travel is the length less 1 and less the thumb of 10, so 110 gives 99. Both directions truncate,
// so a round trip can lose a step: 500 of 1000 is 49.5, taken as pixel 49, and 49 * 1000 / 99
// gives 494. With the range -50..50, pixel 49 is offset 49 from the minimum, hence -1.
TEST(MySliders, PositionsAndPixelsMapOverTheLengthLessTheThumb) {
  TRef<TMySlider> slider = MakeRef<TMySlider>();
  slider->SetBounds(0, 0, 110, 20);  // 99 pixels of travel
  struct Case {
    int32_t minimum, maximum, position, pixel, back;
  };
  const Case cases[] = {
      {0, 1000, 0, 0, 0},       {0, 1000, 1000, 99, 1000}, {0, 1000, 500, 49, 494},
      {-50, 50, 0, 49, -1},     {10, 10, 10, 0, 10},  // an empty range sits at 0 and drags to its minimum
  };
  for (const Case& c : cases) {
    slider->SetRange(c.minimum, c.maximum, c.position);
    EXPECT_EQ(slider->PositionToPixel(), c.pixel) << "row " << &c - cases;
    EXPECT_EQ(slider->PixelToPosition(c.pixel), c.back) << "row " << &c - cases;
  }
  // 11 - 1 - 10 leaves zero travel, which must not be divided by. The range is still 10..10 from
  // the last row, so the expected 0 is not the minimum.
  slider->SetBounds(0, 0, 11, 20);  // no travel at all
  EXPECT_EQ(slider->PixelToPosition(5), 0);
  slider->SetOrientation(TSliderOrientation::soVertical);
  // Vertical sliders measure along the height: 60 - 1 - 10 is 49 pixels of travel, one for each
  // step of 0..49.
  slider->SetBounds(0, 0, 20, 60);
  slider->SetRange(0, 49, 49);
  EXPECT_EQ(slider->PositionToPixel(), 49);
}

using MySliderWindows = test::VclControlsTest;

TEST_F(MySliderWindows, DraggingMovesTheThumbAndReportsTheEndOnce) {
  TRef<TMySlider> slider = MakeRef<TMySlider>();
  slider->SetBounds(10, 10, 110, 20);
  slider->CreateIn(host);
  std::vector<int32_t> changes;
  std::vector<int32_t> changing;
  bool refuse = false;
  // This callback can veto a move through allow, and it records the position before answering, so
  // refused moves are counted too.
  slider->OnPosChanging = [&](int32_t position, bool& allow) {
    changing.push_back(position);
    allow = !refuse;
  };
  slider->OnPosChange = [&](int32_t position) { changes.push_back(position); };

  // The press is a move at its point: the thumb's middle goes under the pointer.
  SendMouse(slider.Get(), p::WM_LBUTTONDOWN, 54, 10, p::MK_LBUTTON);
  EXPECT_TRUE(slider->Dragging());
  // Half the thumb is 5, so a press at 54 puts the thumb at offset 50, which is position 50 * 1000
  // / 99 = 505.
  const int32_t pressed = slider->PixelToPosition(54 - 5 + 1);
  EXPECT_EQ(slider->Position(), pressed);
  slider->SetPosition(0);
  EXPECT_EQ(slider->Position(), pressed) << "SetPosition waits for the drag to end";
  SendMouse(slider.Get(), p::WM_MOUSEMOVE, 500, 10, p::MK_LBUTTON);
  EXPECT_EQ(slider->Position(), 1000) << "clamped to the range";
  refuse = true;
  SendMouse(slider.Get(), p::WM_MOUSEMOVE, 20, 10, p::MK_LBUTTON);
  EXPECT_EQ(slider->Position(), 1000) << "a refused change leaves the thumb";
  refuse = false;
  SendMouse(slider.Get(), p::WM_MOUSEMOVE, 20, 10, 0);
  EXPECT_EQ(slider->Position(), 1000) << "moves without the button do not drag";
  SendMouse(slider.Get(), p::WM_LBUTTONUP, 20, 10);
  EXPECT_FALSE(slider->Dragging());
  EXPECT_EQ(changes, (std::vector<int32_t>{1000}));
  // The three calls are the press, the move to 500 and the refused move. Neither SetPosition
  // during the drag nor the move without the button asks.
  EXPECT_EQ(changing.size(), 3u);

  // Locked: the press starts nothing that moves; the cancel-mode message ends a drag.
  slider->Locked = true;
  SendMouse(slider.Get(), p::WM_LBUTTONDOWN, 20, 10, p::MK_LBUTTON);
  EXPECT_EQ(slider->Position(), 1000);
  p::SendMessage(slider->Handle(), p::WM_CANCELMODE, 0, 0);
  EXPECT_FALSE(slider->Dragging());
  // The second 1000 shows that a locked press still begins a drag, whose end is reported although
  // the position never changed.
  EXPECT_EQ(changes, (std::vector<int32_t>{1000, 1000}));
  slider->SetPosition(-5);
  EXPECT_EQ(slider->Position(), 0);
}

TEST_F(MySliderWindows, PaintsASunkenTrackAndARaisedThumbAtItsOffset) {
  TRef<TMySlider> slider = MakeRef<TMySlider>();
  slider->SetBounds(0, 0, 110, 20);
  slider->SetColor(RGBColor(1, 2, 3));
  // With 99 pixels of travel and a range of 99, position and pixel offset are the same number, so
  // the thumb starts at x 40.
  slider->SetRange(0, 99, 40);
  slider->CreateIn(host);
  slider->PaintToBuffer();
  TVclCanvas& c = slider->Canvas();
  const uint32_t shadow = ColorToRGB(clBtnShadow), light = ColorToRGB(clBtnHighlight);
  // Track rows 7..12 from x 0 to 108; thumb 40..49 over rows 0..18.
  EXPECT_EQ(c.Pixel(5, 7), shadow);
  EXPECT_EQ(c.Pixel(5, 12), light);
  EXPECT_EQ(c.Pixel(108, 9), light);
  EXPECT_EQ(c.Pixel(40, 0), light);
  EXPECT_EQ(c.Pixel(49, 10), shadow);
  EXPECT_EQ(c.Pixel(45, 10), ColorToRGB(clBtnFace));
  EXPECT_EQ(c.Pixel(45, 19), RGBColor(1, 2, 3));
  EXPECT_EQ(c.Pixel(5, 3), RGBColor(1, 2, 3));
}

}  // namespace
}  // namespace slm

namespace slm {
namespace {

// The unscaled track is 6 thick and the thumb 10 long, so 3/2 gives 9 and 15.
TEST(MySliders, FormScalingScalesTheTrackAndTheThumb) {
  TRef<TMySlider> slider = MakeRef<TMySlider>();
  slider->ChangeScale(3, 2);
  EXPECT_EQ(slider->LineHeight(), 9);
  EXPECT_EQ(slider->SliderWidth(), 15);
}

using MySliderDrawing = test::VclControlsTest;

// The travel is 111 - 1 - 10 = 100, so position 50 puts the thumb at y 50. Right and bottom are
// exclusive: the track spans x 7 to 12, which centres its 6 pixels in the width of 20. One paint
// calls each handler once.
TEST_F(MySliderDrawing, DrawEventsGetTheTrackAndTheThumbRectangles) {
  TRef<TMySlider> slider = MakeRef<TMySlider>();
  slider->SetOrientation(TSliderOrientation::soVertical);
  slider->SetBounds(0, 0, 20, 111);
  slider->SetRange(0, 100, 50);
  slider->CreateIn(host);
  std::vector<TRect> lines, thumbs;
  slider->OnLineDraw = [&](TVclCanvas&, const TRect& r) { lines.push_back(r); };
  slider->OnSliderDraw = [&](TVclCanvas&, const TRect& r) { thumbs.push_back(r); };
  slider->PaintToBuffer();
  EXPECT_EQ(lines, (std::vector<TRect>{{7, 0, 13, 110}}));
  EXPECT_EQ(thumbs, (std::vector<TRect>{{0, 50, 19, 60}}));
}

}  // namespace
}  // namespace slm
