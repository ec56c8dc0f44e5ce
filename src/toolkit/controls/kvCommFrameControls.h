// The simplest controls: TStyledControl (a control that keeps its styles), TFramePanel (a filled
// rectangle with an optional one-line caption and optional clipping of its children) and
// TFrameImage (an image, optionally through an affine transform, hit by its alpha). Composite
// controls create them through the factory hooks, never by class. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "imaging/geometry/kvFloatGeometry.h"
#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class TImage;
class TTextElement;

class TStyledControl : public TFrameControl {
 public:
  // Nil styles mean the global default styles. StylesAssigned runs at the end.
  TStyledControl(TDrawFrame* frame, TControlStyles* styles);
  void Dispose() override;
  TControlStyles* GetStyles() override { return Styles; }
  virtual void StylesAssigned() {}

  TControlStyles* Styles = nullptr;

 protected:
  ~TStyledControl() override = default;
};

// Caption alignments of a panel.
constexpr uint8_t kPanelCaptionCentre = 0;
constexpr uint8_t kPanelCaptionLeft = 1;
constexpr uint8_t kPanelCaptionRight = 2;

class TFramePanel : public TFrameControl {
 public:
  // The background is the styles' face brush (shared); nil styles mean the global default styles.
  TFramePanel(TDrawFrame* frame, TControlStyles* styles);
  void Dispose() override;
  void Paint(TDrawSurface* surface) override;
  void Invalidate() override;
  void AfterResize() override;
  void EnabledChanged() override;
  void GetFont(TFontParams& font) override;
  void ParentFontChanged(bool& propagate) override;
  void SettingsChanged() override;
  void MouseEvent(TMouseData* mouse) override;
  int32_t PtInControl(int32_t x, int32_t y) override;
  int32_t GetPreferredWidth() override;
  int32_t GetPreferredHeight(int32_t width) override;

  // Keeps the brush (a new reference unless adopt, which takes over the caller's).
  void SetBrush(TFrameBrush* brush, bool adopt);
  // A non-zero colour installs a solid brush; 0 removes the brush (transparent panel).
  void SetColor(TArgbColor colour);
  TArgbColor GetColor() { return BrushColor(Brush); }
  void SetCaption(const std::u16string& text);
  void SetCaptionAlignment(uint8_t alignment);
  void SetClipChildren(bool clip);
  void SetFont(const TFontParams& font);
  TRect CaptionRect();

  TFrameBrush* Brush = nullptr;
  std::u16string Caption;
  TFontParams Font;
  bool HasOwnFont = false;
  TTextElement* CaptionText = nullptr;
  int32_t CaptionX = 0;
  int32_t CaptionY = 0;
  bool ClipChildren = false;
  uint8_t CaptionAlignment = kPanelCaptionCentre;
  // 0 never takes the mouse, 1 like any control, 2 a left press also clicks.
  uint8_t MouseMode = 1;

 protected:
  ~TFramePanel() override = default;

 private:
  void RebuildCaption();
  void LayoutCaption();
};

// Size modes of TFrameImage::SetImage.
constexpr int32_t kImageSizeToImage = 0;
constexpr int32_t kImageKeepSize = 1;
constexpr int32_t kImageKeepTransform = 2;

class TFrameImage : public TFrameControl {
 public:
  explicit TFrameImage(TDrawFrame* frame) : TFrameControl(frame) {}
  void Dispose() override;
  void Paint(TDrawSurface* surface) override;
  void Invalidate() override;
  void EnabledChanged() override;
  int32_t PtInControl(int32_t x, int32_t y) override;

  // Owned: the control frees the image when it is replaced or destroyed (it takes over the
  // caller's reference); otherwise it holds a reference of its own.
  void SetImage(TImage* image, bool owned, int32_t sizeMode, uint8_t drawValue);
  // Image point offset goes to origin; offset + (1, 0) to origin + xAxis, offset + (0, 1) to
  // origin + yAxis.
  void SetTransform(const TFloatPoint& origin, const TFloatPoint& offset, const TFloatPoint& yAxis,
                    const TFloatPoint& xAxis);
  // A uniform scale about the image point at the given fractions of its size.
  void SetScaleTransform(float pivotY, float pivotX, float scale);
  TFloatPoint ControlToImage(float x, float y) const;
  void SetBackground(TArgbColor colour);
  // The rectangle the image covers in the control.
  TRect ImageRect() const;
  // The image painted now (the half-alpha copy while disabled).
  TImage* ShownImage();

  TImage* Image = nullptr;
  TImage* DisabledImage = nullptr;
  // The shown image at the draw value's opacity, while that is below 255.
  TImage* FadedImage = nullptr;
  bool OwnsImage = false;
  uint8_t DrawValue = 255;
  TAffineFrame2D Transform;
  TFloatPoint TransformOffset;
  TRect QuadBounds;
  // 0 none, 1 in force, -1 degenerate (nothing drawn or hit).
  int32_t TransformState = 0;
  TArgbColor Background = 0;
  int32_t HitAlpha = 256;

 protected:
  ~TFrameImage() override = default;

 private:
  void ComputeQuad();
  TFloatPoint ImageToControl(float u, float v) const;
};

// A 32-bit copy of the image with every alpha a x numerator >> shift (the caller's reference); nil
// for nil. Halving is (1, 1).
TImage* CreateAlphaScaledImage(TImage* image, int32_t numerator, int32_t shift);
// The alpha of an image pixel: 0 outside, 255 for images without alpha.
int32_t GetImagePixelAlpha(TImage* image, int32_t x, int32_t y);

// Factory hooks; composite controls create through them.
using TAllocFramePanelHook = TFramePanel* (*)(TDrawFrame* frame, TControlStyles* styles);
using TAllocFrameImageHook = TFrameImage* (*)(TDrawFrame* frame);
extern TAllocFramePanelHook AllocFramePanel;
extern TAllocFrameImageHook AllocFrameImage;
TFramePanel* CreateFramePanel(TDrawFrame* frame, TControlStyles* styles);
TFrameImage* CreateFrameImage(TDrawFrame* frame);

}  // namespace slm
