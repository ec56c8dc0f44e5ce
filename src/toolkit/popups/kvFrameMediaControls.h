// The playback bars' own controls: TFrameMediaButton, a button drawn from a strip of glyph cells
// (normal background, pressed background, then icons), and TFrameMediaTracker, a horizontal
// position bar with a picture thumb and sub-pixel positioning. The built-in strips and thumbs are
// drawn by the program at first use. Main thread only.
#pragma once
#include <cstdint>

#include "toolkit/controls/kvCommFrameControls.h"

namespace slm {

class TImage;

// Strip kinds of CreateFrameMediaButton.
constexpr int32_t kMediaStripSmall = 0;
constexpr int32_t kMediaStripLarge = 1;

class TFrameMediaButton : public TStyledControl {
 public:
  TFrameMediaButton(TDrawFrame* frame, TControlStyles* styles) : TStyledControl(frame, styles) {}
  void Dispose() override;
  void Paint(TDrawSurface* surface) override;
  void MouseEvent(TMouseData* mouse) override;
  void MouseLeave() override;
  // One glyph cell.
  void ConstrainSize(int32_t& width, int32_t& height) override;
  // A pressed button covers one pixel more to the right and below.
  void Invalidate() override;
  void EnabledChanged() override;

  // Frees an owned old strip; owns the new one (the caller's reference) only when told so.
  void SetGlyphStrip(TImage* image, bool owned, int32_t count);
  void SetGlyphIndex(int32_t index);
  void SetFlat(bool flat);
  int32_t CellWidth() const;

  TImage* Strip = nullptr;
  bool OwnsStrip = false;
  int32_t GlyphCount = 1;
  bool Pressed = false;
  bool Hot = false;
  bool Flat = false;
  int32_t IconIndex = 0;
  bool FixedIcon = false;

 protected:
  ~TFrameMediaButton() override = default;

 private:
  void ReleaseStrip();
  TImage* mDisabledStrip = nullptr;
};

class TFrameMediaTracker : public TStyledControl {
 public:
  TFrameMediaTracker(TDrawFrame* frame, TControlStyles* styles) : TStyledControl(frame, styles) {}
  void Dispose() override;
  void Paint(TDrawSurface* surface) override;
  void MouseEvent(TMouseData* mouse) override;
  // At least the thumb's size.
  void ConstrainSize(int32_t& width, int32_t& height) override;
  void Invalidate() override;
  void EnabledChanged() override;
  int32_t GetPreferredWidth() override;
  int32_t GetPreferredHeight(int32_t width) override;

  void SetThumbImage(TImage* image, bool owned);
  void SetPosition(float fraction) { SetPositionEx(false, fraction); }
  // With notify the listeners get a last change with Dragging clear. Without: clamped to 0..1;
  // true when the thumb moved.
  bool SetPositionEx(bool notify, float fraction);
  int32_t ThumbOffset() const;
  // The thumb's rectangle for an offset; false (nothing) without frame or thumb, or disabled.
  bool ThumbRect(int32_t offset, bool invalidate, TRect& rect);
  int32_t Factor() const { return SubPixelFactor < 1 ? 1 : SubPixelFactor; }

  TImage* Thumb = nullptr;
  bool OwnsThumb = false;
  float Position = 0;
  bool Dragging = false;
  bool FlatTrack = false;
  bool InsetTrack = false;
  int32_t SubPixelFactor = 1;

 protected:
  ~TFrameMediaTracker() override = default;

 private:
  float PositionAt(int32_t x) const;
  bool mNotifying = false;
};

// Kind 1 the large strip, any other the small one; redrawn at the styles' scale.
TFrameMediaButton* CreateFrameMediaButton(TDrawFrame* frame, TControlStyles* styles, int32_t kind);
// The thumb for the screen scale, redrawn for the scale and the factors.
TFrameMediaTracker* CreateFrameMediaTracker(TDrawFrame* frame, TControlStyles* styles, double widthFactor,
                                            double heightFactor);

// The built-in pictures (the caller's reference): kind as above; thumbs for 100, 125 and 150 %.
TImage* CreateMediaStrip(int32_t kind);
TImage* CreateMediaThumb(int32_t percent);
// Every cell redrawn at the new cell size as a nine-patch with 3-pixel borders (the caller's
// reference); nil when a size is below 1.
TImage* ScaleGlyphStrip(TImage* strip, int32_t cells, int32_t cellWidth, int32_t height);

}  // namespace slm
