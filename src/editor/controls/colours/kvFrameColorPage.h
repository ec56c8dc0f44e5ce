// The picking area of the colour dialog: a square colour field (TFrameColorPalette) with a ring
// caret and, to its right, a vertical strip (TFrameColorLineEx) of the fixed component with a pair
// of arrow markers. The page translates between a colour and the positions of caret and markers
// and fires its change (code 1) whenever the user moves one of them. Main thread only.
#pragma once
#include <cstdint>

#include "editor/controls/colours/kvFrameColorPalette.h"
#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class TFrameBevel;
class TImage;

// The ring on the colour field: drawn centred on Point (palette pixels, 0..width and 0..height).
// It never takes the mouse; it follows the presses and drags of the palette and the field bevel.
class TFrameColorBoxCaret : public TFrameControl {
 public:
  // The frame is a child frame of the palette.
  TFrameColorBoxCaret(TDrawFrame* frame, TFrameColorPalette* palette, TFrameControl* fieldBevel);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  int32_t HitTestMouse(TMouseData*) override { return 0; }
  void Paint(TDrawSurface* surface) override;
  // Stores a different point, invalidates the old and new rings and fires a change.
  void SetPoint(const TPoint& point);

  const TPoint& Point() const { return mPoint; }
  bool Dragging() const { return mDragging; }
  TImage* Picture() const { return mPicture; }

 protected:
  ~TFrameColorBoxCaret() override = default;
  void FitToPalette();
  // How far the caret reaches beyond the palette on each side.
  int32_t Pad() const;
  // The ring's rectangle for a point, in the caret's coordinates.
  TRect RingRect(const TPoint& point) const;
  void TrackMouse(TObject* sender, TMouseData* mouse);

  TFrameColorPalette* mPalette;
  TFrameControl* mFieldBevel;
  TPoint mPoint;
  bool mDragging = false;
  TImage* mPicture = nullptr;
};

// The strip's markers: an arrow at each side pointing in, moved along y.
class TFrameSLMColorBar : public TFrameColorBar {
 public:
  explicit TFrameSLMColorBar(TDrawFrame* frame);
  void Dispose() override;
  // The arrow at the left edge, vertically centred, and its mirror image at the right edge; the
  // base marker without the arrow picture.
  TImage* MakeMarkerImage(const TPoint& size) override;
  TImage* Arrow() const { return mArrow; }

 protected:
  ~TFrameSLMColorBar() override = default;
  TImage* mArrow = nullptr;
};

class TFrameColorPage : public TFrameControl {
 public:
  TFrameColorPage(TDrawFrame* frame, uint8_t fixedComponent, uint8_t model);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void ConstrainSize(int32_t& width, int32_t& height) override;
  void AfterResize() override;
  int32_t GetPreferredWidth() override;
  int32_t GetPreferredHeight(int32_t width) override;

  // Shows an RGB colour (alpha ignored) without reporting a change.
  void SetColor(TArgbColor colour);
  // Shows an HSV colour (hue in degrees, -1 for none) without reporting a change.
  void SetHSV(double hue, double saturation, double value);
  // The opaque colour at the caret.
  TArgbColor PickedColor();
  void PickedHSV(double& hue, double& saturation, double& value);
  void SetColorManaged(bool managed);

  TFrameBevel* FieldBevel() const { return mFieldBevel; }
  TFrameBevel* StripBevel() const { return mStripBevel; }
  TFrameColorPalette* Palette() const { return mPalette; }
  TFrameColorLineEx* Strip() const { return mStrip; }
  TFrameColorBoxCaret* Caret() const { return mCaret; }
  TFrameSLMColorBar* Bar() const { return mBar; }
  bool ColorManaged() const { return mColorManaged; }
  int32_t UpdateCount = 0;

 protected:
  ~TFrameColorPage() override = default;
  // Shows the model's triple: (red, green, blue) or (hue fraction, saturation, value or lightness).
  void ShowTriple(const double triple[3]);
  // The palette's fractions at the caret and the fixed value the bar gives.
  void PickedFractions(double& x, double& y, double& fixed);

  uint8_t mModel;
  uint8_t mFixedComponent;
  bool mColorManaged = false;
  TFrameBevel* mFieldBevel = nullptr;
  TFrameBevel* mStripBevel = nullptr;
  TFrameColorPalette* mPalette = nullptr;
  TFrameColorLineEx* mStrip = nullptr;
  TFrameColorBoxCaret* mCaret = nullptr;
  TFrameSLMColorBar* mBar = nullptr;
};

}  // namespace slm
